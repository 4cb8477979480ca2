// The main screen and the tree drawn into the headless cell buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "platform/internal.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// The drawing characters are converted to code page 437, where each is one byte. A byte of an
// expected string is therefore one screen cell, and string lengths can be added up as columns.
const std::string H = Cp437("─");
const std::string kTee = Cp437("┬"), kBranch = Cp437("├"), kCorner = Cp437("└"), kVertical = Cp437("│");
const std::string kUp = Cp437("▲"), kDown = Cp437("▼");

// Needed because std::string's repeat constructor takes a single char and these constants are
// strings. A count of 0 gives an empty string.
std::string Times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class RenderTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
    }
    // By default the cursor is on the root and the window at the top left. The cursor may lie
    // outside the window given here, since nothing is scrolled to it. Only the tree is drawn; the
    // title, menu and bottom lines need DrawMainScreen.
    void Show(DirNode* root, DirNode* current = nullptr, int32_t topRow = 1,
              int32_t leftLevel = 1) {
        TreeRoot = root;
        gView.current = current ? current : root;
        NodePosition(gView.current, gView.level, gView.row);
        gView.topRow = topRow;
        gView.leftLevel = leftLevel;
        DrawTree();
    }
    uint8_t Normal() const { return ColorAttr(gSettings.textColor, gSettings.backgroundColor); }
    uint8_t Selected() const {
        return ColorAttr(gSettings.selectedTextColor, gSettings.selectedBackgroundColor);
    }
    // Both colours are the same because the thumb is a blank cell that shows through its
    // background.
    uint8_t Thumb() const {
        return ColorAttr(gSettings.barBackgroundColor, gSettings.barBackgroundColor);
    }
    // Cells c+2 .. c+13 of a name field that carry the size-bar colours.
    int BarCells(int c, int row) const {
        int n = 0;
        for (int x = c + 2; x <= c + 13; ++x)
            if (AttrAt(x, row) == ColorAttr(gSettings.textColor, gSettings.spaceBarColor)) ++n;
        return n;
    }
    // The default leaves out column 80, which holds the scroll bar on the tree lines.
    std::string Blank(int n = 79) const { return std::string(size_t(n), ' '); }
};

TEST_F(RenderTest, ExampleTreeWithConnectors) {
    Show(TreeFromOutline({"DOS", " TEMP", "GAMES", " A", " B"}));
    // DOS fills columns 8 to 10, and eleven line cells lead to TEMP at column 22: nine up to the
    // end of the name field at 19 and two for the connector. DOS has one child, so the line runs
    // straight on instead of branching.
    EXPECT_EQ(RowText(4, 1, 25), "  \\ " + H + kTee + H + "DOS" + Times(H, 11) + "TEMP");
    // GAMES has two children, so its line ends in a branch at column 20, and B hangs from the
    // corner below it.
    EXPECT_EQ(RowText(5, 1, 25), "     " + kCorner + H + "GAMES" + Times(H, 7) + kTee + H + "A   ");
    EXPECT_EQ(RowText(6, 1, 25), Blank(19) + kCorner + H + "B   ");
    for (int row : {3, 7, 15, 21, 22}) EXPECT_EQ(RowText(row, 1, 79), Blank()) << row;
    // The cursor on the root highlights " \ " alone.
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(AttrAt(c, 4), Selected()) << c;
    EXPECT_EQ(AttrAt(5, 4), Normal());
    EXPECT_EQ(AttrAt(8, 4), Normal());
    // Scroll bar: arrows at both ends, the thumb on the first tree line.
    EXPECT_EQ(RowText(3, 80, 80), Cp437("↑"));
    EXPECT_EQ(RowText(22, 80, 80), Cp437("↓"));
    EXPECT_EQ(AttrAt(80, 3), ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor));
    EXPECT_EQ(GetCell(80, 4).ch, ' ');
    EXPECT_EQ(AttrAt(80, 4), Thumb());
    // The track covers all tree lines, even those below the last row of the tree.
    for (int row = 5; row <= 21; ++row) {
        EXPECT_EQ(RowText(row, 80, 80), Cp437("▓")) << row;
        EXPECT_EQ(AttrAt(80, row), ColorAttr(7, gSettings.backgroundColor)) << row;
    }
}

