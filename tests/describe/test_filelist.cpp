// F4 / Alt+F4: the file list window over the tree, paged with scripted keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "describe/describe.h"
#include "screen/screen.h"
#include "platform/testing.h"
#include "support/app_fixture.h"
#include "support/keys.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Screen row of page line j (from 1) on a 25-line screen, and the rows of
// the two markers.
int LineRow(int j) { return 5 + j; }
constexpr int kUpRow = 5;
constexpr int kDownRow = 19;

class FileListTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeDirs({"docs", "tools", "tools/setup.exe", "many", "empty"});
        WriteHostFile("docs/readme.txt", std::string(1234567, 'x'));
        WriteHostFile("docs/a.txt", "");
        WriteHostFile("tools/run.bat", "echo");
        WriteHostFile("tools/go.com", "xx");
        WriteHostFile("tools/make.exe", "xxx");
        WriteHostFile("tools/zap.btm", "x");
        WriteHostFile("tools/notes.txt", "x");
        for (int i = 1; i <= 30; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "many/f%02d.txt", i);
            WriteHostFile(name, "x");
        }
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        ScanDrive();
        gView.current = TreeRoot;
    }
    // Runs the list with keys and leaves it open when the keys run out, so
    // the window can be read.
    void OpenWith(bool executablesOnly, const std::vector<int>& keys) {
        PushKeys(keys);
        try {
            ShowFileList(executablesOnly);
            ADD_FAILURE() << "the window closed";
        } catch (const KeyScriptExhausted&) {
        }
    }
    // Name column of page line j.
    std::string NameAt(int j) const { return RowText(LineRow(j), 23, 34); }
    std::string LineAt(int j) const { return RowText(LineRow(j), 23, 57); }
};

TEST_F(FileListTest, FrameTitlesAndSubdirectoryEntries) {
    MoveCursorTo("C:\\DOCS");
    OpenWith(false, {});
    EXPECT_EQ(RowText(4, 24, 34), " File List ");
    EXPECT_EQ(RowText(4, 42, 58), Cp437(" size ══ attribs "));
    EXPECT_EQ(AttrAt(24, 4), ColorAttr(gSettings.windowTitleColor, gSettings.windowBackgroundColor));
    EXPECT_EQ(AttrAt(42, 4), ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor));
    EXPECT_EQ(AttrAt(23, LineRow(1)), ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor));
    // "." and ".." first, as the search returns them; sizes right-aligned
    // in columns 15-24 of the line with points between digit groups.
    EXPECT_EQ(LineAt(1), ".                        <DIR>     ");
    EXPECT_EQ(LineAt(2), "..                       <DIR>     ");
    EXPECT_EQ(LineAt(3), "A.TXT                  0       A   ");
    EXPECT_EQ(LineAt(4), "README.TXT     1.234.567       A   ");
    EXPECT_EQ(LineAt(5), std::string(35, ' '));
    EXPECT_EQ(RowText(kUpRow, 23, 23), " ");
    EXPECT_EQ(RowText(kDownRow, 23, 23), " ");
}

TEST_F(FileListTest, ReadOnlyHiddenFileShowsHAndR) {
    WriteHostFile("docs/.secret", "x");
    ASSERT_EQ(chmod(Host("docs/.secret").c_str(), 0444), 0);
    MoveCursorTo("C:\\DOCS");
    OpenWith(false, {});
    bool found = false;
    for (int j = 1; j <= 13; ++j) {
        if (NameAt(j).find("SECRET") == std::string::npos) continue;
        found = true;
        EXPECT_EQ(RowText(LineRow(j), 54, 57), "A HR");
    }
    EXPECT_TRUE(found);
}

TEST_F(FileListTest, SizesAboveTwoGigabytesStayPositive) {
    struct Case {
        off_t size;
        std::string shown;
    };
    // Sparse files: over 2 GiB, and over the 32 bits a search entry holds.
    for (const Case& c : {Case{3000000000LL, "3.000.000.000"}, Case{5000000000LL, "5.000.000.000"}}) {
        int fd = open(Host("docs/big.img").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, c.size), 0);
        close(fd);
        MoveCursorTo("C:\\DOCS");
        OpenWith(false, {});
        EXPECT_EQ(NameAt(4), "BIG.IMG     ");
        EXPECT_EQ(RowText(LineRow(4), 37, 49), c.shown);
    }
}

