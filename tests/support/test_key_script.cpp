// Key scripts by name, as the in-process tests write them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/keys.h"

namespace {

struct ScriptCase {
    const char* script;
    std::vector<int> codes;
};

TEST(KeyScript, NamesBecomeTheCodesTheProgramReads) {
    const ScriptCase cases[] = {
        {"F7 new Enter", {0, 65, 'n', 'e', 'w', 13}},
        {"F1 F10 F11 F12", {0, 59, 0, 68, 0, 133, 0, 134}},
        {"Shift+F1 Shift+F10 Ctrl+F1 Ctrl+F10 Alt+F1 Alt+F10",
         {0, 84, 0, 93, 0, 94, 0, 103, 0, 104, 0, 113}},
        {"Home Up PgUp Left Right End Down PgDn Ins Del Shift+Tab",
         {0, 71, 0, 72, 0, 73, 0, 75, 0, 77, 0, 79, 0, 80, 0, 81, 0, 82, 0, 83, 0, 15}},
        // Alt+letters, row by row of the keyboard.
        {"Alt+Q Alt+W Alt+E Alt+R Alt+T Alt+Y Alt+U Alt+I Alt+O Alt+P",
         {0, 16, 0, 17, 0, 18, 0, 19, 0, 20, 0, 21, 0, 22, 0, 23, 0, 24, 0, 25}},
        {"Alt+A Alt+S Alt+D Alt+F Alt+G Alt+H Alt+J Alt+K Alt+L",
         {0, 30, 0, 31, 0, 32, 0, 33, 0, 34, 0, 35, 0, 36, 0, 37, 0, 38}},
        {"Alt+Z Alt+X Alt+C Alt+V Alt+B Alt+N Alt+M", {0, 44, 0, 45, 0, 46, 0, 47, 0, 48, 0, 49, 0, 50}},
        {"Esc Tab Backspace Space Ctrl+Enter Ctrl+F Ctrl+A", {27, 9, 8, 32, 10, 6, 1}},
        // Single characters and words that name no key are typed.
        {"y $ ' F Up2 F13x", {'y', '$', '\'', 'F', 'U', 'p', '2', 'F', '1', '3', 'x'}},
        {"'a b' 'Enter'  x", {'a', ' ', 'b', 'E', 'n', 't', 'e', 'r', 'x'}},
        {"a Wait:250 b", {'a', -250, 'b'}},
        {"Down*3 x*2 Wait:5*2 * Del*0", {0, 80, 0, 80, 0, 80, 'x', 'x', -5, -5, '*'}},
        {"\x87", {0x87}},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Keys(c.script), c.codes) << c.script;
}

TEST(KeyScript, MisspelledKeyNamesFail) {
    // The failure check cannot see locals: the script goes through a static.
    static const char* script = nullptr;
    for (const char* s : {"Alt+Foo", "Ctrl+F11", "Shift+Up", "F13", "Wait:x", "'open"}) {
        SCOPED_TRACE(s);
        script = s;
        EXPECT_NONFATAL_FAILURE(Keys(script), "key script");
    }
}

}  // namespace
