// `ztr NAME` on temporary drives: favourites, the pick list over the
// stored trees of every drive, and the match in the current drive's tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "platform/testing.h"
#include "support/app_fixture.h"
#include "support/keys.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

class QuickChangeTest : public AppTest {
protected:
    void TearDown() override {
        SetArgumentsForTest({});
        AppTest::TearDown();
    }
    // Makes directories below a host root, parents first.
    static void MakeHostDirs(const std::string& root, const std::vector<std::string>& dirs) {
        for (const std::string& d : dirs)
            ASSERT_EQ(mkdir((root + "/" + d).c_str(), 0755), 0) << d;
    }
    // Stores a tree (an outline) as the drive's TREEINFO.ZTR.
    static void StoreOutline(char letter, const std::vector<std::string>& outline) {
        ASSERT_EQ(ChangeDirectory(std::string{letter, ':', '\\'}), kDosOk);
        TreeRoot = TreeFromOutline(outline);
        SaveTree();
        ASSERT_FALSE(TreeSaveFailed);
    }
    // Start-up from `from` with the command line `args` (program name
    // added); the settings are put in place after the settings file.
    void Start(const std::string& from, const std::vector<std::string>& args, bool list,
               const std::string& dataDirectory = "") {
        StartHeadless(50);
        std::vector<std::string> line{"ztr"};
        line.insert(line.end(), args.begin(), args.end());
        SetArgumentsForTest(line);
        ASSERT_EQ(ChangeDirectory(from), kDosOk) << from;
        StartUp();
        gSettings.directoryList = list;
        SetDataDirectory(dataDirectory);
        TakeHeadlessOutput();  // the first start's scan line
    }
    // Printed text without its line ends: the normal screen wraps lines
    // longer than 80 columns.
    static std::string Unwrapped(std::string text) {
        std::erase(text, '\n');
        return text;
    }
    // Runs the quick change to its end: exit code, printed lines.
    int Run(std::string& output) {
        int code = ExitCodeOf([] { QuickChange(); });
        output = TakeHeadlessOutput();
        return code;
    }
    // Runs the quick change until the pick list waits for more keys.
    void OpenList(const std::vector<int>& keys) {
        PushKeys(keys);
        EXPECT_THROW(QuickChange(), KeyScriptExhausted);
        ASSERT_TRUE(FullScreenActive());
    }
};

// ---------------------------------------------------------------- favourites

TEST_F(QuickChangeTest, FavouriteNamesMatchInAnyCaseUpToTheLastLine) {
    MakeDirs({"a", "a/b", "c", "c/d"});
    // Deep enough that its favourite's line is longer than 255 characters
    // while the path itself fits.
    std::string deepHost = "c", deep = "C:\\C";
    for (char level = 'a'; level < 'a' + 19; ++level) {
        deepHost += std::string("/deepdirname") + level;
        deep += std::string("\\DEEPDIRNAME") + char(level - 'a' + 'A');
        MakeDirs({deepHost});
    }
    ASSERT_EQ(deep.size(), 251u);
    std::string data = MapExtraDrive('D');
    MakeHostDirs(data, {"fav"});
    WriteHostFile(data + "/fav/favorite.ztr", "docs C:\\A\\B\r\nDocs C:\\C\r\nnoblank\r\n"
                                              "deepfavourite " + deep + "\r\nMixed C:\\C\\D");
    // Only read here: a favourites file without write permission serves too.
    ASSERT_EQ(chmod((data + "/fav/favorite.ztr").c_str(), 0444), 0);
    struct Case {
        std::string argument;
        std::string directory;
    };
    const Case cases[] = {
        {"docs", "C:\\A\\B"},   // the first of two equal names wins
        {"DOCS", "C:\\A\\B"},
        {"mIxEd", "C:\\C\\D"},  // the last line, without a line end
        {"deepfavourite", deep},  // the whole line, not a parent of it
    };
    for (const Case& c : cases) {
        Start("C:\\A", {c.argument}, true, "D:\\FAV");
        std::string out;
        EXPECT_EQ(Run(out), 0) << c.argument;
        EXPECT_EQ(Unwrapped(out), "Changing to " + c.directory) << c.argument;
        EXPECT_EQ(GetCurrentDirectory(), c.directory) << c.argument;
    }
}

