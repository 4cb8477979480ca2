// Cursor moves and scrolling of the tree view.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

using Outline = std::vector<std::string>;

// Each entry is a leaf on level 2, so Nk sits on row k and an expected row can be read straight
// from the name. With n = 0 the outline is empty and the tree is the root alone.
Outline Flat(int n) {
    Outline o;
    for (int i = 1; i <= n; ++i) o.push_back("N" + std::to_string(i));
    return o;
}

// Row k holds Nk (level 2) and its only child Ck (level 3).
Outline Pairs(int n) {
    Outline o;
    for (int i = 1; i <= n; ++i) {
        o.push_back("N" + std::to_string(i));
        o.push_back(" C" + std::to_string(i));
    }
    return o;
}

// The rows of b continue those of a: Flat(15) fills rows 1 to 15, so a BIG joined after it opens
// row 16.
Outline Join(Outline a, const Outline& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Leading blanks give the depth, and a name without blanks is on level 2. A first child shares its
// parent's row and each later sibling opens a new one, so DOS and TEMP are on row 1, GAMES and A
// on row 2, and B on row 3.
const Outline kExample{"DOS", " TEMP", "GAMES", " A", " B"};
// One node on each level from 2 to 9, all on row 1, so moves along it test leftLevel without any
// vertical scrolling.
const Outline kChain{"L2", " L3", "  L4", "   L5", "    L6", "     L7", "      L8", "       L9"};

// A snapshot of gView that holds the node's name instead of its pointer. It can be written into a
// table before the tree exists, but a name has to be unique in its outline to identify a node.
struct View {
    std::string current;
    int32_t level, row, topRow, leftLevel;
};

// EXPECT_EQ on two snapshots needs this operator, and all five fields count: a move that finds the
// right node but scrolls wrongly still fails.
bool operator==(const View& a, const View& b) {
    return a.current == b.current && a.level == b.level && a.row == b.row &&
           a.topRow == b.topRow && a.leftLevel == b.leftLevel;
}

// GoogleTest prints both snapshots through this operator when a comparison fails. It has to stay
// in the namespace of View to be found.
std::ostream& operator<<(std::ostream& os, const View& v) {
    return os << v.current << " level " << v.level << " row " << v.row << " top " << v.topRow
              << " left " << v.leftLevel;
}

class CursorTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
    }
    // Sets the state without drawing, so the caller picks the window freely. To have the cursor on
    // screen with 25 lines, topRow must lie between the node's row - 17 and its row.
    void Place(DirNode* node, int32_t topRow, int32_t leftLevel) {
        gView.current = node;
        // Level and row are worked out from the node, so a table entry can't start with a position
        // that contradicts its tree.
        NodePosition(node, gView.level, gView.row);
        gView.topRow = topRow;
        gView.leftLevel = leftLevel;
    }
    // Searches from TreeRoot, which must already hold the new tree. The root itself goes by the
    // name "\\".
    void Place(const std::string& name, int32_t topRow, int32_t leftLevel) {
        DirNode* node = FindNode(TreeRoot, name);
        ASSERT_NE(node, nullptr) << name;
        Place(node, topRow, leftLevel);
    }
    View Now() const {
        return View{std::string(NodeName(gView.current)), gView.level, gView.row, gView.topRow,
                    gView.leftLevel};
    }
};

