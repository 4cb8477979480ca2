#include "support/program_state.h"

#include "platform/internal.h"

#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

void ResetProgramState() {
    StartHeadless(50);
    UseTestClock(true);
    SetOpenat2ForTest(true);
    SetDefaultSettings();
    TreeRoot = nullptr;
    gView = ViewState{nullptr, 1, 1, 1, 1};
    SearchBuffer.clear();
    RootSearchText.clear();
    StartDirectory = "C:\\";
    CurrentDrive = 2;
    MarkedNode = nullptr;
    TreeInDataDirectory = false;
    DataTreeFileName.clear();
    TreeSaveFailed = ChangeToNodeFailed = ScanCancelled = false;
    EditCancelled = false;
    HeapMark = MarkHeap();
}
