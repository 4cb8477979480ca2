// The cursor commands of the tree view and the scrolling that keeps the
// cursor inside the window.
#include <algorithm>

#include "core/state.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Rows a page moves: one less than the tree lines on screen.
int32_t PageRows() { return ScreenLines() - 8; }

// Moves leftLevel so that the cursor's level is visible.
void FitHorizontally() {
    if (gView.level <= gView.leftLevel) gView.leftLevel = std::max<int32_t>(gView.level - 1, 1);
    if (gView.level > gView.leftLevel + 5) gView.leftLevel = gView.level - 5;
}

DirNode* LastChild(DirNode* node) {
    DirNode* c = node->firstChild;
    while (c->next) c = c->next;
    return c;
}

}  // namespace

// Empties the speed-search text and shows it so.
void EmptySearchText() {
    SearchBuffer.clear();
    DrawSearchLine();
}

// The next node on the start's level in depth-first order, with its row.
bool FindNextOnLevel(DirNode* node, int32_t row, DirNode*& found, int32_t& foundRow) {
    // Rows are handed out in depth-first order, so the node after a finished
    // subtree is always on the row after the last one passed.  Subtrees at or
    // below the start's level cannot hold the answer and are skipped whole.
    int32_t depth = 0;
    int32_t lastRow = row + RowCount(node) - 1;
    DirNode* x = node;
    for (;;) {
        x = ClimbToNextSibling(x, nullptr, depth);
        if (!x->next) return false;
        x = x->next;
        int32_t xRow = lastRow + 1;
        while (depth < 0 && x->firstChild) {
            x = x->firstChild;
            ++depth;
        }
        if (depth == 0) {
            found = x;
            foundRow = xRow;
            return true;
        }
        lastRow = xRow;  // a leaf above the start's level: one row
    }
}

// The previous node on the start's level in depth-first order, with its row.
bool FindPreviousOnLevel(DirNode* node, int32_t row, DirNode*& found, int32_t& foundRow) {
    // Walking back, the subtree before a node ends on the row before it; the
    // row of the node found follows from that end and its own row count.
    int32_t depth = 0;
    int32_t xRow = row;
    DirNode* x = node;
    for (;;) {
        while (!x->prev) {
            if (!x->parent) return false;
            x = x->parent;  // a parent shares its first child's row
            --depth;
        }
        x = x->prev;
        int32_t endRow = xRow - 1;
        while (depth < 0 && x->firstChild) {
            x = LastChild(x);
            ++depth;
        }
        if (depth == 0) {
            found = x;
            foundRow = endRow - RowCount(x) + 1;
            return true;
        }
        xRow = endRow;  // a leaf above the start's level: its own row
    }
}

// Right: into the first subdirectory, on the same row.
void MoveRight() {
    EmptySearchText();
    if (gView.current->firstChild) {
        gView.current = gView.current->firstChild;
        ++gView.level;
    }
    if (gView.level > gView.leftLevel + 5) gView.leftLevel = gView.level - 5;
    DrawTree();
}

// Left: up to the parent, on its first child's row.
void MoveLeft() {
    EmptySearchText();
    const int32_t oldTop = gView.topRow, oldLeft = gView.leftLevel;
    DirNode* node = gView.current;
    if (node->parent) {
        while (node->prev) {
            node = node->prev;
            gView.row -= RowCount(node);
        }
        gView.current = node->parent;
        --gView.level;
        if (gView.level <= gView.leftLevel) gView.leftLevel = std::max<int32_t>(gView.level - 1, 1);
        if (gView.row < gView.topRow) gView.topRow = gView.row;
    }
    if (gView.topRow == oldTop && gView.leftLevel == oldLeft) {
        HideCursor();
        DrawTree();
        ShowCursor();
    } else {
        DrawTree();
    }
}

// Up: the previous directory of the same level.
void MoveUp() {
    HideCursor();
    EmptySearchText();
    DirNode* node = gView.current;
    if (node->prev) {
        gView.current = node->prev;
        gView.row -= RowCount(node->prev);
    } else {
        DirNode* found;
        int32_t foundRow;
        if (FindPreviousOnLevel(node, gView.row, found, foundRow)) {
            gView.current = found;
            gView.row = foundRow;
        }
    }
    gView.row = std::max<int32_t>(gView.row, 1);
    if (gView.row < gView.topRow) gView.topRow = gView.row;
    DrawTree();
    ShowCursor();
}

