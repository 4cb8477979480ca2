// Change drive (F3), rescan drive (F2) and rescan directory (Alt+F2): the
// commands that replace the tree in memory, or a subtree of it.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "core/state.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr int kListLeft = 28;
constexpr int kListRight = 52;
constexpr int kListTop = 5;
constexpr int kEntryColumn = 36;
constexpr int kFirstEntryRow = 7;

// Drops the whole tree at once.  Nothing may point into the released nodes
// afterwards: the arena hands the same memory to the next tree.
void DiscardTree() {
    ReleaseHeap(HeapMark);
    TreeChanged();
    TreeRoot = nullptr;
    SetMark(nullptr);
    gView.current = nullptr;
}

// The cursor on the root of a tree just built, until the caller places it.
void CursorOnNewRoot() {
    gView.current = TreeRoot;
    gView.level = 1;
    gView.row = 1;
}

// Moves leftLevel back when the cursor's level lies left of the window.
void FitLevelIntoView() {
    if (gView.level <= gView.leftLevel) gView.leftLevel = std::max<int32_t>(gView.level - 1, 1);
    if (gView.level > gView.leftLevel + 5) gView.leftLevel = gView.level - 5;
}

// True when the node's directory is on disk although it could not be
// entered: one the user may not enter is still there, and a rescan of it
// shows what can be read below it, which is nothing.
bool ThereButClosed(const DirNode* node) {
    uint8_t attr = 0;
    return GetAttributes(NodePath(node), attr) == kDosOk && (attr & kAttrDirectory);
}

// The state of the drive list while the user picks.
struct DriveListView {
    std::string letters;
    int selected;  // 1-based
    int first;     // first entry shown
};

void DrawDriveEntries(const DriveListView& list) {
    const int s = ScreenLines();
    const int n = static_cast<int>(list.letters.size());
    const uint8_t normal = ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    const uint8_t chosen = ColorAttr(gSettings.windowBackgroundColor, gSettings.windowTextColor);
    const int last = std::min(n, list.first + s - 14);
    for (int i = list.first; i <= last; ++i) {
        std::string entry = "   ";
        entry += list.letters[static_cast<size_t>(i - 1)];
        entry += ":  ";
        const int row = i - list.first + kFirstEntryRow;
        const uint8_t attr = i == list.selected ? chosen : normal;
        for (size_t k = 0; k < entry.size(); ++k)
            PutCell(kEntryColumn + static_cast<int>(k), row, static_cast<uint8_t>(entry[k]), attr);
    }
}

// One step of the highlight (+1 Down, -1 Up), wrapping at both ends and
// scrolling the window of shown entries with it.
void StepSelection(DriveListView& list, int step) {
    const int s = ScreenLines();
    const int n = static_cast<int>(list.letters.size());
    list.selected += step;
    if (list.first == list.selected + 1) --list.first;
    if (list.selected < 1) {
        list.selected = n;
        list.first = n - s + 14;
    }
    if (list.selected > n) {
        list.selected = 1;
        list.first = 1;
    }
    if (list.first + s - 13 == list.selected) ++list.first;
    if (list.first < 1) list.first = 1;
}

// Shows the drive list and lets the user pick; the letter taken, or 0
// after Esc.
char PickDrive() {
    const int s = ScreenLines();
    DriveListView list{BuildDriveList(), 1, 1};
    const int n = static_cast<int>(list.letters.size());
    size_t at = list.letters.find(static_cast<char>('A' + CurrentDrive));
    if (at != std::string::npos) list.selected = static_cast<int>(at) + 1;
    list.first = std::max(list.selected - s + 14, 1);

    DrawBox(kListLeft, kListTop, kListRight, std::min(s - 5, n + 8));
    SetColors(gSettings.windowTitleColor, gSettings.windowBackgroundColor);
    const std::string title = " Change Drive ";
    for (size_t k = 0; k < title.size(); ++k)
        PutCell(32 + static_cast<int>(k), kListTop, static_cast<uint8_t>(title[k]), TextAttr());

    for (;;) {
        DrawDriveEntries(list);
        uint8_t key = ReadKeyWithClock();
        if (key == 0) {
            uint8_t scan = ReadKeyWithClock();
            if (n == 0) continue;
            if (scan == key::kDown) StepSelection(list, 1);
            if (scan == key::kUp) StepSelection(list, -1);
            if (scan == key::kMouse) {
                const ListMouse m = MouseOnList(LastMouseEvent(), kFirstEntryRow, s - 13, kEntryColumn,
                                                kEntryColumn + 6, list.first, n);
                for (int i = 0; i < std::abs(m.rows); ++i) StepSelection(list, m.rows < 0 ? -1 : 1);
                if (m.entry) list.selected = m.entry;
                if (m.choose) return list.letters[static_cast<size_t>(list.selected - 1)];
            }
            continue;
        }
        if (key == key::kEnter && n > 0) return list.letters[static_cast<size_t>(list.selected - 1)];
        if ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z')) return static_cast<char>(key);
        if (key == key::kEsc) return 0;
    }
}

