// Builds the tree from the disk, with a turning character and Esc to stop.
#include "core/core.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

int SpinnerIndex = 0;

namespace {

constexpr char kSpinnerChars[4] = {'-', '\\', '|', '/'};
constexpr const char* kScanningText = "Scanning directories  ";

// The scan shows its progress as a line of the command-line mode (on the
// terminal, never among the results), not in a box; decided once a scan.
bool gProgressLine = false;

void ShowSpinner() {
    if (SpinnerIndex > 3) SpinnerIndex = 0;
    if (gProgressLine)
        GotoXY(24, WhereY());
    else
        GotoXY(51, 13);
    WriteChar(static_cast<uint8_t>(kSpinnerChars[SpinnerIndex]));
    ++SpinnerIndex;
}

// Reads every waiting key; on Esc asks whether to stop.  Returns true when
// the scan may enter the new directory.
bool PollScanKeys() {
    if (!KeyPressed()) return !ScanCancelled;
    uint8_t key = 0;
    while (KeyPressed()) key = ReadKey();
    if (key != key::kEsc) return !ScanCancelled;
    // On the command line there is no full screen to hold the question:
    // it is asked on one of its own, and the progress line goes on after.
    bool lineMode = !FullScreenActive();
    int lineX = WhereX(), lineY = WhereY();
    if (lineMode) {
        SetTextMode(25);
        SetBlink(false);
    }
    bool stop = Confirm("Cancel Rescan", "\xA8" "Do you wish to stop the rescan?", false);
    if (lineMode) {
        EndFullScreen();
        GotoXY(lineX, lineY);
    } else if (!stop) {
        MessageBox(kScanningText);
    }
    if (stop) ScanCancelled = true;
    return !ScanCancelled;
}

// Scans below node with the directories read ahead meanwhile.
void ScanWithPrefetch(DirNode* node) {
    BeginScanPrefetch();
    try {
        ScanDirectory(node);
    } catch (...) {
        EndScanPrefetch();
        throw;
    }
    EndScanPrefetch();
}

}  // namespace

void ScanDirectory(DirNode* node) {
    std::string back = GetCurrentDirectory();
    if (int rc = ChangeDirectory(NodeName(node)); rc != kDosOk) {
        NoteUnreadDirectory(rc);
        return;
    }

    SearchRec rec;
    DirNode* last = nullptr;
    int rc = FindFirst("*.*", kAttrAll, rec, false);
    for (; rc == kDosOk; rc = FindNext(rec)) {
        if (!(rec.attr & kAttrDirectory) || rec.name == "." || rec.name == "..") continue;
        DirNode* child = NewNode(rec.name);
        AppendChild(node, child, last);
        ShowSpinner();
        if (PollScanKeys()) ScanDirectory(child);
    }
    NoteUnreadDirectory(rc);
    if (ChangeDirectory(back) != kDosOk) ChangeDirectory("\\");
}

void ScanDrive() {
    HideCursor();
    gProgressLine = CommandLineMode();
    if (gProgressLine) {
        WriteString("Scanning directories ");
        WriteLine();
        GotoXY(WhereX(), WhereY() - 1);
    } else {
        MessageBox(kScanningText);
    }
    StartDirectory = GetCurrentDirectory();
    DirNode* root = NewNode("\\");
    TreeRoot = root;
    ScanCancelled = false;
    ScanWithPrefetch(root);
    if (ScanCancelled) {
        gView.current = root;
        gView.level = gView.row = gView.topRow = gView.leftLevel = 1;
    }
    if (gProgressLine) WriteLine();
    if (ChangeDirectory(StartDirectory) != kDosOk) {
        // The start directory went away meanwhile: start from the root,
        // named with its drive like every start directory.
        ChangeDirectory("\\");
        StartDirectory = GetCurrentDirectory();
    }
    ShowCursor();
}

void RescanSubtree(DirNode* node) {
    if (node == TreeRoot) {
        ScanDrive();
        return;
    }
    MessageBox(kScanningText);
    gProgressLine = false;
    ChangeToNodeFailed = false;
    ChangeToNode(node->parent);
    // Without its parent the scan cannot reach the node: rather than drop
    // what is known below it, the subtree stays as it was.
    if (ChangeToNodeFailed) return;
    DropChildren(node);
    ScanCancelled = false;
    ScanWithPrefetch(node);
}