TEST_F(QuickChangeTest, UnusableFavouritePrintsTheMessageAndFallsBack) {
    MakeDirs({"prog", "proj"});
    WriteHostFile("favorite.ztr", "gone C:\\PROG\\OLD\r\n"
                                  "file C:\\FAVORITE.ZTR\r\n"
                                  "projX\r\n"  // no blank: name "proj", no path
                                  "long C:\\" + std::string(300, 'X') + "\r\n");
    struct Case {
        std::string argument;
        bool list;
        std::string path;  // as the message shows it
        std::string directory;
    };
    const Case cases[] = {
        // The tree match goes on with the same argument.
        {"gone", false, "C:\\PROG\\OLD", "C:\\PROG"},
        {"file", false, "C:\\FAVORITE.ZTR", "C:\\PROG"},
        // The list search finds the only directory starting with it.
        {"proj", true, "", "C:\\PROJ"},
        // Read whole, however long the line.
        {"long", true, "C:\\" + std::string(300, 'X'), "C:\\PROG"},
    };
    for (const Case& c : cases) {
        Start("C:\\PROG", {c.argument}, c.list);
        if (c.argument == "long") {
            // Nothing starts with LONG: the list search reports that.
            std::string out;
            EXPECT_EQ(Run(out), 1);
            EXPECT_EQ(Unwrapped(out), "Invalid or not accesible directory: " + c.path +
                                          "There are no directories starting by \"long\"");
            EXPECT_EQ(GetCurrentDirectory(), c.directory);
            continue;
        }
        std::string out;
        EXPECT_EQ(Run(out), 0) << c.argument;
        EXPECT_EQ(out, "Invalid or not accesible directory: " + c.path + "\nChanging to " +
                           c.directory + "\n")
            << c.argument;
        EXPECT_EQ(GetCurrentDirectory(), c.directory) << c.argument;
    }
}

// ---------------------------------------------------------------- drives

TEST_F(QuickChangeTest, ListSearchesStoredTreesFromCUpToTheFirstGap) {
    MakeDirs({"prog", "other", "other/progsub"});
    std::string d = MapExtraDrive('D');
    MakeHostDirs(d, {"progd"});
    // PROGOLD is in the stored tree but gone from the disk.
    StoreOutline('D', {"PROGD", "PROGOLD"});
    std::string e = MapExtraDrive('E');  // no stored tree: skipped, not scanned
    MakeHostDirs(e, {"proge"});
    std::string g = MapExtraDrive('G');  // after the gap at F:
    MakeHostDirs(g, {"progg"});
    StoreOutline('G', {"PROGG"});

    Start("C:\\", {"Prog"}, true);
    OpenList({});
    EXPECT_EQ(RowText(5, 8, 24), "C:\\OTHER\\PROGSUB ");
    EXPECT_EQ(RowText(6, 8, 15), "C:\\PROG ");
    EXPECT_EQ(RowText(7, 8, 16), "D:\\PROGD ");
    EXPECT_EQ(RowText(8, 8, 14), std::string(7, ' '));  // no further entry, no mark
    EXPECT_EQ(RowText(9, 75, 75), Cp437("╝"));                  // 3 entries: bottom row 9
    struct stat st;
    EXPECT_NE(stat((e + "/treeinfo.ztr").c_str(), &st), 0);

    // End picks the last entry: D:'s, nothing of E: or G:.
    Start("C:\\OTHER", {"prog"}, true);
    PushKeys(Keys("End Wait:10 Enter"));
    std::string out;
    EXPECT_EQ(Run(out), 0);
    EXPECT_EQ(out, "Changing to D:\\PROGD\n");
    EXPECT_EQ(GetCurrentDirectory(), "D:\\PROGD");
    EXPECT_FALSE(FullScreenActive());
}

