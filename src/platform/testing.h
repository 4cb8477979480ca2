// What only the tests and the benchmarks use of the platform: drives
// mapped by hand, the user's files, the program path and the command line
// set by hand, a simulated clock, the headless screen with scripted keys,
// and disk operations counted or made to fail.  The program itself never
// calls these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// ---------------------------------------------------------------- drives

// Maps one drive directly; letter 'C'..'Z'.
void MapDrive(char letter, const std::string& hostRoot, bool readOnly = false,
              const std::string& label = "");

// Forgets every drive and every per-drive current directory.
void ResetDrives();

// The user's files at these host paths (empty: none), placed as
// SetUpDrives places them; call it after the drives are mapped.
void SetUserFilesForTest(const std::string& dataDirectory, const std::string& settingsFile);

// ---------------------------------------------------------------- process

// Sets the program path and the executable's host path in place of
// PlatformStart.
void SetProgramPathForTest(const std::string& dosOrHostPath,
                           const std::string& hostPath);

// ---------------------------------------------------------------- clock

// A simulated clock; every wait advances it instead of sleeping.
void UseTestClock(bool on, TimeOfDay start = {12, 0, 0, 0});
void AdvanceTestClock(int64_t ms);

// ---------------------------------------------------------------- start

// The command line (argument 0 first).
void SetArgumentsForTest(const std::vector<std::string>& arguments);

// ---------------------------------------------------------------- walk

// Number of helper threads: -1 = one per hardware thread beyond the first,
// at most 15 (the default); 0 = none, the walk reads every directory.
void SetScanHelpers(int count);
// Whether a walk takes a directory's link count of 2 for a directory
// without subdirectories and leaves it unread: -1 = where the file system
// is known to count them (the default), 0 = never, 1 = always.
void SetLeafCountsForTest(int trusted);
// Listings the walk has passed that wake an idle helper to free them (0:
// the default, 256).
void SetPassedToFreeForTest(size_t listings);
// A directory changed less than this long before a walk began is read
// again by the next walk that reads only what changed (negative: the
// default, 2 s).
void SetWalkSlackForTest(int64_t ns);
// The directories of the last walk whose status one helper of a walk of
// what changed reads at a time (0: the default, 1024).
void SetStatusRunForTest(size_t entries);

// ---------------------------------------------------------------- headless screen and keys

// Headless screen: a cell buffer with no terminal; `rows` terminal rows.
// Line mode (output captured) until SetTextMode, as on a real terminal.
void StartHeadless(int rows = 50);
// The headless terminal changes to `rows` rows: ScreenResized turns true.
void ResizeHeadless(int rows);
// Scripted keys for the headless screen.  A negative entry waits -n ms
// (KeyPressed is false meanwhile).  With the script empty KeyPressed is
// false, and ReadKey and WaitForInput throw KeyScriptExhausted.
void PushKeys(const std::vector<int>& codes);
void PushText(std::string_view cp437);
// A mouse event in the script: it reads as 0, key::kMouse.
void PushMouse(const MouseEvent& event);
size_t PendingKeys();
// Thrown when a headless read finds the key script empty.
struct KeyScriptExhausted {};
// Text the headless line mode wrote.
std::string TakeHeadlessOutput();
// How often the full screen came up from line mode.
int FullScreenEntries();
// The terminal's title as last set ("ztr: /path"; empty: none yet).
std::string TerminalTitleForTest();
// True when attr is one of the highlights (SetPlainHighlights), drawn in
// reverse video while colours are off.
bool DrawnReversedWithoutColour(uint8_t attr);
// Called before each scripted key is handed out, with the screen as the
// user would see it when pressing the key (null: none).
void SetHeadlessKeyHook(void (*hook)());

// ---------------------------------------------------------------- disk faults

// The disk operations a test can make fail.  Create: a new file (its
// temporary file); Close: the end of a written file, for a created one the
// step that puts it in place of the old; Find: find first, which reads the
// directory (find next only walks what it read, and fails only at its end).
enum class DiskOp {
    kCreate, kOpen, kRead, kWrite, kClose, kMakeDir, kRemoveDir, kRename,
    kErase, kSetAttr, kChDir, kFind,
};
// Counts every call of every disk operation from now on; none fails.
void CountDiskOps();
// Counts afresh, and the nth call of op from now on (1 = the next) fails
// with dosCode, leaving what the host's own failure of that call leaves (a
// failed write has written part of its bytes, as on a full disk).
void InjectFault(DiskOp op, int nth, int dosCode);
// No fault and no counting any more.
void ClearFaults();
// Calls of op counted since CountDiskOps or InjectFault.
int DiskOpCount(DiskOp op);
// True once the injected fault has struck; inScan: a scan was running then.
bool FaultStruck(bool* inScan = nullptr);
