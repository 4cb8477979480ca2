// Rows of the tree and the tree-file records, in memory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "support/tree_builder.h"
#include "core/core.h"
#include "tree/tree.h"

namespace {

// Nodes made in a test come from the heap and go together when TearDown returns to the mark, so no
// test frees them. A test that points TreeRoot at such a tree must put the old value back before
// it ends.
class NodesTest : public ::testing::Test {
protected:
    void SetUp() override { mark_ = MarkHeap(); }
    void TearDown() override { ReleaseHeap(mark_); }
    HeapPosition mark_;
};

// The bytes of one tree-file record. Nothing is checked, so damaged records can be made too: a bad
// name, level or row is encoded as given. At most 12 name bytes are copied, as the field holds no
// more, while nameLength takes the full size.
std::string Record(const std::string& name, int level, int row) {
    TreeFileRecord r{};
    r.nameLength = static_cast<uint8_t>(name.size());
    std::memcpy(r.name, name.data(), name.size() > 12 ? 12 : name.size());
    r.level = static_cast<int16_t>(level);
    r.row = static_cast<int16_t>(row);
    uint8_t b[kTreeRecordSize];
    EncodeTreeRecord(r, b);
    return std::string(reinterpret_cast<char*>(b), kTreeRecordSize);
}

// The division drops an incomplete record at the end: 37 bytes at 17 a record are read as two.
DirNode* Read(const std::string& bytes) {
    return ReadNodeRecords(reinterpret_cast<const uint8_t*>(bytes.data()),
                           bytes.size() / kTreeRecordSize);
}

// A first child shares its parent's row and each further child starts a new one, so a subtree has
// as many rows as it has nodes without children. In the fifth case A gives 2 rows, B gives 2 (B11
// and B12) and C gives 1, which makes 5 for the root.
TEST_F(NodesTest, RowCountCountsRowsOfTheSubtree) {
    struct Case {
        std::vector<std::string> outline;
        std::string node;
        int rows;
    };
    const Case cases[] = {
        {{"A"}, "A", 1},
        {{"A", " B", "  C", "  D", "  E"}, "A", 3},  // only child with three children
        {{"A", " B", "  C", "   D", "    E"}, "\\", 1},  // chain of first children
        {{"A", " A1", "B"}, "\\", 2},
        {{"A", " A1", " A2", "B", " B1", "  B11", "  B12", "C"}, "\\", 5},
        {{"A", " A1", " A2", "B", " B1", "  B11", "  B12", "C"}, "B", 2},
    };
    for (const Case& c : cases) {
        DirNode* root = TreeFromOutline(c.outline);
        EXPECT_EQ(RowCount(FindNode(root, c.node)), c.rows) << c.outline.size() << " " << c.node;
    }
}

TEST_F(NodesTest, RecordsCarryLevelsAndRowsInDepthFirstOrder) {
    DirNode* root = TreeFromOutline({"FIRST", " CHILD", "SECOND"});
    std::string bytes = WriteNodeRecords(root);
    // The root and three directories, at 17 bytes each.
    ASSERT_EQ(bytes.size(), 68u);
    // The root is level 1. CHILD is a first child and stays on row 1; SECOND has a sibling before
    // it and starts row 2.
    EXPECT_EQ(bytes, Record("\\", 1, 1) + Record("FIRST", 2, 1) + Record("CHILD", 3, 1) +
                         Record("SECOND", 2, 2));
    EXPECT_EQ(OutlineOf(Read(bytes)), OutlineOf(root));
}

// The names are out of alphabetical order and A occurs twice under different parents, so sorting
// or merging by name would change the outline.
TEST_F(NodesTest, RoundTripKeepsNamesLinksAndSiblingOrder) {
    const std::vector<std::string> outline = {"ZED", " Q",    "  R",     " A", "B",
                                              "M",   " M1",   "  M11",   "   M111",
                                              " M2", "A"};
    DirNode* root = TreeFromOutline(outline);
    DirNode* back = Read(WriteNodeRecords(root));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(OutlineOf(back), outline);
    // Back links are rebuilt too.
    DirNode* m2 = FindNode(back, "M2");
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(NodeName(m2->prev), "M1");
    EXPECT_EQ(NodeName(m2->parent), "M");
    // A record holds a length, twelve name bytes, a level and a row, but no size, so nodes read
    // back carry -1.
    EXPECT_EQ(m2->size, -1);
}

// Damage has two outcomes. A level that does not fit, below 2 or more than one deeper than the
// record before, ends the tree there and keeps what was read. A bad name makes the whole file
// unusable and gives null.
TEST_F(NodesTest, DamagedRecordsEndTheTreeOrMakeItUnusable) {
    const std::string root = Record("\\", 1, 1);
    // The record's name field holds twelve bytes; those past its length
    // are not the name's.
    std::string junkPastName = Record("AB", 2, 1);
    // Byte 0 of a record is the name's length, so 1 + 2 is the first byte past "AB".
    junkPastName[1 + 2] = ':';
    std::string junkPastNine = Record("ABCDEFGHI", 2, 1);
    junkPastNine[1 + 9] = '/';
    struct Case {
        const char* what;
        std::string bytes;
        bool usable;
        std::vector<std::string> outline;
    };
    // The first record becomes the root whatever its name and level say, as the WHATEVER case
    // shows. Names of one or two dots are refused, while three dots or a dot before a letter are
    // ordinary names.
    const Case cases[] = {
        {"second record too deep", root + Record("A", 3, 1), true, {}},
        {"level zero stops", root + Record("A", 2, 1) + Record("B", 0, 2), true, {"A"}},
        {"negative level stops", root + Record("A", -4, 1), true, {}},
        {"second root stops", root + Record("A", 2, 1) + Record("X", 1, 2), true, {"A"}},
        {"half a record at the end", root + Record("A", 2, 1) + std::string("\x03" "AB", 3), true, {"A"}},
        {"ancestor sibling", root + Record("A", 2, 1) + Record("A1", 3, 1) + Record("B", 2, 2),
         true, {"A", " A1", "B"}},
        {"root name ignored", Record("WHATEVER", 7, 1) + Record("A", 2, 1), true, {"A"}},
        {"empty name", root + Record("", 2, 1), false, {}},
        {"dot", root + Record(".", 2, 1), false, {}},
        {"dot dot", root + Record("..", 2, 1), false, {}},
        {"backslash", root + Record("A\\B", 2, 1), false, {}},
        {"slash", root + Record("A/B", 2, 1), false, {}},
        {"colon", root + Record("C:", 2, 1), false, {}},
        {"colon as the twelfth byte", root + Record("ABCDEFGHIJK:", 2, 1), false, {}},
        {"a zero byte inside", root + Record(std::string("A\0B", 3), 2, 1), false, {}},
        {"a bad byte past the name", root + junkPastName, true, {"AB"}},
        {"a bad byte past a name of nine", root + junkPastNine, true, {"ABCDEFGHI"}},
        {"slash as the fifth byte", root + Record("ABCD/", 2, 1), false, {}},
        {"colon as the ninth byte", root + Record("ABCDEFGH:", 2, 1), false, {}},
        {"more dots than a parent's", root + Record("...", 2, 1) + Record(".A", 2, 2), true, {"...", ".A"}},
        {"empty file", "", false, {}},
    };
    for (const Case& c : cases) {
        DirNode* tree = Read(c.bytes);
        // An ASSERT, because the checks below depend on the tree being there exactly when
        // expected.
        ASSERT_EQ(tree != nullptr, c.usable) << c.what;
        if (tree) {
            EXPECT_EQ(NodeName(tree), "\\") << c.what;
            EXPECT_EQ(OutlineOf(tree), c.outline) << c.what;
        }
    }
    std::string tooLong = root + Record("A", 2, 1);
    // The offset kTreeRecordSize is the first byte of the second record, its name length.
    tooLong[kTreeRecordSize] = 13;  // name length over 12
    EXPECT_EQ(Read(tooLong), nullptr);
}

TEST_F(NodesTest, HugeSiblingListsAndDeepChainsNeitherOverflowNorWrapRows) {
    std::vector<std::string> wide;
    for (int i = 0; i < 200000; ++i) wide.push_back("D" + std::to_string(i));
    DirNode* root = TreeFromOutline(wide);
    EXPECT_EQ(RowCount(root), 200000);
    std::string bytes = WriteNodeRecords(root);
    // The file's row field keeps the low 16 bits of the 32-bit row.
    TreeFileRecord last = DecodeTreeRecord(
        reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - kTreeRecordSize);
    // The last directory is on row 200000, which the 16-bit field keeps as 200000 - 3 * 65536 =
    // 3392.
    EXPECT_EQ(static_cast<uint16_t>(last.row), 200000 & 0xFFFF);
    DirNode* back = Read(bytes);
    ASSERT_NE(back, nullptr);
    // The stored rows have wrapped, so the full count can come back only if it is taken from the
    // links.
    EXPECT_EQ(RowCount(back), 200000);

    // A chain deeper than any path, as a damaged or crafted file may hold.
    std::string chain = Record("\\", 1, 1);
    // Levels up to 29999 still fit the record's signed 16-bit field. Each node is an only child,
    // so the whole chain lies on one row.
    for (int level = 2; level < 30000; ++level) chain += Record("N", level, 1);
    DirNode* deep = Read(chain);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(RowCount(deep), 1);
    EXPECT_EQ(WriteNodeRecords(deep).size(), chain.size());
}

// Rows counted the plain way, recursively: the reference for kept figures.
int32_t PlainRows(const DirNode* node) {
    if (!node->firstChild) return 1;
    int32_t rows = 0;
    for (const DirNode* c = node->firstChild; c; c = c->next) rows += PlainRows(c);
    return rows;
}

// Parents come before their children and siblings in order; ExpectRowsMatch counts rows by relying
// on this.
void CollectNodes(DirNode* node, std::vector<DirNode*>& out) {
    out.push_back(node);
    for (DirNode* c = node->firstChild; c; c = c->next) CollectNodes(c, out);
}

// A tree of about 600 directories, enough for counts to be kept.
std::vector<std::string> BushOutline() {
    std::vector<std::string> lines;
    for (int a = 0; a < 8; ++a) {
        lines.push_back("A" + std::to_string(a));
        for (int b = 0; b < 8; ++b) {
            lines.push_back(" B" + std::to_string(b));
            // a % 3 * 4 gives 0, 4 or 8 directories, so some second-level nodes have no children
            // and others have several.
            for (int c = 0; c < a % 3 * 4; ++c) lines.push_back("  C" + std::to_string(c));
        }
    }
    return lines;
}

// Every node's rows and every row's first node against the plain count.
void ExpectRowsMatch(DirNode* root) {
    std::vector<DirNode*> nodes;
    CollectNodes(root, nodes);
    int32_t row = 1;
    for (DirNode* n : nodes) {
        // A node with a sibling before it opens a new row; a first child stays on its parent's.
        if (n->prev) ++row;
        ASSERT_EQ(RowCount(n), PlainRows(n)) << NodeName(n);
        int32_t level = 0;
        const DirNode* first = FirstNodeOfRow(row, level);
        // The first node of a row is the shallowest one on it.
        const DirNode* top = n;
        while (top->parent && !top->prev) top = top->parent;
        ASSERT_EQ(first, top) << "row " << row;
    }
    int32_t level = 0;
    // A row past the end gives the node of the last row.
    EXPECT_EQ(FirstNodeOfRow(row + 50, level), FirstNodeOfRow(row, level));
}

TEST_F(NodesTest, KeptRowFiguresFollowEveryChangeOfTheTree) {
    // The tree built here goes with the heap mark, so the global must not keep pointing at it.
    DirNode* saved = TreeRoot;
    TreeRoot = TreeFromOutline(BushOutline());
    ExpectRowsMatch(TreeRoot);

    DirNode* a3 = FindNode(TreeRoot, "A3");
    DirNode* a5 = FindNode(TreeRoot, "A5");
    // Unlink A3, then hang it below A5's first child, as a move does.
    TreeChanged();
    // A3 stands between A2 and A4, so neither link is null.
    a3->prev->next = a3->next;
    a3->next->prev = a3->prev;
    ExpectRowsMatch(TreeRoot);
    DirNode* last = nullptr;
    DirNode* b0 = a5->firstChild;
    for (DirNode* c = b0->firstChild; c; c = c->next) last = c;
    // No TreeChanged call goes before this one, so the next check passes only if AppendChild drops
    // the kept figures itself.
    AppendChild(b0, a3, last);
    ExpectRowsMatch(TreeRoot);
    // Drop a subtree's children, as hiding its subdirectories does.
    TreeChanged();
    // A5 falls from 72 rows to 1: its first child had 8 directories and the 8 rows of A3, the
    // other seven had 8 rows each.
    a5->firstChild = nullptr;
    ExpectRowsMatch(TreeRoot);
    TreeRoot = saved;
}

TEST_F(NodesTest, AChangeThatSkipsTheNoticeIsCaught) {
    // Tests run with the checks on; this shows they would catch a command
    // that relinks nodes without dropping the kept figures.
    DirNode* saved = TreeRoot;
    TreeRoot = TreeFromOutline(BushOutline());
    // Counts the rows first, so that there are kept figures for the change to make stale.
    ExpectRowsMatch(TreeRoot);
    DirNode* a2 = FindNode(TreeRoot, "A2");
    // The block runs in a child process, so the tree of this process stays whole. The child must
    // die with this message, which takes the checks that row_checks.cpp turns on.
    EXPECT_DEATH(
        {
            a2->firstChild = nullptr;
            RowCount(TreeRoot);
        },
        "row cache out of step");
    TreeRoot = saved;
}

// The climb starts at the node itself and lowers level by one for each parent it goes up to. DEEP
// has no next sibling but its parent A1 has, so it ends at A1 after one step. B finds none and
// ends at the root. A given top ends the climb even without a next sibling, as for DEEP below
// itself.
TEST_F(NodesTest, ClimbStopsAtTheFirstNextSiblingOrAtTheTop) {
    DirNode* root = TreeFromOutline({"A", " A1", "  DEEP", " A2", "B"});
    struct Row {
        const char* from;
        const char* top;  // null: the root
        const char* reached;
        int32_t levels;  // climbed
    };
    const Row rows[] = {
        {"DEEP", nullptr, "A1", 1}, {"A2", nullptr, "A", 1},  {"B", nullptr, "\\", 1},
        {"DEEP", "A1", "A1", 1},    {"A1", "A1", "A1", 0},     {"DEEP", "DEEP", "DEEP", 0},
    };
    for (const Row& r : rows) {
        const DirNode* top = r.top ? FindNode(root, r.top) : nullptr;
        // Any start would do; only the difference is checked.
        int32_t level = 10;
        const DirNode* reached = ClimbToNextSibling(FindNode(root, r.from), top, level);
        EXPECT_EQ(NodeName(reached), r.reached) << r.from;
        EXPECT_EQ(level, 10 - r.levels) << r.from;
    }
}

TEST_F(NodesTest, MarkLeavesTheTreeWithItsNodeAndLeavesItsPath) {
    DirNode* saved = TreeRoot;
    struct Row {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture and find their
        // nodes through the root they are given.
        void (*change)(DirNode* root);
        bool cleared;
    };
    const Row rows[] = {
        {"its node detached", [](DirNode* r) { DetachNode(FindNode(r, "DEEP")); }, true},
        {"an ancestor detached", [](DirNode* r) { DetachNode(FindNode(r, "A")); }, true},
        {"an ancestor's children dropped", [](DirNode* r) { DropChildren(FindNode(r, "A1")); }, true},
        {"its own children dropped", [](DirNode* r) { DropChildren(FindNode(r, "DEEP")); }, false},
        {"a sibling of an ancestor detached", [](DirNode* r) { DetachNode(FindNode(r, "A2")); }, false},
        {"moved down", [](DirNode* r) { SwapWithNextSibling(FindNode(r, "A1")); }, false},
    };
    for (const Row& r : rows) {
        // Built anew for each row, since the change before has altered the tree.
        TreeRoot = TreeFromOutline({"A", " A1", "  DEEP", " A2", "B"});
        DirNode* deep = FindNode(TreeRoot, "DEEP");
        SetMark(deep);
        r.change(TreeRoot);
        EXPECT_EQ(MarkedNode, r.cleared ? nullptr : deep) << r.what;
        // The path is worked out after the change, so a detached node has to keep its parent
        // links. The check that follows fixes the expected ending, in case both sides were wrong
        // in the same way.
        EXPECT_EQ(DroppedMarkPath, r.cleared ? NodePath(deep) : "") << r.what;
        EXPECT_TRUE(DroppedMarkPath.empty() || DroppedMarkPath.ends_with(":\\A\\A1\\DEEP")) << r.what;
    }
    SetMark(nullptr);
    // Clearing the mark by hand also forgets the path kept from a dropped one.
    EXPECT_EQ(DroppedMarkPath, "");
    TreeRoot = saved;
}

// Every back link agrees with the forward ones.
void ExpectLinksAgree(const DirNode* node) {
    // Walks the forward links and carries the node just passed, which the next one's prev must
    // name; for a first child that is null.
    const DirNode* prev = nullptr;
    for (const DirNode* c = node->firstChild; c; c = c->next) {
        ASSERT_EQ(c->parent, node) << NodeName(c);
        ASSERT_EQ(c->prev, prev) << NodeName(c);
        ExpectLinksAgree(c);
        prev = c;
    }
}

TEST_F(NodesTest, ABigTreeBuiltInBatchesOnSeveralThreadsIsTheTreeOfOneBatch) {
    std::string bush = WriteNodeRecords(TreeFromOutline(BushOutline()));
    // Deep, then wide at its bottom, then back up to the top.
    std::vector<std::string> deepWide;
    // Forty directories inside each other, 300 in the deepest, then one at the top that closes all
    // forty levels at once. Small batches therefore start with nodes whose parents belong to much
    // earlier batches.
    for (int level = 0; level < 40; ++level) deepWide.push_back(std::string(size_t(level), ' ') + "N");
    for (int i = 0; i < 300; ++i) deepWide.push_back(std::string(40, ' ') + "W" + std::to_string(i));
    deepWide.push_back("TOP");
    const std::string deepThenWide = WriteNodeRecords(TreeFromOutline(deepWide));
    // Puts another record in place i and leaves the others where they are.
    auto replaced = [&](const std::string& bytes, size_t i, const std::string& record) {
        return bytes.substr(0, i * kTreeRecordSize) + record + bytes.substr((i + 1) * kTreeRecordSize);
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The bush goes no deeper than level 4, so a record of level 9 cannot fit and ends the tree.
    // In the last case level 0 at record 120 ends it before the bad name at 200, which then must
    // not count.
    const Case cases[] = {
        {"a bush", bush},
        {"deep, then wide", deepThenWide},
        {"a record out of place ends it", replaced(bush, 150, Record("LOST", 9, 1))},
        {"a bad name late makes it unusable", replaced(bush, 200, Record("A/B", 2, 1))},
        {"a bad name after the end does not", replaced(replaced(bush, 200, Record("A/B", 2, 1)), 120, Record("X", 0, 1))},
    };
    for (const Case& c : cases) {
        const size_t count = c.bytes.size() / kTreeRecordSize;
        const DirNode* whole = Read(c.bytes);
        const std::string expected = whole ? WriteNodeRecords(whole) : "";
        // No case has 4096 records, so that size gives one batch; the smaller ones cut the records
        // at many different places.
        for (size_t batch : {1, 2, 3, 7, 64, 4096})
            for (int threads : {1, 4}) {
                // The callback gets the index of the batch's first record and may return a pointer
                // to bytes it already has instead of filling the buffer. It only reads, so several
                // threads can call it.
                DirNode* tree = BuildTreeFromRecords(count, batch, threads, [&](uint8_t*, size_t first, size_t) {
                    return reinterpret_cast<const uint8_t*>(c.bytes.data()) + first * kTreeRecordSize;
                });
                const std::string label = std::string(c.what) + ", batches of " + std::to_string(batch) +
                                          " on " + std::to_string(threads);
                ASSERT_EQ(tree != nullptr, whole != nullptr) << label;
                if (!tree) continue;
                EXPECT_EQ(WriteNodeRecords(tree), expected) << label;
                ExpectLinksAgree(tree);
            }
    }
    // A batch that cannot be read leaves no tree, and nothing in the heap.
    const size_t count = bush.size() / kTreeRecordSize;
    for (int threads : {1, 4}) {
        const size_t before = HeapBytesInUse();
        DirNode* tree = BuildTreeFromRecords(count, 16, threads, [&](uint8_t*, size_t first, size_t) {
            // The bush has 297 records, so batches of 16 start at 0, 16 and so on, and the
            // eleventh, at 160, is the one that fails, with others on both sides. The number has
            // to stay a multiple of the batch size, or no batch would fail.
            return first == 160 ? nullptr : reinterpret_cast<const uint8_t*>(bush.data()) + first * kTreeRecordSize;
        });
        EXPECT_EQ(tree, nullptr);
        // Nodes already made from the readable batches must have been given back.
        EXPECT_EQ(HeapBytesInUse(), before);
    }
}

}  // namespace
