// ZTR_DRIVES as the environment hands it over (up to its first NUL).  A
// table that is taken maps only drives C: to Z:, each on an existing
// absolute directory with a label of at most 11 upper-case characters, and
// every drive can be entered; a table that is refused maps nothing and
// explains why on one line.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/session.h"
#include "platform/platform.h"

namespace {

bool ExistingDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CheckDrive(int drive) {
    const DriveInfo& d = DriveAt(drive);
    if (!d.mapped) return;
    const std::string letter(1, static_cast<char>('A' + drive));
    if (drive < 2) PropertyFailed("drive " + letter + ": was mapped");
    if (d.root.empty() || d.root[0] != '/' || (d.root.size() > 1 && d.root.back() == '/') ||
        !ExistingDirectory(d.root))
        PropertyFailed("drive " + letter + ": has the root \"" + d.root + "\"");
    if (d.label.size() > 11 || UpperCase(d.label) != d.label)
        PropertyFailed("drive " + letter + ": has the label \"" + d.label + "\"");
    if (ChangeDirectory(letter + ":\\") != kDosOk) PropertyFailed("drive " + letter + ": cannot be entered");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string table(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string error;
    const bool taken = SetUpDrives(table.c_str(), error);
    int mapped = 0;
    for (int drive = 0; drive < 26; ++drive) mapped += DriveAt(drive).mapped ? 1 : 0;
    if (taken) {
        if (!error.empty()) PropertyFailed("a table that was taken gave the error \"" + error + "\"");
        if (mapped == 0) PropertyFailed("a table that was taken maps no drive");
        for (int drive = 0; drive < 26; ++drive) CheckDrive(drive);
    } else {
        if (mapped != 0) PropertyFailed("a refused table left drives mapped");
        if (error.rfind("ZTR_DRIVES: ", 0) != 0 || error.find_first_of("\r\n") != std::string::npos)
            PropertyFailed("a refused table gave the error " + Shown(error));
    }
    ResetDrives();
    return 0;
}
