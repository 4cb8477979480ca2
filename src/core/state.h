// The shared state of the program: one instance each for the whole run.
// Every layer above the platform reads it, so it needs nothing but the
// platform itself.
#pragma once

#include <cstdint>
#include <string>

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

// True when this run is a quick change: no full screen, lines instead.
bool CommandLineMode();
