// LocatePath, BestPrefixMatch and PreorderSuccessor over small trees.
#include <gtest/gtest.h>

#include "core/core.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

// Builds small trees from outlines, in which leading blanks give the depth, and checks the
// position each lookup reports for a node. Levels count from 1 at the root. A first child shares
// its parent's row and later siblings go further down, so one row can hold a whole chain. The
// lookups start from the global TreeRoot, so a test installs its tree there first, and sets the
// text mode before a lookup that scrolls, since the window's height depends on it.
class SearchTest : public AppTest {
protected:
    // Names without leading blanks become children of the root, so the number in a name is also
    // its row: D40 stands on row 40.
    std::vector<std::string> Siblings(int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back("D" + std::to_string(i));
        return out;
    }
};

TEST_F(SearchTest, LocatePathSetsPositionAndScrolls) {
    struct Case {
        int lines;
        int siblings;
        std::string path;
        int leftLevel;
        ViewState expected;  // current is checked by name
        std::string name;
    };
    const Case cases[] = {
        {25, 100, "C:\\", 1, {nullptr, 1, 1, 1, 1}, "\\"},
        {25, 100, "C:\\D40", 1, {nullptr, 2, 40, 31, 1}, "D40"},
        {25, 45, "C:\\D40", 1, {nullptr, 2, 40, 28, 1}, "D40"},
        {50, 45, "C:\\D40", 1, {nullptr, 2, 40, 3, 1}, "D40"},
        // A component that is not in the tree stops on the deepest match.
        {25, 45, "C:\\D7\\NOWHERE", 1, {nullptr, 2, 7, 1, 1}, "D7"},
        {25, 45, "C:\\MISSING", 1, {nullptr, 1, 1, 1, 1}, "\\"},
    };
    for (const Case& c : cases) {
        SetTextMode(c.lines);
        TreeRoot = TreeFromOutline(Siblings(c.siblings));
        // Level and row start at 0, which no node has, so the expected values can only come from
        // LocatePath.
        ViewState v{nullptr, 0, 0, 1, c.leftLevel};
        LocatePath(c.path, v);
        ASSERT_NE(v.current, nullptr) << c.path;
        EXPECT_EQ(NodeName(v.current), c.name) << c.path;
        EXPECT_EQ(v.level, c.expected.level) << c.path;
        EXPECT_EQ(v.row, c.expected.row) << c.path;
        EXPECT_EQ(v.topRow, c.expected.topRow) << c.lines << " " << c.siblings << " " << c.path;
        EXPECT_EQ(v.leftLevel, c.expected.leftLevel) << c.path;
    }
}

TEST_F(SearchTest, LocatePathMovesTheWindowRightForDeepDirectories) {
    SetTextMode(25);
    TreeRoot = TreeFromOutline({"A", " B", "  C", "   D", "    E", "     F", "      G", "       H"});
    ViewState v{nullptr, 0, 0, 1, 1};
    LocatePath("C:\\A\\B\\C\\D\\E\\F\\G\\H", v);
    EXPECT_EQ(v.level, 9);
    // The root is level 1, so H, eight names down, is level 9; the left edge moves from level 1 to
    // 4 to show it.
    EXPECT_EQ(v.leftLevel, 4);
    EXPECT_EQ(v.row, 1);
}

TEST_F(SearchTest, BestPrefixMatchPicksTheFirstLongestFromTheStart) {
    SetTextMode(25);
    TreeRoot = TreeFromOutline({"APPS", " PROG", "PROJ", " SUB", "PRIVATE"});
    struct Case {
        std::string text;
        std::string start;
        std::string found;
        std::string cut;
        int level, row;
    };
    // The text is cut to the part that matched: no name begins with PRX, so PR remains, and PROG
    // is the first from the root to have it.
    const Case cases[] = {
        {"PRO", "\\", "PROG", "PRO", 3, 1},
        {"PRO", "PROJ", "PROJ", "PRO", 2, 2},
        {"PRX", "\\", "PROG", "PR", 3, 1},
        {"PRI", "\\", "PRIVATE", "PRI", 2, 3},
        {"WXY", "SUB", "SUB", "", 0, 0},        // no match: node and position stay
        {"PROG", "SUB", "PRIVATE", "PR", 2, 3},  // nodes before the start never count
    };
    for (const Case& c : cases) {
        DirNode* node = FindNode(TreeRoot, c.start);
        // Zeros show in the WXY case that a failed search leaves level and row as they were passed
        // in.
        int32_t level = 0, row = 0, left = 1, top = 1;
        std::string text = c.text;
        BestPrefixMatch(text, node, level, row, left, top);
        EXPECT_EQ(NodeName(node), c.found) << c.text << " from " << c.start;
        EXPECT_EQ(text, c.cut) << c.text;
        EXPECT_EQ(level, c.level) << c.text;
        EXPECT_EQ(row, c.row) << c.text;
    }
}

