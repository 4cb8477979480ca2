// The video memory of a PC and its windowed text output.  Before any full
// screen (the command-line mode) the same output goes to the terminal as
// plain lines: to standard output when it is a terminal, else to /dev/tty,
// else to standard error.  On a terminal the rows written so far can still
// be changed (the scanner's turning character); into a file or pipe each
// row is written once, when the cursor leaves it downwards.  The outcome
// lines go to standard output and standard error, whole where those are
// not the terminal that shows the rows.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kDefaultRows = 25;
constexpr uint8_t kNormalAttr = 0x07;
constexpr Cell kBlank{' ', kNormalAttr};
constexpr size_t kMaxInputLine = 126;
constexpr uint16_t kDefaultCursor = 0x0607;

struct Window {
    int x1, y1, x2, y2;
};

struct Video {
    int rows = kDefaultRows;
    std::vector<Cell> cells = std::vector<Cell>(size_t(kScreenColumns) * kDefaultRows, kBlank);
    Window window{1, 1, kScreenColumns, kDefaultRows};
    int x = 1, y = 1;  // cursor inside the window, from 1
    uint8_t attr = kNormalAttr;
    uint16_t cursorShape = kDefaultCursor;
};

Video gVideo;

struct LineMode {
    std::vector<std::string> rows{std::string()};  // CP437, at most 80 bytes each
    int x = 1, y = 1;
    int maxRows = kDefaultRows;
    bool headless = false;
    bool decided = false;
    int fd = STDOUT_FILENO;  // where the rows are shown
    bool tty = false;        // ... and it is a terminal
    // Terminal: what it shows, and where its cursor is (termX 0: column unknown).
    std::vector<std::string> shown{std::string()};
    int termX = 1, termY = 1;
    // File or pipe (and headless): bytes of the last row already written.
    size_t emitted = 0;
    std::string out;       // UTF-8 waiting to be written
    std::string captured;  // headless: everything written
};

LineMode gLine;

// ---------------------------------------------------------------- video

Cell* CellAt(int column, int row) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > gVideo.rows) return nullptr;
    return &gVideo.cells[size_t(row - 1) * kScreenColumns + size_t(column - 1)];
}

int WindowWidth() { return gVideo.window.x2 - gVideo.window.x1 + 1; }
int WindowHeight() { return gVideo.window.y2 - gVideo.window.y1 + 1; }

void FillRow(int row, int fromColumn, int toColumn, uint8_t attr) {
    for (int c = fromColumn; c <= toColumn; ++c)
        if (Cell* cell = CellAt(c, row)) *cell = Cell{' ', attr};
}

void ScrollWindowUp() {
    const Window& w = gVideo.window;
    for (int r = w.y1; r < w.y2; ++r)
        for (int c = w.x1; c <= w.x2; ++c) {
            Cell* to = CellAt(c, r);
            const Cell* from = CellAt(c, r + 1);
            if (to) *to = from ? *from : Cell{' ', gVideo.attr};
        }
    FillRow(w.y2, w.x1, w.x2, gVideo.attr);
}

void VideoLineFeed() {
    if (gVideo.y < WindowHeight())
        ++gVideo.y;
    else
        ScrollWindowUp();
}

// Writes at the cursor the way the PC's console output does: BEL, BS, LF
// and CR act, every other byte is a glyph; the last column wraps.
void VideoWriteChar(uint8_t ch) {
    switch (ch) {
        case 7:
            return;
        case 8:
            if (gVideo.x > 1) --gVideo.x;
            return;
        case 10:
            VideoLineFeed();
            return;
        case 13:
            gVideo.x = 1;
            return;
        default:
            break;
    }
    if (Cell* cell = CellAt(gVideo.window.x1 + gVideo.x - 1, gVideo.window.y1 + gVideo.y - 1))
        *cell = Cell{ch, gVideo.attr};
    if (++gVideo.x > WindowWidth()) {
        gVideo.x = 1;
        VideoLineFeed();
    }
}

// ---------------------------------------------------------------- line mode

