// Boxes, message boxes, questions and the line editor on the headless screen.
#include <gtest/gtest.h>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "support/app_fixture.h"

namespace {

// Runs the dialogs on scripted keys and reads the outcome back from screen cells, return values
// and the globals LastKey and EditCancelled. The fixture fills the screen with x in attribute
// 0x17, so untouched cells can be told from drawn or shaded ones. Keys are pushed before the call
// that reads them, and the table tests check that none are left for the next case. Expected dialog
// colours come from gSettings. The thousands formatter is tested without a screen, the clock
// display on the test clock.
class DialogTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        // A screen full of known characters, so the shadow can be checked.
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) PutCell(c, r, 'x', 0x17);
    }
    uint8_t WindowAttr() const {
        return ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    }
    uint8_t ShadowAttr() const {
        return ColorAttr(gSettings.shadowTextColor, gSettings.shadowBackgroundColor);
    }
};

TEST_F(DialogTest, MessageBoxGeometryFrameAndShadow) {
    // No key is pushed: the box is drawn and the call returns. Its width is 20 characters plus 3
    // blanks and a frame column on both sides, 28 in all, from column 26 to 53.
    MessageBox("twenty characters!!!");
    EXPECT_EQ(RowText(11, 26, 53), Cp437("╔══════════════════════════╗"));
    EXPECT_EQ(RowText(13, 26, 53), Cp437("║   twenty characters!!!   ║"));
    EXPECT_EQ(RowText(15, 26, 53), Cp437("╚══════════════════════════╝"));
    EXPECT_EQ(GetCell(25, 13).ch, 'x');
    for (int c = 26; c <= 53; ++c) EXPECT_EQ(AttrAt(c, 12), WindowAttr()) << c;
    // Shadow: row 16 from column 28 to 55, columns 54-55 of rows 12-16;
    // the characters under it stay.
    for (int c = 28; c <= 55; ++c) {
        EXPECT_EQ(AttrAt(c, 16), ShadowAttr()) << c;
        EXPECT_EQ(GetCell(c, 16).ch, 'x');
    }
    // The shadow lies two columns right and one row down, so 26-53 becomes 28-55; columns 27 and
    // 56 are just outside it.
    EXPECT_EQ(AttrAt(27, 16), 0x17);
    EXPECT_EQ(AttrAt(56, 14), 0x17);
    for (int r = 12; r <= 16; ++r) {
        EXPECT_EQ(AttrAt(54, r), ShadowAttr()) << r;
        EXPECT_EQ(AttrAt(55, r), ShadowAttr()) << r;
    }
    EXPECT_EQ(AttrAt(54, 11), 0x17);
}

TEST_F(DialogTest, BoxAtTheRightEdgeDrawsWithoutWrapping) {
    // Column 81 of row 3 would be column 1 of row 4, the cell checked last.
    DrawBox(70, 3, 80, 6);
    EXPECT_EQ(RowText(3, 80, 80), Cp437("╗"));
    EXPECT_EQ(RowText(6, 80, 80), Cp437("╝"));
    EXPECT_EQ(GetCell(1, 4).ch, 'x');  // nothing spilled onto the next row
}

TEST_F(DialogTest, ConfirmKeys) {
    struct Case {
        std::vector<int> keys;
        bool yesSelected;
        bool result;
    };
    // Keys typed together form one batch whose last key decides; Wait:5 starts a new batch. In the
    // last case Shift+F6 overrides the n and toggles No to Yes, and Enter after the wait accepts
    // Yes.
    const Case cases[] = {
        {Keys("Enter"), true, true},
        {Keys("Enter"), false, false},
        {Keys("y"), false, true},
        {Keys("Y"), false, true},
        {Keys("n"), true, false},
        {Keys("Esc"), true, false},
        {Keys("Left Wait:5 Enter"), false, true},            // Left toggles
        {Keys("Tab Wait:5 Tab Wait:5 Enter"), true, true},   // Tab twice
        {Keys("q Wait:5 Enter"), true, false},               // any other key toggles
        {Keys("y n"), false, false},                         // typed together: the last counts
        {Keys("n y"), false, true},
        // An extended key's scan code is no letter, Enter or Esc: Shift+F6
        // (0, 'Y'), Alt+F7 (0, 'n'), Alt+] (0, 27), even typed ahead of a
        // letter, only toggle.
        {Keys("Shift+F6 Wait:5 n"), false, false},
        {Keys("Alt+F7 Wait:5 y"), true, true},
        {Keys("Alt+] Wait:5 Enter"), true, false},
        {Keys("n Shift+F6 Wait:5 Enter"), false, true},
    };
    for (const Case& c : cases) {
        PushKeys(c.keys);
        EXPECT_EQ(Confirm("Title", "Question?", c.yesSelected), c.result) << c.keys.size();
        // LastKey ends as 13 even when Esc, n or y gave the answer.
        EXPECT_EQ(LastKey, 13);
        EXPECT_EQ(PendingKeys(), 0u);
    }
}

