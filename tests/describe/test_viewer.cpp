// Alt+I: the description file of the cursor's directory in a window that
// scrolls both ways, driven by scripted keys.
#include <gtest/gtest.h>
#include <unistd.h>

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

// Numbered lines "line 01" .. for a file of n lines.
std::string NumberedLines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        // Room for any int: "line " with up to 11 characters of number, CR LF and the closing NUL
        // come to 19. Two digits keep the lines equally long up to 99.
        char line[24];
        std::snprintf(line, sizeof line, "line %02d\r\n", i);
        text += line;
    }
    return text;
}

// Opens the viewer on DOCS and reads the result from the screen. Most tests let the key script run
// out while the window is open, as closing it would wipe what they want to look at; a normal
// return is then a failure.
class ViewerTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeDirs({"docs", "both", "none"});
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        // The tree is read while the directories exist but hold no description files; the tests
        // write those afterwards.
        ScanDrive();
        MoveCursorTo("C:\\DOCS");
    }
    // Opens the viewer on docs/name holding text, with keys; the window
    // stays on the screen when the keys run out.
    void Open(const std::string& name, const std::string& text, const std::vector<int>& keys) {
        WriteHostFile("docs/" + name, text);
        OpenWith(keys);
    }
    void OpenWith(const std::vector<int>& keys) {
        PushKeys(keys);
        // Running out of keys is the expected end, so the exception is swallowed here and the
        // screen stays as the viewer left it.
        try {
            ShowDescriptionFile();
            ADD_FAILURE() << "the window closed";
        } catch (const KeyScriptExhausted&) {
        }
    }
    // Cells 3-67 of a text row: the shown characters of a line.
    std::string TextAt(int row) const { return RowText(row, 8, 72); }
    // Two cells on each side of the text are kept for the sideways markers: columns 6-7 here,
    // 73-74 on the right.
    std::string LeftMark(int row) const { return RowText(row, 6, 7); }
    std::string RightMark(int row) const { return RowText(row, 73, 74); }
    // Fills up to the 65 cells that TextAt reads, so leftover characters behind a short line are
    // noticed. The text must not be longer than 65: the unsigned subtraction would wrap to a huge
    // count.
    static std::string Padded(const std::string& s) { return s + std::string(65 - s.size(), ' '); }
};

// All three files are present, so the title shows which one is preferred.
TEST_F(ViewerTest, FileIdDizComesFirstAndNamesTheTitle) {
    WriteHostFile("docs/descript.ion", "from descript\r\n");
    WriteHostFile("docs/files.bbs", "from files\r\n");
    Open("file_id.diz", "from diz\r\n", {});
    EXPECT_EQ(RowText(4, 9, 21), " FILE_ID.DIZ ");
    EXPECT_EQ(AttrAt(9, 4), ColorAttr(gSettings.windowTitleColor, gSettings.windowBackgroundColor));
    EXPECT_EQ(TextAt(6), Padded("from diz"));
    EXPECT_EQ(AttrAt(6, 6), ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor));
}

TEST_F(ViewerTest, FallsBackToDescriptIonThenFilesBbs) {
    WriteHostFile("docs/files.bbs", "from files\r\n");
    OpenWith({});
    EXPECT_EQ(RowText(4, 9, 19), " FILES.BBS ");
    // FILES.BBS is still there from the first half, so DESCRIPT.ION has to win over it.
    Open("descript.ion", "from descript\r\n", {});
    EXPECT_EQ(RowText(4, 9, 22), " DESCRIPT.ION ");
    EXPECT_EQ(TextAt(6), Padded("from descript"));
}

TEST_F(ViewerTest, NoFileReportsAndChangesBack) {
    ASSERT_EQ(ChangeDirectory("C:\\BOTH"), kDosOk);
    MoveCursorTo("C:\\NONE");
    // In the first run the key answers the message and the command returns. The second run has no
    // key, so the message stays on the screen to be read.
    PushKeys({'x'});
    ShowDescriptionFile();
    EXPECT_EQ(GetCurrentDirectory(), "C:\\BOTH");
    EXPECT_EQ(PendingKeys(), 0u);
    ASSERT_EQ(ChangeDirectory("C:\\BOTH"), kDosOk);
    OpenWith({});
    EXPECT_NE(RowText(13).find("Could not find DESCRIPT.ION, FILES.BBS or FILE_ID.DIZ"), std::string::npos);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\BOTH");  // changed back before the message
}

TEST_F(ViewerTest, MissingDirectoryReportsAndChangesBack) {
    ASSERT_EQ(ChangeDirectory("C:\\BOTH"), kDosOk);
    MoveCursorTo("C:\\NONE");
    // Removed after the scan and after the cursor was placed, so the tree still lists a directory
    // that the disk has lost.
    ASSERT_EQ(rmdir(Host("none").c_str()), 0);
    OpenWith({});
    EXPECT_NE(RowText(13).find("The directory does not exist"), std::string::npos);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\BOTH");
}

