// A temporary host directory mapped as a drive for one test.
//
//   TempDrive drive({"docs/", "docs/old/", "readme.txt"});
//   drive.root              host path of the directory (drive C:)
//   drive.Host("docs/old")  host path of an entry in it
//
// Entries ending in "/" are made as directories, the others as empty
// files, in the order given (so list parents first).  The drive is
// selected and its root is the current directory.  The destructor goes
// back to the host directory the test started in, removes the directory
// with everything in it and calls ResetDrives(), so use one TempDrive at a
// time; MapExtra maps more drives from inside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/host_files.h"

struct TempDrive {
    std::string root;

    explicit TempDrive(const std::vector<std::string>& entries = {}, char letter = 'C',
                       bool readOnly = false, const std::string& label = "");
    ~TempDrive();
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    // Host path of an entry given relative to the root ("" = the root).
    std::string Host(const std::string& relative) const;
    // Maps a directory below the root (made when missing) as another drive.
    void MapExtra(char letter, const std::string& relative, bool readOnly = false,
                  const std::string& label = "");

    std::string startDirectory;  // host working directory before the test
};

// The names a DOS directory search returns, in its order.
std::vector<std::string> SearchNames(const std::string& pattern, uint8_t mask, bool details = false);
