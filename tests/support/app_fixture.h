// A headless ztr for in-process tests: a temporary directory mapped as
// drive C:, a cell buffer instead of a terminal, scripted keys, a test
// clock, and the shared state of the program reset.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/keys.h"

struct DirNode;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a path relative to the drive's root ("A/B").
    std::string Host(const std::string& relative) const;
    // Makes directories (parents first), relative to the root.
    void MakeDirs(const std::vector<std::string>& relative);
    void WriteHostFile(const std::string& relative, const std::string& bytes);
    std::string ReadHostFile(const std::string& relative) const;
    bool HostExists(const std::string& relative) const;
    // Drive C: again from nothing: the tree released, the root emptied and
    // mapped afresh, current, with these directories made in it.
    void FreshDrive(const std::vector<std::string>& relative);
    // Maps another temporary directory as drive letter; returns its root.
    std::string MapExtraDrive(char letter, bool readOnly = false);
    // Bytes of a cluster of drive C: as the sizes count them (0: unknown).
    static int64_t ClusterBytes();
    // Scans drive C: from its root, stores the tree when asked, and shows
    // the main screen with the cursor on the root.
    void ScanToMainScreen(bool store);
    // Makes path ("C:\\A") current and puts the cursor on its node.
    void PlaceCursor(const std::string& path);
    // Puts the cursor on path's node and draws the main screen; the current
    // directory stays, so a command that takes it for the cursor's shows.
    void MoveCursorTo(const std::string& path);
    // The node of a full path, which must be in the tree.
    DirNode* NodeAt(const std::string& path);
    // True when the drive's TREEINFO.ZTR holds the tree in memory.
    bool TreeFileCurrent() const;
    // Every host path below the root but TREEINFO.ZTR, directories marked
    // with a slash (a symbolic link to one is not).
    std::set<std::string> HostEntries() const;
    // Characters of a screen row, columns from..to (from 1).
    static std::string RowText(int row, int from = 1, int to = kScreenColumns);
    uint8_t AttrAt(int column, int row) const;
    // True when the screen row holds text somewhere.
    bool Shown(int row, const std::string& text) const;
    // True when the screen shows the text cursor.
    bool CursorShown() const;
    // Runs a command until it waits for a key that the script does not
    // hold; true when it came to such a wait, false when it finished.
    static bool RunToKeyWait(const std::function<void()>& command);
    // Runs fn and returns the exit code of the ProgramEnd it throws (-1: none).
    template <typename Fn>
    int ExitCodeOf(Fn fn) {
        try {
            fn();
        } catch (const ProgramEnd& end) {
            return end.exitCode;
        }
        return -1;
    }

    std::string root_;     // drive C:
    std::string exeDir_;   // where ztr.cfg is looked for
    std::vector<std::string> extraRoots_;
};

// Closes a message after a pause that outlasts the keyboard polls of a scan.
inline const std::vector<int> kAnswer = {-1000, 'x'};

// The CP437 bytes the screen holds for UTF-8 text, times over, so that an
// expected row reads as it looks: RowText(3, 1, 3) == Cp437("╔═╗"),
// Cp437("═", 26).  ASCII stays as it is; a character CP437 lacks fails the
// test.
std::string Cp437(std::string_view utf8, int times = 1);

// Keys that type text and end it with Enter.
std::vector<int> TypedKeys(const std::string& text);
// Key scripts one after the other.
std::vector<int> JoinKeys(std::vector<std::vector<int>> parts);

// Removes a host directory tree (test clean-up).
void RemoveHostTree(const std::string& path);