// Without children the root gets no connector, but the scroll bar still has its thumb.
TEST_F(RenderTest, RootAlone) {
    Show(TreeFromOutline({}));
    EXPECT_EQ(RowText(4, 1, 79), "  \\" + Blank(76));
    for (int row = 5; row <= 21; ++row) EXPECT_EQ(RowText(row, 1, 79), Blank()) << row;
    EXPECT_EQ(RowText(3, 1, 79), Blank());
    EXPECT_EQ(RowText(22, 1, 79), Blank());
    EXPECT_EQ(AttrAt(80, 4), Thumb());
}

TEST_F(RenderTest, MarkersWhereListsContinueBeyondTheWindow) {
    // A holds A1 .. A30 on rows 1 to 30, B is on row 31.
    std::vector<std::string> outline{"A"};
    for (int i = 1; i <= 30; ++i) outline.push_back(" A" + std::to_string(i));
    outline.push_back("B");
    DirNode* root = TreeFromOutline(outline);

    // Rows 5 to 22 are shown. A is above and B below, so the list in column 6 goes on both ways,
    // as does A1 to A30 in column 20. Both columns therefore need both markers.
    Show(root, nullptr, 5);
    // Markers over the A column (6) and the A1 .. A30 column (20).
    auto markers = [&](const std::string& m) { return Blank(5) + m + Blank(13) + m + Blank(59); };
    EXPECT_EQ(RowText(3, 1, 79), markers(kUp));
    EXPECT_EQ(RowText(22, 1, 79), markers(kDown));
    EXPECT_EQ(RowText(4, 1, 25), Blank(5) + kVertical + Blank(13) + kBranch + H + "A5  ");

    // The window ends on the last tree row: no lower markers.
    Show(root, nullptr, 14);
    EXPECT_EQ(RowText(3, 1, 79), markers(kUp));
    EXPECT_EQ(RowText(21, 1, 12), Blank(5) + kCorner + H + "B    ");
    EXPECT_EQ(RowText(22, 1, 79), Blank());

    // From the top, only the lower markers.
    Show(root);
    EXPECT_EQ(RowText(3, 1, 79), Blank());
    EXPECT_EQ(RowText(22, 1, 79), markers(kDown));
}

// A, B and C1 share row 1, above the window. Their names must not appear, yet the lines in columns
// 6 and 20 have to be drawn from the top, because B2 and A2 still follow on rows 4 and 5.
TEST_F(RenderTest, WindowStartingInsideNestedLists) {
    // C2 opens row 2; the lists of B and of A go on below it.
    Show(TreeFromOutline({"A", " B", "  C1", "  C2", "  C3", " B2", "A2"}), nullptr, 2);
    EXPECT_EQ(RowText(3, 1, 40), Blank(5) + kUp + Blank(13) + kUp + Blank(13) + kUp + Blank(6));
    EXPECT_EQ(RowText(4, 1, 40),
              Blank(5) + kVertical + Blank(13) + kVertical + Blank(13) + kBranch + H + "C2   ");
    EXPECT_EQ(RowText(5, 1, 40),
              Blank(5) + kVertical + Blank(13) + kVertical + Blank(13) + kCorner + H + "C3   ");
    EXPECT_EQ(RowText(6, 1, 25), Blank(5) + kVertical + Blank(13) + kCorner + H + "B2  ");
    EXPECT_EQ(RowText(7, 1, 12), Blank(5) + kCorner + H + "A2   ");
}

TEST_F(RenderTest, LeftEdgeArrowAndShiftedLevels) {
    // With leftLevel 2, A1 on level 3 gets column 14 * (3 - 2) - 8 = 6, the place level 2 has in
    // an unshifted window.
    Show(TreeFromOutline({"A", " A1", " A2", "B"}), nullptr, 1, 2);
    // Root and level 2 are left of the window; A's children start at column 6.
    EXPECT_EQ(RowText(4, 1, 12), Cp437("    ◄") + kTee + H + "A1   ");
    EXPECT_EQ(RowText(5, 1, 12), Blank(5) + kCorner + H + "A2   ");
    EXPECT_EQ(RowText(6, 1, 79), Blank());  // B is on level 2: not drawn
}

