// Colours, cursor, clock, key reading and number formatting.
#include <cstdio>

#include "config/config.h"
#include "platform/platform.h"
#include "screen/screen.h"

int ScreenLines() {
    if (!FullScreenActive()) return 25;
    return ScreenRows();
}

uint8_t ColorAttr(int foreground, int background) {
    // Only the low four bits count, so a colour above 15 from ztr.cfg
    // cannot spill into the other half of the attribute.
    return static_cast<uint8_t>((foreground & 15) + 16 * (background & 15));
}

void SetColors(int foreground, int background) {
    SetTextAttr(ColorAttr(foreground, background));
}

void HideCursor() { SetCursorShape(0x2607); }
void ShowCursor() { SetCursorShape(0x0506); }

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
        DrawClock(70, ScreenLines());
        // Sleep until the next second so the clock stays exact while an
        // idle program costs nothing.
        TimeOfDay t = GetTimeOfDay();
        WaitForInput((100 - t.hundredths) * 10 + 5);
    }
    return ReadKey();
}

void WaitKey() {
    ReadKeyWithClock();
    while (KeyPressed()) ReadKeyWithClock();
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
