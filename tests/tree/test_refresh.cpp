// A stored tree brought up to the disk: what other programs changed comes
// in or goes, what the user hid stays hidden, reordered siblings keep
// their order, and the cursor stays on its directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

class RefreshTest : public AppTest {
public:
    // For the table's changes on the disk.
    using AppTest::Host;
    using AppTest::MakeDirs;

protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        // The scan's walk is kept, and a refresh reads only what changed
        // since (nothing made since it began is taken as unchanged).
        SetWalkSlackForTest(0);
        MakeDirs({"a", "a/a1", "a/a2", "b", "b/b1", "b/b1/b11", "c", "h", "h/h1"});
        // The scan begins after the last of them was made.
        EntryStamps made;
        ASSERT_TRUE(GetEntryStamps("C:\\H", made));
        while (FileClockNow() <= std::max(made.made, made.changed)) {
        }
        ScanDrive();
        // The user hid H and moved B above A.
        DetachNode(FindNode(TreeRoot, "H"));
        SwapWithNextSibling(FindNode(TreeRoot, "A"));
        StoreTree();
        // The time the stored tree carries: its scan's start.
        since_ = KnownSince();
        ASSERT_GT(since_, made.changed);
    }

    void RefreshAll(bool begin = true) {
        if (begin) BeginTreeRefresh(since_);
        for (int steps = 0; TreeRefreshPending(); ++steps) {
            ASSERT_LT(steps, 1000);
            RefreshStep();
        }
    }

    int64_t since_ = 0;
};

const std::vector<std::string> kStored = {"B", " B1", "  B11", "A", " A1", " A2", "C"};

TEST_F(RefreshTest, ChangesOnDiskComeInAndHidesAndOrderStay) {
    struct Case {
        const char* what;
        std::function<void(RefreshTest&)> change;
        std::vector<std::string> outline;
        // Where the stamps alone tell otherwise, with no walk kept.
        std::vector<std::string> outlineByStamps = {};
    };
    const Case cases[] = {
        {"nothing changed", [](RefreshTest&) {}, kStored},
        {"a new directory after reordered siblings",
         [](RefreshTest& t) { t.MakeDirs({"d"}); },
         {"B", " B1", "  B11", "A", " A1", " A2", "C", "D"}},
        {"a new directory among siblings in scan order",
         [](RefreshTest& t) { t.MakeDirs({"a/a15", "a/a0"}); },
         {"B", " B1", "  B11", "A", " A0", " A1", " A15", " A2", "C"}},
        {"a new chain deep down, read whole",
         [](RefreshTest& t) { t.MakeDirs({"b/b1/b11/x", "b/b1/b11/x/y"}); },
         {"B", " B1", "  B11", "   X", "    Y", "A", " A1", " A2", "C"}},
        {"a directory removed",
         [](RefreshTest& t) { ASSERT_EQ(rmdir(t.Host("a/a2").c_str()), 0); },
         {"B", " B1", "  B11", "A", " A1", "C"}},
        {"a directory renamed",
         [](RefreshTest& t) { ASSERT_EQ(std::rename(t.Host("c").c_str(), t.Host("e").c_str()), 0); },
         {"B", " B1", "  B11", "A", " A1", " A2", "E"}},
        {"a directory moved to another parent, with what is below it",
         [](RefreshTest& t) { ASSERT_EQ(std::rename(t.Host("b/b1").c_str(), t.Host("a/b1").c_str()), 0); },
         {"B", "A", " A1", " A2", " B1", "  B11", "C"}},
        {"a directory made and removed again",
         [](RefreshTest& t) {
             t.MakeDirs({"a/tmp"});
             ASSERT_EQ(rmdir(t.Host("a/tmp").c_str()), 0);
         },
         kStored},
        {"a new directory inside a hidden one",
         [](RefreshTest& t) { t.MakeDirs({"h/h2"}); },
         kStored},
        // Its contents are newer than the tree, as a hidden directory's
        // can be: only the kept walk, which never saw its name, tells.
        {"a directory renamed, then given a subdirectory",
         [](RefreshTest& t) {
             ASSERT_EQ(std::rename(t.Host("c").c_str(), t.Host("e").c_str()), 0);
             t.MakeDirs({"e/x"});
         },
         {"B", " B1", "  B11", "A", " A1", " A2", "E", " X"},
         {"B", " B1", "  B11", "A", " A1", " A2"}},
    };
    for (bool kept : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kept ? "" : ", no walk kept"));
            if (!kept) {
                FinishKeepingWalks();
                std::remove(WalkRecordPath(2).c_str());
            }
            c.change(*this);
            RefreshAll();
            EXPECT_EQ(OutlineOf(TreeRoot), kept || c.outlineByStamps.empty() ? c.outline : c.outlineByStamps);
            EXPECT_TRUE(TreeFileCurrent());
            // Back to the stored state for the next case.
            TearDown();
            SetUp();
        }
}

