// Every command that writes, run through a failure of each of its disk
// operations in turn: a clean run counts the operations, then each one is
// made to fail on a fresh small drive.  Whatever fails, the program must not
// crash, must say so (its own message or the run-time error report), must
// leave each stored file old or new and whole, and must keep the tree in
// memory, the tree file and the disk in step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "favorites/favorites.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

namespace fs = std::filesystem;

// An extended key the PC has none of: no command and no dialog acts on it.
constexpr int kNoSuchKey = 255;
// Lets a dialog that reads every key typed ahead take only its own (Wait:500
// in a key script).
constexpr int kPause = -500;

struct FaultKind {
    DiskOp op;
    const char* name;
    int code;
};

// Each operation fails with the codes its host failures give.  A directory
// that cannot be entered or read is refused access: "path not found" there
// would say it is gone, and the program rightly acts on that.
const FaultKind kFaultKinds[] = {
    {DiskOp::kCreate, "create", kAccessDenied},
    {DiskOp::kCreate, "create (disk full)", kWriteFault},
    {DiskOp::kOpen, "open", kAccessDenied},
    {DiskOp::kRead, "read", kReadFault},
    {DiskOp::kWrite, "write (disk full)", kWriteFault},
    {DiskOp::kClose, "close", kWriteFault},
    {DiskOp::kMakeDir, "make directory", kAccessDenied},
    {DiskOp::kMakeDir, "make directory (path not found)", kPathNotFound},
    {DiskOp::kRemoveDir, "remove directory", kAccessDenied},
    {DiskOp::kRename, "rename", kAccessDenied},
    {DiskOp::kErase, "erase", kAccessDenied},
    {DiskOp::kSetAttr, "set attributes", kAccessDenied},
    {DiskOp::kChDir, "change directory", kAccessDenied},
    {DiskOp::kFind, "find", kAccessDenied},
    {DiskOp::kChDir, "change directory (read fault)", kReadFault},
    {DiskOp::kFind, "find (read fault)", kReadFault},
};

// Said whenever the stored tree is left behind the tree in memory.
const char* const kTreeNotSaved = "Could not save directory tree file";

class FaultWalkTest;

// The directories of every fixture: A (with A1, A2), B and the data
// directory ZDATA.
const std::vector<std::string> kBaseDirectories = {"a", "a/a1", "a/a2", "b", "zdata"};
// Drive D:, beside ztr.cfg: a root with D1 and D2, no tree file.
const std::vector<std::string> kDriveDirectories = {"d", "d/d1", "d/d2"};

// One command: how its drive is made, the keys that run it, the files it
// may change (relative to C:'s root, "D:" + relative to D:'s, "cfg" for
// ztr.cfg) and the messages it shows when something fails.
struct Command {
    const char* name = "";
    std::function<void(FaultWalkTest&)> setup = {};
    std::vector<int> keys = {};
    std::vector<std::string> files = {};
    std::vector<std::string> failureMessages = {};
    // The tree leaves the disk's shape or order on purpose (hide, reorder):
    // it is compared with the clean run's tree instead.
    bool treeByDesign = false;
    // The drive is changed behind the program's back first: a failure that
    // is told may leave the tree as it was.
    bool startsOutOfStep = false;
    // The stored tree lives in the data directory's numbered file.
    std::string treeFile = "treeinfo.ztr";
    // Files the command may leave as they were without a word (the program
    // ignores that failure by design).
    std::vector<std::string> silentFiles = {};
};


// After the command: keys that close up to four messages (a key no command
// and no dialog acts on), then Esc in the main loop ends the program.  A
// question the clean run did not ask takes them all and the first Esc (NO):
// the second ends the program then.
std::vector<int> Tail() {
    std::vector<int> keys;
    for (int i = 0; i < 4; ++i) keys.insert(keys.end(), {kPause, 0, kNoSuchKey});
    keys.insert(keys.end(), {kPause, key::kEsc, kPause, key::kEsc});
    return keys;
}

std::vector<std::string>* gScreens = nullptr;

