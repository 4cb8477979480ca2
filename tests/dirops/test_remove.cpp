// Delete directory (F8), remove tree (Alt+F8) and the DESCRIPT.ION filter
// on a temporary drive with scripted keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/core.h"
#include "dirops/dirops.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

// Runs the removal commands on a host directory posing as drive C: and compares what is left on
// the host, in the node tree under TreeRoot, in the stored tree file and in DESCRIPT.ION. SetUp
// builds the drive, then a test adds files, places the cursor, pushes keys and calls the command.
// A command that waits for a key when the script is empty throws KeyScriptExhausted, and the box
// it was showing can then be read from the screen. After such an aborted run a test normally calls
// Fresh, prepares the same files again and repeats the command with the answer scripted.
class RemovalFixture : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        Fresh();
    }
    // The fixture drive again from nothing: directories, scanned and stored
    // tree, cursor on the root, a search text left from before.
    void Fresh() {
        // Reads dirs_ at the time of the call, so a test can put other directories into dirs_ and
        // call Fresh again to get a different drive.
        FreshDrive(dirs_);
        Rescan();
    }
    void Rescan() {
        // A failed ASSERT leaves only this helper, not the test that called it; the test would go
        // on with the old tree.
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        ScanDrive();
        SaveTree();
        // Set after the scan, so that the cursor points to a node of the tree just read and not to
        // one of the tree before it.
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        // Must not be empty: EmptyDirectoryGoesWithoutAQuestion checks that the removal clears it.
        SearchBuffer = "DO";
        DrawMainScreen();
    }
    // Hidden is kept in an extended attribute; where the file system has
    // none the bit is dropped, so the tests ask the disk first.
    bool HiddenBitKept() {
        WriteHostFile("probe", "x");
        SetAttributes("C:\\PROBE", kAttrHidden | kAttrArchive);
        // Starts at 0, so a read that sets nothing counts as a bit that was not kept.
        uint8_t attr = 0;
        GetAttributes("C:\\PROBE", attr);
        EraseFile("C:\\PROBE");
        return attr & kAttrHidden;
    }

    // Host paths in lower case, parents before their children. Not const, because
    // CursorGoesToTheParentAndStaysOnScreen replaces the list.
    std::vector<std::string> dirs_ = {"docs", "docs/old", "empty", "games", "games/chess", "music"};
    // What OutlineOf gives for the default dirs_: upper case, one leading space for each level
    // below the root's children, the root itself left out. Change both lists together.
    const std::vector<std::string> outline_ = {"DOCS", " OLD", "EMPTY", "GAMES", " CHESS", "MUSIC"};
};

// The three empty classes add no state; they only give the tests separate suite names over one
// fixture.
class DeleteTest : public RemovalFixture {};
class RemoveTreeTest : public RemovalFixture {};
class DescriptionLineTest : public RemovalFixture {};

TEST_F(DeleteTest, EmptyDirectoryGoesWithoutAQuestion) {
    PlaceCursor("C:\\EMPTY");
    DeleteDirectory();  // no keys: a question would run out of them
    EXPECT_FALSE(HostExists("empty"));
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " OLD", "GAMES", " CHESS", "MUSIC"}));
    EXPECT_EQ(gView.current, TreeRoot);
    EXPECT_EQ(gView.level, 1);
    EXPECT_EQ(gView.row, 1);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");
    EXPECT_EQ(SearchBuffer, "");
    // A first child shares its parent's row: DOCS and OLD are on row 1, EMPTY on 2, GAMES on 3.
    // Without EMPTY, GAMES moves up to row 2.
    int32_t level = 0, row = 0;
    NodePosition(FindNode(TreeRoot, "GAMES"), level, row);
    EXPECT_EQ(row, 2);  // the next sibling took the removed node's row
    EXPECT_TRUE(TreeFileCurrent());
}