TEST_F(RefreshTest, TheCursorStaysOnItsDirectory) {
    PlaceCursor("C:\\A\\A2");
    const int32_t row = gView.row;
    MakeDirs({"a/a15"});
    ASSERT_EQ(rmdir(Host("c").c_str()), 0);
    RefreshAll();
    EXPECT_EQ(NodePath(gView.current), "C:\\A\\A2");
    EXPECT_EQ(gView.row, row + 1);
    int32_t level = 0, at = 0;
    NodePosition(gView.current, level, at);
    EXPECT_EQ(gView.level, level);

    // Its directory gone, the cursor goes to the one that held it, and
    // the speed search typed on it is over.
    SearchBuffer = "A2";
    ASSERT_EQ(rmdir(Host("a/a2").c_str()), 0);
    RefreshAll();
    EXPECT_EQ(SearchBuffer, "");
    EXPECT_EQ(NodePath(gView.current), "C:\\A");
    NodePosition(gView.current, level, at);
    EXPECT_EQ(gView.row, at);
}

TEST_F(RefreshTest, ADirectoryThatCannotBeReadKeepsItsStoredSubtree) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    MakeDirs({"b/b1/new"});
    ASSERT_EQ(chmod(Host("b").c_str(), 0), 0);
    RefreshAll();
    ASSERT_EQ(chmod(Host("b").c_str(), 0755), 0);
    EXPECT_EQ(OutlineOf(TreeRoot), kStored);
}

TEST_F(RefreshTest, ATreeChangedByACommandMeanwhileIsReadAfresh) {
    MakeDirs({"a/a3"});
    BeginTreeRefresh(since_);
    // A delete while the walk reads: what it read is no longer the tree's.
    DetachNode(FindNode(TreeRoot, "B"));
    RemoveHostTree(Host("b"));
    MakeDirs({"c/c1"});
    RefreshAll(false);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"A", " A1", " A2", " A3", "C", " C1"}));
}

TEST_F(RefreshTest, AWalkCutShortIsNotTakenForTheDisk) {
    // Another walk (F5, a rescan below a directory) stops the check's walk
    // aside; what it had not reached yet is not gone from the disk.
    MakeDirs({"d"});
    BeginTreeRefresh(since_);
    RefreshStep();  // the walk begins
    EndWalkAside();
    RefreshAll(false);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"B", " B1", "  B11", "A", " A1", " A2", "C", "D"}));
    EXPECT_TRUE(TreeFileCurrent());
}

TEST_F(RefreshTest, ARescanEndsIt) {
    MakeDirs({"d"});
    BeginTreeRefresh(since_);
    ScanDrive();
    EXPECT_FALSE(TreeRefreshPending());
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"A", " A1", " A2", "B", " B1", "  B11", "C", "D", "H", " H1"}));
}

TEST_F(RefreshTest, ADirectoryMadeAndHiddenInThisRunStaysHidden) {
    BeginTreeRefresh(since_);
    // Made with F7 while the refresh reads the drive, then hidden: by its
    // stamps it came after the tree was stored.
    MakeDirs({"n"});
    DirNode* n = NewNode("N");
    LinkAfter(FindNode(TreeRoot, "C"), n);
    KeepHidden(n);
    DetachNode(n);
    RefreshAll(false);
    EXPECT_EQ(OutlineOf(TreeRoot), kStored);
    EXPECT_FALSE(RefreshDirectoryNow(TreeRoot, since_));
}