TEST_F(QuickChangeTest, ThePickListHoldsTheMatchesThatCanBeEnteredInTreeOrder) {
    MakeDirs({"alpha", "alpha/able", "alpha/abc", "alpha/deep", "alpha/deep/abyss", "beta", "beta/ab1", "abtop"});
    // The stored tree in an order of its own, with directories gone from
    // the disk, one of them holding a match.
    StoreOutline('C', {"BETA", " AB1", "ALPHA", " ABC", " ABGONE", " ABLE", " DEEP", "  ABYSS", "GONE", " ABUNDER",
                       "ABTOP"});
    struct Case {
        const char* argument;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"ab", {"C:\\BETA\\AB1", "C:\\ALPHA\\ABC", "C:\\ALPHA\\ABLE", "C:\\ALPHA\\DEEP\\ABYSS", "C:\\ABTOP"}},
        {"a",
         {"C:\\BETA\\AB1", "C:\\ALPHA", "C:\\ALPHA\\ABC", "C:\\ALPHA\\ABLE", "C:\\ALPHA\\DEEP\\ABYSS",
          "C:\\ABTOP"}},
        {"AB", {"C:\\BETA\\AB1", "C:\\ALPHA\\ABC", "C:\\ALPHA\\ABLE", "C:\\ALPHA\\DEEP\\ABYSS", "C:\\ABTOP"}},
    };
    for (const Case& c : cases) {
        Start("C:\\ALPHA\\DEEP", {c.argument}, true);
        OpenList({});
        std::vector<std::string> shown;
        for (int row = 5; row < 21; ++row) {
            std::string entry = RowText(row, 8, 72);
            entry.erase(entry.find_last_not_of(' ') + 1);
            if (entry.empty()) break;
            shown.push_back(entry);
        }
        EXPECT_EQ(shown, c.entries) << c.argument;
    }
}

TEST_F(QuickChangeTest, ThePickListTakesTheMouse) {
    // Entries in rows 5 to 7 from column 8: C:\OTHER\PROGSUB, C:\PROG,
    // C:\PROGRAMS.
    MakeDirs({"prog", "programs", "other", "other/progsub"});
    const MouseEvent wheel = WheelAt(true, 30, 6);
    struct Case {
        const char* what;
        std::vector<MouseEvent> events;
        std::vector<int> keys;
        std::string output;
    };
    const Case cases[] = {
        {"a click selects", {ClickAt(20, 6)}, Keys("Enter"), "Changing to C:\\PROG\n"},
        {"a double click chooses", {ClickAt(9, 7), ClickAt(9, 7, true)}, {}, "Changing to C:\\PROGRAMS\n"},
        {"the wheel moves as Down", {wheel}, Keys("Enter"), "Changing to C:\\PROGRAMS\n"},
        {"a click beside the entries selects nothing", {ClickAt(75, 6), ClickAt(20, 9)}, Keys("Enter"),
         "Changing to C:\\OTHER\\PROGSUB\n"},
    };
    for (const Case& c : cases) {
        Start("C:\\", {"prog"}, true);
        // Apart: keys typed ahead of the list count as their last one.
        for (const MouseEvent& e : c.events) {
            PushMouse(e);
            PushKeys({-10});
        }
        PushKeys(c.keys);
        std::string out;
        EXPECT_EQ(Run(out), 0) << c.what;
        EXPECT_EQ(out, c.output) << c.what;
    }
}

