// TREEINFO.ZTR and the numbered tree files on temporary drives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "config/config.h"
#include "platform/testing.h"
#include "core/core.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

class TreeFileTest : public AppTest {
protected:
    void UseExampleTree() { TreeRoot = TreeFromOutline({"FIRST", " CHILD", "SECOND"}); }
    std::string DataDir() {
        std::string d = MapExtraDrive('E');
        SetDataDirectory("E:\\");
        return d;
    }
};

TEST_F(TreeFileTest, SaveAndLoadTreeInfo) {
    UseExampleTree();
    SaveTree();
    EXPECT_FALSE(TreeSaveFailed);
    std::string bytes = ReadHostFile("treeinfo.ztr");
    EXPECT_EQ(bytes.size(), 68u);
    EXPECT_EQ(bytes, WriteNodeRecords(TreeRoot));

    TreeRoot = nullptr;
    LoadTree(false);
    ASSERT_NE(TreeRoot, nullptr);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"FIRST", " CHILD", "SECOND"}));
    EXPECT_FALSE(TreeInDataDirectory);
}

// A stored tree is read a batch of records at a time: one far larger than
// a batch comes back as it went, and damage counts wherever it lies.
TEST_F(TreeFileTest, ALargeTreeFileLoadsWholeAndDamageCountsWhereverItLies) {
    // More directories than the nodes mapped at a time (65,536): the next
    // ones are mapped by another thread while the load fills these.
    std::vector<std::string> outline;
    for (int i = 0; i < 70000; ++i) {
        outline.push_back("D" + std::to_string(i));
        outline.push_back(" C" + std::to_string(i));
    }
    TreeRoot = TreeFromOutline(outline);
    SaveTree();
    ASSERT_FALSE(TreeSaveFailed);
    const std::string stored = ReadHostFile("treeinfo.ztr");
    ASSERT_EQ(stored.size(), 140001u * kTreeRecordSize);
    auto withRecord = [&](size_t index, const std::string& name, int level) {
        std::string bytes = stored;
        uint8_t r[kTreeRecordSize] = {};
        TreeFileRecord record{};
        record.nameLength = static_cast<uint8_t>(name.size());
        std::memcpy(record.name, name.data(), name.size());
        record.level = static_cast<int16_t>(level);
        EncodeTreeRecord(record, r);
        bytes.replace(index * kTreeRecordSize, kTreeRecordSize, reinterpret_cast<char*>(r), kTreeRecordSize);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        size_t nodes;  // 0: no tree
    };
    const Case cases[] = {
        {"as stored", stored, 140000},
        {"half a record more", stored + "\x02" "AB", 140000},
        {"a name no node may have, past the first batch", withRecord(6001, "A\\B", 2), 0},
        {"a record out of place, past the first batch", withRecord(6001, "X", 0), 6000},
    };
    for (const Case& c : cases) {
        WriteHostFile("treeinfo.ztr", c.bytes);
        TreeRoot = nullptr;
        LoadTree(false);
        if (c.nodes == 0) {
            EXPECT_EQ(TreeRoot, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(TreeRoot, nullptr) << c.what;
        const std::vector<std::string> got = OutlineOf(TreeRoot);
        EXPECT_EQ(got, std::vector<std::string>(outline.begin(), outline.begin() + long(c.nodes))) << c.what;
    }

    // A file that claims a billion records, all but its first few zeros:
    // the tree ends at the first, and no room is taken for the rest.
    WriteHostFile("treeinfo.ztr", stored.substr(0, 3 * kTreeRecordSize));
    ASSERT_EQ(truncate(Host("treeinfo.ztr").c_str(), off_t(1000000000) * kTreeRecordSize), 0);
    TreeRoot = nullptr;
    const size_t heapBefore = HeapBytesInUse();
    LoadTree(false);
    ASSERT_NE(TreeRoot, nullptr);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"D0", " C0"}));
    EXPECT_LT(HeapBytesInUse() - heapBefore, size_t(64) << 20);
}

TEST_F(TreeFileTest, OnlyTheRootGivesOneRecord) {
    TreeRoot = TreeFromOutline({});
    SaveTree();
    EXPECT_EQ(ReadHostFile("treeinfo.ztr").size(), 17u);
}

TEST_F(TreeFileTest, FailedSaveKeepsTheStoredTree) {
    UseExampleTree();
    SaveTree();
    std::string before = ReadHostFile("treeinfo.ztr");
    TreeRoot = TreeFromOutline({"OTHER"});

    // A read-only root directory: the layer refuses the new entry even as root.
    ASSERT_EQ(chmod(root_.c_str(), 0555), 0);
    SaveTree();
    EXPECT_TRUE(TreeSaveFailed);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), before);
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);

    // A read-only TREEINFO.ZTR is not erased, and counts as absent.
    ASSERT_EQ(chmod(Host("treeinfo.ztr").c_str(), 0444), 0);
    SaveTree();
    EXPECT_TRUE(TreeSaveFailed);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), before);
    TreeRoot = nullptr;
    LoadTree(false);
    EXPECT_EQ(TreeRoot, nullptr);
}

TEST_F(TreeFileTest, ABigTreeIsWrittenInRunsWholeOrNotAtAll) {
    // More records than one run of the write holds, with levels that climb
    // back across its ends.
    std::vector<std::string> outline;
    for (int i = 0; i < 30000; ++i) {
        outline.push_back("D" + std::to_string(i));
        outline.push_back(" S" + std::to_string(i));
        if (i % 3 == 0) outline.push_back("  T");
    }
    TreeRoot = TreeFromOutline(outline);
    const std::string records = WriteNodeRecords(TreeRoot);
    ASSERT_GT(records.size(), size_t(1) << 20);
    SaveTree();
    ASSERT_FALSE(TreeSaveFailed);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), records);
    // The disk fills up in the second run: the stored tree stays whole.
    outline.push_back("LAST");
    TreeRoot = TreeFromOutline(outline);
    InjectFault(DiskOp::kWrite, 2, kWriteFault);
    SaveTree();
    ClearFaults();
    EXPECT_TRUE(TreeSaveFailed);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), records);
}

