// The idle key reader on the test clock: the automatic description line,
// its ticker, the vanished-directory check and the sleeping between steps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "describe/describe.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr int kRow = 23;  // the description row with 25 lines

class AutoDescTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeDirs({"docs", "docs/a1", "docs/b2", "docs/old", "docs/older", "games"});
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        ScanDrive();
        MoveCursorTo("C:\\DOCS\\OLD");
    }
    // Rests ms on the test clock with no key; the idle state is left as it
    // stands then.
    void Rest(int ms) {
        PushKeys({-ms});
        EXPECT_THROW(ReadKeyIdle(), KeyScriptExhausted);
    }
    std::string DescriptionRow() const { return RowText(kRow); }
    uint8_t Bar() const { return ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor); }
    // The description row for D scrolled by offset, worked out from the
    // ticker's picture: the name and separator stay, the rest turns round
    // (a D that fits stands still).
    static std::string Ticker(const std::string& d, size_t offset) {
        size_t blank = d.find(' ');
        std::string rest = d.substr(blank);
        std::string line = d.substr(0, blank) + ":  >>  " + rest.substr(offset);
        if (d.size() > 73) line += rest;
        line.resize(80, ' ');
        return line;
    }
};

TEST_F(AutoDescTest, ShownAfterTheDelayOnlyWhenSwitchedOn) {
    WriteHostFile("docs/descript.ion", "OLD hello\r\n");
    const std::string shown = Ticker("OLD hello", 0);
    const std::string blank(80, ' ');
    struct Row {
        const char* what;
        int autoDescription;
        int delay;  // tenths of a second
        int restMs;
        int drive;
        std::string row;
    };
    const Row rows[] = {
        {"before half a second", 1, 5, 490, 2, blank},
        {"after half a second", 1, 5, 510, 2, shown},
        {"switched off", 0, 5, 5000, 2, blank},
        {"two seconds, not yet", 1, 20, 1990, 2, blank},
        {"two seconds", 1, 20, 2010, 2, shown},
        {"no delay", 1, 0, 5, 2, shown},
        {"drive A:", 1, 5, 5500, 0, blank},
    };
    for (const Row& r : rows) {
        DrawMainScreen();
        gSettings.autoDescription = static_cast<uint8_t>(r.autoDescription);
        gSettings.descriptionDelay = static_cast<uint8_t>(r.delay);
        UseTestClock(true, {12, 0, 0, 0});
        SelectDrive(r.drive);
        Rest(r.restMs);
        SelectDrive(2);
        EXPECT_EQ(DescriptionRow(), r.row) << r.what;
        EXPECT_EQ(AttrAt(1, kRow), Bar()) << r.what;
        EXPECT_EQ(AttrAt(80, kRow), Bar()) << r.what;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\") << r.what;
    }
    // The clock ran meanwhile: 5.0 s after noon on the last row.
    EXPECT_EQ(RowText(25, 71, 78), "12:00:05");
}