TEST_F(DialogTest, ConfirmDrawsTitleQuestionAndButtons) {
    PushKeys({13});
    Confirm("Save directory tree", Cp437("¿Do you wish to save tree to the HD?"), true);
    // w = 36: box from 18 to 61, buttons around m = 39.
    EXPECT_EQ(RowText(11, 18, 18), Cp437("╔"));
    EXPECT_EQ(RowText(17, 61, 61), Cp437("╝"));
    EXPECT_EQ(RowText(11, 22, 42), " Save directory tree ");
    // The text begins four columns inside the box, 18 + 4 = 22, and its 36 characters end at 57,
    // four before the right frame.
    EXPECT_EQ(RowText(13, 22, 57), Cp437("¿Do you wish to save tree to the HD?"));
    EXPECT_EQ(RowText(15, 31, 37), "  YES  ");
    EXPECT_EQ(RowText(15, 42, 48), "  NO   ");
    EXPECT_EQ(AttrAt(31, 15), ColorAttr(gSettings.yesTextColor, gSettings.yesBackgroundColor));
    EXPECT_EQ(AttrAt(42, 15), ColorAttr(gSettings.noTextColor, gSettings.noBackgroundColor));
}

TEST_F(DialogTest, EditLineKeys) {
    struct Case {
        const char* what;
        int maxLength;
        std::string initial;
        std::vector<int> keys;
        std::string result;
        bool cancelled;
    };
    // The cursor starts on the first character and typing overwrites: x on ABC gives xBC, while
    // Right then Backspace removes the A and gives BC. The flag set in the esc case has to be
    // cleared by the next call, which expects false.
    const Case cases[] = {
        {"initial cut", 12, "ABCDEFGHIJKLMNO", Keys("Enter"), "ABCDEFGHIJKL", false},
        {"overwrite keeps length", 8, "ABC", Keys("x Enter"), "xBC", false},
        {"append behind the text", 8, "ABC", Keys("Right Right Right d Enter"), "ABCd", false},
        {"full field ignores more", 3, "ABC", Keys("End Right Right Right z Enter"), "ABC", false},
        {"backspace at start", 8, "ABC", Keys("Backspace Enter"), "ABC", false},
        {"backspace removes", 8, "ABC", Keys("Right Backspace Enter"), "BC", false},
        {"delete behind the text", 8, "AB", Keys("Right Right Del Enter"), "AB", false},
        {"delete removes", 8, "ABC", Keys("Del Enter"), "BC", false},
        {"esc", 8, "ABC", Keys("x Esc"), "", true},
        {"enter on empty", 8, "", Keys("Enter"), "", false},
        {"only edit characters", 8, "", Keys("{*?,\xA4\x87\xA8 Enter"), "\x87\xA8", false},
    };
    for (const Case& c : cases) {
        GotoXY(10, 5);
        PushKeys(c.keys);
        EXPECT_EQ(EditLine(c.maxLength, c.initial), c.result) << c.what;
        EXPECT_EQ(EditCancelled, c.cancelled) << c.what;
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
    }
}

TEST_F(DialogTest, EditLineShowsPointsForFreePositions) {
    GotoXY(10, 5);
    PushKeys(Keys("Del Enter"));
    EditLine(6, "ABC");
    // Del leaves BC; the other four of the six positions show points, and column 16 is still the
    // fixture's x.
    EXPECT_EQ(RowText(5, 10, 16), "BC....x");
    EXPECT_EQ(AttrAt(10, 5), ColorAttr(gSettings.dialogTextColor, gSettings.dialogBackgroundColor));
}

TEST(FormatThousandsTest, GroupsAndPads) {
    struct Case {
        int64_t value;
        int width;
        std::string text;
    };
    // The width is a minimum: 1.234.567 has 9 characters and gets 4 blanks to make 13, while
    // 123.456.789 is not cut to 3. The last value needs 64 bits.
    const Case cases[] = {
        {0, 0, "0"},
        {999, 0, "999"},
        {1000, 0, "1.000"},
        {1234567, 13, "    1.234.567"},
        {-1, 0, "-1"},
        {-1234, 0, "-1.234"},
        {123456789, 3, "123.456.789"},
        {5000000000LL, 13, "5.000.000.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.value, c.width), c.text) << c.value;
}

class ClockTest : public AppTest {};

TEST_F(ClockTest, ClockRunsWhileWaitingAndWaitKeySwallowsExtendedKeys) {
    SetTextMode(50);
    UseTestClock(true, {9, 5, 7, 0});
    // The wait leaves time for the clock to be drawn before a key arrives. F1 is two codes, 0 and
    // a scan code; the call takes both and the a typed behind them.
    PushKeys(Keys("Wait:10 F1 a"));
    WaitKey();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(RowText(50, 71, 78), "09:05:07");
    EXPECT_EQ(AttrAt(71, 50), ColorAttr(gSettings.textColor, gSettings.backgroundColor));

    UseTestClock(true, {0, 0, 0, 0});
    // The clock sits on the last row, so it moves from row 50 to row 25 with the mode.
    SetTextMode(25);
    PushKeys({-10, 'k'});
    EXPECT_EQ(ReadKeyWithClock(), 'k');
    EXPECT_EQ(RowText(25, 71, 78), "00:00:00");
}

}  // namespace
