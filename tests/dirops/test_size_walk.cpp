// F5 with helper threads reading and statting ahead counts exactly what the
// walk alone counts: every node's size, both totals, and what an Esc at a
// given directory leaves summed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "dirops/dirops.h"
#include "platform/internal.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kGiB = int64_t{1} << 30;

class HelpedTreeSize : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        cluster_ = ClusterBytes();
        ASSERT_GT(cluster_, 0);
        MakeFixtureTree();
        ScanToMainScreen(false);
        // Changed since the scan: a directory the tree lacks, one it
        // holds that is gone.
        MakeDirs({"LATE", "LATE/DEEP"});
        WriteHostFile("LATE/DEEP/F", std::string(700, 'x'));
        fs::remove(Host("GONE"));
        Lock("NOREAD", 0311);
        Lock("NOENTER", 0644);
        Lock("NOTHING", 0);
    }
    void TearDown() override {
        SetScanHelpers(-1);
        for (const std::string& dir : locked_) chmod(Host(dir).c_str(), 0755);
        AppTest::TearDown();
    }

    void Sparse(const std::string& relative, int64_t bytes) {
        WriteHostFile(relative, "");
        fs::resize_file(Host(relative), static_cast<uintmax_t>(bytes));
    }
    void Lock(const std::string& dir, mode_t mode) {
        ASSERT_EQ(chmod(Host(dir).c_str(), mode), 0);
        locked_.push_back(dir);
    }

    // Hard links whose first name comes before, inside and after a
    // subdirectory of the same directory (which name counts depends on the
    // order the files are met in), links of both kinds, odd and sparse
    // sizes, a chain deeper than most, some hundreds of directories with
    // links between them for the helpers to read ahead, a mount point,
    // another drive's root and directories that cannot be read or entered.
    void MakeFixtureTree() {
        MakeDirs({"P", "P/M", "ODD", "LINKS", "GONE", "NOREAD", "NOREAD/SUB", "NOENTER", "NOENTER/SUB",
                  "NOTHING", "MNT", "MNT/IN", "OTHER", "OTHER/IN", "FAN"});
        WriteHostFile("P/M/X", std::string(5000, 'x'));
        WriteHostFile("P/M/Y", std::string(9000, 'y'));
        fs::create_hard_link(Host("P/M/X"), Host("P/A1"));
        fs::create_hard_link(Host("P/M/Y"), Host("P/Z1"));
        fs::create_hard_link(Host("P/M/Y"), Host("P/M/Y2"));
        const std::vector<std::pair<std::string, int64_t>> odd = {
            {"ODD/ONE", 1}, {"ODD/LESS", cluster_ - 1}, {"ODD/WHOLE", cluster_}, {"ODD/MORE", cluster_ + 1}};
        for (const auto& [name, bytes] : odd) WriteHostFile(name, std::string(static_cast<size_t>(bytes), 'o'));
        Sparse("ODD/HUGE", 5 * kGiB + 3);
        // The root's last file comes after all its subdirectories.
        fs::create_hard_link(Host("P/M/X"), Host("ZZ"));
        WriteHostFile("ZZZ", std::string(3333, 'z'));
        fs::create_symlink(Host("ODD/HUGE"), Host("LINKS/TOFILE"));
        fs::create_directory_symlink(Host("P"), Host("LINKS/TODIR"));
        fs::create_symlink("nowhere", Host("LINKS/DANGLING"));
        for (const char* dir : {"NOREAD", "NOENTER", "NOREAD/SUB", "NOENTER/SUB", "MNT/IN", "OTHER/IN"})
            WriteHostFile(std::string(dir) + "/F", std::string(100, 'n'));
        std::string deep = "CHAIN";
        for (int level = 0; level < 25; ++level, deep += "/L" + std::to_string(level)) {
            MakeDirs({deep});
            WriteHostFile(deep + "/F", std::string(static_cast<size_t>(level * 37), 'c'));
        }
        std::mt19937 rng(11);
        std::vector<std::string> files;
        for (int i = 0; i < 150; ++i) {
            const std::string dir = "FAN/D" + std::to_string(i);
            MakeDirs({dir});
            for (int k = 0; k < static_cast<int>(rng() % 4); ++k) {
                MakeDirs({dir + "/S" + std::to_string(k)});
                const std::string file = dir + "/S" + std::to_string(k) + "/F";
                WriteHostFile(file, std::string(rng() % 20000, 'f'));
                files.push_back(file);
            }
            if (!files.empty() && rng() % 2 == 0)
                fs::create_hard_link(Host(files[rng() % files.size()]), Host(dir + "/LINK"));
        }
        SetMountPointsForTest({Host("MNT")});
        MapDrive('D', Host("OTHER"));
    }

    // Every node's path and size, in tree order, and both totals of the
    // report (none when it was not shown).
    struct Outcome {
        std::vector<std::string> sizes;
        std::string files, clusters;
        bool operator==(const Outcome&) const = default;
    };
    static void Collect(const DirNode* node, const std::string& path, std::vector<std::string>& out) {
        out.push_back(path + "=" + std::to_string(node->size));
        for (const DirNode* c = node->firstChild; c; c = c->next)
            Collect(c, path + "\\" + std::string(NodeName(c)), out);
    }
    Outcome TreeSizeWith(int helpers, const std::vector<int>& keys = {}) {
        SetScanHelpers(helpers);
        ResetSizes(TreeRoot);
        PushKeys(keys);
        const bool reported = RunToKeyWait([] { ShowTreeSize(TreeRoot); });
        EXPECT_EQ(PendingKeys(), 0u) << helpers << " helpers";
        Outcome outcome;
        Collect(TreeRoot, "C:", outcome.sizes);
        if (reported) {
            outcome.files = RowText(12);
            outcome.clusters = RowText(13);
        }
        return outcome;
    }
    static void ResetSizes(DirNode* node) {
        node->size = -7;  // no walk leaves this behind
        for (DirNode* c = node->firstChild; c; c = c->next) ResetSizes(c);
    }
    DirNode* Node(const std::string& path) { return NodeAt(path); }
    int64_t Rounded(int64_t bytes) const { return ClusterRounded(bytes, cluster_); }

    int64_t cluster_ = 0;
    std::vector<std::string> locked_;
};