TEST_F(AutoDescTest, OnlyTheFirstFileThatOpensIsSearched) {
    MakeDirs({"data"});
    SetDataDirectory("C:\\DATA");
    struct Row {
        const char* what;
        std::string descriptIon, filesBbs, dirDesc;  // empty: no such file
        std::string cursor;
        std::string d;  // empty: a blank row
    };
    const Row rows[] = {
        {"DESCRIPT.ION first", "OLD from ion\r\n", "OLD from bbs\r\n", "1 OLD from data\r\n", "C:\\DOCS\\OLD",
         "OLD from ion"},
        {"DESCRIPT.ION without the line", "OLDER x\r\nOLD\r\n", "OLD from bbs\r\n", "", "C:\\DOCS\\OLD", ""},
        {"FILES.BBS next", "", "readme x\r\nold from bbs\r\n", "1 OLD from data\r\n", "C:\\DOCS\\OLD",
         "old from bbs"},
        {"FILES.BBS without the line", "", "x y\r\n", "1 OLD from data\r\n", "C:\\DOCS\\OLD", ""},
        {"DIRDESC.ZTR by name alone", "", "", "-5 OLDER no\r\n77 OLD from data\r\n", "C:\\DOCS\\OLD",
         "OLD from data"},
        {"DIRDESC.ZTR damaged lines skipped", "", "",
         "garbage\r\nOLD unnumbered\r\n12x OLD bad\r\n\r\n9 OLD keyed\r\n", "C:\\DOCS\\OLD", "OLD keyed"},
        {"up to the last byte 4", "OLD abc\x04" "def\x04ghi\r\n", "", "", "C:\\DOCS\\OLD", "OLD abc\x04" "def"},
        {"the root has no parent", "", "", "", "C:\\", ""},
    };
    for (const Row& r : rows) {
        struct File {
            const char* path;
            const std::string& text;
        };
        for (const File& f : {File{"docs/descript.ion", r.descriptIon}, File{"docs/files.bbs", r.filesBbs},
                              File{"data/dirdesc.ztr", r.dirDesc}}) {
            std::remove(Host(f.path).c_str());
            if (!f.text.empty()) WriteHostFile(f.path, f.text);
        }
        MoveCursorTo(r.cursor);
        // Left-overs of the previous row must be blanked.
        for (int c = 1; c <= 80; ++c) PutCell(c, kRow, 'Q', 0);
        Rest(600);
        EXPECT_EQ(DescriptionRow(), r.d.empty() ? std::string(80, ' ') : Ticker(r.d, 0)) << r.what;
        EXPECT_EQ(AttrAt(40, kRow), Bar()) << r.what;
    }
}

TEST_F(AutoDescTest, SeventyThreeCharactersStandStillSeventyFourScroll) {
    const std::string fits = "OLD " + std::string(69, 'f');  // the whole row, name included
    for (const std::string& d : {fits, fits + "g"}) {
        WriteHostFile("docs/descript.ion", d + "\r\n");
        DrawMainScreen();
        Rest(2100);
        EXPECT_EQ(DescriptionRow(), Ticker(d, d.size() > 73 ? 1 : 0)) << d.size();
    }
}

TEST_F(AutoDescTest, TickerStepsEveryFifteenHundredthsAfterTwoSecondsAndPausesEachRound) {
    // 74 characters: the shortest that scrolls; 71 steps make a round.
    std::string d = "OLD ";
    for (int i = 0; i < 70; ++i) d += static_cast<char>('!' + i);
    WriteHostFile("docs/descript.ion", d + "\r\n");
    struct Row {
        int ms;
        size_t offset;
    };
    // Sampled halfway between steps, so the odd millisecond the polls take
    // on the test clock does not count.
    const Row rows[] = {
        {1900, 0},  {2075, 1},  {2225, 2},  {2375, 3},  {2975, 7},
        {13500, 0},  // offset 71 looks like 0, then a pause of 2 s ...
        {14400, 0},
        {14625, 1},  // ... and on from offset 1
    };
    for (const Row& r : rows) {
        DrawMainScreen();
        UseTestClock(true, {12, 0, 0, 0});
        Rest(r.ms);
        EXPECT_EQ(DescriptionRow(), Ticker(d, r.offset)) << r.ms;
    }
}

TEST_F(AutoDescTest, LongerDelayStartsScrollingAtOnce) {
    const std::string d = "OLD " + std::string(40, 'a') + std::string(40, 'b');
    WriteHostFile("docs/descript.ion", d + "\r\n");
    gSettings.descriptionDelay = 30;
    for (auto [ms, offset] : {std::pair{3100, size_t(0)}, {3200, 1}, {3350, 2}}) {
        DrawMainScreen();
        UseTestClock(true, {12, 0, 0, 0});
        Rest(ms);
        EXPECT_EQ(DescriptionRow(), Ticker(d, offset)) << ms;
    }
}

