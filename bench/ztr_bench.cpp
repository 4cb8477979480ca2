// The full scan against find(1) and against the floor, a walker of our own
// that only lists directories (getdents64, no stat); loading the stored
// tree; the memory of a loaded tree.  In-process, on a headless screen.
//
//   ztr_bench ROOT LABEL          scan, find, walker; store and load the tree
//   ztr_bench ROOT LABEL memory   resident growth of one load, fresh process
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "core/core.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "tree/tree.h"

namespace {

struct LinuxDirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[];
};

// Directories below and including dirFd's, read with getdents64 only.
int64_t WalkDirectories(int dirFd) {
    int64_t count = 1;
    alignas(8) char buf[32768];
    for (;;) {
        long n = syscall(SYS_getdents64, dirFd, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + at);
            at += d->reclen;
            if (d->type != DT_DIR) continue;
            if (d->name[0] == '.' && (d->name[1] == 0 || (d->name[1] == '.' && d->name[2] == 0)))
                continue;
            int fd = openat(dirFd, d->name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;
            count += WalkDirectories(fd);
            close(fd);
        }
    }
    return count;
}

double TimeWalker(const std::string& root, int64_t& found) {
    double t = Seconds();
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    found = fd < 0 ? 0 : WalkDirectories(fd);
    if (fd >= 0) close(fd);
    return Seconds() - t;
}

double TimeCommand(const std::string& cmd) {
    double t = Seconds();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return Seconds() - t;
}

// Host paths of about `count` directories spread over the tree below
// root: every n-th of a walk in name order.
std::vector<std::string> SpreadDirectories(const std::string& root, int64_t total, int count) {
    std::vector<std::string> picked;
    const int64_t every = std::max<int64_t>(total / count, 1);
    int64_t seen = 0;
    std::vector<std::string> stack{root};
    while (!stack.empty() && int(picked.size()) < count) {
        const std::string dir = stack.back();
        stack.pop_back();
        if (seen++ % every == 0) picked.push_back(dir);
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d))
            if (e->d_type == DT_DIR && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                stack.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return picked;
}

// The stored tree loaded again and brought up to the disk at once.
double TimeRefresh() {
    HeapPosition mark = MarkHeap();
    LoadTree(false);
    double t = Seconds();
    RefreshTreeNow(RefreshSince());
    double s = Seconds() - t;
    ReleaseHeap(mark);
    return s;
}

int64_t CountNodes(const DirNode* node) {
    int64_t count = 1;
    for (const DirNode* c = node->firstChild; c; c = c->next) count += CountNodes(c);
    return count;
}

long ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void OpenDrive(const std::string& root) {
    MapDrive('C', root);
    ChangeDirectory("C:\\");
    StartHeadless(25);
    SetTextMode(25);
}

// Resident growth of loading the stored tree once.  A tree of two
// directories on a drive of its own is scanned, saved and loaded first, so
// the code and the tables every load touches are resident already and only
// what grows with the tree is counted.
int Memory(const std::string& root, const std::string& label) {
    char warm[] = "/tmp/ztr-bench-warm-XXXXXX";
    if (!mkdtemp(warm)) return 1;
    const std::string warmRoot = warm;
    mkdir((warmRoot + "/a").c_str(), 0755);
    mkdir((warmRoot + "/b").c_str(), 0755);
    OpenDrive(warmRoot);
    ScanDrive();
    SaveTree();
    LoadTree(false);
    TreeRoot = nullptr;
    std::system(("rm -rf '" + warmRoot + "'").c_str());

    OpenDrive(root);
    long before = ResidentBytes();
    LoadTree(false);
    long after = ResidentBytes();
    if (!TreeRoot) {
        std::fprintf(stderr, "no stored tree in %s\n", root.c_str());
        return 1;
    }
    const int64_t dirs = CountNodes(TreeRoot);
    PrintRow("resident memory per directory", label, double(after - before) / double(dirs), "B", 64);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ztr_bench ROOT LABEL [memory]\n");
        return 2;
    }
    const std::string root = argv[1], label = argv[2];
    if (argc > 3 && std::strcmp(argv[3], "memory") == 0) return Memory(root, label);

    std::remove((root + "/treeinfo.ztr").c_str());
    OpenDrive(root);
    // Alternating rounds, so all three see the same cache state; the first
    // round only warms the cache.
    std::vector<double> finds, walks, scans, loads;
    int64_t walked = 0, scanned = 0;
    const std::string find = "find '" + root + "' -xdev -type d > /dev/null";
    for (int i = 0; i < 6; ++i) {
        double f = TimeCommand(find);
        double w = TimeWalker(root, walked);
        HeapPosition mark = MarkHeap();
        double t = Seconds();
        ScanDrive();
        double s = Seconds() - t;
        scanned = CountNodes(TreeRoot);
        if (i < 5) ReleaseHeap(mark);
        if (i == 0) continue;
        finds.push_back(f);
        walks.push_back(w);
        scans.push_back(s);
    }
    const size_t heap = HeapBytesInUse();
    SaveTree();
    for (int i = 0; i < 8; ++i) {
        HeapPosition mark = MarkHeap();
        double t = Seconds();
        LoadTree(false);
        loads.push_back(Seconds() - t);
        if (i < 7) ReleaseHeap(mark);
    }
    // The check of a stored tree against the disk: nothing changed, then
    // 1,000 new directories spread over the tree (taken away again after).
    std::vector<double> unchanged, changed;
    for (int i = 0; i < 3; ++i) unchanged.push_back(TimeRefresh());
    const std::vector<std::string> spread = SpreadDirectories(root, scanned, 1000);
    for (int i = 0; i < 3; ++i) {
        for (const std::string& dir : spread) mkdir((dir + "/ztr-bench-new").c_str(), 0755);
        changed.push_back(TimeRefresh());
        for (const std::string& dir : spread) rmdir((dir + "/ztr-bench-new").c_str());
        TimeRefresh();  // the stored tree as the disk is again
    }
    if (walked != scanned)
        std::fprintf(stderr, "note: the walker found %lld directories, the scan %lld\n",
                     static_cast<long long>(walked), static_cast<long long>(scanned));
    // The cores this process may run on (as nproc counts them) pick the
    // target.
    cpu_set_t set;
    const int nproc = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    const double scan = Median(scans);
    PrintInfo("directories in the tree", label, double(scanned), "");
    PrintInfo("full scan", label, scan * 1000, "ms");
    PrintInfo("find -xdev -type d", label, Median(finds) * 1000, "ms");
    PrintInfo("getdents64 walker", label, Median(walks) * 1000, "ms");
    PrintRow(nproc >= 4 ? "full scan / find (4+ cores)" : "full scan / find (2 cores)", label,
             scan / Median(finds), "x", nproc >= 4 ? 0.5 : 1.0);
    PrintRow("full scan / getdents64 walker", label, scan / Median(walks), "x", 1.5);
    PrintRow("load TREEINFO.ZTR", label, Median(loads) * 1000, "ms", label == "1M" ? 150 : 15);
    PrintInfo("heap bytes per directory", label, double(heap) / double(scanned), "B");
    PrintRow("check of a stored tree, nothing changed / full scan", label, Median(unchanged) / scan, "x", 0.3);
    PrintRow("check after 1,000 new directories / full scan", label, Median(changed) / scan, "x", 0.4);
    return 0;
}
