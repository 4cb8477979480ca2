// Change drive (F3), rescan drive (F2) and rescan directory (Alt+F2) on
// temporary drives with scripted keys.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/testing.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/keys.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Walks the tree depth first and compares addresses only. It never reads through node, so it can
// be asked about a pointer whose node may already be freed. A null root is not handled unless node
// is null too, so callers check the root first.
bool InTree(const DirNode* root, const DirNode* node) {
    if (root == node) return true;
    for (const DirNode* c = root->firstChild; c; c = c->next)
        if (InTree(c, node)) return true;
    return false;
}

// Each test starts with C: current, its cursor on GAMES and two drives in the list. C: holds DOCS
// with OLD below it, GAMES and MUSIC; D: holds DATA with SUB below it, and WORK. D: gets no stored
// tree here, so the first visit to it has to scan.
class DriveTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeDirs({"docs", "docs/old", "games", "music"});
        d_ = MapExtraDrive('D');
        ASSERT_EQ(mkdir((d_ + "/data").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((d_ + "/data/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((d_ + "/work").c_str(), 0755), 0);
        // C: has its tree stored, as after a first start.
        ScanDrive();
        // The tests that pick C: again count on this file: they expect the stored tree back, not a
        // fresh scan.
        SaveTree();
        ShowOnScreen("C:\\GAMES");
    }
    // Puts the cursor on path and draws the main screen.
    void ShowOnScreen(const std::string& path) {
        StartDirectory = path;
        LocatePath(path, gView);
        DrawMainScreen();
    }
    // The view and the mark point only into the tree now in place.
    void ExpectNoPointerIntoOldTree() {
        // A failing ASSERT leaves only this helper, not the calling test. It still keeps the walks
        // below from starting at a null root.
        ASSERT_NE(TreeRoot, nullptr);
        ASSERT_NE(gView.current, nullptr);
        EXPECT_TRUE(InTree(TreeRoot, gView.current));
        EXPECT_TRUE(MarkedNode == nullptr || InTree(TreeRoot, MarkedNode));
    }
    // Host directory that stands for the root of D:, used to make directories and to reach its
    // tree file from outside the program.
    std::string d_;
};

TEST_F(DriveTest, DriveListLeavesOutTheFloppiesAndMissingDrives) {
    EXPECT_EQ(BuildDriveList(), "CD");
    // F leaves a gap after D, so the list has to be built drive by drive and cannot be a plain run
    // of letters.
    std::string f = MapExtraDrive('F');
    std::string g = MapExtraDrive('G');
    EXPECT_EQ(BuildDriveList(), "CDFG");
    RemoveHostTree(f);  // a drive whose root has gone is no drive
    EXPECT_EQ(BuildDriveList(), "CDG");
}

TEST_F(DriveTest, DriveListBoxAndHighlight) {
    ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
    // C: is made current last, so the highlight starts on its entry in row 7.
    ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    // With no keys scripted, ChangeDrive draws its box and throws at the first key it waits for.
    // The box stays on the screen for the checks below.
    EXPECT_THROW(ChangeDrive(), KeyScriptExhausted);
    // Two drives: box rows 5 to 10, entries from row 7.
    EXPECT_EQ(RowText(5, 28, 28), Cp437("╔"));
    EXPECT_EQ(RowText(5, 52, 52), Cp437("╗"));
    EXPECT_EQ(RowText(10, 28, 28), Cp437("╚"));
    EXPECT_EQ(RowText(10, 52, 52), Cp437("╝"));
    EXPECT_EQ(RowText(5, 32, 45), " Change Drive ");
    // AttrAt and GetCell take the column first, RowText the row first. Its two columns are both
    // included: 32 to 45 are the 14 characters of the title.
    EXPECT_EQ(AttrAt(32, 5), ColorAttr(gSettings.windowTitleColor, gSettings.windowBackgroundColor));
    EXPECT_EQ(RowText(7, 36, 42), "   C:  ");
    EXPECT_EQ(RowText(8, 36, 42), "   D:  ");
    // The highlight is the normal entry with its two colours exchanged.
    const uint8_t chosen = ColorAttr(gSettings.windowBackgroundColor, gSettings.windowTextColor);
    const uint8_t normal = ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    for (int c = 36; c <= 42; ++c) {
        EXPECT_EQ(AttrAt(c, 7), chosen) << c;
        EXPECT_EQ(AttrAt(c, 8), normal) << c;
    }
    EXPECT_EQ(RowText(9, 36, 42), "       ");
}

TEST_F(DriveTest, ArrowsWrapAndScrollTheList) {
    // C: to P: is 14 drives; 25 lines show 12 of them on rows 7 to 18.
    for (char l = 'E'; l <= 'P'; ++l) MapExtraDrive(l);
    ASSERT_EQ(BuildDriveList(), "CDEFGHIJKLMNOP");
    struct Case {
        const char* what;
        std::vector<int> keys;
        char selected;
        char firstShown;
        int selectedRow;
    };
    // With 14 drives and 12 rows the list can scroll by two. Up from C: goes to P:, the last, so
    // the first one shown is the third, E:. Twelve times Down reaches O: in row 18, which pushes
    // only C: out at the top.
    const Case cases[] = {
        {"start", {}, 'C', 'C', 7},
        {"down", Keys("Down"), 'D', 'C', 8},
        {"up from the first wraps to the last", Keys("Up"), 'P', 'E', 18},
        {"down from the last wraps to the first", Keys("Up Down"), 'C', 'C', 7},
        {"down to the last row shown", Keys("Down*11"), 'N', 'C', 18},
        {"down below it scrolls by one", Keys("Down*12"), 'O', 'D', 18},
        {"up above the first shown scrolls back", Keys("Down*12 Up*12"), 'C', 'C', 7},
        {"other keys change nothing", Keys("Home Tab PgDn"), 'C', 'C', 7},
    };
    const uint8_t chosen = ColorAttr(gSettings.windowBackgroundColor, gSettings.windowTextColor);
    for (const Case& c : cases) {
        PushKeys(c.keys);
        // The throw comes before a drive is taken, so C: stays current and each case starts again
        // from its entry.
        EXPECT_THROW(ChangeDrive(), KeyScriptExhausted) << c.what;
        // An entry is seven columns wide from 36, with its letter in the fourth, column 39.
        EXPECT_EQ(GetCell(39, 7).ch, c.firstShown) << c.what;
        EXPECT_EQ(GetCell(39, c.selectedRow).ch, c.selected) << c.what;
        EXPECT_EQ(AttrAt(36, c.selectedRow), chosen) << c.what;
        EXPECT_EQ(RowText(20, 28, 28), Cp437("╚")) << c.what;  // box ends at S - 5
        // No other row may keep the highlight, which would happen if a move drew the new row and
        // left the old one as it was.
        for (int r = 7; r <= 18; ++r) {
            if (r == c.selectedRow) continue;
            EXPECT_NE(AttrAt(36, r), chosen) << c.what << " row " << r;
        }
    }
    // Enter takes the highlighted drive.
    PushKeys(Keys("Up Enter"));
    ChangeDrive();
    EXPECT_EQ(CurrentDrive, 'P' - 'A');
    EXPECT_EQ(StartDirectory, "P:\\");
}

TEST_F(DriveTest, TheMouseOnTheDriveList) {
    for (char l = 'E'; l <= 'P'; ++l) MapExtraDrive(l);
    // Column 30 lies beside the entries, so the wheel has to work there too. Three steps from C:
    // give F: in row 10.
    const MouseEvent wheel = WheelAt(true, 30, 12);
    // Entries are columns 36 to 42 from row 7 on.
    struct Case {
        const char* what;
        std::vector<MouseEvent> events;
        char selected;
        int selectedRow;
    };
    // The clicks that must do nothing lie just outside each edge: column 35 on the left, 43 on the
    // right, and row 19 below the last entry.
    const Case cases[] = {
        {"the wheel moves as Down three times", {wheel}, 'F', 10},
        {"a click selects", {ClickAt(38, 9)}, 'E', 9},
        {"a click beside the entries does nothing",
         {ClickAt(35, 9), ClickAt(43, 9), ClickAt(38, 19)},
         'C',
         7},
    };
    const uint8_t chosen = ColorAttr(gSettings.windowBackgroundColor, gSettings.windowTextColor);
    for (const Case& c : cases) {
        for (const MouseEvent& e : c.events) PushMouse(e);
        EXPECT_THROW(ChangeDrive(), KeyScriptExhausted) << c.what;
        EXPECT_EQ(GetCell(39, c.selectedRow).ch, c.selected) << c.what;
        EXPECT_EQ(AttrAt(36, c.selectedRow), chosen) << c.what;
    }
    // A double click takes the drive.
    PushMouse(ClickAt(40, 8));
    PushMouse(ClickAt(40, 8, true));
    ChangeDrive();
    EXPECT_EQ(CurrentDrive, 'D' - 'A');
}

TEST_F(DriveTest, PickingADriveWithoutATreeScansStoresAndPlacesTheCursor) {
    // Each drive keeps its own current directory, as under DOS. D: stays in DATA\SUB while C: is
    // current, and picking D: must put the cursor there.
    ASSERT_EQ(ChangeDirectory("D:\\DATA\\SUB"), kDosOk);
    ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    const Case cases[] = {{"arrow and Enter", Keys("Down Enter")}, {"lower-case letter", {'d'}}};
    for (const Case& c : cases) {
        // The pass before stored a tree on D:. Without removing it, the second case would find
        // that file and prove nothing about scanning.
        std::remove((d_ + "/treeinfo.ztr").c_str());
        // Back on C: with its tree first.
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        // ChangeDirectory moves the drive and directory but leaves the tree in memory alone, so
        // after the first pass that is still the one of D:. Picking C: loads the right one; the
        // letter alone is enough, without Enter.
        PushKeys({'c'});
        ChangeDrive();
        ASSERT_EQ(NodeName(gView.current), "GAMES");
        // The mark, the scroll position and the search text get values that differ from the
        // expected ones, so the checks below show that the change of drive reset them.
        MarkedNode = FindNode(TreeRoot, "DOCS");
        gView.topRow = 3;
        gView.leftLevel = 2;
        SearchBuffer = "GA";
        PushKeys(c.keys);
        ChangeDrive();
        EXPECT_EQ(CurrentDrive, 3) << c.what;
        EXPECT_EQ(GetCurrentDirectory(), "D:\\DATA\\SUB") << c.what;
        EXPECT_EQ(StartDirectory, "D:\\DATA\\SUB") << c.what;
        EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DATA", " SUB", "WORK"})) << c.what;
        // The file has one record for each node, root included: the root, DATA, SUB and WORK make
        // four. The outline above leaves the root out.
        EXPECT_EQ(ReadHostFile(d_ + "/treeinfo.ztr").size(), 4u * kTreeRecordSize) << c.what;
        EXPECT_EQ(MarkedNode, nullptr) << c.what;
        ExpectNoPointerIntoOldTree();
        EXPECT_EQ(NodeName(gView.current), "SUB") << c.what;
        // Levels count from 1 at the root, so DATA is 2 and SUB is 3.
        EXPECT_EQ(gView.level, 3);
        EXPECT_EQ(gView.topRow, 1);
        EXPECT_EQ(gView.leftLevel, 1);
        EXPECT_EQ(SearchBuffer, "");
        EXPECT_EQ(RowText(25, 2, 12), "D:\\DATA\\SUB") << c.what;
        EXPECT_NE(RowText(4).find("DATA"), std::string::npos) << c.what;
        EXPECT_EQ(PendingKeys(), 0u);
    }
}

TEST_F(DriveTest, PickingTheCurrentDriveReloadsItsTreeFile) {
    ASSERT_EQ(ChangeDirectory("C:\\MUSIC"), kDosOk);
    // A node only in memory: the reload drops it, the stored tree wins.
    DirNode* last = FindNode(TreeRoot, "GAMES");
    DirNode* extra = NewNode("MEMONLY");
    AppendChild(TreeRoot, extra, last);
    // Both the mark and the cursor sit on the node that the reload drops, so either one left as it
    // was would point into the old tree.
    MarkedNode = extra;
    gView.current = extra;
    // 13 is Enter, which takes the current drive because the highlight starts there.
    PushKeys({13, 'x', 'y'});  // keys typed ahead are thrown away
    ChangeDrive();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(CurrentDrive, 2);
    EXPECT_EQ(FindNode(TreeRoot, "MEMONLY"), nullptr);
    EXPECT_EQ(MarkedNode, nullptr);
    ExpectNoPointerIntoOldTree();
    EXPECT_EQ(NodeName(gView.current), "MUSIC");
    EXPECT_EQ(StartDirectory, "C:\\MUSIC");
}

TEST_F(DriveTest, DriveThatCannotBeAccessedKeepsTheOldDrive) {
    // X: is not mapped and not listed; A: is a drive without a disk.
    for (char letter : {'x', 'A'}) {
        ASSERT_EQ(ChangeDirectory("C:\\DOCS"), kDosOk);
        std::string upper(1, static_cast<char>(toupper(letter)));
        PushKeys({letter});
        // The first run stops at the message so that it can be read on the screen; the second,
        // below, goes on past it.
        EXPECT_THROW(ChangeDrive(), KeyScriptExhausted);
        EXPECT_NE(RowText(13).find("Can not access drive " + upper), std::string::npos) << upper;

        PushKeys({letter, -10, ' '});
        ChangeDrive();
        EXPECT_EQ(CurrentDrive, 2) << upper;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\DOCS") << upper;
        EXPECT_EQ(StartDirectory, "C:\\DOCS") << upper;
        EXPECT_EQ(OutlineOf(TreeRoot),
                  (std::vector<std::string>{"DOCS", " OLD", "GAMES", "MUSIC"}));
        ExpectNoPointerIntoOldTree();
        EXPECT_EQ(NodeName(gView.current), "DOCS");
        EXPECT_EQ(PendingKeys(), 0u);
    }
}

TEST_F(DriveTest, EscLeavesTreeAndViewAlone) {
    // The addresses are kept because a reloaded tree would have the same names. Only the same
    // pointers show that nothing was replaced.
    DirNode* root = TreeRoot;
    DirNode* games = FindNode(TreeRoot, "GAMES");
    MarkedNode = games;
    // Down moves the highlight to D: first, so Esc has to drop a choice that differs from the
    // current drive.
    PushKeys(Keys("Down Esc"));
    ChangeDrive();
    EXPECT_EQ(TreeRoot, root);
    EXPECT_EQ(gView.current, games);
    EXPECT_EQ(MarkedNode, games);
    EXPECT_EQ(CurrentDrive, 2);
    EXPECT_NE(RowText(5, 28, 28), Cp437("╔"));  // the list is gone
    EXPECT_EQ(RowText(1, 30, 50), "Tovi Change Directory");
}

TEST_F(DriveTest, ReadOnlyDriveWithoutTreeOffersTheDataDirectory) {
    ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    MakeDirs({"ztrdata"});
    SetDataDirectory("C:\\ZTRDATA");
    // The second argument makes the drive read-only, so its scanned tree cannot be stored on it.
    std::string e = MapExtraDrive('E', true);
    ASSERT_EQ(mkdir((e + "/cd").c_str(), 0755), 0);

    PushKeys({'e'});
    EXPECT_THROW(ChangeDrive(), KeyScriptExhausted);
    EXPECT_NE(RowText(13).find("Can not save directory file on drive"), std::string::npos);
    // The question waits on a tree in place: the view points into it.
    ExpectNoPointerIntoOldTree();
    EXPECT_EQ(gView.current, TreeRoot);

    struct Case {
        int answer;
        bool stored;
    };
    // The refusal has to come first: once the other answer has stored the tree, the file would
    // exist and the drive would be read from it.
    for (const Case& c : {Case{'n', false}, Case{'y', true}}) {
        PushKeys({'e', -10, ' ', -10, c.answer});
        ChangeDrive();
        EXPECT_EQ(CurrentDrive, 4);
        EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"CD"}));
        EXPECT_EQ(HostExists("ztrdata/tree1.ztr"), c.stored);
        EXPECT_EQ(TreeInDataDirectory, c.stored);
        EXPECT_EQ(GetCurrentDirectory(), "E:\\");
        // C: keeps its directory while E: is current.
        EXPECT_EQ(GetDriveDirectory(2), "C:\\GAMES");
        ExpectNoPointerIntoOldTree();
        EXPECT_EQ(PendingKeys(), 0u);
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    }
    // The next visit finds the tree in the data directory without a scan.
    PushKeys({'e'});
    ChangeDrive();
    EXPECT_TRUE(TreeInDataDirectory);
    EXPECT_EQ(DataTreeFileName, "TREE1.ZTR");
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"CD"}));
}

