// Video memory, windowed output, line mode, scripted keys, and what a flush
// sends to a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/keys.h"
#include "support/terminal.h"

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartHeadless(25);
        UseTestClock(true);
    }
    void TearDown() override { UseTestClock(false); }

    static std::string Row(int row, int from, int to) {
        std::string s;
        for (int c = from; c <= to; ++c) s += static_cast<char>(GetCell(c, row).ch);
        return s;
    }
};

TEST_F(ScreenTest, WindowedOutputWrapsScrollsAndClears) {
    SetTextMode(25);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) PutCell(c, r, '.', 0x07);
    // A window 5 wide and 3 high at columns 11-15, rows 4-6.
    SetWindow(11, 4, 15, 6);
    SetTextAttr(0x1E);
    WriteString("abcdefg");
    EXPECT_EQ(Row(4, 10, 16), ".abcde.");
    EXPECT_EQ(Row(5, 10, 16), ".fg....");
    EXPECT_EQ(GetCell(11, 4).attr, 0x1E);
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 2);

    // Writing the last column of the last row scrolls the window only.
    WriteLine();
    WriteString("hijkl");
    EXPECT_EQ(Row(3, 10, 16), ".......");
    EXPECT_EQ(Row(4, 10, 16), ".fg....");
    EXPECT_EQ(Row(5, 10, 16), ".hijkl.");
    EXPECT_EQ(Row(6, 10, 16), ".     .");
    EXPECT_EQ(Row(7, 10, 16), ".......");
    EXPECT_EQ(GetCell(11, 6).attr, 0x1E);  // the new row has the current colours
    EXPECT_EQ(WhereY(), 3);

    // Clear to the end of the line stops at the window's right edge.
    GotoXY(3, 2);
    SetTextAttr(0x70);
    ClearToEndOfLine();
    EXPECT_EQ(Row(5, 10, 16), ".hi   .");
    EXPECT_EQ(GetCell(13, 5).attr, 0x70);
    EXPECT_EQ(GetCell(16, 5).attr, 0x07);

    // Positions outside the window are refused; so is a window that does
    // not fit across.
    GotoXY(6, 1);
    EXPECT_EQ(WhereX(), 3);
    SetWindow(70, 1, 81, 3);
    WriteChar('Z');
    EXPECT_EQ(GetCell(13, 5).ch, 'Z');

    ClearWindow();
    EXPECT_EQ(Row(4, 10, 16), ".     .");
    EXPECT_EQ(Row(6, 10, 16), ".     .");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);

    // CR and BS move, as in the PC's console output.
    SetWindow(1, 1, 80, 25);
    WriteString("xyz\rA\bB");
    EXPECT_EQ(Row(1, 1, 3), "Byz");
}

TEST_F(ScreenTest, CellsOutsideTheScreenAreDropped) {
    SetTextMode(25);
    PutCell(0, 1, 'a', 0x07);
    PutCell(81, 1, 'a', 0x07);
    PutCell(1, 26, 'a', 0x07);
    PutCell(80, 25, 'z', 0x4F);
    EXPECT_EQ(GetCell(80, 25).ch, 'z');
    EXPECT_EQ(GetCell(80, 25).attr, 0x4F);
    EXPECT_EQ(GetCell(1, 26).ch, ' ');
    EXPECT_EQ(GetCell(0, 0).ch, ' ');
    // A window reaching below the screen: its lower rows are dropped.
    SetWindow(1, 24, 80, 27);
    SetTextAttr(0x17);
    ClearWindow();
    EXPECT_EQ(GetCell(80, 25).ch, ' ');
    EXPECT_EQ(GetCell(80, 25).attr, 0x17);
    GotoXY(1, 4);
    WriteString("gone");
    EXPECT_EQ(Row(25, 1, 4), "    ");
}

TEST_F(ScreenTest, SaveAndRestoreTheTop80x25) {
    StartHeadless(50);
    SetTextMode(50);
    PutCell(1, 1, 'a', 0x12);
    PutCell(80, 25, 'b', 0x34);
    PutCell(1, 26, 'c', 0x56);
    std::vector<Cell> saved = SaveScreen();
    ASSERT_EQ(saved.size(), 2000u);
    SetWindow(1, 1, 80, 50);
    SetTextAttr(0x07);
    ClearWindow();
    RestoreScreen(saved);
    EXPECT_EQ(GetCell(1, 1).ch, 'a');
    EXPECT_EQ(GetCell(1, 1).attr, 0x12);
    EXPECT_EQ(GetCell(80, 25).ch, 'b');
    EXPECT_EQ(GetCell(80, 25).attr, 0x34);
    EXPECT_EQ(GetCell(1, 26).ch, ' ');  // row 26 is not part of the copy
}