TEST_F(TreeFileTest, WriteProtectedDriveFailsTheSave) {
    std::string d = MapExtraDrive('D', true);
    ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
    UseExampleTree();
    SaveTree();
    EXPECT_TRUE(TreeSaveFailed);
    struct stat st;
    EXPECT_NE(stat((d + "/treeinfo.ztr").c_str(), &st), 0);
}

TEST_F(TreeFileTest, HiddenTreeInfoStaysHidden) {
    UseExampleTree();
    SaveTree();
    if (SetAttributes("\\TREEINFO.ZTR", kAttrHidden | kAttrArchive) != kDosOk)
        GTEST_SKIP() << "no attribute support here";
    uint8_t attr = 0;
    ASSERT_EQ(GetAttributes("\\TREEINFO.ZTR", attr), kDosOk);
    if (!(attr & kAttrHidden)) GTEST_SKIP() << "file system keeps no hidden bit";
    SaveTree();
    ASSERT_EQ(GetAttributes("\\TREEINFO.ZTR", attr), kDosOk);
    EXPECT_TRUE(attr & kAttrHidden);
}

TEST_F(TreeFileTest, DataDirectoryFileHasTheFingerprintAndIsReused) {
    std::string data = DataDir();
    MakeDirs({"FIRST", "FIRST/CHILD", "SECOND"});
    WriteHostFile("readme.txt", "x");
    UseExampleTree();
    SaveTreeToDataDirectory();
    EXPECT_TRUE(TreeInDataDirectory);
    EXPECT_EQ(UpperCase(DataTreeFileName), "TREE1.ZTR");
    std::string bytes = ReadHostFile(data + "/tree1.ztr");
    ASSERT_EQ(bytes.size(), 85u);
    EXPECT_EQ(bytes.substr(17), WriteNodeRecords(TreeRoot));
    // Checksum: first characters F, R, S of the root listing.
    TreeFileRecord head = DecodeTreeRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(head.level, 'F' + 'R' + 'S');
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");

    SaveTreeToDataDirectory();
    struct stat st;
    EXPECT_NE(stat((data + "/tree2.ztr").c_str(), &st), 0) << "second save must reuse tree1";

    // Loading finds it by the fingerprint when the drive has no TREEINFO.ZTR.
    TreeRoot = nullptr;
    DataTreeFileName.clear();
    TreeInDataDirectory = false;
    LoadTree(false);
    ASSERT_NE(TreeRoot, nullptr);
    EXPECT_TRUE(TreeInDataDirectory);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"FIRST", " CHILD", "SECOND"}));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");

    // Another drive's file (its checksum differs), and one of a header
    // alone, hold no tree of this drive.
    std::string other = bytes;
    other[13] = static_cast<char>(other[13] + 1);
    for (const std::string& file : {other, bytes.substr(0, 17)}) {
        WriteHostFile(data + "/tree1.ztr", file);
        TreeRoot = nullptr;
        LoadTree(false);
        EXPECT_EQ(TreeRoot, nullptr) << file.size();
    }
}

TEST_F(TreeFileTest, TreeInfoWinsOverTheDataDirectory) {
    DataDir();
    MakeDirs({"FIRST"});
    TreeRoot = TreeFromOutline({"FROMDATA"});
    SaveTreeToDataDirectory();
    TreeRoot = TreeFromOutline({"FROMROOT"});
    SaveTree();
    TreeRoot = nullptr;
    TreeInDataDirectory = false;
    LoadTree(false);
    ASSERT_NE(TreeRoot, nullptr);
    EXPECT_EQ(OutlineOf(TreeRoot), std::vector<std::string>{"FROMROOT"});
    EXPECT_FALSE(TreeInDataDirectory);
}

TEST_F(TreeFileTest, DataDirectoryFailuresAreReported) {
    SetTextMode(25);
    UseExampleTree();
    struct Case {
        std::string dataDirectory;
        std::string message;
    };
    const Case cases[] = {
        {"", "The data directory is not defined"},
        {"C:\\MISSING", "Directory doesn't exist: C:\\MISSING"},
    };
    for (const Case& c : cases) {
        SetDataDirectory(c.dataDirectory);
        PushKeys({' '});
        SaveTreeToDataDirectory();
        EXPECT_NE(RowText(13).find(c.message), std::string::npos) << RowText(13);
        EXPECT_EQ(PendingKeys(), 0u);
        EXPECT_FALSE(TreeInDataDirectory);
        EXPECT_EQ(GetCurrentDirectory(), "C:\\");
    }
}

TEST_F(TreeFileTest, StoreTreeFallsBackToTheDataDirectoryOnlyWhenTheTreeLivesThere) {
    std::string data = DataDir();
    MakeDirs({"FIRST"});
    UseExampleTree();
    ASSERT_EQ(chmod(root_.c_str(), 0555), 0);
    StoreTree();
    EXPECT_TRUE(TreeSaveFailed);
    struct stat st;
    EXPECT_NE(stat((data + "/tree1.ztr").c_str(), &st), 0);

    TreeInDataDirectory = true;
    StoreTree();
    EXPECT_EQ(ReadHostFile(data + "/tree1.ztr").size(), 85u);
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
}

}  // namespace
