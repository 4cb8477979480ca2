// The controlling terminal: full screen through ncursesw (output only; keys
// are read as raw bytes by keys.cpp), the terminal's size, its title and
// mouse reports, a stop (Ctrl+Z) and the way back, and putting the terminal
// back exactly as it was, also from a signal handler.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

constexpr int kMinColumns = 80;
constexpr int kMinRows = 24;

struct Terminal {
    // Mode.
    bool headless = false;
    int headlessRows = 50;
    bool fullScreen = false;
    int fullScreenEntries = 0;  // from line mode, for the tests
    int requestedLines = 25;
    bool blink = true;  // attribute bit 7 blinks, as after a mode set
    bool resized = false;
    // The controlling terminal.
    bool ttyTried = false;
    int fd = -1;
    termios saved{};
    bool haveSaved = false;
    bool raw = false;
    // Curses, once opened.
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    bool cursesActive = false;  // between the first refresh and endwin
    int columns = 80, rows = 25;
    int colourCount = 0;        // 16, 8, or 0 (no colours)
    // What curses was last given.
    std::vector<Cell> lastFrame;
    bool frameValid = false;
    bool cursorValid = false;
    bool cursorShown = false;
    int cursorColumn = 0, cursorRow = 0;
    bool requestShown = false;
    bool requestDismissed = false;
    // Colours off (NO_COLOR): only the highlights stand out, reversed.
    bool plain = false;
    // Modes written at the full screen's entry, undone on every way out.
    bool mouseOn = false;
    bool titlePushed = false;
    std::string title;  // the title last set ("ztr: /path"), kept for a return
    // Tests.
    bool testTerminal = false;
    FILE* testFile = nullptr;
    off_t testTaken = 0;
};

Terminal gTerm;

// What the signal handlers need, set up before they can run.
volatile sig_atomic_t gSigFullScreen = 0;
volatile sig_atomic_t gSigRaw = 0;
volatile sig_atomic_t gWinch = 0;
int gSigFd = -1;
termios gSigTermios;
char gSigRestore[512];
size_t gSigRestoreLength = 0;
int gWakePipe[2] = {-1, -1};
bool gHandlersInstalled = false;
// A stop asked for (SIGTSTP, Ctrl+Z) in the full screen, and a SIGCONT.
volatile sig_atomic_t gStopWanted = 0;
volatile sig_atomic_t gContinued = 0;
termios gSigRawTermios;
// The shell stops and resumes the program: it runs in a process group of
// its own and SIGTSTP was not ignored at start.
bool gJobControl = false;

// The attributes drawn reversed while colours are off.
std::array<bool, 256> gPlainHighlights{};

const char kPasteOn[] = "\x1b[?2004h";
const char kPasteOff[] = "\x1b[?2004l";
// Clicks, drags, and reports as SGR parameters (any column).
const char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
const char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// The title the terminal had is kept on its stack and given back.
const char kTitlePush[] = "\x1b[22;0t";
const char kTitlePop[] = "\x1b[23;0t";

// A switch in the environment set to "0".
bool SwitchedOff(const char* name) {
    const char* value = getenv(name);
    return value && std::strcmp(value, "0") == 0;
}

bool MouseWanted() { return !SwitchedOff("ZTR_MOUSE"); }
bool TitleWanted() { return !SwitchedOff("ZTR_TITLE"); }

bool ColoursRefused() {
    const char* value = getenv("NO_COLOR");
    return value && *value;
}

void Wake() {
    if (gWakePipe[1] >= 0) {
        char b = 'w';
        ssize_t ignored = write(gWakePipe[1], &b, 1);
        (void)ignored;
    }
}

void DrainWakePipe() {
    char buf[64];
    while (gWakePipe[0] >= 0 && read(gWakePipe[0], buf, sizeof buf) > 0) {
    }
}

