// File lists and directory descriptions, and the idle key reader of the
// main loop with its automatic description line.
#pragma once

#include <cstdint>
#include <string>

struct DirNode;

// Waits for the main loop's next key with the clock running; while the
// keyboard rests it shows the cursor directory's description on the
// description row.  A terminal resized meanwhile gets the main screen laid
// out again.
uint8_t ReadKeyIdle();
// Passes ReadKeyIdle has made through its wait loop since the start (tests:
// it sleeps between the things that are due instead of spinning).
int64_t IdleLoopPasses();

// Looks up the cursor directory's description and draws the description row.
void ShowAutoDescription();
// Drops the cursor node from the tree when its directory has gone.
void CheckCursorDirectory();

// F4 / Alt+F4: the files (or only the executables) of the cursor's
// directory in a scrolling window.
void ShowFileList(bool executablesOnly);
// Alt+I: FILE_ID.DIZ, DESCRIPT.ION or FILES.BBS of the cursor's directory.
void ShowDescriptionFile();

// Alt+P: gives the cursor's directory a description.
void SetDescription();
// The number that names a directory in DIRDESC.ZTR: its stamp plus a
// 16-bit sum over its name.
int32_t DescriptionKey(uint32_t stamp, const std::string& name);
