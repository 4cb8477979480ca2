// Without colours (NO_COLOR) the settings' highlights are the attributes
// drawn in reverse video: the cursor bar, a menu's entry, the chosen
// button, the marked directory, and whatever the options dialog changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/options.h"
#include "core/state.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

class PlainColoursTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        TreeRoot = TreeFromOutline({"ALPHA", "BETA", "GAMMA"});
    }
    bool Reversed(int column, int row) const { return DrawnReversedWithoutColour(AttrAt(column, row)); }
    // The rows from..to that hold a reversed cell.
    std::vector<int> ReversedRows(int from, int to) const {
        std::vector<int> rows;
        for (int r = from; r <= to; ++r)
            for (int c = 1; c <= kScreenColumns; ++c)
                if (Reversed(c, r)) {
                    rows.push_back(r);
                    break;
                }
        return rows;
    }
    // The first row from 3 on that shows text.
    int RowOf(const std::string& text) const {
        for (int r = 3; r <= 25; ++r)
            if (RowText(r).find(text) != std::string::npos) return r;
        return 0;
    }
    // Reversed, every character of text on its row.
    bool TextReversed(const std::string& text) const {
        const int row = RowOf(text);
        const size_t at = RowText(row).find(text);
        if (row == 0) return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (!Reversed(int(at + i) + 1, row)) return false;
        return true;
    }
};

TEST_F(PlainColoursTest, MainScreenReversesTheCursorBarAndTheMarkedDirectoryOnly) {
    MoveCursorTo("C:\\BETA");
    EXPECT_TRUE(TextReversed("BETA")) << RowText(RowOf("BETA"));
    EXPECT_FALSE(TextReversed("ALPHA"));
    // Nothing else turns over: not the title, the menu bar, the other
    // names, the status rows.
    EXPECT_EQ(ReversedRows(1, 22), std::vector<int>{RowOf("BETA")});

    SetMark(NodeAt("C:\\GAMMA"));
    DrawTree();
    EXPECT_TRUE(TextReversed("GAMMA"));
    EXPECT_TRUE(TextReversed("BETA"));
    EXPECT_FALSE(TextReversed("ALPHA"));
}

TEST_F(PlainColoursTest, MenuAndQuestionReverseTheirChoice) {
    MoveCursorTo("C:\\ALPHA");
    EXPECT_THROW(DiskMenu(), KeyScriptExhausted);
    EXPECT_TRUE(TextReversed("Change Disk"));
    EXPECT_FALSE(TextReversed("Rescan Disk"));

    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "NO chosen" : "YES chosen");
        DrawMainScreen();
        PushKeys(right ? Keys("Right") : std::vector<int>{});
        EXPECT_THROW(Confirm("Rescan", "Do you wish to rescan drive C:?", true), KeyScriptExhausted);
        EXPECT_EQ(TextReversed("  YES  "), !right);
        EXPECT_EQ(TextReversed("  NO   "), right);
        EXPECT_FALSE(TextReversed("Do you wish"));
    }
}

// The options dialog changes the colours: the highlights follow at once,
// its samples show which pairs are drawn reversed, and the main screen
// after it reverses the cursor bar in its new colours.
TEST_F(PlainColoursTest, OptionsDialogChangesTheHighlights) {
    MoveCursorTo("C:\\ALPHA");
    // 'c' steps the selected text from white to black.
    const uint8_t newBar = ColorAttr(gSettings.selectedTextColor + 1, gSettings.selectedBackgroundColor);
    ASSERT_FALSE(DrawnReversedWithoutColour(newBar));
    PushKeys({'c'});
    EXPECT_THROW(OptionsDialog(), KeyScriptExhausted);
    ASSERT_EQ(ColorAttr(gSettings.selectedTextColor, gSettings.selectedBackgroundColor), newBar);
    EXPECT_TRUE(DrawnReversedWithoutColour(newBar));
    // "c. Selected text        Test  " and "a. Text ... Test  ".
    const int selectedRow = RowOf("c. Selected text");
    const int textRow = RowOf("a. Text");
    const int sample = int(RowText(selectedRow).find("Test")) + 1;
    EXPECT_TRUE(Reversed(sample, selectedRow));
    EXPECT_FALSE(Reversed(sample, textRow));

    PushKeys({27});
    OptionsDialog();
    EXPECT_TRUE(TextReversed("ALPHA"));
}

// A highlight in the colours of a screen's own text would turn that
// whole screen over: it is drawn plain instead.
TEST_F(PlainColoursTest, HighlightInTheColoursOfAScreenStaysPlain) {
    struct Case {
        const char* what;
        uint8_t Settings::*foreground;
        uint8_t Settings::*background;
        uint8_t Settings::*sameForeground;
        uint8_t Settings::*sameBackground;
    };
    const Case cases[] = {
        {"cursor bar as the main text", &Settings::selectedTextColor, &Settings::selectedBackgroundColor,
         &Settings::textColor, &Settings::backgroundColor},
        {"YES as the window text", &Settings::yesTextColor, &Settings::yesBackgroundColor,
         &Settings::windowTextColor, &Settings::windowBackgroundColor},
        {"cursor bar as the menu bar", &Settings::selectedTextColor, &Settings::selectedBackgroundColor,
         &Settings::barTextColor, &Settings::barBackgroundColor},
    };
    for (const Case& c : cases) {
        SetDefaultSettings();
        gSettings.*c.foreground = gSettings.*c.sameForeground;
        gSettings.*c.background = gSettings.*c.sameBackground;
        UseSettingsHighlights();
        EXPECT_FALSE(DrawnReversedWithoutColour(ColorAttr(gSettings.*c.foreground, gSettings.*c.background)))
            << c.what;
        // The other highlights stay.
        EXPECT_TRUE(DrawnReversedWithoutColour(ColorAttr(gSettings.backgroundColor, gSettings.textColor)))
            << c.what;
    }
}

}  // namespace
