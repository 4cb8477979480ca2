// Directory nodes, their rows, and the walk that keeps a path in the tree.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "core/state.h"
#include "platform/platform.h"
#include "tree/tree.h"

DirNode* NewNode(std::string_view name) {
    auto* node = static_cast<DirNode*>(HeapAllocate(sizeof(DirNode)));
    InitNode(node, name);
    TreeChanged();
    return node;
}

DirNode* NewNodes(size_t count) { return static_cast<DirNode*>(HeapAllocate(count * sizeof(DirNode))); }

size_t NodeCount(DirNode* root) {
    if (!root) return 0;
    size_t count = 0;
    DirNode* node = root;
    do {
        ++count;
        node = PreorderSuccessor(node);
    } while (node != root);
    return count;
}

void AppendChild(DirNode* parent, DirNode* child, DirNode*& last) {
    TreeChanged();
    child->parent = parent;
    child->next = nullptr;
    child->prev = last;
    if (last)
        last->next = child;
    else
        parent->firstChild = child;
    last = child;
}

namespace {

// Row figures that a key would otherwise count afresh across a big tree:
// the rows of subtrees whose count walked many nodes, and every kRowStride-th
// row's first node.  Valid for one generation of one root; any change of the
// tree's links starts a new generation.
constexpr int32_t kCachedWalk = 32;  // nodes walked before a count is kept
constexpr int32_t kRowStride = 256;

struct RowMark {
    const DirNode* node;
    int32_t level;
};

struct RowCache {
    uint64_t generation = 0;
    const DirNode* root = nullptr;
    std::unordered_map<const DirNode*, int32_t> counts;
    std::vector<RowMark> marks;  // marks[i]: row i * kRowStride + 1
    int32_t totalRows = 0;
};

uint64_t gTreeGeneration = 1;
RowCache gRows;
bool gCheckRows = false;

void ValidateRowCache() {
    if (gRows.generation == gTreeGeneration && gRows.root == TreeRoot) return;
    gRows.counts.clear();
    gRows.marks.clear();
    gRows.totalRows = 0;
    gRows.generation = gTreeGeneration;
    gRows.root = TreeRoot;
}

// Counts by walking, skipping subtrees whose count is kept; walked tells how
// many nodes the walk visited.
int32_t CountRows(const DirNode* node, bool useCache, int32_t& walked) {
    // Depth-first without recursion, so a deep or very wide tree cannot
    // exhaust the stack.
    int32_t count = 1, level = 0;
    walked = 1;
    const DirNode* x = node->firstChild;
    while (x) {
        ++walked;
        if (x->prev) ++count;
        if (x->firstChild) {
            auto hit = useCache && x->rowCountKept ? gRows.counts.find(x) : gRows.counts.end();
            if (hit == gRows.counts.end()) {
                x = x->firstChild;
                continue;
            }
            count += hit->second - 1;
        }
        x = ClimbToNextSibling(x, node, level);
        if (x == node) break;
        x = x->next;
    }
    return count;
}

[[noreturn]] void RowCacheFault(const char* what) {
    std::fprintf(stderr, "row cache out of step with the tree: %s\n", what);
    std::abort();
}

// The first node of each kRowStride-th row, in one depth-first walk.
void BuildRowMarks() {
    const DirNode* node = TreeRoot;
    int32_t level = 1, row = 1;
    gRows.marks.push_back({node, level});
    for (;;) {
        if (node->firstChild) {
            node = node->firstChild;
            ++level;
            continue;
        }
        node = ClimbToNextSibling(node, nullptr, level);
        if (!node->next) break;
        node = node->next;
        if (++row % kRowStride == 1) gRows.marks.push_back({node, level});
    }
    gRows.totalRows = row;
}

// The first node of a row from a known start: one walk step per row.
const DirNode* WalkRows(const DirNode* node, int32_t& level, int32_t fromRow, int32_t toRow) {
    for (int32_t r = fromRow; r < toRow;) {
        if (node->firstChild) {
            node = node->firstChild;
            ++level;
            continue;
        }
        int32_t upLevel = level;
        const DirNode* up = ClimbToNextSibling(node, nullptr, upLevel);
        if (!up->next) break;  // past the tree: the last row
        node = up->next;
        level = upLevel;
        ++r;
    }
    return node;
}

}  // namespace

void TreeChanged() { ++gTreeGeneration; }

void SetNodeName(DirNode* node, std::string_view name) {
    TreeChanged();
    PutNodeName(node, name);
}

void LinkFirstChild(DirNode* parent, DirNode* child) {
    TreeChanged();
    child->parent = parent;
    child->prev = nullptr;
    child->next = parent->firstChild;
    if (parent->firstChild) parent->firstChild->prev = child;
    parent->firstChild = child;
}

bool InSubtree(const DirNode* node, const DirNode* top) {
    for (; node; node = node->parent)
        if (node == top) return true;
    return false;
}

std::string DroppedMarkPath;

void SetMark(DirNode* node) {
    MarkedNode = node;
    DroppedMarkPath.clear();
}

namespace {

// The mark leaves with its node, but its path stays for the move to check.
void DropMarkIfWithin(const DirNode* top) {
    if (!InSubtree(MarkedNode, top)) return;
    DroppedMarkPath = NodePath(MarkedNode);
    MarkedNode = nullptr;
}

}  // namespace