TEST_F(DriveTest, RescanDriveAsksAndReadsTheWholeDrive) {
    ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    EXPECT_THROW(RescanDrive(), KeyScriptExhausted);
    EXPECT_NE(RowText(11).find(" Rescan Disk "), std::string::npos);
    EXPECT_NE(RowText(13).find("Do you wish to rescan drive C:?"), std::string::npos);

    // These directories are made after the tree was stored, so they can appear only through a real
    // scan of the disk.
    MakeDirs({"games/chess", "new"});
    DirNode* root = TreeRoot;
    DirNode* games = FindNode(TreeRoot, "GAMES");
    MarkedNode = FindNode(TreeRoot, "DOCS");
    PushKeys({'n'});
    RescanDrive();
    EXPECT_EQ(TreeRoot, root);
    EXPECT_EQ(gView.current, games);
    EXPECT_EQ(MarkedNode, FindNode(TreeRoot, "DOCS"));
    EXPECT_EQ(FindNode(TreeRoot, "NEW"), nullptr);

    gView.leftLevel = 4;  // the cursor must come back into view
    // Enter accepts the question, as 'y' does in the directory tests.
    PushKeys({13});
    RescanDrive();
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " OLD", "GAMES", " CHESS",
                                                             "MUSIC", "NEW"}));
    EXPECT_EQ(MarkedNode, nullptr);
    ExpectNoPointerIntoOldTree();
    EXPECT_EQ(NodeName(gView.current), "GAMES");
    EXPECT_EQ(gView.leftLevel, 1);
    EXPECT_EQ(StartDirectory, "C:\\GAMES");
    // The root and the six directories of the outline make seven records.
    EXPECT_EQ(ReadHostFile(Host("treeinfo.ztr")).size(), 7u * kTreeRecordSize);
}

