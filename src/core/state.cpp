// The shared state of the application and the ways the program ends.
#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

DirNode* TreeRoot = nullptr;
ViewState gView{nullptr, 1, 1, 1, 1};
std::string SearchBuffer;
std::string RootSearchText;
std::string StartDirectory;
int CurrentDrive = 2;
DirNode* MarkedNode = nullptr;
uint8_t LastKey = 0;
HeapPosition HeapMark;
bool TreeInDataDirectory = false;
std::string DataTreeFileName;
bool TreeSaveFailed = false;
bool ChangeToNodeFailed = false;
bool ScanCancelled = false;
std::string ProgramPath;
std::string ProgramDirectory;

void ChangeBack(std::string_view directory) {
    if (ChangeDirectory(directory) == kDosOk) return;
    // The directory was removed behind our back: its drive's root is the
    // nearest place that surely exists.
    if (directory.size() >= 2 && directory[1] == ':') {
        std::string root(directory.substr(0, 2));
        root += '\\';
        if (ChangeDirectory(root) == kDosOk) return;
    }
    ChangeDirectory("\\");
}

void RestoreTextScreen() {
    SetBlink(true);
    SetTextMode(25);
    SetColors(7, 0);
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    ClearWindow();
}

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
