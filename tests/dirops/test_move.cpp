// Alt+M, the move of a marked directory, and the platform's rename of a
// directory into another parent, on a temporary drive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "describe/describe.h"
#include "dirops/dirops.h"
#include "platform/internal.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

class MoveTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeDirs({"a", "a/x", "a/x/deep", "a/y", "a/z", "b", "b/keep", "c"});
        WriteHostFile("a/top.txt", "top");
        WriteHostFile("a/y/inner.txt", "inner");
        WriteHostFile("b/keep/k.txt", "k");
        Scan();
    }
    void Scan() { ScanToMainScreen(true); }
    // Sets the global directly instead of going through ToggleMark, so the cursor need not visit
    // the directory first. It has to follow a scan, because the node belongs to that scan's tree.
    void Mark(const std::string& path) { MarkedNode = NodeAt(path); }

    // The tree that SetUp's directories give after a scan; the files written there do not appear
    // in it.
    const std::vector<std::string> outline_ = {"A", " X", "  DEEP", " Y", " Z", "B", " KEEP", "C"};
};

TEST_F(MoveTest, IntoASiblingInOneRenameWithSubtreeReversed) {
    // On disk but not in the tree: the rescan before the move brings it in.
    MakeDirs({"a/w"});
    // Mode and time are set after a/w is made, because adding an entry to a directory updates its
    // modification time.
    chmod(Host("a").c_str(), 0750);
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimes(Host("a").c_str(), times);
    struct stat before {};
    ASSERT_EQ(stat(Host("a").c_str(), &before), 0);

    Mark("C:\\A");
    PlaceCursor("C:\\C");
    // No key is queued: a move that succeeds reads none.
    MoveDirectory();

    EXPECT_FALSE(HostExists("a"));
    EXPECT_EQ(ReadHostFile("c/a/top.txt"), "top");
    EXPECT_EQ(ReadHostFile("c/a/y/inner.txt"), "inner");
    EXPECT_TRUE(HostExists("c/a/w"));
    EXPECT_TRUE(HostExists("c/a/x/deep"));
    // The same directory, renamed: its inode, mode and times came along.
    struct stat after {};
    ASSERT_EQ(stat(Host("c/a").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    EXPECT_EQ(after.st_mtime, 1000000000);

    // A becomes C's first child. Its own children come out in the reverse of their rescanned
    // order, so W, X, Y, Z turn into Z, Y, X, W, while DEEP stays below X.
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"B", " KEEP", "C", " A", "  Z", "  Y", "  X", "   DEEP", "  W"}));
    EXPECT_EQ(MarkedNode, nullptr);
    EXPECT_EQ(NodePath(gView.current), "C:\\C");
    // C stood on row 5 while A's subtree filled rows 1 to 3 and B row 4. With A now below it, only
    // B's row is left above, so the cursor has to move to row 2.
    EXPECT_EQ(gView.row, 2);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");
    // The size is checked at the moved directory and again two levels down, so that resetting the
    // top node alone would not pass.
    EXPECT_EQ(FindNode(TreeRoot, "A")->size, -1);
    EXPECT_EQ(FindNode(TreeRoot, "DEEP")->size, -1);
    EXPECT_TRUE(TreeFileCurrent());
    EXPECT_TRUE(Shown(13, "Moving directory"));
}

TEST_F(MoveTest, IntoTheRootBecomesItsFirstChild) {
    Mark("C:\\B\\KEEP");
    PlaceCursor("C:\\");
    MoveDirectory();
    EXPECT_EQ(ReadHostFile("keep/k.txt"), "k");
    EXPECT_FALSE(HostExists("b/keep"));
    // KEEP goes in front of A although A sorts before it: a moved directory is linked in as the
    // first child, not in name order.
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"KEEP", "A", " X", "  DEEP", " Y", " Z", "B", "C"}));
    EXPECT_EQ(gView.current, TreeRoot);
    EXPECT_TRUE(TreeFileCurrent());
}

