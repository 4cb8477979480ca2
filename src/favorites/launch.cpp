// Ctrl+Enter: ends the program so that the calling shell runs the cursor
// directory's program (exit code 2: its ZTREXE.DAT; 3: CDEXE.TMP).
#include <optional>
#include <string>

#include "config/config.h"
#include "core/state.h"
#include "favorites/favorites.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

std::string UntrustedRecordFile;

namespace {

void Complain(const char* message) {
    ShowMessage(message);
    DrawTree();
}

}  // namespace

void LaunchProgram() {
    UntrustedRecordFile.clear();
    if (!ChangeToNode(gView.current)) return Complain("Directory does not exist");

    FileHandle file{nullptr, nullptr};
    int exitCode = 2;
    if (OpenTextRead("ZTREXE.DAT", file) != kDosOk) {
        if (DataDirectory().empty()) return Complain("Data directory is not defined");
        const int32_t key = ProgramKey();
        const std::string records = DataFilePath("DIREXE.ZTR");
        bool trusted = false;
        std::optional<ProgramDefinition> definition = FindProgramRecord(records, key, &trusted);
        if (!definition) return;
        // CDEXE.TMP is the user's own file whatever the record came from:
        // the shell function learns where it came from.
        if (!trusted && HostPath(records, UntrustedRecordFile) != kDosOk) UntrustedRecordFile = records;
        CheckDos(CreateTextFile(DataFilePath("CDEXE.TMP"), file), "LaunchProgram");
        CheckDos(WriteDefinitionLines(*file, *definition), "LaunchProgram");
        exitCode = 3;
    }
    CheckDos(CloseFile(file), "LaunchProgram");
    RestoreTextScreen();
    throw ProgramEnd{exitCode, ""};
}