TEST_F(DeleteTest, AsksThenRemovesEverythingInside) {
    // A lambda, because Fresh wipes the drive between the two runs and the same contents are
    // needed again.
    auto fill = [this] {
        WriteHostFile("music/song.mp3", "la");
        WriteHostFile("music/.playlist", "hidden by its dot");
        WriteHostFile("music/locked", "read-only");
        chmod(Host("music/locked").c_str(), 0444);
        // Made after the scan, so MUSIC still has no child nodes. F8 refuses subdirectories by the
        // tree, as with DOCS below, and therefore asks here instead of refusing, then has to empty
        // directories the tree does not know.
        MakeDirs({"music/.cache", "music/untracked"});  // not in the tree
        WriteHostFile("music/untracked/x", "x");
        WriteHostFile("music/.cache/y", "y");
        PlaceCursor("C:\\MUSIC");
    };
    fill();
    // With no key scripted the command stops at its question, leaving the box on the screen for
    // the two checks that follow.
    EXPECT_THROW(DeleteDirectory(), KeyScriptExhausted);
    EXPECT_TRUE(Shown(11, " Delete Directory "));
    EXPECT_TRUE(Shown(13, "Do you wish to delete directory?"));

    Fresh();
    fill();
    PushKeys({'y'});
    DeleteDirectory();
    // Together with no exception thrown, this shows that the command read exactly one key.
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_FALSE(HostExists("music"));
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " OLD", "EMPTY", "GAMES", " CHESS"}));
    EXPECT_EQ(gView.current, TreeRoot);
    EXPECT_TRUE(TreeFileCurrent());
}

// The refusals and the answers that keep everything.
TEST_F(DeleteTest, RefusalsAndNoKeepEverything) {
    struct Row {
        const char* what;
        void (*command)();
        std::string cursor;
        std::vector<int> keys;
        std::string message;  // empty: none
    };
    // DOCS is refused by F8 because of OLD, while Alt+F8 on the same directory gets as far as the
    // question. Rows without a message reach the question and answer it with no in three ways.
    const Row rows[] = {
        {"F8 on the root", DeleteDirectory, "C:\\", {}, "Root directory can not be deleted"},
        {"Alt+F8 on the root", RemoveTree, "C:\\", {}, "Root directory can not be deleted"},
        {"F8 with subdirectories", DeleteDirectory, "C:\\DOCS", {}, "The directory contains subdirectories"},
        {"NO", RemoveTree, "C:\\DOCS", {'n'}, ""},
        {"Esc", DeleteDirectory, "C:\\MUSIC", {27}, ""},
        {"Enter on the preselected NO", DeleteDirectory, "C:\\MUSIC", {13}, ""},
    };
    for (const Row& r : rows) {
        Fresh();
        WriteHostFile("music/song", "la");
        WriteHostFile("descript.ion", "MUSIC tunes\r\nDOCS papers\r\n");
        PlaceCursor(r.cursor);
        // Rows with a message run twice: first without keys, to read the message while it is up,
        // then on a new drive with the key that closes it.
        if (!r.message.empty()) {
            EXPECT_THROW(r.command(), KeyScriptExhausted) << r.what;
            EXPECT_TRUE(Shown(13, r.message)) << r.what << ": " << RowText(13);
            Fresh();
            WriteHostFile("music/song", "la");
            WriteHostFile("descript.ion", "MUSIC tunes\r\nDOCS papers\r\n");
            PlaceCursor(r.cursor);
        }
        // Taken after the setup and before the command, so it includes the files this row added.
        std::set<std::string> before = HostEntries();
        PushKeys(r.keys);
        if (!r.message.empty()) PushKeys(kAnswer);
        r.command();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_EQ(HostEntries(), before) << r.what;
        // The entry set holds paths, not contents, so a rewritten descript.ion would go unnoticed
        // without this check.
        EXPECT_EQ(ReadHostFile("descript.ion"), "MUSIC tunes\r\nDOCS papers\r\n") << r.what;
        EXPECT_EQ(OutlineOf(TreeRoot), outline_) << r.what;
        EXPECT_EQ(NodePath(gView.current), r.cursor) << r.what;
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
    }
}

