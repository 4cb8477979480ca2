// The full scan against find(1) and against the floor, a walker of our own
// that only lists directories (getdents64, no stat); loading the stored
// tree; the memory of a loaded tree.  In-process, on a headless screen.
//
//   ztr_bench ROOT LABEL          scan, find, walker; store and load the tree
//   ztr_bench ROOT LABEL scan     scan, find, walker only
//   ztr_bench ROOT LABEL memory   resident growth of one load, fresh process
//   ztr_bench ROOT LABEL parallel CORES
//                                 the scan against a parallel walker of as
//                                 many threads, warm and cold, on the first
//                                 CORES processors this process may use (0:
//                                 all of them); nothing when it has fewer
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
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

// Reads the open directory fd with getdents64 into buf and tells take the
// name of each subdirectory (by d_type), "." and ".." left out.
template <typename Take>
void ForEachSubdirectory(int fd, char* buf, size_t size, Take take) {
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, size);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + at);
            at += d->reclen;
            if (d->type != DT_DIR) continue;
            if (d->name[0] == '.' && (d->name[1] == 0 || (d->name[1] == '.' && d->name[2] == 0)))
                continue;
            take(d->name);
        }
    }
}

// Directories below and including dirFd's, read with getdents64 only.
int64_t WalkDirectories(int dirFd) {
    int64_t count = 1;
    alignas(8) char buf[32768];
    ForEachSubdirectory(dirFd, buf, sizeof buf, [&](const char* name) {
        int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        count += WalkDirectories(fd);
        close(fd);
    });
    return count;
}

double TimeWalker(const std::string& root, int64_t& found) {
    double t = Seconds();
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    found = fd < 0 ? 0 : WalkDirectories(fd);
    if (fd >= 0) close(fd);
    return Seconds() - t;
}

// ---- the parallel walker: one work queue, each directory opened from its
// parent's descriptor and listed with getdents64 by whichever thread takes
// it.

// A listed directory whose subdirectories are still to be opened from it;
// the last one opened closes it.
struct WalkParent {
    int fd;
    std::atomic<int> left;
    std::string names;  // the subdirectories', each ending in a NUL
};

// One subdirectory to open: its name at `at` in its parent's names.
struct WalkItem {
    WalkParent* parent;
    size_t at;
};

struct WalkQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<WalkItem> items;  // taken from the back: depth first
    int busy = 0;                 // threads between taking and handing over
    int waiting = 0;
};

int OpenItem(const WalkItem& item) {
    WalkParent* parent = item.parent;
    int fd = openat(parent->fd, parent->names.data() + item.at,
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (parent->left.fetch_sub(1) == 1) {
        if (parent->fd != AT_FDCWD) close(parent->fd);
        delete parent;
    }
    return fd;
}

// Lists the open directory fd: its subdirectories in a new parent record
// that holds fd, or null (fd closed) when it has none.
WalkParent* ListSubdirectories(int fd, char* buf, size_t size, std::vector<size_t>& starts) {
    starts.clear();
    std::string names;
    ForEachSubdirectory(fd, buf, size, [&](const char* name) {
        starts.push_back(names.size());
        names.append(name, std::strlen(name) + 1);
    });
    if (starts.empty()) {
        close(fd);
        return nullptr;
    }
    return new WalkParent{fd, static_cast<int>(starts.size()), std::move(names)};
}

// Takes directories from the queue until none is left and no thread may
// add any; returns how many it opened.
int64_t WalkerThread(WalkQueue& queue) {
    std::vector<char> buf(32768);
    std::vector<size_t> starts;
    int64_t opened = 0;
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        while (queue.items.empty() && queue.busy > 0) {
            ++queue.waiting;
            queue.wake.wait(lock);
            --queue.waiting;
        }
        if (queue.items.empty()) break;
        WalkItem item = queue.items.back();
        queue.items.pop_back();
        ++queue.busy;
        lock.unlock();
        WalkParent* listed = nullptr;
        int fd = OpenItem(item);
        if (fd >= 0) {
            ++opened;
            listed = ListSubdirectories(fd, buf.data(), buf.size(), starts);
        }
        lock.lock();
        if (listed)
            for (size_t at : starts) queue.items.push_back({listed, at});
        --queue.busy;
        if (queue.busy == 0 && queue.items.empty())
            queue.wake.notify_all();
        else
            for (size_t i = 0; i < starts.size() && int(i) < queue.waiting; ++i) queue.wake.notify_one();
    }
    return opened;
}

// The threads of the scan: its own walking thread and the helpers, one
// more than the processors it may run on and at most 15 (the scan's rule),
// none on one processor.
int ScanThreads() {
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0
                   ? CPU_COUNT(&set)
                   : static_cast<int>(std::thread::hardware_concurrency());
    return 1 + (cpus <= 1 ? 0 : std::min(cpus + 1, 15));
}

double TimeParallelWalker(const std::string& root, int threads, int64_t& found) {
    double t = Seconds();
    WalkQueue queue;
    queue.items.push_back({new WalkParent{AT_FDCWD, 1, root + '\0'}, 0});
    std::vector<int64_t> counts(size_t(threads), 0);
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i)
        others.emplace_back([&queue, &counts, i] { counts[size_t(i)] = WalkerThread(queue); });
    counts[0] = WalkerThread(queue);
    for (std::thread& other : others) other.join();
    found = 0;
    for (int64_t c : counts) found += c;
    return Seconds() - t;
}

