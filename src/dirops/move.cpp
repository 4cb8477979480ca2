// Alt+M: moves the marked directory, with everything below it, into the
// cursor's directory.  A drive is one file system, so the disk changes in a
// single rename: the directory keeps its permissions, times and extended
// attributes, and a failure leaves nothing half-moved.  The tree follows.
// A rename carries everything below the directory along, also what the
// drive does not see, so such a move is refused whole.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/state.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

namespace {

constexpr size_t kMaxPath = 255;

// True when node is linked into the tree: each node on its way up is in its
// parent's list of children and the way ends at TreeRoot.  The tree's own
// edits clear a mark that leaves it; this catches any other way out.
bool InTree(const DirNode* node) {
    if (!node || !TreeRoot) return false;
    for (const DirNode* n = node; n != TreeRoot; n = n->parent) {
        if (!n->parent) return false;
        const DirNode* c = n->parent->firstChild;
        while (c && c != n) c = c->next;
        if (!c) return false;
    }
    return true;
}

// A mark whose node has left the tree names nothing to move; when its
// directory was removed (F8, Alt+F8), the move finds it missing.
void ReportLostMark(std::string path) {
    SetMark(nullptr);
    uint8_t attr = 0;
    const bool there = GetAttributes(path, attr) == kDosOk && (attr & kAttrDirectory);
    ShowMessage(there ? "You have not selected a directory to move" : "Source directory does not exist");
}

// True when the current directory holds an entry of that DOS name.
bool EntryExists(std::string_view name) {
    SearchRec rec;
    return FindFirst(name, kAttrAll, rec, false) == kDosOk;
}

// Walks the directories of node's subtree (rescanned just now; path is
// node's): false when one of them lies on another disk, a file system
// mounted there since the mount table was read.  longest becomes the
// length of the longest DOS path in it, files included.
bool WalkOwnSubtree(const DirNode* node, const std::string& path, size_t& longest) {
    if (OnOtherDisk(path)) return false;
    longest = std::max(longest, path.size());
    SearchRec rec;
    for (int rc = FindFirst(path + "\\*.*", kAttrAll, rec, false); rc == kDosOk; rc = FindNext(rec))
        if (rec.name != "." && rec.name != "..") longest = std::max(longest, path.size() + 1 + rec.name.size());
    for (const DirNode* c = node->firstChild; c; c = c->next)
        if (!WalkOwnSubtree(c, path + "\\" + std::string(NodeName(c)), longest)) return false;
    return true;
}

// True when one rename may take source to target + its name: nothing in
// it belongs to another disk (a mount point, another drive's root: the
// drive does not see them, and they would go along), the target is the
// drive's own, and everything in it keeps a DOS path within the limit, so
// the drive and the tree still reach all of it afterwards.
bool MovesWhole(const DirNode* source, const std::string& target) {
    NoticeMountChanges();
    const std::string sourcePath = NodePath(source);
    if (OnOtherDisk(target) || HoldsOtherDiskBelow(sourcePath)) return false;
    size_t longest = 0;
    if (!WalkOwnSubtree(source, sourcePath, longest)) return false;
    return longest - sourcePath.size() + target.size() + NodeName(source).size() <= kMaxPath;
}

// New nodes for source and its subtree, each the first child of its new
// parent (so every level comes out in reverse order); sizes unknown.
void CopyUnder(const DirNode* source, DirNode* newParent) {
    DirNode* node = NewNode(NodeName(source));
    LinkFirstChild(newParent, node);
    for (const DirNode* c = source->firstChild; c; c = c->next) CopyUnder(c, node);
}

// Moves source on disk into the directory at destinationPath, then its
// nodes under destination.
void MoveSubtree(DirNode* source, DirNode* destination, const std::string& destinationPath) {
    const std::string name(NodeName(source));
    std::string target = destinationPath;
    if (target.back() != '\\') target += '\\';
    // An entry of that name there, in any case, leaves both where they are.
    bool made = ChangeToNode(destination) && !EntryExists(name) && MovesWhole(source, target);
    if (made) {
        made = ChangeToNode(source->parent) && RenameEntry(name, target + name) == kDosOk;
    }
    if (!made) {
        ShowMessage("Couldn't create new directory");
        return;
    }
    CopyUnder(source, destination);
    DetachNode(source);
    StoreTree();
}

}  // namespace

void MoveDirectory() {
    DirNode* source = MarkedNode;
    DirNode* destination = gView.current;

    if (source && source == TreeRoot) {
        ShowMessage("Root directory can not be moved");
        return;
    }
    if (!source && !DroppedMarkPath.empty()) {
        ReportLostMark(DroppedMarkPath);
        return;
    }
    if (!source) {
        ShowMessage("You have not selected a directory to move");
        return;
    }
    if (!InTree(source)) {
        ReportLostMark(NodePath(source));
        return;
    }
    if (destination == source->parent) return;
    if (InSubtree(destination, source)) {
        ShowMessage("Can not move to a child directory");
        return;
    }
    SetMark(nullptr);

    DirectoryKeeper keeper;
    // Neither end may lie in a file system mounted since it was last seen.
    NoticeMountChanges();
    if (!ChangeToNode(destination)) {
        ShowMessage("Destination directory does not exist");
        return;
    }
    const std::string destinationPath = GetCurrentDirectory();
    if (!ChangeToNode(source)) {
        ShowMessage("Source directory does not exist");
        return;
    }

    // The subtree is read again first, so the nodes that move match the disk
    // (directories hidden from the tree go along).
    RescanSubtree(source);
    StoreTree();
    // Stopped by the user: the subtree is only partly known, so nothing moves.
    if (!ScanCancelled) {
        MessageBox("Moving directory");
        MoveSubtree(source, destination, destinationPath);
    }
    // Done: the root, not the start, is current now.
    ChangeDirectory("\\");
    keeper.Release();
    LocatePath(destinationPath, gView);
}