void LinkAfter(DirNode* sibling, DirNode* child) {
    TreeChanged();
    child->parent = sibling->parent;
    child->prev = sibling;
    child->next = sibling->next;
    if (sibling->next) sibling->next->prev = child;
    sibling->next = child;
}

void DetachNode(DirNode* node) {
    TreeChanged();
    DropMarkIfWithin(node);
    if (node->prev)
        node->prev->next = node->next;
    else if (node->parent)
        node->parent->firstChild = node->next;
    if (node->next) node->next->prev = node->prev;
}

void DropChildren(DirNode* node) {
    TreeChanged();
    if (MarkedNode != node) DropMarkIfWithin(node);
    node->firstChild = nullptr;
}

void SwapWithNextSibling(DirNode* node) {
    DirNode* below = node->next;
    if (!below) return;
    TreeChanged();
    if (node->prev)
        node->prev->next = below;
    else if (node->parent)
        node->parent->firstChild = below;
    below->prev = node->prev;
    if (below->next) below->next->prev = node;
    node->next = below->next;
    node->prev = below;
    below->next = node;
}

uint64_t TreeGeneration() { return gTreeGeneration; }

void SetRowCacheChecks(bool on) { gCheckRows = on; }

bool RowCacheChecksOn() { return gCheckRows; }

int32_t RowCount(const DirNode* node) {
    ValidateRowCache();
    int32_t walked = 0;
    if (node->rowCountKept) {
        auto hit = gRows.counts.find(node);
        if (hit != gRows.counts.end()) {
            if (gCheckRows && CountRows(node, false, walked) != hit->second)
                RowCacheFault("subtree rows");
            return hit->second;
        }
    }
    int32_t count = CountRows(node, true, walked);
    if (gCheckRows && CountRows(node, false, walked) != count) RowCacheFault("subtree rows");
    if (walked >= kCachedWalk) {
        gRows.counts.emplace(node, count);
        const_cast<DirNode*>(node)->rowCountKept = 1;
    }
    return count;
}

const DirNode* FirstNodeOfRow(int32_t row, int32_t& level) {
    ValidateRowCache();
    if (gRows.marks.empty()) BuildRowMarks();
    if (row < 1) row = 1;
    size_t i = std::min(size_t(row - 1) / kRowStride, gRows.marks.size() - 1);
    level = gRows.marks[i].level;
    const DirNode* node =
        WalkRows(gRows.marks[i].node, level, int32_t(i) * kRowStride + 1, row);
    if (gCheckRows) {
        int32_t freshLevel = 1;
        if (WalkRows(TreeRoot, freshLevel, 1, row) != node || freshLevel != level)
            RowCacheFault("first node of a row");
    }
    return node;
}

bool ChangeToNode(const DirNode* node) {
    if (!node) {
        ChangeToNodeFailed = true;
        return false;
    }
    std::vector<const DirNode*> chain;
    for (const DirNode* n = node; n; n = n->parent) chain.push_back(n);
    bool ok = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (ChangeDirectory(NodeName(*it)) != kDosOk) ok = false;
    }
    // Set, never cleared: the flag gathers failures until a caller clears it.
    if (!ok) ChangeToNodeFailed = true;
    return ok;
}

std::string NodePath(const DirNode* node) {
    std::vector<const DirNode*> chain;
    for (const DirNode* n = node; n && n->parent; n = n->parent) chain.push_back(n);
    std::string path;
    path += static_cast<char>('A' + GetCurrentDrive());
    path += ":\\";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path += '\\';
        path += NodeName(*it);
    }
    return path;
}

std::vector<std::string_view> PathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t pos = path.find('\\');
    if (pos == std::string_view::npos) return parts;
    ++pos;
    while (pos < path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

DirNode* EndOfRow(DirNode* node, int32_t& level) {
    while (node->firstChild) {
        node = node->firstChild;
        ++level;
    }
    return node;
}

const DirNode* EndOfRow(const DirNode* node, int32_t& level) {
    return EndOfRow(const_cast<DirNode*>(node), level);
}

void EnsurePathInTree(std::string_view path) {
    // Depths already rescanned in this call: a component that a rescan did
    // not bring in (a case-only difference, a directory that vanished) stops
    // the walk at the deepest node found instead of rescanning for ever.
    std::vector<std::string_view> components = PathComponents(path);
    std::vector<bool> rescanned(components.size() + 1, false);
    for (;;) {
        DirNode* node = TreeRoot;
        gView.level = 1;
        gView.row = 1;
        DirNode* rescanAt = nullptr;
        size_t depth = 0;
        for (std::string_view component : components) {
            ++depth;
            DirNode* child = node->firstChild;
            int32_t row = gView.row;
            while (child && NodeName(child) != component) {
                if (child->next) row += RowCount(child);
                child = child->next;
            }
            if (!child) {
                rescanAt = node;
                break;
            }
            node = child;
            gView.level += 1;
            gView.row = row;
        }
        if (!rescanAt || rescanned[depth]) return;
        rescanned[depth] = true;
        RescanSubtree(rescanAt);
        StoreTree();
    }
}
