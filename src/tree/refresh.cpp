// A stored tree brought up to the disk while the user works: a walk on a
// thread of its own reads the drive as it is, then the tree takes in the
// difference between keys, a few directories at a time, keeping what the
// user made of it: hidden directories stay hidden and reordered siblings
// keep their order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "platform/platform.h"
#include "tree/tree.h"

namespace {

// Directories compared in one step: a step stays well below a key's time.
constexpr int kDirectoriesPerStep = 64;
// While the walk reads, the key reader looks again this often.
constexpr int kWalkPollMs = 20;

// The drive as the walk found it, in preorder: each directory with its
// depth below the root (1 for the root's children).
struct Seen {
    char name[12];  // a DOS name, as a node holds it
    uint8_t nameLength;
    bool unread;  // could not be read: what the tree holds below it stays
    bool same;    // as the tree holds it, with all below it (told in one step)
    uint16_t depth;
    EntryStamps stamps;  // as read (none when unread)
    int64_t absentAt;    // the drive's last walk found no such directory then (0: not known)
    std::string_view Name() const { return {name, nameLength}; }
    // What the tree holds below it stays.
    bool Kept() const { return unread || same; }
};

struct Shadow {
    std::vector<Seen> seen;
    uint16_t depth = 0;
    bool rootKept = false;  // the root could not be read, or nothing below it changed
    std::vector<size_t> end;  // past each directory's subtree
};

// Due: begun, the walk starts at the first pause of the key reader, so the
// first screen comes as fast as without it.
enum class Phase { kIdle, kDue, kWalking, kMerging };

struct Refresh {
    Phase phase = Phase::kIdle;
    int64_t since = 0;  // the stored tree's time
    int drive = -1;
    Shadow shadow;
    // Directories still to compare, the next one last: the node, and its
    // place in the shadow (-1: the root).
    std::vector<std::pair<DirNode*, ptrdiff_t>> pending;
    uint64_t generation = 0;  // the tree as the refresh last left it
    bool changed = false;
    int64_t walkBegan = 0;  // by the file clock
};

Refresh gRefresh;
// Directories the user hid in this run, by DOS path: one made since the
// tree was stored looks new by its stamps.
std::set<std::string> gHiddenNow;
// A directory compared at once changed the tree, which is not stored yet:
// a directory another program keeps changing would have it written again
// and again.
bool gStoreDue = false;

// ---------------------------------------------------------------- the walk's sink
// These run on the walk's thread and touch only the shadow.

bool SeenDirectory(void* context, const std::string& dosName) {
    auto& shadow = *static_cast<Shadow*>(context);
    ++shadow.depth;
    Seen& seen = shadow.seen.emplace_back();  // all zero
    seen.nameLength = uint8_t(std::min(dosName.size(), sizeof seen.name));
    std::memcpy(seen.name, dosName.data(), seen.nameLength);
    seen.depth = shadow.depth;
    return true;
}

void SeenStamped(void* context, const EntryStamps& stamps, int64_t absentAt) {
    Seen& seen = static_cast<Shadow*>(context)->seen.back();
    seen.stamps = stamps;
    seen.absentAt = absentAt;
}

void SeenUnread(void* context, int) {
    auto& shadow = *static_cast<Shadow*>(context);
    if (shadow.seen.empty() || shadow.depth == 0)
        shadow.rootKept = true;
    else
        shadow.seen.back().unread = true;
}

void SeenLeave(void* context) { --static_cast<Shadow*>(context)->depth; }

void SeenSame(void* context) {
    auto& shadow = *static_cast<Shadow*>(context);
    if (shadow.depth == 0)
        shadow.rootKept = true;
    else
        shadow.seen.back().same = true;
}

// The tree holds what the disk had when it was stored (since), but the
// directories the user hid: those unchanged since need no comparing.
WalkSink ShadowSink() {
    WalkSink sink{&gRefresh.shadow, SeenDirectory, SeenUnread, SeenLeave, SeenStamped};
    sink.holdsSince = gRefresh.since;
    sink.same = SeenSame;
    return sink;
}

void IndexShadow(Shadow& shadow) {
    const size_t n = shadow.seen.size();
    shadow.end.assign(n, n);
    std::vector<size_t> open;
    for (size_t i = 0; i < n; ++i) {
        while (!open.empty() && shadow.seen[open.back()].depth >= shadow.seen[i].depth) {
            shadow.end[open.back()] = i;
            open.pop_back();
        }
        open.push_back(i);
    }
}

// The children of a shadow directory (-1: the root), in scan order.
std::vector<size_t> ShadowChildren(const Shadow& shadow, ptrdiff_t at) {
    std::vector<size_t> children;
    size_t i = at < 0 ? 0 : size_t(at) + 1;
    const size_t end = at < 0 ? shadow.seen.size() : shadow.end[size_t(at)];
    for (; i < end; i = shadow.end[i]) children.push_back(i);
    return children;
}

// ---------------------------------------------------------------- taking it in

// An empty shadow.  It grows as the walk tells directories: mostly that is
// only the few that changed, and what lies around them, and counting the
// tree's rows for room would take longer than that walk (5 ms at
// 1,000,000 directories).
void PrepareShadow() { gRefresh.shadow = Shadow{}; }

bool StartWalk() {
    EndWalkAside();  // before its shadow is touched
    PrepareShadow();
    gRefresh.pending.clear();
    gRefresh.drive = GetCurrentDrive();
    gRefresh.generation = TreeGeneration();
    gRefresh.walkBegan = FileClockNow();
    if (!BeginWalkAside("\\", ShadowSink(), WalkReads::kChanged)) return false;
    gRefresh.phase = Phase::kWalking;
    return true;
}

// A directory the tree lacks came after the tree was stored when it was
// made since, or renamed or moved in since with its contents as they were
// (its status changed, its contents did not).  Otherwise it was there
// when the tree was stored: the user hid it.  stamps: as the walk read
// them, if it could.  A directory the drive's last walk did not find, when
// that walk was no older than the tree, came since whatever its stamps say
// (renamed in, and changed since).
bool CameSince(const std::string& path, EntryStamps stamps, int64_t absentAt, int64_t since) {
    if (gHiddenNow.count(path)) return false;
    if (absentAt != 0 && absentAt >= since) return true;
    if (stamps.changed == 0 && !GetEntryStamps(path, stamps)) return false;
    // Without a birth stamp, its last status change is all there is.
    if (stamps.made == 0) return stamps.changed >= since;
    return stamps.made >= since || (stamps.changed >= since && stamps.modified < since);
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

// Below a new directory everything the walk saw is new as well.
void CopyShadowBelow(DirNode* node, size_t at) {
    DirNode* last = nullptr;
    for (size_t i : ShadowChildren(gRefresh.shadow, ptrdiff_t(at))) {
        DirNode* child = NewNode(gRefresh.shadow.seen[i].Name());
        AppendChild(node, child, last);
        CopyShadowBelow(child, i);
    }
}

// A directory gone from the disk leaves the tree; the cursor inside it
// goes to the directory that held it.
void DropGone(DirNode* parent, DirNode* node) {
    if (InSubtree(gView.current, node)) {
        gView.current = parent;
        // What was typed of the gone name matches nothing now.
        SearchBuffer.clear();
    }
    DetachNode(node);
}

// Takes in the difference between node's children and the subdirectories
// the disk holds (names, in scan order): the gone leave, the new come in,
// and fill(child, i) gives a new one what is below it.  kept(child, i) is
// told of each child that stays; stamps(i) gives what the walk read of one
// on disk (its stamps, when its name was last absent).  True when the tree
// changed.
template <typename Fill, typename Kept, typename Stamps>
bool TakeInDifference(DirNode* node, const std::vector<std::string_view>& onDisk, int64_t since, Fill fill,
                      Kept kept, Stamps stamps) {
    // The common case: the same names in the same order.
    {
        const DirNode* c = node->firstChild;
        size_t i = 0;
        for (; c && i < onDisk.size() && NodeName(c) == onDisk[i]; c = c->next) ++i;
        if (!c && i == onDisk.size()) {
            i = 0;
            for (DirNode* k = node->firstChild; k; k = k->next) kept(k, i++);
            return false;
        }
    }
    auto find = [&](std::string_view name) -> ptrdiff_t {
        auto it = std::lower_bound(onDisk.begin(), onDisk.end(), name);
        return it != onDisk.end() && *it == name ? it - onDisk.begin() : -1;
    };
    bool changed = false;
    std::vector<std::string_view> inTree;
    for (DirNode* c = node->firstChild; c;) {
        DirNode* following = c->next;
        const ptrdiff_t at = find(NodeName(c));
        if (at >= 0) {
            inTree.push_back(NodeName(c));
            kept(c, size_t(at));
        } else {
            DropGone(node, c);
            changed = true;
        }
        c = following;
    }
    std::sort(inTree.begin(), inTree.end());
    const bool ordered = InScanOrder(node);
    std::string path;
    for (size_t i = 0; i < onDisk.size(); ++i) {
        if (std::binary_search(inTree.begin(), inTree.end(), onDisk[i])) continue;
        if (path.empty()) path = NodePath(node);
        const Seen seen = stamps(i);
        if (!CameSince(JoinDosPath(path, onDisk[i]), seen.stamps, seen.absentAt, since)) continue;
        DirNode* child = NewNode(onDisk[i]);
        LinkNew(node, child, ordered);
        fill(child, i);
        changed = true;
    }
    return changed;
}

// Takes in one directory's difference from the shadow; true when the tree
// changed.
bool MergeDirectory(DirNode* node, ptrdiff_t at) {
    const Shadow& shadow = gRefresh.shadow;
    if (at < 0 ? shadow.rootKept : shadow.seen[size_t(at)].Kept()) return false;
    // Mostly the tree holds what the disk does, and its children go next
    // as they are, the first on top.
    const size_t first = at < 0 ? 0 : size_t(at) + 1;
    const size_t end = at < 0 ? shadow.seen.size() : shadow.end[size_t(at)];
    size_t same = 0, i = first;
    const DirNode* c = node->firstChild;
    for (; c && i < end && NodeName(c) == shadow.seen[i].Name(); c = c->next, i = shadow.end[i]) ++same;
    if (!c && i == end) {
        std::vector<std::pair<DirNode*, ptrdiff_t>>& pending = gRefresh.pending;
        pending.resize(pending.size() + same);
        auto slot = pending.end();
        i = first;
        for (DirNode* k = node->firstChild; k; k = k->next, i = shadow.end[i]) *--slot = {k, ptrdiff_t(i)};
        return false;
    }
    const std::vector<size_t> children = ShadowChildren(shadow, at);
    std::vector<std::string_view> onDisk;
    for (size_t i : children) onDisk.push_back(shadow.seen[i].Name());
    std::vector<std::pair<DirNode*, ptrdiff_t>> next;
    const bool changed = TakeInDifference(
        node, onDisk, gRefresh.since,
        [&](DirNode* child, size_t i) {
            // One told in one step holds what the tree held: here nothing,
            // so what it holds is read now.
            if (shadow.seen[children[i]].same)
                ScanQuietly(child);
            else
                CopyShadowBelow(child, children[i]);
        },
        [&](DirNode* child, size_t i) { next.emplace_back(child, ptrdiff_t(children[i])); },
        [&](size_t i) { return shadow.seen[children[i]]; });
    gRefresh.pending.insert(gRefresh.pending.end(), next.rbegin(), next.rend());
    return changed;
}

void Finish() {
    const bool store = gRefresh.changed;
    // The tree now holds what the disk had when the walk began.
    TreeKnownSince(gRefresh.walkBegan);
    gRefresh = Refresh{};
    if (store) {
        gStoreDue = false;
        StoreTree();
    }
}

void BeginMerge() {
    IndexShadow(gRefresh.shadow);
    gRefresh.phase = Phase::kMerging;
    gRefresh.pending.assign(1, {TreeRoot, -1});
}

// Takes in up to count directories; true when the tree changed.
bool MergeSome(int count) {
    bool changed = false;
    for (int n = 0; n < count && !gRefresh.pending.empty(); ++n) {
        auto [node, at] = gRefresh.pending.back();
        gRefresh.pending.pop_back();
        changed = MergeDirectory(node, at) || changed;
    }
    // The cursor stays on its directory, whose row may have moved.
    if (changed && gView.current) NodePosition(gView.current, gView.level, gView.row);
    gRefresh.changed = gRefresh.changed || changed;
    gRefresh.generation = TreeGeneration();
    return changed;
}

}  // namespace

void BeginTreeRefresh(int64_t since) {
    EndTreeRefresh();
    if (!TreeRoot) return;
    gRefresh.since = since;
    gRefresh.drive = GetCurrentDrive();
    gRefresh.generation = TreeGeneration();
    gRefresh.phase = Phase::kDue;
}

bool TreeRefreshPending() { return gRefresh.phase != Phase::kIdle; }

int RefreshPauseMs() { return gRefresh.phase == Phase::kWalking ? kWalkPollMs : 0; }

bool RefreshStep() {
    if (gRefresh.phase == Phase::kIdle) return false;
    // A command changed the tree or the drive meanwhile: what the walk
    // read may no longer be the tree's, so the disk is read again.
    if (gRefresh.phase == Phase::kDue || TreeGeneration() != gRefresh.generation ||
        GetCurrentDrive() != gRefresh.drive) {
        if (!StartWalk()) EndTreeRefresh();
        return false;
    }
    if (gRefresh.phase == Phase::kWalking) {
        if (WalkAsideRunning()) return false;
        // Another walk stopped it (F5, a rescan below a directory): what
        // it did not reach is not gone from the disk.
        if (!WalkAsideWhole()) {
            if (!StartWalk()) EndTreeRefresh();
            return false;
        }
        EndWalkAside();
        BeginMerge();
    }
    const bool changed = MergeSome(kDirectoriesPerStep);
    if (gRefresh.pending.empty()) Finish();
    return changed;
}

bool RefreshTreeNow(int64_t since) {
    EndTreeRefresh();
    if (!TreeRoot || since == 0) return false;
    gRefresh.since = since;
    gRefresh.drive = GetCurrentDrive();
    gRefresh.walkBegan = FileClockNow();
    PrepareShadow();
    WalkSubdirectories("\\", ShadowSink(), WalkReads::kChanged);
    BeginMerge();
    bool changed = false;
    while (!gRefresh.pending.empty()) changed = MergeSome(kDirectoriesPerStep) || changed;
    Finish();
    return changed;
}

void EndTreeRefresh() {
    EndWalkAside();
    gRefresh = Refresh{};
    // A tree loaded or scanned from here on holds the hides made so far,
    // and is stored, or read from its file, as it is.
    gHiddenNow.clear();
    gStoreDue = false;
}

bool RefreshDirectoryNow(DirNode* node, int64_t since) {
    std::vector<std::string> names;
    SearchRec rec;
    int rc = FindFirst(JoinDosPath(NodePath(node), "*.*"), kAttrAll, rec, false);
    // A directory that cannot be read now keeps what the tree holds.
    if (rc != kDosOk && rc != kNoMoreFiles) return false;
    for (; rc == kDosOk; rc = FindNext(rec))
        if ((rec.attr & kAttrDirectory) && rec.name != "." && rec.name != "..") names.push_back(rec.name);
    const std::vector<std::string_view> onDisk(names.begin(), names.end());
    const bool changed = TakeInDifference(
        node, onDisk, since, [](DirNode* child, size_t) { ScanQuietly(child); }, [](DirNode*, size_t) {},
        [](size_t) { return Seen{}; });
    if (changed) {
        if (gView.current) NodePosition(gView.current, gView.level, gView.row);
        gStoreDue = true;
    }
    return changed;
}

bool RefreshedTreeUnstored() { return gStoreDue; }

void StoreRefreshedTree() {
    gStoreDue = false;
    StoreTree();
}

void KeepHidden(const DirNode* node) { gHiddenNow.insert(NodePath(node)); }