// The screen as the user saw it at each key read.
void CaptureScreen() {
    std::string text;
    for (int row = 1; row <= ScreenRows(); ++row)
        for (int c = 1; c <= kScreenColumns; ++c) text += static_cast<char>(GetCell(c, row).ch);
    gScreens->push_back(text);
}

std::optional<std::string> FileBytes(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Full paths below the root of an outline ("A", " A1" gives A and A\A1).
std::set<std::string> PathsOf(const std::vector<std::string>& outline) {
    std::set<std::string> paths;
    std::vector<std::string> open;
    for (const std::string& line : outline) {
        size_t depth = line.find_first_not_of(' ');
        open.resize(depth);
        open.push_back(line.substr(depth));
        std::string path;
        for (const std::string& part : open) path += (path.empty() ? "" : "\\") + part;
        paths.insert(path);
    }
    return paths;
}

// What happened to one run.
struct Outcome {
    bool normalEnd = false;     // an end of the program's own, not an error
    std::string report;         // the run-time error report, if one ended it
    std::string trouble;        // anything else: keys ran out, an exception
    std::vector<std::string> screens;
};

// The state a run leaves behind.
struct Snapshot {
    std::map<std::string, std::optional<std::string>> files;
    std::vector<std::string> tree;   // outline in memory
    std::set<std::string> disk;      // directories on the host
};

class FaultWalkTest : public AppTest {
public:
    using AppTest::Host;
    using AppTest::MakeDirs;
    using AppTest::WriteHostFile;
    using AppTest::NodeAt;
    using AppTest::PlaceCursor;

    void TearDown() override {
        ClearFaults();
        SetHeadlessKeyHook(nullptr);
        AppTest::TearDown();
    }

    void Chmod(const std::string& relative, mode_t mode) {
        ASSERT_EQ(chmod(Host(relative).c_str(), mode), 0) << relative;
    }
    // Host path of a stored file: relative to C:'s root, "D:" + relative to
    // D:'s, or "cfg" for ztr.cfg.
    std::string HostOf(const std::string& file) const {
        if (file == "cfg") return exeDir_ + "/ztr.cfg";
        if (file.rfind("D:", 0) == 0) return exeDir_ + "/d/" + file.substr(2);
        return Host(file);
    }
    // The tree as the program keeps it after a start: scanned and stored.
    void ScanAndStore() {
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        ScanDrive();
        StoreTree();
        if (TreeSaveFailed) SaveTreeToDataDirectory();
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        StartDirectory = "C:\\";
    }

    // A fresh drive: A (with A1, A2), B and the data directory ZDATA, a few
    // stored files, then the command's own set-up.
    void Fresh(const Command& c) {
        ClearFaults();
        // A new run: nothing watched or refreshed from the last one.
        EndTreeRefresh();
        EndWatches();
        ReleaseHeap(HeapMark);
        TreeRoot = nullptr;
        KeepOnly(root_, kBaseDirectories);
        KeepOnly(exeDir_, kDriveDirectories);
        for (const std::string& d : kDriveDirectories) fs::create_directories(exeDir_ + "/" + d);
        ResetDrives();
        MapDrive('C', root_);
        MapDrive('D', exeDir_ + "/d");
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        SetDefaultSettings();
        gSettings.screenLines = 25;
        gSettings.autoDescription = 0;
        SetDataDirectory("C:\\ZDATA");
        SetTextMode(25);
        MarkedNode = nullptr;
        TreeInDataDirectory = false;
        DataTreeFileName.clear();
        TreeSaveFailed = ChangeToNodeFailed = ScanCancelled = false;
        SearchBuffer.clear();
        for (const std::string& d : kBaseDirectories)
            if (!HostExists(d)) MakeDirs({d});
        WriteHostFile("a/a1/f.txt", "file");
        WriteHostFile("b/g.txt", "file");
        WriteHostFile("descript.ion", "A first\r\n");
        WriteHostFile("a/descript.ion", "A1 old one\r\nA2 two\r\n");
        ScanAndStore();
        c.setup(*this);
        DrawMainScreen();
    }

    Snapshot Take(const Command& c) {
        Snapshot s;
        for (const std::string& f : c.files) s.files[f] = FileBytes(HostOf(f));
        s.tree = OutlineOf(TreeRoot);
        // The host's own view of the tree's drive, not the program's: plain
        // names, upper case.
        const std::string root = DriveAt(CurrentDrive).root;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_directory() || e.is_symlink()) continue;
            std::string path = UpperCase(fs::relative(e.path(), root).string());
            for (char& ch : path)
                if (ch == '/') ch = '\\';
            s.disk.insert(path);
        }
        return s;
    }

    Outcome Run(const Command& c) {
        Outcome o;
        gScreens = &o.screens;
        SetHeadlessKeyHook(CaptureScreen);
        PushKeys(c.keys);
        PushKeys(Tail());
        try {
            MainLoop();
        } catch (const ProgramEnd& end) {
            // Keys of a dialog that a failure left out reach the main loop:
            // Enter there ends the program in the cursor's directory (0);
            // a launch ends it with 2 or 3.
            if (end.report.empty() && end.exitCode >= 0 && end.exitCode <= 3)
                o.normalEnd = true;
            else
                o.report = end.report.empty() ? "exit code " + std::to_string(end.exitCode) : end.report;
        } catch (const KeyScriptExhausted&) {
            o.trouble = "it waited for more keys than the clean run";
        } catch (const std::exception& e) {
            o.trouble = std::string("exception: ") + e.what();
        } catch (...) {
            o.trouble = "an unknown exception";
        }
        SetHeadlessKeyHook(nullptr);
        gScreens = nullptr;
        // Whatever is left of the script must not reach the next run.
        while (PendingKeys() > 0 || KeyPressed()) {
            try {
                ReadKey();
            } catch (const KeyScriptExhausted&) {
                break;
            }
        }
        return o;
    }

    // The stored tree's records: TREEINFO.ZTR of the tree's drive, or the
    // numbered file without its header.
    std::string TreeFileHost(const Command& c) const {
        return c.treeFile == "treeinfo.ztr" ? DriveAt(CurrentDrive).root + "/treeinfo.ztr"
                                            : HostOf(c.treeFile);
    }
    std::optional<std::string> StoredRecords(const Command& c) {
        std::optional<std::string> bytes = FileBytes(TreeFileHost(c));
        if (bytes && c.treeFile != "treeinfo.ztr")
            bytes = bytes->size() >= size_t(kTreeRecordSize) ? bytes->substr(kTreeRecordSize) : "";
        return bytes;
    }

    // No temporary file of a rewrite is left anywhere.
    std::vector<std::string> LeftTemporaries() {
        std::vector<std::string> left;
        for (const std::string& dir : {root_, exeDir_})
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (e.path().filename().string().rfind(".ztr-tmp-", 0) == 0) left.push_back(e.path());
        return left;
    }

    void Walk(const Command& c);
    void Check(const Command& c, const Snapshot& before, const Snapshot& after, const FaultKind& k,
               int nth, const Outcome& o, bool inScan);

