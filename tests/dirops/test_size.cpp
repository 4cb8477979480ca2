// Tree size (F5) and free space (Ctrl+F) on a temporary drive: the report
// boxes as drawn, the sizes left on the nodes, and what the walk counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "dirops/dirops.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

// Measures directories and drives and checks both the report box on the screen and the sizes
// stored on the tree nodes. A tree size test makes files on the host, scans them into TreeRoot and
// runs ShowTreeSize under RunToKeyWait, which returns true once the report waits for a key, so the
// cells can be read while the box is up. A node that was not measured holds -1. Files must exist
// before the scan unless a test wants the disk and the tree to differ.
constexpr uint8_t kBlock = 219;
constexpr uint8_t kTopRight = 0xBB;
constexpr uint8_t kVertical = 0xBA;
// Widened before the shift, so that products such as 5 * kGiB are worked out in 64 bits.
constexpr int64_t kGiB = int64_t{1} << 30;

class SizeFixture : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        cluster_ = ClusterBytes();
        // With a cluster size of 0 ClusterRounded returns the bytes unrounded, and the expected
        // sizes built on it would mean nothing.
        ASSERT_GT(cluster_, 0);
    }
    void Scan() { ScanToMainScreen(false); }
    // Searches the whole tree by bare name, so names must be unique within a test. Gives null when
    // there is no such node.
    DirNode* Node(const std::string& name) { return FindNode(TreeRoot, name); }
    void Sparse(const std::string& relative, int64_t bytes) {
        WriteHostFile(relative, "");
        // Growing an empty file sets its length without writing data, so on a file system with
        // sparse files 5 GiB take almost no room. It suits these tests because the walk counts
        // lengths, not allocated blocks.
        fs::resize_file(Host(relative), static_cast<uintmax_t>(bytes));
    }
    // Counts full blocks in the 21 cells of a bar, starting at column; partly filled cells do not
    // count.
    int FullCells(int column, int row) const {
        int n = 0;
        for (int c = column; c < column + 21; ++c) n += GetCell(c, row).ch == kBlock;
        return n;
    }
    int64_t cluster_ = 0;
};

class TreeSize : public SizeFixture {};
class FreeSpace : public SizeFixture {};

// ---------------------------------------------------------------- tree size

