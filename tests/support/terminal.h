// A terminal of curses' own kind for a test, writing into a file.
#pragma once

#include "platform/platform.h"
#include "platform/testing.h"

// Opens one of the type, 80 x 25, in full screen with the cursor's shape
// set, flushed once and its output so far taken away, so a test reads only
// what it draws; false when the system has no entry for the type.
inline bool OpenFlushedTestTerminal(const char* type) {
    if (!OpenTestTerminal(type, 80, 25)) return false;
    SetTextMode(25);
    SetBlink(false);
    SetCursorShape(0x2607);
    FlushScreen();
    TakeTestTerminalOutput();
    return true;
}