// Checks that refuse before anything changes.
TEST_F(MoveTest, RefusalsChangeNothing) {
    struct Row {
        const char* what;
        std::string mark;  // empty: nothing marked
        std::string cursor;
        std::string message;  // empty: none, and no key read
        // These refusals leave the mark alone, so the user can choose another destination without
        // marking again. Refusals that come later in the move clear it, as the tests below expect.
        bool markKept;
    };
    // In the last row X already lies in A, so there is nothing to do: no message, no key read, and
    // the mark stays.
    const Row rows[] = {
        {"the root", "C:\\", "C:\\B", "Root directory can not be moved", true},
        {"nothing marked", "", "C:\\B", "You have not selected a directory to move", false},
        {"onto itself", "C:\\A", "C:\\A", "Can not move to a child directory", true},
        {"below itself", "C:\\A", "C:\\A\\X\\DEEP", "Can not move to a child directory", true},
        {"into its own parent", "C:\\A\\X", "C:\\A", "", true},
    };
    // One snapshot serves the whole table, since no row may change the disk.
    const std::set<std::string> disk = HostEntries();
    for (const Row& r : rows) {
        MarkedNode = r.mark.empty() ? nullptr : NodeAt(r.mark);
        DirNode* mark = MarkedNode;
        PlaceCursor(r.cursor);
        // Two rows in succession expect the same text, so the screen is drawn afresh to keep an
        // earlier message from passing for a new one.
        DrawMainScreen();
        // A message waits for one key. Without a message the key would stay in the queue and fail
        // the PendingKeys check.
        if (!r.message.empty()) PushKeys({'x'});
        MoveDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        if (!r.message.empty()) {
            EXPECT_TRUE(Shown(13, r.message)) << r.what << ": " << RowText(13);
        }
        EXPECT_EQ(MarkedNode, r.markKept ? mark : nullptr) << r.what;
        EXPECT_EQ(HostEntries(), disk) << r.what;
        EXPECT_EQ(OutlineOf(TreeRoot), outline_) << r.what;
        EXPECT_EQ(NodePath(gView.current), r.cursor) << r.what;
    }
}

// A mark on a node that has left the tree names nothing to move: the disk
// and the tree stay, the links of the old node are not followed.
TEST_F(MoveTest, StaleMarkIsNotMoved) {
    struct Row {
        const char* what;
        std::string mark;
        // Runs after the mark is set and takes the marked node out of the tree.
        std::function<void()> stale;
        std::vector<std::string> outline;  // after the mark went stale
        const char* message;
        bool markCleared = true;  // by the change that took the node out
    };
    // The outcome depends on how the node left. After DeleteDirectory or RemoveTree the message
    // says that the source does not exist; a node replaced by a rescan or merely unlinked counts
    // as nothing selected. The rescan row keeps the same outline because Y is still on disk and
    // gets a new node, which the mark does not point to.
    const Row rows[] = {
        {"dropped by a rescan", "C:\\A\\Y", [] { RescanSubtree(FindNode(TreeRoot, "A")); },
         outline_, "You have not selected a directory to move"},
        {"unlinked, its own links left as they were", "C:\\A\\Y",
         [] {
             // Y lies between X and Z, so both neighbours exist. Only their links change; Y still
             // points to them, and following those links from the mark would lead back into the
             // tree.
             DirNode* y = FindNode(TreeRoot, "Y");
             y->prev->next = y->next;
             y->next->prev = y->prev;
         },
         {"A", " X", "  DEEP", " Z", "B", " KEEP", "C"}, "You have not selected a directory to move", false},
        {"deleted", "C:\\C",
         [this] {
             PlaceCursor("C:\\C");
             DeleteDirectory();
         },
         {"A", " X", "  DEEP", " Y", " Z", "B", " KEEP"}, "Source directory does not exist"},
        {"removed with its subtree", "C:\\A\\X\\DEEP",
         [this] {
             PlaceCursor("C:\\A\\X");
             // Answers the question RemoveTree asks before it removes X together with DEEP.
             PushKeys({'y'});
             RemoveTree();
         },
         {"A", " Y", " Z", "B", " KEEP", "C"}, "Source directory does not exist"},
    };
    for (const Row& r : rows) {
        ReleaseHeap(HeapMark);
        Scan();
        Mark(r.mark);
        r.stale();
        // Makes sure the mark went stale in the intended way before the move is tried; otherwise
        // the checks below would prove nothing.
        ASSERT_EQ(OutlineOf(TreeRoot), r.outline) << r.what;
        EXPECT_EQ(MarkedNode == nullptr, r.markCleared) << r.what;
        // Taken after the stale step, which may itself delete directories; only what MoveDirectory
        // does is to be measured.
        const std::set<std::string> disk = HostEntries();
        PlaceCursor("C:\\B");
        PushKeys({'x'});
        MoveDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_TRUE(Shown(13, r.message)) << r.what;
        // This holds for the unlinked row too, where the mark was still set until MoveDirectory
        // found that its node was not in the tree.
        EXPECT_EQ(MarkedNode, nullptr) << r.what;
        EXPECT_EQ(HostEntries(), disk) << r.what;
        EXPECT_EQ(OutlineOf(TreeRoot), r.outline) << r.what;
        // Puts back what the deleting rows took away, so that the next scan finds the directories
        // its row needs.
        if (!HostExists("c")) MakeDirs({"c"});
        if (!HostExists("a/x")) MakeDirs({"a/x", "a/x/deep"});
    }
}