TEST_F(ScreenTest, TextModeRowsFollowTheTerminal) {
    struct Case {
        int terminalRows;
        int lines;
        int rows;
    };
    const Case cases[] = {
        {50, 25, 25}, {50, 50, 50}, {30, 50, 30}, {50, 43, 43},
        {20, 25, 24}, {50, 10, 25}, {50, 0, 25},
    };
    for (const Case& c : cases) {
        StartHeadless(c.terminalRows);
        EXPECT_FALSE(FullScreenActive());
        SetTextMode(c.lines);
        EXPECT_TRUE(FullScreenActive());
        EXPECT_EQ(ScreenRows(), c.rows) << c.terminalRows << " " << c.lines;
    }
    // A mode set clears the screen in light grey on black.
    PutCell(5, 5, 'x', 0x1F);
    SetTextMode(25);
    EXPECT_EQ(GetCell(5, 5).ch, ' ');
    EXPECT_EQ(GetCell(5, 5).attr, 0x07);
    EXPECT_EQ(TextAttr(), 0x07);
}

TEST_F(ScreenTest, ResizeKeepsTheCellsThatFitAndIsReportedOnce) {
    StartHeadless(50);
    SetTextMode(50);
    PutCell(1, 30, 'a', 0x07);
    PutCell(1, 40, 'b', 0x07);
    EXPECT_FALSE(ScreenResized());
    ResizeHeadless(35);
    EXPECT_TRUE(ScreenResized());
    EXPECT_FALSE(ScreenResized());
    EXPECT_EQ(ScreenRows(), 35);
    EXPECT_EQ(GetCell(1, 30).ch, 'a');
    ResizeHeadless(60);
    EXPECT_EQ(ScreenRows(), 50);  // never more than the mode asked for
    EXPECT_EQ(GetCell(1, 40).ch, ' ');
}

TEST_F(ScreenTest, LineModeWritesPlainLines) {
    // The scanner's progress line: text, end of line, back up, a turning
    // character at column 24; into a file only the finished lines go.
    WriteString("Scanning directories ");
    WriteLine();
    GotoXY(WhereX(), WhereY() - 1);
    for (char c : std::string("-\\|/")) {
        GotoXY(24, WhereY());
        WriteChar(static_cast<uint8_t>(c));
    }
    WriteLine();
    SetTextAttr(0x4F);  // colours do not reach plain lines
    WriteString("Changing to C:\\\x80" "A");
    WriteLine();
    EXPECT_EQ(TakeHeadlessOutput(), "Scanning directories \nChanging to C:\\\xc3\x87" "A\n");
    WriteString("no end");
    EXPECT_EQ(TakeHeadlessOutput(), "no end");
    WriteStdout(" of line\nnext\n");
    EXPECT_EQ(TakeHeadlessOutput(), " of line\nnext\n");
    EXPECT_FALSE(FullScreenActive());
}

TEST_F(ScreenTest, HeadlessKeyScriptWaitsOnTheTestClock) {
    PushKeys(Keys("a Wait:100 F1"));
    PushText("\x87z");
    EXPECT_EQ(PendingKeys(), 5u);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    int64_t start = MonotonicMs();
    EXPECT_FALSE(KeyPressed());
    WaitForInput(40);
    EXPECT_FALSE(KeyPressed());
    WaitForInput(1000);  // ends when the script's wait does
    EXPECT_EQ(MonotonicMs() - start, 100);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), key::kF1);
    EXPECT_EQ(ReadKey(), 0x87);
    EXPECT_EQ(ReadKey(), 'z');
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_FALSE(KeyPressed());
    EXPECT_THROW(ReadKey(), KeyScriptExhausted);
    EXPECT_THROW(WaitForInput(10), KeyScriptExhausted);

    // A read waits out a pending wait by itself.
    PushKeys({-250, 'q'});
    start = MonotonicMs();
    EXPECT_EQ(ReadKey(), 'q');
    EXPECT_EQ(MonotonicMs() - start, 250);

    // Ctrl+C is Ctrl+Break: the program ends with 255.
    PushKeys({3});
    try {
        ReadKey();
        ADD_FAILURE() << "Ctrl+C did not end the program";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 255);
        EXPECT_EQ(end.report, "^C");
    }
}