TEST_F(DriveTest, RescanDirectoryReadsOnlyTheCursorSubtree) {
    // One new directory under each of the three top ones, so the outline shows exactly which part
    // was read again.
    MakeDirs({"docs/new", "games/chess", "music/jazz"});
    LocatePath("C:\\DOCS", gView);
    // The node under the cursor stays in place and only what lies below it is replaced, so this
    // pointer must still be the current one afterwards.
    DirNode* docs = gView.current;
    // OLD comes back after the rescan, but as a new node. The mark must be cleared, not left on
    // the freed one.
    MarkedNode = FindNode(TreeRoot, "OLD");

    PushKeys({'n'});
    RescanDirectory();
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"DOCS", " OLD", "GAMES", "MUSIC"}));
    EXPECT_EQ(MarkedNode, FindNode(TreeRoot, "OLD"));

    EXPECT_THROW(RescanDirectory(), KeyScriptExhausted);
    EXPECT_NE(RowText(11).find(" Rescan Directory "), std::string::npos);
    EXPECT_NE(RowText(13).find("Do you wish to rescan directory?"), std::string::npos);

    PushKeys({'y'});
    RescanDirectory();
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"DOCS", " NEW", " OLD", "GAMES", "MUSIC"}));
    EXPECT_EQ(gView.current, docs);
    EXPECT_EQ(gView.row, 1);
    EXPECT_EQ(gView.level, 2);
    // The mark was on a dropped child.
    EXPECT_EQ(MarkedNode, nullptr);
    // The whole tree is written, not only the subtree: the root and five directories make six
    // records.
    EXPECT_EQ(ReadHostFile(Host("treeinfo.ztr")).size(), 6u * kTreeRecordSize);

    // A mark outside the subtree stays.
    LocatePath("C:\\GAMES", gView);
    DirNode* music = FindNode(TreeRoot, "MUSIC");
    MarkedNode = music;
    PushKeys({'y'});
    RescanDirectory();
    EXPECT_NE(FindNode(TreeRoot, "CHESS"), nullptr);
    // MUSIC was not under the cursor, so its new directory stays unknown.
    EXPECT_EQ(FindNode(TreeRoot, "JAZZ"), nullptr);
    EXPECT_EQ(MarkedNode, music);
    EXPECT_EQ(NodeName(gView.current), "GAMES");
}

