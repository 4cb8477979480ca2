// Whole screens of the real program in tmux, row for row against the
// screens kept in tests/e2e/expected/: a change anywhere on them shows,
// not only in the text a test happens to look for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/tmux.h"

namespace {

class ScreensE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        for (const char* d : {"/docs", "/docs/old", "/games", "/games/chess", "/music"})
            ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
        // No label for the drive: the status line says so, the same on
        // every machine.
        session_ = StartZtrOnDrive(drive_);
        // The first start scans the drive, stores the tree and shows it
        // with the cursor on the root.
        ASSERT_TRUE(ShowsScreen(session_, "main.txt"));
    }
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(drive_);
    }
    std::string drive_;
    TmuxSession session_;
};

TEST_F(ScreensE2eTest, DiskMenuOpensOverTheTreeAndEscGivesTheTreeBack) {
    SendKeys(session_, {"M-d"});
    EXPECT_TRUE(ShowsScreen(session_, "disk_menu.txt"));
    SendKeys(session_, {"Escape"});
    EXPECT_TRUE(ShowsScreen(session_, "main.txt"));
}

TEST_F(ScreensE2eTest, CreateDirectoryDialogThenTheTreeWithTheNewDirectory) {
    SendKeys(session_, {"F7"});
    ASSERT_TRUE(ShowsScreen(session_, "create_dialog.txt"));
    SendText(session_, "new");
    ASSERT_TRUE(ShowsScreen(session_, "create_typed.txt"));
    SendKeys(session_, {"Enter"});
    // The new directory comes first under the root, the cursor on it.
    EXPECT_TRUE(ShowsScreen(session_, "created.txt"));
    EXPECT_TRUE(PathExists(drive_ + "/new"));
}

}  // namespace
