// Entry point: starts the platform, runs the program, ends it cleanly.
#include <new>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "favorites/favorites.h"
#include "platform/platform.h"

namespace {

// The definition file the shell runs after exit code 2 (ZTREXE.DAT in the
// current directory) or 3 (CDEXE.TMP in the data directory); after 3 also
// the DIREXE.ZTR its record came from when that file is not to be trusted,
// so the shell function asks first.
std::vector<std::string> DefinitionFile(int exitCode) {
    std::string dos;
    if (exitCode == 2) {
        dos = "ZTREXE.DAT";
    } else if (exitCode == 3) {
        dos = DataFilePath("CDEXE.TMP");
    } else {
        return {};
    }
    std::string host;
    if (HostPath(dos, host) != kDosOk) return {};
    if (exitCode == 3 && !UntrustedRecordFile.empty()) return {host, UntrustedRecordFile};
    return {host};
}

}  // namespace

int main(int argc, char** argv) {
    // Options are answered before anything is set up: they scan nothing,
    // write nothing and leave the terminal alone.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandRequest request = ParseCommandLine(arguments);
    if (request.action != CommandAction::kFullScreen &&
        request.action != CommandAction::kQuickChange)
        return RunCommandLineOption(request);

    std::string error;
    int exitCode = 0;
    std::string report;
    try {
        if (!PlatformStart(argc, argv, error)) {
            WritePlain(OutcomeStream::kFailure, "ztr: " + error + "\n");
            return 1;
        }
        // Without a terminal to draw on, the full screen ends before the
        // tree is loaded, and hands nothing to the shell: 2 must not make
        // the shell function run a program.
        if (request.action == CommandAction::kFullScreen && !FullScreenPossible(error)) {
            WritePlain(OutcomeStream::kFailure, "ztr: " + error + "\n");
            return 2;
        }
        RunProgram();
    } catch (const ProgramEnd& end) {
        exitCode = end.exitCode;
        report = end.report;
    } catch (const std::bad_alloc&) {
        exitCode = kHeapOverflow;
        report = "Runtime error 203 at HeapAllocate";
    }
    // The terminal comes back first, so the report lands in a sane shell.
    RestoreTerminal();
    if (!report.empty()) WritePlain(OutcomeStream::kFailure, report + "\n");
    if (exitCode >= 0 && exitCode <= 3) WriteShellHandOff(DefinitionFile(exitCode));
    return exitCode;
}
