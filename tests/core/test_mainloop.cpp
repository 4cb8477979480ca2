// The main key loop driven by scripted keys on a temporary drive, and the
// mouse on the main screen, in menus and in the boxes: each click and the
// wheel against what the keys would do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/testing.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/keys.h"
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

// ---------------------------------------------------------------- the mouse

// A script step: keys, or one mouse event.
struct Step {
    std::vector<int> keys;
    MouseEvent mouse{};
    bool isMouse = false;
    Step(std::vector<int> k) : keys(std::move(k)) {}
    Step(MouseEvent m) : mouse(m), isMouse(true) {}
};

// The main loop's drive, with mouse events in the script.
class MouseTest : public MainLoopTest {
protected:
    static void Push(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (s.isMouse)
                PushMouse(s.mouse);
            else
                PushKeys(s.keys);
        }
    }
    // Runs the whole program on the script from the start directory; the
    // exit code, -2 when the script ran out first.
    int RunSteps(const std::vector<Step>& steps) {
        EXPECT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        PushKeys({-1000});
        Push(steps);
        try {
            return ExitCodeOf([] { RunProgram(); });
        } catch (const KeyScriptExhausted&) {
            return -2;
        }
    }
};

// The tree as drawn: row 4 the root, DOCS and OLD; row 5 GAMES (the
// cursor) and CHESS; row 6 MUSIC; row 7 PROJECTS.  Names of level 2 are in
// columns 8 to 19, of level 3 in 22 to 33.
TEST_F(MouseTest, ClicksAndTheWheelOnTheMainScreen) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int exitCode;
        std::string directory;
    };
    const Case cases[] = {
        {"a click on a name, then Enter", {ClickAt(9, 6), Keys("Enter")}, 0, "C:\\MUSIC"},
        {"a click on the last cell of a name's field", {ClickAt(33, 4), Keys("Enter")}, 0, "C:\\DOCS\\OLD"},
        {"a click on the root", {ClickAt(3, 4), Keys("Enter")}, 0, "C:\\"},
        {"a double click chooses", {ClickAt(9, 7), ClickAt(9, 7, true)}, 0, "C:\\PROJECTS"},
        {"a double click on another name only moves there",
         {ClickAt(9, 6, true), Keys("Enter")},
         0,
         "C:\\MUSIC"},
        {"a click on no name does nothing", {ClickAt(50, 12), ClickAt(21, 6), Keys("Enter")}, 0, "C:\\GAMES"},
        {"a right click does nothing",
         {[] {
              MouseEvent e = ClickAt(9, 6);
              e.button = 2;
              return Step(e);
          }(),
          Keys("Enter")},
         0,
         "C:\\GAMES"},
        {"the wheel down moves as Down three times", {WheelAt(true), Keys("Enter")}, 0, "C:\\PROJECTS"},
        {"the wheel up moves as Up three times",
         {ClickAt(9, 7), WheelAt(false), Keys("Enter")},
         0,
         "C:\\DOCS"},
        // The bar's arrows are in rows 3 and S - 3 of the 50 lines.
        {"the scroll bar's down arrow", {ClickAt(80, 47), Keys("Enter")}, 0, "C:\\MUSIC"},
        {"the scroll bar's up arrow", {ClickAt(80, 3), Keys("Enter")}, 0, "C:\\DOCS"},
        {"the track below the thumb pages down", {ClickAt(80, 15), Keys("Enter")}, 0, "C:\\PROJECTS"},
        {"a menu's entry by clicks: Disk, Exit", {ClickAt(5, 2), ClickAt(10, 13)}, 1, "C:\\GAMES"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSteps(c.steps), c.exitCode) << c.what;
        EXPECT_EQ(GetCurrentDirectory(), c.directory) << c.what;
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
    }
}

TEST_F(MouseTest, AClickOutsideAMenuClosesItAndOneOnTheBarSwitches) {
    // Disk opens; a click on Help's name switches to Help.
    EXPECT_EQ(RunSteps({ClickAt(4, 2), ClickAt(28, 2), {{-10}}}), -2);
    EXPECT_TRUE(Shown(6, "About"));
    EXPECT_FALSE(Shown(4, "Change Disk"));
    // A click far from a menu closes it: the tree is whole again.
    EXPECT_EQ(RunSteps({ClickAt(4, 2), ClickAt(60, 20), {{-10}}}), -2);
    EXPECT_FALSE(Shown(4, "Change Disk"));
    EXPECT_TRUE(Shown(6, "MUSIC"));
    // A click on its own name closes it too; on a separator, nothing.
    EXPECT_EQ(RunSteps({ClickAt(28, 2), ClickAt(29, 2), {{-10}}}), -2);
    EXPECT_FALSE(Shown(6, "About"));
    EXPECT_EQ(RunSteps({ClickAt(28, 2), ClickAt(30, 5), {{-10}}}), -2);
    EXPECT_TRUE(Shown(6, "About"));
}

TEST_F(MouseTest, AQuestionIsAnsweredOnlyByAClickOnAButton) {
    MakeDirs({"full"});
    WriteHostFile("full/a.txt", "x");
    ScanToMainScreen(true);
    PlaceCursor("C:\\FULL");
    // F8 asks before it deletes a directory that holds files; its box is
    // as wide as "Do you wish to delete directory?": YES in columns 31 to
    // 37 of row 15, NO in 42 to 48.
    MouseEvent right = ClickAt(33, 15);
    right.button = 2;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool deleted;
    };
    const Case cases[] = {
        {"beside the buttons, another button, the wheel, then NO",
         {ClickAt(33, 14), ClickAt(38, 15), ClickAt(41, 15), right, WheelAt(true, 33, 15), ClickAt(45, 15)},
         false},
        {"YES", {ClickAt(31, 15)}, true},
    };
    for (const Case& c : cases) {
        Push(c.steps);
        DeleteDirectory();
        EXPECT_EQ(RowText(13).find("Do you wish"), std::string::npos) << c.what;
        EXPECT_EQ(HostExists("full"), !c.deleted) << c.what;
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
    }
}

TEST_F(MouseTest, AClickInTheLineEditorMovesItsCursor) {
    ScanToMainScreen(true);
    // F7's name field starts at column 30 of row 13 and takes 12.  Typed
    // "abc", a click on the first letter and "x" types over it; a click
    // past the text goes to just after it; one off the field does nothing.
    PushText("abc");
    Push({ClickAt(30, 13), {{'x'}}, ClickAt(39, 13), {{'d'}}, ClickAt(30, 14), {{'e', key::kEnter}}});
    CreateDirectory();
    EXPECT_TRUE(HostExists("xbcde"));
    EXPECT_EQ(PendingKeys(), 0u);
}

}  // namespace
