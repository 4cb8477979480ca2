// The scan with helper threads reading ahead builds the same tree as the
// scan that reads every directory itself, on a tree of irregular shape.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "platform/internal.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

class ParallelScanTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeIrregularTree();
    }
    void TearDown() override {
        SetScanHelpers(-1);
        for (const std::string& dir : locked_) chmod(Host(dir).c_str(), 0755);
        AppTest::TearDown();
    }

    // Some 3000 directories: fan-outs from 0 to 600, plain names, long and
    // blank-holding names, UTF-8, case clashes, hidden entries, files,
    // symbolic links, a chain deeper than a DOS path, a mount point, another
    // drive's root and directories that cannot be read or entered.
    void MakeIrregularTree() {
        std::mt19937 rng(7);
        std::vector<std::string> queue{""};
        int made = 0;
        auto add = [&](const std::string& parent, const std::string& name) {
            std::string rel = parent.empty() ? name : parent + "/" + name;
            if (mkdir(Host(rel).c_str(), 0755) != 0) return;
            ++made;
            queue.push_back(rel);
        };
        for (size_t i = 0; i < queue.size() && made < 3000; ++i) {
            const std::string parent = queue[i];
            static const int kFans[] = {0, 0, 1, 2, 3, 4, 6, 9, 14};
            int fan = i == 0 ? 20 : i == 3 ? 600 : kFans[rng() % 9];
            for (int k = 0; k < fan; ++k) {
                std::string name;
                switch (rng() % 8) {
                case 0: name = "Long directory name " + std::to_string(k); break;
                case 1: name = "caf\xC3\xA9" + std::to_string(k); break;
                case 2: name = "." + std::to_string(rng() % 1000); break;
                case 3:
                    add(parent, "Dup" + std::to_string(k));
                    name = "DUP" + std::to_string(k);
                    break;
                default:
                    for (int n = 3 + static_cast<int>(rng() % 10); n > 0; --n)
                        name += static_cast<char>('a' + rng() % 26);
                }
                add(parent, name);
            }
            std::string dir = parent.empty() ? "" : parent + "/";
            WriteHostFile(dir + "file" + std::to_string(i) + ".txt", "x");
            if (i % 7 == 0) symlink(".", Host(dir + "self").c_str());
            if (i % 11 == 0) symlink("/", Host(dir + "top").c_str());
        }
        std::string deep = "chain";
        for (int level = 0; level < 30; ++level, deep += "/level" + std::to_string(level))
            MakeDirs({deep});
        MakeDirs({"mnt", "mnt/inside", "otherdrive", "otherdrive/inside", "noread", "noread/sub",
                  "noenter", "noenter/sub", "nothing", "nothing/sub"});
        SetMountPointsForTest({Host("mnt")});
        MapDrive('D', Host("otherdrive"));
        Lock("noread", 0311);
        Lock("noenter", 0644);
        Lock("nothing", 0);
    }
    void Lock(const std::string& dir, mode_t mode) {
        ASSERT_EQ(chmod(Host(dir).c_str(), mode), 0);
        locked_.push_back(dir);
    }

    // The stored form of a scan of the whole drive from C:\ with `helpers`
    // threads, and the keys pressed meanwhile.  The scan leaves no
    // directory open.
    std::string Scan(int helpers, const std::vector<int>& keys = {}) {
        SetScanHelpers(helpers);
        EXPECT_EQ(ChangeDirectory("C:\\"), kDosOk);
        PushKeys(keys);
        const int open = OpenDescriptors();
        ScanDrive();
        EXPECT_EQ(OpenDescriptors(), open) << helpers << " helpers";
        EXPECT_EQ(PendingKeys(), 0u);
        EXPECT_EQ(GetCurrentDirectory(), "C:\\");
        char cwd[PATH_MAX];
        EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_EQ(std::string(cwd), CurrentHostDirectory());
        return WriteNodeRecords(TreeRoot);
    }

    std::vector<std::string> locked_;
};

int CountNodes(const DirNode* node) {
    int count = 1;
    for (const DirNode* c = node->firstChild; c; c = c->next) count += CountNodes(c);
    return count;
}

