// F5 and Ctrl+F: the space a subtree takes on disk, cluster slack included,
// and the size and free space of the drive.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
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

// Adds one file found by the search to the totals; its bytes in clusters.
int64_t CountFile(SizeContext& context, const SearchRec& rec) {
    HostFileInfo info;
    if (!GetHostFileInfo(rec, info)) return 0;
    if (info.links > 1 && !context.linkedFiles.insert({info.device, info.inode}).second) return 0;
    int64_t bytes = std::max<int64_t>(info.size, 0);
    int64_t rounded = ClusterRounded(bytes, context.clusterSize);
    context.fileBytes += bytes;
    context.clusterBytes += rounded;
    return rounded;
}

// Bytes in clusters below the directory `name` of the current directory
// (empty: the current directory itself); node is its tree node, or null
// for a directory the tree does not hold.
int64_t SizeSubtree(SizeContext& context, DirNode* node, std::string_view name) {
    if (context.cancel) return 0;
    TurnSpinner(context);
    if (EscWaiting()) {
        context.cancel = true;
        return 0;
    }
    // The directory is searched from its parent and entered only once it
    // shows a subdirectory: most directories have none, and so cost no
    // change of directory at all.  Without details the search stats
    // nothing; CountFile stats each file once.
    std::string pattern = name.empty() ? std::string("*.*") : std::string(name) + "\\*.*";
    // Another file system mounted here since the mount table was read is
    // not the drive's: it counts nothing, as a directory that cannot be read.
    if (OnOtherDisk(name)) return 0;
    SearchRec rec;
    int rc = FindFirst(pattern, kAttrAll, rec, false);
    if (rc != kDosOk && rc != kNoMoreFiles) return 0;
    const int64_t filesBefore = context.fileBytes, clustersBefore = context.clusterBytes;
    std::vector<NamedChild> children;
    bool childrenSorted = false;
    std::optional<DirectoryKeeper> back;  // from entering `name` on
    bool entered = name.empty();
    int64_t total = 0;
    for (; rc == kDosOk; rc = FindNext(rec)) {
        if (!(rec.attr & kAttrDirectory)) {
            total += CountFile(context, rec);
            continue;
        }
        if (rec.name == "." || rec.name == "..") continue;
        if (!entered) {
            back.emplace();
            if (ChangeDirectory(name) != kDosOk) {
                back->Release();  // still where it was
                // Listed but not enterable: it counts nothing, as if unread.
                context.fileBytes = filesBefore;
                context.clusterBytes = clustersBefore;
                return 0;
            }
            entered = true;
        }
        if (!childrenSorted) {
            children = ChildrenByName(node);
            childrenSorted = true;
        }
        auto [first, last] = std::equal_range(
            children.begin(), children.end(), NamedChild{UpperCase(rec.name), nullptr},
            [](const NamedChild& a, const NamedChild& b) { return a.name < b.name; });
        DirNode* child = first != last ? first->node : nullptr;
        if (child) child->size = -1;
        int64_t bytes = SizeSubtree(context, child, rec.name);
        total += bytes;
        for (auto it = first; it != last; ++it) it->node->size = bytes;
    }
    // Up by "..", the cheap way; by name only when that did not lead back.
    if (back && ChangeDirectory("..") == kDosOk && GetCurrentDirectory() == back->directory)
        back->Release();
    back.reset();
    if (node) node->size = total;
    return total;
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
    node->size = SizeSubtree(context, node, "");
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