TEST_F(TreeSize, ReportTable) {
    if (cluster_ != 4096) GTEST_SKIP() << "rows are written for 4096-byte clusters";
    struct Row {
        std::vector<int64_t> files;
        // The files figure is padded on the left to the width of the clusters figure, hence the
        // four spaces before 1 beside 4.096.
        std::string filesText, clustersText;
        int fullCells;
        std::string waste;
    };
    // Each file is rounded up on its own: 1000 and 3000 bytes take two clusters, 8192, of which
    // 4192 or 51% are wasted. The used 49% of 21 cells is 10.3, so 10 are full. One byte would
    // round to no cell, yet one is drawn; an empty directory shows a full bar and no waste.
    const std::vector<Row> rows = {
        {{1}, "    1", "4.096", 1, "100%"},
        {{}, "0", "0", 21, "0%"},
        {{4096, 8192}, "12.288", "12.288", 21, "0%"},
        {{2048}, "2.048", "4.096", 11, "50%"},
        {{1000, 3000}, "4.000", "8.192", 10, "51%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clustersText);
        RemoveHostTree(Host("A"));
        MakeDirs({"A"});
        for (size_t i = 0; i < row.files.size(); ++i)
            WriteHostFile("A/F" + std::to_string(i), std::string(static_cast<size_t>(row.files[i]), 'x'));
        Scan();
        ASSERT_TRUE(RunToKeyWait([&] { ShowTreeSize(Node("A")); }));
        EXPECT_EQ(RowText(10, 16, 26), " Tree size ");
        // The label is 24 characters from column 14, so the number starts at 38 and ends at 37
        // plus its length; " bytes" adds 6.
        EXPECT_EQ(RowText(12, 14, 37 + int(row.filesText.size()) + 6),
                  "Space used by files   : " + row.filesText + " bytes");
        EXPECT_EQ(RowText(13, 14, 37 + int(row.clustersText.size()) + 6),
                  "Space used by clusters: " + row.clustersText + " bytes");
        EXPECT_EQ(RowText(15, 15, 33), "Waste of Space     ");
        EXPECT_EQ(FullCells(34, 15), row.fullCells);
        EXPECT_EQ(GetCell(34, 15).ch, kBlock);
        EXPECT_EQ(AttrAt(40, 15), ColorAttr(14, 12));
        // The bar covers columns 34 to 54, and the percentage follows after two blanks.
        EXPECT_EQ(RowText(15, 55, 56 + int(row.waste.size())), "  " + row.waste);
        EXPECT_EQ(GetCell(62, 10).ch, kTopRight);
        // Without its dots the clusters text is the number expected on the node: the node keeps
        // the space in clusters, not the sum of file lengths.
        std::string digits;
        for (char c : row.clustersText)
            if (c != '.') digits += c;
        EXPECT_EQ(Node("A")->size, std::stoll(digits));
    }
}

TEST_F(TreeSize, OverFourGiBWidensBoxAndKeepsBars) {
    MakeDirs({"A", "B"});
    // 5 GiB and 2.5 GiB are whole numbers of clusters, so both lines show the same sum and the
    // waste is 0%.
    Sparse("A/BIG", 5 * kGiB);
    Sparse("B/HALF", 5 * kGiB / 2);
    Scan();
    ASSERT_TRUE(RunToKeyWait([&] { ShowTreeSize(TreeRoot); }));
    // 8.053.063.680 takes 13 cells: the box reaches column 13 + 53.
    EXPECT_EQ(RowText(12, 14, 56), "Space used by files   : 8.053.063.680 bytes");
    EXPECT_EQ(RowText(13, 14, 56), "Space used by clusters: 8.053.063.680 bytes");
    EXPECT_EQ(GetCell(66, 10).ch, kTopRight);
    EXPECT_EQ(FullCells(34, 15), 21);
    EXPECT_EQ(RowText(15, 55, 58), "  0%");
    EXPECT_EQ(Node("A")->size, 5 * kGiB);
    EXPECT_EQ(Node("B")->size, 5 * kGiB / 2);
    EXPECT_EQ(TreeRoot->size, 15 * kGiB / 2);

    // The tree drawn again: A's bar fills its name field, B's half of it.
    DrawTree();
    // The bars are scaled to A, the larger directory, not to the root: 5 of 7.5 GiB would fill
    // only two thirds of A's field.
    const uint8_t bar = ColorAttr(gSettings.textColor, gSettings.spaceBarColor);
    EXPECT_EQ(AttrAt(19, 4), bar);
    EXPECT_EQ(AttrAt(13, 5), bar);
    EXPECT_NE(AttrAt(14, 5), bar);
}

TEST_F(TreeSize, CountsLinksThemselvesAndHardLinksOnce) {
    MakeDirs({"A", "A/S", "B"});
    Sparse("B/BIG", 5 * kGiB);
    fs::create_symlink(Host("B/BIG"), Host("A/TOFILE"));
    fs::create_directory_symlink(Host("B"), Host("A/TODIR"));
    WriteHostFile("A/F", std::string(3000, 'x'));
    fs::create_hard_link(Host("A/F"), Host("A/G"));
    fs::create_hard_link(Host("A/F"), Host("A/S/H"));
    Scan();
    // A symbolic link's own size is the length of the path it holds. Following either link would
    // add the 5 GiB of B/BIG instead.
    const int64_t linkBytes = int64_t(Host("B/BIG").size() + Host("B").size());
    // Each walk counts the linked file once, a second walk as much as the first.
    for (int walk = 0; walk < 2; ++walk) {
        ASSERT_TRUE(RunToKeyWait([&] { ShowTreeSize(Node("A")); }));
        // One cluster for F, whose names G and H add nothing, and one for each of the two symbolic
        // links.
        EXPECT_EQ(Node("A")->size, 3 * ClusterRounded(1, cluster_));
        EXPECT_NE(RowText(12).find(FormatThousands(3000 + linkBytes, 0) + " bytes"), std::string::npos);
    }
}

TEST_F(TreeSize, StaysOnItsDrive) {
    MakeDirs({"A", "A/OTHER", "A/SUB"});
    Sparse("A/OTHER/BIG", 5 * kGiB);
    WriteHostFile("A/SUB/F", "x");
    // Mapped before the scan, so OTHER gets no node; the walk must skip it on the disk as well,
    // leaving just the one byte of SUB/F.
    MapDrive('D', Host("A/OTHER"));
    Scan();
    ASSERT_EQ(Node("OTHER"), nullptr);
    ASSERT_TRUE(RunToKeyWait([&] { ShowTreeSize(Node("A")); }));
    EXPECT_EQ(Node("A")->size, cluster_);
    EXPECT_EQ(RowText(12, 14, 48), "Space used by files   :     1 bytes");
}

TEST_F(TreeSize, CountsDirectoriesMissingFromTree) {
    MakeDirs({"A", "A/B", "A/B/C", "A/GONE", "A/Z", "R"});
    for (const char* file : {"A/F", "A/B/F", "A/B/C/F", "A/Z/F"}) WriteHostFile(file, "x");
    Scan();
    // From here on the disk differs from the tree: NEW and DEEP have no nodes, and GONE has a node
    // but no directory.
    MakeDirs({"A/NEW", "A/NEW/DEEP"});
    WriteHostFile("A/NEW/DEEP/F", "x");
    fs::remove(Host("A/GONE"));
    // A marker value: the walk must leave the node of a vanished directory as it was, neither 0
    // nor -1.
    Node("GONE")->size = 123;
    ASSERT_TRUE(RunToKeyWait([&] { ShowTreeSize(Node("A")); }));
    // Five one-byte files: in A, B, C, Z and NEW/DEEP. The last has no node of its own, so its
    // cluster shows only in A's sum.
    EXPECT_EQ(Node("A")->size, 5 * cluster_);
    EXPECT_EQ(Node("B")->size, 2 * cluster_);
    EXPECT_EQ(Node("C")->size, cluster_);
    EXPECT_EQ(Node("Z")->size, cluster_);
    EXPECT_EQ(Node("GONE")->size, 123);
    EXPECT_EQ(Node("NEW"), nullptr);
    // R and the root lie outside the measured subtree and stay unmeasured.
    EXPECT_EQ(Node("R")->size, -1);
    EXPECT_EQ(TreeRoot->size, -1);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\A");
}

TEST_F(TreeSize, OfVanishedDirectory) {
    MakeDirs({"A"});
    Scan();
    fs::remove(Host("A"));
    // True, because the message box waits for a key just as a report does.
    EXPECT_TRUE(RunToKeyWait([&] { ShowTreeSize(Node("A")); }));
    EXPECT_NE(RowText(13).find("The directory does not exist"), std::string::npos);
    EXPECT_EQ(Node("A")->size, -1);
}

TEST_F(TreeSize, EscStopsWalkKeepingPartialSums) {
    const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
    for (const std::string& n : names) {
        MakeDirs({n});
        WriteHostFile(n + "/F", "x");
    }
    Scan();
    // Esc arrives while the walk is among the first directories.
    PushKeys({-3, 27});
    // False means the command returned without waiting for a key, so no report was put up.
    EXPECT_FALSE(RunToKeyWait([&] { ShowTreeSize(TreeRoot); }));
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(RowText(10).find("Tree size"), std::string::npos);
    EXPECT_EQ(RowText(13).find("Calculating"), std::string::npos);
    EXPECT_EQ(Node("A")->size, cluster_);
    // E holds 0, not the -1 of an unmeasured node, although its file was not counted. After a
    // stopped walk, 0 therefore does not prove a directory empty.
    EXPECT_EQ(Node("E")->size, 0);
    int64_t sum = 0;
    for (const std::string& n : names) sum += Node(n)->size;
    // Even after a stop, the root equals the sum of its children; being below five clusters proves
    // that the walk did end early.
    EXPECT_EQ(TreeRoot->size, sum);
    EXPECT_LT(sum, 5 * cluster_);
}

TEST(TreeSizeCluster, RoundsUpToWholeClusters) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Row {
        int64_t bytes, cluster, expected;
    };
    // 4097 bytes need a second cluster. A cluster size of 0 or less returns the bytes unchanged,
    // and a value whose rounding would pass the 64-bit limit gives that limit.
    const std::vector<Row> rows = {
        {0, 4096, 0},     {1, 4096, 4096},    {4096, 4096, 4096}, {4097, 4096, 8192},
        {1, 2048, 2048},  {5, 0, 5},          {5, -8, 5},         {5 * kGiB + 1, 4096, 5 * kGiB + 4096},
        {kMax, 4096, kMax},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ClusterRounded(r.bytes, r.cluster), r.expected) << r.bytes << " / " << r.cluster;
}

