// A stored tree brought up to the disk between keys, one directory a step,
// keeping what the user made of it: hidden directories stay hidden and
// reordered siblings keep their order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "platform/platform.h"
#include "tree/tree.h"

namespace {

struct Refresh {
    bool active = false;
    int64_t since = 0;               // the stored tree's time
    std::vector<DirNode*> pending;   // still to compare, the next one last
    uint64_t generation = 0;         // the tree as the last step left it
    bool changed = false;
};

Refresh gRefresh;

// The subdirectories the disk holds in a directory, in scan order; false
// when it cannot be read now (then its stored subtree stays).
bool SubdirectoriesOnDisk(const std::string& path, std::vector<std::string>& names) {
    SearchRec rec;
    const std::string pattern = path + (path.back() == '\\' ? "*.*" : "\\*.*");
    int rc = FindFirst(pattern, kAttrAll, rec, false);
    if (rc != kDosOk && rc != kNoMoreFiles) return false;
    for (; rc == kDosOk; rc = FindNext(rec))
        if ((rec.attr & kAttrDirectory) && rec.name != "." && rec.name != "..") names.push_back(rec.name);
    return true;
}

// A directory the tree lacks came after the tree was stored when it was
// made since, or renamed or moved in since with its contents as they were
// (its status changed, its contents did not).  Otherwise it was there
// when the tree was stored: the user hid it.
bool CameSince(const std::string& path, int64_t since) {
    EntryStamps stamps;
    if (!GetEntryStamps(path, stamps)) return false;
    if (stamps.made != 0) return stamps.made >= since || (stamps.changed >= since && stamps.modified < since);
    return stamps.changed >= since && stamps.modified < since;
}

bool InScanOrder(const DirNode* parent) {
    for (const DirNode* c = parent->firstChild; c && c->next; c = c->next)
        if (!(NodeName(c) < NodeName(c->next))) return false;
    return true;
}

// A new directory goes where a scan would put it among siblings in scan
// order, else after them.
void LinkNew(DirNode* parent, DirNode* child, bool ordered) {
    DirNode* before = nullptr;
    for (DirNode* c = parent->firstChild; c; c = c->next) {
        if (ordered && NodeName(child) < NodeName(c)) break;
        before = c;
    }
    if (before)
        LinkAfter(before, child);
    else
        LinkFirstChild(parent, child);
}

// A directory gone from the disk leaves the tree; the cursor inside it
// goes to the directory that held it.
void DropGone(DirNode* parent, DirNode* node) {
    if (InSubtree(gView.current, node)) gView.current = parent;
    DetachNode(node);
}

bool CompareWithDisk(DirNode* node) {
    const std::string path = NodePath(node);
    std::vector<std::string> onDisk;
    if (!SubdirectoriesOnDisk(path, onDisk)) return false;
    bool changed = false;
    std::vector<std::string_view> inTree;
    for (DirNode* c = node->firstChild; c;) {
        DirNode* next = c->next;
        if (std::binary_search(onDisk.begin(), onDisk.end(), NodeName(c))) {
            inTree.push_back(NodeName(c));
        } else {
            DropGone(node, c);
            changed = true;
        }
        c = next;
    }
    std::sort(inTree.begin(), inTree.end());
    const bool ordered = InScanOrder(node);
    const std::string prefix = path.back() == '\\' ? path : path + "\\";
    std::vector<DirNode*> added;
    for (const std::string& name : onDisk) {
        if (std::binary_search(inTree.begin(), inTree.end(), std::string_view(name))) continue;
        if (!CameSince(prefix + name, gRefresh.since)) continue;
        DirNode* child = NewNode(name);
        LinkNew(node, child, ordered);
        added.push_back(child);
        changed = true;
    }
    // What is below a new directory is new as well.
    for (DirNode* child : added) ScanQuietly(child);
    // Children first in tree order: the walk goes on in preorder.
    std::vector<DirNode*> next;
    for (DirNode* c = node->firstChild; c; c = c->next)
        if (std::find(added.begin(), added.end(), c) == added.end()) next.push_back(c);
    gRefresh.pending.insert(gRefresh.pending.end(), next.rbegin(), next.rend());
    return changed;
}

}  // namespace

void BeginTreeRefresh(int64_t since) {
    gRefresh = Refresh{};
    if (!TreeRoot) return;
    gRefresh.active = true;
    gRefresh.since = since;
    gRefresh.pending.push_back(TreeRoot);
    gRefresh.generation = TreeGeneration();
}

bool TreeRefreshPending() { return gRefresh.active; }

bool RefreshStep() {
    if (!gRefresh.active) return false;
    // A command changed the tree meanwhile: what is pending may be gone.
    if (TreeGeneration() != gRefresh.generation) {
        gRefresh.pending.assign(1, TreeRoot);
    }
    if (gRefresh.pending.empty()) {
        gRefresh.active = false;
        if (gRefresh.changed) StoreTree();
        return false;
    }
    DirNode* node = gRefresh.pending.back();
    gRefresh.pending.pop_back();
    const bool changed = CompareWithDisk(node);
    // The cursor stays on its directory, whose row may have moved.
    if (changed && gView.current) NodePosition(gView.current, gView.level, gView.row);
    gRefresh.changed = gRefresh.changed || changed;
    gRefresh.generation = TreeGeneration();
    return changed;
}

void EndTreeRefresh() { gRefresh = Refresh{}; }