private:
    // Empties a host directory but for the directories named (relative to
    // it, parents first), which stay the same directories: their stamps go
    // into keys and fingerprints, so every run must see the same ones.
    static void KeepOnly(const std::string& dir, const std::vector<std::string>& keep) {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory() && !e.is_symlink())
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        std::vector<fs::path> doomed;
        for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
            const std::string rel = fs::relative(e.path(), dir).string();
            bool kept = e.is_directory() && !e.is_symlink() &&
                        std::find(keep.begin(), keep.end(), rel) != keep.end();
            if (!kept) doomed.push_back(e.path());
        }
        for (const fs::path& p : doomed) fs::remove_all(p, ec);
    }
};

bool Shows(const std::vector<std::string>& screens, const std::vector<std::string>& messages) {
    for (const std::string& screen : screens)
        for (const std::string& m : messages)
            if (screen.find(m) != std::string::npos) return true;
    return false;
}

void FaultWalkTest::Check(const Command& c, const Snapshot& before, const Snapshot& after,
                          const FaultKind& k, int nth, const Outcome& o, bool inScan) {
    const std::string what = std::string(c.name) + ", " + k.name + " #" + std::to_string(nth);
    const bool runtimeError = o.report.rfind("Runtime error ", 0) == 0;
    EXPECT_TRUE(o.trouble.empty()) << what << ": " << o.trouble;
    EXPECT_TRUE(o.normalEnd || runtimeError) << what << ": ended with " << o.report;
    Snapshot now = Take(c);

    // Each stored file is the old one or the new one, whole.  The stored
    // tree is the tree in memory, unless its save failed and that was said
    // (or the program ended).
    const bool told = runtimeError || Shows(o.screens, c.failureMessages) ||
                      Shows(o.screens, {kTreeNotSaved});
    for (const std::string& f : c.files) {
        const auto& bytes = now.files[f];
        const bool whole = bytes == before.files.at(f) || bytes == after.files.at(f);
        if (HostOf(f) == TreeFileHost(c) && !runtimeError) {
            EXPECT_TRUE(StoredRecords(c) == WriteNodeRecords(TreeRoot) || (told && whole))
                << what << ": the stored tree is not the tree in memory";
        } else {
            EXPECT_TRUE(whole) << what << ": " << f
                               << " is neither old nor new: " << bytes.value_or("(none)");
        }
    }
    EXPECT_EQ(LeftTemporaries(), std::vector<std::string>{}) << what;

    // A directory the scan could not read is left out of the tree.  Refused
    // access is the disk as it stands, and nothing is said; a read fault
    // leaves the tree short of the disk, and that is said.
    const bool scanRead = inScan && (k.op == DiskOp::kChDir || k.op == DiskOp::kFind);
    const bool scanFault = scanRead && k.code != kAccessDenied;
    const std::set<std::string> memory = PathsOf(now.tree);
    if (!runtimeError) {
        if (c.treeByDesign) {
            EXPECT_EQ(now.tree, after.tree) << what;
        } else if (scanRead) {
            for (const std::string& p : memory)
                EXPECT_TRUE(now.disk.count(p)) << what << ": " << p << " is not on the disk";
        } else if (!(c.startsOutOfStep && told && now.tree == before.tree)) {
            EXPECT_EQ(memory, now.disk) << what << ": the tree in memory is not the disk's";
        }
    }
    if (scanFault && !runtimeError && memory != now.disk) {
        EXPECT_TRUE(told) << what << ": a directory the scan could not read went unsaid";
    }
    if (scanRead) return;

    // A failure that changed the result is told.
    if (told) return;
    const bool treeChanged = c.treeByDesign ? now.tree != after.tree : memory != PathsOf(after.tree);
    EXPECT_TRUE(now.disk == after.disk && !treeChanged)
        << what << ": the disk or the tree differs from a clean run and nothing was said";
    for (const std::string& f : c.files) {
        if (now.files[f] == after.files.at(f)) continue;
        bool silent = false;
        for (const std::string& s : c.silentFiles) silent = silent || s == f;
        EXPECT_TRUE(silent) << what << ": " << f << " was left old and nothing was said";
    }
}

