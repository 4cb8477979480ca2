// The temporary drive of the tests.
#include "support/temp_drive.h"

#include <filesystem>
#include <iterator>
#include <random>

#include "platform/platform.h"
#include "platform/testing.h"

namespace fs = std::filesystem;

namespace {

// create_directory gives false for a name that is already there, so the loop draws another number
// and two tests never share a directory. The path comes back with symbolic links resolved.
std::string MakeTempDirectory() {
    std::random_device seed;
    std::mt19937 generator(seed());
    for (;;) {
        fs::path dir = fs::temp_directory_path() / ("ztr-test-" + std::to_string(generator()));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) return fs::canonical(dir).string();
    }
}

}  // namespace

TempDrive::TempDrive(const std::vector<std::string>& entries, char letter, bool readOnly,
                     const std::string& label) {
    std::error_code ec;
    // Read before ChangeDirectory below; when it cannot be read it stays empty and the destructor
    // goes to "/".
    startDirectory = fs::current_path(ec).string();
    root = MakeTempDirectory();
    for (const std::string& entry : entries) {
        // create_directories makes missing parents as well, but WriteHostFile does not, so a
        // file's directory has to be listed before it.
        if (!entry.empty() && entry.back() == '/')
            fs::create_directories(Host(entry.substr(0, entry.size() - 1)));
        else
            WriteHostFile(Host(entry), "");
    }
    ResetDrives();
    MapDrive(letter, root, readOnly, label);
    ChangeDirectory(std::string(1, letter) + ":\\");
}

TempDrive::~TempDrive() {
    std::error_code ec;
    fs::current_path(startDirectory.empty() ? "/" : startDirectory, ec);
    // Tests take write bits away; give them back so everything can go.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Links are skipped because permissions follows them and would change a directory
        // elsewhere. The rights are added before the iterator steps into the directory, so one
        // that a test made unreadable can be entered.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator yields only what lies below root, so root needs its own call.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
    ResetDrives();
}

std::string TempDrive::Host(const std::string& relative) const {
    std::string rel = relative;
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    return rel.empty() ? root : root + "/" + rel;
}

void TempDrive::MapExtra(char letter, const std::string& relative, bool readOnly, const std::string& label) {
    fs::create_directories(Host(relative));
    MapDrive(letter, Host(relative), readOnly, label);
}

// Any code but kDosOk ends the list, so a search that fails at once gives an empty one.
std::vector<std::string> SearchNames(const std::string& pattern, uint8_t mask, bool details) {
    std::vector<std::string> names;
    SearchRec rec;
    for (int rc = FindFirst(pattern, mask, rec, details); rc == kDosOk; rc = FindNext(rec))
        names.push_back(rec.name);
    return names;
}
