// The directory tree of one drive: nodes, rows, the scanner, tree files
// and the searches that turn paths and typed text into positions.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One directory in memory.  Nodes come from the heap arena and are never
// freed one by one; releasing the heap to HeapMark drops a whole tree.
struct DirNode {
    DirNode* firstChild;
    DirNode* parent;
    DirNode* next;
    DirNode* prev;
    int64_t size;  // bytes of the subtree as last measured; -1 = not computed
    uint8_t nameLength;
    char name[12];
    uint8_t rowCountKept;  // the row cache may hold this node's count
};
static_assert(sizeof(DirNode) == 56, "a loaded tree takes 56 bytes per directory");

// The node's name as a string view.
inline std::string_view NodeName(const DirNode* node) {
    return {node->name, node->nameLength};
}

struct ViewState;

// ---------------------------------------------------------------- nodes

// A new node with no links and size -1 (name cut to 12 bytes).
DirNode* NewNode(std::string_view name);
// Room for `count` nodes side by side, to be made with InitNode: a tree
// read from a file takes its nodes a batch at a time.
DirNode* NewNodes(size_t count);
// The node's name as given, cut to 12 bytes, the rest of it cleared; the
// tree's change count is the caller's.
inline void PutNodeName(DirNode* node, std::string_view name) {
    const size_t n = name.size() > 12 ? 12 : name.size();
    node->nameLength = static_cast<uint8_t>(n);
    std::memset(node->name, 0, sizeof node->name);
    std::memcpy(node->name, name.data(), n);
}
// What NewNode makes of its memory, but the tree's change count.
inline void InitNode(DirNode* node, std::string_view name) {
    node->firstChild = node->parent = node->next = node->prev = nullptr;
    node->size = -1;
    node->rowCountKept = 0;
    PutNodeName(node, name);
}

// Links child as the last child of parent; last is the parent's current
// last child (or null), so building a long list walks nothing.
void AppendChild(DirNode* parent, DirNode* child, DirNode*& last);

// Screen rows taken by the node and its whole subtree (1 + the nodes below
// it that are not a first child).  Counts of big subtrees are kept until the
// tree changes.
int32_t RowCount(const DirNode* node);
// The nodes of a whole tree (root: its root).
size_t NodeCount(DirNode* root);

// The first node of a tree row of TreeRoot (the last row's when row is past
// the end) and its level.
const DirNode* FirstNodeOfRow(int32_t row, int32_t& level);

// Every change of the tree's links or names (a node added, unlinked,
// relinked or renamed, a tree dropped) calls this, so no kept row figure,
// name index entry or "as loaded" mark outlives it.
void TreeChanged();

// The changes the commands make to a tree in memory; each marks the tree
// changed, so the commands never touch names or links themselves.
// The node's name (cut to 12 bytes).
void SetNodeName(DirNode* node, std::string_view name);
// Links child in as the first child of parent.
void LinkFirstChild(DirNode* parent, DirNode* child);
// Links child into the tree right after sibling.
void LinkAfter(DirNode* sibling, DirNode* child);
// Takes node (and its subtree) out of its parent's children; node keeps
// its own links, so the rows of its former siblings can still be counted.
// A mark on node or below it is cleared.
void DetachNode(DirNode* node);
// Drops every child of node from the tree; a mark below node is cleared.
void DropChildren(DirNode* node);
// Node and the sibling after it change places.
void SwapWithNextSibling(DirNode* node);

// True when node is top or lies anywhere below it (false for null).
bool InSubtree(const DirNode* node, const DirNode* top);

// The full path of the marked directory when DetachNode or DropChildren
// cleared the mark, so the move can still tell a directory removed from
// the disk from one only left out of the tree; empty otherwise.
extern std::string DroppedMarkPath;
// Marks node (null: nothing); a dropped mark is forgotten.
void SetMark(DirNode* node);

// Counts the changes of the tree; a figure kept for one generation is
// stale in the next.
uint64_t TreeGeneration();

// Tests: every kept row figure and name-index answer is checked against a
// fresh count or walk; a difference aborts.
void SetRowCacheChecks(bool on);
bool RowCacheChecksOn();

// Makes the node's directory current: the root, then down by name.  Returns
// false and sets ChangeToNodeFailed on failure (never clears it); every step
// is still attempted.
bool ChangeToNode(const DirNode* node);

// The components of a full path after its drive ("C:\A\B" gives A, B).
std::vector<std::string_view> PathComponents(std::string_view path);

// Full DOS path of a node on the current drive ("C:\DIR\SUB").
std::string NodePath(const DirNode* node);

// Makes sure every component of path ("C:\DIR\SUB") is a node of the tree,
// rescanning (and storing) where one is missing; each level is rescanned at
// most once per call.  Leaves gView.level and gView.row at the deepest node
// reached.
void EnsurePathInTree(std::string_view path);

// ---------------------------------------------------------------- search

// Puts view.current on the node of path ("C:\DIR\SUB") with its level and
// row, then scrolls: topRow near the row, leftLevel moved right only.  A
// component missing from the tree stops at the deepest node matched.
void LocatePath(std::string_view path, ViewState& view);

// The last node of the row that node is on: down the chain of first
// children, level counted along.
DirNode* EndOfRow(DirNode* node, int32_t& level);
const DirNode* EndOfRow(const DirNode* node, int32_t& level);

// The first node from `node` onwards (depth-first from the root) whose name
// shares the longest beginning with text; node, level and row become that
// node's, text is cut to the shared beginning, and topRow and leftLevel
// follow.  With no match node, level and row stay.
void BestPrefixMatch(std::string& text, DirNode*& node, int32_t& level, int32_t& row,
                     int32_t& leftLevel, int32_t& topRow);

