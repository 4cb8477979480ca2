// The main key loop driven by scripted keys on a temporary drive.
#include <gtest/gtest.h>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

class MainLoopTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetArgumentsForTest({"ztr"});
        MakeDirs({"docs", "docs/old", "games", "games/chess", "music", "projects"});
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    }
    void TearDown() override {
        SetArgumentsForTest({});
        AppTest::TearDown();
    }
    // Runs the whole program on the script; returns its exit code.  The
    // keys come after a pause, so a first scan does not take them.
    int Run(const std::vector<int>& keys) {
        PushKeys({-1000});
        PushKeys(keys);
        return ExitCodeOf([] { RunProgram(); });
    }
};

TEST_F(MainLoopTest, EnterEndsInTheCursorDirectoryEscWhereItStarted) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int exitCode;
        std::string directory;
    };
    const Case cases[] = {
        {"enter at start", Keys("Enter"), 0, "C:\\GAMES"},
        {"down then enter", Keys("Down Enter"), 0, "C:\\MUSIC"},
        {"up, right, enter", Keys("Up Right Enter"), 0, "C:\\DOCS\\OLD"},
        {"home then enter", Keys("Home Enter"), 0, "C:\\"},
        {"esc after moving", Keys("Down Down Esc"), 1, "C:\\GAMES"},
        {"typed name", Keys("pr Enter"), 0, "C:\\PROJECTS"},
        {"typed name, lower and upper", Keys("Mu Enter"), 0, "C:\\MUSIC"},
        {"unknown keys do nothing", Keys("Alt+F5 Ctrl+V , F11 Enter"), 0, "C:\\GAMES"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        EXPECT_EQ(Run(c.keys), c.exitCode) << c.what;
        EXPECT_EQ(GetCurrentDirectory(), c.directory) << c.what;
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
    }
}

TEST_F(MainLoopTest, MainScreenShowsTheTreeWithTheCursorOnTheStartDirectory) {
    PushKeys({-50});
    EXPECT_THROW(RunProgram(), KeyScriptExhausted);
    EXPECT_EQ(RowText(1), "                             Tovi Change Directory                              ");
    EXPECT_NE(RowText(50).find("C:\\GAMES"), std::string::npos);
    ASSERT_NE(gView.current, nullptr);
    EXPECT_EQ(NodeName(gView.current), "GAMES");
    EXPECT_EQ(NodeName(FindNode(TreeRoot, "CHESS")->parent), "GAMES");
}

TEST_F(MainLoopTest, SearchTextHoldsAtMostTwelveCharacters) {
    MakeDirs({"abcdefghijkl"});
    std::vector<int> keys;
    for (char c : std::string("ABCDEFGHIJKLMNO")) keys.push_back(c);
    keys.push_back(-10);
    PushKeys({-1000});
    PushKeys(keys);
    EXPECT_THROW(RunProgram(), KeyScriptExhausted);
    EXPECT_LE(SearchBuffer.size(), 12u);
    EXPECT_EQ(SearchBuffer, "ABCDEFGHIJKL");
}

TEST_F(MainLoopTest, F9SwitchesLinesAndBack) {
    PushKeys(Keys("Wait:1000 F9 Wait:10"));
    EXPECT_THROW(RunProgram(), KeyScriptExhausted);
    EXPECT_EQ(ScreenLines(), 25);
    EXPECT_EQ(gSettings.screenLines, 25);
    PushKeys(Keys("F9 Wait:10"));
    EXPECT_THROW(MainLoop(), KeyScriptExhausted);
    EXPECT_EQ(ScreenLines(), 50);
    EXPECT_GE(gView.row, gView.topRow);
    EXPECT_LE(gView.row, gView.topRow + ScreenLines() - 8);
}

TEST_F(MainLoopTest, NewStartDirectoryIsAddedToTheStoredTree) {
    PushKeys({-10});
    EXPECT_THROW(RunProgram(), KeyScriptExhausted);
    MakeDirs({"games/new"});
    ASSERT_EQ(ChangeDirectory("C:\\GAMES\\NEW"), kDosOk);
    EXPECT_EQ(Run({13}), 0);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES\\NEW");
    EXPECT_NE(FindNode(TreeRoot, "NEW"), nullptr);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), WriteNodeRecords(TreeRoot));
}

}  // namespace