// A mark that a command took out of the tree on purpose, or that the user
// changed since, is no mark at all, even once its directory has gone.
TEST_F(MoveTest, ForgottenMarkSaysNothingIsSelected) {
    struct Row {
        const char* what;
        std::function<void()> run;  // with C:\A\Y marked
    };
    const Row rows[] = {
        {"hidden, then removed from the disk",
         [this] {
             PlaceCursor("C:\\A\\Y");
             HideDirectory();
             RemoveHostTree(Host("a/y"));
         }},
        {"its parent's subdirectories hidden",
         [this] {
             PlaceCursor("C:\\A");
             HideSubdirectories();
             RemoveHostTree(Host("a/y"));
         }},
        {"gone at a rescan of its parent",
         [this] {
             RemoveHostTree(Host("a/y"));
             PlaceCursor("C:\\A");
             // Read by RescanDirectory. The PendingKeys check after run confirms that it was used
             // up before the key for the message is queued.
             PushKeys({13});
             RescanDirectory();
         }},
        {"gone when the cursor reached it",
         [this] {
             PlaceCursor("C:\\A\\Y");
             RemoveHostTree(Host("a/y"));
             CheckCursorDirectory();
         }},
        {"deleted, then another directory marked and unmarked",
         [this] {
             PlaceCursor("C:\\A\\Y");
             // Every earlier row has removed a/y, so here it is the empty directory the loop made
             // again, and no key is queued for its removal.
             RemoveTree();
             EXPECT_FALSE(HostExists("a/y"));
             PlaceCursor("C:\\C");
             // Marks C and unmarks it again. The earlier deletion must be forgotten with that: the
             // message is that nothing is selected, not that the source does not exist, as it is
             // right after a deletion.
             ToggleMark();
             ToggleMark();
         }},
    };
    for (const Row& r : rows) {
        ReleaseHeap(HeapMark);
        // Each row may remove a/y, so it is made again before the scan; otherwise there would be
        // no node to mark.
        if (!HostExists("a/y")) MakeDirs({"a/y"});
        Scan();
        Mark("C:\\A\\Y");
        r.run();
        ASSERT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_EQ(MarkedNode, nullptr) << r.what;
        PlaceCursor("C:\\B");
        PushKeys({'x'});
        MoveDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_TRUE(Shown(13, "You have not selected a directory to move")) << r.what << ": " << RowText(13);
    }
}

// The destination cannot take the directory: both stay where they are, the
// mark is gone and the cursor is on the destination.
TEST_F(MoveTest, DestinationRefusesTheDirectory) {
    struct Row {
        const char* what;
        std::function<void()> prepare;
    };
    // The names clash on the drive even where the host keeps them apart: Keep and KEEP are two
    // names to a case-sensitive file system but the same DOS name.
    const Row rows[] = {
        {"a directory of that name in another case", [this] { MakeDirs({"c/Keep"}); }},
        {"a file of that name", [this] { WriteHostFile("c/KEEP", "file"); }},
        {"a read-only destination", [this] { chmod(Host("c").c_str(), 0555); }},
    };
    for (const Row& r : rows) {
        // Starts each row with an empty, writable c, whatever the row before put there.
        RemoveHostTree(Host("c"));
        ASSERT_EQ(mkdir(Host("c").c_str(), 0755), 0);
        r.prepare();
        ReleaseHeap(HeapMark);
        Scan();
        // Outline and disk are recorded after prepare and the scan, so the obstacle itself belongs
        // to the state that must stay unchanged.
        const std::vector<std::string> outline = OutlineOf(TreeRoot);
        const std::set<std::string> disk = HostEntries();
        Mark("C:\\B\\KEEP");
        PlaceCursor("C:\\C");
        PushKeys(kAnswer);
        MoveDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_TRUE(Shown(13, "Couldn't create new directory")) << r.what << ": " << RowText(13);
        EXPECT_EQ(HostEntries(), disk) << r.what;
        EXPECT_EQ(OutlineOf(TreeRoot), outline) << r.what;
        EXPECT_EQ(MarkedNode, nullptr) << r.what;
        EXPECT_EQ(NodePath(gView.current), "C:\\C") << r.what;
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
        // Gives back the write permission that the read-only row takes away; for the other rows
        // the mode stays the same.
        chmod(Host("c").c_str(), 0755);
    }
}

