// Process start: arguments, environment, the shell hand-off at the end.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// Startup saves the command line, then sets up the drives, and only if that succeeds sets the
// program path and start directory; signal handlers go in last. The accessors read the saved
// arguments by index. The hand-off does nothing unless the environment names a file for it.
std::vector<std::string> gArguments;

}  // namespace

bool PlatformStart(int argc, char** argv, std::string& error) {
    gArguments.assign(argv, argv + argc);
    char exe[PATH_MAX];
    // No terminating zero is written, so the string below takes its length from n.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string hostExe = n > 0 ? std::string(exe, static_cast<size_t>(n))
                                : std::string(argc > 0 ? argv[0] : "ztr");
    if (!SetUpDrives(getenv("ZTR_DRIVES"), error)) return false;
    SetProgramPathFromHost(hostExe);
    SetStartDirectoryFromHost();
    if (const char* delay = getenv("ESCDELAY")) {
        int ms = atoi(delay);
        // Text that is not a number gives 0 and leaves the delay alone.
        if (ms > 0) SetEscapeDelay(ms);
    }
    InstallSignalHandlers();
    return true;
}

int ArgumentCount() {
    // The program name is not counted: "ztr a b" gives 2, and Argument(2) is "b".
    return gArguments.empty() ? 0 : static_cast<int>(gArguments.size()) - 1;
}

std::string Argument(int index) {
    if (index < 0 || static_cast<size_t>(index) >= gArguments.size()) return {};
    return gArguments[static_cast<size_t>(index)];
}

void SetArgumentsForTest(const std::vector<std::string>& arguments) { gArguments = arguments; }

void WriteShellHandOff(const std::vector<std::string>& extraPaths) {
    const char* target = getenv("ZTR_CWD_FILE");
    if (!target || !*target) return;
    std::string data = CurrentHostDirectory();
    // A zero byte ends each path, as a path may contain a newline.
    data += '\0';
    for (const std::string& p : extraPaths) {
        data += p;
        data += '\0';
    }
    // Replaced atomically: the shell never reads a half-written file.
    std::string temp = std::string(target) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return;
    // While listed, the file is removed by the fatal signal handler.
    int listed = ListTempFile(name.data());
    bool ok = WriteFully(fd, data) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(name.data(), target) != 0) unlink(name.data());
    UnlistTempFile(listed);
}

void WritePlain(OutcomeStream stream, std::string_view text) {
    WriteFully(stream == OutcomeStream::kResult ? STDOUT_FILENO : STDERR_FILENO, text);
}
