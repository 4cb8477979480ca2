// F5 and Ctrl+F: the space a subtree takes on disk, cluster slack included,
// and the size and free space of the drive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "core/state.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr char kSpinnerChars[4] = {'-', '\\', '|', '/'};
constexpr int kBarCells = 21;
constexpr uint8_t kFullBlock = 219;
constexpr int kYellow = 14;
constexpr int kLightRed = 12;
constexpr int kRed = 4;

// The running state of one F5 computation.
struct SizeContext {
    int64_t fileBytes = 0;
    int64_t clusterBytes = 0;
    int64_t clusterSize = 1;
    int spinnerIndex = 0;
    bool cancel = false;
    // Files with several links seen so far: each is counted once.
    std::set<std::pair<uint64_t, uint64_t>> linkedFiles;
};

// A child node under its upper-cased name, for lookups by entry name.
struct NamedChild {
    std::string name;
    DirNode* node;
};

// Shows the next turning character inside the message box.
void TurnSpinner(SizeContext& context) {
    GotoXY(56, 13);
    WriteChar(static_cast<uint8_t>(kSpinnerChars[context.spinnerIndex]));
    context.spinnerIndex = (context.spinnerIndex + 1) % 4;
}

// True when the first waiting key is Esc; every waiting key is consumed.
bool EscWaiting() {
    if (!KeyPressed()) return false;
    uint8_t key = ReadKey();
    while (KeyPressed()) ReadKey();
    return key == key::kEsc;
}

// The node's children sorted by upper-cased name, tree order kept among
// equal names, so a directory of many subdirectories is not searched
// once per entry.
std::vector<NamedChild> ChildrenByName(DirNode* node) {
    std::vector<NamedChild> children;
    if (!node) return children;
    for (DirNode* c = node->firstChild; c; c = c->next) children.push_back({UpperCase(NodeName(c)), c});
    std::stable_sort(children.begin(), children.end(),
                     [](const NamedChild& a, const NamedChild& b) { return a.name < b.name; });
    return children;
}

// Adds one file of a listing to the totals; its bytes in clusters.
int64_t CountFile(SizeContext& context, const WalkEntry& file) {
    if (!file.known) return 0;
    const HostFileInfo& info = file.info;
    if (info.links > 1 && !context.linkedFiles.insert({info.device, info.inode}).second) return 0;
    int64_t bytes = std::max<int64_t>(info.size, 0);
    int64_t rounded = ClusterRounded(bytes, context.clusterSize);
    context.fileBytes += bytes;
    context.clusterBytes += rounded;
    return rounded;
}

// A directory the walk is in, from the subtree's top down.
struct SizeFrame {
    DirNode* node = nullptr;  // null: the tree does not hold it
    // Its tree nodes of the same name, which all take its size: where they
    // lie among its parent's children.
    size_t first = 0, last = 0;
    bool counts = true;  // false: unread, or not the drive's
    const WalkEntry* entries = nullptr;
    size_t count = 0;
    std::vector<WalkEntry> kept;  // the top's entries, which outlast the walk
    size_t next = 0;  // the entry to count next
    std::vector<NamedChild> children;
    bool childrenSorted = false;
    int64_t total = 0;
};

// The walk's sink.  Files are counted in the order in which a search of
// each directory meets them, each subdirectory in its place among them:
// so the same one of a file's several names counts, and a stopped walk has
// summed the same, as when each directory is searched in turn.
struct SizeWalk {
    SizeContext& context;
    std::vector<SizeFrame> frames;
};

// Counts the files of the directory up to its next subdirectory (to its
// end: none is left).
void CountFilesOn(SizeWalk& walk, SizeFrame& frame) {
    for (; frame.next < frame.count; ++frame.next) {
        const WalkEntry& entry = frame.entries[frame.next];
        if (entry.directory) return;
        frame.total += CountFile(walk.context, entry);
    }
}

// A subdirectory's size goes to each of its tree nodes.
void SetSizes(const SizeFrame& parent, size_t first, size_t last, int64_t bytes) {
    for (size_t i = first; i < last; ++i) parent.children[i].node->size = bytes;
}

