// Speed of F5 (tree size) on the whole of a large tree, in-process on a
// headless screen, against du -s on the same tree in the same run.  Not a
// test: it prints figures and targets.  Runs on a tree that ztr_treegen makes.
#include <sched.h>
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

// Nodes that F5 left without a size.
int64_t Unsized(const DirNode* node) {
    int64_t count = node->size < 0 ? 1 : 0;
    for (const DirNode* c = node->firstChild; c; c = c->next) count += Unsized(c);
    return count;
}

// Every node's size, in tree order.
void Sizes(const DirNode* node, std::vector<int64_t>& out) {
    out.push_back(node->size);
    for (const DirNode* c = node->firstChild; c; c = c->next) Sizes(c, out);
}

// F5 against du -s, alternating so both see the same cache state: the
// ratio of their medians.
double RatioToDu(const std::string& root, double* size = nullptr) {
    std::vector<double> sizes, dus;
    for (int i = 0; i < 5; ++i) {
        dus.push_back(TimeDu(root));
        sizes.push_back(TimeTreeSize());
    }
    if (size) *size = Median(sizes);
    return Median(sizes) / Median(dus);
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
    gView = ViewState{TreeRoot, 1, 1, 1, 1};

    double size = 0;
    const double ratio = RatioToDu(root, &size);
    PrintInfo("F5 on the root", label, size * 1000, "ms");
    PrintRow("F5 / du -s (all cores)", label, ratio, "x", 0.5);
    PrintRow("F5: directories left without a size", label, double(Unsized(TreeRoot)), "", 0);
    // The same sums without helpers: every node's size as with them.
    std::vector<int64_t> helped, alone;
    Sizes(TreeRoot, helped);
    SetScanHelpers(0);
    TimeTreeSize();
    Sizes(TreeRoot, alone);
    SetScanHelpers(-1);
    int64_t differ = 0;
    for (size_t i = 0; i < helped.size() && i < alone.size(); ++i) differ += helped[i] != alone[i];
    PrintRow("F5: sizes that differ without helpers", label, double(differ), "", 0);
    // On two processors (du is started from here and keeps them too).
    cpu_set_t all, two;
    if (sched_getaffinity(0, sizeof all, &all) == 0 && CPU_COUNT(&all) > 2) {
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        SetScanHelpers(-1);
        if (sched_setaffinity(0, sizeof two, &two) == 0) {
            PrintRow("F5 / du -s (2 cores)", label, RatioToDu(root), "x", 1.0);
            sched_setaffinity(0, sizeof all, &all);
        }
    }
    return 0;
}
