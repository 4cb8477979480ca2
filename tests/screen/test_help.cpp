// The F1 key table: its box, texts and colours, and the keys that close it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "about/about.h"
#include "config/config.h"
#include "core/core.h"
#include "platform/internal.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// The fifteen rows of the table, padded to the window's 68 columns.
const char* const kRows[] = {
    "F1       - Help                   Alt + H  - Hide Directory    ",
    "F2       - Rescan drive           Alt + F2 - Rescan directory     ",
    "F3       - Change drive           Alt + S  - Hide subdirectories   ",
    "F4       - File list              Alt + I  - See descriptions ",
    "Alt + F4 - Executable file list   Alt + P  - Set description    ",
    "F5       - Directory size         Alt + E  - Define executable",
    "F6       - Rename directory       Alt + F  - Add to favorites   ",
    "F7       - Create directory",
    "F8       - Delete Directory       Alt + F8 - Remove directory  ",
    "F9       - Change text mode  ",
    "Alt + G  - Save configuration   ",
    "Alt + O  - Options                Ctrl + ENTER - Execute program  ",
    "Alt + C  - Select directory       Espacio  - Next seach        ",
    "Alt + M  - Move directory         <        - Move directory up",
    "Ctrl + F - Free Space             >        - Move directory down",
};

std::vector<Cell> Snapshot() {
    std::vector<Cell> cells;
    for (int r = 1; r <= ScreenRows(); ++r)
        for (int c = 1; c <= kScreenColumns; ++c) cells.push_back(GetCell(c, r));
    return cells;
}

class HelpTest : public AppTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(GetParam());
        TreeRoot = TreeFromOutline({"ALPHA", " ONE", " TWO", "BETA", "GAMMA", " DEEP"});
        gView.current = FindNode(TreeRoot, "TWO");
        NodePosition(gView.current, gView.level, gView.row);
        gView.topRow = gView.leftLevel = 1;
        DrawMainScreen();
    }
    uint8_t Attr(int foreground, int background) const {
        return ColorAttr(foreground, background);
    }
};

INSTANTIATE_TEST_SUITE_P(Lines, HelpTest, ::testing::Values(25, 50));

// Every cell of the screen while the table waits for its key.
TEST_P(HelpTest, BoxTextsColoursAndShadowCellByCell) {
    // Varied characters under the box, so a shadow that rewrote them shows.
    for (int r = 1; r <= ScreenRows(); ++r)
        for (int c = 1; c <= kScreenColumns; ++c)
            PutCell(c, r, static_cast<uint8_t>('a' + (c + r) % 26), 0x17);
    std::vector<Cell> before = Snapshot();

    EXPECT_THROW(ShowHelp(), KeyScriptExhausted);  // drawn, waiting for a key
    EXPECT_FALSE(CursorShown());

    const uint8_t window = Attr(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    const uint8_t title = Attr(gSettings.windowTitleColor, gSettings.windowBackgroundColor);
    const uint8_t shadow = Attr(gSettings.shadowTextColor, gSettings.shadowBackgroundColor);
    std::string top = Cp437("╔") + Cp437("═", 69) + Cp437("╗");
    top.replace(5, 6, " Help ");  // columns 10-15
    const std::string bottom = Cp437("╚") + Cp437("═", 69) + Cp437("╝");

    for (int r = 1; r <= ScreenRows(); ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
            // The key wait keeps the clock running on the last row.
            if (r == ScreenRows() && c >= 71 && c <= 78) continue;
            const Cell was = before[static_cast<size_t>((r - 1) * kScreenColumns + c - 1)];
            uint8_t ch = was.ch, attr = was.attr;
            if (c >= 5 && c <= 75 && r >= 4 && r <= 21) {
                attr = window;
                if (r == 4) {
                    ch = static_cast<uint8_t>(top[static_cast<size_t>(c - 5)]);
                    if (c >= 10 && c <= 15) attr = title;
                } else if (r == 21) {
                    ch = static_cast<uint8_t>(bottom[static_cast<size_t>(c - 5)]);
                } else if (c == 5 || c == 75) {
                    ch = 0xBA;
                } else {
                    std::string text = r <= 19 ? kRows[r - 5] : "";
                    size_t i = static_cast<size_t>(c - 7);
                    ch = c >= 7 && i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
                }
            } else if ((r == 22 && c >= 7 && c <= 77) || ((c == 76 || c == 77) && r >= 5 && r <= 22)) {
                attr = shadow;  // the character under the shadow stays
            }
            ASSERT_EQ(GetCell(c, r).ch, ch) << "column " << c << " row " << r;
            ASSERT_EQ(GetCell(c, r).attr, attr) << "column " << c << " row " << r;
        }
    }
}

// Any key closes the table, every key typed with it is consumed, and the
// tree is drawn again exactly as before.
TEST_P(HelpTest, KeysCloseItAndTheTreeReturns) {
    const std::vector<Cell> mainScreen = Snapshot();
    const char* const closers[] = {
        "x", "Enter", "Esc", "Space",
        "F1",     // both codes consumed, so it does not open again
        "Up",
        "a b c",  // typed ahead
    };
    for (const char* keys : closers) {
        PushKeys(Keys(keys));
        ShowHelp();
        EXPECT_EQ(PendingKeys(), 0u) << keys;
        EXPECT_TRUE(CursorShown()) << keys;
        const std::vector<Cell> after = Snapshot();
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i].ch, mainScreen[i].ch) << "cell " << i << " key " << keys;
            ASSERT_EQ(after[i].attr, mainScreen[i].attr) << "cell " << i << " key " << keys;
        }
    }
}

// A key pressed after the table closed is left for the main loop.
TEST_P(HelpTest, LaterKeyIsNotConsumed) {
    PushKeys({'x', -20, 'y'});
    ShowHelp();
    EXPECT_GT(PendingKeys(), 0u);
    // The output window is the whole screen again.
    GotoXY(1, ScreenLines());
    WriteChar('Z');
    EXPECT_EQ(GetCell(1, ScreenLines()).ch, 'Z');
}

}  // namespace
