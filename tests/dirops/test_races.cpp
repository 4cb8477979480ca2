// Tree size and move while another thread makes, renames and removes
// directories and files below them: no crash, no hang, the parts nobody
// changed measured and moved exactly, and nothing beside them touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "support/app_fixture.h"
#include "support/disk_churn.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

using Clock = std::chrono::steady_clock;

class DirOpsRaceTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
    }
    void Scan() { ScanToMainScreen(true); }
};

TEST_F(DirOpsRaceTest, TreeSizeWhileDirectoriesComeAndGo) {
    MakeDirs({"top", "top/steady", "top/steady/s1", "top/busy", "top/busy/deep"});
    WriteHostFile("top/steady/f1", std::string(1000, 'x'));
    WriteHostFile("top/steady/s1/f2", std::string(5000, 'x'));
    Scan();
    int sectors = 0, bytes = 0;
    ASSERT_TRUE(ClusterInfo(2, sectors, bytes));
    const int64_t cluster = int64_t{sectors} * bytes;
    const int64_t steadySize = ClusterRounded(1000, cluster) + ClusterRounded(5000, cluster);
    DirNode* top = NodeAt("C:\\TOP");
    DirNode* steady = NodeAt("C:\\TOP\\STEADY");
    // Off the drive, and never counted: not even through a directory that
    // becomes a link to it once it is listed.
    const std::string elsewhere = root_ + "-elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    extraRoots_.push_back(elsewhere);
    WriteHostFile(elsewhere + "/big", std::string(1 << 20, 'x'));
    DiskChurn churn({Host("top"), Host("top/busy"), Host("top/busy/deep")}, elsewhere);
    WithinSeconds(20, "tree sizes beside a busy disk", [&] {
        for (auto start = Clock::now(); Within(start, 500);) {
            steady->size = -1;
            ASSERT_TRUE(RunToKeyWait([&] { ShowTreeSize(top); }));
            ASSERT_EQ(steady->size, steadySize);
            ASSERT_GE(top->size, steadySize);
            ASSERT_LT(top->size, 1 << 20);
            ASSERT_EQ(GetCurrentDirectory(), "C:\\TOP");
        }
    });
    EXPECT_GT(churn.Stop(), 0);
}

// The marked directory goes back and forth between two parents while its
// own contents change: each move takes what stays along, and the
// directories beside it keep every byte, mode and time.
TEST_F(DirOpsRaceTest, MoveWhileDirectoriesComeAndGo) {
    MakeDirs({"src", "src/box", "src/box/keep", "src/box/busy", "src/other", "dest", "dest/here",
              "aside", "aside/deep"});
    WriteHostFile("src/box/keep/k.txt", "kept");
    WriteHostFile("src/other/o.txt", "other");
    WriteHostFile("dest/here/h.txt", "here");
    WriteHostFile("aside/deep/a.txt", "aside");
    Scan();
    const std::vector<std::string> untouched = {"src/other", "dest/here", "aside"};
    std::vector<std::string> before;
    for (const std::string& dir : untouched) before.push_back(TreeDigest(Host(dir)));
    DiskChurn churn({Host("src/box/busy"), Host("dest/box/busy")});
    int moves = 0;
    WithinSeconds(20, "moves of a busy directory", [&] {
        for (auto start = Clock::now(); Within(start, 500) || moves < 4; ++moves) {
            const bool there = moves % 2 == 1;
            const std::string from = there ? "C:\\DEST" : "C:\\SRC";
            const std::string to = there ? "C:\\SRC" : "C:\\DEST";
            MarkedNode = NodeAt(from + "\\BOX");
            gView.current = NodeAt(to);
            MoveDirectory();
            const std::string host = there ? "src/box" : "dest/box";
            ASSERT_EQ(ReadHostFile(host + "/keep/k.txt"), "kept") << moves;
            ASSERT_FALSE(HostExists(there ? "dest/box" : "src/box")) << moves;
            ASSERT_NE(FindNode(NodeAt(to + "\\BOX"), "KEEP"), nullptr) << moves;
            ASSERT_EQ(ReadHostFile("treeinfo.ztr"), WriteNodeRecords(TreeRoot)) << moves;
        }
    });
    churn.Stop();
    for (size_t i = 0; i < untouched.size(); ++i)
        EXPECT_EQ(TreeDigest(Host(untouched[i])), before[i]) << untouched[i];
}

}  // namespace