TEST_F(FileListTest, RootNeverListsTheVolumeLabel) {
    MapDrive('C', root_, false, "MYDISK");
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    SearchRec rec;
    ASSERT_EQ(FindFirst("*.*", kAttrVolume, rec), kDosOk);
    MoveCursorTo("C:\\");
    OpenWith(false, {});
    std::vector<std::string> names;
    for (int j = 1; j <= 13; ++j) names.push_back(RowText(LineRow(j), 23, 34));
    EXPECT_EQ(names[0], "DOCS        ");
    for (const std::string& n : names) EXPECT_EQ(n.find("MYDISK"), std::string::npos) << n;
}

TEST_F(FileListTest, ExecutablesOnlyInPatternOrderDirectoriesIncluded) {
    MoveCursorTo("C:\\TOOLS");
    OpenWith(true, {});
    EXPECT_EQ(LineAt(1), "GO.COM                 2       A   ");
    EXPECT_EQ(LineAt(2), "MAKE.EXE               3       A   ");
    EXPECT_EQ(LineAt(3), "SETUP.EXE                <DIR>     ");
    EXPECT_EQ(LineAt(4), "RUN.BAT                4       A   ");
    EXPECT_EQ(LineAt(5), "ZAP.BTM                1       A   ");
    EXPECT_EQ(LineAt(6), std::string(35, ' '));
}

TEST_F(FileListTest, ExecutablesOnlyWithoutAnyShowsAnEmptyWindow) {
    MoveCursorTo("C:\\EMPTY");
    OpenWith(true, {});
    for (int j = 1; j <= 13; ++j) EXPECT_EQ(LineAt(j), std::string(35, ' ')) << j;
    EXPECT_EQ(RowText(kUpRow, 23, 23), " ");
    EXPECT_EQ(RowText(kDownRow, 23, 23), " ");
}

// C:\MANY lists ".", "..", F01.TXT .. F30.TXT: 32 entries, 13 a page.
TEST_F(FileListTest, PagingKeys) {
    struct Row {
        const char* keys;
        std::string first;  // name on the first line
        bool up, down;
    } rows[] = {
        {"", ".", false, true},
        {"Down", "..", true, true},
        {"Down Wait:1 Up", ".", false, true},
        {"Up", ".", false, true},
        {"PgDn", "F11.TXT", true, true},             // top 13
        {"PgDn Wait:1 PgDn", "F18.TXT", true, false},  // stops at 32 - 13 + 1 = 20
        {"End", "F18.TXT", true, false},
        {"End Wait:1 Down", "F18.TXT", true, false},  // Down does nothing at the end
        {"End Wait:1 PgUp", "F06.TXT", true, true},   // 20 - 12 = 8
        {"End Wait:1 Home", ".", false, true},
        {"PgDn Wait:1 PgUp Wait:1 PgUp", ".", false, true},
        {"P", "..", true, true},  // plain capitals act like the codes they equal
        {"Q", "F11.TXT", true, true},
        {"O", "F18.TXT", true, false},
        {"O Wait:1 I", "F06.TXT", true, true},
        {"O Wait:1 G", ".", false, true},
        {"P Wait:1 H", ".", false, true},
        {"P Wait:1 x", "..", true, true},  // other keys only redraw
        {"Down Down Down", "..", true, true},  // typed ahead: only the last counts
        {"QP", "..", true, true},
    };
    for (const Row& r : rows) {
        std::string what = r.keys;
        MoveCursorTo("C:\\MANY");
        OpenWith(false, Keys(r.keys));
        std::string name = NameAt(1);
        EXPECT_EQ(name.substr(0, name.find(' ')), r.first) << what;
        EXPECT_EQ(RowText(kUpRow, 23, 23), r.up ? Cp437("▲") : " ") << what;
        EXPECT_EQ(RowText(kDownRow, 23, 23), r.down ? Cp437("▼") : " ") << what;
        if (!r.down) {
            EXPECT_EQ(NameAt(13).substr(0, 7), "F30.TXT") << what;
        }
        ChangeDirectory("C:\\");
    }
}