// Stops the process as SIGTSTP's default action does, and returns once it
// is continued.  Async-signal-safe.
void StopProcess() {
    struct sigaction dfl {}, old {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &old);
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, &before);
    raise(SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &old, nullptr);
}

void OnFatalSignal(int sig) {
    int savedErrno = errno;
    // A file half written, never to replace its target, is not left behind.
    RemoveListedTempFiles();
    if (gSigFullScreen && gSigFd >= 0) WriteFully(gSigFd, {gSigRestore, gSigRestoreLength});
    if (gSigRaw && gSigFd >= 0) tcsetattr(gSigFd, TCSADRAIN, &gSigTermios);
    gSigFullScreen = 0;
    gSigRaw = 0;
    // The default action (end, core dump) follows once the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    errno = savedErrno;
}

void OnWindowChange(int) {
    int savedErrno = errno;
    gWinch = 1;
    Wake();
    errno = savedErrno;
}

// The full screen is left and entered again by the key wait, as curses
// cannot be used here; outside it only the input mode needs putting back,
// done here, so such a stop does not wait for a key wait.
void OnStopSignal(int) {
    int savedErrno = errno;
    if (gSigFullScreen) {
        gStopWanted = 1;
        Wake();
    } else {
        const bool raw = gSigRaw && gSigFd >= 0;
        if (raw) tcsetattr(gSigFd, TCSADRAIN, &gSigTermios);
        StopProcess();
        if (raw) tcsetattr(gSigFd, TCSADRAIN, &gSigRawTermios);
    }
    errno = savedErrno;
}

void OnContinue(int) {
    int savedErrno = errno;
    gContinued = 1;
    Wake();
    errno = savedErrno;
}

// Opens /dev/tty once; the state found there is what the end restores.
void OpenTty() {
    if (gTerm.ttyTried) return;
    gTerm.ttyTried = true;
    InstallSignalHandlers();
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A terminal on standard input serves as well when /dev/tty is refused.
    if (fd < 0 && isatty(STDIN_FILENO)) fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    if (tcgetattr(fd, &gTerm.saved) != 0) {
        close(fd);
        return;
    }
    gTerm.fd = fd;
    gTerm.haveSaved = true;
    gSigTermios = gTerm.saved;
    gSigFd = fd;
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        gTerm.rows = ws.ws_row;
        gTerm.columns = ws.ws_col;
    }
}

void RestoreInputMode() {
    if (!gTerm.raw) return;
    gSigRaw = 0;
    tcsetattr(gTerm.fd, TCSADRAIN, &gTerm.saved);
    gTerm.raw = false;
}

void AppendCapability(std::string& out, const char* name) {
    char* value = tigetstr(name);
    if (value && value != reinterpret_cast<char*>(-1)) out += value;
}

bool HasCapability(const char* name) {
    char* value = tigetstr(name);
    return value && value != reinterpret_cast<char*>(-1) && *value;
}

// A terminal without an alternate screen would keep the program's last
// screen under the shell's prompt: it is cleared, in the terminal's own
// colours, before the terminal is handed back.
std::string gClearOnEnd;

// Precomputed for the signal handlers, which may only write bytes.
void BuildRestoreSequence() {
    gClearOnEnd.clear();
    if (!HasCapability("rmcup")) {
        AppendCapability(gClearOnEnd, "sgr0");
        AppendCapability(gClearOnEnd, "op");
        AppendCapability(gClearOnEnd, "clear");
    }
    std::string seq;
    AppendCapability(seq, "sgr0");
    AppendCapability(seq, "op");
    AppendCapability(seq, "cnorm");
    AppendCapability(seq, "rmcup");
    seq += gClearOnEnd;
    seq += kPasteOff;
    if (MouseWanted()) seq += kMouseOff;
    if (TitleWanted()) seq += kTitlePop;
    gSigRestoreLength = std::min(seq.size(), sizeof gSigRestore);
    std::memcpy(gSigRestore, seq.data(), gSigRestoreLength);
}