// Removals that fail part-way: what went stays gone, the tree, the stored
// tree and DESCRIPT.ION stay as they were.
TEST_F(RemoveTreeTest, FailuresPartWay) {
    std::string otherDrive;
    struct Row {
        const char* what;
        void (*command)();
        // These lambdas capture the fixture, so they cannot be plain function pointers as command
        // is.
        std::function<void()> prepare;
        std::vector<int> keys;
        std::vector<std::string> gone;  // host entries removed before the failure
    };
    // Removing an entry needs write permission on the directory that holds it, so mode 0555 on a
    // directory protects what is inside. The rows rely on running as a user bound by mode bits;
    // root would get past them. OLD is empty and raises no question, hence its empty key list.
    const Row rows[] = {
        {"a file in a read-only directory", DeleteDirectory,
         [&] {
             WriteHostFile("music/song", "la");
             chmod(Host("music").c_str(), 0555);
             PlaceCursor("C:\\MUSIC");
         },
         {'y'}, {}},
        {"the directory in a read-only parent", DeleteDirectory,
         [&] {
             chmod(Host("docs").c_str(), 0555);
             PlaceCursor("C:\\DOCS\\OLD");
         },
         {}, {}},
        {"a read-only subdirectory deep down", RemoveTree,
         [&] {
             WriteHostFile("games/a", "first in search order");
             MakeDirs({"games/chess/ro"});
             WriteHostFile("games/chess/ro/f", "stays");
             chmod(Host("games/chess/ro").c_str(), 0555);
             PlaceCursor("C:\\GAMES");
         },
         {'y'}, {"games/a"}},
        // Another drive's root inside the tree: the listing does not show
        // it, the directory holding it is never emptied.
        {"another drive's root deep down", RemoveTree,
         [&] {
             WriteHostFile("games/a", "first in search order");
             MakeDirs({"games/chess/d"});
             WriteHostFile("games/chess/d/data", "drive D");
             MapDrive('D', Host("games/chess/d"));
             Rescan();
             PlaceCursor("C:\\GAMES");
         },
         {'y'}, {"games/a"}},
        {"another drive's root right inside", DeleteDirectory,
         [&] {
             // D's root is hidden from the tree, so F8 does not refuse MUSIC for having a
             // subdirectory. Nothing at all is expected to go here, not even song, while in the
             // row above games/a is already gone.
             MakeDirs({"music/d"});
             WriteHostFile("music/d/data", "drive D");
             WriteHostFile("music/song", "la");
             // Mapped before Rescan, so that the scan leaves this directory out and the outline
             // stays the default one.
             MapDrive('D', Host("music/d"));
             Rescan();
             PlaceCursor("C:\\MUSIC");
         },
         {'y'}, {}},
    };
    for (const Row& r : rows) {
        Fresh();
        WriteHostFile("descript.ion", "MUSIC tunes\r\nOLD aged\r\nGAMES fun\r\n");
        r.prepare();
        PushKeys(r.keys);
        EXPECT_THROW(r.command(), KeyScriptExhausted) << r.what;
        EXPECT_TRUE(Shown(13, "Error occured deleting directory")) << r.what << ": " << RowText(13);

        Fresh();
        WriteHostFile("descript.ion", "MUSIC tunes\r\nOLD aged\r\nGAMES fun\r\n");
        r.prepare();
        // Worked out from the disk after prepare, less the entries listed in gone. For the
        // read-only subdirectory only games/a disappears; chess, ro and f must all still be there.
        std::set<std::string> expected = HostEntries();
        for (const std::string& g : r.gone) expected.erase(g);
        // The node itself is compared later, not its path: a failed removal must neither move the
        // cursor nor replace the node. It has to be read after prepare, which places the cursor
        // and may rescan.
        const DirNode* cursor = gView.current;
        // Order matters: the answer to the question comes first, then the key that closes the
        // error box.
        PushKeys(r.keys);
        PushKeys(kAnswer);
        r.command();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_EQ(HostEntries(), expected) << r.what;
        EXPECT_EQ(ReadHostFile("descript.ion"), "MUSIC tunes\r\nOLD aged\r\nGAMES fun\r\n") << r.what;
        // Holds for all rows, since directories made by prepare are either created after the scan
        // or are another drive's root, which the scan skips.
        EXPECT_EQ(OutlineOf(TreeRoot), outline_) << r.what;
        EXPECT_EQ(gView.current, cursor) << r.what;
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
    }
}

