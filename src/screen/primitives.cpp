// Colours, cursor, clock, key reading and number formatting; the windows
// open over the main screen, laid out again when the terminal changes size.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "config/config.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

// The windows open now, the first opened first.
std::vector<OpenWindow*> gOpenWindows;

// The main screen's own layout for the terminal's size; none until the
// layer that draws the main screen sets it.
void (*gMainScreenLayout)() = nullptr;

void LayOutMainScreen() {
    if (gMainScreenLayout) gMainScreenLayout();
}

// Rows 3 .. S - 3 are the tree's; the three below belong to the main screen.
constexpr int kRowsBelowTree = 3;

OpenWindow* FirstWholeWindow() {
    for (OpenWindow* w : gOpenWindows)
        if (!w->part) return w;
    return nullptr;
}

// A frame on the bottom row would lose cells to the clock.
bool ClockCovered() {
    const int bottom = ScreenLines();
    return std::any_of(gOpenWindows.begin(), gOpenWindows.end(),
                       [bottom](const OpenWindow* w) { return w->lastRow >= bottom; });
}

// After a resize: the main screen for the new size, then every window.
// The colours and the cursor's shape are each loop's own, whatever the
// drawing did to them.
bool KeepLayout() {
    if (!FirstWholeWindow() || !ScreenResized()) return false;
    const uint8_t attr = TextAttr();
    const uint16_t shape = CursorShape();
    LayOutMainScreen();
    PutBackRowsBelowTree();
    for (OpenWindow* w : gOpenWindows) w->redraw();
    SetTextAttr(attr);
    SetCursorShape(shape);
    return true;
}

}  // namespace

void SetMainScreenLayout(void (*layout)()) { gMainScreenLayout = layout; }

OpenWindow::OpenWindow(std::function<void()> redrawWindow, int bottomRow, bool isPart)
    : redraw(std::move(redrawWindow)), lastRow(bottomRow), part(isPart) {
    if (!part && !FirstWholeWindow()) {
        // A resize not yet seen by the main loop: the main screen first
        // gets its new layout, then its rows are kept.
        if (ScreenResized()) LayOutMainScreen();
        const int s = ScreenLines();
        for (int r = s - kRowsBelowTree + 1; r <= s; ++r)
            for (int c = 1; c <= kScreenColumns; ++c) rowsBelowTree.push_back(GetCell(c, r));
    }
    gOpenWindows.push_back(this);
}

OpenWindow::~OpenWindow() {
    auto it = std::find(gOpenWindows.begin(), gOpenWindows.end(), this);
    if (it != gOpenWindows.end()) gOpenWindows.erase(it);
}

void PutBackRowsBelowTree() {
    const OpenWindow* first = FirstWholeWindow();
    if (!first || first->rowsBelowTree.empty()) return;
    const int top = ScreenLines() - kRowsBelowTree + 1;
    for (size_t i = 0; i < first->rowsBelowTree.size(); ++i) {
        const Cell& cell = first->rowsBelowTree[i];
        PutCell(static_cast<int>(i % kScreenColumns) + 1,
                top + static_cast<int>(i / kScreenColumns), cell.ch, cell.attr);
    }
}

int ScreenLines() {
    if (!FullScreenActive()) return 25;
    return ScreenRows();
}


void SetColors(int foreground, int background) {
    SetTextAttr(ColorAttr(foreground, background));
}

void HideCursor() { SetCursorShape(0x2607); }
void ShowCursor() { SetCursorShape(0x0506); }

void RestoreTextScreen() {
    SetBlink(true);
    SetTextMode(25);
    SetColors(7, 0);
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    ClearWindow();
}

void DrawClock(int column, int row) {
    TimeOfDay t = GetTimeOfDay();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hours % 100, t.minutes % 100,
                  t.seconds % 100);
    uint8_t attr = ColorAttr(gSettings.textColor, gSettings.backgroundColor);
    for (int i = 0; i < 8; ++i)
        PutCell(column + 1 + i, row, static_cast<uint8_t>(text[i]), attr);
}

uint8_t ReadKeyWithClock() {
    while (!KeyPressed()) {
        KeepLayout();
        if (!ClockCovered()) DrawClock(70, ScreenLines());
        // Sleep until the next second so the clock stays exact while an
        // idle program costs nothing.
        TimeOfDay t = GetTimeOfDay();
        WaitForInput((100 - t.hundredths) * 10 + 5);
    }
    return ReadKey();
}

void WaitKey() {
    // The wheel turned over a message is no key.
    for (;;) {
        uint8_t c = ReadKeyWithClock();
        if (c != 0 || ReadKeyWithClock() != key::kMouse || WheelRows(LastMouseEvent()) == 0) break;
    }
    while (KeyPressed()) ReadKeyWithClock();
}

bool WaitForKeyKeepingLayout() {
    while (!KeyPressed()) {
        if (KeepLayout()) return true;
        WaitForInput(1000);
    }
    return false;
}

std::string FormatThousands(int64_t value, int width) {
    std::string digits = std::to_string(value);
    // The sign stays in front of the digit groups.
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    // Built back to front: a point before every third digit from the right.
    std::string reversed;
    size_t n = digits.size();
    for (size_t k = 0; k < n; ++k) {
        if (k > 0 && k % 3 == 0) reversed += '.';
        reversed += digits[n - 1 - k];
    }
    if (negative) reversed += '-';
    while (static_cast<int>(reversed.size()) < width) reversed += ' ';
    return std::string(reversed.rbegin(), reversed.rend());
}

ListMouse MouseOnList(const MouseEvent& mouse, int firstRow, int shownRows, int fromColumn, int toColumn,
                      int32_t first, int32_t count) {
    ListMouse result;
    result.rows = WheelRows(mouse);
    if (!LeftClick(mouse) || mouse.column < fromColumn || mouse.column > toColumn) return result;
    const int offset = mouse.row - firstRow;
    if (offset < 0 || offset >= shownRows || first + offset > count) return result;
    result.entry = first + offset;
    result.choose = mouse.doubleClick;
    return result;
}
