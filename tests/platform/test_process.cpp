// Result codes, the run-time error report, the node heap and the program path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_drive.h"

namespace {

// Exercises the process services through their visible results: errno values turned into result
// codes, fatal errors, a heap released back to a mark, random numbers, and host paths turned into
// drive paths. A fatal error arrives as a ProgramEnd exception with an exit code and a report, so
// the FAIL after such a call catches one that did not come. Heap and program path outlive a single
// test, so the tests compare with a starting count or reset the path at the end.
TEST(ProcessTest, ErrnoTable) {
    struct Row {
        int err;
        int code;
    };
    const Row rows[] = {
        {0, kDosOk},           {ENOENT, kFileNotFound}, {ENOTDIR, kPathNotFound},
        {EMFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied}, {EEXIST, kAccessDenied},
        {ENOTEMPTY, kAccessDenied}, {EXDEV, kNotSameDevice}, {EROFS, kWriteProtected},
        {ENOSPC, kWriteFault}, {EIO, kReadFault},       {EBADF, kFileNotOpen},
    };
    for (const Row& row : rows) EXPECT_EQ(DosCodeFromErrno(row.err), row.code) << row.err;
}

TEST(ProcessTest, RuntimeErrorReport) {
    try {
        CheckDos(kDosOk, "SaveTree");
        // kDosOk has to pass without throwing; this is the call that ends in the catch, with 101.
        CheckDos(kWriteFault, "SaveTree");
        FAIL() << "no ProgramEnd";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 101);
        EXPECT_EQ(end.report, "Runtime error 101 at SaveTree");
    }
}

TEST(ProcessTest, HeapMarkReleasesEverythingAfterIt) {
    HeapPosition mark = MarkHeap();
    size_t before = HeapBytesInUse();
    auto* first = static_cast<char*>(HeapAllocate(3));
    auto* second = static_cast<char*>(HeapAllocate(40));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 8, 0u);
    // Sizes round up to a multiple of 8: 3 bytes take 8 and 40 stay 40, which gives the 48 below.
    EXPECT_EQ(second - first, 8);
    EXPECT_EQ(HeapBytesInUse(), before + 48);
    void* big = HeapAllocate(10u << 20);  // larger than a block
    ASSERT_NE(big, nullptr);
    for (int i = 0; i < 1000; ++i) HeapAllocate(4096);
    ReleaseHeap(mark);
    EXPECT_EQ(HeapBytesInUse(), before);
    EXPECT_EQ(HeapAllocate(3), first);  // the same memory again
    ReleaseHeap(mark);
    try {
        HeapAllocate(size_t(1) << 50);
        FAIL() << "no heap overflow";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 203);
        EXPECT_EQ(end.report, "Runtime error 203 at HeapAllocate");
    }
    // The failed request must not have been counted.
    EXPECT_EQ(HeapBytesInUse(), before);
}

TEST(ProcessTest, FreeMemoryAndRandom) {
    EXPECT_GT(FreeMemory(), 0);
    bool seen[5] = {};
    for (int i = 0; i < 500; ++i) {
        int r = Random(5);
        // Asserted before the index is used, since a value outside 0 to 4 would write past seen.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 5);
        seen[r] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    EXPECT_EQ(Random(1), 0);
}

TEST(ProcessTest, ProgramPathIsADosPathWhenOnADrive) {
    TempDrive t({"bin/", "bin/ztr"});
    SetProgramPathFromHost(t.Host("bin/ztr"));
    EXPECT_EQ(ProgramFilePath(), "C:\\BIN\\ZTR");
    EXPECT_EQ(ProgramHostPath(), t.Host("bin/ztr"));
    SetProgramPathFromHost("/usr/local/bin/ztr");
    EXPECT_EQ(ProgramFilePath(), "/usr/local/bin/ztr");
    SetProgramPathForTest("", "");
}

}  // namespace