// Text of a row for the terminal: control bytes become their glyphs, so no
// byte of a row can act as a terminal command.
std::string RowUtf8(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 32 && b < 127)
            out += c;
        else
            AppendUtf8(out, Cp437ToUnicode(b));
    }
    return out;
}

void FlushAtExit() { FlushLineMode(true); }

// Standard output when it is a terminal; else the controlling terminal,
// so that standard output gets the result alone; else standard error.
void DecideLineOutput() {
    if (gLine.decided) return;
    gLine.decided = true;
    if (gLine.headless) return;
    gLine.fd = STDOUT_FILENO;
    if (isatty(STDOUT_FILENO) != 1) {
        gLine.fd = TerminalInputFd();
        if (gLine.fd < 0) gLine.fd = STDERR_FILENO;
    }
    gLine.tty = isatty(gLine.fd) == 1;
    if (gLine.tty) {
        winsize ws{};
        // Rows above the top of the terminal cannot be reached any more.
        if (ioctl(gLine.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0)
            gLine.maxRows = std::min<int>(kDefaultRows, ws.ws_row);
    }
    std::atexit(FlushAtExit);
}

void Send(std::string_view utf8) { gLine.out += utf8; }

void Drain() {
    if (gLine.out.empty()) return;
    if (gLine.headless)
        gLine.captured += gLine.out;
    else
        WriteFully(gLine.fd, gLine.out);  // a closed pipe loses the rest, as printf would
    gLine.out.clear();
}

void MoveTerminalCursor(int row, int column) {
    char seq[32];
    if (row < gLine.termY) {
        std::snprintf(seq, sizeof seq, "\x1b[%dA", gLine.termY - row);
        Send(seq);
    } else if (row > gLine.termY) {
        std::snprintf(seq, sizeof seq, "\x1b[%dB", row - gLine.termY);
        Send(seq);
    }
    gLine.termY = row;
    if (column == gLine.termX) return;
    if (column == 1) {
        Send("\r");
    } else if (gLine.termX > 0 && column == gLine.termX - 1) {
        Send("\b");
    } else if (gLine.termX > 0 && column > gLine.termX) {
        std::snprintf(seq, sizeof seq, "\x1b[%dC", column - gLine.termX);
        Send(seq);
    } else {
        std::snprintf(seq, sizeof seq, "\r\x1b[%dC", column - 1);
        Send(seq);
    }
    gLine.termX = column;
}

// Brings the terminal's rows up to date with the model: only the changed
// part of each row is sent.
void RenderRows() {
    for (size_t i = 0; i < gLine.rows.size(); ++i) {
        const std::string& want = gLine.rows[i];
        std::string& have = gLine.shown[i];
        if (want == have) continue;
        size_t d = 0;
        while (d < want.size() && d < have.size() && want[d] == have[d]) ++d;
        int row = int(i) + 1;
        if (d < want.size()) {
            MoveTerminalCursor(row, int(d) + 1);
            Send(RowUtf8(std::string_view(want).substr(d)));
            gLine.termX = int(want.size()) + 1;
            // After the last column a terminal waits to wrap: its column is
            // then better not relied upon.
            if (gLine.termX > kScreenColumns) gLine.termX = 0;
        }
        if (have.size() > want.size() && want.size() < size_t(kScreenColumns)) {
            MoveTerminalCursor(row, int(want.size()) + 1);
            Send("\x1b[K");
        }
        have = want;
    }
}

// A new row below the last one: on a terminal the screen may scroll; into
// a file the finished row is written out.
void CreateRow() {
    DecideLineOutput();
    if (gLine.tty) {
        RenderRows();
        MoveTerminalCursor(int(gLine.rows.size()), gLine.termX == 0 ? 1 : gLine.termX);
        Send("\n");
        gLine.termX = 1;
        gLine.shown.emplace_back();
    } else {
        Send(RowUtf8(std::string_view(gLine.rows.back()).substr(
            std::min(gLine.emitted, gLine.rows.back().size()))));
        Send("\n");
        gLine.emitted = 0;
    }
    gLine.rows.emplace_back();
    if (int(gLine.rows.size()) > gLine.maxRows) {
        gLine.rows.erase(gLine.rows.begin());
        if (gLine.tty) gLine.shown.erase(gLine.shown.begin());
    }
    gLine.termY = int(gLine.rows.size());
    // Written out early only on the normal screen; during a full screen
    // the rows wait for its end.
    if (gLine.out.size() > 8192 && !FullScreenActive()) Drain();
}

void LineNewline(bool carriageReturn) {
    if (carriageReturn) gLine.x = 1;
    if (gLine.y < int(gLine.rows.size())) {
        ++gLine.y;
    } else {
        CreateRow();
        gLine.y = int(gLine.rows.size());
    }
}

void LineWriteChar(uint8_t ch) {
    switch (ch) {
        case 7:
            return;
        case 8:
            if (gLine.x > 1) --gLine.x;
            return;
        case 10:
            LineNewline(false);
            return;
        case 13:
            gLine.x = 1;
            return;
        default:
            break;
    }
    std::string& row = gLine.rows[size_t(gLine.y - 1)];
    size_t at = size_t(gLine.x - 1);
    if (row.size() < at) row.resize(at, ' ');
    if (row.size() == at)
        row += static_cast<char>(ch);
    else
        row[at] = static_cast<char>(ch);
    if (++gLine.x > kScreenColumns) LineNewline(true);
}

void LineGotoXY(int x, int y) {
    if (x < 1 || x > kScreenColumns || y < 1 || y > gLine.maxRows) return;
    while (int(gLine.rows.size()) < y) CreateRow();
    gLine.x = x;
    gLine.y = y;
}

void LineClearToEndOfLine() {
    std::string& row = gLine.rows[size_t(gLine.y - 1)];
    if (row.size() > size_t(gLine.x - 1)) row.resize(size_t(gLine.x - 1));
}

void LineClear() {
    DecideLineOutput();
    if (gLine.tty) {
        for (std::string& row : gLine.rows) row.clear();
    } else {
        FlushLineMode(true);
        if (!gLine.rows.back().empty()) Send("\n");
        gLine.rows.assign(1, std::string());
        gLine.emitted = 0;
    }
    gLine.x = gLine.y = 1;
}

// True when fd shows the rows: the same file, or the same terminal.
bool ShowsRows(int fd) {
    if (gLine.headless || fd == gLine.fd) return true;
    struct stat a {}, b {};
    return gLine.tty && isatty(fd) == 1 && fstat(fd, &a) == 0 && fstat(gLine.fd, &b) == 0 &&
           a.st_rdev == b.st_rdev;
}

// A line written whole where the rows are shown: what they hold comes out
// first, and they go on afresh below the line.
void WriteBesideRows(std::string_view utf8Line) {
    if (gLine.tty) {
        RenderRows();
        MoveTerminalCursor(gLine.y, gLine.x);
    } else {
        FlushLineMode(true);
        if (!gLine.rows.back().empty()) Send("\n");
    }
    Send(utf8Line);
    Drain();
    gLine.rows.assign(1, std::string());
    gLine.shown.assign(1, std::string());
    gLine.x = gLine.y = 1;
    gLine.termX = gLine.termY = 1;
    gLine.emitted = 0;
}

// ---------------------------------------------------------------- both

bool LineModeOn() { return !FullScreenActive(); }

// One step back for Backspace in line input: onto the previous row from
// the first column.
void StepBack() {
    if (LineModeOn()) {
        if (gLine.x > 1) {
            --gLine.x;
        } else if (gLine.y > 1) {
            --gLine.y;
            gLine.x = kScreenColumns;
        }
        return;
    }
    if (gVideo.x > 1) {
        --gVideo.x;
    } else if (gVideo.y > 1) {
        --gVideo.y;
        gVideo.x = WindowWidth();
    }
}

// Backspace's echo: the last character typed is replaced by a blank.
void EraseBack() {
    StepBack();
    if (LineModeOn()) {
        std::string& row = gLine.rows[size_t(gLine.y - 1)];
        if (size_t(gLine.x) <= row.size()) row[size_t(gLine.x - 1)] = ' ';
        return;
    }
    if (Cell* cell = CellAt(gVideo.window.x1 + gVideo.x - 1, gVideo.window.y1 + gVideo.y - 1))
        *cell = Cell{' ', gVideo.attr};
}

}  // namespace

