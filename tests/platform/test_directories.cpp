// The directory keeper: every return from a function changes back once, to
// the start directory and, when asked, another drive's directory first; a
// directory gone meanwhile leaves its drive's root current.  An exception
// (the program's end) leaves the directory where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

struct KeeperCase {
    const char* name;
    // Runs from C:\A\B with D:\D1 current on D:.
    std::function<void(TempDrive&)> body;
    std::string current;  // the current directory afterwards
    std::string onD;      // D:'s current directory afterwards
    int changes;          // directory changes in all, the body's own included
};

const KeeperCase kKeeperCases[] = {
    {"early return",
     [](TempDrive&) {
         DirectoryKeeper keeper;
         if (ChangeDirectory("\\C") == kDosOk) return;
         ADD_FAILURE() << "C not entered";
     },
     "C:\\A\\B", "D:\\D1", 2},
    {"exception: the end reports where the program is",
     [](TempDrive&) {
         try {
             DirectoryKeeper keeper;
             ChangeDirectory("\\C");
             throw std::runtime_error("left");
         } catch (const std::runtime_error&) {
         }
     },
     "C:\\C", "D:\\D1", 1},
    {"made while an exception is handled, left by a return",
     [](TempDrive&) {
         try {
             throw std::runtime_error("handled");
         } catch (const std::runtime_error&) {
             DirectoryKeeper keeper;
             ChangeDirectory("\\C");
         }
     },
     "C:\\A\\B", "D:\\D1", 2},
    {"restore, then a change the end keeps",
     [](TempDrive&) {
         DirectoryKeeper keeper;
         ChangeDirectory("\\C");
         keeper.Restore();
         EXPECT_EQ(GetCurrentDirectory(), "C:\\A\\B");
         ChangeDirectory("\\C");
     },
     "C:\\C", "D:\\D1", 3},
    {"released",
     [](TempDrive&) {
         DirectoryKeeper keeper;
         ChangeDirectory("\\C");
         keeper.Release();
     },
     "C:\\C", "D:\\D1", 1},
    {"start directory removed meanwhile: its drive's root",
     [](TempDrive& t) {
         DirectoryKeeper keeper;
         ChangeDirectory("D:\\D2");
         fs::remove(t.Host("a/b"));
     },
     "C:\\", "D:\\D2", 3},
    {"another drive's directory, then the start",
     [](TempDrive&) {
         DirectoryKeeper keeper;
         SelectDrive(3);
         keeper.AlsoKeep(GetCurrentDirectory());
         ChangeDirectory("D:\\D2");
     },
     "C:\\A\\B", "D:\\D1", 3},
    {"another drive's directory removed meanwhile",
     [](TempDrive& t) {
         DirectoryKeeper keeper;
         keeper.AlsoKeep(GetDriveDirectory(3));
         ChangeDirectory("D:\\D2");
         fs::remove(t.Host("d/d1"));
     },
     "C:\\A\\B", "D:\\", 4},
};

TEST(DirectoryKeeperTest, ChangesBackOnceOnEveryWayOut) {
    for (const KeeperCase& c : kKeeperCases) {
        SCOPED_TRACE(c.name);
        TempDrive t({"a/", "a/b/", "c/", "d/", "d/d1/", "d/d2/"});
        t.MapExtra('D', "d");
        ASSERT_EQ(ChangeDirectory("D:\\D1"), kDosOk);
        ASSERT_EQ(ChangeDirectory("C:\\A\\B"), kDosOk);
        CountDiskOps();
        c.body(t);
        EXPECT_EQ(GetCurrentDirectory(), c.current);
        EXPECT_EQ(GetDriveDirectory(3), c.onD);
        EXPECT_EQ(DiskOpCount(DiskOp::kChDir), c.changes);
        ClearFaults();
    }
}

}  // namespace