TEST_F(DriveTest, RescanDirectoryOnTheRootReadsTheWholeDrive) {
    MakeDirs({"docs/new", "music/jazz"});
    ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    // Below the root every node is replaced, so a mark on any of them has to go.
    MarkedNode = FindNode(TreeRoot, "MUSIC");
    PushKeys({13});
    RescanDirectory();
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " NEW", " OLD", "GAMES",
                                                             "MUSIC", " JAZZ"}));
    EXPECT_EQ(MarkedNode, nullptr);
    ExpectNoPointerIntoOldTree();
    EXPECT_EQ(gView.current, TreeRoot);
    EXPECT_EQ(ReadHostFile(Host("treeinfo.ztr")).size(), 7u * kTreeRecordSize);
    // The old tree was given back: rescanning again takes no more memory.
    const size_t inUse = HeapBytesInUse();
    PushKeys({13});
    RescanDirectory();
    EXPECT_EQ(HeapBytesInUse(), inUse);
}

TEST_F(DriveTest, RescanDirectoryThatHasGone) {
    LocatePath("C:\\DOCS\\OLD", gView);
    // The current directory moves to the root so that the one about to be removed is not in use.
    // The cursor stays on OLD.
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    RemoveHostTree(Host("docs/old"));
    // The missing directory brings a message in place of the question, so one key, not an answer,
    // ends it.
    EXPECT_THROW(RescanDirectory(), KeyScriptExhausted);
    EXPECT_NE(RowText(13).find("The directory does not exist"), std::string::npos);

    PushKeys({' '});
    RescanDirectory();
    // The node stays in the tree although its directory has gone from the disk.
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"DOCS", " OLD", "GAMES", "MUSIC"}));
    EXPECT_EQ(NodeName(gView.current), "OLD");
    EXPECT_EQ(RowText(13).find("The directory does not exist"), std::string::npos);
    EXPECT_EQ(PendingKeys(), 0u);
}