TEST_F(AutoDescTest, IdlePeriodAcrossMidnightShowsNothing) {
    WriteHostFile("docs/descript.ion", "OLD hello\r\n");
    UseTestClock(true, {23, 59, 59, 80});
    Rest(3000);
    EXPECT_EQ(DescriptionRow(), std::string(80, ' '));
    EXPECT_EQ(RowText(25, 71, 78), "00:00:02");
}

TEST_F(AutoDescTest, AutomaticCheckDropsOnlyAVanishedDirectory) {
    struct Row {
        const char* what;
        bool check;
        bool removeOnDisk;
        bool dropped;
    };
    const Row rows[] = {
        {"gone, check on", true, true, true},
        {"gone, check off", false, true, false},
        {"there but not readable", true, false, false},
    };
    for (const Row& r : rows) {
        mkdir(Host("docs/old").c_str(), 0755);  // back after the row before
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        ScanDrive();
        DrawMainScreen();
        const DirNode* docs = FindNode(TreeRoot, "DOCS");
        int32_t docsLevel, docsRow;
        NodePosition(docs, docsLevel, docsRow);
        MoveCursorTo("C:\\DOCS\\OLD");
        gView.leftLevel = 3;
        SearchBuffer = "OL";
        gSettings.automaticCheck = r.check;
        if (r.removeOnDisk) {
            RemoveHostTree(Host("docs/old"));
        } else {
            // Unreadable, not gone: as root this cannot stop entering it,
            // so the directory must simply stay.
            ASSERT_EQ(chmod(Host("docs/old").c_str(), 0), 0);
        }
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        Rest(600);
        if (!r.removeOnDisk) {
            ASSERT_EQ(chmod(Host("docs/old").c_str(), 0755), 0);
        }
        EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES") << r.what;
        DirNode* old = FindNode(TreeRoot, "OLD");
        if (r.dropped) {
            EXPECT_EQ(old, nullptr) << r.what;
            EXPECT_EQ(gView.current, docs) << r.what;
            EXPECT_EQ(gView.level, docsLevel) << r.what;
            EXPECT_EQ(gView.row, docsRow) << r.what;
            EXPECT_EQ(gView.leftLevel, 1) << r.what;
            EXPECT_EQ(SearchBuffer, "") << r.what;
            EXPECT_EQ(OutlineOf(docs), (std::vector<std::string>{"A1", "B2", "OLDER"})) << r.what;
            // The stored tree lost it too.
            TreeRoot = nullptr;
            LoadTree(false);
            ASSERT_NE(TreeRoot, nullptr);
            EXPECT_EQ(FindNode(TreeRoot, "OLD"), nullptr) << r.what;
        } else {
            EXPECT_EQ(gView.current, old) << r.what;
            EXPECT_EQ(SearchBuffer, "OL") << r.what;
        }
    }
}

TEST_F(AutoDescTest, RestingSleepsBetweenWhatIsDue) {
    const std::string ticker = "OLD " + std::string(100, 't');
    struct Row {
        const char* what;
        int autoDescription;
        std::string file;
        int64_t most;  // wake-ups in ten minutes
    };
    // Ten minutes: 600 clock seconds, and 4000 ticker steps where it runs.
    // A loop that spun would pass once for every millisecond.
    const Row rows[] = {
        {"clock only", 0, "", 610},
        {"short description", 1, "OLD short\r\n", 610},
        {"ticker", 1, ticker + "\r\n", 4700},
    };
    for (const Row& r : rows) {
        gSettings.autoDescription = static_cast<uint8_t>(r.autoDescription);
        WriteHostFile("docs/descript.ion", r.file);
        const int64_t before = IdleLoopPasses();
        PushKeys({-600000, 'k'});
        EXPECT_EQ(ReadKeyIdle(), 'k') << r.what;
        const int64_t passes = IdleLoopPasses() - before;
        EXPECT_LE(passes, r.most) << r.what;
        EXPECT_GE(passes, 600) << r.what;  // the clock is still redrawn every second
    }
}

}  // namespace
