// Start-up: settings, screen, and the tree of the current drive.
#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

void ClearWholeScreen() {
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    ClearWindow();
}

// The scanned tree could not be written to the drive: offer the data
// directory instead.
void OfferDataDirectorySave() {
    SetColors(15, 0);
    ClearWholeScreen();
    ShowMessage("Could not save directory tree file");
    SetColors(15, 0);
    ClearWholeScreen();
    if (Confirm("Save directory tree", "\xA8" "Do you wish to save tree to the HD?", true))
        SaveTreeToDataDirectory();
}

}  // namespace

void StartUp() {
    // A window open when the terminal is resized has the tree laid out anew.
    SetMainScreenLayout(FitView);
    CurrentDrive = GetCurrentDrive();
    TreeInDataDirectory = false;
    DataTreeFileName.clear();
    SetDefaultSettings();

    // The shortened path is for display only; ztr.cfg is found from the
    // full path of the executable.
    const std::string& fullPath = ProgramFilePath();
    ProgramPath = fullPath.substr(0, 79);
    std::string name, ext;
    SplitPath(fullPath, ProgramDirectory, name, ext);

    LoadSettings();
    if (CommandLineMode()) gSettings.screenLines = 25;
    MarkedNode = nullptr;
    if (!CommandLineMode()) {
        SetTextMode(gSettings.screenLines);
        SetBlink(false);
        ClearWholeScreen();
    }
    HeapMark = MarkHeap();
    StartDirectory = GetCurrentDirectory();
    VolumeLabel = ReadVolumeLabel();

    TreeSaveFailed = false;
    LoadTree(true);
    if (TreeSaveFailed && !CommandLineMode()) OfferDataDirectorySave();
    // A stored tree may be behind the disk: it is brought up to it between
    // keys, after the first screen.
    if (gSettings.automaticCheck && RefreshSince() != 0 && !CommandLineMode())
        BeginTreeRefresh(RefreshSince());

    SearchBuffer.clear();
    gView.topRow = 1;
    gView.leftLevel = 1;
}

void RunProgram() {
    StartUp();
    if (CommandLineMode()) QuickChange();
    // The start directory may have been made after the tree was stored.
    EnsurePathInTree(StartDirectory);
    LocatePath(StartDirectory, gView);
    DrawMainScreen();
    MainLoop();
}

// The ways the program ends.
void EndWithChosenDirectory() {
    if (!ChangeToNode(gView.current)) {
        ShowMessage("Directory does not exist");
    }
    RestoreTextScreen();
    throw ProgramEnd{0, ""};
}

void EndWhereStarted() {
    if (ChangeDirectory(StartDirectory) != kDosOk) ChangeDirectory("\\");
    RestoreTextScreen();
    throw ProgramEnd{1, ""};
}