// Down: the next directory of the same level, scrolling just enough.
void MoveDown() {
    HideCursor();
    EmptySearchText();
    DirNode* node = gView.current;
    if (node->next) {
        gView.row += RowCount(node);
        gView.current = node->next;
    } else {
        DirNode* found;
        int32_t foundRow;
        if (FindNextOnLevel(node, gView.row, found, foundRow)) {
            gView.current = found;
            gView.row = foundRow;
        }
    }
    const int s = ScreenLines();
    if (gView.row - gView.topRow + 1 >= s - 6) gView.topRow = gView.row - s + 8;
    DrawTree();
    ShowCursor();
}

void PutCursorOn(DirNode* node, int32_t level, int32_t row) {
    HideCursor();
    EmptySearchText();
    gView.current = node;
    gView.level = level;
    gView.row = row;
    DrawTree();
    ShowCursor();
}

// Home: the root, the window at the top left.
void MoveHome() {
    EmptySearchText();
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    DrawTree();
}

// End: the last directory in depth-first order.
void MoveEnd() {
    EmptySearchText();
    DirNode* node = TreeRoot;
    gView.level = 1;
    gView.row = 1;
    while (node->next || node->firstChild) {
        if (node->next) {
            gView.row += RowCount(node);
            node = node->next;
        } else {
            node = node->firstChild;
            ++gView.level;
        }
    }
    gView.current = node;
    gView.topRow = std::max<int32_t>(gView.row - PageRows(), 1);
    FitHorizontally();
    DrawTree();
}

// PgUp: a page of rows up, near the old level; that row becomes the top.
void PageUp() {
    DirNode* node = gView.current;
    int32_t level = gView.level, row = gView.row;
    const int32_t oldLevel = gView.level;
    for (int32_t step = 0; step < PageRows() && node->parent; ++step) {
        while (!node->prev && node->parent) {
            node = node->parent;
            --level;
        }
        if (!node->prev) break;  // climbed to the root: the top is reached
        node = node->prev;
        --row;
        // The last node of that subtree in depth-first order ends the row above.
        if (node->firstChild) {
            node = node->firstChild;
            ++level;
            while (node->next || node->firstChild) {
                if (node->next) {
                    node = node->next;
                } else {
                    node = node->firstChild;
                    ++level;
                }
            }
        }
    }
    // Back towards the old level along the row reached.
    while (level > oldLevel && !node->prev) {
        node = node->parent;
        --level;
    }
    while (level < oldLevel && node->firstChild) {
        node = node->firstChild;
        ++level;
    }
    gView.current = node;
    gView.level = level;
    gView.row = row;
    gView.topRow = row;
    FitHorizontally();
    DrawTree();
}

// PgDn: a page of rows down onto the last tree line; End near the end.
void PageDown() {
    DirNode* node = gView.current;
    int32_t level = gView.level, row = gView.row;
    bool ended = false;
    for (int32_t step = 0; step < PageRows() && !ended; ++step) {
        node = ClimbToNextSibling(EndOfRow(node, level), nullptr, level);
        if (node->next) {
            node = node->next;
            ++row;
        } else {
            ended = true;  // back at the root: fewer rows than a page remain
        }
    }
    if (ended) {
        MoveEnd();
        return;
    }
    gView.current = node;
    gView.level = level;
    gView.row = row;
    gView.topRow = std::max<int32_t>(row - PageRows(), 1);
    FitHorizontally();
    DrawTree();
}

// Keeps the cursor and the tree's end in view after the lines changed.
void FitView() {
    const int s = ScreenLines();
    if (gView.row - gView.topRow + 1 >= s - 6) gView.topRow = gView.row - s + 8;
    const int32_t total = RowCount(TreeRoot);
    if (total < s + gView.row - 16) gView.topRow = total - s + 8;
    if (gView.topRow < 1) gView.topRow = 1;
    DrawMainScreen();
}

void FollowTreeChange() {
    if (gView.row < gView.topRow) gView.topRow = gView.row;
    if (gView.level <= gView.leftLevel) gView.leftLevel = std::max<int32_t>(gView.level - 1, 1);
    if (gView.level > gView.leftLevel + 5) gView.leftLevel = gView.level - 5;
    FitView();
}

// Alt+C: marks the cursor directory, or removes the mark from it.
void ToggleMark() {
    SetMark(MarkedNode == gView.current ? nullptr : gView.current);
    DrawMainScreen();
}
