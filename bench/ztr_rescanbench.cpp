// Speed of Alt+F2 on one subtree of a large tree, and of F3 to a drive
// with a large stored tree, in-process on a headless screen.  Not a test:
// it prints figures and targets.  Runs on the tree that ztr_bench makes.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "tree/tree.h"

namespace {

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

void Row(const char* name, double value, double target, const char* unit) {
    std::printf("%-34s %10.3f%-2s %10.3f%-2s %8s\n", name, value, unit, target, unit,
                value <= target ? "pass" : "FAIL");
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::string cmd = "cp '" + from + "' '" + to + "'";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string cache = argc > 2 ? argv[2] : "/tmp/ztr-bench";
    std::string root = cache + "/tree-" + std::to_string(count);
    struct stat st;
    if (stat((root + "/.complete").c_str(), &st) != 0) {
        std::fprintf(stderr, "no tree in %s: run ztr_bench %d %s first\n", root.c_str(), count,
                     cache.c_str());
        return 1;
    }

    MapDrive('C', root);
    ChangeDirectory("C:\\");
    StartHeadless(25);
    SetTextMode(25);
    SetDefaultSettings();
    gSettings.screenLines = 25;
    CurrentDrive = GetCurrentDrive();
    HeapMark = MarkHeap();
    ScanDrive();
    SaveTree();
    const int64_t total = CountNodes(TreeRoot);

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
    std::string second = cache + "/drive-d-" + std::to_string(count);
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
    std::printf("\n%-34s %12s %12s %8s\n", "figure", "value", "target", "result");
    std::printf("tree %lld directories; subtree %s: %lld directories\n",
                static_cast<long long>(total), path.c_str(), static_cast<long long>(subtree));
    std::printf("find -xdev -type d on the subtree: %.3f s   rescan: %.3f s\n", find, rescan);
    std::printf("directories read by the rescan: %lld (only the subtree: %s)\n",
                static_cast<long long>(read), read == subtree ? "yes" : "NO");
    Row("rescan subtree / find", rescan / find, 1.5, "x");
    Row("directories read outside the subtree", static_cast<double>(std::llabs(read - subtree)), 0,
        "");
    std::printf("F3 to D: loads %lld directories\n", static_cast<long long>(loaded));
    Row("F3 to redrawn main screen", change * 1000, 50, "ms");
    return 0;
}