TEST_F(QuickChangeTest, ListLeavesOutTheDriveOfTheDataDirectory) {
    MakeDirs({"proj"});
    // Every letter up to Y taken: the data directory gets Z: of its own,
    // and the search reaches it.
    for (char letter = 'D'; letter <= 'Y'; ++letter) MapExtraDrive(letter);
    std::string data = MapExtraDrive('Z');
    ResetDrives();
    MapDrive('C', root_);
    for (char letter = 'D'; letter <= 'Y'; ++letter)
        MapDrive(letter, extraRoots_[size_t(letter - 'D')]);
    MakeHostDirs(data, {"projdata"});
    SetUserFilesForTest(data, "");
    ASSERT_EQ(DataDrive(), 'Z' - 'A');
    StoreOutline('Z', {"PROJDATA"});

    Start("C:\\", {"proj"}, true);
    std::string out;
    EXPECT_EQ(Run(out), 0);
    EXPECT_EQ(out, "Changing to C:\\PROJ\n");
}

TEST_F(QuickChangeTest, OneMatchChangesThereAndNoneSaysSo) {
    MakeDirs({"a", "b"});
    std::string d = MapExtraDrive('D');
    MakeHostDirs(d, {"only", "only/deep"});
    StoreOutline('D', {"ONLY", " DEEP"});

    Start("C:\\A", {"deep"}, true);
    std::string out;
    int screens = FullScreenEntries();
    EXPECT_EQ(Run(out), 0);
    EXPECT_EQ(out, "Changing to D:\\ONLY\\DEEP\n");
    EXPECT_EQ(GetCurrentDirectory(), "D:\\ONLY\\DEEP");
    EXPECT_EQ(GetDriveDirectory(2), "C:\\A");  // C: is left where it was
    EXPECT_FALSE(FullScreenActive());
    EXPECT_EQ(FullScreenEntries(), screens + 1);  // while D:'s tree was read

    Start("C:\\A", {"xyz"}, true);
    EXPECT_EQ(Run(out), 1);
    EXPECT_EQ(out, "There are no directories starting by \"xyz\"\n");
    EXPECT_EQ(GetCurrentDirectory(), "C:\\A");
    EXPECT_FALSE(FullScreenActive());
}

TEST_F(QuickChangeTest, ANameTheTreeInMemoryAnswersBringsUpNoScreen) {
    MakeDirs({"a", "b"});
    std::string out;
    Start("C:\\A", {"b"}, true);
    const int screens = FullScreenEntries();
    EXPECT_EQ(Run(out), 0);
    EXPECT_EQ(out, "Changing to C:\\B\n");
    // A miss, with no disk to look at first.
    Start("C:\\A", {"xyz"}, true);
    gSettings.automaticCheck = 0;
    EXPECT_EQ(Run(out), 1);
    EXPECT_EQ(FullScreenEntries(), screens);
}

TEST_F(QuickChangeTest, NodesDeeperThanAnyPathAreNotEntered) {
    // A damaged or crafted tree file may hold a chain deeper than any path:
    // entering each of its nodes would walk the chain down for every one.
    MakeDirs({"n"});
    std::vector<std::string> chain;
    for (int depth = 0; depth < 3000; ++depth) chain.push_back(std::string(size_t(depth), ' ') + "N");
    StoreOutline('C', chain);
    Start("C:\\", {"n"}, true);
    CountDiskOps();
    std::string out;
    EXPECT_EQ(Run(out), 0);
    EXPECT_EQ(out, "Changing to C:\\N\n");
    // Only the 126 levels a path of one-letter names reaches are tried.
    EXPECT_LT(DiskOpCount(DiskOp::kChDir), 128 * 130);
    ClearFaults();
}

TEST_F(QuickChangeTest, ScanningLineOnTopWhileTheTreesLoad) {
    MakeDirs({"a"});
    std::string d = MapExtraDrive('D');
    WriteHostFile(d + "/file.txt", "x");  // no stored tree: the data directory is tried
    Start("C:\\", {"a"}, true, "C:\\NOSUCH");
    // The data directory cannot be entered: a message waits for a key.
    EXPECT_THROW(QuickChange(), KeyScriptExhausted);
    ASSERT_TRUE(FullScreenActive());
    EXPECT_EQ(ScreenRows(), 25);
    EXPECT_EQ(RowText(1, 1, 24), "Scanning directories... ");
    EXPECT_EQ(AttrAt(1, 1), ColorAttr(15, 7));
}

