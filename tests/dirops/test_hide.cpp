// Alt+H, Alt+S, < and >: changes to the tree alone, stored at once, with the
// cursor placed after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "dirops/dirops.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Runs the tree-editing commands on trees built from indented outlines, with no directories behind
// them. Start replaces the tree, puts the cursor on a named node and stores the tree; a test then
// runs a command and compares outline, cursor, scroll position and stored file. The state under
// test is global (TreeRoot, gView, MarkedNode), so table-driven tests call Start again for each
// row. HideTest covers removal from the tree and what becomes of the mark, ReorderTest the swaps
// among siblings.
class TreeOnlyFixture : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
    }
    // A tree of nodes only (no directories on disk) with the cursor on name.
    void Start(const std::vector<std::string>& outline, const std::string& name,
               int32_t topRow = 1, int32_t leftLevel = 1) {
        // Table-driven tests come here once per row, so the previous tree is dropped first. Node
        // pointers from an earlier row must not be used after this.
        ReleaseHeap(HeapMark);
        TreeRoot = TreeFromOutline(outline);
        gView.current = name.empty() ? TreeRoot : FindNode(TreeRoot, name);
        ASSERT_NE(gView.current, nullptr) << name;
        // Level and row are derived from the node, so a test starts with a consistent cursor
        // whatever scroll position it asks for.
        NodePosition(gView.current, gView.level, gView.row);
        gView.topRow = topRow;
        gView.leftLevel = leftLevel;
        // The stored file matches the tree before the command runs. A command that changes the
        // tree without storing it therefore fails the later TreeFileCurrent check.
        SaveTree();
    }
    // The cursor's level and row agree with where its node stands.
    void ExpectCursorConsistent(const char* what) const {
        int32_t level = 0, row = 0;
        NodePosition(gView.current, level, row);
        EXPECT_EQ(gView.level, level) << what;
        EXPECT_EQ(gView.row, row) << what;
    }

    // A first child shares its parent's row, so A and A1 stand on row 1, A2 and A21 on row 2, A3
    // on 3, B on 4 and C on 5. The expected rows in the tables below follow from this.
    const std::vector<std::string> tree_ = {"A", " A1", " A2", "  A21", " A3", "B", "C"};
};

class HideTest : public TreeOnlyFixture {};
class ReorderTest : public TreeOnlyFixture {};

TEST_F(HideTest, HideDirectoryMovesTheCursorToTheParent) {
    struct Row {
        const char* what;
        std::string cursor;
        int32_t topRow, leftLevel;
        std::vector<std::string> outline;
        std::string parent;  // empty: the root
        int32_t row, topAfter, leftAfter;
    };
    // For A21 with the top at row 4, the parent A2 stands on row 2, above the view, so the top
    // becomes 2. With the left edge at 3, hiding A21 moves the edge to 2.
    const Row rows[] = {
        {"a first child: the parent's own row", "A1", 1, 1,
         {"A", " A2", "  A21", " A3", "B", "C"}, "A", 1, 1, 1},
        {"a later child: up by the earlier siblings' rows", "A3", 1, 1,
         {"A", " A1", " A2", "  A21", "B", "C"}, "A", 1, 1, 1},
        {"the view's top follows the parent up", "A21", 4, 1,
         {"A", " A1", " A2", " A3", "B", "C"}, "A2", 2, 2, 1},
        {"the parent at the left edge: one level more shown", "A21", 1, 3,
         {"A", " A1", " A2", " A3", "B", "C"}, "A2", 2, 1, 2},
        {"never left of level 1", "C", 1, 1, {"A", " A1", " A2", "  A21", " A3", "B"}, "", 1, 1, 1},
    };
    for (const Row& r : rows) {
        Start(tree_, r.cursor, r.topRow, r.leftLevel);
        HideDirectory();
        EXPECT_EQ(OutlineOf(TreeRoot), r.outline) << r.what;
        // The parent is looked up by name in the changed tree; the empty name stands for the root,
        // as it does in Start.
        EXPECT_EQ(gView.current, r.parent.empty() ? TreeRoot : FindNode(TreeRoot, r.parent)) << r.what;
        EXPECT_EQ(gView.row, r.row) << r.what;
        EXPECT_EQ(gView.topRow, r.topAfter) << r.what;
        EXPECT_EQ(gView.leftLevel, r.leftAfter) << r.what;
        ExpectCursorConsistent(r.what);
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
    }
}

TEST_F(HideTest, HideSubdirectoriesKeepsTheNode) {
    Start(tree_, "A");
    HideSubdirectories();
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(gView.current, FindNode(TreeRoot, "A"));
    EXPECT_EQ(gView.row, 1);
    EXPECT_TRUE(TreeFileCurrent());
}

// The mark goes when its directory leaves the tree, and only then.
TEST_F(HideTest, MarkInTheHiddenPartIsCleared) {
    struct Row {
        const char* what;
        void (*command)();
        std::string cursor, mark;
        bool kept;
    };
    // The mark survives when its own node stays in the tree: Alt+S on A2 takes out A21 but leaves
    // A2.
    const Row rows[] = {
        {"Alt+H on the marked directory", HideDirectory, "A2", "A2", false},
        {"Alt+H above the mark", HideDirectory, "A", "A21", false},
        {"Alt+H beside the mark", HideDirectory, "A1", "A2", true},
        {"Alt+S above the mark", HideSubdirectories, "A", "A21", false},
        {"Alt+S on the marked directory", HideSubdirectories, "A2", "A2", true},
    };
    for (const Row& r : rows) {
        Start(tree_, r.cursor);
        // Taken before the command, because a hidden node can no longer be found by name.
        // Afterwards the pointer is only compared.
        DirNode* mark = FindNode(TreeRoot, r.mark);
        MarkedNode = mark;
        r.command();
        EXPECT_EQ(MarkedNode, r.kept ? mark : nullptr) << r.what;
    }
}