// ---------------------------------------------------------------- free space

TEST_F(FreeSpace, BoxTable) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Row {
        int64_t total, free;
        int right;
        std::string totalText, usedText, freeText;
        int fullCells;
        std::string share;
    };
    // With 250 of 1000 bytes free, 75% of 21 cells is 15.75, so 16 are full and the share reads
    // 25%. A total of 0 or -1 shows zeros and a full bar. The right edge is column 60, or two past
    // the number if that is further: 18 characters end at 60, giving 62, and 25 end at 67, giving
    // 69.
    const std::vector<Row> rows = {
        {0, 0, 60, "            0", "            0", "            0", 21, "0%"},
        {-1, -1, 60, "            0", "            0", "            0", 21, "0%"},
        {1000, 250, 60, "        1.000", "          750", "          250", 16, "25%"},
        {500'000'000'000, 125'000'000'000, 60, "500.000.000.000", "375.000.000.000",
         "125.000.000.000", 16, "25%"},
        {16'000'000'000'000, 4'000'000'000'000, 62, "16.000.000.000.000", "12.000.000.000.000",
         " 4.000.000.000.000", 16, "25%"},
        {kMax, 0, 69, "9.223.372.036.854.775.807", "9.223.372.036.854.775.807",
         "                        0", 21, "0%"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.totalText);
        // Clears away the previous row's box, so that its cells cannot satisfy the checks for this
        // one.
        DrawMainScreen();
        DrawFreeSpaceBox('C', row.total, row.free);
        // The labels take 19 characters from column 24, so the numbers start at 43.
        int end = 42 + int(row.totalText.size());
        EXPECT_EQ(RowText(7, 24, 35), " Free Space ");
        EXPECT_EQ(RowText(9, 23, 56), "Drive space information on unit C:");
        EXPECT_EQ(RowText(11, 24, end), "Total disk size  : " + row.totalText);
        EXPECT_EQ(RowText(12, 24, end), "Disk space in use: " + row.usedText);
        EXPECT_EQ(RowText(13, 24, end), "Disk space free  : " + row.freeText);
        EXPECT_EQ(GetCell(end + 1, 11).ch, ' ');
        EXPECT_EQ(GetCell(row.right, 7).ch, kTopRight);
        EXPECT_EQ(GetCell(row.right, 12).ch, kVertical);
        EXPECT_EQ(FullCells(28, 15), row.fullCells);
        EXPECT_EQ(AttrAt(28, 15), ColorAttr(4, 14));
        EXPECT_EQ(RowText(15, 49, 50 + int(row.share.size())), "  " + row.share);
    }
}