// PC colour order (blue first) to curses order (red first).
short CursesColour(int pc) {
    static const short kMap[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return short(kMap[pc & 7] + (pc & 8));
}

// Pair numbers: pair 0 is light grey on black, the colours the PC starts
// with, so no pair is lost to the terminal's own default.
short PairOf(int foreground, int background, int colours) {
    return short((background * colours + foreground) ^ 7);
}

void SetUpColours() {
    gTerm.colourCount = 0;
    gTerm.plain = ColoursRefused();
    if (gTerm.plain || !has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 256)
        gTerm.colourCount = 16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        gTerm.colourCount = 8;
    else
        return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int n = gTerm.colourCount;
    for (int bg = 0; bg < n; ++bg)
        for (int fg = 0; fg < n; ++fg) {
            short pair = PairOf(fg, bg, n);
            if (pair != 0) init_pair(pair, CursesColour(fg), CursesColour(bg));
        }
}

// Curses drawing attributes of a PC attribute byte.
void CursesAttributes(uint8_t attr, attr_t& attrs, short& pair) {
    int fg = attr & 15;
    int bg = attr >> 4;
    attrs = A_NORMAL;
    if (gTerm.blink) {
        if (bg & 8) attrs |= A_BLINK;
        bg &= 7;
    }
    if (gTerm.plain) {
        // The terminal's own colours: a highlight shows as reverse video.
        if (fg & 8) attrs |= A_BOLD;
        if (gPlainHighlights[attr]) attrs |= A_REVERSE;
        pair = 0;
    } else if (gTerm.colourCount == 16) {
        pair = PairOf(fg, bg, 16);
    } else if (gTerm.colourCount == 8) {
        // Bright text as bold; bright backgrounds are lost.
        if (fg & 8) attrs |= A_BOLD;
        pair = PairOf(fg & 7, bg & 7, 8);
    } else {
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        pair = 0;
    }
}

void UseUtf8Locale() {
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

void ConfigureScreen() {
    typeahead(-1);  // never cut an update short because a key is waiting
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    SetUpColours();
}

// Curses sends every cursor move on its own, as a write of a few bytes,
// until it has once been suspended and resumed; a full redraw would reach
// the terminal in a hundred pieces.  One suspend and resume right after
// newterm, with its output sent nowhere, makes every update one write.
void BatchCursesOutput(FILE* out) {
    // The first refresh goes to the terminal: it switches to the alternate
    // screen and clears it.  The suspend and resume that follow cancel out.
    wrefresh(stdscr);
    std::fflush(out);
    const int fd = fileno(out);
    const int saved = dup(fd);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0 && dup2(null, fd) >= 0) {
        endwin();
        wrefresh(stdscr);
        std::fflush(out);
        dup2(saved, fd);
    }
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
}

// newterm on the controlling terminal; switches to the alternate screen.
bool OpenCurses() {
    if (gTerm.fd < 0) return false;
    // Curses keeps the mode it finds as the one to return to.
    RestoreInputMode();
    UseUtf8Locale();
    int outFd = dup(gTerm.fd);
    int inFd = dup(gTerm.fd);
    gTerm.out = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
    gTerm.in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!gTerm.out || !gTerm.in) return false;
    const char* type = getenv("TERM");
    if (type && *type) gTerm.screen = newterm(type, gTerm.out, gTerm.in);
    if (!gTerm.screen) gTerm.screen = newterm("xterm", gTerm.out, gTerm.in);
    if (!gTerm.screen) return false;
    set_term(gTerm.screen);
    BatchCursesOutput(gTerm.out);
    ConfigureScreen();
    BuildRestoreSequence();
    return true;
}

