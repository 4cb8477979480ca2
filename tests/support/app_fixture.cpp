/*
 * Gives each test its own small world and takes it down again. SetUp makes two temporary
 * directories, maps one as drive C: and resets the program's globals; a test then fills the drive
 * through the host file helpers, scans it, and places the cursor before it runs a command. The
 * tree and gView are shared with the program, so a scan has to come before anything that looks up
 * a node. TearDown releases the tree and deletes the directories, including those of extra drives.
 */
#include "support/app_fixture.h"
#include "support/host_files.h"
#include "support/program_state.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "config/config.h"
#include "core/core.h"
#include "platform/internal.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// mkdtemp writes the final name over the X's, hence the local array. The result is empty when no
// directory could be made.
std::string NewTempDir() {
    char name[] = "/tmp/ztr-test-XXXXXX";
    char* d = mkdtemp(name);
    return d ? std::string(d) : std::string();
}

}  // namespace

void RemoveHostTree(const std::string& path) {
    // Refuses an empty or very short path, so that "/" or "/tmp" never reaches rm -rf.
    if (path.size() < 6) return;
    // Write permission comes back first, since a test may have left directories that rm could not
    // empty. The status checked below is that of rm alone, as the last command.
    std::string cmd = "chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

void AppTest::SetUp() {
    root_ = NewTempDir();
    exeDir_ = NewTempDir();
    ResetDrives();
    MapDrive('C', root_);
    // A fatal failure in SetUp makes the test framework skip the test body.
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    SetProgramPathForTest(exeDir_ + "/ztr", exeDir_ + "/ztr");
    ResetProgramState();
}

void AppTest::TearDown() {
    ReleaseHeap(HeapMark);
    // The nodes went with the heap above, so the pointer must not outlive them.
    TreeRoot = nullptr;
    UseTestClock(false);
    ResetDrives();
    // Leaves the temporary directories before they are removed.
    if (chdir("/") != 0) std::perror("chdir");
    RemoveHostTree(root_);
    RemoveHostTree(exeDir_);
    for (const std::string& r : extraRoots_) RemoveHostTree(r);
}

int64_t AppTest::ClusterBytes() {
    int sectors = 0, bytes = 0;
    // Widened before the multiplication, so the product is not limited to int.
    return ClusterInfo(2, sectors, bytes) ? int64_t{sectors} * bytes : 0;
}

std::string AppTest::Host(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void AppTest::MakeDirs(const std::vector<std::string>& relative) {
    // mkdir makes one level and fails on a name that exists, so a missing parent or a duplicate in
    // the list ends the call with a failure.
    for (const std::string& r : relative) ASSERT_EQ(mkdir(Host(r).c_str(), 0755), 0) << r;
}

// A path that starts with a slash is taken as it is, which lets a test write to an extra drive
// through the root that MapExtraDrive returned.
void AppTest::WriteHostFile(const std::string& relative, const std::string& bytes) {
    ::WriteHostFile(relative.rfind('/', 0) == 0 ? relative : Host(relative), bytes);
}

std::string AppTest::ReadHostFile(const std::string& relative) const {
    return ::ReadHostFile(relative.rfind('/', 0) == 0 ? relative : Host(relative));
}

bool AppTest::HostExists(const std::string& relative) const {
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is gone still exists.
    return lstat(Host(relative).c_str(), &st) == 0;
}

void AppTest::FreshDrive(const std::vector<std::string>& relative) {
    ReleaseHeap(HeapMark);
    TreeRoot = nullptr;
    // The directory is made again under the same name, so root_ stays valid for Host and TearDown.
    RemoveHostTree(root_);
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    ResetDrives();
    MapDrive('C', root_);
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    MakeDirs(relative);
}

std::string AppTest::MapExtraDrive(char letter, bool readOnly) {
    std::string r = NewTempDir();
    // Noted here so that TearDown deletes it.
    extraRoots_.push_back(r);
    MapDrive(letter, r, readOnly);
    return r;
}

bool AppTest::TreeFileCurrent() const {
    return ReadHostFile("treeinfo.ztr") == WriteNodeRecords(TreeRoot);
}

std::set<std::string> AppTest::HostEntries() const {
    namespace fs = std::filesystem;
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
        std::string rel = fs::relative(e.path(), root_).string();
        if (rel == "treeinfo.ztr") continue;
        out.insert(rel + (e.is_directory() && !e.is_symlink() ? "/" : ""));
    }
    return out;
}

std::string AppTest::RowText(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(GetCell(c, row).ch);
    return s;
}

uint8_t AppTest::AttrAt(int column, int row) const { return GetCell(column, row).attr; }

bool AppTest::Shown(int row, const std::string& text) const {
    return RowText(row).find(text) != std::string::npos;
}

bool AppTest::CursorShown() const {
    int column, row;
    return VideoCursor(column, row);
}

bool AppTest::RunToKeyWait(const std::function<void()>& command) {
    try {
        // Only the end of the key script is caught; a ProgramEnd or another exception goes on to
        // the caller.
        command();
    } catch (const KeyScriptExhausted&) {
        return true;
    }
    return false;
}

void AppTest::ScanToMainScreen(bool store) {
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    ScanDrive();
    if (store) SaveTree();
    // Must follow the scan, which sets the root that the view points to.
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    DrawMainScreen();
}

void AppTest::PlaceCursor(const std::string& path) {
    ASSERT_EQ(ChangeDirectory(path), kDosOk) << path;
    LocatePath(path, gView);
    // Checks that the lookup ended on the very node asked for. The screen is not redrawn here,
    // unlike in MoveCursorTo.
    ASSERT_EQ(NodePath(gView.current), path);
}

void AppTest::MoveCursorTo(const std::string& path) {
    LocatePath(path, gView);
    ASSERT_EQ(NodePath(gView.current), path);
    DrawMainScreen();
}

DirNode* AppTest::NodeAt(const std::string& path) {
    // A view of its own keeps the cursor in gView where it is.
    ViewState v{};
    LocatePath(path, v);
    EXPECT_EQ(NodePath(v.current), path);
    return v.current;
}

std::string Cp437(std::string_view utf8, int times) {
    std::string once;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The lead byte keeps its low bits and each following byte adds six. "╔" is E2 95 94:
        // length 3, mask 0x0F, so 2, then 0x95, then 0x2554.
        char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += length;
        if (cp < 0x80) {
            once += static_cast<char>(cp);
            continue;
        }
        // Below 32 and at 127 the screen shows symbols (▲ ► ⌂), not controls.
        int byte = 0;
        // Searches the screen's own table backwards; 0 means not found, so the search starts at 1.
        // Printable ASCII was handled above.
        for (int b = 1; b < 256 && byte == 0; ++b)
            if ((b < 0x20 || b >= 0x7F) && Cp437ToUnicode(static_cast<uint8_t>(b)) == cp) byte = b;
        if (byte == 0) {
            ADD_FAILURE() << "no CP437 character for U+" << std::hex << static_cast<uint32_t>(cp) << " in "
                          << utf8;
            byte = '?';
        }
        once += static_cast<char>(byte);
    }
    std::string all;
    for (int n = 0; n < times; ++n) all += once;
    return all;
}

std::vector<int> TypedKeys(const std::string& text) {
    std::vector<int> keys(text.begin(), text.end());
    keys.push_back(13);
    return keys;
}

std::vector<int> JoinKeys(std::vector<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