TEST_F(RenderTest, RightEdgeArrowHidesDeeperLevels) {
    Show(TreeFromOutline({"L2", " L3", "  L4", "   L5", "    L6", "     L7"}));
    // L6 is the fifth level right of leftLevel and the last that fits: its connector is at 14 * 5
    // - 8 = 62 and its field ends at 75. Column 76 would start L7, so the arrow there stands for
    // it.
    EXPECT_EQ(RowText(4, 62, 79), H + H + "L6" + Times(H, 10) + Cp437("►   "));
    EXPECT_EQ(RowText(4, 48, 61), H + H + "L5" + Times(H, 10));

    // One level further right the arrow moves on with the window.
    Show(TreeRoot, FindNode(TreeRoot, "L7"), 1, 2);
    EXPECT_EQ(RowText(4, 5, 5), Cp437("◄"));  // L2 has subdirectories
    EXPECT_EQ(RowText(4, 62, 75), H + " L7" + Blank(10));
    EXPECT_EQ(GetCell(76, 4).ch, ' ');
}

TEST_F(RenderTest, CursorAndMarkColours) {
    DirNode* root = TreeFromOutline({"DOS", " TEMP", "GAMES"});
    DirNode* dos = FindNode(root, "DOS");
    DirNode* games = FindNode(root, "GAMES");
    const uint8_t inverse = ColorAttr(gSettings.backgroundColor, gSettings.textColor);

    MarkedNode = dos;
    Show(root, games);
    EXPECT_EQ(AttrAt(6, 5), Normal());  // the connector keeps its colours
    // The cursor colours cover the cell before the name and the whole twelve-cell field, and the
    // line cell before the name becomes a blank. The mark below colours only the letters of the
    // name.
    for (int c = 7; c <= 19; ++c) EXPECT_EQ(AttrAt(c, 5), Selected()) << c;
    EXPECT_EQ(RowText(5, 6, 19), kCorner + " GAMES" + Blank(7));
    EXPECT_EQ(AttrAt(7, 4), Normal());
    for (int c = 8; c <= 10; ++c) EXPECT_EQ(AttrAt(c, 4), inverse) << c;
    for (int c = 11; c <= 19; ++c) EXPECT_EQ(AttrAt(c, 4), Normal()) << c;

    // Marked and cursor at once: the cursor wins.
    MarkedNode = games;
    Show(root, games);
    for (int c = 7; c <= 19; ++c) EXPECT_EQ(AttrAt(c, 5), Selected()) << c;
}

// A bar's length is 12 * size / largest sibling size, rounded to the nearest cell with halves
// going to the even number. The parent's own size doesn't set the scale, as 9 with a child of 24
// shows, but a parent of -1 turns off the bars of its children. A child of -1 gets no bar and is
// left out when the largest is looked for.
TEST_F(RenderTest, SizeBars) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t parent;
        std::vector<int64_t> sizes;
        std::vector<int> bars;
    };
    // Sizes that are all 0 must give no bars instead of a division by zero. With the largest
    // int64_t, 12 * size would overflow, so the scaling can't be a plain 64-bit product.
    const Case cases[] = {
        {150, {100, 50, 0}, {12, 6, 0}},
        {150, {-1, 50, 25}, {0, 12, 6}},
        {-1, {100, 50, 0}, {0, 0, 0}},
        {9, {24, 1}, {12, 0}},  // 0.5 -> 0
        {9, {8, 1}, {12, 2}},   // 1.5 -> 2
        {9, {8, 3}, {12, 4}},   // 4.5 -> 4
        {9, {8, 5}, {12, 8}},   // 7.5 -> 8
        {9, {0, 0}, {0, 0}},
        {kMax, {kMax, kMax / 2}, {12, 6}},
        {9, {6000000000000, 3000000000000}, {12, 6}},
    };
    for (const Case& k : cases) {
        ReleaseHeap(HeapMark);
        DirNode* root = TreeFromOutline({"A", "B", "C"});
        root->size = k.parent;
        int i = 0;
        // Sizes are handed out in sibling order until either the children or the sizes run out.
        for (DirNode* c = root->firstChild; c && i < int(k.sizes.size()); c = c->next)
            c->size = k.sizes[size_t(i++)];
        // The cursor stays on the root, because a child drawn in the cursor colours would show no
        // bar.
        Show(root);
        for (size_t j = 0; j < k.bars.size(); ++j)
            EXPECT_EQ(BarCells(6, 4 + int(j)), k.bars[j]) << "parent " << k.parent << " child " << j;
    }
}

