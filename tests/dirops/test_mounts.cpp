// File systems mounted inside a drive after ztr has read the mount table:
// remove tree, rescans, tree size and move leave them alone.  A real tmpfs
// and a real bind mount (root only: skipped where mounting is refused).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/internal.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

enum class Kind { kTmpfs, kBind };

struct MountCase {
    const char* what;
    Kind kind;
    // The mount table stays as the test fixed it before the mount: only
    // the device check can see the new file system.
    bool tableFixed;
};

const MountCase kCases[] = {
    {"tmpfs", Kind::kTmpfs, false},
    {"bind mount", Kind::kBind, false},
    {"tmpfs, mount table not read again", Kind::kTmpfs, true},
};

class MountTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        // A place off the drive for the bind mount's files (the drive goes
        // again with the first FreshDrive).
        outside_ = MapExtraDrive('E');
    }
    void TearDown() override {
        Unmount();
        AppTest::TearDown();
    }

    // The drive afresh with DOCS holding a file, SUB and MNT, scanned and
    // stored (so the mount table has been read), then a file system on MNT
    // with a file and a directory of its own.  False when mounting is not
    // permitted.
    bool Prepare(const MountCase& c) {
        Unmount();
        FreshDrive({"docs", "docs/mnt", "docs/sub", "dest"});
        WriteHostFile("docs/keep.txt", "0123456789");
        if (c.tableFixed) SetMountPointsForTest({});
        ScanToMainScreen(true);
        const std::string point = Host("docs/mnt");
        if (c.kind == Kind::kTmpfs) {
            if (mount("ztr-test", point.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
        } else {
            RemoveHostTree(outside_ + "/src");
            if (mkdir((outside_ + "/src").c_str(), 0755) != 0) return false;
            if (mount((outside_ + "/src").c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        }
        mounted_ = point;
        WriteHostFile("docs/mnt/precious.txt", std::string(5000, 'p'));
        MakeDirs({"docs/mnt/deep"});
        WriteHostFile("docs/mnt/deep/more.txt", "more");
        return true;
    }
    // The mounted file system still holds all it held.
    void ExpectMountWhole(const char* what) {
        EXPECT_EQ(ReadHostFile("docs/mnt/precious.txt"), std::string(5000, 'p')) << what;
        EXPECT_EQ(ReadHostFile("docs/mnt/deep/more.txt"), "more") << what;
    }
    // Detaches every mount below the drive, also one that a faulty move
    // took elsewhere, so nothing stays mounted after the test.
    void Unmount() {
        if (mounted_.empty()) return;
        mounted_.clear();
        std::vector<std::string> points;
        std::ifstream table("/proc/self/mounts");
        std::string source, point, rest;
        while (table >> source >> point && std::getline(table, rest))
            if (point.starts_with(root_ + "/")) points.push_back(point);
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            if (umount2(it->c_str(), MNT_DETACH) != 0) std::perror(it->c_str());
    }

    std::string outside_;
    std::string mounted_;
};

#define PREPARE_OR_SKIP(c) \
    if (!Prepare(c)) GTEST_SKIP() << "mounting is not permitted here"

TEST_F(MountTest, RemoveTreeLeavesTheMountedFilesAlone) {
    for (const MountCase& c : kCases) {
        PREPARE_OR_SKIP(c);
        PlaceCursor("C:\\DOCS");
        // The question is answered; the report waits for a key.
        PushKeys({'y'});
        EXPECT_THROW(RemoveTree(), KeyScriptExhausted) << c.what;
        EXPECT_TRUE(Shown(13, "Error occured deleting directory")) << c.what;
        ExpectMountWhole(c.what);
    }
}

TEST_F(MountTest, RescansLeaveTheMountOut) {
    for (const MountCase& c : kCases) {
        if (c.tableFixed) continue;  // a scan goes by the mount table alone
        PREPARE_OR_SKIP(c);
        PushKeys({13});
        RescanDrive();
        EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DEST", "DOCS", " SUB"})) << c.what;
        EXPECT_EQ(ReadHostFile("treeinfo.ztr"), WriteNodeRecords(TreeRoot)) << c.what;

        // Alt+F2 on DOCS, whose node still holds MNT.
        ASSERT_TRUE(Prepare(c));
        PlaceCursor("C:\\DOCS");
        PushKeys({13});
        RescanDirectory();
        EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DEST", "DOCS", " SUB"})) << c.what;
        EXPECT_EQ(NodeName(gView.current), "DOCS") << c.what;
        ExpectMountWhole(c.what);
    }
}

TEST_F(MountTest, TreeSizeCountsNothingInTheMount) {
    int sectors = 0, bytes = 0;
    for (const MountCase& c : kCases) {
        PREPARE_OR_SKIP(c);
        ASSERT_TRUE(ClusterInfo(2, sectors, bytes));
        DirNode* docs = NodeAt("C:\\DOCS");
        PushKeys(kAnswer);
        ShowTreeSize(docs);
        EXPECT_EQ(docs->size, ClusterRounded(10, int64_t(sectors) * bytes)) << c.what;
        EXPECT_TRUE(Shown(12, "Space used by files   : ")) << c.what;
        EXPECT_NE(RowText(12).find(" 10 bytes"), std::string::npos) << c.what << ": " << RowText(12);
    }
}

TEST_F(MountTest, MoveOfADirectoryHoldingTheMountIsRefused) {
    for (const MountCase& c : kCases) {
        PREPARE_OR_SKIP(c);
        MarkedNode = NodeAt("C:\\DOCS");
        PlaceCursor("C:\\DEST");
        PushKeys(kAnswer);
        MoveDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
        EXPECT_TRUE(Shown(13, "Couldn't create new directory")) << c.what;
        EXPECT_FALSE(HostExists("dest/docs")) << c.what;
        EXPECT_TRUE(HostExists("docs/keep.txt")) << c.what;
        ExpectMountWhole(c.what);
        EXPECT_EQ(NodeName(gView.current), "DEST") << c.what;
    }
}

TEST_F(MountTest, MoveIntoTheMountIsRefused) {
    for (const MountCase& c : kCases) {
        PREPARE_OR_SKIP(c);
        // The tree still shows MNT from before the mount.
        MarkedNode = NodeAt("C:\\DEST");
        PlaceCursor("C:\\DOCS\\MNT");
        PushKeys(kAnswer);
        MoveDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
        EXPECT_TRUE(Shown(13, c.tableFixed ? "Couldn't create new directory"
                                           : "Destination directory does not exist"))
            << c.what;
        EXPECT_TRUE(HostExists("dest")) << c.what;
        EXPECT_FALSE(HostExists("docs/mnt/dest")) << c.what;
    }
}

}  // namespace
