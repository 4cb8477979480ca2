// Builds the tree from the disk, with a turning character and Esc to stop.
#include "core/state.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

int SpinnerIndex = 0;

namespace {

constexpr char kSpinnerChars[4] = {'-', '\\', '|', '/'};
constexpr const char* kScanningText = "Scanning directories  ";

// The scan shows its progress as a line of the command-line mode (on the
// terminal, never among the results), not in a box; the caller chooses.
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

// The scan is a walk that appends a node for each directory it finds: the
// directory being filled, and its last child so far.
struct Filling {
    DirNode* node;
    DirNode* last;
};

bool FoundDirectory(void* context, const std::string& dosName) {
    auto& at = *static_cast<Filling*>(context);
    DirNode* child = NewNode(dosName);
    AppendChild(at.node, child, at.last);
    ShowSpinner();
    if (!PollScanKeys()) return false;
    at = {child, nullptr};
    return true;
}

void UnreadDirectory(void*, int code) { NoteUnreadDirectory(code); }

bool FoundQuietly(void* context, const std::string& dosName) {
    auto& at = *static_cast<Filling*>(context);
    DirNode* child = NewNode(dosName);
    AppendChild(at.node, child, at.last);
    at = {child, nullptr};
    return true;
}

// A directory that cannot be read stays a leaf; nothing is said.
void UnreadQuietly(void*, int) {}

// Back in the parent, whose last child is the node just filled.
void LeaveDirectory(void* context) {
    auto& at = *static_cast<Filling*>(context);
    at = {at.node->parent, at.node};
}

// Appends the subdirectories found below dosDirectory to node, whose
// children are none yet.
void ScanBelow(DirNode* node, std::string_view dosDirectory) {
    Filling at{node, nullptr};
    WalkSubdirectories(dosDirectory, WalkSink{&at, FoundDirectory, UnreadDirectory, LeaveDirectory});
}

}  // namespace

void ScanDrive(ScanProgress progress) {
    // The new tree is the disk's: nothing is left to refresh.
    EndTreeRefresh();
    const int64_t scanBegan = FileClockNow();
    HideCursor();
    gProgressLine = progress == ScanProgress::kLine;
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
    ScanBelow(root, "\\");
    // A stopped scan's tree lacks what it did not reach.
    TreeKnownSince(ScanCancelled ? 0 : scanBegan);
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
    ScanBelow(node, NodeName(node));
}

void ScanQuietly(DirNode* node) {
    Filling at{node, nullptr};
    WalkSubdirectories(NodePath(node), WalkSink{&at, FoundQuietly, UnreadQuietly, LeaveDirectory});
}