void MakeRawNow() {
    if (gTerm.fd < 0 || gTerm.raw) return;
    termios t = gTerm.saved;
    // Enter must arrive as 13 (not 10, which is Ctrl+Enter) and Ctrl+C as
    // the byte 3; output processing stays as the user had it.
    t.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | PARMRK);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(gTerm.fd, TCSADRAIN, &t) != 0) return;
    gSigRawTermios = t;
    gTerm.raw = true;
    gSigRaw = 1;
}

void ReadTerminalSize() {
    if (gTerm.testTerminal || gTerm.fd < 0) return;
    winsize ws{};
    if (ioctl(gTerm.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        gTerm.rows = ws.ws_row;
        gTerm.columns = ws.ws_col;
    }
}

// Rows of the screen for a wanted number of lines on a terminal of
// terminalRows (0: not known).
int FitRows(int lines, int terminalRows) {
    if (terminalRows <= 0) return lines;
    return std::max(kMinRows, std::min(lines, terminalRows));
}

void ForgetFrame() {
    gTerm.frameValid = false;
    gTerm.cursorValid = false;
}

// Enters the full screen (or re-enters it after EndFullScreen).
void EnterFullScreen() {
    if (gTerm.testTerminal) return;
    OpenTty();
    if (gTerm.fd < 0) return;
    if (!gTerm.screen) {
        if (!OpenCurses()) return;
    } else {
        RestoreInputMode();
    }
    MakeRawNow();
    def_prog_mode();  // curses' own resume (after a stop) keeps our raw mode
    gTerm.cursesActive = true;
    std::string modes = kPasteOn;
    gTerm.mouseOn = MouseWanted();
    if (gTerm.mouseOn) modes += kMouseOn;
    gTerm.titlePushed = TitleWanted();
    if (gTerm.titlePushed) {
        modes += kTitlePush;
        if (!gTerm.title.empty()) modes += "\x1b]2;" + gTerm.title + "\a";
    }
    WriteFully(gTerm.fd, modes);
    gSigFullScreen = 1;
    ReadTerminalSize();
    resizeterm(gTerm.rows, gTerm.columns);
}

// The terminal as the full screen found it, the screen's cells kept: the
// end of the full screen, and a stop.
void LeaveCurses() {
    gSigFullScreen = 0;
    std::string modes = kPasteOff;
    if (gTerm.mouseOn) modes += kMouseOff;
    if (gTerm.titlePushed) modes += kTitlePop;
    WriteFully(gTerm.fd, modes);
    gTerm.mouseOn = false;
    gTerm.titlePushed = false;
    curs_set(1);
    endwin();
    WriteFully(gTerm.fd, gClearOnEnd);
    gTerm.cursesActive = false;
    ForgetFrame();
}

void DrawSizeRequest() {
    if (gTerm.requestShown) return;
    char text[128];
    std::snprintf(text, sizeof text,
                  "Please make this window at least %d x %d (it is %d x %d now)", kMinColumns,
                  kMinRows, gTerm.columns, gTerm.rows);
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, text, std::max(0, gTerm.columns - 1));
    curs_set(0);
    wrefresh(stdscr);
    gTerm.requestShown = true;
    ForgetFrame();
}

// The curses cell of every (attribute, character) drawn since the frame was
// last thrown away, one block of 256 per attribute: building a cell costs
// more than drawing it.
std::vector<std::unique_ptr<cchar_t[]>> gCursesCells;
std::vector<std::vector<bool>> gCursesCellKnown;

const cchar_t& CursesCell(Cell cell) {
    if (gCursesCells.empty()) {
        gCursesCells.resize(256);
        gCursesCellKnown.resize(256);
    }
    std::unique_ptr<cchar_t[]>& block = gCursesCells[cell.attr];
    std::vector<bool>& known = gCursesCellKnown[cell.attr];
    if (!block) {
        block = std::make_unique<cchar_t[]>(256);
        known.assign(256, false);
    }
    cchar_t& cc = block[cell.ch];
    if (!known[cell.ch]) {
        wchar_t text[2] = {wchar_t(Cp437ToUnicode(cell.ch)), 0};
        attr_t attrs;
        short pair;
        CursesAttributes(cell.attr, attrs, pair);
        setcchar(&cc, text, attrs, pair, nullptr);
        known[cell.ch] = true;
    }
    return cc;
}