// The scanned tree could not be written to the new drive: offer the data
// directory instead.
void OfferDataDirectorySave() {
    ShowMessage("Can not save directory file on drive");
    if (Confirm("Save directory tree", "\xA8" "Do you wish to save directory tree on the HD?", true))
        SaveTreeToDataDirectory();
}

// Selects the drive of the letter and loads its tree; the old drive stays
// when the new one cannot be used.
void LoadDrive(char letter) {
    TreeInDataDirectory = false;
    DataTreeFileName.clear();
    DrawTree();
    const int remembered = GetCurrentDrive();
    const std::string cannotAccess = "Can not access drive " + std::string(1, letter);
    if (ChangeDirectory(std::string(1, letter) + ":") != kDosOk) ShowMessage(cannotAccess);
    if (DiskFree(GetCurrentDrive()) == -1) {
        MessageBox(cannotAccess);
        SelectDrive(remembered);
        WaitKey();
    }

    CurrentDrive = GetCurrentDrive();
    DiscardTree();
    StartDirectory = GetCurrentDirectory();
    TreeSaveFailed = false;
    LoadTree(true);
    CursorOnNewRoot();
    if (TreeSaveFailed) OfferDataDirectorySave();
    if (gSettings.automaticCheck && RefreshSince() != 0) BeginTreeRefresh(RefreshSince());
    else EndTreeRefresh();

    gView.topRow = 1;
    gView.leftLevel = 1;
    EnsurePathInTree(StartDirectory);
    LocatePath(StartDirectory, gView);
}

}  // namespace

std::string BuildDriveList() {
    std::string letters;
    for (int d = 0; d < 26; ++d)
        if (DriveValid(d)) letters += static_cast<char>('A' + d);
    // Only drives the equipment reports keep their floppy letters; a single
    // floppy answers to A: alone.
    const int floppies = FloppyCount();
    if (floppies == 1 && letters.size() >= 2)
        letters.erase(1, 1);
    else if (floppies == 0)
        letters.erase(0, std::min<size_t>(2, letters.size()));
    return letters;
}

void ChangeDrive() {
    HideCursor();
    SearchBuffer.clear();
    char letter = PickDrive();
    while (KeyPressed()) ReadKey();
    letter = UpperChar(letter);
    if (letter != 0) LoadDrive(letter);
    VolumeLabel = ReadVolumeLabel();
    DrawMainScreen();
    ShowCursor();
}

void RescanDrive() {
    const std::string letter = StartDirectory.substr(0, 1);
    if (Confirm("Rescan Disk", "Do you wish to rescan drive " + letter + ":?", true)) {
        DrawTree();
        DiscardTree();
        ScanDrive();
        CursorOnNewRoot();
        StoreTree();
        LocatePath(StartDirectory, gView);
        FitLevelIntoView();
    }
    DrawTree();
}

void RescanDirectory() {
    if (!ChangeToNode(gView.current) && !ThereButClosed(gView.current)) {
        ShowMessage("The directory does not exist");
        DrawTree();
        return;
    }
    if (!Confirm("Rescan Directory", "Do you wish to rescan directory?", true)) {
        DrawTree();
        return;
    }
    DrawTree();
    if (gView.current == TreeRoot) {
        // The whole tree is read again: give the old one back at once
        // instead of leaving it in the arena.
        DiscardTree();
        ScanDrive();
        CursorOnNewRoot();
    } else {
        // The old children are dropped: a mark on one of them is no mark,
        // whatever the new scan finds.
        if (MarkedNode != gView.current && InSubtree(MarkedNode, gView.current)) SetMark(nullptr);
        RescanSubtree(gView.current);
        // Its parent could not be entered: nothing was read again.
        if (ChangeToNodeFailed) {
            ShowMessage("The directory does not exist");
            DrawTree();
            return;
        }
    }
    StoreTree();
    const bool entered = ChangeToNode(gView.current);
    // Short of a directory that may not be entered the cursor stays on it.
    LocatePath(entered ? GetCurrentDirectory() : NodePath(gView.current), gView);
    FitLevelIntoView();
    DrawTree();
}
