// F5 and a move in the real program: sizes on the screen, the disk after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "e2e/tmux.h"

namespace {

class CommandsE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        for (const char* d : {"/box", "/box/inner", "/dest", "/other"})
            ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
        std::ofstream(drive_ + "/box/inner/data.bin") << std::string(10000, 'x');
        session_ = StartZtrOnDrive(drive_);
        ASSERT_TRUE(WaitForText(session_, "Tovi Change Directory")) << CapturePane(session_);
    }
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(drive_);
    }
    std::string drive_;
    TmuxSession session_;
};

TEST_F(CommandsE2eTest, TreeSizeShowsTheBytesBelowTheCursor) {
    SendKeys(session_, {"Right", "F5"});
    // 10.000 bytes in files; the box reports them with thousands points.
    ASSERT_TRUE(WaitForText(session_, "10.000")) << CapturePane(session_);
    SendKeys(session_, {"Escape"});  // closes the box
    // The box acts on the last key waiting, so the next Esc must come
    // after it has gone.
    ASSERT_TRUE(WaitForScreen(session_, "10.000", false)) << CapturePane(session_);
    SendKeys(session_, {"Escape"});
    EXPECT_TRUE(WaitForText(session_, "[rc ")) << CapturePane(session_);
}

TEST_F(CommandsE2eTest, MoveTakesTheMarkedDirectoryWithItsContents) {
    // Mark BOX, go to DEST, move.
    SendKeys(session_, {"Right", "M-c", "Down"});
    // The cursor bar, on black, is on DEST once the three are done.
    ASSERT_TRUE(WaitForBackground(session_, "DEST", 40)) << CapturePane(session_);
    SendKeys(session_, {"M-m"});
    std::string moved = drive_ + "/dest/box/inner/data.bin";
    ASSERT_TRUE(WaitForFile(moved)) << CapturePane(session_);
    struct stat st;
    ASSERT_EQ(stat(moved.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 10000);
    EXPECT_NE(stat((drive_ + "/box").c_str(), &st), 0);
}

}  // namespace
