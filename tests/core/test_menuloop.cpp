// The menu loop: moving between the pull-down menus and the commands their
// entries run, on a temporary drive with scripted keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Column of each menu box's left border. Menus are numbered from 1, so entry 0 only fills the gap,
// here and in kFirstItem.
constexpr int kMenuLeft[] = {0, 4, 10, 21, 27};  // by menu number
const char* const kFirstItem[] = {"", "Change Disk...   F3", "File List...      F4", "25 Lines",
                                  "Help "};

// The tests call MenuLoop directly rather than running the program, so SetUp builds the tree,
// start directory, cursor and screen that the loop works on.
class MenuLoopTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        gSettings.screenLines = 25;
        MakeDirs({"docs", "docs/old", "games", "music"});
        ScanDrive();
        SaveTree();
        // Set by hand to a directory other than the root, so that a return to it can be told from
        // a return to the top of the drive.
        StartDirectory = "C:\\GAMES";
        LocatePath(StartDirectory, gView);
        DrawMainScreen();
    }
    // Looks at a single cell, the box's top left corner in row 3, so an open menu is recognised by
    // its column alone.
    bool MenuBoxAt(int x1) const { return RowText(3, x1, x1) == Cp437("╔"); }
};

// Covers both wraps, Left from menu 1 to 4 and Right from 4 to 1, besides the steps between
// neighbours.
TEST_F(MenuLoopTest, LeftAndRightMoveToTheNeighbouringMenu) {
    struct Case {
        int from;
        const char* key;
        int to;
    };
    const Case cases[] = {
        {1, "Left", 4}, {4, "Right", 1}, {1, "Right", 2}, {2, "Left", 1},
        {2, "Right", 3}, {3, "Left", 2}, {3, "Right", 4}, {4, "Left", 3},
    };
    for (const Case& c : cases) {
        PushKeys(Keys(c.key));
        // The script holds one key, so the exception comes while the new menu waits for the next.
        // That leaves its entries in MenuItems and its box on the screen to be checked.
        EXPECT_THROW(MenuLoop(c.from), KeyScriptExhausted) << c.from << "->" << c.to;
        EXPECT_EQ(MenuItems[1], kFirstItem[c.to]) << c.from << "->" << c.to;
        EXPECT_TRUE(MenuBoxAt(kMenuLeft[c.to])) << c.from << "->" << c.to;
        // The tree was drawn in between: the old box is gone.
        EXPECT_FALSE(MenuBoxAt(kMenuLeft[c.from])) << c.from << "->" << c.to;
        DrawMainScreen();
    }
}

TEST_F(MenuLoopTest, EscClosesTheMenuAndTheTreeIsBack) {
    for (int m = 1; m <= 4; ++m) {
        PushKeys(Keys("Down Esc"));
        MenuLoop(m);
        EXPECT_FALSE(MenuBoxAt(kMenuLeft[m])) << m;
        EXPECT_EQ(RowText(4, 2, 4), " \\ ") << m;
        EXPECT_NE(RowText(5).find("GAMES"), std::string::npos) << m;
        // Down moved the bar inside the menu; the tree's cursor must not have moved with it.
        EXPECT_EQ(NodeName(gView.current), "GAMES");
        EXPECT_EQ(PendingKeys(), 0u);
    }
}

TEST_F(MenuLoopTest, ExitEndsWhereTheUserStarted) {
    // Leaves the start directory first, otherwise the check below would pass even if Exit changed
    // nothing.
    ASSERT_EQ(ChangeDirectory("C:\\DOCS\\OLD"), kDosOk);
    PushKeys(Keys("Up Enter"));  // Up from the first entry lands on Exit
    EXPECT_EQ(ExitCodeOf([] { MenuLoop(1); }), 1);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES");
}

