// Makes (once) the deterministic benchmark tree of N directories and prints
// its root.  The shape: fan-out 0 to 20, depth up to 12, a few directories
// of 20,000 children, names of 3 to 12 characters with some long, blank-
// holding and UTF-8 ones, two files in every directory.  The tree is kept
// in CACHE/gen-VERSION/tree-N; a changed generator gets a new version, so
// no old tree is ever measured as a new one.
//
//   ztr_treegen N CACHE        the shape above
//   ztr_treegen N CACHE pa     many small directories under few big ones:
//                              each new directory picks its parent with a
//                              weight of the parent's children + 1 (fan-out
//                              up to 20, depth up to 12), names and files as
//                              above; kept in CACHE/pa-VERSION/tree-N
//
// Beside the random part every tree holds what the screen figures need:
//   flatbench/leaf10 .. leaf39   a directory of leaves (Down moves one row)
//   tickerbench/described        a directory with a long description
//   .../zzgoal                   one deep directory for `ztr NAME`
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"

namespace {

constexpr const char* kVersion = "3";
constexpr const char* kAttachedVersion = "1";
constexpr int kMaxDepth = 12;
constexpr int kMaxFanOut = 20;

struct GenNode {
    int parent;
    int depth;
    int capacity;  // children it may still get
    std::vector<int> children;
    std::string name;
    uint32_t fileSeed;
};

uint64_t Draw(std::mt19937_64& rng, uint64_t n) { return rng() % n; }

std::string PlainName(std::mt19937_64& rng, int minLen, int maxLen) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789-_";
    int len = minLen + static_cast<int>(Draw(rng, uint64_t(maxLen - minLen + 1)));
    std::string s;
    for (int i = 0; i < len; ++i) s += kChars[Draw(rng, sizeof kChars - 1)];
    return s;
}

// Mostly short plain names; 2% each long, with blanks, with UTF-8.
std::string DirectoryName(std::mt19937_64& rng) {
    static const char* const kUtf8[] = {"é", "ñ", "ü", "ß", "Ж", "日本", "€", "ø"};
    uint64_t kind = Draw(rng, 100);
    if (kind < 2) return PlainName(rng, 20, 48);
    if (kind < 4) return PlainName(rng, 3, 7) + " " + PlainName(rng, 2, 6);
    if (kind < 6) {
        std::string s = PlainName(rng, 2, 5);
        s += kUtf8[Draw(rng, 8)];
        return s + PlainName(rng, 1, 4);
    }
    return PlainName(rng, 3, 12);
}

// The shape in memory; node 0 is the root.
std::vector<GenNode> Plan(int count) {
    std::mt19937_64 rng(20261220u + static_cast<uint64_t>(count));
    std::vector<GenNode> nodes;
    nodes.reserve(size_t(count) + 1);
    nodes.push_back({-1, 0, 20, {}, "", 0});
    const int wideCount = std::max(1, count / 300000);
    const int wideSize = std::min(20000, count / 5);
    const int randomCount = count - wideCount * wideSize;
    // Open directories (room for more children), picked at random: the
    // tree grows wide near the root and thins out below.
    std::vector<int> open{0};
    while (static_cast<int>(nodes.size()) - 1 < randomCount) {
        if (open.empty()) open.push_back(static_cast<int>(Draw(rng, nodes.size())));
        size_t pick = Draw(rng, open.size());
        int p = open[pick];
        int id = static_cast<int>(nodes.size());
        int depth = nodes[size_t(p)].depth + 1;
        // Deeper directories are leaves more often.
        int leafPercent = std::min(90, 25 + 7 * depth);
        int capacity = depth >= kMaxDepth || int(Draw(rng, 100)) < leafPercent ? 0 : 1 + int(Draw(rng, 20));
        nodes.push_back({p, depth, capacity, {}, DirectoryName(rng), uint32_t(rng())});
        nodes[size_t(p)].children.push_back(id);
        if (--nodes[size_t(p)].capacity <= 0) {
            open[pick] = open.back();
            open.pop_back();
        }
        if (capacity > 0) open.push_back(id);
    }
    // The wide directories, at depth 1 to 4, their children leaves.
    for (int w = 0; w < wideCount; ++w) {
        int p;
        do p = 1 + static_cast<int>(Draw(rng, nodes.size() - 1));
        while (nodes[size_t(p)].depth > 4 || nodes[size_t(p)].children.size() > 20);
        for (int k = 0; k < wideSize; ++k) {
            int id = static_cast<int>(nodes.size());
            nodes.push_back({p, nodes[size_t(p)].depth + 1, 0, {}, DirectoryName(rng), uint32_t(rng())});
            nodes[size_t(p)].children.push_back(id);
        }
    }
    return nodes;
}

