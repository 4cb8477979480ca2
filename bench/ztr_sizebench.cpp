// Speed of F5 (tree size) on the whole of a large tree, in-process on a
// headless screen, against du -s on the same tree in the same run.  Not a
// test: it prints figures and targets.  Runs on the tree that ztr_bench makes.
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

double TimeDu(const std::string& hostDir) {
    std::string cmd = "du -s '" + hostDir + "' > /dev/null";
    double t = Seconds();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "du failed\n");
    return Seconds() - t;
}

// F5 on the root; the report's key wait ends it (the key script is empty).
double TimeTreeSize() {
    double t = Seconds();
    try {
        ShowTreeSize(TreeRoot);
    } catch (const KeyScriptExhausted&) {
    }
    return Seconds() - t;
}

int64_t CountNodes(const DirNode* node) {
    int64_t count = 1;
    for (const DirNode* c = node->firstChild; c; c = c->next) count += CountNodes(c);
    return count;
}

// Nodes that F5 left without a size.
int64_t Unsized(const DirNode* node) {
    int64_t count = node->size < 0 ? 1 : 0;
    for (const DirNode* c = node->firstChild; c; c = c->next) count += Unsized(c);
    return count;
}

void Row(const char* name, double value, double target, const char* unit) {
    std::printf("%-34s %10.3f%-2s %10.3f%-2s %8s\n", name, value, unit, target, unit,
                value <= target ? "pass" : "FAIL");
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
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    const int64_t total = CountNodes(TreeRoot);

    // Alternating runs, so both see the same cache state.
    std::vector<double> sizes, dus;
    for (int i = 0; i < 5; ++i) {
        dus.push_back(TimeDu(root));
        sizes.push_back(TimeTreeSize());
    }
    double size = Median(sizes), du = Median(dus);
    std::printf("\n%-34s %12s %12s %8s\n", "figure", "value", "target", "result");
    std::printf("tree %lld directories; du -s: %.3f s   F5 on the root: %.3f s\n",
                static_cast<long long>(total), du, size);
    Row("F5 on the root / du -s", size / du, 1.5, "x");
    Row("directories left without a size", static_cast<double>(Unsized(TreeRoot)), 0, "");
    return 0;
}
