// The pull-down menus on the headless screen: boxes, entries, highlight
// and keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "screen/screen.h"
#include "support/app_fixture.h"

namespace {

// One menu as it should stand on the screen. x1 and x2 are the columns of the left and right
// frame; entries holds the texts from the top down, an empty string standing for a separator line.
// Separators count as entries, so entry i lies on row i + 3 and keeps that number in what the menu
// returns.
struct MenuShape {
    const char* name;
    int (*run)();
    int x1, x2;
    std::vector<std::string> entries;
};

const std::vector<MenuShape>& Menus() {
    static const std::vector<MenuShape> menus = {
        {"Disk", DiskMenu, 4, 32,
         {"Change Disk...   F3", "Rescan Disk...   F2", "Volume Label...  Ctrl+V",
          "Free Space...    Ctrl+F", "Print Tree...    Alt+P", "", "Configuration... Alt+O",
          "Save configura.  Alt-G", "", "Exit             ESC"}},
        {"Directory", DirectoryMenu, 10, 39,
         {"File List...      F4", "Description...    Alt+I", "Set Descript...   Alt+P", "",
          "Rename...         F6", "Make...           F7", "Delete...         F8", "",
          "Rescan...         Alt+F2", "Tree Size         F5", "Copy Tree         Alt+F5",
          "Remove Tree       Alt+F8", "Move Directory    Alt+M", "", "Hide              Alt+H",
          "Hide subdirs      Alt+S"}},
        {"View", ViewMenu, 21, 34, {"25 Lines", "50 Lines"}},
        {"Help", HelpMenu, 27, 37, {"Help ", "", "About"}},
    };
    return menus;
}

class MenuTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        FillScreen();
    }
    // Known characters everywhere, so stray writes and the shadow show.
    void FillScreen() {
        // Attribute 0x07 together with 'x' marks a cell as untouched, and the drawing test
        // compares all cells outside the box, shadow and clock with this pair.
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) PutCell(c, r, 'x', 0x07);
    }
    uint8_t Bar() const { return ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor); }
    uint8_t Selected() const {
        return ColorAttr(gSettings.selectedTextColor, gSettings.selectedBackgroundColor);
    }
    uint8_t Shadow() const {
        return ColorAttr(gSettings.shadowTextColor, gSettings.shadowBackgroundColor);
    }
};

// Runs each menu without keys and compares the whole screen with the shape in the table, so a new
// entry or a moved frame needs its change in Menus() too.
TEST_F(MenuTest, EveryMenuIsDrawnCellByCell) {
    for (const MenuShape& m : Menus()) {
        // Wipes the box of the menu before, which the search for stray writes would otherwise
        // report.
        FillScreen();
        // With no key scripted the menu draws itself and throws at its first wait, so the open box
        // is still there for the checks below.
        EXPECT_THROW(m.run(), KeyScriptExhausted) << m.name;
        const int n = static_cast<int>(m.entries.size());
        // The top frame is row 3 and the entries follow it. Disk has 10 entries between columns 4
        // and 32: they take rows 4 to 13, the bottom frame is row 14, and width is 25, which is
        // columns 6 to 30.
        const int bottom = n + 4, width = m.x2 - m.x1 - 3;
        // Fatal, because the loop below reads MenuItems from 1 to n and a different count would
        // make each later comparison meaningless.
        ASSERT_EQ(MenuItemCount, n) << m.name;
        EXPECT_EQ(RowText(3, m.x1, m.x1), Cp437("╔")) << m.name;
        EXPECT_EQ(RowText(3, m.x2, m.x2), Cp437("╗")) << m.name;
        EXPECT_EQ(RowText(bottom, m.x1, m.x1), Cp437("╚")) << m.name;
        EXPECT_EQ(RowText(bottom, m.x2, m.x2), Cp437("╝")) << m.name;
        for (int i = 1; i <= n; ++i) {
            const std::string& text = m.entries[static_cast<size_t>(i - 1)];
            EXPECT_EQ(MenuItems[i], text) << m.name << " " << i;
            std::string expected =
                text.empty() ? Cp437("─", width) : " " + text;
            // Pads with blanks to the full inner width, so leftovers behind a short text are
            // noticed.
            expected.resize(static_cast<size_t>(width), ' ');
            const int row = i + 3;
            EXPECT_EQ(RowText(row, m.x1 + 2, m.x2 - 2), expected) << m.name << " " << i;
            // The cells next to the frame stay blank.
            EXPECT_EQ(GetCell(m.x1 + 1, row).ch, ' ') << m.name << " " << i;
            EXPECT_EQ(GetCell(m.x2 - 1, row).ch, ' ') << m.name << " " << i;
            EXPECT_EQ(RowText(row, m.x1, m.x1), Cp437("║")) << m.name << " " << i;
            // A menu opens with its first entry selected. The highlight covers the same columns as
            // the text, while the blank column beside the frame keeps the bar colour.
            const uint8_t attr = i == 1 ? Selected() : Bar();
            for (int c = m.x1 + 2; c <= m.x2 - 2; ++c)
                EXPECT_EQ(AttrAt(c, row), attr) << m.name << " " << i << " col " << c;
            EXPECT_EQ(AttrAt(m.x1 + 1, row), Bar()) << m.name << " " << i;
        }
        // Shadow: the row below from x1 + 2, two columns at the right; the
        // characters under it stay.
        for (int c = m.x1 + 2; c <= m.x2 + 2; ++c) {
            EXPECT_EQ(AttrAt(c, bottom + 1), Shadow()) << m.name << " col " << c;
            EXPECT_EQ(GetCell(c, bottom + 1).ch, 'x') << m.name << " col " << c;
        }
        for (int r = 4; r <= bottom + 1; ++r) {
            EXPECT_EQ(AttrAt(m.x2 + 1, r), Shadow()) << m.name << " row " << r;
            EXPECT_EQ(AttrAt(m.x2 + 2, r), Shadow()) << m.name << " row " << r;
        }
        // Nothing else on the screen but the clock was touched: no wrap, no
        // scroll.
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                bool inBox = c >= m.x1 && c <= m.x2 && r >= 3 && r <= bottom;
                // The shadow is shifted two columns right and one row down. For Disk it is row 15
                // from column 6 to 34, and columns 33 and 34 from row 4 to 15; row 3 has none.
                bool inShadow = (r == bottom + 1 && c >= m.x1 + 2 && c <= m.x2 + 2) ||
                                (r >= 4 && r <= bottom + 1 && (c == m.x2 + 1 || c == m.x2 + 2));
                bool clock = r == 25 && c >= 71 && c <= 78;
                if (!inBox && !inShadow && !clock) {
                    // Fatal, so that one scroll of the screen gives one message and not up to
                    // 2000.
                    ASSERT_EQ(GetCell(c, r).ch, 'x') << m.name << " " << c << "," << r;
                    ASSERT_EQ(AttrAt(c, r), 0x07) << m.name << " " << c << "," << r;
                }
            }
    }
}