bool DrawChangedCells() {
    const std::vector<Cell>& cells = VideoCells();
    int rows = std::min(ScreenRows(), gTerm.rows);
    int columns = std::min(kScreenColumns, gTerm.columns);
    if (!gTerm.frameValid) {
        gTerm.lastFrame.assign(cells.size(), Cell{0, 0});
        // Blink and colours may have changed with the frame.
        gCursesCells.clear();
        gCursesCellKnown.clear();
    }
    bool changed = false;
    cchar_t run[kScreenColumns];
    for (int r = 0; r < rows; ++r) {
        const size_t rowStart = size_t(r) * kScreenColumns;
        // Each run of changed cells goes to curses in one call.
        for (int c = 0; c < columns;) {
            const Cell& first = cells[rowStart + size_t(c)];
            const Cell& seen = gTerm.lastFrame[rowStart + size_t(c)];
            if (gTerm.frameValid && first.ch == seen.ch && first.attr == seen.attr) {
                ++c;
                continue;
            }
            const int start = c;
            int n = 0;
            for (; c < columns; ++c) {
                const Cell cell = cells[rowStart + size_t(c)];
                Cell& last = gTerm.lastFrame[rowStart + size_t(c)];
                if (gTerm.frameValid && cell.ch == last.ch && cell.attr == last.attr) break;
                last = cell;
                run[n++] = CursesCell(cell);
            }
            mvwadd_wchnstr(stdscr, r, start, run, n);
            changed = true;
        }
    }
    gTerm.frameValid = true;
    return changed;
}

// Shows the cursor at the window cursor, or hides it; true when curses has
// something to send.
bool PlaceCursor(bool cellsChanged) {
    int column = 0, row = 0;
    bool shown = VideoCursor(column, row) && column <= gTerm.columns && row <= gTerm.rows;
    bool changed = cellsChanged;
    if (!gTerm.cursorValid || shown != gTerm.cursorShown) {
        curs_set(shown ? 1 : 0);
        changed = true;
    }
    if (shown && (!gTerm.cursorValid || cellsChanged || column != gTerm.cursorColumn ||
                  row != gTerm.cursorRow)) {
        wmove(stdscr, row - 1, column - 1);
        changed = true;
    }
    gTerm.cursorValid = true;
    gTerm.cursorShown = shown;
    gTerm.cursorColumn = column;
    gTerm.cursorRow = row;
    return changed;
}

// Picks up a new terminal size after SIGWINCH (or a headless resize).
void ApplyTerminalSize() {
    if (gTerm.fullScreen) {
        int terminalRows = gTerm.headless ? gTerm.headlessRows : gTerm.rows;
        int terminalColumns = gTerm.headless ? kScreenColumns : gTerm.columns;
        // A window too small for the screen shows only the request for a
        // larger one: the lines stay, so whatever is open (a dialog, the
        // help) comes back whole with the window.
        bool tooSmall = terminalRows < kMinRows || terminalColumns < kMinColumns;
        int rows = FitRows(gTerm.requestedLines, terminalRows);
        if (!tooSmall && rows != ScreenRows()) ResizeVideo(rows);
    }
    gTerm.resized = true;
    if (gTerm.cursesActive) {
        resizeterm(gTerm.rows, gTerm.columns);
        werase(stdscr);
        clearok(curscr, TRUE);
        ForgetFrame();
        gTerm.requestShown = false;
        gTerm.requestDismissed = false;
    }
}

// Every cell sent again to a cleared terminal: what the terminal showed
// while the program was stopped is not known.
void RepaintWholeScreen(int oldRows, int oldColumns) {
    if (gTerm.rows != oldRows || gTerm.columns != oldColumns) {
        ApplyTerminalSize();
    } else {
        clearok(curscr, TRUE);
        ForgetFrame();
        gTerm.requestShown = false;
    }
}

