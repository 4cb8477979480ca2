// Speed of F5 (tree size) on the whole of a large tree, in-process on a
// headless screen, against du -s on the same tree in the same run.  Not a
// test: it prints figures and targets.  Runs on a tree that ztr_treegen makes.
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

    // Alternating runs, so both see the same cache state.
    std::vector<double> sizes, dus;
    for (int i = 0; i < 5; ++i) {
        dus.push_back(TimeDu(root));
        sizes.push_back(TimeTreeSize());
    }
    double size = Median(sizes), du = Median(dus);
    PrintInfo("F5 on the root", label, size * 1000, "ms");
    PrintInfo("du -s", label, du * 1000, "ms");
    PrintRow("F5 / du -s", label, size / du, "x", 1.5);
    PrintRow("F5: directories left without a size", label, double(Unsized(TreeRoot)), "", 0);
    return 0;
}