// Empties the page, dentry and inode caches (root only); false when it
// cannot.
bool DropCaches() {
    sync();
    int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool dropped = write(fd, "3", 1) == 1;
    close(fd);
    return dropped;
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

// Keeps this process (and every thread it starts from now on) to the
// first `cores` processors it may use; false when it may use fewer.
bool KeepToCores(int cores) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    if (cores <= 0) return true;
    if (CPU_COUNT(&set) < cores) return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < cores; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &kept);
            ++n;
        }
    return sched_setaffinity(0, sizeof kept, &kept) == 0;
}

// One full scan of the drive; the tree is dropped again after.
double TimeScan(int64_t& scanned) {
    HeapPosition mark = MarkHeap();
    double t = Seconds();
    ScanDrive();
    double s = Seconds() - t;
    scanned = CountNodes(TreeRoot);
    ReleaseHeap(mark);
    return s;
}

void NoteCounts(const char* walker, int64_t walked, int64_t scanned) {
    if (walked != scanned)
        std::fprintf(stderr, "note: the %s found %lld directories, the scan %lld\n", walker,
                     static_cast<long long>(walked), static_cast<long long>(scanned));
}

// The scan against the parallel walker, warm then cold, on `cores`
// processors (0: all this process may use).
int Parallel(const std::string& root, const std::string& label, int cores) {
    if (!KeepToCores(cores)) {
        std::fprintf(stderr, "fewer than %d cores: no parallel rows for them\n", cores);
        return 0;
    }
    cpu_set_t set;
    const int kept = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    const int threads = ScanThreads();
    const std::string on = cores <= 0 ? "all " + std::to_string(kept) + " cores"
                                      : std::to_string(kept) + " cores";
    OpenDrive(root);
    int64_t walked = 0, scanned = 0;
    // Warm: alternating rounds, the first only fills the cache.
    std::vector<double> walks, scans;
    for (int i = 0; i < 6; ++i) {
        double w = TimeParallelWalker(root, threads, walked);
        double s = TimeScan(scanned);
        if (i == 0) continue;
        walks.push_back(w);
        scans.push_back(s);
    }
    NoteCounts("parallel walker", walked, scanned);
    PrintInfo("parallel walker, " + std::to_string(threads) + " threads (warm, " + on + ")", label,
              Median(walks) * 1000, "ms");
    PrintInfo("full scan (warm, " + on + ")", label, Median(scans) * 1000, "ms");
    PrintRow("full scan / parallel walker (warm, " + on + ")", label, Median(scans) / Median(walks),
             "x", 1.1);
    // Cold: the caches emptied before each; which one goes first
    // alternates.  Without the right to empty them, the figure is only
    // shown.
    bool cold = true;
    std::vector<double> coldWalks, coldScans;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 2; ++k) {
            cold = DropCaches() && cold;
            if ((i + k) % 2 == 0)
                coldWalks.push_back(TimeParallelWalker(root, threads, walked));
            else
                coldScans.push_back(TimeScan(scanned));
        }
    }
    NoteCounts("parallel walker", walked, scanned);
    if (!cold) std::fprintf(stderr, "the caches cannot be dropped: the cold figures are warm ones\n");
    const std::string coldOn = "(cold, " + on + ")";
    PrintInfo("parallel walker, " + std::to_string(threads) + " threads " + coldOn, label,
              Median(coldWalks) * 1000, "ms");
    PrintInfo("full scan " + coldOn, label, Median(coldScans) * 1000, "ms");
    const double ratio = Median(coldScans) / Median(coldWalks);
    if (cold)
        PrintRow("full scan / parallel walker " + coldOn, label, ratio, "x", 1.0);
    else
        PrintInfo("full scan / parallel walker " + coldOn, label, ratio, "x");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ztr_bench ROOT LABEL [memory | scan | parallel CORES]\n");
        return 2;
    }
    const std::string root = argv[1], label = argv[2];
    if (argc > 3 && std::strcmp(argv[3], "memory") == 0) return Memory(root, label);
    if (argc > 4 && std::strcmp(argv[3], "parallel") == 0) return Parallel(root, label, std::atoi(argv[4]));
    const bool scanOnly = argc > 3 && std::strcmp(argv[3], "scan") == 0;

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
    NoteCounts("walker", walked, scanned);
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
    if (scanOnly) return 0;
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
    PrintRow("load TREEINFO.ZTR", label, Median(loads) * 1000, "ms", label == "1M" ? 150 : 15);
    PrintInfo("heap bytes per directory", label, double(heap) / double(scanned), "B");
    // The check's own times: its bounds are shares of a scan, which reads
    // far less than every directory where leaves are known.  They hold
    // from 100,000 directories up: at 10,000 the 1,000 new ones are a
    // tenth of the tree, and what every check pays once (its threads,
    // storing the tree) weighs as much as its reads.
    const bool bounded = label != "10k";
    PrintInfo("check of a stored tree, nothing changed", label, Median(unchanged) * 1000, "ms");
    PrintInfo("check after 1,000 new directories", label, Median(changed) * 1000, "ms");
    PrintRow("check of a stored tree, nothing changed / full scan", label, Median(unchanged) / scan, "x",
             bounded ? 0.3 : -1);
    PrintRow("check after 1,000 new directories / full scan", label, Median(changed) / scan, "x",
             bounded ? 0.4 : -1);
    return 0;
}