TEST_F(RemoveTreeTest, TakesHiddenAndReadOnlyEntriesButNoLinkTarget) {
    // Lies outside the fixture drive, so only a removal that follows a link can reach it.
    std::string outside = exeDir_ + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    WriteHostFile(outside + "/keep", "not ours");
    auto fill = [&] {
        WriteHostFile("games/.hidden", "dot file");
        WriteHostFile("games/locked", "read-only");
        chmod(Host("games/locked").c_str(), 0444);
        // Not in the tree, as no scan follows; the removal has to find these directories on the
        // disk.
        MakeDirs({"games/chess/.git", "games/chess/.git/objects"});
        WriteHostFile("games/chess/.git/objects/o", "o");
        chmod(Host("games/chess/.git/objects/o").c_str(), 0444);
        // The link must go as an entry of its own. If the removal entered dirlink as a directory,
        // it would delete outside/keep, which is read back at the end.
        ASSERT_EQ(symlink(outside.c_str(), Host("games/dirlink").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/keep").c_str(), Host("games/chess/filelink").c_str()), 0);
        PlaceCursor("C:\\GAMES");
    };
    fill();
    PushKeys({'y'});
    RemoveTree();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_FALSE(HostExists("games"));
    EXPECT_EQ(ReadHostFile(outside + "/keep"), "not ours");
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " OLD", "EMPTY", "MUSIC"}));
    EXPECT_EQ(gView.current, TreeRoot);
    EXPECT_TRUE(TreeFileCurrent());
}

TEST_F(DeleteTest, DirectoryGoneFromDiskAsksThenUnlinks) {
    // The cursor is put on the node while the tree still has it; then the host directory goes
    // without the tree being told.
    auto prepare = [this] {
        WriteHostFile("descript.ion", "MUSIC tunes\r\nGAMES fun\r\n");
        PlaceCursor("C:\\MUSIC");
        RemoveHostTree(Host("music"));
    };
    prepare();
    // Unlike an empty directory, one that is missing from the disk does bring up the question.
    EXPECT_THROW(DeleteDirectory(), KeyScriptExhausted);
    EXPECT_TRUE(Shown(13, "Do you wish to delete directory?"));

    Fresh();
    prepare();
    PushKeys({'y'});
    DeleteDirectory();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " OLD", "EMPTY", "GAMES", " CHESS"}));
    EXPECT_EQ(ReadHostFile("descript.ion"), "GAMES fun\r\n");
    EXPECT_EQ(gView.current, TreeRoot);
    EXPECT_TRUE(TreeFileCurrent());
}