TEST_F(RefreshTest, WatchedDirectoriesTellOfSubdirectoriesOnly) {
    WatchDirectories({"C:\\A", "C:\\B"}, 0);
    std::string path;
    int64_t since = 0;
    EXPECT_FALSE(TakeWatchedChange(path, since));
    // A file, or a directory made where nobody watches, is not told.
    WriteHostFile("a/file", "x");
    MakeDirs({"c/unwatched"});
    EXPECT_FALSE(TakeWatchedChange(path, since));
    MakeDirs({"a/new"});
    ASSERT_TRUE(TakeWatchedChange(path, since));
    EXPECT_EQ(path, "C:\\A");
    // What was made since the watch began is newer than its start.
    EntryStamps made;
    ASSERT_TRUE(GetEntryStamps("C:\\A\\NEW", made));
    EXPECT_GE(std::max(made.made, made.changed), since);
    EXPECT_FALSE(TakeWatchedChange(path, since));  // told once
    ASSERT_EQ(std::rename(Host("b/b1").c_str(), Host("b/b9").c_str()), 0);
    ASSERT_TRUE(TakeWatchedChange(path, since));
    EXPECT_EQ(path, "C:\\B");
    // The program's own changes are forgotten; a directory no longer
    // watched tells nothing.
    MakeDirs({"a/mine"});
    DiscardWatchedChanges();
    EXPECT_FALSE(TakeWatchedChange(path, since));
    WatchDirectories({"C:\\B"}, 0);
    MakeDirs({"a/late"});
    EXPECT_FALSE(TakeWatchedChange(path, since));
    // Newly watched with the time the tree holds the disk from, a
    // directory is told at once: what came before its watch counts too.
    WatchDirectories({"C:\\C"}, since_);
    ASSERT_TRUE(TakeWatchedChange(path, since));
    EXPECT_EQ(path, "C:\\C");
    EXPECT_EQ(since, since_);
    EXPECT_FALSE(TakeWatchedChange(path, since));
    EndWatches();
}

TEST_F(RefreshTest, OneDirectoryComparedAtOnce) {
    const int64_t since = since_;
    MakeDirs({"a/fresh", "a/fresh/inner", "h/h2"});
    ASSERT_EQ(rmdir(Host("a/a1").c_str()), 0);
    EXPECT_TRUE(RefreshDirectoryNow(FindNode(TreeRoot, "A"), since));
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"B", " B1", "  B11", "A", " A2", " FRESH", "  INNER", "C"}));
    // Stored later, once.
    EXPECT_FALSE(TreeFileCurrent());
    ASSERT_TRUE(RefreshedTreeUnstored());
    StoreRefreshedTree();
    EXPECT_TRUE(TreeFileCurrent());
    EXPECT_FALSE(RefreshedTreeUnstored());
    // The root holds the hidden H, whose contents changed: it stays out.
    EXPECT_FALSE(RefreshDirectoryNow(TreeRoot, since));
}

TEST_F(RefreshTest, ATreeStoredLaterStillKnowsWhatCameAfterItsScan) {
    // Made while ztr runs, where nothing shows it; then a command stores
    // the tree.  The file keeps the time of the scan, so the next start
    // sees the directory as new, not as one the user hid.
    MakeDirs({"c/later"});
    StoreTree();
    EntryStamps file, later;
    ASSERT_TRUE(GetEntryStamps("C:\\TREEINFO.ZTR", file));
    ASSERT_TRUE(GetEntryStamps("C:\\C\\LATER", later));
    EXPECT_LE(file.modified, std::max(later.made, later.changed));
    LoadTree(false);
    ASSERT_NE(RefreshSince(), 0);
    BeginTreeRefresh(RefreshSince());
    RefreshAll(false);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"B", " B1", "  B11", "A", " A1", " A2", "C", " LATER"}));
}

TEST_F(RefreshTest, ATreeOlderThanTheKeptWalkLearnsWhatCameBetween) {
    // The tree file put back as a rescan found it, after D and C\X came
    // and the rescan's walk was kept: by that walk nothing changed since,
    // but the tree has not seen them.
    const std::string stored = ReadHostFile("treeinfo.ztr");
    MakeDirs({"d", "c/x"});
    EntryStamps made;
    ASSERT_TRUE(GetEntryStamps("C:\\C\\X", made));
    while (FileClockNow() <= std::max(made.made, made.changed)) {
    }
    ScanDrive();
    WriteHostFile("treeinfo.ztr", stored);
    ASSERT_TRUE(SetModifiedStamp("C:\\TREEINFO.ZTR", since_));
    LoadTree(false);
    ASSERT_EQ(RefreshSince(), since_);
    RefreshAll();
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"B", " B1", "  B11", "A", " A1", " A2", "C", " X", "D"}));
}

TEST_F(RefreshTest, ATreeFileFromTheFutureMissesNoChange) {
    // The clock went back since the file was written: every directory the
    // tree lacks counts as new, the hidden one too.
    ASSERT_TRUE(SetModifiedStamp("C:\\TREEINFO.ZTR", FileClockNow() + int64_t(3600) * 1000000000));
    LoadTree(false);
    MakeDirs({"d"});
    BeginTreeRefresh(RefreshSince());
    RefreshAll(false);
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"B", " B1", "  B11", "A", " A1", " A2", "C", "D", "H", " H1"}));
}

}  // namespace
