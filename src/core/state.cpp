// The shared state of the program.
#include "core/state.h"

// Null while no tree is loaded, so the quick change tests it before walking.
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
// ShowAutoDescription puts the earlier value back after its own ChangeToNode, so a description
// lookup leaves no failure behind.
bool ChangeToNodeFailed = false;
bool ScanCancelled = false;
std::string ProgramPath;
std::string ProgramDirectory;