TEST_F(FileListTest, TheWheelScrollsAndADoubleClickCloses) {
    const MouseEvent down = WheelAt(true), up = WheelAt(false), click = ClickAt(30, 10);
    MoveCursorTo("C:\\MANY");
    // Three lines a notch, never past the end; a click alone leaves the
    // window open.
    for (const MouseEvent& e : {down, down, up, click}) {
        PushMouse(e);
        PushKeys({-1});
    }
    OpenWith(false, {});
    EXPECT_EQ(NameAt(1).substr(0, 7), "F02.TXT");
    for (int i = 0; i < 8; ++i) {
        PushMouse(down);
        PushKeys({-1});
    }
    OpenWith(false, {});
    EXPECT_EQ(NameAt(1).substr(0, 7), "F18.TXT");
    const MouseEvent twice = ClickAt(click.column, click.row, true);
    PushMouse(click);
    PushKeys({-1});
    PushMouse(twice);
    ShowFileList(false);
    EXPECT_EQ(PendingKeys(), 0u);
}

TEST_F(FileListTest, ClosingKeysRestoreDirectoryAndTree) {
    for (const char* key : {"Enter", "Esc", "Space"}) {
        ASSERT_EQ(ChangeDirectory("C:\\EMPTY"), kDosOk);
        MoveCursorTo("C:\\DOCS");
        PushKeys(Keys(key));
        ShowFileList(false);
        EXPECT_EQ(PendingKeys(), 0u) << key;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\EMPTY") << key;
        EXPECT_EQ(RowText(4, 24, 34).find("File List"), std::string::npos) << key;
    }
}

TEST_F(FileListTest, KeysTypedAfterTheClosingKeyAreDropped) {
    MoveCursorTo("C:\\DOCS");
    PushKeys(Keys("Down Wait:50 Esc Wait:50 a b"));
    ShowFileList(false);
    EXPECT_EQ(PendingKeys(), 2u);  // read only by the main loop
}

TEST_F(FileListTest, MissingDirectoryReportsAndChangesBack) {
    ASSERT_EQ(ChangeDirectory("C:\\TOOLS"), kDosOk);
    MoveCursorTo("C:\\EMPTY");
    ASSERT_EQ(rmdir(Host("empty").c_str()), 0);
    PushKeys({});
    try {
        ShowFileList(false);
        ADD_FAILURE() << "no message";
    } catch (const KeyScriptExhausted&) {
    }
    EXPECT_NE(RowText(13).find("The directory does not exist"), std::string::npos);
    ASSERT_EQ(ChangeDirectory("C:\\TOOLS"), kDosOk);
    PushKeys({27});
    ShowFileList(false);
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\TOOLS");
    EXPECT_EQ(RowText(4, 24, 34).find("File List"), std::string::npos);
}

TEST_F(FileListTest, LeavesTheCurrentDirectoryWhereItWasWhenItHasGone) {
    // The directory current before F4 is removed while the window is open:
    // the list changes back to its drive's root, not into nothing.
    MakeDirs({"gone"});
    ASSERT_EQ(ChangeDirectory("C:\\GONE"), kDosOk);
    MoveCursorTo("C:\\DOCS");
    PushKeys({-1, 27});
    ASSERT_EQ(rmdir(Host("gone").c_str()), 0);
    ShowFileList(false);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");
}

TEST_F(FileListTest, OpensAHundredThousandFilesQuickly) {
    MakeDirs({"huge"});
    for (int i = 0; i < 100000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/f%06d.dat", i);
        int fd = open((Host("huge") + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    ScanDrive();
    MoveCursorTo("C:\\HUGE");
    auto start = std::chrono::steady_clock::now();
    OpenWith(false, Keys("End"));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(NameAt(13), "F099999.DAT ");
    EXPECT_EQ(RowText(kDownRow, 23, 23), " ");
    // Far above the real time even on a loaded machine: it catches a list
    // that sorts or draws in quadratic time, not a slow one.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(ms.count(), 3000);
#endif
}

}  // namespace