TEST_F(FreeSpace, OfCurrentDriveThenMainScreen) {
    Scan();
    ASSERT_TRUE(RunToKeyWait([] { ShowFreeSpace(); }));
    EXPECT_EQ(RowText(9, 23, 56), "Drive space information on unit C:");
    // Drives count from A as 0, so C is 2. Only the total is compared, since free space can change
    // while the test runs.
    EXPECT_EQ(RowText(11, 43, 42 + int(FormatThousands(DiskSize(2), 13).size())),
              FormatThousands(DiskSize(2), 13));
    PushKeys({'x'});
    ShowFreeSpace();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_NE(RowText(1).find("Tovi Change Directory"), std::string::npos);
    EXPECT_EQ(RowText(9).find("Drive space"), std::string::npos);
}

TEST_F(FreeSpace, OfDriveReportingNoBytes) {
    MapDrive('D', "/proc");
    // Needs a file system that reports a total of 0; the test is skipped where /proc does not.
    if (DiskSize(3) != 0) GTEST_SKIP() << "/proc reports a size here";
    CurrentDrive = 3;
    ASSERT_TRUE(RunToKeyWait([] { ShowFreeSpace(); }));
    // Set back before the checks, which only read the box already drawn.
    CurrentDrive = 2;
    EXPECT_EQ(RowText(9, 23, 56), "Drive space information on unit D:");
    EXPECT_EQ(FullCells(28, 15), 21);
    EXPECT_EQ(RowText(15, 49, 52), "  0%");
}

}  // namespace