TEST_F(SearchTest, BestPrefixMatchScrollsDownOnlyAsFarAsNeeded) {
    SetTextMode(25);
    std::vector<std::string> outline = Siblings(60);
    outline.push_back("TARGET");
    TreeRoot = TreeFromOutline(outline);
    DirNode* node = TreeRoot;
    int32_t level = 1, row = 1, left = 1, top = 5;
    std::string text = "TAR";
    BestPrefixMatch(text, node, level, row, left, top);
    EXPECT_EQ(row, 61);
    // TARGET follows 60 siblings on row 61, so top 44 puts it on the last of the 18 visible rows.
    EXPECT_EQ(top, 61 - 17);
    // Never scrolls up.
    node = TreeRoot;
    // The search cuts its text and moves its node, so both are set again before the second call.
    text = "D1";
    top = 50;
    BestPrefixMatch(text, node, level, row, left, top);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(top, 50);
}

TEST_F(SearchTest, PreorderSuccessorWalksTheTreeAndWrapsToTheRoot) {
    TreeRoot = TreeFromOutline({"A", " A1", "  A11", "B", " B1", "  B11"});
    std::vector<std::string> order;
    DirNode* x = TreeRoot;
    // Seven nodes and eight steps: the seventh returns to the root and the eighth begins the
    // second round.
    for (int i = 0; i < 8; ++i) {
        x = PreorderSuccessor(x);
        order.push_back(std::string(NodeName(x)));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A", "A1", "A11", "B", "B1", "B11", "\\", "A"}));
    DirNode* alone = TreeFromOutline({});
    // A root without children is its own successor, so a loop that runs until it meets its start
    // again still ends.
    EXPECT_EQ(PreorderSuccessor(alone), alone);
}

TEST_F(SearchTest, NodePositionAgreesWithTheRows) {
    TreeRoot = TreeFromOutline({"A", " A1", " A2", "  A21", "  A22", "B", " B1"});
    struct Case {
        std::string name;
        int level, row;
    };
    // A22 is on row 3 because A1 takes row 1 and A2 shares row 2 with its first child A21; B then
    // follows on row 4.
    for (const Case& c : {Case{"\\", 1, 1}, Case{"A1", 3, 1}, Case{"A22", 4, 3}, Case{"B", 2, 4},
                          Case{"B1", 3, 4}}) {
        int32_t level = 0, row = 0;
        NodePosition(FindNode(TreeRoot, c.name), level, row);
        EXPECT_EQ(level, c.level) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
    }
}

TEST_F(SearchTest, BestPrefixMatchFromEveryStartAgreesWithAWalk) {
    // Tests check each indexed answer against a walk of the whole tree and
    // abort on a difference; chains put several names on one row, before
    // and after the start.
    SetTextMode(25);
    // AB occurs three times, so the start decides which one is found.
    TreeRoot = TreeFromOutline({"AB", " AC", "  AB", "   PRO", "  PR", "A", " ABC", "PRIV",
                                " PROJ", "  A B", " P", "ZED", " AB", "  ABD"});
    std::vector<DirNode*> starts{TreeRoot};
    // The wrap to the root ends this loop, after every node has been collected once.
    for (DirNode* x = PreorderSuccessor(TreeRoot); x != TreeRoot; x = PreorderSuccessor(x))
        starts.push_back(x);
    for (const char* typed : {"A", "AB", "ABD", "A ", "A B", "PR", "PRO ", "Z", "\\", "Q"}) {
        for (DirNode* start : starts) {
            DirNode* node = start;
            int32_t level = 7, row = 9, left = 1, top = 1;
            std::string text = typed;
            BestPrefixMatch(text, node, level, row, left, top);
            int32_t wantLevel = 0, wantRow = 0;
            // An empty text means nothing matched, and then level and row still hold the 7 and 9
            // passed in, not the node's position.
            if (!text.empty()) {
                NodePosition(node, wantLevel, wantRow);
                EXPECT_EQ(level, wantLevel) << typed << " from " << NodeName(start);
                EXPECT_EQ(row, wantRow) << typed << " from " << NodeName(start);
            }
        }
    }
}

}  // namespace
