// Alt+M: moves the marked directory, with everything below it, into the
// cursor's directory.  A drive is one file system, so the disk changes in a
// single rename: the directory keeps its permissions, times and extended
// attributes, and a failure leaves nothing half-moved.  The tree follows.
#include <string>
#include <string_view>

#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

namespace {

void Report(std::string_view text) {
    MessageBox(text);
    WaitKey();
}

// True when node is linked into the tree: each node on its way up is in its
// parent's list of children and the way ends at TreeRoot.  A mark can name a
// node that was hidden, dropped by a rescan or deleted since.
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

// True when node lies among the descendants of top (top itself not).
bool IsBelow(const DirNode* node, const DirNode* top) {
    for (const DirNode* c = top->firstChild; c; c = c->next)
        if (c == node || IsBelow(node, c)) return true;
    return false;
}

// True when the current directory holds an entry of that DOS name.
bool EntryExists(std::string_view name) {
    SearchRec rec;
    return FindFirst(name, kAttrAll, rec, false) == kDosOk;
}

void Unlink(DirNode* node) {
    TreeChanged();
    if (node->prev) node->prev->next = node->next;
    if (node->parent->firstChild == node) node->parent->firstChild = node->next;
    if (node->next) node->next->prev = node->prev;
}

// New nodes for source and its subtree, each the first child of its new
// parent (so every level comes out in reverse order); sizes unknown.
void CopyUnder(const DirNode* source, DirNode* newParent) {
    DirNode* node = NewNode(NodeName(source));
    TreeChanged();
    node->parent = newParent;
    node->next = newParent->firstChild;
    if (node->next) node->next->prev = node;
    newParent->firstChild = node;
    for (const DirNode* c = source->firstChild; c; c = c->next) CopyUnder(c, node);
}

// Moves source on disk into the directory at destinationPath, then its
// nodes under destination.
void MoveSubtree(DirNode* source, DirNode* destination, const std::string& destinationPath) {
    const std::string name(NodeName(source));
    ChangeToNodeFailed = false;
    ChangeToNode(destination);
    // An entry of that name there, in any case, leaves both where they are.
    bool made = !ChangeToNodeFailed && !EntryExists(name);
    if (made) {
        ChangeToNode(source->parent);
        std::string target = destinationPath;
        if (target.back() != '\\') target += '\\';
        made = !ChangeToNodeFailed && RenameEntry(name, target + name) == kDosOk;
    }
    if (!made) {
        Report("Couldn't create new directory");
        return;
    }
    CopyUnder(source, destination);
    Unlink(source);
    StoreTree();
}

}  // namespace

void MoveDirectory() {
    DirNode* source = MarkedNode;
    DirNode* destination = gView.current;
    const std::string startPath = GetCurrentDirectory();

    if (source && source == TreeRoot) {
        Report("Root directory can not be moved");
        return;
    }
    if (!InTree(source)) {
        MarkedNode = nullptr;
        Report("You have not selected a directory to move");
        return;
    }
    if (destination == source->parent) return;
    if (destination == source || IsBelow(destination, source)) {
        Report("Can not move to a child directory");
        return;
    }
    MarkedNode = nullptr;

    ChangeToNodeFailed = false;
    ChangeToNode(destination);
    if (ChangeToNodeFailed) {
        Report("Destination directory does not exist");
        ChangeBack(startPath);
        return;
    }
    const std::string destinationPath = GetCurrentDirectory();
    ChangeToNode(source);
    if (ChangeToNodeFailed) {
        Report("Source directory does not exist");
        ChangeBack(startPath);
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
    ChangeDirectory("\\");
    LocatePath(destinationPath, gView);
}