TEST_F(MenuLoopTest, EntriesWithoutAFunctionSaySo) {
    struct Case {
        const char* what;
        int menu;
        const char* keys;
    };
    const Case cases[] = {
        {"Volume Label", 1, "Down*2 Enter"},
        {"Print Tree", 1, "Down*4 Enter"},
        {"Copy Tree", 2, "Down*8 Enter"},
    };
    for (const Case& c : cases) {
        PushKeys(Keys(c.keys));
        // The first run stops while the message waits for a key, so its text can be read; the
        // second run adds that key and must return with the message gone.
        EXPECT_THROW(MenuLoop(c.menu), KeyScriptExhausted) << c.what;
        EXPECT_NE(RowText(13).find("Function not implemented"), std::string::npos) << c.what;
        EXPECT_FALSE(MenuBoxAt(kMenuLeft[c.menu])) << c.what;

        PushKeys(Keys(std::string(c.keys) + " Wait:10 Space"));
        MenuLoop(c.menu);
        EXPECT_EQ(RowText(13).find("Function not implemented"), std::string::npos) << c.what;
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
    }
}

TEST_F(MenuLoopTest, EntriesRunTheirCommands) {
    struct Case {
        const char* what;
        int menu;
        const char* keys;
        int row;
        std::string text;
    };
    const Case cases[] = {
        {"Change Disk", 1, "Enter", 5, " Change Drive "},
        {"Rescan Disk", 1, "Down Enter", 11, " Rescan Disk "},
        {"Rescan directory", 2, "Down*6 Enter", 11, " Rescan Directory "},
    };
    for (const Case& c : cases) {
        PushKeys(Keys(c.keys));
        EXPECT_THROW(MenuLoop(c.menu), KeyScriptExhausted) << c.what;
        EXPECT_NE(RowText(c.row).find(c.text), std::string::npos) << c.what;
        DrawMainScreen();
    }
    // Change Disk to the same drive, through the menu to its end.
    PushKeys({13, 13});
    MenuLoop(1);
    EXPECT_EQ(CurrentDrive, 2);
    EXPECT_EQ(PendingKeys(), 0u);
}

TEST_F(MenuLoopTest, ViewMenuSetsTheLinesAndKeepsTheCursorInView) {
    std::vector<std::string> many;
    for (int i = 10; i < 50; ++i) many.push_back("d" + std::to_string(i));
    MakeDirs(many);
    ScanDrive();
    StartDirectory = "C:\\GAMES";
    SetTextMode(50);
    gSettings.screenLines = 50;
    // D10 to D49 sort before DOCS and take rows 1 to 40, so D45 is in row 36. DOCS, GAMES and
    // MUSIC add three rows, and OLD shares its parent's: 43.
    LocatePath("C:\\D45", gView);  // row 36 of 43
    gView.topRow = 1;
    DrawMainScreen();
    ASSERT_EQ(gView.row, 36);
    ASSERT_EQ(RowCount(TreeRoot), 43);

    PushKeys({13});  // 25 Lines
    MenuLoop(3);
    EXPECT_EQ(gSettings.screenLines, 25);
    EXPECT_EQ(ScreenRows(), 25);
    // A screen of 25 lines shows 25 - 7 = 18 tree rows. With top row 19 these are 19 to 36, so the
    // cursor is on the last one, at screen row 4 + 36 - 19 = 21.
    EXPECT_EQ(gView.topRow, 36 - 25 + 8);
    EXPECT_NE(RowText(25).find("C:\\GAMES"), std::string::npos);
    EXPECT_NE(RowText(4 + 36 - gView.topRow).find("D45"), std::string::npos);

    // Back to 50: the window is not pulled up to the end of the tree.
    PushKeys(Keys("Down Enter"));
    MenuLoop(3);
    EXPECT_EQ(gSettings.screenLines, 50);
    EXPECT_EQ(ScreenRows(), 50);
    EXPECT_EQ(gView.topRow, 19);
    EXPECT_NE(RowText(50).find("C:\\GAMES"), std::string::npos);
}

}  // namespace