TEST_F(DeleteTest, CursorGoesToTheParentAndStaysOnScreen) {
    dirs_ = {"big"};
    // Adding 100 gives every name three digits, B101 to B130, so order by name is also order by
    // number. Thirty rows are more than a 25-line screen holds, which forces scrolling.
    for (int i = 1; i <= 30; ++i) dirs_.push_back("big/b" + std::to_string(100 + i));
    Fresh();
    DirNode* big = FindNode(TreeRoot, "BIG");

    // A first child removed: its next sibling takes its row.
    PlaceCursor("C:\\BIG\\B101");
    DeleteDirectory();
    // Unlinking the first child must change two links: the parent's firstChild and the prev of the
    // new first child, which becomes null.
    EXPECT_EQ(NodeName(big->firstChild), "B102");
    EXPECT_EQ(big->firstChild->prev, nullptr);
    EXPECT_EQ(gView.current, big);

    // The last child, far below its parent: the view scrolls back so that
    // the parent's row is the first row shown.
    PlaceCursor("C:\\BIG\\B130");
    // Makes sure the view really has scrolled; otherwise the topRow check after the removal would
    // pass without proving anything.
    ASSERT_GT(gView.topRow, 1);
    DeleteDirectory();
    EXPECT_EQ(gView.current, big);
    // BIG is the root's first child and shares its row, so the parent's row is 1.
    EXPECT_EQ(gView.row, 1);
    EXPECT_EQ(gView.topRow, 1);
    std::vector<std::string> names;
    for (DirNode* c = big->firstChild; c; c = c->next) names.push_back(std::string(NodeName(c)));
    // Thirty directories less B101 and B130.
    ASSERT_EQ(names.size(), 28u);
    EXPECT_EQ(names.front(), "B102");
    EXPECT_EQ(names.back(), "B129");
    EXPECT_EQ(FindNode(TreeRoot, "B129")->next, nullptr);
    EXPECT_TRUE(TreeFileCurrent());
}

TEST_F(DeleteTest, WriteProtectedDriveRefuses) {
    std::string d = MapExtraDrive('D', true);
    // Made directly on the host, because the drive as the program sees it refuses writes.
    ASSERT_EQ(mkdir((d + "/data").c_str(), 0755), 0);
    ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
    ScanDrive();
    ASSERT_EQ(RemoveDirectory("DATA"), kWriteProtected);
    PlaceCursor("D:\\DATA");
    EXPECT_THROW(DeleteDirectory(), KeyScriptExhausted);
    EXPECT_TRUE(Shown(13, "Error occured deleting directory"));
    PushKeys(kAnswer);
    // No Fresh is needed before this second run: the first one removed nothing and left the cursor
    // on DATA.
    DeleteDirectory();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_TRUE(fs::is_directory(d + "/data"));
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DATA"}));
}

TEST_F(RemoveTreeTest, EmptyDirectoryKeepsTheCurrentDirectory) {
    WriteHostFile("games/.rc", "x");
    WriteHostFile("games/chess/board", "x");
    ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    // Works on the current directory, so ChangeDirectory has to come first. The directory itself
    // stays and is still current afterwards.
    EXPECT_EQ(EmptyDirectory(), kDosOk);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES");
    EXPECT_TRUE(fs::is_empty(Host("games")));
}

// The line of the removed directory goes, every other line stays whole.
TEST_F(DescriptionLineTest, LineFilter) {
    const std::string longLine = "LONG " + std::string(300, 'a');
    const std::string longOld = "OLD " + std::string(300, 'b');
    struct Row {
        const char* what;
        std::string before;
        std::string name;
        std::optional<std::string> after;  // nothing: the file is erased
    };
    // A line is dropped only if it starts with the name, in either case, followed by a space:
    // OLDER, a lone OLD and OLD with a tab all stay. Lines kept are written with CR LF even if
    // they had a lone LF or no end. In the empty line row just CR LF is left, 2 bytes, and the
    // file is erased.
    const Row rows[] = {
        {"name, lower case, longer name, name alone",
         "OLD old stuff\r\nOLDER other\r\nold lower\r\nOLD\r\nOTHER x\r\n", "OLD",
         "OLDER other\r\nOLD\r\nOTHER x\r\n"},
        {"a tab is no space", "OLD\tdesc\r\nX y\r\n", "OLD", "OLD\tdesc\r\nX y\r\n"},
        {"lone LF and no end", "A x\nOLD y\nB z", "OLD", "A x\r\nB z\r\n"},
        {"a dot in the name", "A.B desc\r\nAXB desc\r\n", "A.B", "AXB desc\r\n"},
        {"nothing to drop", "X y\r\n", "OLD", "X y\r\n"},
        {"the only line", "OLD desc\r\n", "OLD", std::nullopt},
        {"the only line, no line end", "old desc", "OLD", std::nullopt},
        {"an empty line left: shorter than 3 bytes", "\r\nOLD x\r\n", "OLD", std::nullopt},
        {"long lines kept whole", longLine + "\r\n" + longOld + "\r\n" + longLine + "\n", "OLD",
         longLine + "\r\n" + longLine + "\r\n"},
    };
    const bool hidden = HiddenBitKept();
    for (const Row& r : rows) {
        WriteHostFile("descript.ion", r.before);
        // The file is looked up in the current directory, here and in GetAttributes below, so each
        // round starts from the root.
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        DropDescriptionLine(r.name);
        EXPECT_FALSE(HostExists("descript.tmp")) << r.what;
        if (!r.after) {
            EXPECT_FALSE(HostExists("descript.ion")) << r.what;
            continue;
        }
        EXPECT_EQ(ReadHostFile("descript.ion"), *r.after) << r.what;
        uint8_t attr = 0;
        ASSERT_EQ(GetAttributes("DESCRIPT.ION", attr), kDosOk);
        // The result must be archive, plus hidden where the disk keeps that bit, and not
        // read-only. This also holds for the rows in which no line was dropped.
        EXPECT_EQ(attr & (kAttrHidden | kAttrArchive | kAttrReadOnly),
                  (hidden ? kAttrHidden : 0) | kAttrArchive)
            << r.what;
    }
}