bool SizeFound(void* context, const std::string& dosName) {
    auto& walk = *static_cast<SizeWalk*>(context);
    SizeFrame& parent = walk.frames.back();
    if (!parent.counts) return false;
    CountFilesOn(walk, parent);
    ++parent.next;  // the subdirectory itself
    if (!parent.childrenSorted) {
        parent.children = ChildrenByName(parent.node);
        parent.childrenSorted = true;
    }
    auto [from, to] = std::equal_range(
        parent.children.cbegin(), parent.children.cend(), NamedChild{UpperCase(dosName), nullptr},
        [](const NamedChild& a, const NamedChild& b) { return a.name < b.name; });
    const size_t first = static_cast<size_t>(from - parent.children.cbegin());
    const size_t last = static_cast<size_t>(to - parent.children.cbegin());
    // Stopped: it counts nothing.
    if (walk.context.cancel) {
        SetSizes(parent, first, last, 0);
        return false;
    }
    TurnSpinner(walk.context);
    if (EscWaiting()) {
        walk.context.cancel = true;
        SetSizes(parent, first, last, 0);
        return false;
    }
    SizeFrame frame;
    frame.node = first != last ? parent.children[first].node : nullptr;
    frame.first = first;
    frame.last = last;
    if (frame.node) frame.node->size = -1;
    walk.frames.push_back(std::move(frame));
    return true;
}

void SizeListed(void* context, const WalkEntry* entries, size_t count, bool ownDisk) {
    auto& walk = *static_cast<SizeWalk*>(context);
    SizeFrame& frame = walk.frames.back();
    // The walk's own entries go with it; the top's files after its last
    // subdirectory are counted once it is over.
    if (walk.frames.size() == 1) {
        frame.kept.assign(entries, entries + count);
        entries = frame.kept.data();
    }
    frame.entries = entries;
    frame.count = count;
    // Another file system mounted here since the mount table was read is
    // not the drive's: it counts nothing, as a directory that cannot be read.
    if (!ownDisk) frame.counts = false;
}

// Listed but not enterable, or not readable: it counts nothing.
void SizeUnread(void* context, int) { static_cast<SizeWalk*>(context)->frames.back().counts = false; }

// The directory's total, once the walk is done below it.
int64_t FinishFrame(SizeWalk& walk, SizeFrame& frame) {
    if (!frame.counts) return 0;
    CountFilesOn(walk, frame);
    return frame.total;
}

void SizeLeave(void* context) {
    auto& walk = *static_cast<SizeWalk*>(context);
    SizeFrame frame = std::move(walk.frames.back());
    walk.frames.pop_back();
    const int64_t bytes = FinishFrame(walk, frame);
    SetSizes(walk.frames.back(), frame.first, frame.last, bytes);
    walk.frames.back().total += bytes;
}

// Bytes in clusters below the current directory, whose tree node is node.
// The platform's walk reads the directories and the status of their files
// ahead, on helper threads; the sums are made here, directory by directory
// in walk order, and Esc is looked for as each is gone into.
int64_t SizeSubtree(SizeContext& context, DirNode* node) {
    TurnSpinner(context);
    if (EscWaiting()) {
        context.cancel = true;
        return 0;
    }
    if (OnOtherDisk()) return 0;
    SizeWalk walk{context, {}};
    SizeFrame top;
    top.node = node;
    walk.frames.push_back(std::move(top));
    const WalkSink sink{&walk, SizeFound, SizeUnread, SizeLeave, nullptr, SizeListed};
    WalkSubdirectories(GetCurrentDirectory(), sink);
    return FinishFrame(walk, walk.frames.back());
}

int TextWidth(int64_t value) { return static_cast<int>(FormatThousands(value, 0).size()); }

// A whole-number percentage, half away from zero.
std::string Percent(long double share) { return std::to_string(std::llround(share)) + "%"; }

void WriteAt(int column, int row, std::string_view text) {
    GotoXY(column, row);
    WriteString(text);
}

// The 21 cells of a bar from the cursor on: cell i is full while
// part >= whole / 20 x i.
void WriteBar(int64_t part, int64_t whole) {
    for (int i = 0; i < kBarCells; ++i) {
        long double step = static_cast<long double>(whole) / 20.0L * i;
        WriteChar(static_cast<long double>(part) >= step ? kFullBlock : ' ');
    }
}

