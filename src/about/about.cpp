// The about box: title, version, credit line, free memory and the testers
// in a new random order each time.
#include <cstdint>
#include <string>
#include <string_view>

#include "about/about.h"
#include "config/config.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

constexpr int kTesterCount = 5;

// At most 30 characters each, so a centred name stays inside the box.
constexpr std::string_view kTesters[kTesterCount] = {
    "tested by the ztr test suite",
    "the headless screen tests",
    "the tmux end-to-end runs",
    "the sanitizer builds",
    "ztr's own daily use",
};

// Writes text at window column 19 - (length div 2) of the current row, then
// ends the line.
void WriteCentred(std::string_view text) {
    GotoXY(19 - static_cast<int>(text.size()) / 2, WhereY());
    WriteString(text);
    WriteLine();
}

void WriteTextLine(std::string_view text) {
    WriteString(text);
    WriteLine();
}

// The box with the testers in the order drawn for this opening.
void DrawAbout(const int (&order)[kTesterCount]) {
    DrawBox(20, 4, 60, 21);
    SetWindow(22, 5, 60, 21);
    SetColors(gSettings.windowTextColor, gSettings.windowBackgroundColor);

    // Plain decimal: even the largest 64-bit value (19 digits) gives a line
    // of 32 characters, which still fits left of the frame when centred.
    int64_t freeBytes = FreeMemory();
    std::string freeLine = "Free memory: " + std::to_string(freeBytes < 0 ? 0 : freeBytes);

    WriteTextLine("        Tovi Change Directory");
    WriteTextLine("        =====================");
    WriteLine();
    WriteTextLine("              ZTR 0.75\xE0");  // 0xE0 is alpha in code page 437
    WriteTextLine("        Programmer: ztr developers");
    WriteLine();
    WriteCentred(freeLine);
    WriteLine();
    WriteTextLine("            Alfa-testers");
    WriteTextLine("            ------------");
    for (int k : order) WriteCentred(kTesters[k]);
}

}  // namespace

void ShowAbout() {
    HideCursor();
    // The generator is seeded from the clock once per run, so each opening
    // continues the sequence and shows a new order.  The flags start false
    // on every opening, or a second opening would never finish.
    int order[kTesterCount];
    bool shown[kTesterCount] = {};
    for (int n = 0; n < kTesterCount;) {
        int k = Random(kTesterCount);
        if (shown[k]) continue;
        shown[k] = true;
        order[n++] = k;
    }
    auto draw = [&order] { DrawAbout(order); };
    OpenWindow window(draw, 21);
    draw();

    WaitKey();
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    ShowCursor();
    // The caller's tree redraw removes the box; on a 24-row screen its
    // shadow reaches the row below the tree.
    PutBackRowsBelowTree();
}