void FaultWalkTest::Walk(const Command& c) {
    Fresh(c);
    const Snapshot before = Take(c);
    CountDiskOps();
    const Outcome clean = Run(c);
    int counts[std::size(kFaultKinds)];
    for (size_t i = 0; i < std::size(kFaultKinds); ++i) counts[i] = DiskOpCount(kFaultKinds[i].op);
    ClearFaults();
    ASSERT_TRUE(clean.normalEnd) << c.name << ": " << clean.report << clean.trouble;
    EXPECT_FALSE(Shows(clean.screens, c.failureMessages)) << c.name;
    const Snapshot after = Take(c);
    EXPECT_TRUE(after.files != before.files || after.tree != before.tree) << c.name << ": nothing written";
    if (!c.treeByDesign) {
        EXPECT_EQ(PathsOf(after.tree), after.disk) << c.name;
    }
    EXPECT_EQ(StoredRecords(c), WriteNodeRecords(TreeRoot)) << c.name;

    for (size_t k = 0; k < std::size(kFaultKinds); ++k) {
        for (int nth = 1; nth <= counts[k]; ++nth) {
            Fresh(c);
            InjectFault(kFaultKinds[k].op, nth, kFaultKinds[k].code);
            const Outcome o = Run(c);
            bool inScan = false;
            const bool struck = FaultStruck(&inScan);
            ClearFaults();
            EXPECT_TRUE(struck) << c.name << ", " << kFaultKinds[k].name << " #" << nth;
            Check(c, before, after, kFaultKinds[k], nth, o, inScan);
        }
    }
}