TEST_F(ParallelScanTest, HelpersChangeNothingInTheTree) {
    const std::string alone = Scan(0);
    EXPECT_GT(CountNodes(TreeRoot), 3000);
    // The tree holds what it must and nothing else.
    EXPECT_NE(FindNode(TreeRoot, "CHAIN"), nullptr);
    EXPECT_NE(FindNode(TreeRoot, "NOREAD"), nullptr);
    EXPECT_EQ(FindNode(TreeRoot, "MNT"), nullptr);
    EXPECT_EQ(FindNode(TreeRoot, "OTHERDRIVE"), nullptr);
    EXPECT_EQ(FindNode(TreeRoot, "SELF"), nullptr);
    if (geteuid() != 0) {
        EXPECT_EQ(FindNode(TreeRoot, "NOREAD")->firstChild, nullptr);
        EXPECT_EQ(FindNode(TreeRoot, "NOENTER")->firstChild, nullptr);
        EXPECT_EQ(FindNode(TreeRoot, "NOTHING")->firstChild, nullptr);
    }
    for (int helpers : {1, 3, 15}) EXPECT_EQ(Scan(helpers), alone) << helpers << " helpers";
    // Where the kernel lacks openat2, directories open another way.
    SetOpenat2ForTest(false);
    EXPECT_EQ(Scan(0), alone) << "without openat2";
    EXPECT_EQ(Scan(3), alone) << "without openat2, 3 helpers";
    SetOpenat2ForTest(true);
}

TEST_F(ParallelScanTest, FewDescriptorsAllowedChangeNothing) {
    const std::string alone = Scan(0);
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    rlimit few = files;
    few.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const std::string helped = Scan(3);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    EXPECT_EQ(helped, alone);
}

TEST_F(ParallelScanTest, StoppedScansLeaveTheSamePartialTree) {
    // Esc after that many directories, then YES: each open level is
    // still listed to its end.
    for (int after : {1, 40, 700, 2500}) {
        const std::vector<int> keys = {-after, 27, -10, 'y'};
        const std::string alone = Scan(0, keys);
        EXPECT_TRUE(ScanCancelled);
        const int nodes = CountNodes(TreeRoot);
        EXPECT_EQ(Scan(4, keys), alone) << "Esc after " << after;
        EXPECT_TRUE(ScanCancelled);
        EXPECT_EQ(CountNodes(TreeRoot), nodes);
    }
    // Esc then NO goes on to the whole tree.
    EXPECT_EQ(Scan(4, {-300, 27, -10, 'n'}), Scan(0));
}

TEST_F(ParallelScanTest, RescanOfASubtreeIsTheSame) {
    Scan(0);
    std::vector<std::string> stored;
    for (int helpers : {0, 3}) {
        SetScanHelpers(helpers);
        DirNode* node = TreeRoot->firstChild;
        while (node && !node->firstChild) node = node->next;
        ASSERT_NE(node, nullptr);
        RescanSubtree(node);
        EXPECT_EQ(GetCurrentDirectory(), "C:\\");
        stored.push_back(WriteNodeRecords(TreeRoot));
    }
    EXPECT_EQ(stored[0], stored[1]);
}

TEST_F(ParallelScanTest, DirectoriesGoneWhileReadAheadDoNoHarm) {
    SetScanHelpers(3);
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    // At the first directory found, once the helpers have read ahead,
    // everything below the root goes and a new directory comes.
    struct Seen {
        std::string root;
        std::vector<std::string> locked;
        int found = 0, unread = 0, left = 0;
    } seen{root_, {}};
    for (const std::string& dir : locked_) seen.locked.push_back(Host(dir));
    auto found = [](void* context, const std::string&) {
        auto& s = *static_cast<Seen*>(context);
        if (s.found++ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            for (const std::string& dir : s.locked) chmod(dir.c_str(), 0755);
            for (const auto& entry : fs::directory_iterator(s.root))
                if (entry.is_directory() && !entry.is_symlink()) RemoveHostTree(entry.path().string());
            fs::create_directory(s.root + "/fresh");
        }
        return true;
    };
    auto unread = [](void* context, int) { ++static_cast<Seen*>(context)->unread; };
    auto leave = [](void* context) { ++static_cast<Seen*>(context)->left; };
    // The walk goes on over what it has read; nothing it does fails hard.
    EXPECT_EQ(WalkSubdirectories("C:\\", WalkSink{&seen, found, unread, leave}), kDosOk);
    EXPECT_EQ(seen.left, seen.found);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), root_);
    // What was read ahead is gone with the walk.
    ScanDrive();
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"FRESH"}));
}

}  // namespace