// Weights by node with sums over ranges (a Fenwick tree), to draw a node
// with a chance proportional to its weight in log time.
struct Weights {
    std::vector<int64_t> sums;
    int64_t total = 0;
    explicit Weights(size_t n) : sums(n + 1, 0) {}
    void Add(size_t node, int64_t delta) {
        total += delta;
        for (size_t i = node + 1; i < sums.size(); i += i & (~i + 1)) sums[i] += delta;
    }
    // The node whose range of the running sum holds r (0 <= r < total).
    size_t Find(int64_t r) const {
        size_t at = 0, step = 1;
        while (step * 2 < sums.size()) step *= 2;
        for (; step > 0; step /= 2)
            if (at + step < sums.size() && sums[at + step] <= r) {
                at += step;
                r -= sums[at];
            }
        return at;
    }
};

// Preferential attachment: a directory with many children draws more, so
// a few grow to the full fan-out while most stay leaves.  Only directories
// with room and above the depth limit have a weight.
std::vector<GenNode> PlanAttached(int count) {
    std::mt19937_64 rng(20261221u + static_cast<uint64_t>(count));
    std::vector<GenNode> nodes;
    nodes.reserve(size_t(count) + 1);
    nodes.push_back({-1, 0, 0, {}, "", 0});
    Weights weights(size_t(count) + 1);
    weights.Add(0, 1);
    while (static_cast<int>(nodes.size()) - 1 < count) {
        const size_t p = weights.Find(static_cast<int64_t>(Draw(rng, uint64_t(weights.total))));
        const int id = static_cast<int>(nodes.size());
        const int depth = nodes[p].depth + 1;
        nodes.push_back({static_cast<int>(p), depth, 0, {}, DirectoryName(rng), uint32_t(rng())});
        std::vector<int>& children = nodes[p].children;
        children.push_back(id);
        const int64_t had = static_cast<int64_t>(children.size());  // its weight until now
        weights.Add(p, children.size() >= size_t(kMaxFanOut) ? -had : 1);
        if (depth < kMaxDepth) weights.Add(size_t(id), 1);
    }
    return nodes;
}

// The spread of the planned shape, on stderr: how many directories have
// each fan-out, and how many lie at each depth.
void DescribeShape(const std::vector<GenNode>& nodes) {
    std::vector<int> fanOuts(kMaxFanOut + 1, 0), depths(kMaxDepth + 1, 0);
    for (const GenNode& n : nodes) {
        ++fanOuts[std::min(n.children.size(), size_t(kMaxFanOut))];
        ++depths[size_t(std::min(n.depth, kMaxDepth))];
    }
    std::fprintf(stderr, "fan-out:");
    for (size_t i = 0; i < fanOuts.size(); ++i) std::fprintf(stderr, " %zu:%d", i, fanOuts[i]);
    std::fprintf(stderr, "\ndepth:");
    for (size_t i = 0; i < depths.size(); ++i) std::fprintf(stderr, " %zu:%d", i, depths[i]);
    std::fprintf(stderr, "\n");
}

// Makes the directory; on a name already taken a suffix makes it unique.
// Returns the descriptor of the new directory.
int MakeDirectory(int parentFd, std::string& name) {
    std::string tried = name;
    for (int n = 2; mkdirat(parentFd, tried.c_str(), 0755) != 0; ++n) {
        if (errno != EEXIST) {
            std::perror(tried.c_str());
            std::exit(1);
        }
        tried = name + "-" + std::to_string(n);
    }
    name = tried;
    int fd = openat(parentFd, tried.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(tried.c_str());
        std::exit(1);
    }
    return fd;
}

