// The about box: its cells at 25 and 50 lines, the testers' random order,
// and the keys that close it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "about/about.h"
#include "config/config.h"
#include "platform/internal.h"
#include "screen/screen.h"
#include "support/app_fixture.h"

namespace {

// The fixed rows of the box, screen column 22 on (window row r is screen
// row 4 + r); row 11 (free memory) and rows 15-19 (testers) are checked
// apart.
const struct {
    int row;
    std::string text;
} kFixedRows[] = {
    {5, "        Tovi Change Directory"},
    {6, "        ====================="},
    {7, ""},
    {8, Cp437("              ZTR 0.75α")},
    {9, "        Programmer: ztr developers"},
    {10, ""},
    {12, ""},
    {13, "            Alfa-testers"},
    {14, "            ------------"},
    {20, ""},
};

const std::vector<std::string> kTesters = {
    "tested by the ztr test suite", "the headless screen tests", "the tmux end-to-end runs",
    "the sanitizer builds",         "ztr's own daily use",
};

std::string Trimmed(std::string s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

class AboutTest : public AppTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(GetParam());
        for (int r = 1; r <= ScreenRows(); ++r)
            for (int c = 1; c <= kScreenColumns; ++c)
                PutCell(c, r, static_cast<uint8_t>('a' + (c * 7 + r) % 26), 0x17);
        for (int r = 1; r <= ScreenRows(); ++r)
            for (int c = 1; c <= kScreenColumns; ++c) before_.push_back(GetCell(c, r));
    }
    Cell Before(int c, int r) const {
        return before_[static_cast<size_t>((r - 1) * kScreenColumns + c - 1)];
    }
    // The text of a box row between the frames (columns 21-59).
    std::string Inside(int row) const { return RowText(row, 21, 59); }
    // The testers in the order shown.
    std::vector<std::string> ShownTesters() const {
        std::vector<std::string> names;
        for (int r = 15; r <= 19; ++r) names.push_back(Trimmed(Inside(r)));
        return names;
    }
    std::vector<Cell> before_;
};

INSTANTIATE_TEST_SUITE_P(Lines, AboutTest, ::testing::Values(25, 50));

TEST_P(AboutTest, BoxCellByCell) {
    EXPECT_THROW(ShowAbout(), KeyScriptExhausted);  // drawn, waiting for a key
    EXPECT_FALSE(CursorShown());

    const uint8_t window = ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    const uint8_t shadow = ColorAttr(gSettings.shadowTextColor, gSettings.shadowBackgroundColor);

    // Frame, inside colours, shadow, and nothing else touched.
    for (int r = 1; r <= ScreenRows(); ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
            // The key wait keeps the clock running on the last row.
            if (r == ScreenRows() && c >= 71 && c <= 78) continue;
            Cell was = Before(c, r);
            Cell now = GetCell(c, r);
            if (c >= 20 && c <= 60 && r >= 4 && r <= 21) {
                ASSERT_EQ(now.attr, window) << "column " << c << " row " << r;
                uint8_t frame = r == 4    ? (c == 20 ? 0xC9 : c == 60 ? 0xBB : 0xCD)
                                : r == 21 ? (c == 20 ? 0xC8 : c == 60 ? 0xBC : 0xCD)
                                : c == 20 || c == 60 ? 0xBA : 0;
                if (frame) {
                    ASSERT_EQ(now.ch, frame) << "column " << c << " row " << r;
                }
            } else if ((r == 22 && c >= 22 && c <= 62) || ((c == 61 || c == 62) && r >= 5 && r <= 22)) {
                ASSERT_EQ(now.ch, was.ch) << "column " << c << " row " << r;
                ASSERT_EQ(now.attr, shadow) << "column " << c << " row " << r;
            } else {
                ASSERT_EQ(now.ch, was.ch) << "column " << c << " row " << r;
                ASSERT_EQ(now.attr, was.attr) << "column " << c << " row " << r;
            }
        }
    }

    for (const auto& fixed : kFixedRows) {
        std::string expected = " " + fixed.text;
        expected.resize(39, ' ');
        EXPECT_EQ(Inside(fixed.row), expected) << "row " << fixed.row;
    }

    // Free memory: plain decimal, no separators, centred on window column 19.
    std::string line = Inside(11);
    size_t start = line.find_first_not_of(' ');
    ASSERT_NE(start, std::string::npos);
    std::string text = Trimmed(line);
    ASSERT_TRUE(text.starts_with("Free memory: ")) << text;
    std::string digits = text.substr(13);
    ASSERT_FALSE(digits.empty());
    EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; }))
        << digits;
    EXPECT_EQ(static_cast<int>(start) + 21, 21 + 19 - static_cast<int>(text.size()) / 2);
    // The figure is the platform's free memory of a moment ago, not a stale one.
    double shown = std::stod(digits), now = static_cast<double>(FreeMemory());
    EXPECT_GT(shown, now / 2);
    EXPECT_LT(shown, now * 2);

    // Each tester once, centred on window column 19 (screen column 40).
    std::vector<std::string> names = ShownTesters();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(kTesters.begin(), kTesters.end()));
    for (int r = 15; r <= 19; ++r) {
        std::string name = Trimmed(Inside(r));
        int first = static_cast<int>(Inside(r).find_first_not_of(' ')) + 21;
        EXPECT_EQ(first, 21 + 19 - static_cast<int>(name.size()) / 2) << name;
    }
    // The 19-character name starts at window column 10, screen column 31.
    for (int r = 15; r <= 19; ++r) {
        if (Trimmed(Inside(r)) == "ztr's own daily use") {
            EXPECT_EQ(GetCell(31, r).ch, 'z');
        }
    }
}

TEST_P(AboutTest, TestersInANewOrderEachOpening) {
    std::set<std::vector<std::string>> orders;
    for (int i = 0; i < 20; ++i) {
        PushKeys({'x'});
        ShowAbout();
        std::vector<std::string> names = ShownTesters();
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> expected = kTesters;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(sorted, expected) << "opening " << i;
        orders.insert(names);
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST_P(AboutTest, KeysThatCloseIt) {
    for (const char* keys : {"x", "Enter", "Esc", "F1", "F10", "a b c"}) {
        PushKeys(Keys(keys));
        ShowAbout();
        EXPECT_EQ(PendingKeys(), 0u) << keys;
        EXPECT_TRUE(CursorShown()) << keys;
        // The caller redraws: the box is still there.
        EXPECT_EQ(RowText(4, 20, 20), Cp437("╔"));
    }
    // The output window is the whole screen again, and a later key stays.
    PushKeys({'x', -20, 'y'});
    ShowAbout();
    EXPECT_GT(PendingKeys(), 0u);
    GotoXY(1, ScreenLines());
    WriteChar('Z');
    EXPECT_EQ(GetCell(1, ScreenLines()).ch, 'Z');
}

}  // namespace