// What the drive does not see, or would no longer see at the new place,
// would go along with the one rename: such a move is refused whole.
TEST_F(MoveTest, MoveThatWouldCarryWhatTheDriveCannotSeeIsRefused) {
    // The DOS path "C:\\C\\DDDDDDDDDDDD\\..." of exactly `length` bytes, made.
    auto deep = [this](size_t length) {
        // The path starts with the 4 bytes of C:\C, and a full step adds a backslash and 12
        // letters, 13 bytes in all. For 244, 18 steps reach 238 and a last name of 5 letters fills
        // the rest. The lengths used here, 238, 244 and 245, never leave a single byte over, which
        // would make the last name empty.
        std::string host = "c", dos = "C:\\C";
        while (dos.size() < length) {
            const size_t name = std::min<size_t>(12, length - dos.size() - 1);
            host += "/" + std::string(name, 'd');
            dos += "\\" + std::string(name, 'D');
            MakeDirs({host});
        }
        return dos;
    };
    struct Row {
        const char* what;
        std::function<std::string()> prepare;  // the destination
        bool moves;
    };
    // The path limit shows in the sums: 245 and the 11 bytes of \KEEP\K.TXT make 256 and are
    // refused, while 244 makes 255 and moves.
    const Row rows[] = {
        {"another drive's root inside it",
         [this] {
             MakeDirs({"b/keep/dd"});
             MapDrive('D', Host("b/keep/dd"));
             return std::string("C:\\C");
         },
         false},
        {"a mount point inside it",
         [this] {
             MakeDirs({"b/keep/mnt"});
             // Only the mount table is set; nothing is really mounted, so this row needs no
             // special rights.
             SetMountPointsForTest({Host("b/keep/mnt")});
             return std::string("C:\\C");
         },
         false},
        // KEEP\K.TXT is 11 bytes below the destination.
        {"a file past the path limit", [&] { return deep(245); }, false},
        {"a file just at the path limit", [&] { return deep(244); }, true},
        {"a subdirectory past the path limit",
         [&] {
             // \KEEP\SUBDIRECTORY adds 18 bytes, and 238 and 18 make 256. K.TXT would end at 249,
             // so here the directory alone breaks the limit.
             MakeDirs({"b/keep/subdirectory"});
             return deep(238);
         },
         false},
    };
    for (const Row& r : rows) {
        RemoveHostTree(Host("c"));
        RemoveHostTree(Host("b/keep"));
        MakeDirs({"c", "b/keep"});
        WriteHostFile("b/keep/k.txt", "k");
        // Drops the D: mapping that the first row made, then maps C: again, so that no row
        // inherits another's drives.
        ResetDrives();
        MapDrive('C', root_);
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        // Has to run before the scan: the destination it makes must be in the tree for PlaceCursor
        // to reach it.
        const std::string destination = r.prepare();
        ReleaseHeap(HeapMark);
        Scan();
        const std::set<std::string> disk = HostEntries();
        Mark("C:\\B\\KEEP");
        PlaceCursor(destination);
        // Only a refusal shows a message that waits for a key.
        if (!r.moves) PushKeys(kAnswer);
        MoveDirectory();
        EXPECT_EQ(MarkedNode, nullptr) << r.what;
        EXPECT_EQ(NodePath(gView.current), destination) << r.what;
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
        if (r.moves) {
            EXPECT_FALSE(HostExists("b/keep")) << r.what;
            EXPECT_EQ(FindNode(TreeRoot, "KEEP")->parent, gView.current) << r.what;
            continue;
        }
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_TRUE(Shown(13, "Couldn't create new directory")) << r.what << ": " << RowText(13);
        EXPECT_EQ(HostEntries(), disk) << r.what;
        EXPECT_EQ(FindNode(TreeRoot, "KEEP")->parent, FindNode(TreeRoot, "B")) << r.what;
    }
}

