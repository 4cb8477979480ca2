// Speed of the scan and of loading a stored tree, against find(1) on the
// same tree in the same run.  Not a test: it prints figures and targets.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "tree/tree.h"

namespace {

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A deterministic tree of `count` directories: fan-out 0 to 7, depth up to
// 12, names of 3 to 12 characters.
void MakeTree(const std::string& root, int count) {
    std::mt19937 rng(20261220);
    std::vector<std::pair<std::string, int>> queue{{root, 0}};
    int made = 0;
    for (size_t i = 0; i < queue.size() && made < count; ++i) {
        auto [dir, depth] = queue[i];
        if (depth >= 12) continue;
        int fan = static_cast<int>(rng() % 8);
        if (i == 0) fan = 20;
        for (int k = 0; k < fan && made < count; ++k) {
            int len = 3 + static_cast<int>(rng() % 10);
            std::string name;
            for (int j = 0; j < len; ++j) name += static_cast<char>('a' + rng() % 26);
            name += std::to_string(made);
            std::string path = dir + "/" + name;
            if (mkdir(path.c_str(), 0755) == 0) {
                ++made;
                queue.push_back({path, depth + 1});
            }
        }
        if (i + 1 == queue.size() && made < count) queue.push_back({root, 0});
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double TimeFind(const std::string& root) {
    std::string cmd = "find " + root + " -xdev -type d > /dev/null";
    double t = Seconds();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "find failed\n");
    return Seconds() - t;
}

long ResidentKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string cache = argc > 2 ? argv[2] : "/tmp/ztr-bench";
    std::string root = cache + "/tree-" + std::to_string(count);
    struct stat st;
    if (stat((root + "/.complete").c_str(), &st) != 0) {
        std::printf("making a tree of %d directories in %s ...\n", count, root.c_str());
        std::system(("rm -rf " + root + " && mkdir -p " + root).c_str());
        MakeTree(root, count);
        std::system(("touch " + root + "/.complete").c_str());
    }
    // A directory of leaves, where one Down is one row (the screen figures).
    mkdir((root + "/flatbench").c_str(), 0755);
    for (int i = 0; i < 30; ++i)
        mkdir((root + "/flatbench/leaf" + std::to_string(10 + i)).c_str(), 0755);
    std::remove((root + "/treeinfo.ztr").c_str());

    MapDrive('C', root);
    ChangeDirectory("C:\\");
    StartHeadless(25);
    SetTextMode(25);

    std::vector<double> finds, scans, loads;
    int32_t rows = 0;
    for (int i = 0; i < 5; ++i) {
        finds.push_back(TimeFind(root));
        HeapPosition mark = MarkHeap();
        double t = Seconds();
        ScanDrive();
        scans.push_back(Seconds() - t);
        rows = RowCount(TreeRoot);
        if (i < 4) ReleaseHeap(mark);
    }
    size_t heapBefore = HeapBytesInUse();
    SaveTree();
    long rssBefore = ResidentKb();
    for (int i = 0; i < 7; ++i) {
        HeapPosition mark = MarkHeap();
        double t = Seconds();
        LoadTree(false);
        loads.push_back(Seconds() - t);
        if (i < 6) ReleaseHeap(mark);
    }
    long rssAfter = ResidentKb();
    double nodeBytes = static_cast<double>(heapBefore) / count;

    double find = Median(finds), scan = Median(scans), load = Median(loads);
    std::printf("\n%-34s %12s %12s %8s\n", "figure", "value", "target", "result");
    auto row = [](const char* name, double value, double target, const char* unit) {
        std::printf("%-34s %10.3f%-2s %10.3f%-2s %8s\n", name, value, unit, target, unit,
                    value <= target ? "pass" : "FAIL");
    };
    std::printf("directories %d, rows %d\n", count, rows);
    std::printf("find -xdev -type d: %.3f s   full scan: %.3f s\n", find, scan);
    row("full scan / find", scan / find, 1.5, "x");
    row("load TREEINFO.ZTR", load * 1000, 20, "ms");
    row("node memory per directory (name inside)", nodeBytes, 64, "B");
    std::printf("resident growth of one more loaded tree: %ld KiB\n", rssAfter - rssBefore);
    return 0;
}
