// The key reader of the main loop: clock, and a new layout after a resize.
#include "core/core.h"
#include "describe/describe.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "view/view.h"

uint8_t ReadKeyIdle() {
    for (;;) {
        if (ScreenResized()) {
            FitView();
            GotoXY(16 + static_cast<int>(SearchBuffer.size()), ScreenLines() - 1);
        }
        if (KeyPressed()) return ReadKey();
        DrawClock(70, ScreenLines());
        // Sleep until the next second: the clock stays exact and an idle
        // main screen costs nothing.
        TimeOfDay t = GetTimeOfDay();
        WaitForInput((100 - t.hundredths) * 10 + 5);
    }
}
