// F8 and Alt+F8: removes the cursor's directory (with everything below it
// for Alt+F8) from the disk, its line from the parent's DESCRIPT.ION, and
// its node from the tree.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr const char* kDescriptions = "DESCRIPT.ION";
constexpr const char* kDescriptionsTemp = "DESCRIPT.TMP";
constexpr size_t kMaxLine = 255;

enum class RemoveMode { kOneDirectory, kWholeTree };

// Enters the node's directory from the root, one step at a time; 0, or the
// code of the first step that failed.  Only "not found" means the directory
// is gone: one that merely cannot be entered is still there.
int EnterNode(const DirNode* node) {
    if (!node->parent) return ChangeDirectory("\\");
    if (int rc = EnterNode(node->parent)) return rc;
    return ChangeDirectory(NodeName(node));
}

bool Gone(int enterCode) { return enterCode == kPathNotFound || enterCode == kFileNotFound; }

// True when the current directory's search shows nothing but "." and "..".
bool CurrentDirectoryEmpty() {
    SearchRec rec;
    int entries = 0;
    for (int rc = FindFirst("*.*", kAttrAll, rec); rc == kDosOk; rc = FindNext(rec)) ++entries;
    return entries <= 2;
}

// Empties and removes the entered directory `name`; 0 or the first failure.
// Afterwards the current directory is its parent when it worked.
int RemoveEnteredDirectory(std::string_view name) {
    DirectoryKeeper here;
    int rc = EmptyDirectory();
    here.Restore();
    if (rc == kDosOk && GetCurrentDirectory() != here.directory) rc = kPathNotFound;
    if (rc == kDosOk) rc = ChangeDirectory("..");
    if (rc == kDosOk) rc = RemoveDirectory(name);
    return rc;
}

// After a removal that stopped half-way: the nodes below node whose
// directories have gone leave the tree, so it shows what is left.
void DropGoneChildren(DirNode* node) {
    for (DirNode* c = node->firstChild; c; c = c->next) {
        SearchRec rec;
        int rc = FindFirst(NodePath(c), kAttrDirectory | kAttrHidden | kAttrSystem, rec, false);
        if (rc == kNoMoreFiles || (rc == kDosOk && !(rec.attr & kAttrDirectory)))
            DetachNode(c);
        else
            DropGoneChildren(c);
    }
}

void RemoveCursorDirectory(RemoveMode mode) {
    EmptySearchText();
    DirNode* node = gView.current;
    if (!node->parent) {
        ShowMessage("Root directory can not be deleted");
        DrawTree();
        return;
    }
    if (mode == RemoveMode::kOneDirectory && node->firstChild) {
        ShowMessage("The directory contains subdirectories");
        DrawTree();
        return;
    }
    const int32_t oldTop = gView.topRow;
    // A file system mounted inside the drive since it was last looked at is
    // not part of it: the directory that holds it is not entered.
    NoticeMountChanges();
    const int enterCode = EnterNode(node);
    const bool entered = enterCode == kDosOk;
    if (!entered && !Gone(enterCode)) {
        ShowMessage("Error occured deleting directory");
        DrawTree();
        return;
    }
    bool empty = entered && CurrentDirectoryEmpty();
    if (!empty && !Confirm("Delete Directory", "Do you wish to delete directory?", false)) {
        DrawTree();
        return;
    }
    bool parentCurrent = false;
    if (entered) {
        if (!empty) MessageBox("Deleting directory...");
        if (RemoveEnteredDirectory(NodeName(node)) != kDosOk) {
            ShowMessage("Error occured deleting directory");
            DropGoneChildren(node);
            DrawTree();
            StoreTree();
            return;
        }
        parentCurrent = true;
    } else {
        parentCurrent = ChangeToNode(node->parent);
    }
    if (parentCurrent) DropDescriptionLine(NodeName(node));

    DirNode* parent = node->parent;
    DetachNode(node);
    ChangeToNode(parent);
    LocatePath(GetCurrentDirectory(), gView);
    // The parent's row stays on screen when it lies above the old top.
    gView.topRow = std::min(oldTop, gView.row);
    DrawTree();
    StoreTree();
}

bool SameLetters(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

// The line describes the directory: its name (any case), a space, then
// more.  Decided on what a line read gives, its first 255 characters.
bool DescribesDirectory(std::string_view line, std::string_view name) {
    line = line.substr(0, std::min(line.size(), kMaxLine));
    size_t n = name.size();
    return line.size() > n && SameLetters(line.substr(0, n), name) && line[n] == ' ';
}

// Writes bytes as a new text file; 0 when it is complete on disk.
int WriteWholeFile(std::string_view path, const std::string& bytes) {
    FileHandle file{nullptr, nullptr};
    if (int rc = CreateTextFile(path, file)) return rc;
    int rc = WriteText(*file, bytes);
    int closed = CloseFile(file);
    return rc != kDosOk ? rc : closed;
}

}  // namespace

void DeleteDirectory() { RemoveCursorDirectory(RemoveMode::kOneDirectory); }

void RemoveTree() { RemoveCursorDirectory(RemoveMode::kWholeTree); }

int EmptyDirectory() {
    // A directory that holds another disk is not ours to empty: its listing
    // hides that disk, so removing what it shows would leave a half tree.
    // Nor is one that another disk was mounted over meanwhile, even after
    // the question was answered.
    NoticeMountChanges();
    if (OnOtherDisk() || CurrentDirectoryHoldsOtherDisk()) return kNotSameDevice;
    constexpr uint8_t kMask = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;
    SearchRec rec;
    int rc = FindFirst("*.*", kMask, rec);
    for (; rc == kDosOk; rc = FindNext(rec)) {
        const std::string& name = rec.name;
        if (name == "." || name == "..") continue;
        if (name.find_first_of("\\/:") != std::string::npos) return kAccessDenied;
        if (rec.attr & kAttrDirectory) {
            if (int e = ChangeDirectory(name)) return e;
            if (int e = EmptyDirectory()) return e;
            if (int e = ChangeDirectory("..")) return e;
            if (int e = RemoveDirectory(name)) return e;
        } else {
            // A link is listed as a file: the link itself goes, never what
            // it points to.
            if (int e = SetAttributes(name, kAttrArchive)) return e;
            if (int e = EraseFile(name)) return e;
        }
    }
    return rc == kNoMoreFiles ? kDosOk : rc;
}

void DropDescriptionLine(std::string_view name) {
    std::vector<std::string> lines;
    if (ReadWholeLines(kDescriptions, lines) != kDosOk) return;
    std::string kept;
    for (const std::string& line : lines) {
        if (DescribesDirectory(line, name)) continue;
        kept += line;
        kept += "\r\n";
    }
    // Without a line left there is no file: an erase that fails keeps the
    // old file whole rather than an empty one.
    if (kept.size() < 3) {
        EraseFile(kDescriptions);
        return;
    }
    // The kept lines go to DESCRIPT.TMP first.  DESCRIPT.ION is then
    // replaced in one step rather than erased and renamed over, so a failure
    // leaves the old file whole (and its host name as it was).
    if (WriteWholeFile(kDescriptionsTemp, kept) != kDosOk) return;
    int rc = WriteWholeFile(kDescriptions, kept);
    EraseFile(kDescriptionsTemp);
    if (rc == kDosOk) SetAttributes(kDescriptions, kAttrHidden | kAttrArchive);
}
