// The headless ztr of the fuzz targets.
#include "support/program_state.h"
#include "fuzz/session.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "config/config.h"
#include "core/core.h"
#include "platform/internal.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace fs = std::filesystem;

namespace {

// What lasts from one input to the next: the directory paths and the heap position that BeginInput
// returns to.
struct Run {
    FuzzPaths paths;
    HeapPosition emptyHeap;
};

// Removed when the fuzzer ends the run normally.
struct RunDirectory {
    std::string path;
    ~RunDirectory() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Both statics are set up on the first call. The lambda fills dir.path as soon as the directory
// exists, so the destructor of dir knows what to remove at exit.
Run& TheRun() {
    static RunDirectory dir;
    static Run run = [] {
        // In memory where there is a place for it: every file the program
        // writes is flushed to the disk, and that would cost most of a run.
        std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm/ztr-fuzz-XXXXXX" : "/tmp/ztr-fuzz-XXXXXX";
        // mkdtemp writes the chosen letters over the X's in place, so it needs the string's own
        // writable buffer.
        if (!mkdtemp(name.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        Run r;
        r.paths.base = dir.path = name.c_str();
        r.paths.c = r.paths.base + "/c";
        r.paths.e = r.paths.base + "/e";
        r.paths.exe = r.paths.base + "/exe";
        for (const std::string& d : {r.paths.c, r.paths.e, r.paths.exe}) fs::create_directory(d);
        SetScanHelpers(0);
        // Marked once, before the first input. Whatever an input puts on this heap is gone after
        // the next BeginInput, so no pointer into it may be kept across inputs.
        r.emptyHeap = MarkHeap();
        return r;
    }();
    return run;
}

// Leaves exactly the wanted directories below root: every file goes, and
// every directory not wanted; the wanted ones that are missing are made.
void ResetTree(const std::string& root, const std::vector<std::string>& wanted) {
    std::error_code ec;
    std::set<fs::path> keep;
    for (const std::string& w : wanted) keep.insert(fs::path(root) / w);
    // An earlier input may have taken permissions away. The walk below visits only what is inside
    // root, so root itself is opened up here.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    std::vector<fs::path> gone;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_directory follows links, so a link to a directory is ruled out separately. It then
        // counts as a file and is removed, and its target is left alone.
        bool directory = it->is_directory(ec) && !it->is_symlink(ec);
        if (directory) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        if (directory && keep.count(it->path())) continue;
        gone.push_back(it->path());
        // remove_all later takes the whole subtree, so there is no need to walk it. With only
        // "docs" wanted, docs is entered, docs/new is noted for removal and its contents are
        // skipped.
        if (directory) it.disable_recursion_pending();
    }
    // Removal waits until the walk is over, so that the iterator never stands on an entry that has
    // vanished.
    for (const fs::path& p : gone) fs::remove_all(p, ec);
    // create_directory makes one level only, which is why parents must come before their children
    // in wanted. One that already exists is no error.
    for (const std::string& w : wanted) fs::create_directory(fs::path(root) / w, ec);
}

}  // namespace

const FuzzPaths& Paths() { return TheRun().paths; }

void BeginInput(const std::vector<std::string>& cDirs, const std::vector<std::string>& eDirs,
                bool readOnlyC) {
    Run& run = TheRun();
    ReleaseHeap(run.emptyHeap);
    // The previous input may have left the process inside a directory that is about to be removed.
    if (chdir("/") != 0) std::perror("chdir");
    ResetTree(run.paths.c, cDirs);
    ResetTree(run.paths.e, eDirs);
    ResetTree(run.paths.exe, {});

    ResetDrives();
    SetMountPointsForTest({});
    MapDrive('C', run.paths.c, readOnlyC);
    MapDrive('E', run.paths.e);
    ChangeDirectory("C:\\");
    SetProgramPathForTest(run.paths.exe + "/ztr", run.paths.exe + "/ztr");
    SetArgumentsForTest({"ztr"});

    // The shared state is reset before the data directory and text mode are set, because the mode
    // takes its line count from gSettings.
    ResetProgramState();
    SetDataDirectory("E:\\");
    SetTextMode(gSettings.screenLines);
    TakeHeadlessOutput();
}

void PutFile(const std::string& hostPath, std::string_view bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string GetFile(const std::string& hostPath) {
    // A file that cannot be opened gives an empty string, the same as an empty file. FileThere
    // tells the two apart.
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool FileThere(const std::string& hostPath) {
    std::error_code ec;
    return fs::exists(hostPath, ec);
}

void ScanAndPlace(const std::string& dosPath) {
    ChangeDirectory("C:\\");
    ScanDrive();
    LocatePath(dosPath, gView);
    // LocatePath may leave the cursor elsewhere, so the place it reached is compared with the one
    // asked for.
    if (NodePath(gView.current) != dosPath) PropertyFailed("the fixture directory " + dosPath + " is not in the tree");
}

void PropertyFailed(const std::string& what) {
    std::fprintf(stderr, "\nPROPERTY FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    // abort need not flush open streams, hence the fflush before it.
    std::abort();
}

void RuntimeErrorSeen(const std::string& report) {
    std::fprintf(stderr, "\nthe program ended with \"%s\"\n", report.c_str());
    std::fflush(stderr);
    std::abort();
}

std::vector<std::string> TextLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        if (lf == std::string_view::npos) {
            // A last line without LF still counts, but an LF at the very end adds no empty line:
            // "a\r\nb" gives a and b, "a\n" gives only a.
            lines.emplace_back(bytes.substr(pos));
            break;
        }
        // With lf == pos the line is empty, and the byte before it belongs to the previous line or
        // lies before the text, so it must not be looked at.
        size_t end = lf > pos && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        lines.emplace_back(bytes.substr(pos, end - pos));
        pos = lf + 1;
    }
    return lines;
}

std::string Shown(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : bytes) {
        // char may be signed. Without the cast a byte such as E9 would be negative and index
        // outside kHex; with it the byte is shown as \xE9.
        auto b = static_cast<uint8_t>(c);
        if (b >= 32 && b < 127 && c != '\\' && c != '"') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out + "\"";
}

std::string Shown(const std::vector<std::string>& lines) {
    std::string out = "{";
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Shown(lines[i]);
    return out + "}";
}
