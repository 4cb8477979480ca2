// Scanning a drive into the tree, with keys pressed during the scan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/core.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

class ScannerTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeDirs({"zeta", "alpha", "alpha/inner", "alpha/inner/deep", "mid", ".hidden", "mid/m2",
                  "mid/m1"});
        WriteHostFile("file.txt", "not a directory");
        WriteHostFile("alpha/notes", "x");
        ASSERT_EQ(symlink(Host("alpha").c_str(), Host("link").c_str()), 0);
    }
    const std::vector<std::string> full_ = {".HIDDEN", "ALPHA",  " INNER", "  DEEP",
                                            "MID",     " M1",    " M2",    "ZETA"};
};

TEST_F(ScannerTest, ScanTakesDirectoriesInSearchOrderAndNothingElse) {
    ASSERT_EQ(ChangeDirectory("C:\\MID"), kDosOk);
    ScanDrive();
    ASSERT_NE(TreeRoot, nullptr);
    EXPECT_EQ(NodeName(TreeRoot), "\\");
    EXPECT_EQ(OutlineOf(TreeRoot), full_);
    EXPECT_EQ(StartDirectory, "C:\\MID");
    EXPECT_EQ(GetCurrentDirectory(), "C:\\MID");
    EXPECT_NE(RowText(13).find("Scanning directories"), std::string::npos);
}

TEST_F(ScannerTest, KeysDuringTheScan) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<std::string> outline;
        bool cancelled;
    };
    const Case cases[] = {
        {"a letter is lost", {'x'}, full_, false},
        {"Esc then NO goes on", {27, -10, 'n'}, full_, false},
        // Stopped at the first entry: the root's listing still completes,
        // but nothing is entered any more.
        {"Esc then YES stops", {27, -10, 'y'}, {".HIDDEN", "ALPHA", "MID", "ZETA"}, true},
    };
    for (const Case& c : cases) {
        PushKeys(c.keys);
        ScanDrive();
        EXPECT_EQ(OutlineOf(TreeRoot), c.outline) << c.what;
        EXPECT_EQ(ScanCancelled, c.cancelled) << c.what;
        EXPECT_EQ(PendingKeys(), 0u) << c.what;
        if (c.cancelled) {
            EXPECT_EQ(gView.current, TreeRoot);
        }
    }
}

TEST_F(ScannerTest, CommandLineScanAsksOnAScreenOfItsOwn) {
    EndFullScreen();
    TakeHeadlessOutput();
    SetArgumentsForTest({"ztr", "name"});
    PushKeys({27, -10, 'y'});
    ScanDrive();
    SetArgumentsForTest({});
    EXPECT_TRUE(ScanCancelled);
    // The question had a full screen of its own; the line mode is back.
    EXPECT_FALSE(FullScreenActive());
    EXPECT_NE(TakeHeadlessOutput().find("Scanning directories "), std::string::npos);
}

TEST_F(ScannerTest, SpinnerTurnsOnFromWhereItStopped) {
    SpinnerIndex = 0;
    ScanDrive();
    // Eight directories: the index wrapped twice and stands at 4, so the
    // next scan shows "-" first again and carries on.
    EXPECT_EQ(SpinnerIndex, 4);
    EXPECT_EQ(GetCell(51, 13).ch, '/');
    SpinnerIndex = 1;
    ScanDrive();
    EXPECT_EQ(GetCell(51, 13).ch, '-');
}

// A directory that cannot be read, or read but not entered (nothing below
// it can be reached), is a leaf, whether helpers read ahead or not.
TEST_F(ScannerTest, UnreadableDirectoryStaysAsALeaf) {
    for (mode_t mode : {0000, 0311, 0644}) {
        for (int helpers : {0, 3}) {
            SetScanHelpers(helpers);
            ASSERT_EQ(chmod(Host("alpha/inner").c_str(), mode), 0);
            ScanDrive();
            ASSERT_EQ(chmod(Host("alpha/inner").c_str(), 0755), 0);
            DirNode* inner = FindNode(TreeRoot, "INNER");
            ASSERT_NE(inner, nullptr);
            if (geteuid() != 0) {
                EXPECT_EQ(inner->firstChild, nullptr) << std::oct << mode << ", " << helpers << " helpers";
            }
        }
    }
    SetScanHelpers(-1);
}

TEST_F(ScannerTest, RescanSubtreeReplacesOnlyThatSubtree) {
    ScanDrive();
    MakeDirs({"mid/m0"});
    RescanSubtree(FindNode(TreeRoot, "MID"));
    EXPECT_EQ(OutlineOf(FindNode(TreeRoot, "MID")),
              (std::vector<std::string>{"M0", "M1", "M2"}));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");
}

// The answer is that of this call alone: a flag left set by an earlier
// failure neither makes it fail nor is cleared by it.
TEST_F(ScannerTest, ChangeToNodeAnswersForThisCallAndOnlyEverSetsTheFlag) {
    ScanDrive();
    DirNode* deep = FindNode(TreeRoot, "DEEP");
    ASSERT_EQ(rmdir(Host("alpha/inner/deep").c_str()), 0);
    struct Case {
        const char* what;
        DirNode* node;
        bool flagBefore;
        bool entered;
        bool flagAfter;
    };
    const Case cases[] = {
        {"there, flag clear", FindNode(TreeRoot, "M1"), false, true, false},
        {"there, flag set", FindNode(TreeRoot, "M1"), true, true, true},
        {"gone on disk", deep, false, false, true},
        {"no node", nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        ChangeToNodeFailed = c.flagBefore;
        EXPECT_EQ(ChangeToNode(c.node), c.entered) << c.what;
        EXPECT_EQ(ChangeToNodeFailed, c.flagAfter) << c.what;
    }
    // Every step is still taken: the way stops one short of the lost one.
    ChangeToNode(deep);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\ALPHA\\INNER");
}

TEST_F(ScannerTest, EnsurePathInTreeAddsNewDirectoriesAndStores) {
    ScanDrive();
    SaveTree();
    MakeDirs({"mid/m1/new", "mid/m1/new/newer"});
    EnsurePathInTree("C:\\MID\\M1\\NEW\\NEWER");
    DirNode* newer = FindNode(TreeRoot, "NEWER");
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(NodePath(newer), "C:\\MID\\M1\\NEW\\NEWER");
    EXPECT_EQ(gView.level, 5);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), WriteNodeRecords(TreeRoot));

    // The root path changes nothing.
    DirNode* before = TreeRoot;
    EnsurePathInTree("C:\\");
    EXPECT_EQ(TreeRoot, before);
    EXPECT_EQ(gView.level, 1);
    EXPECT_EQ(gView.row, 1);
}

TEST_F(ScannerTest, EnsurePathInTreeStopsWhenARescanDoesNotHelp) {
    ScanDrive();
    // Neither path exists, so no rescan can bring them in: the walk must end
    // at the deepest node found.
    EnsurePathInTree("C:\\MID\\GONE\\DEEPER");
    EXPECT_EQ(gView.level, 2);
    EnsurePathInTree("C:\\NOWHERE");
    EXPECT_EQ(gView.level, 1);
    EXPECT_EQ(OutlineOf(TreeRoot), full_);
}

}  // namespace
