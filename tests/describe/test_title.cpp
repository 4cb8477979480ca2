// The terminal's title names the cursor's directory once the cursor rests:
// not for each key of a fast scroll, and never with ZTR_TITLE=0.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "core/state.h"
#include "support/app_fixture.h"
#include "tree/tree.h"

namespace {

// The title each scripted key found when it was pressed.
std::vector<std::string> gTitlesAtKeys;
void NoteTitle() { gTitlesAtKeys.push_back(TerminalTitleForTest()); }

class TitleTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetArgumentsForTest({"ztr"});
        MakeDirs({"docs", "games", "music"});
        ASSERT_EQ(ChangeDirectory("C:\\DOCS"), kDosOk);
        gTitlesAtKeys.clear();
        SetHeadlessKeyHook(NoteTitle);
    }
    void TearDown() override {
        SetHeadlessKeyHook(nullptr);
        unsetenv("ZTR_TITLE");
        SetArgumentsForTest({});
        AppTest::TearDown();
    }
    std::string TitleOf(const std::string& relative) const { return "ztr: " + Host(relative); }
};

TEST_F(TitleTest, FollowsTheCursorWhenItRests) {
    // A rest on DOCS, two keys at once, a rest on MUSIC, a key at once.
    PushKeys(Keys("Wait:1000 Down Down Wait:300 Up Wait:300"));
    EXPECT_THROW(RunProgram(), KeyScriptExhausted);
    // An arrow is two codes, 0 and its scan code.
    ASSERT_EQ(gTitlesAtKeys.size(), 6u);
    EXPECT_EQ(gTitlesAtKeys[0], TitleOf("docs"));
    EXPECT_EQ(gTitlesAtKeys[2], TitleOf("docs")) << "set between two keys of a scroll";
    EXPECT_EQ(gTitlesAtKeys[4], TitleOf("music"));
    EXPECT_EQ(TerminalTitleForTest(), TitleOf("games"));
}

TEST_F(TitleTest, NothingWithTitleSwitchedOff) {
    setenv("ZTR_TITLE", "0", 1);
    PushKeys(Keys("Wait:1000 Down Wait:300"));
    EXPECT_THROW(RunProgram(), KeyScriptExhausted);
    EXPECT_EQ(TerminalTitleForTest(), "");
}

TEST_F(TitleTest, ControlCharactersShowAsQuestionMarks) {
    struct Case {
        std::string path, title;
    };
    const Case cases[] = {
        {"/home/ann/plain", "ztr: /home/ann/plain"},
        {"/a\x1b]0;evil\x07/b", "ztr: /a?]0;evil?/b"},
        {"/tab\there/del\x7f", "ztr: /tab?here/del?"},
        {"/c1\xc2\x9b" "31m", "ztr: /c1?31m"},          // CSI as UTF-8
        {"/raw\x9b" "31m", "ztr: /raw?31m"},            // a lone C1 byte
        {"/caf\xc3\xa9/\xe2\x94\x80", "ztr: /caf\xc3\xa9/\xe2\x94\x80"},  // kept
        {"/cut\xe2\x94", "ztr: /cut??"},               // a sequence cut short
        {"/long\xc0\xaf", "ztr: /long??"},             // an overlong '/'
    };
    for (const Case& c : cases) {
        SetTerminalTitle(c.path);
        EXPECT_EQ(TerminalTitleForTest(), c.title) << testing::PrintToString(c.path);
    }
}

}  // namespace
