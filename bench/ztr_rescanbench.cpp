// Speed of Alt+F2 on one subtree of a large tree, and of F3 to a drive
// with a large stored tree, in-process on a headless screen.  Not a test:
// it prints figures and targets.  Runs on a tree that ztr_treegen makes.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_drive.h"
#include "config/config.h"
#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tree/tree.h"

namespace {

// Nodes of the subtree below and including node.
int64_t CountNodes(const DirNode* node) {
    int64_t count = 1;
    for (const DirNode* c = node->firstChild; c; c = c->next) count += CountNodes(c);
    return count;
}

// The directory whose subtree comes closest to `wanted` directories.
DirNode* SubtreeOfAbout(DirNode* root, int64_t wanted, int64_t& size) {
    DirNode* best = nullptr;
    int64_t bestSize = 0;
    std::vector<DirNode*> stack{root};
    while (!stack.empty()) {
        DirNode* n = stack.back();
        stack.pop_back();
        int64_t s = CountNodes(n);
        if (n != root && (!best || std::llabs(s - wanted) < std::llabs(bestSize - wanted))) {
            best = n;
            bestSize = s;
        }
        // Subtrees smaller than the wanted size hold nothing closer below.
        if (s > wanted)
            for (DirNode* c = n->firstChild; c; c = c->next) stack.push_back(c);
    }
    size = bestSize;
    return best;
}

double TimeFind(const std::string& hostDir) {
    std::string cmd = "find '" + hostDir + "' -xdev -type d > /dev/null";
    double t = Seconds();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "find failed\n");
    return Seconds() - t;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::string cmd = "cp '" + from + "' '" + to + "'";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT LABEL\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1], label = argv[2];

    OpenHeadlessDrive(root);
    ScanDrive();
    SaveTree();

    // ---- Alt+F2 on a subtree of about 10,000 directories
    int64_t subtree = 0;
    DirNode* node = SubtreeOfAbout(TreeRoot, 10000, subtree);
    std::string path = NodePath(node);
    std::string host;
    HostPath(path, host);
    const size_t nodeBytes = (sizeof(DirNode) + 7) & ~size_t(7);
    std::vector<double> rescans, finds;
    int64_t read = 0;
    for (int i = 0; i < 5; ++i) {
        finds.push_back(TimeFind(host));
        size_t before = HeapBytesInUse();
        double t = Seconds();
        RescanSubtree(node);
        rescans.push_back(Seconds() - t);
        // Every directory found is one new node; the subtree's own
        // directory is read as well.
        read = static_cast<int64_t>((HeapBytesInUse() - before) / nodeBytes) + 1;
    }

    // ---- F3 to a second drive whose stored tree has every directory
    // The drive holds only the tree file: choosing it reads that file and
    // the root's listing, never the directories themselves.
    std::string second = root + "-drive-d";
    mkdir(second.c_str(), 0755);
    if (!CopyFile(root + "/treeinfo.ztr", second + "/treeinfo.ztr")) {
        std::fprintf(stderr, "could not copy the tree file to %s\n", second.c_str());
        return 1;
    }
    MapDrive('D', second);
    std::vector<double> changes;
    int64_t loaded = 0;
    for (int i = 0; i < 7; ++i) {
        PushKeys({'D'});
        double t = Seconds();
        ChangeDrive();
        FlushScreen();
        changes.push_back(Seconds() - t);
        loaded = CountNodes(TreeRoot);
    }

    double rescan = Median(rescans), find = Median(finds), change = Median(changes);
    if (read != subtree)
        std::fprintf(stderr, "note: the rescan read %lld directories, the subtree %s has %lld\n",
                     static_cast<long long>(read), path.c_str(), static_cast<long long>(subtree));
    PrintInfo("rescan subtree: directories", label, double(subtree), "");
    PrintRow("rescan subtree / find", label, rescan / find, "x", 1.5);
    PrintRow("rescan: directories read outside", label, double(std::llabs(read - subtree)), "", 0);
    PrintInfo("F3: directories loaded", label, double(loaded), "");
    // 50 ms is the target for 100,000 directories; a million are held to
    // the start-up target, which is the same load and redraw.
    PrintRow("F3 to a drive with a stored tree", label, change * 1000, "ms",
             label == "1M" ? 300 : 50);
    return 0;
}
