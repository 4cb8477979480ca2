// The searches that turn a path or typed text into a cursor position.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/state.h"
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

struct PrefixMatch {
    DirNode* node;
    size_t length;
    int32_t level;
    int32_t row;
};

// The match by one walk of the whole tree: the reference for the index.
PrefixMatch MatchByWalk(std::string_view text, DirNode* node, int32_t level, int32_t row) {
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
        x = ClimbToNextSibling(x, nullptr, xLevel)->next;
    }

    return {best, bestLength, bestLevel, bestRow};
}

// Nodes by the first byte of their name, each list in depth-first order
// with the node's row, so a match is looked for only among the nodes that
// can share a beginning with the text.  Built on the first search after a
// change of the tree.
struct NameIndex {
    uint64_t generation = 0;
    const DirNode* root = nullptr;
    std::vector<std::vector<const DirNode*>> nodes;
    std::vector<std::vector<int32_t>> rows;
};

NameIndex gNames;

void BuildNameIndex() {
    gNames.generation = TreeGeneration();
    gNames.root = TreeRoot;
    gNames.nodes.assign(256, {});
    gNames.rows.assign(256, {});
    const DirNode* x = TreeRoot;
    int32_t rows = 1, level = 1;
    while (x) {
        if (x->prev) ++rows;
        if (x->nameLength > 0) {
            uint8_t first = static_cast<uint8_t>(x->name[0]);
            gNames.nodes[first].push_back(x);
            gNames.rows[first].push_back(rows);
        }
        if (x->firstChild) {
            x = x->firstChild;
            continue;
        }
        x = ClimbToNextSibling(x, nullptr, level)->next;
    }
}

// The match through the index; false when the start is not in the tree.
bool MatchByIndex(std::string_view text, DirNode* node, int32_t level, int32_t row,
                  PrefixMatch& match) {
    match = {node, 0, level, row};
    if (text.empty() || !TreeRoot) return true;
    if (gNames.generation != TreeGeneration() || gNames.root != TreeRoot) BuildNameIndex();
    if (node->nameLength == 0) return false;

    // The start's row, from its own list; depth-first order is the order
    // of (row, level), a row's nodes going deeper along first children.
    const uint8_t startFirst = static_cast<uint8_t>(node->name[0]);
    const auto& own = gNames.nodes[startFirst];
    auto at = std::find(own.begin(), own.end(), node);
    if (at == own.end()) return false;
    const int32_t startRow = gNames.rows[startFirst][size_t(at - own.begin())];
    const int32_t startLevel = NodeLevel(node);

    const uint8_t first = static_cast<uint8_t>(text[0]);
    const auto& nodes = gNames.nodes[first];
    const auto& rows = gNames.rows[first];
    size_t i = size_t(std::lower_bound(rows.begin(), rows.end(), startRow) - rows.begin());
    // Nodes on the start's own row come after it only when deeper.
    while (i < nodes.size() && rows[i] == startRow && NodeLevel(nodes[i]) < startLevel) ++i;
    for (; i < nodes.size(); ++i) {
        size_t n = CommonPrefix(NodeName(nodes[i]), text);
        if (n > match.length) {
            match = {const_cast<DirNode*>(nodes[i]), n, 0, rows[i]};
            if (n == text.size()) break;  // nothing later can match more
        }
    }
    if (match.length > 0) match.level = NodeLevel(match.node);
    return true;
}

}  // namespace

int32_t NodeLevel(const DirNode* node) {
    int32_t level = 1;
    for (const DirNode* a = node->parent; a; a = a->parent) ++level;
    return level;
}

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
    PrefixMatch match;
    if (!MatchByIndex(text, node, level, row, match)) match = MatchByWalk(text, node, level, row);
    if (RowCacheChecksOn()) {
        PrefixMatch walked = MatchByWalk(text, node, level, row);
        if (walked.node != match.node || walked.length != match.length ||
            walked.level != match.level || walked.row != match.row) {
            std::fprintf(stderr, "name index out of step with the tree\n");
            std::abort();
        }
    }
    node = match.node;
    level = match.level;
    row = match.row;
    int32_t lines = ScreenLines();
    if (row - (lines - 8) > topRow) topRow = row - (lines - 8);
    if (level > 6) leftLevel = level - 5;
    text.resize(match.length);
}

DirNode* PreorderSuccessor(DirNode* node) {
    if (node->firstChild) return node->firstChild;
    int32_t level = 0;
    DirNode* x = ClimbToNextSibling(node, nullptr, level);
    return x->next ? x->next : x;  // past the last node: the root
}

const DirNode* ClimbToNextSibling(const DirNode* node, const DirNode* top, int32_t& level) {
    while (node != top && !node->next && node->parent) {
        node = node->parent;
        --level;
    }
    return node;
}

DirNode* ClimbToNextSibling(DirNode* node, const DirNode* top, int32_t& level) {
    return const_cast<DirNode*>(ClimbToNextSibling(static_cast<const DirNode*>(node), top, level));
}
