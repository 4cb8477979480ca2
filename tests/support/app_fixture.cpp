#include "support/app_fixture.h"
#include "support/program_state.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

std::string NewTempDir() {
    char name[] = "/tmp/ztr-test-XXXXXX";
    char* d = mkdtemp(name);
    return d ? std::string(d) : std::string();
}

}  // namespace

void RemoveHostTree(const std::string& path) {
    if (path.size() < 6) return;
    std::string cmd = "chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

void AppTest::SetUp() {
    root_ = NewTempDir();
    exeDir_ = NewTempDir();
    ResetDrives();
    MapDrive('C', root_);
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    SetProgramPathForTest(exeDir_ + "/ztr", exeDir_ + "/ztr");
    ResetProgramState();
}

void AppTest::TearDown() {
    ReleaseHeap(HeapMark);
    TreeRoot = nullptr;
    UseTestClock(false);
    ResetDrives();
    if (chdir("/") != 0) std::perror("chdir");
    RemoveHostTree(root_);
    RemoveHostTree(exeDir_);
    for (const std::string& r : extraRoots_) RemoveHostTree(r);
}

std::string AppTest::Host(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

void AppTest::MakeDirs(const std::vector<std::string>& relative) {
    for (const std::string& r : relative) ASSERT_EQ(mkdir(Host(r).c_str(), 0755), 0) << r;
}

void AppTest::WriteHostFile(const std::string& relative, const std::string& bytes) {
    std::ofstream out(relative.rfind('/', 0) == 0 ? relative : Host(relative), std::ios::binary);
    out << bytes;
}

std::string AppTest::ReadHostFile(const std::string& relative) const {
    std::ifstream in(relative.rfind('/', 0) == 0 ? relative : Host(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool AppTest::HostExists(const std::string& relative) const {
    struct stat st;
    return lstat(Host(relative).c_str(), &st) == 0;
}

void AppTest::FreshDrive(const std::vector<std::string>& relative) {
    ReleaseHeap(HeapMark);
    TreeRoot = nullptr;
    RemoveHostTree(root_);
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    ResetDrives();
    MapDrive('C', root_);
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    MakeDirs(relative);
}

std::string AppTest::MapExtraDrive(char letter, bool readOnly) {
    std::string r = NewTempDir();
    extraRoots_.push_back(r);
    MapDrive(letter, r, readOnly);
    return r;
}

bool AppTest::TreeFileCurrent() const {
    return ReadHostFile("treeinfo.ztr") == WriteNodeRecords(TreeRoot);
}

std::string AppTest::RowText(int row, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(GetCell(c, row).ch);
    return s;
}

uint8_t AppTest::AttrAt(int column, int row) const { return GetCell(column, row).attr; }

void AppTest::ScanToMainScreen(bool store) {
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    ScanDrive();
    if (store) SaveTree();
    gView = ViewState{TreeRoot, 1, 1, 1, 1};
    DrawMainScreen();
}

void AppTest::PlaceCursor(const std::string& path) {
    ASSERT_EQ(ChangeDirectory(path), kDosOk) << path;
    LocatePath(path, gView);
    ASSERT_EQ(NodePath(gView.current), path);
}

DirNode* AppTest::NodeAt(const std::string& path) {
    ViewState v{};
    LocatePath(path, v);
    EXPECT_EQ(NodePath(v.current), path);
    return v.current;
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