TEST_F(ScreenTest, LineInputEditsAndEchoes) {
    SetTextMode(25);
    SetWindow(10, 5, 14, 8);
    PushText("abc\b\x1b" "de");
    PushKeys(Keys("Up Backspace f Enter"));
    EXPECT_EQ(ReadInputLine(), "df");
    EXPECT_EQ(Row(5, 10, 14), "df   ");
    EXPECT_EQ(WhereY(), 2);  // Enter ended the line

    // Backspace goes back across a wrapped row; at most 126 characters.
    ClearWindow();
    PushText("abcdefg\b\b\b");
    PushKeys({13});
    EXPECT_EQ(ReadInputLine(), "abcd");
    EXPECT_EQ(Row(5, 10, 14), "abcd ");
    EXPECT_EQ(Row(6, 10, 14), "     ");
    SetWindow(1, 1, 80, 25);
    PushText(std::string(130, 'x') + "\r");
    EXPECT_EQ(ReadInputLine(), std::string(126, 'x'));
}

TEST_F(ScreenTest, ClockGivesTheTimeOfDayWithHundredths) {
    UseTestClock(true, {23, 59, 59, 98});
    TimeOfDay t = GetTimeOfDay();
    EXPECT_EQ(t.hours, 23);
    EXPECT_EQ(t.hundredths, 98);
    AdvanceTestClock(30);
    t = GetTimeOfDay();
    EXPECT_EQ(t.hours, 0);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(t.seconds, 0);
    EXPECT_EQ(t.hundredths, 1);
    EXPECT_EQ(MonotonicMs(), 30);
}

// The flush on a terminal of curses' own kind, writing into a file.
class FlushTest : public ::testing::Test {
protected:
    void Open(const char* type) {
        if (!OpenFlushedTestTerminal(type)) GTEST_SKIP() << "no terminfo entry for " << type;
    }
    void TearDown() override {
        CloseTestTerminal();
        StartHeadless();
    }
};

TEST_F(FlushTest, OnlyChangedCellsAreSent) {
    Open("xterm-256color");
    FlushScreen();
    EXPECT_EQ(TakeTestTerminalOutput(), "");  // nothing changed, nothing sent

    PutCell(40, 12, 'A', 0x1E);  // yellow on blue
    FlushScreen();
    std::string one = TakeTestTerminalOutput();
    EXPECT_NE(one.find('A'), std::string::npos);
    // A whole frame is thousands of bytes; one cell is a move, colours,
    // the character and the reset curses ends every update with.
    EXPECT_LT(one.size(), 80u) << testing::PrintToString(one);
    EXPECT_NE(one.find("93"), std::string::npos) << testing::PrintToString(one);  // bright yellow
    EXPECT_NE(one.find("44"), std::string::npos) << testing::PrintToString(one);  // blue
    FlushScreen();
    EXPECT_EQ(TakeTestTerminalOutput(), "");

    // CP437 is drawn as Unicode; a bright background is colour 8-15.
    PutCell(1, 1, 0xC9, 0xC0);
    FlushScreen();
    std::string frame = TakeTestTerminalOutput();
    EXPECT_NE(frame.find("\xe2\x95\x94"), std::string::npos) << testing::PrintToString(frame);
    EXPECT_NE(frame.find("101"), std::string::npos) << testing::PrintToString(frame);

    // The cursor, once shown, follows the window cursor.
    SetCursorShape(0x0506);
    GotoXY(10, 5);
    FlushScreen();
    std::string cursor = TakeTestTerminalOutput();
    EXPECT_NE(cursor.find("\x1b[5;10H"), std::string::npos) << testing::PrintToString(cursor);
}

TEST_F(FlushTest, EightColourTerminalsShowBrightTextBold) {
    Open("xterm");
    PutCell(2, 2, 'B', 0x0E);
    FlushScreen();
    std::string out = TakeTestTerminalOutput();
    EXPECT_NE(out.find('B'), std::string::npos);
    EXPECT_NE(out.find("33"), std::string::npos) << testing::PrintToString(out);  // yellow
    EXPECT_NE(out.find("1m"), std::string::npos) << testing::PrintToString(out);  // bold
}

}  // namespace