// ---------------------------------------------------------------- the commands

TEST_F(FaultWalkTest, DirectoryCommands) {
    const Command commands[] = {
        {.name = "create",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\A"); },
         .keys = Keys("F7 new Enter"),
         .files = {"treeinfo.ztr"},
         .failureMessages = {"Directory could not be created"}},
        {.name = "rename",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\B"); },
         .keys = Keys("F6 c Enter"),
         .files = {"treeinfo.ztr", "descript.ion"},
         .failureMessages = {"Directory could not be renamed", "Error: please rescan the directory"}},
        // A description line that cannot be dropped stays unseen.
        {.name = "delete",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\B"); },
         .keys = Keys("F8 Wait:500 y"),
         .files = {"treeinfo.ztr", "descript.ion"},
         .failureMessages = {"Error occured deleting directory"},
         .silentFiles = {"descript.ion"}},
        {.name = "remove tree",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\A"); },
         .keys = Keys("Alt+F8 Wait:500 y"),
         .files = {"treeinfo.ztr", "descript.ion", "a/descript.ion"},
         .failureMessages = {"Error occured deleting directory"},
         .silentFiles = {"descript.ion"}},
        {.name = "move",
         .setup =
             [](FaultWalkTest& t) {
                 MarkedNode = t.NodeAt("C:\\A\\A1");
                 t.PlaceCursor("C:\\B");
             },
         .keys = Keys("Alt+M"),
         .files = {"treeinfo.ztr"},
         .failureMessages = {"Couldn't create new directory", "Destination directory does not exist",
                             "Source directory does not exist"}},
    };
    for (const Command& c : commands) Walk(c);
}

TEST_F(FaultWalkTest, TreeOnlyCommands) {
    const Command commands[] = {
        {.name = "hide",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\A"); },
         .keys = Keys("Alt+H"),
         .files = {"treeinfo.ztr"},
         .treeByDesign = true},
        {.name = "hide subdirectories",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\A"); },
         .keys = Keys("Alt+S"),
         .files = {"treeinfo.ztr"},
         .treeByDesign = true},
        {.name = "reorder down",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\A"); },
         .keys = {'>'},
         .files = {"treeinfo.ztr"},
         .treeByDesign = true},
        {.name = "reorder up",
         .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\B"); },
         .keys = {'<'},
         .files = {"treeinfo.ztr"},
         .treeByDesign = true},
    };
    for (const Command& c : commands) Walk(c);
}

TEST_F(FaultWalkTest, RescansAndTreeSaves) {
    const Command commands[] = {
        {.name = "rescan drive",
         .setup = [](FaultWalkTest& t) { t.MakeDirs({"b/new"}); },
         .keys = Keys("F2 Wait:500 Enter"),
         .files = {"treeinfo.ztr"},
         .startsOutOfStep = true},
        {.name = "rescan directory",
         .setup =
             [](FaultWalkTest& t) {
                 t.MakeDirs({"a/a3"});
                 t.PlaceCursor("C:\\A");
             },
         .keys = Keys("Alt+F2 Wait:500 Enter"),
         .files = {"treeinfo.ztr"},
         .failureMessages = {"The directory does not exist"},
         .startsOutOfStep = true},
        {.name = "rescan drive into the data directory",
         .setup =
             [](FaultWalkTest& t) {
                 // The root cannot be written: the tree lives in the data
                 // directory, and the root holds no TREEINFO.ZTR.
                 fs::remove(t.Host("treeinfo.ztr"));
                 t.Chmod("", 0555);
                 t.ScanAndStore();
                 t.Chmod("", 0755);
                 t.MakeDirs({"b/new"});
                 t.Chmod("", 0555);
             },
         .keys = Keys("F2 Wait:500 Enter"),
         .files = {"zdata/tree1.ztr"},
         .failureMessages = {"Couldn't create file", "Directory doesn't exist: "},
         .startsOutOfStep = true,
         .treeFile = "zdata/tree1.ztr"},
        {.name = "change drive",
         .setup = [](FaultWalkTest&) {},
         .keys = Keys("F3 Wait:500 d"),
         .files = {"treeinfo.ztr", "D:treeinfo.ztr"},
         .failureMessages = {"Can not access drive D", "Can not save directory file on drive"}},
    };
    for (const Command& c : commands) Walk(c);
}

