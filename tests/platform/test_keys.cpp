// Terminal bytes to PC key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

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
    {"\x1bOP", {0, 59}},
    {"\x1bOQ", {0, 60}},
    {"\x1bOR", {0, 61}},
    {"\x1bOS", {0, 62}},
    {"\x1b[15~", {0, 63}},
    {"\x1b[17~", {0, 64}},
    {"\x1b[18~", {0, 65}},
    {"\x1b[19~", {0, 66}},
    {"\x1b[20~", {0, 67}},
    {"\x1b[21~", {0, 68}},
    {"\x1b[23~", {0, 133}},
    {"\x1b[24~", {0, 134}},
    {"\x1b[[A", {0, 59}},
    {"\x1b[[E", {0, 63}},
    {"\x1b[11~", {0, 59}},
    {"\x1b[14~", {0, 62}},
    // Shift, Ctrl and Alt function keys: xterm modifiers, console/rxvt
    // F13-F20 for Shift+F3-F10, rxvt ^ for Ctrl, ESC prefix for Alt.
    {"\x1b[1;2P", {0, 84}},
    {"\x1b[15;2~", {0, 88}},
    {"\x1b[24;2~", {0, 136}},
    {"\x1b[25~", {0, 86}},
    {"\x1b[34~", {0, 93}},
    {"\x1b[23$", {0, 135}},
    {"\x1b[1;5Q", {0, 95}},
    {"\x1b[21;5~", {0, 103}},
    {"\x1b[11^", {0, 94}},
    {"\x1b[24;5~", {0, 138}},
    {"\x1b[1;3S", {0, 107}},
    {"\x1b[20;3~", {0, 112}},
    {"\x1b\x1b[11~", {0, 104}},
    {"\x1b\x1bOP", {0, 104}},
    {"\x1b[1;7P", {0, 104}},  // Ctrl+Alt counts as Alt
    {"\x1bO5P", {0, 94}},
    // Arrows, Home, End in CSI and SS3 forms; vt220/console/rxvt ~ forms.
    {"\x1b[A", {0, 72}},
    {"\x1b[B", {0, 80}},
    {"\x1b[C", {0, 77}},
    {"\x1b[D", {0, 75}},
    {"\x1bOA", {0, 72}},
    {"\x1bOD", {0, 75}},
    {"\x1b[H", {0, 71}},
    {"\x1b[F", {0, 79}},
    {"\x1bOH", {0, 71}},
    {"\x1bOF", {0, 79}},
    {"\x1b[1~", {0, 71}},
    {"\x1b[4~", {0, 79}},
    {"\x1b[7~", {0, 71}},
    {"\x1b[8~", {0, 79}},
    {"\x1b[1;2A", {0, 72}},  // Shift+Up: the PC gives Up
    {"\x1b[1;5D", {0, 115}},
    {"\x1b[1;5H", {0, 119}},
    {"\x1b[1;3B", {0, 160}},
    {"\x1bOd", {0, 115}},   // rxvt Ctrl+Left
    {"\x1b[a", {0, 72}},    // rxvt Shift+Up
    // Ins, Del, PgUp, PgDn.
    {"\x1b[2~", {0, 82}},
    {"\x1b[3~", {0, 83}},
    {"\x1b[5~", {0, 73}},
    {"\x1b[6~", {0, 81}},
    {"\x1b[3;5~", {0, 147}},
    {"\x1b[6^", {0, 118}},
    // Shift+Tab.
    {"\x1b[Z", {0, 15}},
    {"\x1b[9;2u", {0, 15}},
    // Alt+letters: ESC + letter, either case.
    {"\x1bq", {0, 16}},
    {"\x1bp", {0, 25}},
    {"\x1b" "a", {0, 30}},
    {"\x1bl", {0, 38}},
    {"\x1bz", {0, 44}},
    {"\x1bm", {0, 50}},
    {"\x1b" "D", {0, 32}},
    {"\x1b" "1", {0, 120}},
    {"\x1bO", {0, 24}},  // Alt+O alone, not the start of a sequence
    {"\x1b[97;3u", {0, 30}},
    // Ctrl+letters are their control codes; Ctrl+Space is 0, 3.
    {"\x01", {1}},
    {"\x06", {6}},
    {"\x1a", {26}},
    {"\x1b[102;5u", {6}},
    // Backspace forms; Enter; Tab; Esc from CSI u.
    {"\x7f", {8}},
    {"\x08", {8}},
    {"\x1b\x7f", {0, 14}},
    {"\r", {13}},
    {"\x1bOM", {13}},
    {"\t", {9}},
    {"\x1b[27u", {27}},
    // Ctrl+Enter forms.
    {"\n", {10}},
    {"\x1b[13;5u", {10}},
    {"\x1b[27;5;13~", {10}},
    {"\x1b[13u", {13}},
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
    {"ab\x1b[A\x1bOP", {'a', 'b', 0, 72, 0, 59}},
};

TEST(DecodeKey, TerminalSequencesGivePcKeyCodes) {
    for (const KeyCase& c : kKeyCases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(DecodeAll(bytes), c.codes) << testing::PrintToString(bytes);
    }
    // The NUL byte (Ctrl+Space) cannot stand in a C string above.
    EXPECT_EQ(DecodeAll(std::string("\0", 1)), (std::vector<int>{0, 3}));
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
        {"\x1b", 1, {27}},
        {"\x1b\x1b", 1, {27}},   // Esc twice: one at a time
        {"\x1b[", 2, {0, 26}},   // Alt+[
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
