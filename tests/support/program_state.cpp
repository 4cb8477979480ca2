#include "support/program_state.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/internal.h"

#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// No test sees the real user's home: the whole run gets an empty one of
// its own, made before any test and removed after the last (not by a
// forked child on its way out).
struct PrivateHome {
    std::string dir;
    pid_t owner = getpid();
    PrivateHome() {
        char name[] = "/tmp/ztr-home-XXXXXX";
        if (mkdtemp(name)) {
            dir = name;
            setenv("HOME", name, 1);
        } else {
            unsetenv("HOME");
        }
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
    }
    ~PrivateHome() {
        std::error_code ec;
        if (getpid() == owner && !dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

PrivateHome gPrivateHome;

}  // namespace

void ResetProgramState() {
    // A refresh of the last test's tree reads nothing more, and its walk
    // is in its file.
    EndTreeRefresh();
    FinishKeepingWalks();
    EndWatches();
    StartHeadless(50);
    SetMainScreenLayout(FitView);
    UseTestClock(true);
    SetOpenat2ForTest(true);
    SetWalkSlackForTest(-1);
    SetPassedToFreeForTest(0);
    SetDefaultSettings();
    TreeRoot = nullptr;
    gView = ViewState{nullptr, 1, 1, 1, 1};
    SearchBuffer.clear();
    RootSearchText.clear();
    StartDirectory = "C:\\";
    CurrentDrive = 2;
    SetMark(nullptr);
    TreeInDataDirectory = false;
    DataTreeFileName.clear();
    TreeSaveFailed = ChangeToNodeFailed = ScanCancelled = false;
    EditCancelled = false;
    HeapMark = MarkHeap();
}
