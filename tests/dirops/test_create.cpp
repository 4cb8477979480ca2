// Create (F7) and rename (F6) on a temporary drive with scripted keys: the
// disk, the tree, the stored tree and the cursor afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "dirops/dirops.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

// Keys that type text, then the keys after it (Enter unless told).
std::vector<int> Typed(const std::string& text, std::vector<int> after = {13}) {
    std::vector<int> keys(text.begin(), text.end());
    keys.insert(keys.end(), after.begin(), after.end());
    return keys;
}

// Delete pressed n times: clears an initial text of n characters.
std::vector<int> Deletes(size_t n) {
    return Keys("Del*" + std::to_string(n));
}

class NameCommandFixture : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        Fresh();
    }
    // The fixture drive again from nothing: directories, scanned and stored
    // tree, cursor on the root, a search text left from before.
    void Fresh() {
        FreshDrive(dirs_);
        ScanDrive();
        SaveTree();
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        SearchBuffer = "DO";
        DrawMainScreen();
    }
    // A drive D: mapped write-protected with one directory, the cursor on it.
    std::string OnWriteProtectedDrive() {
        std::string d = MapExtraDrive('D', true);
        EXPECT_EQ(mkdir((d + "/data").c_str(), 0755), 0);
        EXPECT_EQ(ChangeDirectory("D:\\"), kDosOk);
        ScanDrive();
        PlaceCursor("D:\\DATA");
        return d;
    }
    // Runs the command on a fresh drive until its first key wait after the
    // keys: text when that wait shows it, else what row 13 shows; empty when
    // the command finished without a wait.
    std::string MessageOf(const std::function<void()>& prepare, void (*command)(),
                          const std::vector<int>& keys, const std::string& text) {
        Fresh();
        prepare();
        PushKeys(keys);
        try {
            command();
        } catch (const KeyScriptExhausted&) {
            return !text.empty() && Shown(13, text) ? text : "waited at: " + RowText(13);
        }
        return "";
    }

    std::vector<std::string> dirs_ = {"docs", "docs/old", "Games", "Games/chess", "music"};
    const std::vector<std::string> outline_ = {"DOCS", " OLD", "GAMES", " CHESS", "MUSIC"};
};

class CreateTest : public NameCommandFixture {};
class RenameTest : public NameCommandFixture {};

TEST_F(CreateTest, NameRule) {
    struct Row {
        const char* typed;
        const char* name;
    };
    const Row rows[] = {
        {"", ""},
        {"new", "NEW"},
        {"MiXeD.Ext", "MIXED.EXT"},
        {"abcdefgh", "ABCDEFGH"},
        {"abcdefghijklm", "ABCDEFGHIJKL"},  // more than the field holds: 12
        // Plain names of up to 12 characters stay whole, with or without
        // a dot anywhere.
        {"abcdefghi", "ABCDEFGHI"},
        {"projects2024", "PROJECTS2024"},
        {"node_modules", "NODE_MODULES"},
        {"abcdef.ghijk", "ABCDEF.GHIJK"},
        {"abcdefgh.txt", "ABCDEFGH.TXT"},
        {"abcdefghi.tx", "ABCDEFGHI.TX"},
        {"abc.defghijklmn", "ABC.DEFGHIJK"},
        {".abcdefghij", ".ABCDEFGHIJ"},
        {"a.b", "A.B"},
        {"\x87" "a", "\x87" "A"},           // only a-z change
    };
    for (const Row& r : rows) EXPECT_EQ(NormaliseName(r.typed), r.name) << r.typed;
}

TEST_F(CreateTest, NameDialogPromptAndField) {
    PushText("ab");
    EXPECT_THROW(CreateDirectory(), KeyScriptExhausted);
    EXPECT_EQ(RowText(11, 24, 48), Cp437("╔══ Create Directory: ══╗"));
    EXPECT_EQ(RowText(15, 24, 48), Cp437("╚═══════════════════════╝"));
    EXPECT_EQ(RowText(13, 30, 41), "ab..........");
    EXPECT_EQ(AttrAt(28, 11), ColorAttr(gSettings.windowTitleColor, gSettings.windowBackgroundColor));
    EXPECT_EQ(SearchBuffer, "");
}

TEST_F(CreateTest, LinksTheNewDirectoryAsFirstChild) {
    PlaceCursor("C:\\DOCS");
    PushKeys(Typed("newdir"));
    CreateDirectory();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_TRUE(fs::is_directory(Host("docs/newdir")));  // host name in lower case
    EXPECT_EQ(OutlineOf(TreeRoot),
              (std::vector<std::string>{"DOCS", " NEWDIR", " OLD", "GAMES", " CHESS", "MUSIC"}));
    EXPECT_EQ(NodeName(gView.current), "NEWDIR");
    EXPECT_EQ(gView.level, 3);
    EXPECT_EQ(gView.row, 1);  // on its parent's row
    int32_t level = 0, row = 0;
    NodePosition(FindNode(TreeRoot, "OLD"), level, row);
    EXPECT_EQ(row, 2);  // the former first child moved down one row
    EXPECT_EQ(GetCurrentDirectory(), "C:\\DOCS\\NEWDIR");
    EXPECT_EQ(SearchBuffer, "");
    EXPECT_TRUE(TreeFileCurrent());
}