TEST_F(HideTest, NothingHappensOnTheRoot) {
    for (void (*command)() : {HideDirectory, HideSubdirectories, MoveDirectoryUp, MoveDirectoryDown}) {
        Start(tree_, "");
        // Start has just stored the tree, so the file is erased; if it exists after the command,
        // the command wrote it.
        EraseFile("C:\\TREEINFO.ZTR");
        DrawMainScreen();
        std::string screen;
        for (int row = 1; row <= 25; ++row) screen += RowText(row);
        command();
        EXPECT_EQ(OutlineOf(TreeRoot), tree_);
        EXPECT_EQ(gView.current, TreeRoot);
        EXPECT_FALSE(HostExists("treeinfo.ztr"));  // nothing stored
        std::string after;
        for (int row = 1; row <= 25; ++row) after += RowText(row);
        EXPECT_EQ(after, screen);
    }
}

TEST_F(ReorderTest, SwapWithANeighbour) {
    struct Row {
        const char* what;
        void (*command)();
        std::string cursor;
        std::vector<std::string> outline;
        int32_t row;
    };
    // The cursor's node moves by the rows its neighbour takes up: A fills rows 1 to 3, so B goes
    // from 4 to 1 when it passes A. With no sibling on that side, as for A1 upwards and C
    // downwards, order and row stay.
    const Row rows[] = {
        {"< to the first place: drawn on the parent's row", MoveDirectoryUp, "A2",
         {"A", " A2", "  A21", " A1", " A3", "B", "C"}, 1},
        {"< over a plain sibling", MoveDirectoryUp, "C", {"A", " A1", " A2", "  A21", " A3", "C", "B"}, 4},
        {"< past a tall subtree", MoveDirectoryUp, "B", {"B", "A", " A1", " A2", "  A21", " A3", "C"}, 1},
        {"< past a subtree", MoveDirectoryUp, "A3", {"A", " A1", " A3", " A2", "  A21", "B", "C"}, 2},
        {"> past a subtree", MoveDirectoryDown, "A1", {"A", " A2", "  A21", " A1", " A3", "B", "C"}, 2},
        {"> from the first place", MoveDirectoryDown, "A", {"B", "A", " A1", " A2", "  A21", " A3", "C"}, 2},
        {"< on a first child", MoveDirectoryUp, "A1", tree_, 1},
        {"> on a last child", MoveDirectoryDown, "C", tree_, 5},
    };
    for (const Row& r : rows) {
        Start(tree_, r.cursor);
        r.command();
        EXPECT_EQ(OutlineOf(TreeRoot), r.outline) << r.what;
        EXPECT_EQ(gView.current, FindNode(TreeRoot, r.cursor)) << r.what;
        EXPECT_EQ(gView.row, r.row) << r.what;
        ExpectCursorConsistent(r.what);
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
        // Every link agrees both ways after the swap.
        for (DirNode* n = PreorderSuccessor(TreeRoot); n != TreeRoot; n = PreorderSuccessor(n)) {
            EXPECT_TRUE(!n->next || n->next->prev == n) << r.what;
            // A node without a predecessor must be its parent's first child. This catches a swap
            // into or out of first place that leaves firstChild on the old node.
            EXPECT_TRUE(n->prev || n->parent->firstChild == n) << r.what;
        }
    }
}

TEST_F(ReorderTest, UpThenDownRestoresOrderAndRow) {
    Start(tree_, "A3");
    MoveDirectoryUp();
    MoveDirectoryDown();
    EXPECT_EQ(OutlineOf(TreeRoot), tree_);
    // A3 goes from row 3 to 2 on the way up and back to 3 on the way down.
    EXPECT_EQ(gView.row, 3);
    EXPECT_EQ(gView.topRow, 1);
    EXPECT_TRUE(TreeFileCurrent());
}

TEST_F(ReorderTest, DownPastATallSubtreeScrolls) {
    // 25 lines show 17 tree rows; the next sibling's subtree has five.
    std::vector<std::string> tree;
    // P10 to P23 fill rows 1 to 14, so N stands on row 15 and T, sharing its row with T1, begins
    // on row 16.
    for (int i = 0; i < 14; ++i) tree.push_back("P" + std::to_string(10 + i));
    tree.insert(tree.end(), {"N", "T", " T1", " T2", " T3", " T4", " T5"});
    Start(tree, "N");
    ASSERT_EQ(gView.row, 15);
    MoveDirectoryDown();
    // T's subtree takes rows 15 to 19 after the swap, which leaves row 20 for N. The top has to go
    // from 1 to 3 to keep the cursor in view.
    EXPECT_EQ(gView.row, 20);
    EXPECT_EQ(gView.topRow, 20 - 17);
    ExpectCursorConsistent("tall");
}

}  // namespace
