// Key scripts by name, as the in-process tests write them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/keys.h"

namespace {

// The codes are ints, not bytes, because a pause is a negative number.
struct ScriptCase {
    const char* script;
    std::vector<int> codes;
};

// Extended keys as the program reads them: 0, then each scan code.
std::vector<int> Extended(std::initializer_list<uint8_t> scans) {
    std::vector<int> codes;
    // Extended({key::kF1, key::kF10}) gives 0, kF1, 0, kF10.
    for (uint8_t scan : scans) codes.insert(codes.end(), {0, scan});
    return codes;
}

// Whole lists are compared, so a missing or extra 0 fails as surely as a wrong code. The key names
// are spelled out here rather than taken from the parser's tables, so a wrong entry there shows
// up.
TEST(KeyScript, NamesBecomeTheCodesTheProgramReads) {
    // The later cases hold the borderline words. Up2 is in no table, and F13x leaves "13x", which
    // is no number, so both are typed. Quotes turn 'Enter' into five letters. Wait:5*2 is split at
    // the star first and becomes two pauses of 5, the lone * is typed and Del*0 adds nothing. The
    // byte 0x87 must come out as 135, not as a negative number.
    const ScriptCase cases[] = {
        {"F7 new Enter", {0, key::kF7, 'n', 'e', 'w', key::kEnter}},
        {"F1 F10 F11 F12", Extended({key::kF1, key::kF10, key::kF11, key::kF12})},
        {"Shift+F1 Shift+F10 Ctrl+F1 Ctrl+F10 Alt+F1 Alt+F10",
         Extended({key::kShiftF1, key::kShiftF10, key::kCtrlF1, key::kCtrlF10, key::kAltF1,
                   key::kAltF10})},
        {"Shift+F11 Shift+F12 Ctrl+F11 Ctrl+F12 Alt+F11 Alt+F12",
         Extended({key::kShiftF11, key::kShiftF12, key::kCtrlF11, key::kCtrlF12, key::kAltF11,
                   key::kAltF12})},
        {"Home Up PgUp Left Right End Down PgDn Ins Del Shift+Tab",
         Extended({key::kHome, key::kUp, key::kPgUp, key::kLeft, key::kRight, key::kEnd,
                   key::kDown, key::kPgDn, key::kIns, key::kDel, key::kShiftTab})},
        {"Ctrl+Home Ctrl+Up Ctrl+PgUp Ctrl+Left Ctrl+Right Ctrl+End Ctrl+Down Ctrl+PgDn "
         "Ctrl+Ins Ctrl+Del",
         Extended({key::kCtrlHome, key::kCtrlUp, key::kCtrlPgUp, key::kCtrlLeft, key::kCtrlRight,
                   key::kCtrlEnd, key::kCtrlDown, key::kCtrlPgDn, key::kCtrlIns, key::kCtrlDel})},
        {"Alt+Home Alt+Up Alt+PgUp Alt+Left Alt+Right Alt+End Alt+Down Alt+PgDn Alt+Ins Alt+Del",
         Extended({key::kAltHome, key::kAltUp, key::kAltPgUp, key::kAltLeft, key::kAltRight,
                   key::kAltEnd, key::kAltDown, key::kAltPgDn, key::kAltIns, key::kAltDel})},
        // Alt+letters, row by row of the keyboard.
        {"Alt+Q Alt+W Alt+E Alt+R Alt+T Alt+Y Alt+U Alt+I Alt+O Alt+P",
         Extended({key::kAltQ, key::kAltW, key::kAltE, key::kAltR, key::kAltT, key::kAltY,
                   key::kAltU, key::kAltI, key::kAltO, key::kAltP})},
        {"Alt+A Alt+S Alt+D Alt+F Alt+G Alt+H Alt+J Alt+K Alt+L",
         Extended({key::kAltA, key::kAltS, key::kAltD, key::kAltF, key::kAltG, key::kAltH,
                   key::kAltJ, key::kAltK, key::kAltL})},
        {"Alt+Z Alt+X Alt+C Alt+V Alt+B Alt+N Alt+M",
         Extended({key::kAltZ, key::kAltX, key::kAltC, key::kAltV, key::kAltB, key::kAltN,
                   key::kAltM})},
        // Alt with the digit row and with the other character keys.
        {"Alt+1 Alt+2 Alt+3 Alt+4 Alt+5 Alt+6 Alt+7 Alt+8 Alt+9 Alt+0 Alt+- Alt+=",
         Extended({key::kAlt1, key::kAlt2, key::kAlt3, key::kAlt4, key::kAlt5, key::kAlt6,
                   key::kAlt7, key::kAlt8, key::kAlt9, key::kAlt0, key::kAltMinus,
                   key::kAltEquals})},
        {"Alt+[ Alt+] Alt+; Alt+' Alt+` Alt+\\ Alt+, Alt+. Alt+/ Alt+Backspace Alt+Enter",
         Extended({key::kAltLeftBracket, key::kAltRightBracket, key::kAltSemicolon,
                   key::kAltQuote, key::kAltBackquote, key::kAltBackslash, key::kAltComma,
                   key::kAltPeriod, key::kAltSlash, key::kAltBackspace, key::kAltEnter})},
        {"Ctrl+Space", Extended({key::kCtrlSpace})},
        {"Esc Tab Backspace Space Ctrl+Enter Ctrl+F Ctrl+A",
         {key::kEsc, key::kTab, key::kBackspace, key::kSpace, key::kCtrlEnter, key::kCtrlF, 1}},
        // Single characters and words that name no key are typed.
        {"y $ ' F Up2 F13x", {'y', '$', '\'', 'F', 'U', 'p', '2', 'F', '1', '3', 'x'}},
        {"'a b' 'Enter'  x", {'a', ' ', 'b', 'E', 'n', 't', 'e', 'r', 'x'}},
        {"a Wait:250 b", {'a', -250, 'b'}},
        {"Down*3 x*2 Wait:5*2 * Del*0",
         {0, key::kDown, 0, key::kDown, 0, key::kDown, 'x', 'x', -5, -5, '*'}},
        {"\x87", {0x87}},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Keys(c.script), c.codes) << c.script;
}

// The scripts reach the different failure branches: Ctrl+F13 and F13 fail on the range of function
// keys, 'open on its missing quote, and the others because they look like key names but match
// none. Shift+Up is among these since the navigation keys are known only alone, with Ctrl+ and
// with Alt+.
TEST(KeyScript, MisspelledKeyNamesFail) {
    // The failure check cannot see locals: the script goes through a static.
    static const char* script = nullptr;
    for (const char* s : {"Alt+Foo", "Ctrl+F13", "Shift+Up", "F13", "Wait:x", "'open"}) {
        // Names the script in the output, as the check below shows only the variable.
        SCOPED_TRACE(s);
        script = s;
        // Exactly one failure is accepted, so a word reported both by NamedCodes and by Keys would
        // fail here. The text is the part that the messages have in common.
        EXPECT_NONFATAL_FAILURE(Keys(script), "key script");
    }
}

}  // namespace