// A name of up to 12 characters is made as typed, also beside a directory
// whose name it begins with.
TEST_F(CreateTest, TwelveCharacterNamesAreMadeWhole) {
    dirs_ = {"projects", "node"};
    const char* const names[] = {"projects2024", "node_modules", "abcdefghi.tx"};
    for (const char* name : names) {
        Fresh();
        PushKeys(Typed(name));
        CreateDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << name;
        EXPECT_TRUE(fs::is_directory(Host(name))) << name;
        EXPECT_EQ(NodeName(gView.current), UpperCase(name)) << name;
        EXPECT_EQ(RowCount(TreeRoot), 3) << name;
        EXPECT_TRUE(TreeFileCurrent()) << name;
    }
}

TEST_F(CreateTest, BelowTheRightEdgeShiftsTheView) {
    dirs_ = {"a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/e", "a/b/c/d/e/f"};
    Fresh();
    PlaceCursor("C:\\A\\B\\C\\D\\E\\F");  // level 7
    gView.leftLevel = 2;
    PushKeys(Typed("g"));
    CreateDirectory();
    EXPECT_EQ(NodeName(gView.current), "G");
    EXPECT_EQ(gView.level, 8);
    EXPECT_EQ(gView.leftLevel, 3);
}

// Each way a create can go other than the plain one, on a fresh drive.
TEST_F(CreateTest, Outcomes) {
    std::string other;  // root of a drive D:, for names that would reach it
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::string typed;
        std::string message;     // empty: none
        std::string cursor;      // directory current and under the cursor afterwards
        std::vector<std::string> outline;
        std::vector<std::string> newHost;  // host entries the command added
    };
    auto on = [this](const std::string& path) { return [this, path] { PlaceCursor(path); }; };
    const std::string failed = "Directory could not be created";
    const std::vector<Row> rows = {
        {"Esc", on("C:\\DOCS"), "\x1B", "", "C:\\DOCS", outline_, {}},
        {"empty line", on("C:\\DOCS"), "\r", "", "C:\\DOCS", outline_, {}},
        {"child already in the tree", on("C:\\DOCS"), "old\r", "", "C:\\DOCS\\OLD", outline_, {}},
        {"on disk, not in the tree",
         [&] {
             MakeDirs({"docs/late"});
             PlaceCursor("C:\\DOCS");
         },
         "late\r", "", "C:\\DOCS\\LATE",
         {"DOCS", " LATE", " OLD", "GAMES", " CHESS", "MUSIC"}, {}},
        {"a file of that name",
         [&] {
             WriteHostFile("docs/report", "text");
             PlaceCursor("C:\\DOCS");
         },
         "report\r", failed, "C:\\DOCS", outline_, {}},
        {"read-only directory",
         [&] {
             chmod(Host("docs").c_str(), 0555);
             PlaceCursor("C:\\DOCS");
         },
         "x\r", failed, "C:\\DOCS", outline_, {}},
        {"cursor's directory removed: its parent is read again",
         [&] {
             PlaceCursor("C:\\DOCS\\OLD");
             RemoveHostTree(Host("docs/old"));
         },
         "x\r", failed, "C:\\DOCS", {"DOCS", "GAMES", " CHESS", "MUSIC"}, {}},
        {"cursor's whole branch removed: the drive is read again",
         [&] {
             PlaceCursor("C:\\DOCS\\OLD");
             RemoveHostTree(Host("docs"));
         },
         "x\r", failed, "C:\\", {"GAMES", " CHESS", "MUSIC"}, {}},
        // Names that would name another directory or another drive.
        {"dot", on("C:\\DOCS"), ".\r", failed, "C:\\DOCS", outline_, {}},
        {"dot dot", on("C:\\DOCS"), "..\r", failed, "C:\\DOCS", outline_, {}},
        {"backslash", on("C:\\DOCS"), "old\\x\r", failed, "C:\\DOCS", outline_, {}},
        {"up and over", on("C:\\DOCS"), "..\\x\r", failed, "C:\\DOCS", outline_, {}},
        {"slash", on("C:\\DOCS"), "old/x\r", failed, "C:\\DOCS", outline_, {}},
        {"own drive", on("C:\\DOCS"), "c:x\r", failed, "C:\\DOCS", outline_, {}},
        {"other drive",
         [&] {
             other = MapExtraDrive('D');
             PlaceCursor("C:\\DOCS");
         },
         "d:x\r", failed, "C:\\DOCS", outline_, {}},
    };
    for (const Row& r : rows) {
        std::vector<int> keys(r.typed.begin(), r.typed.end());
        EXPECT_EQ(MessageOf(r.prepare, CreateDirectory, keys, r.message), r.message) << r.what;

        Fresh();
        r.prepare();
        std::set<std::string> prepared = HostEntries();
        PushKeys(keys);
        if (!r.message.empty()) PushKeys(kAnswer);
        CreateDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_EQ(HostEntries(), prepared) << r.what;
        EXPECT_EQ(OutlineOf(TreeRoot), r.outline) << r.what;
        EXPECT_EQ(NodePath(gView.current), r.cursor) << r.what;
        EXPECT_EQ(GetCurrentDirectory(), r.cursor) << r.what;
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
        if (!other.empty()) {
            EXPECT_TRUE(fs::is_empty(other)) << r.what;
            other.clear();
        }
    }
}

