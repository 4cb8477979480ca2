// The searches that turn a path or typed text into a cursor position.
#include <string>

#include "core/core.h"
#include "screen/screen.h"
#include "tree/tree.h"

namespace {

// Scroll rules after a node was located: the row near the top of the window
// unless the tree ends first, the level inside the horizontal window.
void ScrollToLocated(ViewState& view) {
    int32_t lines = ScreenLines();
    int32_t total = RowCount(TreeRoot);
    view.topRow = view.row - 9;
    if (view.leftLevel + 5 < view.level) view.leftLevel = view.level - 5;
    if (lines + view.row - 16 > total) view.topRow = total - lines + 8;
    if (view.topRow < 1) view.topRow = 1;
}

size_t CommonPrefix(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t k = 0;
    while (k < n && a[k] == b[k]) ++k;
    return k;
}

}  // namespace

void NodePosition(const DirNode* node, int32_t& level, int32_t& row) {
    level = 1;
    row = 1;
    for (const DirNode* x = node; x && x->parent; x = x->parent) {
        ++level;
        for (const DirNode* p = x->prev; p; p = p->prev) row += RowCount(p);
    }
}

void LocatePath(std::string_view path, ViewState& view) {
    DirNode* current = TreeRoot;
    int32_t level = 1, row = 1;
    for (std::string_view component : PathComponents(path)) {
        // A component that is not in the tree ends the walk on the deepest
        // directory matched, never on a missing link.
        DirNode* child = current->firstChild;
        int32_t childRow = row;
        while (child && NodeName(child) != component) {
            childRow += RowCount(child);
            child = child->next;
        }
        if (!child) break;
        current = child;
        row = childRow;
        ++level;
    }
    view.current = current;
    view.level = level;
    view.row = row;
    ScrollToLocated(view);
}

void BestPrefixMatch(std::string& text, DirNode*& node, int32_t& level, int32_t& row,
                     int32_t& leftLevel, int32_t& topRow) {
    DirNode* start = node;
    DirNode* best = node;
    size_t bestLength = 0;
    int32_t bestLevel = level, bestRow = row;
    bool started = false;

    // Depth-first from the root; every node that is not a first child opens
    // the next row, so rows are counted on the way.
    DirNode* x = TreeRoot;
    int32_t xLevel = 1, rows = 1;
    while (x) {
        if (x->prev) ++rows;
        if (x == start) started = true;
        if (started) {
            size_t n = CommonPrefix(NodeName(x), text);
            if (n > bestLength) {
                best = x;
                bestLength = n;
                bestLevel = xLevel;
                bestRow = rows;
                // Nothing later can match more than the whole text.
                if (n == text.size()) break;
            }
        }
        if (x->firstChild) {
            x = x->firstChild;
            ++xLevel;
            continue;
        }
        while (x && !x->next) {
            x = x->parent;
            --xLevel;
        }
        if (x) x = x->next;
    }

    node = best;
    level = bestLevel;
    row = bestRow;
    int32_t lines = ScreenLines();
    if (row - (lines - 8) > topRow) topRow = row - (lines - 8);
    if (level > 6) leftLevel = level - 5;
    text.resize(bestLength);
}

DirNode* PreorderSuccessor(DirNode* node) {
    if (node->firstChild) return node->firstChild;
    if (node->next) return node->next;
    for (DirNode* x = node->parent; x; x = x->parent) {
        if (x->next) return x->next;
        if (!x->parent) return x;
    }
    return node;  // the root alone
}