// Each case opens a menu afresh and compares its return value: the number of the chosen entry, or
// 0 for Esc, -1 for Left and -2 for Right.
TEST_F(MenuTest, KeysMoveTheHighlightAndChoose) {
    struct Case {
        const char* what;
        int (*run)();
        const char* keys;
        int result;
    };
    // Entry 6 of Disk is a separator, so five times Down from entry 1 stops at 7, not 6, and Up
    // from there goes back to 5. In Help, entry 2 is skipped the same way. The last case types
    // letters that begin entries, yet Enter still returns 1.
    const Case cases[] = {
        {"Enter on the first", DiskMenu, "Enter", 1},
        {"down to Print Tree", DiskMenu, "Down*4 Enter", 5},
        {"down over the separator", DiskMenu, "Down*5 Enter", 7},
        {"and up over it again", DiskMenu, "Down*5 Up Enter", 5},
        {"up from the first wraps", DiskMenu, "Up Enter", 10},
        {"down from the last wraps", DiskMenu, "Up Down Enter", 1},
        {"Help: down skips the separator", HelpMenu, "Down Enter", 3},
        {"Help: up wraps to About", HelpMenu, "Up Enter", 3},
        {"Help: down from About wraps", HelpMenu, "Down Down Enter", 1},
        {"Directory: up twice", DirectoryMenu, "Up Up Enter", 15},
        {"View: down", ViewMenu, "Down Enter", 2},
        {"Esc", DiskMenu, "Down Esc", 0},
        {"Left", DirectoryMenu, "Left", -1},
        {"Right", HelpMenu, "Right", -2},
        {"no hot keys, other keys ignored", DiskMenu, "e R Home PgDn Tab Enter", 1},
    };
    for (const Case& c : cases) {
        PushKeys(Keys(c.keys));
        EXPECT_EQ(c.run(), c.result) << c.what;
        // The menu must have read its whole script; a key left over would also be taken by the
        // next case.
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
    }
}

// Column 6 is the first highlighted column of Disk. Two times Down selects entry 3, which is row
// 6, and the other nine rows must be back in the bar colour, separators included.
TEST_F(MenuTest, HighlightFollowsTheSelection) {
    PushKeys(Keys("Down Down"));
    EXPECT_THROW(DiskMenu(), KeyScriptExhausted);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(AttrAt(6, i + 3), i == 3 ? Selected() : Bar()) << i;
    // Every run starts on the first entry again.
    EXPECT_THROW(DiskMenu(), KeyScriptExhausted);
    EXPECT_EQ(AttrAt(6, 4), Selected());
    EXPECT_EQ(AttrAt(6, 6), Bar());
}

}  // namespace
