// A headless ztr for the fuzz targets.  One temporary directory (in
// /dev/shm when there is one) serves the whole run: its "c" is drive C:, its "e" drive E: (the data directory),
// its "exe" the program's own directory (ztr.cfg).  Every input starts from
// the same state: the heap released, the shared state reset, the drives
// mapped afresh and their contents back to the fixture directories.
//
// Fixture directories are kept from one input to the next (only what the
// program or an input added is removed), so their stamps, and the keys
// made from them, stay the same for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"

// Host paths of the run's directories.
struct FuzzPaths {
    std::string base;
    std::string c;    // drive C:
    std::string e;    // drive E:
    std::string exe;  // beside the program: ztr.cfg
};

// The run's directories (made on the first call).
const FuzzPaths& Paths();

// Starts an input: drive C: holds exactly cDirs and drive E: exactly eDirs
// (relative host paths, parents first), nothing else; C: is write-protected
// when asked; the current directory is C:\, the data directory E:\, the
// screen headless with 50 rows and 50 lines, the key script empty.
void BeginInput(const std::vector<std::string>& cDirs, const std::vector<std::string>& eDirs = {},
                bool readOnlyC = false);

// Files by host path.
void PutFile(const std::string& hostPath, std::string_view bytes);
std::string GetFile(const std::string& hostPath);
bool FileThere(const std::string& hostPath);

// Scans drive C: into TreeRoot and puts the cursor on path.
void ScanAndPlace(const std::string& dosPath);

// How a command ended.
enum class Ending { kReturned, kKeysUsedUp, kProgramEnd };
// Runs a command.  A run-time error report is a fault of the program: the
// input stops there with the report on stderr.  exitCode gets the code of a
// regular end.
template <typename Fn>
Ending RunCommand(Fn fn, int* exitCode = nullptr);

// Runs a command on a key script that must take it to its end, no key left
// over: otherwise the target itself is out of step with the program.
template <typename Fn>
Ending RunWithKeys(Fn fn, const std::vector<int>& keys, int* exitCode = nullptr);

// Stops the run on a broken property, naming it.
[[noreturn]] void PropertyFailed(const std::string& what);

// The lines of a text as the program reads them (CR LF, LF or the end).
std::vector<std::string> TextLines(std::string_view bytes);
// Bytes or lines for a failure message: control and non-ASCII bytes as \xNN.
std::string Shown(std::string_view bytes);
std::string Shown(const std::vector<std::string>& lines);

// ---------------------------------------------------------------- inline

[[noreturn]] void RuntimeErrorSeen(const std::string& report);

template <typename Fn>
Ending RunCommand(Fn fn, int* exitCode) {
    try {
        fn();
    } catch (const KeyScriptExhausted&) {
        return Ending::kKeysUsedUp;
    } catch (const ProgramEnd& end) {
        if (!end.report.empty()) RuntimeErrorSeen(end.report);
        if (exitCode) *exitCode = end.exitCode;
        return Ending::kProgramEnd;
    }
    return Ending::kReturned;
}

template <typename Fn>
Ending RunWithKeys(Fn fn, const std::vector<int>& keys, int* exitCode) {
    PushKeys(keys);
    Ending end = RunCommand(fn, exitCode);
    if (end == Ending::kKeysUsedUp || PendingKeys() != 0)
        PropertyFailed("the command did not end on its key script (" + std::to_string(PendingKeys()) + " left)");
    return end;
}