// ---------------------------------------------------------------- internal

const std::vector<Cell>& VideoCells() { return gVideo.cells; }

void ResetVideo(int rows) {
    gVideo = Video{};
    gVideo.rows = std::max(1, rows);
    gVideo.cells.assign(size_t(kScreenColumns) * size_t(gVideo.rows), kBlank);
    gVideo.window = Window{1, 1, kScreenColumns, gVideo.rows};
}

void ResizeVideo(int rows) {
    rows = std::max(1, rows);
    std::vector<Cell> cells(size_t(kScreenColumns) * size_t(rows), kBlank);
    size_t keep = size_t(kScreenColumns) * size_t(std::min(rows, gVideo.rows));
    std::copy(gVideo.cells.begin(), gVideo.cells.begin() + std::ptrdiff_t(keep), cells.begin());
    bool wholeScreen = gVideo.window.y2 == gVideo.rows;
    gVideo.cells.swap(cells);
    gVideo.rows = rows;
    if (wholeScreen && gVideo.window.y1 <= rows) gVideo.window.y2 = rows;
    gVideo.y = std::min(gVideo.y, WindowHeight());
}

bool VideoCursor(int& column, int& row) {
    column = gVideo.window.x1 + gVideo.x - 1;
    row = gVideo.window.y1 + gVideo.y - 1;
    // Bit 5 of the start line switches the PC's cursor off.
    bool shown = (gVideo.cursorShape & 0x2000) == 0;
    return shown && CellAt(column, row) != nullptr;
}