// After a create the view keeps its old top where that still shows the
// cursor, and never lies beyond the tree.
TEST_F(CreateTest, KeepsTheCursorRowOnScreen) {
    dirs_ = {"big"};
    for (int i = 1; i <= 30; ++i) dirs_.push_back("big/b" + std::to_string(100 + i));
    dirs_.push_back("big/b130/deep");
    struct Row {
        const char* what;
        std::string cursor;
        std::function<void()> change;
        std::string typed;
        bool message;
        std::string after;
    };
    const Row rows[] = {
        {"the cursor's branch vanished far down", "C:\\BIG\\B130\\DEEP",
         [&] { RemoveHostTree(Host("big/b130")); }, "x\r", true, "C:\\BIG"},
        {"an existing child below the window", "C:\\BIG", [] {}, "b130\r", false, "C:\\BIG\\B130"},
    };
    for (const Row& r : rows) {
        Fresh();
        PlaceCursor(r.cursor);
        r.change();
        PushKeys(Typed(r.typed, {}));
        if (r.message) PushKeys(kAnswer);
        CreateDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        EXPECT_EQ(NodePath(gView.current), r.after) << r.what;
        EXPECT_GE(gView.topRow, 1) << r.what;
        EXPECT_LE(gView.topRow, gView.row) << r.what;
        EXPECT_LE(gView.row, gView.topRow + ScreenLines() - 8) << r.what;
        EXPECT_LE(gView.topRow, RowCount(TreeRoot)) << r.what;
    }
}

TEST_F(RenameTest, KeepsThePlaceSubtreeAndSize) {
    PlaceCursor("C:\\GAMES");
    DirNode* node = gView.current;
    node->size = 1234;
    const ViewState view = gView;
    // Typing overwrites: "aaa" over GAMES, then the rest deleted.
    PushKeys(JoinKeys({Typed("aaa", {}), Deletes(2), {13}}));
    RenameDirectory();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DOCS", " OLD", "AAA", " CHESS", "MUSIC"}));
    EXPECT_EQ(gView.current, node);
    EXPECT_EQ(node->size, 1234);
    EXPECT_EQ(gView.level, view.level);
    EXPECT_EQ(gView.row, view.row);
    EXPECT_EQ(gView.topRow, view.topRow);
    EXPECT_TRUE(fs::is_directory(Host("aaa/chess")));
    EXPECT_FALSE(fs::exists(Host("Games")));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\AAA");
    EXPECT_EQ(SearchBuffer, "");
    EXPECT_TRUE(TreeFileCurrent());
}

// F6 and Enter on the offered name, or on it retyped in lower case, leaves
// the directory as it is: long host names and aliases alike.
TEST_F(RenameTest, TheOfferedNameChangesNothing) {
    const char* const hostNames[] = {"Documents", "node_modules", "Long Directory Name",
                                     "projects.2024", "abcdefghi"};
    for (const char* hostName : hostNames) {
        dirs_ = {hostName, std::string(hostName) + "/inner"};
        Fresh();
        const std::string offered(NodeName(TreeRoot->firstChild));
        // The edit field takes no "~": an alias is offered, never typed.
        const bool alias = offered.find('~') != std::string::npos;
        for (bool retyped : {false, !alias}) {
            PlaceCursor("C:\\" + offered);
            std::string lower = offered;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            PushKeys(retyped ? JoinKeys({Deletes(offered.size()), Typed(lower)}) : std::vector<int>{13});
            const std::set<std::string> before = HostEntries();
            RenameDirectory();
            const std::string what = std::string(hostName) + (retyped ? ", retyped" : "");
            EXPECT_EQ(PendingKeys(), 0u) << what;  // no message waited for a key
            EXPECT_EQ(HostEntries(), before) << what;
            EXPECT_TRUE(fs::is_directory(Host(std::string(hostName) + "/inner"))) << what;
            EXPECT_EQ(NodeName(TreeRoot->firstChild), offered) << what;
            EXPECT_EQ(GetCurrentDirectory(), "C:\\" + offered) << what;
            EXPECT_TRUE(TreeFileCurrent()) << what;
        }
    }
}

