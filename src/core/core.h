// Start-up, the shared state of the application and the ends of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct DirNode;

// The cursor and scroll position of the tree view.
struct ViewState {
    DirNode* current;
    int32_t level;
    int32_t row;
    int32_t topRow;
    int32_t leftLevel;
};

// Shared state: one instance each for the whole run.
extern DirNode* TreeRoot;
extern ViewState gView;
extern std::string SearchBuffer;
extern std::string RootSearchText;
extern std::string StartDirectory;
extern int CurrentDrive;
extern DirNode* MarkedNode;
extern uint8_t LastKey;
extern HeapPosition HeapMark;
extern bool TreeInDataDirectory;
extern std::string DataTreeFileName;
extern bool TreeSaveFailed;
extern bool ChangeToNodeFailed;
extern bool ScanCancelled;
extern std::string ProgramPath;       // at most 79 characters, for display
extern std::string ProgramDirectory;  // ends in "\"

// Changes back to a remembered directory; when it has gone, to the root of
// its drive.
void ChangeBack(std::string_view directory);

// The main key loop of the full screen; never returns.
[[noreturn]] void MainLoop();
// F9: 25 <-> 50 lines.
void SwitchScreenLines();
// Runs the pull-down menus from menu m (1 Disk, 2 Directory, 3 View, 4 Help)
// and the command chosen there.
void MenuLoop(int m);

// The command-line quick change (`ztr NAME`); never returns.
[[noreturn]] void QuickChange();
// Changes to the favourite named like the argument and ends; returns only
// when no favourite took effect.
void FindFavourite();
// The pick list of matching directories of every drive; never returns.
[[noreturn]] void DirectoryListSearch();

// The whole program after the platform has started; never returns.
[[noreturn]] void RunProgram();

// Start-up steps 1 to 14: settings, screen, the tree of the current drive.
void StartUp();

// Blinking back on, 80 x 25, light grey on black, cleared: the screen as
// the shell had it, before every end of the full screen.
void RestoreTextScreen();

// Ends with the cursor's directory current (exit code 0).
[[noreturn]] void EndWithChosenDirectory();
// Ends where the user started (exit code 1).
[[noreturn]] void EndWhereStarted();