// ---------------------------------------------------------------- pick list

class PickListTest : public QuickChangeTest {
protected:
    void SetUp() override {
        QuickChangeTest::SetUp();
        // A match deeper than the entry field, then 17 more.
        std::string deep;
        for (int i = 1; i <= 5; ++i) {
            deep += (i > 1 ? "/" : "") + std::string("longpathdir") + char('0' + i);
            MakeDirs({deep});
        }
        MakeDirs({deep + "/prj00"});
        paths_.push_back("C:\\LONGPATHDIR1\\LONGPATHDIR2\\LONGPATHDIR3\\LONGPATHDIR4\\"
                         "LONGPATHDIR5\\PRJ00");
        for (int i = 1; i <= 17; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "prj%02d", i);
            MakeDirs({name});
            paths_.push_back("C:\\" + UpperCase(name));
        }
        MakeDirs({"start"});
    }
    std::vector<std::string> paths_;  // entry 1 first
};

TEST_F(PickListTest, ShowsSixteenWithMarksAndCutsLongPaths) {
    Start("C:\\START", {"prj"}, true);
    OpenList({});
    // Box and title, shadow below and to the right.
    EXPECT_EQ(RowText(3, 5, 27), Cp437("╔═══ Change directory ═"));
    EXPECT_EQ(RowText(3, 75, 75), Cp437("╗"));
    EXPECT_EQ(RowText(22, 5, 5), Cp437("╚"));
    EXPECT_EQ(RowText(22, 75, 75), Cp437("╝"));
    EXPECT_EQ(AttrAt(5, 10), ColorAttr(0, 7));
    EXPECT_EQ(AttrAt(10, 3), ColorAttr(15, 7));
    EXPECT_EQ(AttrAt(7, 23), ColorAttr(8, 0));
    EXPECT_EQ(AttrAt(77, 23), ColorAttr(8, 0));
    EXPECT_EQ(AttrAt(76, 4), ColorAttr(8, 0));
    EXPECT_EQ(AttrAt(6, 23), ColorAttr(7, 0));
    EXPECT_EQ(AttrAt(76, 3), ColorAttr(7, 0));
    // Entry 1 selected and cut to its field; the frame is untouched.
    EXPECT_EQ(RowText(5, 8, 72), paths_[0].substr(0, 65));
    EXPECT_EQ(AttrAt(8, 5), ColorAttr(15, 0));
    EXPECT_EQ(RowText(5, 73, 75), Cp437("  ║"));
    EXPECT_EQ(AttrAt(73, 5), ColorAttr(0, 7));
    EXPECT_EQ(RowText(6, 8, 72), paths_[1] + std::string(65 - paths_[1].size(), ' '));
    EXPECT_EQ(AttrAt(8, 6), ColorAttr(15, 7));
    EXPECT_EQ(RowText(20, 8, 16), paths_[15] + " ");
    EXPECT_EQ(GetCell(8, 4).ch, ' ');
    EXPECT_EQ(GetCell(8, 21).ch, 31);  // more below
    EXPECT_EQ(AttrAt(8, 21), ColorAttr(15, 7));

    // PgDn from entry 1 selects entry 16, still on the first page.
    Start("C:\\START", {"prj"}, true);
    OpenList(Keys("PgDn Wait:10"));
    EXPECT_EQ(AttrAt(8, 20), ColorAttr(15, 0));
    EXPECT_EQ(AttrAt(8, 5), ColorAttr(15, 7));
    EXPECT_EQ(GetCell(8, 4).ch, ' ');

    // Once more: the last entry, the list scrolled by two.
    Start("C:\\START", {"prj"}, true);
    OpenList(Keys("PgDn Wait:10 PgDn Wait:10"));
    EXPECT_EQ(RowText(5, 8, 16), paths_[2] + " ");
    EXPECT_EQ(RowText(20, 8, 16), paths_[17] + " ");
    EXPECT_EQ(AttrAt(8, 20), ColorAttr(15, 0));
    EXPECT_EQ(GetCell(8, 4).ch, 30);
    EXPECT_EQ(GetCell(8, 21).ch, ' ');
}