// Two files of sizes drawn from the seed (sparse: the size costs no disk).
void MakeFiles(int dirFd, uint32_t seed) {
    std::mt19937_64 rng(seed);
    for (int i = 0; i < 2; ++i) {
        std::string name = PlainName(rng, 3, 8) + (i == 0 ? ".txt" : ".dat");
        int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;  // a clash with a directory name: one file less
        if (ftruncate(fd, static_cast<off_t>(Draw(rng, 200000))) != 0) std::perror(name.c_str());
        close(fd);
    }
}

void MakeSubtree(std::vector<GenNode>& nodes, int id, int fd) {
    for (int c : nodes[size_t(id)].children) {
        int child = MakeDirectory(fd, nodes[size_t(c)].name);
        MakeFiles(child, nodes[size_t(c)].fileSeed);
        MakeSubtree(nodes, c, child);
        close(child);
    }
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

void MakeFixtures(const std::vector<GenNode>& nodes, const std::string& root) {
    mkdir((root + "/flatbench").c_str(), 0755);
    for (int i = 10; i < 40; ++i) mkdir((root + "/flatbench/leaf" + std::to_string(i)).c_str(), 0755);
    mkdir((root + "/tickerbench").c_str(), 0755);
    mkdir((root + "/tickerbench/described").c_str(), 0755);
    std::string line = "DESCRIBED A directory whose description is far too long for one row, so";
    line += " the description line scrolls it along as a ticker while the screen waits for a";
    line += " key; the benchmark measures what that scrolling costs.\r\n";
    WriteFile(root + "/tickerbench/descript.ion", line);
    // The last directory made at depth 8 (or the deepest) holds the
    // quick-change goal.
    int maxDepth = 0;
    for (const GenNode& n : nodes) maxDepth = std::max(maxDepth, n.depth);
    size_t deep = 0;
    for (size_t i = 1; i < nodes.size(); ++i)
        if (nodes[i].depth == std::min(8, maxDepth)) deep = i;
    std::string path;
    for (size_t i = deep; i > 0; i = size_t(nodes[i].parent)) path = "/" + nodes[i].name + path;
    mkdir((root + path + "/zzgoal").c_str(), 0755);
}

}  // namespace

int main(int argc, char** argv) {
    const bool attached = argc == 4 && std::string(argv[3]) == "pa";
    if (argc < 3 || (argc > 3 && !attached)) {
        std::fprintf(stderr, "usage: ztr_treegen COUNT CACHE_DIR [pa]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const std::string dir = std::string(argv[2]) + (attached ? std::string("/pa-") + kAttachedVersion
                                                             : std::string("/gen-") + kVersion);
    const std::string root = dir + "/tree-" + std::to_string(count);
    struct stat st;
    if (stat((root + "/.complete").c_str(), &st) == 0) {
        std::printf("%s\n", root.c_str());
        return 0;
    }
    std::fprintf(stderr, "making a tree of %d directories in %s ...\n", count, root.c_str());
    const double t0 = Seconds();
    if (std::system(("mkdir -p '" + dir + "' && rm -rf '" + root + "' && mkdir '" + root + "'").c_str()) != 0)
        return 1;
    std::vector<GenNode> nodes = attached ? PlanAttached(count) : Plan(count);
    if (attached) DescribeShape(nodes);
    int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    MakeFiles(rootFd, 1);
    // The first two levels here, the subtrees below them on all cores.
    std::vector<std::pair<int, int>> work;  // node, descriptor
    for (int c : nodes[0].children) {
        int fd = MakeDirectory(rootFd, nodes[size_t(c)].name);
        MakeFiles(fd, nodes[size_t(c)].fileSeed);
        for (int g : nodes[size_t(c)].children) {
            int gfd = MakeDirectory(fd, nodes[size_t(g)].name);
            MakeFiles(gfd, nodes[size_t(g)].fileSeed);
            work.push_back({g, gfd});
        }
        close(fd);
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    unsigned cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < cores; ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < work.size();) {
                MakeSubtree(nodes, work[i].first, work[i].second);
                close(work[i].second);
            }
        });
    for (std::thread& t : threads) t.join();
    close(rootFd);
    // The second shape only serves the scan figures.
    if (!attached) MakeFixtures(nodes, root);
    WriteFile(root + "/.complete", "");
    std::fprintf(stderr, "made in %.0f s\n", Seconds() - t0);
    std::printf("%s\n", root.c_str());
    return 0;
}