TEST_F(RenderTest, SizeBarCoversNameAndFiller) {
    DirNode* root = TreeFromOutline({"GAMES", "AB", " X", "ZZ"});
    root->size = 10;
    // The largest sibling is 10, so this is 12 * 2 / 10 = 2.4, rounded to 2, and the bar ends
    // inside the name.
    FindNode(root, "GAMES")->size = 2;  // 2 cells: "GA"
    FindNode(root, "AB")->size = 5;     // 6 cells, longer than the name
    FindNode(root, "ZZ")->size = 10;
    Show(root, FindNode(root, "ZZ"));
    const uint8_t bar = ColorAttr(gSettings.textColor, gSettings.spaceBarColor);
    EXPECT_EQ(RowText(4, 8, 19), "GAMES" + Blank(7));
    EXPECT_EQ(AttrAt(9, 4), bar);
    EXPECT_EQ(AttrAt(10, 4), Normal());
    // AB has a child: the band runs over "AB" and four blanks, then the line.
    EXPECT_EQ(RowText(5, 8, 19), "AB    " + Times(H, 6));
    for (int c = 8; c <= 13; ++c) EXPECT_EQ(AttrAt(c, 5), bar) << c;
    EXPECT_EQ(AttrAt(14, 5), Normal());
    // No bar for the cursor node.
    EXPECT_EQ(BarCells(6, 6), 0);
}

TEST_F(RenderTest, ScrollBarThumb) {
    struct Case {
        int lines;
        int rows;
        int32_t topRow;
        int thumbRow;
    };
    const Case cases[] = {
        {25, 100, 1, 4},        {25, 100, 42, 12},      {25, 100, 83, 21},
        {50, 100, 58, 46},      {25, 100000, 99983, 21}, {50, 100000, 99958, 46},
        {50, 100000, 50000, 25},
    };
    for (const Case& k : cases) {
        ReleaseHeap(HeapMark);
        SetTextMode(k.lines);
        // The cursor stays on the root, so the thumb can only be following the window and not the
        // cursor.
        Show(WideTree(k.rows), nullptr, k.topRow);
        // Comparing the two conditions on each tree line also proves that there is exactly one
        // thumb.
        for (int row = 4; row <= k.lines - 4; ++row)
            EXPECT_EQ(GetCell(80, row).ch == ' ', row == k.thumbRow)
                << k.rows << " rows, top " << k.topRow << ", row " << row;
    }
}

TEST_F(RenderTest, LastRowsOfAHugeTree) {
    DirNode* root = WideTree(100000);
    // topRow 99983 is the last full window: its 18 rows end on 100000. Seven-character names still
    // fit after the connector.
    Show(root, root->firstChild, 100000 - 17);
    EXPECT_EQ(RowText(4, 1, 14), Blank(5) + kBranch + H + "N99983 ");
    EXPECT_EQ(RowText(21, 1, 14), Blank(5) + kCorner + H + "N100000");
    EXPECT_EQ(RowText(3, 6, 6), kUp);
    EXPECT_EQ(RowText(22, 1, 79), Blank());
}