TEST_F(MoveTest, StoppedRescanMovesNothing) {
    Mark("C:\\A");
    PlaceCursor("C:\\C");
    const std::set<std::string> disk = HostEntries();
    // Esc at the first entry of the rescan, then YES to stop it.
    PushKeys({27, -10, 'y'});
    // The move begins with a rescan of the marked directory. Stopping that rescan gives up the
    // whole move, because the tree may then no longer show all that would go along.
    MoveDirectory();
    EXPECT_TRUE(ScanCancelled);
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(HostEntries(), disk);
    // The stopped rescan did not enter X again: DEEP is missing until the
    // next rescan, and A stays where it is.
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"A", " X", " Y", " Z", "B", " KEEP", "C"}));
    EXPECT_EQ(MarkedNode, nullptr);
    EXPECT_EQ(NodePath(gView.current), "C:\\C");
    EXPECT_TRUE(TreeFileCurrent());
}

TEST_F(MoveTest, SourceOrDestinationGoneFromDisk) {
    struct Row {
        const char* what;
        std::string gone;  // host directory removed behind the tree's back
        std::string message;
    };
    const Row rows[] = {
        {"destination", "c", "Destination directory does not exist"},
        {"source", "b/keep", "Source directory does not exist"},
    };
    for (const Row& r : rows) {
        ReleaseHeap(HeapMark);
        Scan();
        Mark("C:\\B\\KEEP");
        PlaceCursor("C:\\C");
        // Neither the source nor the destination, so the check at the end shows that the move
        // brings back the current directory it found.
        ASSERT_EQ(ChangeDirectory("C:\\A"), kDosOk);
        RemoveHostTree(Host(r.gone));
        const std::set<std::string> disk = HostEntries();
        PushKeys({'x'});
        MoveDirectory();
        EXPECT_TRUE(Shown(13, r.message)) << r.what << ": " << RowText(13);
        EXPECT_EQ(HostEntries(), disk) << r.what;
        // The directory that vanished is still in the tree: this refusal reports it but does not
        // take its node out.
        EXPECT_EQ(OutlineOf(TreeRoot), outline_) << r.what;
        EXPECT_EQ(MarkedNode, nullptr) << r.what;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\A") << r.what;
        // Restores the directory so that the next row's scan finds it.
        MakeDirs({r.gone});
    }
}

class MoveRenameTest : public AppTest {};

TEST_F(MoveRenameTest, DirectoryIntoAnotherParent) {
    MakeDirs({"a", "a/sub", "b", "Long Dir", "c", "c/long dir"});
    ASSERT_EQ(ChangeDirectory("C:\\A\\SUB"), kDosOk);
    // The current path runs through the moved directory and follows it.
    EXPECT_EQ(RenameEntry("C:\\A", "C:\\B\\A"), kDosOk);
    EXPECT_TRUE(HostExists("b/a/sub"));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\B\\A\\SUB");
    EXPECT_EQ(CurrentHostDirectory(), Host("b/a/sub"));
    // Leaves the moved directory, so the current path no longer runs through B while the rows
    // below try to rename it.
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);

    // The host name contains a space and has a different name on the drive. Cutting the first 3
    // bytes, C:\, from the path leaves that name for use below another parent.
    std::string alias = *DosPathOfHost(Host("Long Dir"));
    struct Row {
        const char* what;
        std::string from, to;
        int rc;
    };
    // The order matters: the last row really moves Long Dir away, and the row before it needs it
    // still in the root. That row is refused because the directory would keep its host name and
    // stand beside c/long dir.
    const Row rows[] = {
        {"into itself", "C:\\B", "C:\\B\\B", kAccessDenied},
        {"below itself", "C:\\B", "C:\\B\\A\\SUB\\B", kAccessDenied},
        {"onto a host name that differs only in case", alias, "C:\\C\\" + alias.substr(3), kAccessDenied},
        {"a kept host name", alias, "C:\\B\\" + alias.substr(3), kDosOk},
    };
    for (const Row& r : rows) EXPECT_EQ(RenameEntry(r.from, r.to), r.rc) << r.what;
    // The target was given by its DOS name, yet the directory keeps its long host name in the new
    // parent.
    EXPECT_TRUE(HostExists("b/Long Dir"));
    EXPECT_TRUE(HostExists("c/long dir"));
}

TEST_F(MoveRenameTest, WriteProtectedDriveRefuses) {
    std::string d = MapExtraDrive('D', true);
    // Made through the host path, which the drive's write protection does not cover; it applies to
    // calls that go through the drive, such as RenameEntry.
    ASSERT_EQ(mkdir((d + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/b").c_str(), 0755), 0);
    EXPECT_EQ(RenameEntry("D:\\A", "D:\\B\\A"), kWriteProtected);
    EXPECT_TRUE(fs::is_directory(d + "/a"));
}

}  // namespace
