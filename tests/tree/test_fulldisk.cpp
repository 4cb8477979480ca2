// A drive that really runs out of space while the tree is saved: a small
// tmpfs mounted over drive C: (skipped where mounting is not allowed).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "core/core.h"
#include "support/app_fixture.h"
#include "support/host_files.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

class FullDiskTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        mounted_ = mount("ztr-test", root_.c_str(), "tmpfs", 0, "size=128k") == 0;
        if (!mounted_) return;
        MakeDirs({"A", "B"});
        // Mapped again, so nothing read before the mount is remembered.
        MapDrive('C', root_);
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    }
    void TearDown() override {
        if (mounted_) umount2(root_.c_str(), MNT_DETACH);
        AppTest::TearDown();
    }
    // Fills the drive with one file until a write fails for want of space.
    void FillDisk() {
        int fd = open(Host("filler").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    bool mounted_ = false;
};

TEST_F(FullDiskTest, SavingOnAFullDiskKeepsTheOldTreeFile) {
    if (!mounted_) GTEST_SKIP() << "cannot mount a tmpfs here";
    ScanDrive();
    SaveTree();
    ASSERT_FALSE(TreeSaveFailed);
    const std::string before = ReadHostFile("treeinfo.ztr");
    FillDisk();
    const std::vector<std::string> entries = HostNames(root_);

    std::vector<std::string> many;
    for (int i = 0; i < 4000; ++i) many.push_back("DIR" + std::to_string(i));
    TreeRoot = TreeFromOutline(many);
    SaveTree();
    EXPECT_TRUE(TreeSaveFailed);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), before);
    EXPECT_EQ(HostNames(root_), entries) << "no temporary file is left behind";

    // With room again the same save goes through whole.
    ASSERT_EQ(unlink(Host("filler").c_str()), 0);
    SaveTree();
    EXPECT_FALSE(TreeSaveFailed);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr").size(), 4001u * kTreeRecordSize);
}

}  // namespace
