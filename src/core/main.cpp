// Entry point: starts the platform, runs the program, ends it cleanly.
#include <cstdio>
#include <new>
#include <string>

#include "core/core.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    std::string error;
    int exitCode = 0;
    std::string report;
    try {
        if (!PlatformStart(argc, argv, error)) {
            std::fprintf(stderr, "ztr: %s\n", error.c_str());
            return 1;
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
    if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
    if (exitCode >= 0 && exitCode <= 3) WriteShellHandOff({});
    return exitCode;
}