TEST_F(ViewerTest, ClosingRestoresDirectoryAndTree) {
    WriteHostFile("docs/file_id.diz", "text\r\n");
    // F1: an extended key that does not scroll.
    for (const char* key : {"Enter", "Esc", "x", "F1"}) {
        ASSERT_EQ(ChangeDirectory("C:\\BOTH"), kDosOk);
        MoveCursorTo("C:\\DOCS");
        PushKeys(Keys(key));
        ShowDescriptionFile();
        // An extended key is two codes; none pending after F1 shows that the second was taken as
        // well and not left for the next reader.
        EXPECT_EQ(PendingKeys(), 0u) << key;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\BOTH") << key;
        // Row 4 held the window's title; its absence means the screen below was drawn again.
        EXPECT_EQ(RowText(4).find("FILE_ID.DIZ"), std::string::npos) << key;
    }
}

TEST_F(ViewerTest, EmptyFileShowsABoxWithoutLinesOrMarkers) {
    Open("file_id.diz", "", {});
    EXPECT_EQ(RowText(7, 5, 5), Cp437("╚"));  // bottom corner at min(13, 0) + 7
    EXPECT_EQ(RowText(5, 6, 74), std::string(69, ' '));
    EXPECT_EQ(RowText(6, 6, 74), std::string(69, ' '));
}

// The bottom border follows the number of lines: 5 + 7 = row 12, with the text on rows 6 to 10. As
// everything fits, no key moves it and the arrow cells on rows 5 and 11 stay blank.
TEST_F(ViewerTest, ShortFileFitsAndDoesNotScroll) {
    for (const char* keys : {"", "Down", "PgDn", "Up", "PgUp"}) {
        Open("file_id.diz", NumberedLines(5), Keys(keys));
        EXPECT_EQ(RowText(12, 5, 5), Cp437("╚")) << keys;
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(TextAt(5 + i), Padded("line 0" + std::to_string(i))) << i;
        EXPECT_EQ(RowText(5, 8, 8), " ");
        EXPECT_EQ(RowText(11, 8, 8), " ");
    }
}

// 30 lines: 13 shown on rows 6-18, top from 1 to 30 - 12 = 18.
TEST_F(ViewerTest, VerticalScrolling) {
    // A page moves by 12, one less than the 13 rows shown, so one line stays in sight: 1, 13, then
    // 25 cut to 18. PgUp from 18 gives 6.
    struct Row {
        const char* keys;
        int top;
    } rows[] = {
        {"", 1},
        {"Down", 2},
        {"Down Up", 1},
        {"Up", 1},
        {"PgDn", 13},
        {"PgDn PgDn", 18},
        {"PgDn PgDn Down", 18},
        {"PgDn PgDn PgUp", 6},
        {"PgDn End", 13},  // End and Home scroll sideways only
        {"PgDn Home", 13},
        {"P", 2},  // plain capitals act like the codes they equal
        {"Q", 13},
        {"Q I", 1},
        {"P H", 1},
    };
    std::string text = NumberedLines(30);
    for (const Row& r : rows) {
        std::string what = r.keys;
        Open("file_id.diz", text, Keys(r.keys));
        EXPECT_EQ(RowText(20, 5, 5), Cp437("╚")) << what;
        char first[24], last[24];
        std::snprintf(first, sizeof first, "line %02d", r.top);
        std::snprintf(last, sizeof last, "line %02d", r.top + 12);
        EXPECT_EQ(TextAt(6), Padded(first)) << what;
        EXPECT_EQ(TextAt(18), Padded(last)) << what;
        EXPECT_EQ(RowText(5, 8, 8), r.top > 1 ? Cp437("▲") : " ") << what;
        EXPECT_EQ(RowText(19, 8, 8), r.top < 18 ? Cp437("▼") : " ") << what;
    }
}

TEST_F(ViewerTest, TheWheelScrollsAndADoubleClickCloses) {
    const MouseEvent down = WheelAt(true), up = WheelAt(false), click = ClickAt(20, 10);
    // Three lines a notch; a click alone leaves the window open.
    PushMouse(down);
    PushMouse(down);
    PushMouse(up);
    PushMouse(click);
    Open("file_id.diz", NumberedLines(30), {});
    // Two notches down and one up: 1, 4, 7 and back to 4. The click changed nothing.
    EXPECT_EQ(TextAt(6), Padded("line 04"));
    const MouseEvent twice = ClickAt(click.column, click.row, true);
    // The same click once more, then one flagged as double at the same cell. ShowDescriptionFile
    // is called directly because the window is to close this time, which OpenWith would report as
    // a failure.
    PushMouse(click);
    PushMouse(twice);
    ShowDescriptionFile();
    EXPECT_EQ(PendingKeys(), 0u);
}