// The node after node in depth-first order; the root after the last node.
DirNode* PreorderSuccessor(DirNode* node);

// The step of every depth-first walk out of a finished subtree: from node
// up to the nearest of it and its ancestors that has a next sibling,
// level counted along.  The climb stops at top (at the root when top is
// null), which is returned when no node below it has a next sibling.
DirNode* ClimbToNextSibling(DirNode* node, const DirNode* top, int32_t& level);
const DirNode* ClimbToNextSibling(const DirNode* node, const DirNode* top, int32_t& level);

// Level of a node (root: 1), counted up its parents.
int32_t NodeLevel(const DirNode* node);
// Level and row of a node (root: 1, 1).
void NodePosition(const DirNode* node, int32_t& level, int32_t& row);

// ---------------------------------------------------------------- scanner

// The next turning character to show (0-3); lives for the whole run.
extern int SpinnerIndex;

// How a scan shows that it is at work: a box over the full screen, or a
// line of the command-line mode.
enum class ScanProgress : uint8_t { kBox, kLine };

// Replaces TreeRoot with a new scan of the current drive.
void ScanDrive(ScanProgress progress = ScanProgress::kBox);
// Scans the node's subtree again (the whole drive for TreeRoot).  When the
// node's parent cannot be entered the subtree stays as it was and
// ChangeToNodeFailed is set.
void RescanSubtree(DirNode* node);
// Appends what the disk holds below node, which has no children yet,
// without showing anything or reading keys.
void ScanQuietly(DirNode* node);

// ---------------------------------------------------------------- refresh

// Brings a stored tree up to the disk while the user works: the drive is
// read on a thread of its own, then the tree takes in the difference
// between keys.  Directories gone from the disk leave the tree; new ones
// (made, renamed or moved in since `since`, the stored tree's time) come
// in where a scan would put them, or after their siblings when the user
// reordered those.  A directory on the disk but not in the tree and not
// new was hidden by the user and stays out.  The cursor's directory, when
// it goes, leaves the cursor on its parent.  A command that changes the
// tree meanwhile makes it read the disk again.
void BeginTreeRefresh(int64_t since);
bool TreeRefreshPending();
// Takes in a little of the difference; true when the tree changed.  The
// last step stores the tree when anything changed.
bool RefreshStep();
// How long the key reader may wait before the next step.
int RefreshPauseMs();
// The same at once, on the current drive, with the drive read here; true
// when the tree changed.
bool RefreshTreeNow(int64_t since);
// One directory of the tree compared with the disk at once (another
// program changed it), new subdirectories being those that came since
// `since`; true when the tree changed, which is then stored later.
bool RefreshDirectoryNow(DirNode* node, int64_t since);
// It changed the tree, which is to be stored once the directories rest.
bool RefreshedTreeUnstored();
void StoreRefreshedTree();
void EndTreeRefresh();
// The user hides node: a refresh keeps it out, whatever its stamps say.
void KeepHidden(const DirNode* node);

// ---------------------------------------------------------------- files

constexpr int kTreeRecordSize = 17;

// One record of a tree file: name, level, row (little-endian 16-bit).
struct TreeFileRecord {
    uint8_t nameLength;
    char name[12];
    int16_t level;
    int16_t row;
};

void EncodeTreeRecord(const TreeFileRecord& record, uint8_t* bytes);
TreeFileRecord DecodeTreeRecord(const uint8_t* bytes);

// The data-directory header of the current drive: the stamp of the last
// root entry as text and a checksum of the entries' first characters.
// found is false when the root listing returns nothing.
TreeFileRecord DriveFingerprint(bool& found);

// Records of the tree below root in depth-first order (level, row from 1).
std::string WriteNodeRecords(const DirNode* root);
// Builds a tree from records (the first is the root's).  Null when the
// records are not a usable tree.
DirNode* ReadNodeRecords(const uint8_t* records, size_t count);
// The same from `count` records read a batch of batchRecords at a time:
// read(buffer, first, n) gives the n records from the first'th on, in the
// buffer (room for a batch) or where they are, or null when they cannot be
// read, and then no tree is made.  Batches are read in order, one at a
// time, and built on up to `threads` threads at once.
using RecordReader = std::function<const uint8_t*(uint8_t* buffer, size_t first, size_t n)>;
DirNode* BuildTreeFromRecords(size_t count, size_t batchRecords, int threads, const RecordReader& read);

void LoadTree(bool scanAllowed);
// The tree in memory holds every directory the disk had at this time, but
// those the user hid (0: not known); it is stored as the tree file's
// modification stamp.
void TreeKnownSince(int64_t ns);
int64_t KnownSince();
// The time a refresh of the loaded tree takes as the stored tree's (0: none).
int64_t RefreshSince();
// True while TreeRoot is the current drive's tree as LoadTree read it from
// a file, unchanged since.
bool TreeAsLoaded();
void SaveTree();
void SaveTreeToDataDirectory();
bool LoadTreeFromDataDirectory();
// Saves after a change: TREEINFO.ZTR, or the data directory's file when
// that fails and the tree lives there.  "Could not save directory tree
// file" tells when a TREEINFO.ZTR the next start would read is left behind
// the tree, or when a scan since the last save could not read a directory
// (then the stored tree is kept as it was).
void StoreTree();
// The scan met a directory it could not list or enter for the given code:
// a fault of the disk (read fault, drive gone, no file handles) leaves the
// tree without what lies below it.
void NoteUnreadDirectory(int code);
