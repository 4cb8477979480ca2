// Alt+H, Alt+S, < and >: commands that change only the tree, never the
// disk.  Each change is stored at once, so it lasts across runs until a
// rescan reads the directories again.
#include <algorithm>

#include "core/state.h"
#include "dirops/dirops.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// The change is kept and shown.
void StoreAndDraw() {
    StoreTree();
    DrawTree();
}

}  // namespace

void HideDirectory() {
    DirNode* node = gView.current;
    DirNode* parent = node->parent;
    if (!parent) return;

    // A mark inside the hidden part is simply gone: the directory is still
    // on disk, only no longer shown.
    if (InSubtree(MarkedNode, node)) SetMark(nullptr);
    KeepHidden(node);
    DetachNode(node);

    // The parent's row is that of its first child: climb back over the
    // earlier siblings, whose links the unlinked node still holds.
    for (const DirNode* n = node; n->prev; n = n->prev) gView.row -= RowCount(n->prev);
    gView.current = parent;
    gView.level -= 1;
    if (gView.topRow > gView.row) gView.topRow = gView.row;
    if (gView.level <= gView.leftLevel) gView.leftLevel = std::max<int32_t>(gView.level - 1, 1);
    StoreAndDraw();
}

void HideSubdirectories() {
    DirNode* node = gView.current;
    if (!node->parent) return;
    if (MarkedNode != node && InSubtree(MarkedNode, node)) SetMark(nullptr);
    for (const DirNode* c = node->firstChild; c; c = c->next) KeepHidden(c);
    DropChildren(node);
    StoreAndDraw();
}

void MoveDirectoryUp() {
    DirNode* node = gView.current;
    DirNode* above = node->prev;
    if (!node->parent || !above) return;
    SwapWithNextSibling(above);

    gView.row -= RowCount(above);
    if (gView.topRow > gView.row) gView.topRow = gView.row;
    StoreAndDraw();
}

void MoveDirectoryDown() {
    DirNode* node = gView.current;
    DirNode* below = node->next;
    if (!node->parent || !below) return;
    SwapWithNextSibling(node);

    gView.row += RowCount(below);
    // The cursor stays on the last tree line shown.
    const int32_t lastShown = ScreenLines() - 8;
    if (gView.row - lastShown > gView.topRow) gView.topRow = gView.row - lastShown;
    StoreAndDraw();
}
