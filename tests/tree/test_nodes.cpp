// Rows of the tree and the tree-file records, in memory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

class NodesTest : public ::testing::Test {
protected:
    void SetUp() override { mark_ = MarkHeap(); }
    void TearDown() override { ReleaseHeap(mark_); }
    HeapPosition mark_;
};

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

DirNode* Read(const std::string& bytes) {
    return ReadNodeRecords(reinterpret_cast<const uint8_t*>(bytes.data()),
                           bytes.size() / kTreeRecordSize);
}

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
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(bytes, Record("\\", 1, 1) + Record("FIRST", 2, 1) + Record("CHILD", 3, 1) +
                         Record("SECOND", 2, 2));
    EXPECT_EQ(OutlineOf(Read(bytes)), OutlineOf(root));
}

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
    EXPECT_EQ(m2->size, -1);
}

TEST_F(NodesTest, DamagedRecordsEndTheTreeOrMakeItUnusable) {
    const std::string root = Record("\\", 1, 1);
    struct Case {
        const char* what;
        std::string bytes;
        bool usable;
        std::vector<std::string> outline;
    };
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
        {"empty file", "", false, {}},
    };
    for (const Case& c : cases) {
        DirNode* tree = Read(c.bytes);
        ASSERT_EQ(tree != nullptr, c.usable) << c.what;
        if (tree) {
            EXPECT_EQ(NodeName(tree), "\\") << c.what;
            EXPECT_EQ(OutlineOf(tree), c.outline) << c.what;
        }
    }
    std::string tooLong = root + Record("A", 2, 1);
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
    EXPECT_EQ(static_cast<uint16_t>(last.row), 200000 & 0xFFFF);
    DirNode* back = Read(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RowCount(back), 200000);

    // A chain deeper than any path, as a damaged or crafted file may hold.
    std::string chain = Record("\\", 1, 1);
    for (int level = 2; level < 30000; ++level) chain += Record("N", level, 1);
    DirNode* deep = Read(chain);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(RowCount(deep), 1);
    EXPECT_EQ(WriteNodeRecords(deep).size(), chain.size());
}

}  // namespace
