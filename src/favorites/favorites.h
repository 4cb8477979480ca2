// Favourite directories, per-directory programs and their hand-over to
// the calling shell.
#pragma once

#include <cstdint>
#include <string>

// A directory's program and how the shell is to run it.
struct ProgramDefinition {
    std::string program;     // empty = no definition
    std::string parameters;
    uint8_t pauseOption;     // 0 depends on the exit status, 1 yes, 2 no
    uint8_t shellOption;     // 0 run directly, 1 under the shell
};

// Alt+F: names the cursor's directory in FAVORITE.ZTR.
void AddFavorite();

// The number that names a directory in DIREXE.ZTR: its stamp plus the name
// terms, each taken as a signed 16-bit value.
int32_t ProgramKeyOf(uint32_t stamp, const std::string& name);
// The key of the cursor node (from its entry in its parent).
int32_t ProgramKey();
// Alt+E: shows and edits the cursor directory's program.
void DefineProgram();
// Ctrl+Enter: hands the cursor directory's program to the shell (exit code
// 2 or 3); returns when the directory has none.
void LaunchProgram();