// Ctrl+Z or SIGTSTP: the terminal as at an end, the process stopped; once
// continued, the full screen again, whole.
void Suspend() {
    const bool screen = gTerm.fullScreen && gTerm.cursesActive && !gTerm.testTerminal;
    const bool raw = gTerm.raw;
    const int rows = gTerm.rows, columns = gTerm.columns;
    if (screen) LeaveCurses();
    RestoreInputMode();
    StopProcess();
    // The SIGCONT that brought it back is this stop's.
    DrainWakePipe();
    gContinued = 0;
    if (screen) {
        EnterFullScreen();
        RepaintWholeScreen(rows, columns);
    } else if (raw) {
        MakeRawNow();
    }
}

// Continued after a stop the key wait did not make (SIGSTOP, or one outside
// the full screen): the shell may have used the terminal meanwhile, so the
// input mode and every cell are sent again.
void ResumeAfterOutsideStop() {
    if (!gTerm.raw) return;
    gTerm.raw = false;
    MakeRawNow();
    if (!gTerm.fullScreen || !gTerm.cursesActive || gTerm.testTerminal) return;
    const int rows = gTerm.rows, columns = gTerm.columns;
    ReadTerminalSize();
    RepaintWholeScreen(rows, columns);
}

// The text of an OSC 2 title: control characters (C0, DEL, C1, and bytes
// that are not UTF-8, which a terminal may take for C1) become '?'.
std::string TitleText(std::string_view hostPath) {
    std::string out = "ztr: ";
    for (size_t i = 0; i < hostPath.size();) {
        auto b = static_cast<uint8_t>(hostPath[i]);
        if (b < 0x80) {
            out += b < 32 || b == 127 ? '?' : char(b);
            ++i;
            continue;
        }
        size_t length = b >= 0xF5 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        bool valid = length > 0 && i + length <= hostPath.size();
        char32_t cp = length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; valid && k < length; ++k) {
            auto c = static_cast<uint8_t>(hostPath[i + k]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && cp >= kLeast[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        if (cp < 0xA0)
            out += '?';
        else
            out.append(hostPath.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- internal

bool WriteFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool HeadlessActive() { return gTerm.headless; }

int TerminalInputFd() {
    OpenTty();
    return gTerm.fd;
}

int ResizeWakeFd() { return gWakePipe[0]; }

void MakeInputRaw() {
    OpenTty();
    MakeRawNow();
}

bool HandleTerminalEvents() {
    if (!gWinch && !gStopWanted && !gContinued) return false;
    DrainWakePipe();
    if (gTerm.headless) {
        gWinch = 0;
        gStopWanted = 0;
        gContinued = 0;
        return false;
    }
    bool stopped = false;
    if (gStopWanted) {
        gStopWanted = 0;
        Suspend();
        stopped = true;
    } else if (gContinued) {
        gContinued = 0;
        ResumeAfterOutsideStop();
        stopped = true;
    }
    if (gWinch) {
        gWinch = 0;
        int oldRows = gTerm.rows, oldColumns = gTerm.columns;
        ReadTerminalSize();
        if (gTerm.rows != oldRows || gTerm.columns != oldColumns || gTerm.fullScreen)
            ApplyTerminalSize();
    }
    // The screen is back at once, not at the next key wait.
    if (stopped) FlushScreen();
    return true;
}

size_t TakeStopKeys(char* bytes, size_t count) {
    if (!gJobControl || !gTerm.fullScreen || !gTerm.cursesActive || gTerm.testTerminal)
        return count;
    char* end = std::remove(bytes, bytes + count, char(26));
    if (end == bytes + count) return count;
    gStopWanted = 1;
    return size_t(end - bytes);
}

bool DismissSizeRequest() {
    if (!gTerm.requestShown) return false;
    gTerm.requestShown = false;
    gTerm.requestDismissed = true;
    if (gTerm.cursesActive) werase(stdscr);
    ForgetFrame();
    FlushScreen();  // what fits is shown at once, not at the next key wait
    return true;
}

void InstallSignalHandlers() {
    if (gHandlersInstalled) return;
    gHandlersInstalled = true;
    if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        gWakePipe[0] = gWakePipe[1] = -1;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnFatalSignal;
    // Every signal whose default action ends the process: a crash may
    // also come as a trap instruction (SIGILL, SIGTRAP) or a limit.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL,
                    SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                    SIGVTALRM, SIGPROF}) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal the user chose to ignore (nohup) stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    struct sigaction winch {};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = OnWindowChange;
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, nullptr);
    // Without job control (a shell that cannot bring the program back, or
    // SIGTSTP ignored) a stop is left as it was, and Ctrl+Z is a key.
    struct sigaction tstp {};
    sigaction(SIGTSTP, nullptr, &tstp);
    gJobControl = tstp.sa_handler != SIG_IGN && getpgrp() != getsid(0);
    if (gJobControl) {
        struct sigaction stop {};
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        stop.sa_handler = OnStopSignal;
        sigaction(SIGTSTP, &stop, nullptr);
        stop.sa_handler = OnContinue;
        sigaction(SIGCONT, &stop, nullptr);
    }
}

bool OpenTestTerminal(const char* termType, int columns, int rows) {
    CloseTestTerminal();
    gTerm = Terminal{};
    gTerm.testFile = std::tmpfile();
    gTerm.in = std::fopen("/dev/null", "r");
    if (!gTerm.testFile || !gTerm.in) return false;
    UseUtf8Locale();
    gTerm.screen = newterm(termType, gTerm.testFile, gTerm.in);
    if (!gTerm.screen) return false;
    set_term(gTerm.screen);
    BatchCursesOutput(gTerm.testFile);
    ConfigureScreen();
    gTerm.testTerminal = true;
    gTerm.cursesActive = true;
    gTerm.columns = columns;
    gTerm.rows = rows;
    resizeterm(rows, columns);
    ResetLineMode(true);
    return true;
}

std::string TakeTestTerminalOutput() {
    if (!gTerm.testFile) return {};
    std::fflush(gTerm.testFile);
    int fd = fileno(gTerm.testFile);
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    std::string bytes(size_t(st.st_size - gTerm.testTaken), '\0');
    ssize_t n = pread(fd, bytes.data(), bytes.size(), gTerm.testTaken);
    bytes.resize(n > 0 ? size_t(n) : 0);
    gTerm.testTaken += off_t(bytes.size());
    return bytes;
}

void CloseTestTerminal() {
    if (!gTerm.testTerminal) return;
    endwin();
    delscreen(gTerm.screen);
    std::fclose(gTerm.testFile);
    std::fclose(gTerm.in);
    gTerm = Terminal{};
}

// ---------------------------------------------------------------- public

void SetTextMode(int lines) {
    gTerm.requestedLines = lines < kMinRows ? 25 : lines;
    gTerm.blink = true;
    if (!gTerm.fullScreen) {
        ++gTerm.fullScreenEntries;
        // The lines written so far stay on the normal screen.
        FlushLineMode(false);
        if (gTerm.headless)
            gTerm.mouseOn = MouseWanted();  // as a terminal would have them
        else
            EnterFullScreen();
    }
    gTerm.fullScreen = true;
    ReadTerminalSize();
    ResetVideo(FitRows(gTerm.requestedLines, gTerm.headless ? gTerm.headlessRows
                                          : gTerm.cursesActive ? gTerm.rows : 0));
    if (gTerm.cursesActive) {
        werase(stdscr);
        clearok(curscr, TRUE);
        ForgetFrame();
        gTerm.requestShown = false;
    }
}

bool FullScreenActive() { return gTerm.fullScreen; }

int FullScreenEntries() { return gTerm.fullScreenEntries; }

bool FullScreenPossible(std::string& reason) {
    if (gTerm.headless) return true;
    const char* type = getenv("TERM");
    if (!type || !*type) {
        reason = "TERM is not set: the full screen needs to know the terminal "
                 "(ztr NAME works without it)";
        return false;
    }
    if (std::strcmp(type, "dumb") == 0) {
        reason = "TERM is dumb: the full screen needs a terminal that can move the cursor "
                 "(ztr NAME works without it)";
        return false;
    }
    if (gTerm.fd >= 0 || isatty(STDIN_FILENO)) return true;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool terminal = fd >= 0 && isatty(fd);
    if (fd >= 0) close(fd);
    if (!terminal)
        reason = "no terminal for the full screen: standard input is none and /dev/tty "
                 "cannot be opened (ztr NAME works without one)";
    return terminal;
}

void SetBlink(bool blink) {
    if (gTerm.blink == blink) return;
    gTerm.blink = blink;
    gTerm.frameValid = false;
}

void SetPlainHighlights(const std::vector<uint8_t>& attrs) {
    std::array<bool, 256> set{};
    for (uint8_t a : attrs) set[a] = true;
    if (set == gPlainHighlights) return;
    gPlainHighlights = set;
    if (gTerm.plain) gTerm.frameValid = false;
}

bool MouseReporting() { return gTerm.mouseOn; }

void SetTerminalTitle(std::string_view hostPath) {
    if (!TitleWanted()) return;
    std::string text = TitleText(hostPath);
    if (text == gTerm.title) return;
    gTerm.title = std::move(text);
    if (gTerm.titlePushed && gTerm.cursesActive && !gTerm.testTerminal)
        WriteFully(gTerm.fd, "\x1b]2;" + gTerm.title + "\a");
}

std::string TerminalTitleForTest() { return gTerm.title; }

bool DrawnReversedWithoutColour(uint8_t attr) { return gPlainHighlights[attr]; }

void EndFullScreen() {
    if (!gTerm.fullScreen) return;
    bool cleared = false;
    if (gTerm.cursesActive && !gTerm.testTerminal) {
        LeaveCurses();
        cleared = !gClearOnEnd.empty();
    }
    gTerm.fullScreen = false;
    gTerm.mouseOn = false;
    RestoreInputMode();
    LineModeResumed(cleared);
    FlushLineMode(false);
}

void RestoreTerminal() {
    EndFullScreen();
    RestoreInputMode();
    FlushLineMode(true);
}

void FlushScreen() {
    HandleTerminalEvents();
    if (gTerm.headless) return;
    if (!gTerm.fullScreen) {
        FlushLineMode(false);
        return;
    }
    if (!gTerm.cursesActive) return;
    if ((gTerm.columns < kMinColumns || gTerm.rows < kMinRows) && !gTerm.requestDismissed) {
        DrawSizeRequest();
        return;
    }
    bool cells = DrawChangedCells();
    if (PlaceCursor(cells)) wrefresh(stdscr);
}

bool ScreenResized() {
    HandleTerminalEvents();
    bool resized = gTerm.resized;
    gTerm.resized = false;
    return resized;
}

void StartHeadless(int rows) {
    gTerm.headless = true;
    gTerm.headlessRows = std::max(1, rows);
    gTerm.fullScreen = false;
    gTerm.mouseOn = false;
    gTerm.title.clear();
    gTerm.requestedLines = 25;
    gTerm.blink = true;
    gTerm.resized = false;
    ResetVideo(25);
    ResetLineMode(true);
    ResetKeys();
}

void ResizeHeadless(int rows) {
    if (!gTerm.headless) return;
    gTerm.headlessRows = std::max(1, rows);
    ApplyTerminalSize();
}