// The cut falls at the last "@" or byte 4, whichever stands further right, and earlier ones stay
// in the text. Byte 0x1A in the second line does not end the file: the lines after it are still
// shown.
TEST_F(ViewerTest, LinesAreCutBeforeTheirLastAtSignOrByte4) {
    Open("descript.ion",
         "ann@example.org mail@home x\r\n"
         "readme.txt Notes\x04\x1A" "extra\r\n"
         "plain line\r\n"
         "a\x04" "b@c\x04" "d\r\n",
         {});
    EXPECT_EQ(TextAt(6), Padded("ann@example.org mail"));
    EXPECT_EQ(TextAt(7), Padded("readme.txt Notes"));
    EXPECT_EQ(TextAt(8), Padded("plain line"));
    // The literal is split because a hex escape takes every hex digit that follows; "\x04b" would
    // be read as one character.
    EXPECT_EQ(TextAt(9), Padded("a\x04" "b@c"));
}

// Lines of 100, 70 and 10 characters: left runs from 1 to 100 - 64 = 36.
TEST_F(ViewerTest, SidewaysScrollingAndEdgeMarkers) {
    std::string l100, l70(70, 'b');
    // Repeating digits make the position readable: with left at 36 the first character shown is
    // '5'.
    for (int i = 0; i < 100; ++i) l100 += static_cast<char>('0' + i % 10);
    std::string text = l100 + "\r\n" + l70 + "\r\n" + std::string(10, 'c') + "\r\n";
    // Right and Left move by one column, End goes to 36 and Home back to 1. The capitals stand for
    // the scan codes of the same value: M is Right, K Left, O End and G Home.
    struct Row {
        const char* keys;
        int left;
    } rows[] = {
        {"", 1},
        {"Left", 1},
        {"Right", 2},
        {"Right Right Left", 2},
        {"End", 36},
        {"End Right", 36},
        {"End Home", 1},
        {"MM", 3},
        {"O K", 35},
        {"O G", 1},
    };
    for (const Row& r : rows) {
        std::string what = r.keys;
        Open("file_id.diz", text, Keys(r.keys));
        auto shown = [&](const std::string& line) {
            size_t from = static_cast<size_t>(r.left - 1);
            // A line that ends before the left edge shows as blanks, such as the 10 c's with left
            // at 36. Without the test, substr would throw for a start beyond the end.
            return Padded(from < line.size() ? line.substr(from, 65) : "");
        };
        EXPECT_EQ(TextAt(6), shown(l100)) << what;
        EXPECT_EQ(TextAt(7), shown(l70)) << what;
        EXPECT_EQ(TextAt(8), shown(std::string(10, 'c'))) << what;
        // The left marker depends on the scroll position alone, so it stands beside the short
        // lines too.
        std::string left = r.left > 1 ? Cp437("◄ ") : "  ";
        for (int row = 6; row <= 8; ++row) EXPECT_EQ(LeftMark(row), left) << what << row;
        // The last column shown is left + 64. With left at 1 that is 65, so the lines of 100 and
        // 70 both go on; at 36 it is 100 and no marker is due.
        EXPECT_EQ(RightMark(6), 100 > r.left + 64 ? Cp437(" ►") : "  ") << what;
        EXPECT_EQ(RightMark(7), 70 > r.left + 64 ? Cp437(" ►") : "  ") << what;
        EXPECT_EQ(RightMark(8), "  ") << what;
    }
}

TEST_F(ViewerTest, AwkwardFilesShowWithoutCrashing) {
    // A line far beyond 255 characters counts only its first 255: End
    // brings characters 191 to 255 into view and no marker is left.
    std::string endless;
    // The alphabet repeats so that a wrong offset shows: character 191 has index 190, and 190 % 26
    // = 8 makes it an 'I'.
    for (int i = 0; i < 300000; ++i) endless += static_cast<char>('A' + i % 26);
    Open("file_id.diz", endless, Keys("End"));
    EXPECT_EQ(TextAt(6), endless.substr(190, 65));
    EXPECT_EQ(RightMark(6), "  ");
    EXPECT_EQ(LeftMark(6), Cp437("◄ "));

    // NUL bytes are characters like any other; no line end at all is one line.
    std::string withNul("ab\0cd", 5);
    // Opened through a std::string of length 5, so the NUL reaches the file and the comparison
    // instead of ending the text.
    Open("file_id.diz", withNul, {});
    EXPECT_EQ(TextAt(6), Padded(withNul));
    EXPECT_EQ(RowText(8, 5, 5), Cp437("╚"));  // one line: bottom at 1 + 7

    // Many long lines and a bare LF file.
    std::string many;
    for (int i = 0; i < 2000; ++i) many += std::string(1000, 'x') + "\n";
    Open("file_id.diz", many, Keys("End PgDn PgDn"));
    EXPECT_EQ(TextAt(6), std::string(65, 'x'));
    EXPECT_EQ(RowText(5, 8, 8), Cp437("▲"));
}

}  // namespace