TEST_F(PickListTest, KeysMoveTheSelection) {
    struct Case {
        const char* keys;  // before Enter
        size_t entry;      // from 1
    };
    const Case cases[] = {
        {"", 1},
        {"Up", 1},                                 // Up stops at the first
        {"Down Wait:10 Down", 3},
        {"Down Down", 2},                          // keys waiting together: the last counts
        {"PgDn", 16},
        {"PgDn Wait:10 PgDn Wait:10 PgUp", 3},     // PgDn to the end, PgUp by 15
        {"End Wait:10 Down", 18},                  // Down stops at the last
        {"End Wait:10 Home", 1},
        {"O Wait:10 H", 17},                       // the letters with the same codes
        {"Q Wait:10 I", 1},
        {"x Wait:10 P", 2},                        // other keys do nothing
    };
    for (const Case& c : cases) {
        Start("C:\\START", {"prj"}, true);
        PushKeys(Keys(std::string(c.keys) + " Wait:10 Enter"));
        std::string out;
        EXPECT_EQ(Run(out), 0) << c.entry;
        EXPECT_EQ(Unwrapped(out), "Changing to " + paths_[c.entry - 1]) << c.entry;
        EXPECT_EQ(GetCurrentDirectory(), paths_[c.entry - 1]);
    }
}

TEST_F(QuickChangeTest, PastTheFirstPageTheListStillHoldsOnlyWhatCanBeEntered) {
    // Sixteen that exist, then gone ones among the rest of the stored tree.
    std::vector<std::string> outline{"START"};
    for (int i = 1; i <= 16; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "prj%02d", i);
        MakeDirs({name});
        outline.push_back(UpperCase(name));
    }
    MakeDirs({"start", "prjlast"});
    struct Case {
        std::vector<std::string> rest;  // stored after the sixteen
        const char* keys;               // before Enter
        std::string chosen;
        bool moreBelow;                 // the first page's mark
    };
    const Case cases[] = {
        {{"PRJGONE1", "PRJLAST", "PRJGONE2"}, "End", "C:\\PRJLAST", true},
        {{"PRJGONE1", "PRJLAST", "PRJGONE2"}, "PgDn Wait:10 PgDn", "C:\\PRJLAST", true},
        {{"PRJGONE1", "PRJGONE2"}, "End", "C:\\PRJ16", false},
        {{"PRJGONE1", "PRJGONE2"}, "PgDn Wait:10 PgDn Wait:10 Down", "C:\\PRJ16", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> stored = outline;
        stored.insert(stored.end(), c.rest.begin(), c.rest.end());
        StoreOutline('C', stored);
        Start("C:\\START", {"prj"}, true);
        OpenList({});
        EXPECT_EQ(GetCell(8, 21).ch, c.moreBelow ? 31 : ' ') << c.keys;
        Start("C:\\START", {"prj"}, true);
        PushKeys(Keys(std::string(c.keys) + " Wait:10 Enter"));
        std::string out;
        EXPECT_EQ(Run(out), 0) << c.keys;
        EXPECT_EQ(out, "Changing to " + c.chosen + "\n") << c.keys;
    }
}

// The directory the next scripted key removes: it goes away while the list
// is open.
std::string gRemovedOnKey;
void RemoveOnKey() {
    if (!gRemovedOnKey.empty()) rmdir(gRemovedOnKey.c_str());
    gRemovedOnKey.clear();
}