void LineModeResumed(bool cleared) {
    // Leaving the full screen puts the cursor back on its row, but the
    // terminal library may have moved it within the row on the way out.
    gLine.termX = 0;
    if (!cleared) return;
    // A terminal without an alternate screen was cleared: the rows are
    // written again from its top.
    gLine.shown.assign(gLine.rows.size(), std::string());
    gLine.termX = gLine.termY = 1;
}

void ResetLineMode(bool headless) {
    gLine = LineMode{};
    gLine.headless = headless;
}

void FlushLineMode(bool final) {
    if (FullScreenActive()) return;
    DecideLineOutput();
    if (gLine.tty) {
        RenderRows();
        MoveTerminalCursor(gLine.y, gLine.x);
    } else if (final) {
        const std::string& last = gLine.rows.back();
        if (gLine.emitted < last.size())
            Send(RowUtf8(std::string_view(last).substr(gLine.emitted)));
        gLine.emitted = std::max(gLine.emitted, last.size());
    }
    Drain();
}

// ---------------------------------------------------------------- public

int ScreenRows() { return gVideo.rows; }

void PutCell(int column, int row, uint8_t ch, uint8_t attr) {
    if (Cell* cell = CellAt(column, row)) *cell = Cell{ch, attr};
}

Cell GetCell(int column, int row) {
    const Cell* cell = CellAt(column, row);
    return cell ? *cell : kBlank;
}

std::vector<Cell> SaveScreen() {
    std::vector<Cell> cells;
    cells.reserve(size_t(kScreenColumns) * kDefaultRows);
    for (int r = 1; r <= kDefaultRows; ++r)
        for (int c = 1; c <= kScreenColumns; ++c) cells.push_back(GetCell(c, r));
    return cells;
}

void RestoreScreen(const std::vector<Cell>& cells) {
    size_t n = std::min(cells.size(), size_t(kScreenColumns) * kDefaultRows);
    for (size_t i = 0; i < n; ++i)
        PutCell(int(i % kScreenColumns) + 1, int(i / kScreenColumns) + 1, cells[i].ch,
                cells[i].attr);
}

void SetCursorShape(uint16_t shape) { gVideo.cursorShape = shape; }
uint16_t CursorShape() { return gVideo.cursorShape; }

