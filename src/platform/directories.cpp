// Coming back to remembered directories.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

void ChangeBack(std::string_view directory) {
    if (ChangeDirectory(directory) == kDosOk) return;
    // The directory was removed behind our back: its drive's root is the
    // nearest place that surely exists.
    if (directory.size() >= 2 && directory[1] == ':') {
        std::string root(directory.substr(0, 2));
        root += '\\';
        if (ChangeDirectory(root) == kDosOk) return;
    }
    ChangeDirectory("\\");
}

DirectoryKeeper::DirectoryKeeper() : directory(GetCurrentDirectory()), exceptions(std::uncaught_exceptions()) {}

DirectoryKeeper::~DirectoryKeeper() {
    // Left by an exception, the program is ending (a chosen directory, a
    // run-time error): where it is then is part of its result.
    if (std::uncaught_exceptions() > exceptions) return;
    Restore();
}

void DirectoryKeeper::AlsoKeep(std::string driveDirectory) {
    otherDirectory = std::move(driveDirectory);
}

void DirectoryKeeper::Restore() {
    if (!pending) return;
    pending = false;
    // The other drive first: changing there selects it, and the start
    // directory selects its own drive again.
    if (!otherDirectory.empty()) ChangeBack(otherDirectory);
    ChangeBack(directory);
}

void DirectoryKeeper::Release() { pending = false; }