// The F5 report: both totals, the slack bar and its share.
void DrawTreeSizeBox(const SizeContext& context) {
    const Settings& s = gSettings;
    int w = std::max(TextWidth(context.clusterBytes), TextWidth(context.fileBytes));
    DrawBox(12, 10, std::max(w + 53, 62), 17);
    SetColors(s.windowTitleColor, s.windowBackgroundColor);
    WriteAt(16, 10, " Tree size ");
    SetColors(s.windowTextColor, s.windowBackgroundColor);
    WriteAt(14, 12, "Space used by files   : " + FormatThousands(context.fileBytes, w) + " bytes");
    WriteAt(14, 13, "Space used by clusters: " + FormatThousands(context.clusterBytes, w) + " bytes");
    WriteAt(15, 15, "Waste of Space     ");
    SetColors(kYellow, kLightRed);
    WriteBar(context.fileBytes, context.clusterBytes);
    SetColors(s.windowTextColor, s.windowBackgroundColor);
    WriteString("  ");
    if (context.clusterBytes == 0) {
        WriteString("0%");
    } else {
        long double slack = static_cast<long double>(context.clusterBytes - context.fileBytes);
        WriteString(Percent(slack / static_cast<long double>(context.clusterBytes) * 100.0L));
    }
}

}  // namespace

int64_t ClusterRounded(int64_t bytes, int64_t clusterSize) {
    if (clusterSize < 1) clusterSize = 1;
    int64_t rest = bytes % clusterSize;
    if (rest == 0) return bytes;
    // A size within a cluster of the largest number stays as it is.
    if (bytes > std::numeric_limits<int64_t>::max() - (clusterSize - rest)) return bytes;
    return bytes + (clusterSize - rest);
}

void ShowTreeSize(DirNode* node) {
    SizeContext context;
    int sectorsPerCluster = 0, bytesPerSector = 0;
    if (ClusterInfo(CurrentDrive, sectorsPerCluster, bytesPerSector))
        context.clusterSize = static_cast<int64_t>(sectorsPerCluster) * bytesPerSector;
    context.clusterSize = std::max<int64_t>(context.clusterSize, 1);

    NoticeMountChanges();
    if (!ChangeToNode(node)) {
        ShowMessage("The directory does not exist");
        return;
    }
    MessageBox("Calculating space in use...  ");
    node->size = SizeSubtree(context, node);
    DrawTree();
    if (context.cancel) return;

    DrawTreeSizeBox(context);
    HideCursor();
    WaitKey();
    ShowCursor();
}

void DrawFreeSpaceBox(char letter, int64_t total, int64_t free) {
    const Settings& s = gSettings;
    // A drive that cannot tell (-1) shows as empty rather than negative.
    total = std::max<int64_t>(total, 0);
    free = std::max<int64_t>(free, 0);
    int64_t used = std::max<int64_t>(total - free, 0);
    // The numbers keep their 13 cells while they fit; a longer one widens
    // the field, and the box once it would reach the right edge (16 TB).
    int w = std::max({13, TextWidth(total), TextWidth(used), TextWidth(free)});
    DrawBox(20, 7, std::max(60, 44 + w), 17);
    SetColors(s.windowTitleColor, s.windowBackgroundColor);
    WriteAt(24, 7, " Free Space ");
    SetColors(s.windowTextColor, s.windowBackgroundColor);
    WriteAt(23, 9, std::string("Drive space information on unit ") + letter + ":");
    WriteAt(24, 11, "Total disk size  : " + FormatThousands(total, w));
    WriteAt(24, 12, "Disk space in use: " + FormatThousands(used, w));
    WriteAt(24, 13, "Disk space free  : " + FormatThousands(free, w));
    GotoXY(28, 15);
    SetColors(kRed, kYellow);
    WriteBar(used, total);
    SetColors(s.windowTextColor, s.windowBackgroundColor);
    WriteString("  ");
    if (total == 0) {
        WriteString("0%");
    } else {
        long double usedShare = static_cast<long double>(used) / static_cast<long double>(total);
        WriteString(Percent(100.0L - usedShare * 100.0L));
    }
}

void ShowFreeSpace() {
    HideCursor();
    // Asked once, so the three lines always add up.
    DrawFreeSpaceBox(static_cast<char>('A' + CurrentDrive), DiskSize(CurrentDrive), DiskFree(CurrentDrive));
    WaitKey();
    ShowCursor();
    DrawMainScreen();
}