TEST_F(RenameTest, Outcomes) {
    std::string other;
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::vector<int> keys;
        std::string message;
        std::vector<std::string> outline;
    };
    auto on = [this](const std::string& path) { return [this, path] { PlaceCursor(path); }; };
    const std::string failed = "Directory could not be renamed";
    // Clears the five letters of GAMES, then types.
    auto over = [](const std::string& text) { return JoinKeys({Deletes(5), Typed(text)}); };
    const std::vector<Row> rows = {
        {"root", on("C:\\"), {}, "Root directory can not be renamed", outline_},
        {"Esc", on("C:\\GAMES"), {27}, failed, outline_},
        {"empty line", on("C:\\GAMES"), over(""), failed, outline_},
        {"own name", on("C:\\GAMES"), {13}, "", outline_},
        {"a sibling's name", on("C:\\GAMES"), over("music"), failed, outline_},
        {"a file's name",
         [&] {
             WriteHostFile("notes", "x");
             PlaceCursor("C:\\GAMES");
         },
         over("notes"), failed, outline_},
        {"read-only parent",
         [&] {
             chmod(Host("docs").c_str(), 0555);
             PlaceCursor("C:\\DOCS\\OLD");
         },
         JoinKeys({Deletes(3), Typed("new")}), failed, outline_},
        {"parent removed",
         [&] {
             PlaceCursor("C:\\DOCS\\OLD");
             RemoveHostTree(Host("docs"));
         },
         JoinKeys({Deletes(3), Typed("new")}), failed, outline_},
        {"dot", on("C:\\GAMES"), over("."), failed, outline_},
        {"dot dot", on("C:\\GAMES"), over(".."), failed, outline_},
        {"backslash", on("C:\\GAMES"), over("docs\\x"), failed, outline_},
        {"up and over", on("C:\\GAMES"), over("..\\x"), failed, outline_},
        {"slash", on("C:\\GAMES"), over("docs/x"), failed, outline_},
        {"own drive", on("C:\\GAMES"), over("c:x"), failed, outline_},
        {"other drive",
         [&] {
             other = MapExtraDrive('D');
             PlaceCursor("C:\\GAMES");
         },
         over("d:x"), failed, outline_},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MessageOf(r.prepare, RenameDirectory, r.keys, r.message), r.message) << r.what;

        Fresh();
        r.prepare();
        std::set<std::string> prepared = HostEntries();
        const ViewState view = gView;
        PushKeys(r.keys);
        if (!r.message.empty()) PushKeys(kAnswer);
        RenameDirectory();
        EXPECT_EQ(PendingKeys(), 0u) << r.what;
        // Nothing moved on disk; a rename to its own name keeps the host
        // name's case too.
        EXPECT_EQ(HostEntries(), prepared) << r.what;
        EXPECT_EQ(OutlineOf(TreeRoot), r.outline) << r.what;
        EXPECT_EQ(gView.current, view.current) << r.what;
        EXPECT_EQ(gView.row, view.row) << r.what;
        EXPECT_TRUE(TreeFileCurrent()) << r.what;
        if (!other.empty()) {
            EXPECT_TRUE(fs::is_empty(other)) << r.what;
            other.clear();
        }
    }
}

TEST_F(CreateTest, WriteProtectedDriveRefuses) {
    std::string d = OnWriteProtectedDrive();
    ASSERT_EQ(MakeDirectory("NEW"), kWriteProtected);
    PushKeys(Typed("new"));
    EXPECT_THROW(CreateDirectory(), KeyScriptExhausted);
    EXPECT_TRUE(Shown(13, "Directory could not be created"));
    PushKeys(JoinKeys({Typed("new"), kAnswer}));
    CreateDirectory();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DATA"}));
    EXPECT_TRUE(fs::is_empty(d + "/data"));
    EXPECT_EQ(GetCurrentDirectory(), "D:\\DATA");
}

TEST_F(RenameTest, WriteProtectedDriveRefuses) {
    std::string d = OnWriteProtectedDrive();
    PushKeys(Typed("x"));
    EXPECT_THROW(RenameDirectory(), KeyScriptExhausted);
    EXPECT_TRUE(Shown(13, "Directory could not be renamed"));
    PushKeys(JoinKeys({Typed("x"), kAnswer}));
    RenameDirectory();
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"DATA"}));
    EXPECT_TRUE(fs::is_directory(d + "/data"));
}

}  // namespace