// A directory that may not be entered is still there: Alt+F2 rescans it,
// and it shows what can be read below it, which is nothing.
TEST_F(DriveTest, RescanDirectoryThatCannotBeEntered) {
    LocatePath("C:\\DOCS", gView);
    DirNode* docs = gView.current;
    // Mode 0644 takes away the right to enter but leaves the right to read: an ordinary user can
    // still list the names in docs, yet cannot reach OLD below it.
    ASSERT_EQ(chmod(Host("docs").c_str(), 0644), 0);
    EXPECT_THROW(RescanDirectory(), KeyScriptExhausted);
    EXPECT_NE(RowText(11).find(" Rescan Directory "), std::string::npos) << RowText(13);

    PushKeys({'y'});
    RescanDirectory();
    // The mode is put back before the checks, since without it an ordinary user could not reach or
    // remove anything below docs.
    ASSERT_EQ(chmod(Host("docs").c_str(), 0755), 0);
    // Root enters it all the same.
    const std::vector<std::string> outline =
        geteuid() != 0 ? std::vector<std::string>{"DOCS", "GAMES", "MUSIC"}
                       : std::vector<std::string>{"DOCS", " OLD", "GAMES", "MUSIC"};
    EXPECT_EQ(OutlineOf(TreeRoot), outline);
    EXPECT_EQ(gView.current, docs);
    EXPECT_EQ(gView.row, 1);
    // The number of records depends on the user, four or five, so the file is compared with the
    // records of the tree in memory and not with a fixed size.
    EXPECT_EQ(ReadHostFile(Host("treeinfo.ztr")), WriteNodeRecords(TreeRoot));
    EXPECT_EQ(PendingKeys(), 0u);
}

}  // namespace