TEST_F(PickListTest, EnterCtrlEnterAndEscEndTheList) {
    struct Case {
        const char* key;
        bool removed;  // the chosen directory, while the list is open
        int exitCode;
        std::string output;
        std::string directory;
    };
    const Case cases[] = {
        {"Enter", false, 0, "Changing to C:\\PRJ01\n", "C:\\PRJ01"},
        {"Ctrl+Enter", false, 2, "Changing to C:\\PRJ01\n", "C:\\PRJ01"},
        {"Esc", false, 1, "", "C:\\START"},
        // Never a success for a directory that could not be entered.
        {"Enter", true, 1, "Invalid or not accesible directory: C:\\PRJ01\n", "C:\\START"},
        {"Ctrl+Enter", true, 1, "Invalid or not accesible directory: C:\\PRJ01\n", "C:\\START"},
    };
    // The search ends on another drive: Esc must come back from there.
    MapExtraDrive('D');
    for (const Case& c : cases) {
        Start("C:\\START", {"prj"}, true);
        if (c.removed) gRemovedOnKey = Host("prj01");
        SetHeadlessKeyHook(RemoveOnKey);
        PushKeys(Keys(std::string("Down Wait:10 ") + c.key));
        std::string out;
        EXPECT_EQ(Run(out), c.exitCode) << c.key;
        SetHeadlessKeyHook(nullptr);
        EXPECT_EQ(out, c.output) << c.key;
        EXPECT_EQ(GetCurrentDirectory(), c.directory) << c.key;
        EXPECT_FALSE(FullScreenActive());
        if (c.removed) MakeDirs({"prj01"});
    }
}

// ---------------------------------------------------------------- arguments

TEST_F(QuickChangeTest, TypedArgumentsAreMatchedInCodePage437) {
    MakeDirs({"caf\u00e9", "\u00fcber", "other", "start", "data"});
    // Alt+F stores the name as the screen shows it: code page 437.
    WriteHostFile("data/favorite.ztr", "\x87" "a C:\\OTHER\r\n");
    struct Case {
        std::string argument;  // UTF-8, as the terminal sends it
        bool list;
        int exitCode;
        std::string output;    // UTF-8, as the terminal shows it
        std::string directory;
    };
    const std::string none = "There are no directories starting by \"caf\u20ac\"\n";
    const Case cases[] = {
        {"caf\u00e9", true, 0, "Changing to C:\\CAF\u00e9\n", "C:\\CAF\x82"},
        {"\u00fcber", true, 0, "Changing to C:\\\u00fcBER\n", "C:\\\x81" "BER"},
        {"\u00fcb", false, 0, "Changing to C:\\\u00fcBER\n", "C:\\\x81" "BER"},
        {"\u00e7a", true, 0, "Changing to C:\\OTHER\n", "C:\\OTHER"},
        // Code page 437 has no euro sign, so no name holds one.
        {"caf\u20ac", true, 1, none, "C:\\START"},
        {"caf\u20ac", false, 1, none, "C:\\START"},
    };
    for (const Case& c : cases) {
        Start("C:\\START", {c.argument}, c.list, "C:\\DATA");
        std::string out;
        EXPECT_EQ(Run(out), c.exitCode) << c.argument;
        EXPECT_EQ(out, c.output) << c.argument;
        EXPECT_EQ(GetCurrentDirectory(), c.directory) << c.argument;
    }
}

// ---------------------------------------------------------------- tree match