// A save that leaves the stored tree behind is said once for each command
// it befalls, and the screen is given back as the command drew it; a tree
// that lives in memory only lags behind nothing and is saved without a word.
TEST_F(FaultWalkTest, AStoredTreeLeftBehindIsToldOnceEachTime) {
    auto noRootWrites = [](FaultWalkTest& t) {
        t.Chmod("", 0555);
        t.PlaceCursor("C:\\A");
    };
    struct Case {
        Command command;
        std::function<void()> fault;  // after the set-up
        int told;                     // screens that show the message
        bool storedKept;              // TREEINFO.ZTR as before the command
        std::string made = "";        // a directory the command made
    };
    const std::vector<int> createTwice =
        JoinKeys({Keys("F7 new Enter"), {kPause, 0, kNoSuchKey}, Keys("Wait:500 F7 two Enter")});
    const Case cases[] = {
        {{.name = "create, the tree file's rewrite fails",
          .setup = [](FaultWalkTest& t) { t.PlaceCursor("C:\\A"); },
          .keys = Keys("F7 new Enter")},
         [] { InjectFault(DiskOp::kWrite, 1, kWriteFault); }, 1, true, "a/new"},
        {{.name = "two creates, the root cannot be written", .setup = noRootWrites, .keys = createTwice},
         [] {}, 2, true, "a/new/two"},
        {{.name = "two creates, the tree lives in memory only",
          .setup =
              [&](FaultWalkTest& t) {
                  fs::remove(t.Host("treeinfo.ztr"));
                  noRootWrites(t);
              },
          .keys = createTwice},
         [] {}, 0, true, "a/new/two"},
        {{.name = "rescan drive, a listing fails",
          .setup = [](FaultWalkTest& t) { t.MakeDirs({"b/new"}); },
          .keys = Keys("F2 Wait:500 Enter")},
         [] { InjectFault(DiskOp::kFind, 3, kReadFault); }, 1, true},
    };
    for (const Case& k : cases) {
        const Command& c = k.command;
        Fresh(c);
        const std::optional<std::string> stored = FileBytes(Host("treeinfo.ztr"));
        ClearFaults();
        k.fault();
        const Outcome o = Run(c);
        ClearFaults();
        Chmod("", 0755);
        EXPECT_TRUE(o.normalEnd) << c.name << ": " << o.report << o.trouble;
        // Each time the message comes up it is a new one; the main screen
        // the program ends on shows no trace of it.
        int told = 0;
        bool shown = false;
        for (const std::string& screen : o.screens) {
            const bool now = screen.find(kTreeNotSaved) != std::string::npos;
            told += now && !shown;
            shown = now;
        }
        EXPECT_EQ(told, k.told) << c.name;
        EXPECT_FALSE(shown) << c.name;
        EXPECT_EQ(FileBytes(Host("treeinfo.ztr")) == stored, k.storedKept) << c.name;
        if (!k.made.empty()) {
            EXPECT_TRUE(HostExists(k.made)) << c.name;
        }
    }
}

// A directory that cannot be written sends a description or a program to
// the data directory; with none there, that is told.
void NoFallback() { SetDataDirectory("C:\\NODATA"); }

const std::vector<std::string> kDescriptionMessages = {
    "Could access DESCRIPT.ION", "The directory does not exist", "Error accessing parent directory",
    "Data directory is not specified"};
const std::vector<std::string> kProgramMessages = {"The directory does not exist",
                                                   "Could not create DIREXE.ZTR"};