TEST_F(HelpedTreeSize, HelpersCountExactlyWhatTheWalkAloneCounts) {
    const Outcome alone = TreeSizeWith(0);
    ASSERT_FALSE(alone.files.empty());
    // The file met first counts: A1 in P before M holds X; Y in M before Z1.
    EXPECT_EQ(Node("C:\\P\\M")->size, Rounded(9000));
    EXPECT_EQ(Node("C:\\P")->size, Rounded(5000) + Rounded(9000));
    EXPECT_EQ(Node("C:\\ODD")->size, Rounded(1) + Rounded(cluster_ - 1) + Rounded(cluster_) +
                                         Rounded(cluster_ + 1) + Rounded(5 * kGiB + 3));
    // A link counts as itself: the length of what it names.
    EXPECT_EQ(Node("C:\\LINKS")->size,
              Rounded(int64_t(Host("ODD/HUGE").size())) + Rounded(int64_t(Host("P").size())) + Rounded(7));
    EXPECT_EQ(Node("C:\\GONE")->size, -7);
    EXPECT_EQ(Node("C:\\NOTHING")->size, 0);
    if (geteuid() != 0) {
        EXPECT_EQ(Node("C:\\NOREAD")->size, 0);
        EXPECT_EQ(Node("C:\\NOENTER")->size, 0);
    }
    // The root: its subdirectories, the one the tree lacks, and its files.
    int64_t below = Rounded(700) + Rounded(3333);
    for (const DirNode* c = TreeRoot->firstChild; c; c = c->next)
        if (c->size > 0) below += c->size;
    EXPECT_EQ(TreeRoot->size, below);
    EXPECT_EQ(FindNode(TreeRoot, "MNT"), nullptr);
    EXPECT_EQ(FindNode(TreeRoot, "OTHER"), nullptr);
    for (int helpers : {1, 3, 15}) EXPECT_EQ(TreeSizeWith(helpers), alone) << helpers << " helpers";
}

TEST_F(HelpedTreeSize, EscLeavesTheSamePartialSums) {
    // Esc at the first directory, down the chain, in the fan.
    for (int after : {0, 3, 12, 30, 90}) {
        const std::vector<int> keys = after == 0 ? std::vector<int>{27} : std::vector<int>{-after, 27};
        const Outcome alone = TreeSizeWith(0, keys);
        EXPECT_TRUE(alone.files.empty()) << "Esc after " << after;
        if (after > 0) {
            // The levels open at the Esc are listed to their end: the
            // directories after it count nothing, the files still count,
            // ZZ too, a name of X that P never got to count.
            EXPECT_EQ(Node("C:\\P")->size, 0) << "Esc after " << after;
            EXPECT_EQ(Node("C:\\P\\M")->size, -7) << "Esc after " << after;
            int64_t below = Rounded(5000) + Rounded(3333);
            for (const DirNode* c = TreeRoot->firstChild; c; c = c->next)
                if (c->size > 0) below += c->size;
            EXPECT_EQ(TreeRoot->size, below) << "Esc after " << after;
        }
        for (int helpers : {1, 3, 15})
            EXPECT_EQ(TreeSizeWith(helpers, keys), alone)
                << "Esc after " << after << ", " << helpers << " helpers";
    }
}

}  // namespace
