// The in-process benchmarks' drive: a tree mapped as C:, a headless screen
// of 25 lines, the settings at their defaults and the heap marked.
#pragma once

#include <string>

#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"
#include "platform/testing.h"

inline void OpenHeadlessDrive(const std::string& root) {
    MapDrive('C', root);
    ChangeDirectory("C:\\");
    StartHeadless(25);
    SetTextMode(25);
    SetDefaultSettings();
    gSettings.screenLines = 25;
    CurrentDrive = GetCurrentDrive();
    HeapMark = MarkHeap();
}