void SetWindow(int x1, int y1, int x2, int y2) {
    // A window that does not fit is refused, as on the PC; rows below the
    // screen are allowed, their output is dropped.
    if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2 || x2 > kScreenColumns) return;
    gVideo.window = Window{x1, y1, x2, y2};
    gVideo.x = gVideo.y = 1;
}

void GotoXY(int x, int y) {
    if (LineModeOn()) {
        LineGotoXY(x, y);
        return;
    }
    if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
    gVideo.x = x;
    gVideo.y = y;
}

int WhereX() { return LineModeOn() ? gLine.x : gVideo.x; }
int WhereY() { return LineModeOn() ? gLine.y : gVideo.y; }

void SetTextAttr(uint8_t attr) { gVideo.attr = attr; }
uint8_t TextAttr() { return gVideo.attr; }

void WriteChar(uint8_t ch) {
    if (LineModeOn())
        LineWriteChar(ch);
    else
        VideoWriteChar(ch);
}

void WriteString(std::string_view text) {
    for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void WriteLine() {
    if (LineModeOn()) {
        LineNewline(true);
        return;
    }
    gVideo.x = 1;
    VideoLineFeed();
}

void ClearWindow() {
    if (LineModeOn()) {
        LineClear();
        return;
    }
    const Window& w = gVideo.window;
    for (int r = w.y1; r <= w.y2; ++r) FillRow(r, w.x1, w.x2, gVideo.attr);
    gVideo.x = gVideo.y = 1;
}

void ClearToEndOfLine() {
    if (LineModeOn()) {
        LineClearToEndOfLine();
        return;
    }
    FillRow(gVideo.window.y1 + gVideo.y - 1, gVideo.window.x1 + gVideo.x - 1, gVideo.window.x2,
            gVideo.attr);
}

std::string ReadInputLine(bool (*waitForKey)()) {
    std::string text;
    for (;;) {
        while (waitForKey && waitForKey()) WriteString(text);
        uint8_t c = ReadKey();
        if (c == 0) {
            ReadKey();  // extended keys do nothing here
        } else if (c == key::kEnter) {
            WriteLine();
            return text;
        } else if (c == key::kBackspace) {
            if (!text.empty()) {
                text.pop_back();
                EraseBack();
            }
        } else if (c == key::kEsc) {
            while (!text.empty()) {
                text.pop_back();
                EraseBack();
            }
        } else if (c >= 32 && text.size() < kMaxInputLine) {
            text += static_cast<char>(c);
            WriteChar(c);
        }
    }
}

std::string TakeHeadlessOutput() {
    if (FullScreenActive())
        Drain();
    else
        FlushLineMode(true);
    std::string out;
    out.swap(gLine.captured);
    return out;
}

void WriteStdout(std::string_view text) {
    // Into the same rows as the windowed output, so both keep their order.
    for (char c : text) {
        if (c == '\n')
            LineNewline(true);
        else
            LineWriteChar(static_cast<uint8_t>(c));
    }
}

void WriteOutcomeLine(OutcomeStream stream, std::string_view text, bool utf8) {
    bool inCp437 = true;
    const std::string cp437 = utf8 ? Utf8ToCp437(text, &inCp437) : std::string(text);
    if (!LineModeOn()) {
        WriteString(cp437);
        WriteLine();
        return;
    }
    DecideLineOutput();
    const int fd = stream == OutcomeStream::kFailure ? STDERR_FILENO : STDOUT_FILENO;
    const bool beside = ShowsRows(fd);
    // On the terminal of the other lines it is one of them, and wraps as
    // they do at the last column.
    if (beside && inCp437 && (gLine.tty || gLine.headless)) {
        for (char c : cp437) LineWriteChar(static_cast<uint8_t>(c));
        LineNewline(true);
        return;
    }
    std::string line = inCp437 ? RowUtf8(cp437) : std::string(text);
    line += '\n';
    if (beside) {
        WriteBesideRows(line);
        return;
    }
    // Elsewhere (a file, a pipe, another terminal) it is written whole,
    // after what the terminal shows so far.
    FlushLineMode(false);
    WriteFully(fd, line);
}
