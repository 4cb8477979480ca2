// Scans and tree saves while something else changes the disk: another
// thread makes, renames and removes directories during the scan, with and
// without helpers reading ahead; two processes save the same tree file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "support/app_fixture.h"
#include "support/disk_churn.h"
#include "support/temp_drive.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

using Clock = std::chrono::steady_clock;

class TreeRaceTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
    }
    void TearDown() override {
        SetScanHelpers(-1);
        AppTest::TearDown();
    }
};

// The part of the tree nobody changes comes out whole, whatever happens
// beside it and below it in scan order.
TEST_F(TreeRaceTest, ScanWhileDirectoriesComeAndGo) {
    MakeDirs({"busy", "busy/deep", "keep", "keep/a", "keep/a/a1", "keep/a/a2", "keep/b", "keep/c",
              "keep/c/c1", "zbusy"});
    const std::vector<std::string> kept = {"A", " A1", " A2", "B", "C", " C1"};
    // Elsewhere, off the drive: a scan never goes there, not even through a
    // directory that turns into a link to it after it was listed.
    const std::string elsewhere = root_ + "-elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    extraRoots_.push_back(elsewhere);
    ASSERT_EQ(mkdir((elsewhere + "/escaped").c_str(), 0755), 0);
    for (int helpers : {0, 4}) {
        SCOPED_TRACE(helpers);
        SetScanHelpers(helpers);
        DiskChurn churn({Host("busy"), Host("busy/deep"), Host("zbusy"), Host("keep/a/a1")}, elsewhere);
        int scans = 0;
        WithinSeconds(20, "scans beside a busy disk", [&] {
            for (auto start = Clock::now(); Within(start, 600) || scans < 20; ++scans) {
                ReleaseHeap(HeapMark);
                ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
                ScanDrive();
                DirNode* keep = FindNode(TreeRoot, "KEEP");
                ASSERT_NE(keep, nullptr);
                // A1's own children come and go; only the levels above count.
                std::vector<std::string> outline;
                for (const std::string& line : OutlineOf(keep))
                    if (line.rfind("  ", 0) != 0) outline.push_back(line);
                ASSERT_EQ(outline, kept);
                ASSERT_EQ(FindNode(TreeRoot, "ESCAPED"), nullptr) << "scan " << scans;
                ASSERT_EQ(GetCurrentDirectory(), "C:\\");
                ASSERT_EQ(CurrentHostDirectory(), root_);
            }
        });
        EXPECT_GT(churn.Stop(), 0);
    }
}

// Two processes save different trees into TREEINFO.ZTR over and over: a
// reader meanwhile, and a load at the end, find one of the two, whole.
TEST_F(TreeRaceTest, TwoSaversLeaveOneWholeTreeFile) {
    MakeDirs({"a", "b"});
    const std::vector<std::vector<std::string>> outlines = {
        {"A", " A1", " A2", "  A21", "B"},
        {"X", "Y", " Y1", " Y2", "Z", " Z1", "  Z11", "  Z12"},
    };
    std::vector<std::string> records;
    for (const auto& outline : outlines) records.push_back(WriteNodeRecords(TreeFromOutline(outline)));
    std::vector<pid_t> savers;
    for (const auto& outline : outlines) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only this thread lives on in the child: it saves and leaves
            // at once, with nothing of the test's to tidy up.
            TreeRoot = TreeFromOutline(outline);
            bool failed = false;
            for (auto start = Clock::now(); Within(start, 400);) {
                SaveTree();
                failed = failed || TreeSaveFailed;
            }
            _exit(failed ? 1 : 0);
        }
        savers.push_back(pid);
    }
    int reads = 0, torn = 0;
    for (auto start = Clock::now(); Within(start, 500); ++reads) {
        std::string now = ReadHostFile("treeinfo.ztr");
        if (!now.empty() && now != records[0] && now != records[1]) ++torn;
    }
    for (pid_t pid : savers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    TreeRoot = nullptr;
    LoadTree(false);
    ASSERT_NE(TreeRoot, nullptr);
    std::vector<std::string> loaded = OutlineOf(TreeRoot);
    EXPECT_TRUE(loaded == outlines[0] || loaded == outlines[1]);
    // Each save put its temporary file in place or took it away.
    EXPECT_EQ(HostNames(root_), (std::vector<std::string>{"a", "b", "treeinfo.ztr"}));
}

}  // namespace