TEST_F(RenderTest, MainScreenLines) {
    StartDirectory = "C:\\";
    VolumeLabel = "HOME";
    SearchBuffer = "DOC";
    TreeRoot = TreeFromOutline({"DOS"});
    // DrawMainScreen draws the tree as well, so gView must point into the new tree before the
    // call.
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    DrawMainScreen();
    const uint8_t bar = ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor);
    const uint8_t quick = ColorAttr(gSettings.quickLetterColor, gSettings.barBackgroundColor);
    const uint8_t yellow = ColorAttr(14, gSettings.backgroundColor);

    EXPECT_EQ(RowText(1), std::string(29, ' ') + "Tovi Change Directory" + std::string(30, ' '));
    // The version text is right-aligned, with one blank before the edge: 30 + 43 + 7 = 80 columns.
    EXPECT_EQ(RowText(2), "   Disk  Directory  View  Help" + Blank(43) + Cp437("v0.75α "));
    for (int c = 1; c <= 80; ++c) {
        // The quick letters are D, r, V and l. Those of Directory and Help are not the first
        // letters, so their columns don't match the starts of the words at 10 and 27.
        bool isQuick = c == 4 || c == 12 || c == 21 || c == 29;
        EXPECT_EQ(AttrAt(c, 2), isQuick ? quick : bar) << c;
        EXPECT_EQ(AttrAt(c, 23), bar) << c;
    }
    EXPECT_EQ(RowText(23), Blank(80));
    EXPECT_EQ(RowText(24, 1, 15), " Speed Search: ");
    EXPECT_EQ(RowText(24, 16, 28), "DOC" + Blank(10));
    // The path field is columns 2 to 47, the label caption starts at 48 and the label itself at
    // 59.
    EXPECT_EQ(RowText(25, 1, 69), " C:\\" + Blank(43) + " Label   : HOME" + Blank(7));
    EXPECT_EQ(AttrAt(2, 25), yellow);
    EXPECT_EQ(AttrAt(50, 25), Normal());
    EXPECT_EQ(AttrAt(59, 25), yellow);
    EXPECT_EQ(RowText(4, 1, 10), "  \\ " + H + H + H + "DOS");

    // An empty label is replaced by a text. After the switch to 50 lines the bottom lines must
    // move along: the search line from 24 to 49 and the lower scroll arrow from 22 to 47.
    VolumeLabel.clear();
    SetTextMode(50);
    DrawMainScreen();
    EXPECT_EQ(RowText(50, 48, 68), " Label   : Not exists");
    EXPECT_EQ(RowText(49, 1, 14), " Speed Search:");
    EXPECT_EQ(RowText(47, 80, 80), Cp437("↓"));
}

TEST_F(RenderTest, LongStartDirectoryIsCutToItsField) {
    std::string path = "C:\\";
    while (path.size() < 120) path += "ABCDEFGH\\";
    StartDirectory = path;
    VolumeLabel = "LABEL";
    TreeRoot = TreeFromOutline({});
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    DrawMainScreen();
    // Only the first 46 characters of the path fit into columns 2 to 47, and the label caption
    // keeps its place at column 48.
    EXPECT_EQ(RowText(25, 1, 63), " " + path.substr(0, 46) + " Label   : LABEL");
    // Nothing wrapped or scrolled: the top lines are where they belong.
    EXPECT_EQ(RowText(1, 30, 50), "Tovi Change Directory");
    EXPECT_EQ(RowText(2, 4, 7), "Disk");
    EXPECT_EQ(RowText(24, 1, 14), " Speed Search:");
}

TEST_F(RenderTest, SearchLineAndTextCursor) {
    TreeRoot = TreeFromOutline({});
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    DrawMainScreen();
    // Twelve characters, an 8.3 name with its dot, fill the field from column 16 to 27. Column 28
    // must keep the normal colours.
    SearchBuffer = "ABCDEFGH.IJK";
    DrawSearchLine();
    const uint8_t dialog = ColorAttr(gSettings.dialogTextColor, gSettings.dialogBackgroundColor);
    EXPECT_EQ(RowText(24, 16, 28), "ABCDEFGH.IJK ");
    for (int c = 16; c <= 27; ++c) EXPECT_EQ(AttrAt(c, 24), dialog) << c;
    EXPECT_EQ(AttrAt(28, 24), Normal());
    // Neither 0 is a valid position, so the values checked below must have come from VideoCursor.
    int column = 0, row = 0;
    EXPECT_TRUE(VideoCursor(column, row));
    // The text cursor stands at the start of the field, not behind the typed text.
    EXPECT_EQ(column, 16);
    EXPECT_EQ(row, 24);

    SearchBuffer = "A";
    DrawSearchLine();
    // The shorter text has to erase the rest of the longer one drawn before it.
    EXPECT_EQ(RowText(24, 16, 28), "A" + Blank(12));
}

}  // namespace
