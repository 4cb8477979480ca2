// The scan with helper threads reading ahead builds the same tree as the
// scan that reads every directory itself, on a tree of irregular shape.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "platform/internal.h"
#include "platform/testing.h"
#include "support/app_fixture.h"
#include "support/host_files.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

namespace fs = std::filesystem;

// Once the walk kept last is in its file: its writer holds a descriptor
// until then.
int OpenDescriptors() {
    FinishKeepingWalks();
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

// The walk kept for a drive, once it is written.
std::string KeptWalkFile(const std::string& path) {
    FinishKeepingWalks();
    return ReadHostFile(path);
}

class ParallelScanTest : public AppTest {
public:
    // For the tables' changes on the disk.
    using AppTest::Host;
    using AppTest::MakeDirs;
    using AppTest::WriteHostFile;

protected:
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeIrregularTree();
    }
    void TearDown() override {
        SetScanHelpers(-1);
        SetLeafCountsForTest(-1);
        SetStatusRunForTest(0);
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
    // Every directory read, by the walk alone.
    SetLeafCountsForTest(0);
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
    // Idle helpers woken for every listing the walk passes, to free it.
    SetPassedToFreeForTest(1);
    for (int helpers : {3, 15}) EXPECT_EQ(Scan(helpers), alone) << helpers << " helpers, each passed listing freed";
    SetPassedToFreeForTest(0);
    // Directories without subdirectories left unread, told by their link
    // count; and as this file system has it.
    for (int leaves : {1, -1}) {
        SetLeafCountsForTest(leaves);
        for (int helpers : {0, 1, 3, 15})
            EXPECT_EQ(Scan(helpers), alone) << helpers << " helpers, leaves " << leaves;
    }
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

// What a walk tells, one line per call.
struct Told {
    std::vector<std::string> lines;
};

WalkSink TellingSink(Told& told) {
    return WalkSink{
        &told,
        [](void* c, const std::string& name) {
            static_cast<Told*>(c)->lines.push_back("found " + name);
            return true;
        },
        [](void* c, int code) { static_cast<Told*>(c)->lines.push_back("unread " + std::to_string(code)); },
        [](void* c) { static_cast<Told*>(c)->lines.push_back("leave"); },
        [](void* c, const EntryStamps& s, int64_t) {
            static_cast<Told*>(c)->lines.push_back("changed " + std::to_string(s.changed));
        }};
}

// A sink that holds the drive as it was at `since`.
WalkSink HoldingSink(Told& told, int64_t since) {
    WalkSink sink = TellingSink(told);
    sink.holdsSince = since;
    sink.same = [](void* c) { static_cast<Told*>(c)->lines.push_back("same"); };
    return sink;
}

// What a sink holding the drive since `since` was told (held) is what a
// whole walk tells (whole), but for what lies below each directory told
// as the same: none of that changed since.
void ExpectWholeButWhatIsHeld(const std::vector<std::string>& whole, const std::vector<std::string>& held,
                              int64_t since) {
    size_t w = 0;
    for (const std::string& line : held) {
        if (line != "same") {
            ASSERT_LT(w, whole.size()) << line;
            ASSERT_EQ(line, whole[w]) << "line " << w;
            ++w;
            continue;
        }
        for (int depth = 0; w < whole.size() && !(depth == 0 && whole[w] == "leave"); ++w) {
            depth += whole[w].starts_with("found ") ? 1 : whole[w] == "leave" ? -1 : 0;
            if (whole[w].starts_with("changed ")) {
                EXPECT_LT(std::stoll(whole[w].substr(8)), since) << "line " << w << " was told the same";
            }
        }
    }
    EXPECT_EQ(w, whole.size());
}

// Two kept walks alike but for the time they began, which follows the
// magic, the root and the hidden places (each a 4-byte length and the
// text), the device and the inode.
bool SameButTheTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    size_t at = 8;
    for (int text = 0; text < 2 && at + 4 <= a.size(); ++text) {
        uint32_t length = 0;
        std::memcpy(&length, a.data() + at, sizeof length);
        at += sizeof length + length;
    }
    at += 16;
    if (at + 8 > a.size()) return false;
    return a.compare(0, at, b, 0, at) == 0 && a.compare(at + 8, std::string::npos, b, at + 8) == 0;
}

// Long enough for the file system's clock to pass every stamp made so far.
void LetTheClockPass() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

TEST_F(ParallelScanTest, AWalkOfWhatChangedTellsWhatAWholeWalkTells) {
    SetWalkSlackForTest(0);
    auto walk = [](WalkReads reads, int helpers, int* directoriesRead = nullptr) {
        SetScanHelpers(helpers);
        Told told;
        CountDiskOps();
        EXPECT_EQ(WalkSubdirectories("C:\\", TellingSink(told), reads), kDosOk);
        if (directoriesRead) *directoriesRead = DiskOpCount(DiskOp::kFind);
        ClearFaults();
        return told.lines;
    };
    auto held = [](int helpers, int64_t since) {
        SetScanHelpers(helpers);
        Told told;
        EXPECT_EQ(WalkSubdirectories("C:\\", HoldingSink(told, since), WalkReads::kChanged), kDosOk);
        return told.lines;
    };
    LetTheClockPass();
    const int64_t start = FileClockNow();
    const std::vector<std::string> first = walk(WalkReads::kEverything, 3);
    int unreadable = 0;
    for (const std::string& line : first) unreadable += line.starts_with("unread");
    const std::string record = WalkRecordPath(2);
    ASSERT_FALSE(record.empty());
    FinishKeepingWalks();
    struct stat st;
    ASSERT_EQ(stat(record.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Case {
        const char* what;
        std::function<void(ParallelScanTest&)> change;
        int mostRead;  // directories read at most, beyond those unreadable (-1: any)
        bool kept = true;  // the kept walk is of use
    };
    const Case cases[] = {
        {"nothing changed", [](ParallelScanTest&) {}, 0},
        {"a new directory deep down",
         [](ParallelScanTest& t) { t.MakeDirs({"chain/level1/level2/level3/new"}); }, 2},
        {"a subtree removed",
         [](ParallelScanTest& t) { RemoveHostTree(t.Host("chain/level1/level2/level3")); }, 1},
        {"a directory renamed",
         [](ParallelScanTest& t) {
             ASSERT_EQ(std::rename(t.Host("chain").c_str(), t.Host("chainz").c_str()), 0);
         },
         -1},
        {"a directory moved to another parent",
         [](ParallelScanTest& t) {
             ASSERT_EQ(std::rename(t.Host("chainz/level1").c_str(), t.Host("mnt2").c_str()), 0);
         },
         -1},
        {"a directory replaced by a file and one by a link",
         [](ParallelScanTest& t) {
             ASSERT_EQ(rmdir(t.Host("mnt2/level2").c_str()), 0);
             t.WriteHostFile("mnt2/level2", "x");
             ASSERT_EQ(rmdir(t.Host("chainz").c_str()), 0);
             ASSERT_EQ(symlink(".", t.Host("chainz").c_str()), 0);
         },
         -1},
        {"a name that changes only its case",
         [](ParallelScanTest& t) {
             ASSERT_EQ(std::rename(t.Host("mnt2").c_str(), t.Host("MNT2").c_str()), 0);
         },
         -1},
        {"a mount point more",
         [](ParallelScanTest& t) {
             SetMountPointsForTest({t.Host("mnt"), t.Host("MNT2")});
         },
         -1, false},
        {"the kept walk damaged",
         [&](ParallelScanTest&) { ASSERT_EQ(truncate(record.c_str(), st.st_size / 2), 0); }, -1, false},
        // Found only once the helpers are at work on the entries before.
        {"the kept walk damaged in the middle",
         [&](ParallelScanTest&) {
             std::string bytes = KeptWalkFile(record);
             std::fill(bytes.begin() + bytes.size() / 2, bytes.begin() + bytes.size() * 3 / 4, '\xff');
             std::ofstream(record, std::ios::binary | std::ios::trunc) << bytes;
         },
         -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LetTheClockPass();
        const int64_t before = FileClockNow();
        c.change(*this);
        LetTheClockPass();
        // Runs of statuses a helper reads at a time: the default, and short
        // ones, so subtrees span many of them.
        struct Config {
            int helpers;
            size_t run;
        };
        const Config configs[] = {{3, 0}, {3, 7}, {0, 0}};
        for (const Config& config : configs) {
            const int helpers = config.helpers;
            SetStatusRunForTest(config.run);
            SCOPED_TRACE(std::to_string(helpers) + " helpers, runs of " + std::to_string(config.run));
            // A sink that holds the drive as it was before the change, and
            // one that holds it as it was before all of them.
            const std::vector<std::string> heldSinceBefore = held(helpers, before);
            const std::string keptHeld = KeptWalkFile(record);
            const std::vector<std::string> heldSinceStart = held(helpers, start);
            int read = 0;
            const std::vector<std::string> again = walk(WalkReads::kChanged, helpers, &read);
            const std::string keptAgain = KeptWalkFile(record);
            const std::vector<std::string> whole = walk(WalkReads::kEverything, helpers);
            EXPECT_EQ(again, whole) << helpers << " helpers";
            ExpectWholeButWhatIsHeld(whole, heldSinceBefore, before);
            ExpectWholeButWhatIsHeld(whole, heldSinceStart, start);
            // All of it in one step when nothing changed (and every directory
            // could be read: one that cannot is never the same); else around
            // what did.
            if (c.mostRead == 0 && unreadable == 0) {
                EXPECT_EQ(heldSinceBefore, std::vector<std::string>{"same"});
            }
            // (After the first, the walks before have kept it again.)
            EXPECT_EQ(std::count(heldSinceBefore.begin(), heldSinceBefore.end(), "same") > 0,
                      c.kept || &config != &configs[0]);
            // What the walk of what changed kept reads as a whole walk's.
            EXPECT_TRUE(SameButTheTime(keptAgain, KeptWalkFile(record))) << helpers << " helpers";
            EXPECT_TRUE(SameButTheTime(keptHeld, KeptWalkFile(record))) << helpers << " helpers";
            if (c.mostRead >= 0) {
                EXPECT_LE(read, c.mostRead + unreadable) << helpers << " helpers";
            }
        }
    }
}

TEST_F(ParallelScanTest, LeavesLeftUnreadTellAndKeepWhatReadingThemDoes) {
    // Leaves of every kind: empty, holding files and links, named with
    // blanks, the last of their parent, deep down.
    MakeDirs({"chain/level1/empty", "zz last leaf"});
    WriteHostFile("zz last leaf/file", "x");
    ASSERT_EQ(symlink("..", Host("chain/level1/empty/up").c_str()), 0);
    LetTheClockPass();
    auto walk = [this](int leaves, int helpers) {
        SetLeafCountsForTest(leaves);
        SetScanHelpers(helpers);
        Told told;
        CountDiskOps();
        EXPECT_EQ(WalkSubdirectories("C:\\", TellingSink(told)), kDosOk);
        told.lines.push_back("entered " + std::to_string(DiskOpCount(DiskOp::kFind)));
        ClearFaults();
        return std::make_pair(told.lines, KeptWalkFile(WalkRecordPath(2)));
    };
    const auto all = walk(0, 0);
    for (int helpers : {0, 3}) {
        const auto leavesUnread = walk(1, helpers);
        EXPECT_EQ(leavesUnread.first, all.first) << helpers << " helpers";
        EXPECT_TRUE(SameButTheTime(leavesUnread.second, all.second)) << helpers << " helpers";
    }
}

TEST_F(ParallelScanTest, AWalkLeftShortIsNotKept) {
    LetTheClockPass();
    Told told;
    ASSERT_EQ(WalkSubdirectories("C:\\", TellingSink(told)), kDosOk);
    const std::string record = WalkRecordPath(2);
    const std::string kept = KeptWalkFile(record);
    ASSERT_FALSE(kept.empty());
    MakeDirs({"chain/new"});
    // A sink that does not go into one directory.
    WalkSink sink = TellingSink(told);
    sink.found = [](void*, const std::string& name) { return name != "LEVEL1"; };
    for (WalkReads reads : {WalkReads::kEverything, WalkReads::kChanged}) {
        ASSERT_EQ(WalkSubdirectories("C:\\", sink, reads), kDosOk);
        EXPECT_EQ(KeptWalkFile(record), kept);
    }
}

}  // namespace
