// Windows over the main screen when the terminal changes size while they
// are open, and on a terminal of 24 rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "about/about.h"
#include "config/config.h"
#include "core/core.h"
#include "describe/describe.h"
#include "favorites/favorites.h"
#include "config/options.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// The terminal takes its new size when the countdown of handed-out keys
// reaches zero, so the window has read its keys and waits when it does.
int gKeysUntilResize = 0;
int gResizeRows = 0;

void ResizeOnKey() {
    if (gKeysUntilResize > 0 && --gKeysUntilResize == 0) ResizeHeadless(gResizeRows);
}

constexpr uint8_t kBottomLeft = 0xC8, kBottomRight = 0xBC, kVertical = 0xBA;

// A box's bottom corners on row, and its side just above.
void ExpectBottomFrame(int x1, int x2, int row, const std::string& what) {
    EXPECT_EQ(GetCell(x1, row).ch, kBottomLeft) << what << " row " << row;
    EXPECT_EQ(GetCell(x2, row).ch, kBottomRight) << what << " row " << row;
    EXPECT_EQ(GetCell(x1, row - 1).ch, kVertical) << what << " row " << row;
}

class ResizeTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        data_ = MapExtraDrive('D');
        SetDataDirectory("D:\\");
        MakeDirs({"docs", "games"});
        for (int i = 1; i <= 40; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "docs/file%02d.txt", i);
            WriteHostFile(name, "x");
        }
        std::string lines;
        for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
        WriteHostFile("docs/file_id.diz", lines);
        ScanDrive();
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        SetHeadlessKeyHook(ResizeOnKey);
    }
    void TearDown() override {
        SetHeadlessKeyHook(nullptr);
        gKeysUntilResize = 0;
        AppTest::TearDown();
    }
    // The main screen on a terminal of `rows`, the cursor on C:\DOCS.
    void MainScreenOf(int rows) {
        ResizeHeadless(rows);
        gSettings.screenLines = 50;
        SetTextMode(50);
        ScreenResized();
        PlaceCursor("C:\\DOCS");
        DrawMainScreen();
    }
    // Runs a window with keys; the terminal gets `rows` at the last one,
    // and the window is left waiting for the next key.
    void RunResized(const std::function<void()>& open, const std::vector<int>& keys, int rows) {
        gKeysUntilResize = static_cast<int>(std::count_if(keys.begin(), keys.end(), [](int k) { return k >= 0; }));
        gResizeRows = rows;
        std::vector<int> script = keys;
        script.push_back(-50);
        PushKeys(script);
        EXPECT_THROW(open(), KeyScriptExhausted);
    }
    // The rows below the tree area as the main screen lays them out.
    void ExpectMainScreenRows(const std::string& what) {
        const int s = ScreenLines();
        // Left of every box.
        EXPECT_EQ(RowText(s - 1, 1, 3), " Sp") << what << " " << s;
        EXPECT_EQ(RowText(s, 1, 3), " C:") << what << " " << s;
    }
    std::string data_;
};

// Every window is laid out again, over the main screen laid out for the new
// size, and keeps what the user typed into it.
TEST_F(ResizeTest, WindowsAreLaidOutAgain) {
    struct Case {
        std::string what;
        std::function<void()> open;
        std::vector<int> keys;
        // The window as it should stand on a screen of s rows.
        std::function<void(int s, const std::string&)> check;
    };
    const Case cases[] = {
        {"file list", [] { ShowFileList(false); }, {'x'},
         [](int s, const std::string& w) {
             ExpectBottomFrame(20, 60, s - 5, w);
             // One page line per row down to the last, then the marker.
             EXPECT_NE(RowText(s - 7, 23, 58).find("FILE"), std::string::npos) << w;
             EXPECT_EQ(GetCell(23, s - 6).ch, 31) << w;
         }},
        {"description viewer", [] { ShowDescriptionFile(); }, Keys("Down"),
         [](int s, const std::string& w) {
             ExpectBottomFrame(5, 75, s - 5, w);
             // Scrolled down by one: line 2 on the first text row.
             EXPECT_EQ(RowText(6, 8, 13), "line 2") << w;
             EXPECT_EQ(RowText(s - 7, 8, 15), "line " + std::to_string(s - 11) + " ") << w;
         }},
        {"options", [] { OptionsDialog(); }, {'1', 'a'},
         [](int, const std::string& w) {
             ExpectBottomFrame(4, 76, 24, w);
             EXPECT_EQ(RowText(6, 45, 49), "a:\\..") << w;
         }},
        {"set description", [] { SetDescription(); }, {-5, 'a', 'b'},
         [](int, const std::string& w) {
             ExpectBottomFrame(20, 60, 20, w);
             EXPECT_EQ(RowText(7, 23, 26), "DOCS") << w;
             EXPECT_EQ(RowText(9, 23, 25), "ab ") << w;
         }},
        {"program definition", [] { DefineProgram(); }, {'a'},
         [](int, const std::string& w) {
             ExpectBottomFrame(10, 70, 20, w);
             EXPECT_EQ(RowText(12, 12, 39), "Executable file name:   a...") << w;
         }},
        {"favourite", [] { AddFavorite(); }, {'a'},
         [](int, const std::string& w) {
             ExpectBottomFrame(10, 70, 12, w);
             EXPECT_EQ(RowText(10, 13, 40), "Name for the directory:  a..") << w;
         }},
        {"menu", [] { DirectoryMenu(); }, Keys("Down"),
         [](int, const std::string& w) {
             ExpectBottomFrame(10, 39, 20, w);
             EXPECT_EQ(GetCell(12, 5).attr, ColorAttr(gSettings.selectedTextColor,
                                                  gSettings.selectedBackgroundColor))
                 << w;
         }},
    };
    for (const Case& c : cases) {
        for (int rows : {40, 24}) {
            const std::string what = c.what + " to " + std::to_string(rows) + " rows";
            MainScreenOf(30);
            RunResized(c.open, c.keys, rows);
            ASSERT_EQ(ScreenLines(), rows) << what;
            ExpectMainScreenRows(what);
            c.check(rows, what);
            ChangeDirectory("C:\\");
        }
    }
}