TEST_F(QuickChangeTest, TreeMatchStepsThroughEqualMatches) {
    MakeDirs({"other", "prog", "proj", "proj/sub"});
    struct Case {
        std::string from;
        std::vector<std::string> args;
        std::string directory;
    };
    const Case cases[] = {
        {"C:\\PROG", {"pro"}, "C:\\PROJ"},
        {"C:\\PROJ", {"pro"}, "C:\\PROG"},     // after the last back to the first
        {"C:\\", {"pro"}, "C:\\PROG"},
        {"C:\\PROJ", {"PROJX"}, "C:\\PROJ"},   // the longest shared beginning
        {"C:\\PROJ\\SUB", {"zzz"}, "C:\\PROJ\\SUB"},  // nothing shares a character
        {"C:\\OTHER", {"proj", "prog"}, "C:\\PROJ"},  // only the first argument
    };
    for (const Case& c : cases) {
        Start(c.from, c.args, false);
        std::string out;
        EXPECT_EQ(Run(out), 0) << c.from << " " << c.args[0];
        EXPECT_EQ(out, "Changing to " + c.directory + "\n") << c.from << " " << c.args[0];
        EXPECT_EQ(GetCurrentDirectory(), c.directory);
    }
    // The list search, too, looks only at the first argument.
    Start("C:\\OTHER", {"proj", "prog"}, true);
    std::string out;
    EXPECT_EQ(Run(out), 0);
    EXPECT_EQ(out, "Changing to C:\\PROJ\n");
}

TEST_F(QuickChangeTest, NoMatchStaysInAStartDirectoryTheTreeLacks) {
    MakeDirs({"a", "b"});
    StoreOutline('C', {"A", "B"});
    MakeDirs({"a/new"});  // made after the tree was stored
    struct Case {
        std::string argument;
        std::string directory;
    };
    const Case cases[] = {
        {"zzz", "C:\\A\\NEW"},  // not its ancestor, the deepest node found
        {"b", "C:\\B"},
    };
    for (const Case& c : cases) {
        Start("C:\\A\\NEW", {c.argument}, false);
        std::string out;
        EXPECT_EQ(Run(out), 0) << c.argument;
        EXPECT_EQ(out, "Changing to " + c.directory + "\n") << c.argument;
        EXPECT_EQ(GetCurrentDirectory(), c.directory) << c.argument;
    }
}

TEST_F(QuickChangeTest, AMissLooksAtTheDiskFirst) {
    MakeDirs({"a", "b"});
    // Each run: the tree stored, then a directory made by another program.
    auto madeSince = [&] {
        StoreOutline('C', {"A", "B", "GONE"});
        rmdir(Host("a/newstuff").c_str());
        MakeDirs({"a/newstuff"});
    };
    for (bool list : {true, false}) {
        SCOPED_TRACE(list ? "directory list" : "tree search");
        madeSince();
        Start("C:\\B", {"newstuff"}, list);
        std::string out;
        EXPECT_EQ(Run(out), 0);
        EXPECT_EQ(out, "Changing to C:\\A\\NEWSTUFF\n");
        // The tree is stored as the disk has it now.
        EXPECT_TRUE(TreeFileCurrent());
        EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"A", " NEWSTUFF", "B"}));
    }
    // With the automatic check off a miss is a miss.
    madeSince();
    Start("C:\\B", {"newstuff"}, true);
    gSettings.automaticCheck = 0;
    std::string out;
    EXPECT_EQ(Run(out), 1);
    EXPECT_EQ(out, "There are no directories starting by \"newstuff\"\n");
}

TEST_F(QuickChangeTest, ListSearchUsesTheTreeScannedOnAWriteProtectedDrive) {
    MakeDirs({"other", "proj"});
    ResetDrives();
    MapDrive('C', root_, true);
    Start("C:\\OTHER", {"pro"}, true);
    ASSERT_TRUE(TreeSaveFailed);
    std::string out;
    EXPECT_EQ(Run(out), 0);
    EXPECT_EQ(out, "Changing to C:\\PROJ\n");
    EXPECT_EQ(GetCurrentDirectory(), "C:\\PROJ");
    EXPECT_FALSE(HostExists("treeinfo.ztr"));
}

}  // namespace