TEST_F(FaultWalkTest, DescriptionsFavouritesProgramsSettings) {
    const Command commands[] = {
        {.name = "description, line replaced",
         .setup =
             [](FaultWalkTest& t) {
                 NoFallback();
                 t.PlaceCursor("C:\\A\\A1");
             },
         .keys = Keys("Alt+P Wait:500 'new one' Enter"),
         .files = {"a/descript.ion"},
         .failureMessages = kDescriptionMessages},
        {.name = "description, line added",
         .setup =
             [](FaultWalkTest& t) {
                 NoFallback();
                 t.PlaceCursor("C:\\B");
             },
         .keys = Keys("Alt+P Wait:500 bee Enter"),
         .files = {"descript.ion"},
         .failureMessages = kDescriptionMessages},
        {.name = "description in the data directory",
         .setup =
             [](FaultWalkTest& t) {
                 t.WriteHostFile("zdata/dirdesc.ztr", "123 X old\r\n");
                 t.Chmod("a", 0555);
                 t.PlaceCursor("C:\\A\\A1");
             },
         .keys = Keys("Alt+P Wait:500 'new one' Enter"),
         .files = {"a/descript.ion", "zdata/dirdesc.ztr"},
         .failureMessages = kDescriptionMessages},
        {.name = "favourite",
         .setup =
             [](FaultWalkTest& t) {
                 t.WriteHostFile("zdata/favorite.ztr", "bee C:\\B\r\n");
                 t.PlaceCursor("C:\\A");
             },
         .keys = Keys("Alt+F fav Enter"),
         .files = {"zdata/favorite.ztr"},
         .failureMessages = {"The directory does not exist", "Could not access data directory",
                             "Could not create file FAVORITE.ZTR"}},
        {.name = "program in its directory",
         .setup =
             [](FaultWalkTest& t) {
                 t.WriteHostFile("b/ztrexe.dat", "old\r\n-x\r\n1\r\n1\r\n");
                 NoFallback();
                 t.PlaceCursor("C:\\B");
             },
         .keys = Keys("Alt+E prg Enter Enter Enter Wait:500 Enter"),
         .files = {"b/ztrexe.dat"},
         .failureMessages = kProgramMessages},
        // The rename that puts the new DIREXE.ZTR in place may fail unseen.
        {.name = "program in the data directory",
         .setup =
             [](FaultWalkTest& t) {
                 std::string record(kProgramRecordSize, '\0');
                 record[0] = 7;
                 record[4] = 3;
                 record.replace(5, 3, "old");
                 t.WriteHostFile("zdata/direxe.ztr", record);
                 t.Chmod("b", 0555);
                 t.PlaceCursor("C:\\B");
             },
         .keys = Keys("Alt+E prg Enter Enter Enter Wait:500 Enter"),
         .files = {"zdata/direxe.ztr"},
         .failureMessages = kProgramMessages,
         .silentFiles = {"zdata/direxe.ztr"}},
        // A DIREXE.ZTR that cannot be read launches nothing, unseen.
        {.name = "launch from the data directory",
         .setup =
             [](FaultWalkTest& t) {
                 SearchRec rec;
                 ASSERT_EQ(FindFirst("C:\\B", kAttrDirectory, rec), kDosOk);
                 uint8_t record[kProgramRecordSize];
                 EncodeProgramRecord(ProgramKeyOf(rec.time, "B"), {"prg", "-x", 1, 0}, record);
                 t.WriteHostFile("zdata/direxe.ztr",
                                 std::string(reinterpret_cast<char*>(record), sizeof record));
                 t.PlaceCursor("C:\\B");
             },
         .keys = Keys("Ctrl+Enter"),
         .files = {"zdata/cdexe.tmp"},
         .silentFiles = {"zdata/cdexe.tmp"}},
        {.name = "settings",
         .setup =
             [](FaultWalkTest& t) {
                 t.WriteHostFile(t.HostOf("cfg"),
                                 std::string(reinterpret_cast<const char*>(&gSettings), sizeof gSettings));
                 gSettings.textColor = 3;
             },
         .keys = Keys("Alt+G"),
         .files = {"cfg"},
         .failureMessages = {"Could not save configuration"}},
    };
    for (const Command& c : commands) Walk(c);
}

}  // namespace
