// Terminal bytes to PC key codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/keys.h"

namespace {

// Every key in bytes, decoded as the reader does once all bytes are in.
std::vector<int> DecodeAll(std::string_view bytes) {
    std::vector<int> codes;
    while (!bytes.empty()) {
        DecodeResult r = DecodeKey(bytes, true);
        EXPECT_NE(r.status, DecodeStatus::kNeedMore);
        if (r.status == DecodeStatus::kNeedMore || r.consumed == 0) break;
        codes.insert(codes.end(), r.codes.begin(), r.codes.end());
        bytes.remove_prefix(r.consumed);
    }
    return codes;
}

struct KeyCase {
    const char* bytes;
    std::vector<int> codes;
};

const KeyCase kKeyCases[] = {
    // F1-F12: xterm (SS3 and CSI ~), Linux console (ESC [ [), rxvt (CSI 11~).
    {"\x1bOP", Keys("F1")},
    {"\x1bOQ", Keys("F2")},
    {"\x1bOR", Keys("F3")},
    {"\x1bOS", Keys("F4")},
    {"\x1b[15~", Keys("F5")},
    {"\x1b[17~", Keys("F6")},
    {"\x1b[18~", Keys("F7")},
    {"\x1b[19~", Keys("F8")},
    {"\x1b[20~", Keys("F9")},
    {"\x1b[21~", Keys("F10")},
    {"\x1b[23~", Keys("F11")},
    {"\x1b[24~", Keys("F12")},
    {"\x1b[[A", Keys("F1")},
    {"\x1b[[E", Keys("F5")},
    {"\x1b[11~", Keys("F1")},
    {"\x1b[14~", Keys("F4")},
    // Shift, Ctrl and Alt function keys: xterm modifiers, console/rxvt
    // F13-F20 for Shift+F3-F10, rxvt ^ for Ctrl, ESC prefix for Alt.
    {"\x1b[1;2P", Keys("Shift+F1")},
    {"\x1b[15;2~", Keys("Shift+F5")},
    {"\x1b[24;2~", Keys("Shift+F12")},
    {"\x1b[25~", Keys("Shift+F3")},
    {"\x1b[34~", Keys("Shift+F10")},
    {"\x1b[23$", Keys("Shift+F11")},
    {"\x1b[1;5Q", Keys("Ctrl+F2")},
    {"\x1b[21;5~", Keys("Ctrl+F10")},
    {"\x1b[11^", Keys("Ctrl+F1")},
    {"\x1b[24;5~", Keys("Ctrl+F12")},
    {"\x1b[1;3S", Keys("Alt+F4")},
    {"\x1b[20;3~", Keys("Alt+F9")},
    {"\x1b\x1b[11~", Keys("Alt+F1")},
    {"\x1b\x1bOP", Keys("Alt+F1")},
    {"\x1b[1;7P", Keys("Alt+F1")},  // Ctrl+Alt counts as Alt
    {"\x1bO5P", Keys("Ctrl+F1")},
    // Arrows, Home, End in CSI and SS3 forms; vt220/console/rxvt ~ forms.
    {"\x1b[A", Keys("Up")},
    {"\x1b[B", Keys("Down")},
    {"\x1b[C", Keys("Right")},
    {"\x1b[D", Keys("Left")},
    {"\x1bOA", Keys("Up")},
    {"\x1bOD", Keys("Left")},
    {"\x1b[H", Keys("Home")},
    {"\x1b[F", Keys("End")},
    {"\x1bOH", Keys("Home")},
    {"\x1bOF", Keys("End")},
    {"\x1b[1~", Keys("Home")},
    {"\x1b[4~", Keys("End")},
    {"\x1b[7~", Keys("Home")},
    {"\x1b[8~", Keys("End")},
    {"\x1b[1;2A", Keys("Up")},  // Shift+Up: the PC gives Up
    {"\x1b[1;5D", Keys("Ctrl+Left")},
    {"\x1b[1;5H", Keys("Ctrl+Home")},
    {"\x1b[1;3B", Keys("Alt+Down")},
    {"\x1bOd", Keys("Ctrl+Left")},  // rxvt
    {"\x1b[a", Keys("Up")},  // rxvt Shift+Up
    // Ins, Del, PgUp, PgDn.
    {"\x1b[2~", Keys("Ins")},
    {"\x1b[3~", Keys("Del")},
    {"\x1b[5~", Keys("PgUp")},
    {"\x1b[6~", Keys("PgDn")},
    {"\x1b[3;5~", Keys("Ctrl+Del")},
    {"\x1b[6^", Keys("Ctrl+PgDn")},
    // Shift+Tab.
    {"\x1b[Z", Keys("Shift+Tab")},
    {"\x1b[9;2u", Keys("Shift+Tab")},
    // Alt+letters: ESC + letter, either case.
    {"\x1bq", Keys("Alt+Q")},
    {"\x1bp", Keys("Alt+P")},
    {"\x1b" "a", Keys("Alt+A")},
    {"\x1bl", Keys("Alt+L")},
    {"\x1bz", Keys("Alt+Z")},
    {"\x1bm", Keys("Alt+M")},
    {"\x1b" "D", Keys("Alt+D")},
    {"\x1b" "1", Keys("Alt+1")},
    {"\x1bO", Keys("Alt+O")},  // Alt+O alone, not the start of a sequence
    {"\x1b[97;3u", Keys("Alt+A")},
    // Ctrl+letters are their control codes; Ctrl+Space is 0, 3.
    {"\x01", Keys("Ctrl+A")},
    {"\x06", Keys("Ctrl+F")},
    {"\x1a", Keys("Ctrl+Z")},
    {"\x1b[102;5u", Keys("Ctrl+F")},
    // Backspace forms; Enter; Tab; Esc from CSI u.
    {"\x7f", Keys("Backspace")},
    {"\x08", Keys("Backspace")},
    {"\x1b\x7f", Keys("Alt+Backspace")},
    {"\r", Keys("Enter")},
    {"\x1bOM", Keys("Enter")},
    {"\t", Keys("Tab")},
    {"\x1b[27u", Keys("Esc")},
    // Ctrl+Enter forms.
    {"\n", Keys("Ctrl+Enter")},
    {"\x1b[13;5u", Keys("Ctrl+Enter")},
    {"\x1b[27;5;13~", Keys("Ctrl+Enter")},
    {"\x1b[13u", Keys("Enter")},
    // UTF-8 typed: c-cedilla, inverted question mark; a character CP437
    // lacks is dropped; text around it stays.
    {"\xc3\xa7", {135}},
    {"\xc2\xbf", {168}},
    {"a\xe2\x82\xac" "b", {'a', 'b'}},
    {"\xe2\x96\x91", {176}},
    // An overlong form is no character: no NUL to pass for an extended key.
    {"\xe0\x80\x80" "D", {'D'}},
    // Bracketed paste: typed characters, line ends and controls dropped.
    {"\x1b[200~ab\r\ncd\n\x1b[201~", {'a', 'b', 'c', 'd'}},
    {"\x1b[200~x\xc3\xa7\ty\x1b[201~z", {'x', 135, 'y', 'z'}},
    {"\x1b[200~\r\n\x1b[201~", {}},
    {"\x1b[200~a\xc0\x8d" "b\x1b[201~", {'a', 'b'}},  // an overlong CR
    // Reports and unknown sequences are swallowed whole.
    {"\x1b[I\x1b[Ox", {'x'}},
    {"\x1b[?1;2cy", {'y'}},
    {"\x1b[99~z", {'z'}},
    // Several keys in one read.
    {"ab\x1b[A\x1bOP", Keys("a b Up F1")},
};

TEST(DecodeKey, TerminalSequencesGivePcKeyCodes) {
    for (const KeyCase& c : kKeyCases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(DecodeAll(bytes), c.codes) << testing::PrintToString(bytes);
    }
    // The NUL byte (Ctrl+Space) cannot stand in a C string above.
    EXPECT_EQ(DecodeAll(std::string("\0", 1)), Keys("Ctrl+Space"));
}

TEST(DecodeKey, MouseReportsGiveTheirEvent) {
    using Kind = MouseEvent::Kind;
    auto event = [](Kind kind, uint8_t button, int column, int row, bool shift = false, bool alt = false,
                    bool ctrl = false) {
        MouseEvent e;
        e.kind = kind;
        e.button = button;
        e.column = column;
        e.row = row;
        e.shift = shift;
        e.alt = alt;
        e.ctrl = ctrl;
        return e;
    };
    struct Case {
        const char* bytes;
        MouseEvent event;
    };
    const Case cases[] = {
        {"\x1b[<0;10;5M", event(Kind::kPress, 0, 10, 5)},
        {"\x1b[<0;10;5m", event(Kind::kRelease, 0, 10, 5)},
        {"\x1b[<2;1;1M", event(Kind::kPress, 2, 1, 1)},
        {"\x1b[<1;80;50M", event(Kind::kPress, 1, 80, 50)},
        {"\x1b[<32;11;5M", event(Kind::kDrag, 0, 11, 5)},
        {"\x1b[<64;3;4M", event(Kind::kWheelUp, 0, 3, 4)},
        {"\x1b[<65;3;4M", event(Kind::kWheelDown, 0, 3, 4)},
        // Shift 4, Alt 8, Ctrl 16.
        {"\x1b[<4;2;2M", event(Kind::kPress, 0, 2, 2, true)},
        {"\x1b[<8;2;2M", event(Kind::kPress, 0, 2, 2, false, true)},
        {"\x1b[<16;2;2M", event(Kind::kPress, 0, 2, 2, false, false, true)},
        {"\x1b[<81;7;9M", event(Kind::kWheelDown, 0, 7, 9, false, false, true)},
        // Past column 223, where the old one-byte reports end.
        {"\x1b[<0;300;240M", event(Kind::kPress, 0, 300, 240)},
    };
    for (const Case& c : cases) {
        DecodeResult r = DecodeKey(c.bytes, false);
        ASSERT_EQ(r.status, DecodeStatus::kKey) << c.bytes + 1;
        EXPECT_EQ(r.consumed, std::strlen(c.bytes)) << c.bytes + 1;
        EXPECT_EQ(r.codes, (std::vector<uint8_t>{0, key::kMouse})) << c.bytes + 1;
        EXPECT_TRUE(r.mouse == c.event) << c.bytes + 1;
    }
    // A move with no button, sideways wheels, buttons past the third and
    // broken reports are swallowed whole: nothing reads them as keys.
    for (const char* bytes : {"\x1b[<35;1;1M", "\x1b[<66;1;1M", "\x1b[<128;1;1M", "\x1b[<0;0;5M",
                              "\x1b[<0;5M", "\x1b[<0;1;1;1M"}) {
        EXPECT_EQ(DecodeAll(std::string(bytes) + "x"), (std::vector<int>{'x'})) << bytes + 1;
    }
    // A report cut short waits for the rest.
    EXPECT_EQ(DecodeKey("\x1b[<0;10", false).status, DecodeStatus::kNeedMore);
}

TEST(DecodeKey, PartialSequencesWaitForMoreBytes) {
    const char* partial[] = {
        "\x1b",           "\x1b[",     "\x1b[1",          "\x1b[1;5", "\x1bO",
        "\x1b[[",         "\x1b\x1b",  "\x1b\x1b[1",      "\xc3",     "\xe2\x82",
        "\x1b[200~abc",   "\x1b[27;5", "\x1b[200~ab\x1b[20",
    };
    for (const char* p : partial) {
        DecodeResult r = DecodeKey(p, false);
        EXPECT_EQ(r.status, DecodeStatus::kNeedMore) << testing::PrintToString(std::string(p));
        EXPECT_EQ(r.consumed, 0u);
    }
    // A complete sequence needs no more, even with bytes behind it.
    DecodeResult r = DecodeKey("\x1b[A\x1b", false);
    EXPECT_EQ(r.status, DecodeStatus::kKey);
    EXPECT_EQ(r.consumed, 3u);
}

TEST(DecodeKey, LoneEscapeAfterTheTimeout) {
    struct Case {
        const char* bytes;
        size_t consumed;
        std::vector<uint8_t> codes;
    };
    // final: no byte followed within the Esc delay.
    const Case cases[] = {
        {"\x1b", 1, {key::kEsc}},
        {"\x1b\x1b", 1, {key::kEsc}},  // Esc twice: one at a time
        {"\x1b[", 2, {0, key::kAltLeftBracket}},
    };
    for (const Case& c : cases) {
        DecodeResult r = DecodeKey(c.bytes, true);
        EXPECT_EQ(r.status, DecodeStatus::kKey) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.codes, c.codes);
    }
    // A sequence cut short is dropped, never taken for Esc.
    DecodeResult cut = DecodeKey("\x1b[1;5", true);
    EXPECT_EQ(cut.status, DecodeStatus::kIgnored);
    EXPECT_EQ(cut.consumed, 5u);
    // A paste whose end never came: its text, still without line ends.
    DecodeResult paste = DecodeKey("\x1b[200~a\rb", true);
    EXPECT_EQ(paste.codes, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(paste.consumed, 9u);
}

}  // namespace