TEST_F(DescriptionLineTest, FileKeptWhenItCannotBeRewritten) {
    // No file: none is made.
    DropDescriptionLine("OLD");
    EXPECT_FALSE(HostExists("descript.ion"));
    EXPECT_FALSE(HostExists("descript.tmp"));

    // DESCRIPT.TMP cannot be made.
    WriteHostFile("descript.ion", "OLD x\r\nNEW y\r\n");
    // A directory of that name stands in the way of the temporary file; the original must then
    // keep its old contents.
    MakeDirs({"descript.tmp"});
    DropDescriptionLine("OLD");
    EXPECT_EQ(ReadHostFile("descript.ion"), "OLD x\r\nNEW y\r\n");
    // Has to go before the next case, which needs the temporary file to be creatable.
    ASSERT_EQ(rmdir(Host("descript.tmp").c_str()), 0);

    // The rewrite keeps the host name of the file as it was.
    ASSERT_EQ(rename(Host("descript.ion").c_str(), Host("Descript.Ion").c_str()), 0);
    Rescan();
    DropDescriptionLine("OLD");
    EXPECT_EQ(ReadHostFile("Descript.Ion"), "NEW y\r\n");
    // On a host that tells case apart, this shows that no second file in lower case was made
    // beside the renamed one.
    EXPECT_FALSE(HostExists("descript.ion"));
}

// A read-only DESCRIPT.ION cannot be replaced: it stays as it was, nothing
// is left behind, and the removal still reaches the tree.
TEST_F(DescriptionLineTest, ReadOnlyFileSurvivesTheRemoval) {
    WriteHostFile("descript.ion", "EMPTY none\r\nDOCS papers\r\n");
    chmod(Host("descript.ion").c_str(), 0444);
    PlaceCursor("C:\\EMPTY");
    // No keys are scripted, so neither a question nor an error box may appear: the failed rewrite
    // of DESCRIPT.ION is passed over silently.
    DeleteDirectory();
    EXPECT_FALSE(HostExists("empty"));
    EXPECT_EQ(ReadHostFile("descript.ion"), "EMPTY none\r\nDOCS papers\r\n");
    struct stat st;
    ASSERT_EQ(stat(Host("descript.ion").c_str(), &st), 0);
    // Permission bits alone are compared; a file replaced or made writable on the way would show a
    // different mode.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_FALSE(HostExists("descript.tmp"));
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " OLD", "GAMES", " CHESS", "MUSIC"}));
    EXPECT_TRUE(TreeFileCurrent());
}

}  // namespace