// A resize that came before the window opened: the main screen gets its
// new layout before the window is drawn over it.
TEST_F(ResizeTest, ResizeBeforeAWindowOpensLaysOutTheMainScreenFirst) {
    struct Case {
        std::string what;
        void (*open)();
    };
    const Case cases[] = {{"help", ShowHelp}, {"about", ShowAbout}};
    for (const Case& c : cases) {
        MainScreenOf(30);
        ResizeHeadless(40);
        PushKeys({-50});
        EXPECT_THROW(c.open(), KeyScriptExhausted) << c.what;
        ExpectMainScreenRows(c.what);
        ExpectBottomFrame(c.open == ShowHelp ? 5 : 20, c.open == ShowHelp ? 75 : 60, 21, c.what);
    }
}

// On 24 rows the clock's row is the Options box's bottom edge; with 25 it
// lies below the box and runs as always.
TEST_F(ResizeTest, ClockStaysOffTheOptionsFrame) {
    MainScreenOf(24);
    PushKeys({-1500});
    EXPECT_THROW(OptionsDialog(), KeyScriptExhausted);
    ExpectBottomFrame(4, 76, 24, "24 rows");
    EXPECT_EQ(RowText(24, 71, 75), Cp437("═", 5));

    MainScreenOf(25);
    PushKeys({-1500});
    EXPECT_THROW(OptionsDialog(), KeyScriptExhausted);
    EXPECT_EQ(GetCell(73, 25).ch, ':');
    EXPECT_EQ(GetCell(76, 25).ch, ':');
}

// Help and About on 24 rows: their shadow falls on the row below the tree,
// which is as before once they are closed.
TEST_F(ResizeTest, ShadowBelowTheTreeIsGoneAfterClosing) {
    struct Case {
        std::string what;
        void (*run)();
    };
    const Case cases[] = {
        {"help", ShowHelp},
        {"about", [] {
             ShowAbout();
             DrawTree();
         }},
    };
    for (const Case& c : cases) {
        MainScreenOf(24);
        std::vector<Cell> before;
        for (int col = 1; col <= kScreenColumns; ++col) before.push_back(GetCell(col, 22));
        PushKeys({'x'});
        c.run();
        for (int col = 1; col <= kScreenColumns; ++col)
            EXPECT_EQ(AttrAt(col, 22), before[size_t(col - 1)].attr) << c.what << " column " << col;
    }
}

// Stored values longer than their fields are drawn cut to them, inside the
// frame; the value stays whole until it is edited.
TEST_F(ResizeTest, LongStoredValuesStayInsideTheirDialogs) {
    MainScreenOf(25);
    const std::string parameters(255, 'p');
    WriteHostFile("docs/ztrexe.dat", "prog\r\n" + parameters + "\r\n0\r\n0\r\n");
    EXPECT_THROW(DefineProgram(), KeyScriptExhausted);
    EXPECT_EQ(RowText(14, 38, 67), std::string(30, 'p'));
    EXPECT_EQ(GetCell(68, 14).ch, ' ');
    EXPECT_EQ(GetCell(70, 14).ch, kVertical);
    EXPECT_EQ(RowText(15, 11, 69), std::string(59, ' '));
    EXPECT_EQ(ReadHostFile("docs/ztrexe.dat"), "prog\r\n" + parameters + "\r\n0\r\n0\r\n");

    MainScreenOf(25);
    const std::string dataDirectory = "D:\\" + std::string(252, 'D');
    SetDataDirectory(dataDirectory);
    for (const std::vector<int>& keys : {std::vector<int>{27}, std::vector<int>{'1', 27, 27}}) {
        PushKeys(keys);
        OptionsDialog();
        EXPECT_EQ(DataDirectorySetting(), dataDirectory) << keys.size();
    }
    PushKeys({-10});
    EXPECT_THROW(OptionsDialog(), KeyScriptExhausted);
    EXPECT_EQ(RowText(6, 45, 75), dataDirectory.substr(0, 31));
    EXPECT_EQ(GetCell(76, 6).ch, kVertical);
    EXPECT_EQ(RowText(7, 45, 75), std::string(31, ' '));
}

}  // namespace
