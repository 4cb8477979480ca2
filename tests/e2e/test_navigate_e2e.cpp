// The navigator in tmux: start on a fixture tree, move, type, Enter, and
// the shell function leaves bash in the chosen directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/tmux.h"

namespace {

class NavigateE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        work_ = MakeTempDir();
        for (const char* d : {"/docs", "/docs/old", "/games", "/games/chess", "/music",
                              "/projects", "/projects/ztr"})
            ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
        session_ = StartTmux("bash --norc --noprofile -i", 25,
                             {"ZTR_BIN=" + ShellQuote(ZTR_BINARY), "PS1='$ '",
                              "ZTR_DRIVES=" + ShellQuote("C=" + drive_)});
        SendText(session_, "source " +
                               ShellQuote(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.bash") +
                               "; cd " + ShellQuote(drive_ + "/games") + "\n");
    }
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(drive_);
        RemoveTree(work_);
    }
    // Runs the shell function, then records its exit code and directory.
    void StartZtr() {
        SendText(session_, "ztr; echo \"[rc $?] $PWD\"\n");
        ASSERT_TRUE(WaitForText(session_, "Tovi Change Directory")) << CapturePane(session_);
    }
    std::string drive_, work_;
    TmuxSession session_;
};

TEST_F(NavigateE2eTest, MoveTypeAndEnterLeaveTheShellThere) {
    StartZtr();
    std::string screen = CapturePane(session_);
    // The cursor starts on the start directory; the tree is drawn.
    EXPECT_NE(screen.find("GAMES"), std::string::npos) << screen;
    EXPECT_NE(screen.find("CHESS"), std::string::npos) << screen;
    SendKeys(session_, {"Down", "Down"});
    SendText(session_, "zt");
    ASSERT_TRUE(WaitForText(session_, "Speed Search: ZT")) << CapturePane(session_);
    SendKeys(session_, {"Enter"});
    ASSERT_TRUE(WaitForText(session_, "[rc 0] " + drive_ + "/projects/ztr")) << CapturePane(session_);
}

TEST_F(NavigateE2eTest, EscLeavesTheShellWhereItWas) {
    StartZtr();
    SendKeys(session_, {"Up", "Right"});
    // Esc comes once the cursor bar, on black, has left the start
    // directory for OLD.
    ASSERT_TRUE(WaitForBackground(session_, "OLD", 40)) << CapturePane(session_);
    SendKeys(session_, {"Escape"});
    ASSERT_TRUE(WaitForText(session_, "[rc 1] " + drive_ + "/games")) << CapturePane(session_);
}

}  // namespace