// Each entry starts from a fresh tree and a chosen window, so entries don't depend on their order.
// The expected window shows the scrolling rule: it moves only as far as needed to bring the cursor
// node in.
TEST_F(CursorTest, MovesFromTable) {
    struct Case {
        const char* what;
        Outline tree;
        int lines;
        std::string start;
        int32_t topRow, leftLevel;
        void (*op)();
        View expected;
    };
    const Outline third{"P", " C1", "  D1", "  D2", " C2", "  E1", " C3"};
    // P2 is on row 2, and Q and Q1 share row 3. Down from P2 must enter the next parent's
    // children, and up from Q1 must return to the last child of P.
    const Outline nextHasChildren{"P", " P1", " P2", "Q", " Q1"};
    // Between A1 on row 1 and C1 on row 4 there are only deeper nodes and the childless B, so a
    // move along level 3 has to pass rows 2 and 3.
    const Outline skip{"A", " A1", "  A11", "  A12", "B", "C", " C1"};
    // BIG is on row 16 and its children run to row 20, so AFTER is on row 21. One step down from
    // BIG then needs topRow 21 - 17 = 4.
    const Outline scroll = Join(Flat(15), {"BIG", " BIG1", " BIG2", " BIG3", " BIG4", " BIG5", "AFTER"});
    // Row 13 holds M alone, and K with its first child K14 follows on row 14. Page up from K30 on
    // row 30 reaches row 30 - 17 = 13, where level 3 doesn't exist, so M on level 2 is taken.
    Outline row13 = Join(Flat(12), {"M", "K"});
    for (int i = 14; i <= 30; ++i) row13.push_back(" K" + std::to_string(i));
    // Row 6 ends four levels deep; M1 .. M17 follow on rows 7 to 23.
    Outline climbBack = Join(Flat(5), {"DEEP", " D1", "  D2", "   D3"});
    for (int i = 1; i <= 17; ++i) climbBack.push_back("M" + std::to_string(i));

    // A page is the number of tree lines less one: 17 rows with 25 lines, 42 with 50. Page up
    // keeps the level if the target row has it (C30 to C13), while page down takes the node that
    // opens the row (C5 to N22). A page down that would pass the last row acts as End, but one
    // that meets it exactly, 23 + 17 = 40, stops on N40 and not on C40.
    const Case cases[] = {
        {"right into first child", kExample, 25, "\\", 1, 1, MoveRight, {"DOS", 2, 1, 1, 1}},
        {"right on a leaf", kExample, 25, "TEMP", 1, 1, MoveRight, {"TEMP", 3, 1, 1, 1}},
        {"left on the root", kExample, 25, "\\", 1, 1, MoveLeft, {"\\", 1, 1, 1, 1}},
        {"left from second child", kExample, 25, "B", 1, 1, MoveLeft, {"GAMES", 2, 2, 1, 1}},
        {"left from third child", third, 25, "C3", 4, 1, MoveLeft, {"P", 2, 1, 1, 1}},
        {"down to sibling", kExample, 25, "DOS", 1, 1, MoveDown, {"GAMES", 2, 2, 1, 1}},
        {"down across parents", kExample, 25, "TEMP", 1, 1, MoveDown, {"A", 3, 2, 1, 1}},
        {"up across parents", kExample, 25, "A", 1, 1, MoveUp, {"TEMP", 3, 1, 1, 1}},
        {"up on first of level", kExample, 25, "TEMP", 1, 1, MoveUp, {"TEMP", 3, 1, 1, 1}},
        {"up on first of level 2", kExample, 25, "DOS", 1, 1, MoveUp, {"DOS", 2, 1, 1, 1}},
        {"down on last of level", kExample, 25, "B", 1, 1, MoveDown, {"B", 3, 3, 1, 1}},
        {"down on last of level 2", kExample, 25, "GAMES", 1, 1, MoveDown, {"GAMES", 2, 2, 1, 1}},
        {"down into next's child", nextHasChildren, 25, "P2", 1, 1, MoveDown, {"Q1", 3, 3, 1, 1}},
        {"up into previous's last", nextHasChildren, 25, "Q1", 1, 1, MoveUp, {"P2", 3, 2, 1, 1}},
        {"down over a leaf", skip, 25, "A1", 1, 1, MoveDown, {"C1", 3, 4, 1, 1}},
        {"up over a leaf", skip, 25, "C1", 1, 1, MoveUp, {"A1", 3, 1, 1, 1}},
        {"down several rows past the bottom", scroll, 25, "BIG", 1, 1, MoveDown, {"AFTER", 2, 21, 4, 1}},
        {"down inside the window", scroll, 25, "N15", 1, 1, MoveDown, {"BIG", 2, 16, 1, 1}},
        {"down one past the bottom", Flat(40), 25, "N18", 1, 1, MoveDown, {"N19", 2, 19, 2, 1}},
        {"up one past the top", Flat(40), 25, "N5", 5, 1, MoveUp, {"N4", 2, 4, 4, 1}},
        {"home", kExample, 25, "B", 1, 2, MoveHome, {"\\", 1, 1, 1, 1}},
        {"end", Pairs(40), 25, "\\", 1, 1, MoveEnd, {"C40", 3, 40, 23, 1}},
        {"end deep", kChain, 25, "\\", 1, 1, MoveEnd, {"L9", 9, 1, 1, 4}},
        {"pgup from row 30 level 3", Pairs(40), 25, "C30", 13, 1, PageUp, {"C13", 3, 13, 13, 1}},
        {"pgup to a shallower row", row13, 25, "K30", 13, 1, PageUp, {"M", 2, 13, 13, 1}},
        {"pgup near the top", Pairs(40), 25, "N5", 1, 1, PageUp, {"N1", 2, 1, 1, 1}},
        {"pgup climbs back to the level", climbBack, 25, "M17", 6, 1, PageUp, {"DEEP", 2, 6, 6, 1}},
        {"pgup on the root", {}, 25, "\\", 1, 1, PageUp, {"\\", 1, 1, 1, 1}},
        {"pgdn from row 1", Pairs(40), 25, "\\", 1, 1, PageDown, {"N18", 2, 18, 1, 1}},
        {"pgdn from level 3", Pairs(40), 25, "C5", 1, 1, PageDown, {"N22", 2, 22, 5, 1}},
        {"pgdn near the end is end", Pairs(40), 25, "N30", 13, 1, PageDown, {"C40", 3, 40, 23, 1}},
        {"pgdn to the last row", Pairs(40), 25, "N23", 13, 1, PageDown, {"N40", 2, 40, 23, 1}},
        {"pgdn on the root alone", {}, 25, "\\", 1, 1, PageDown, {"\\", 1, 1, 1, 1}},
        {"right past the window", kChain, 25, "L6", 1, 1, MoveRight, {"L7", 7, 1, 1, 2}},
        {"left inside the window", kChain, 25, "L7", 1, 2, MoveLeft, {"L6", 6, 1, 1, 2}},
        {"left to the window's edge", kChain, 25, "L3", 1, 2, MoveLeft, {"L2", 2, 1, 1, 1}},
        {"home from deep", kChain, 25, "L9", 1, 4, MoveHome, {"\\", 1, 1, 1, 1}},
        {"pgdn with 50 lines", Pairs(60), 50, "\\", 1, 1, PageDown, {"N43", 2, 43, 1, 1}},
        {"pgup with 50 lines", Pairs(60), 50, "C55", 40, 1, PageUp, {"C13", 3, 13, 13, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The previous entry's tree is given back first, so TreeRoot and gView.current have to be
        // set anew before the move runs.
        ReleaseHeap(HeapMark);
        SetTextMode(k.lines);
        TreeRoot = TreeFromOutline(k.tree);
        Place(k.start, k.topRow, k.leftLevel);
        k.op();
        EXPECT_EQ(Now(), k.expected);
        // The cursor node is drawn in the cursor colours.
        if (gView.current != TreeRoot && gView.leftLevel < gView.level) {
            // A level takes 14 columns. For level 3 with leftLevel 1 the connector is at 14 * 2 -
            // 8 = 20, the cursor colours start at 21 and the name at 22. The root has its own
            // place at the left edge, and a node at or left of leftLevel has no name field, hence
            // the condition above.
            int column = 14 * (gView.level - gView.leftLevel) - 8 + 1;
            int line = 4 + gView.row - gView.topRow;
            EXPECT_EQ(AttrAt(column, line),
                      ColorAttr(gSettings.selectedTextColor, gSettings.selectedBackgroundColor));
            EXPECT_EQ(RowText(line, column + 1, column + int(k.expected.current.size())),
                      k.expected.current);
        }
    }
}

// Page moves keep the typed text, and the other six moves drop it.
TEST_F(CursorTest, WhichMovesEmptyTheSearchText) {
    struct Case {
        void (*op)();
        bool empties;
    };
    const Case cases[] = {{MoveRight, true}, {MoveLeft, true}, {MoveUp, true},
                          {MoveDown, true},  {MoveHome, true}, {MoveEnd, true},
                          {PageUp, false},   {PageDown, false}};
    for (const Case& k : cases) {
        ReleaseHeap(HeapMark);
        TreeRoot = TreeFromOutline(Pairs(40));
        DrawMainScreen();
        Place("N20", 10, 1);
        // Set and drawn anew for each move, so a blank field afterwards can only come from the
        // move having redrawn the line.
        SearchBuffer = "N2";
        DrawSearchLine();
        k.op();
        EXPECT_EQ(SearchBuffer.empty(), k.empties);
        EXPECT_EQ(RowText(24, 16, 17), k.empties ? "  " : "N2");
    }
}

// Every node's nearest neighbours on its level, found by listing the whole
// tree, must be what the walks find.
TEST_F(CursorTest, LevelWalksAgreeWithTheDepthFirstList) {
    TreeRoot = TreeFromOutline({"A",  " A1", "  A11", "   A111", "  A12", " A2", "B",
                                "C",  " C1", "  C11", "  C12", "   C121", " C2", "  C21",
                                "D",  "E",   " E1",  "  E11",  "   E111", "    E1111", "F"});
    struct Entry {
        DirNode* node;
        int32_t level, row;
    };
    std::vector<Entry> all;
    std::function<void(DirNode*, int32_t, int32_t&)> list = [&](DirNode* n, int32_t level,
                                                               int32_t& row) {
        // Only a node with a previous sibling opens a new row. The row is passed by reference so
        // that it runs on through the whole tree, while the level is passed by value and falls
        // back on return.
        if (n->prev) ++row;
        all.push_back({n, level, row});
        for (DirNode* c = n->firstChild; c; c = c->next) list(c, level + 1, row);
    };
    int32_t row = 1;
    list(TreeRoot, 1, row);

    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(std::string(NodeName(all[i].node)));
        const Entry* next = nullptr;
        const Entry* prev = nullptr;
        // The list is in depth-first order, which is also top to bottom, so the first entry of
        // equal level after i is the nearest one below.
        for (size_t j = i + 1; j < all.size() && !next; ++j)
            if (all[j].level == all[i].level) next = &all[j];
        // The test comes before the decrement, so i = 0 gives no pass and the unsigned index never
        // wraps inside the loop.
        for (size_t j = i; j-- > 0 && !prev;)
            if (all[j].level == all[i].level) prev = &all[j];

        DirNode* found = nullptr;
        int32_t foundRow = 0;
        // The return value alone says whether a neighbour exists. The root has none in either
        // direction, and found and foundRow are compared only after a success.
        ASSERT_EQ(FindNextOnLevel(all[i].node, all[i].row, found, foundRow), next != nullptr);
        if (next) {
            EXPECT_EQ(found, next->node);
            EXPECT_EQ(foundRow, next->row);
        }
        ASSERT_EQ(FindPreviousOnLevel(all[i].node, all[i].row, found, foundRow), prev != nullptr);
        if (prev) {
            EXPECT_EQ(found, prev->node);
            EXPECT_EQ(foundRow, prev->row);
        }
    }
}

TEST_F(CursorTest, FitViewAfterTheLinesChanged) {
    struct Case {
        int from, to;
        std::string start;
        int32_t topRow;
        int32_t expectedTop;
    };
    // The largest useful topRow is rows - lines + 1: 60 - 43 + 1 = 18 for 50 lines. Going down to
    // 18 lines, N40 needs 40 - 18 + 1 = 23. The other two entries already fit and must keep their
    // window.
    const Case cases[] = {
        {25, 50, "N55", 38, 18},  // near the end: the last row goes to line 46
        {25, 50, "N20", 3, 3},
        {50, 25, "N40", 5, 23},   // below the shorter window: onto its last line
        {50, 25, "N10", 1, 1},
    };
    for (const Case& k : cases) {
        ReleaseHeap(HeapMark);
        SetTextMode(k.from);
        TreeRoot = TreeFromOutline(Flat(60));
        Place(k.start, k.topRow, 1);
        SetTextMode(k.to);
        FitView();
        EXPECT_EQ(gView.topRow, k.expectedTop) << k.start << " " << k.to;
        EXPECT_EQ(RowText(1, 30, 50), "Tovi Change Directory");
        // The last tree row on the last tree line of the 50-line screen.
        if (k.start == "N55") {
            EXPECT_EQ(RowText(46, 6, 10), Cp437("└─N60"));
        }
    }
}

TEST_F(CursorTest, ToggleMarkTwiceRemovesIt) {
    TreeRoot = TreeFromOutline(kExample);
    Place("GAMES", 1, 1);
    ToggleMark();
    EXPECT_EQ(MarkedNode, gView.current);
    MoveUp();
    // The mark stays on GAMES, drawn inverted, while the cursor moved on.
    EXPECT_EQ(AttrAt(8, 5), ColorAttr(gSettings.backgroundColor, gSettings.textColor));
    // The cursor is on DOS now, so this moves the mark there instead of clearing it. Only toggling
    // the marked node itself removes the mark.
    ToggleMark();
    EXPECT_EQ(MarkedNode, gView.current);
    ToggleMark();
    EXPECT_EQ(MarkedNode, nullptr);
}

TEST_F(CursorTest, HundredThousandRows) {
    TreeRoot = WideTree(100000);
    struct Step {
        void (*op)();
        View expected;
    };
    // Unlike the table above, these steps run on from one another, so inserting or reordering one
    // changes all the expectations after it. The last window starts at 100000 - 17 = 99983.
    const Step steps[] = {
        {MoveEnd, {"N100000", 2, 100000, 99983, 1}},
        {MoveUp, {"N99999", 2, 99999, 99983, 1}},
        {MoveDown, {"N100000", 2, 100000, 99983, 1}},
        {MoveDown, {"N100000", 2, 100000, 99983, 1}},
        {PageUp, {"N99983", 2, 99983, 99983, 1}},
        {MoveUp, {"N99982", 2, 99982, 99982, 1}},
        {PageDown, {"N99999", 2, 99999, 99982, 1}},
        {PageDown, {"N100000", 2, 100000, 99983, 1}},  // fewer rows than a page: End
        {MoveHome, {"\\", 1, 1, 1, 1}},
        {PageDown, {"N18", 2, 18, 1, 1}},
    };
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    // Started after the tree is built, so the limit covers only the moves, the lookup and the
    // checks.
    auto begin = std::chrono::steady_clock::now();
    for (const Step& s : steps) {
        s.op();
        EXPECT_EQ(Now(), s.expected);
    }
    // Down on the last tree line scrolls by one row.
    Place(FindNode(TreeRoot, "N99983"), 99966, 1);
    MoveDown();
    EXPECT_EQ(Now(), (View{"N99984", 2, 99984, 99967, 1}));
    EXPECT_EQ(RowText(21, 8, 13), "N99984");
    // A guard against moves that walk the tree once per row: each key here
    // takes about a millisecond.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

}  // namespace
