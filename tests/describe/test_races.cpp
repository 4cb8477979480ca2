// The file list while another thread makes, renames and removes entries of
// the listed directory: the window pages without a crash, and the entries
// that stay show their own sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/core.h"
#include "describe/describe.h"
#include "platform/platform.h"
#include "support/app_fixture.h"
#include "support/disk_churn.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

using Clock = std::chrono::steady_clock;

class FileListRaceTest : public AppTest {};

TEST_F(FileListRaceTest, EntriesComeAndGoWhileTheListIsShown) {
    SetTextMode(25);
    MakeDirs({"list", "list/sub"});
    WriteHostFile("list/afile.txt", std::string(123, 'x'));
    WriteHostFile("list/bfile.txt", std::string(4567, 'x'));
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    ScanDrive();
    LocatePath("C:\\LIST", gView);
    ASSERT_EQ(NodePath(gView.current), "C:\\LIST");
    // Paged to the end and back to the first page, where the script runs out
    // with the window open.
    const std::vector<int> keys = Keys("PgDn Wait:5 End Wait:5 Up Wait:5 Down Wait:5 Home");
    DiskChurn churn({Host("list"), Host("list/sub")});
    WithinSeconds(20, "file lists of a busy directory", [&] {
        for (auto start = Clock::now(); Within(start, 500);) {
            PushKeys(keys);
            try {
                ShowFileList(false);
                FAIL() << "the window closed";
            } catch (const KeyScriptExhausted&) {
            }
            // ".", "..", then the two files, whatever follows them.
            ASSERT_EQ(RowText(8, 23, 57), "AFILE.TXT            123       A   ");
            ASSERT_EQ(RowText(9, 23, 57), "BFILE.TXT          4.567       A   ");
        }
    });
    EXPECT_GT(churn.Stop(), 0);
}

}  // namespace
