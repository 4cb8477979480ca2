// The real program keeps its tree true to the disk: what another program
// changes shows while it runs, and at the next start, with the user's
// hides kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/tmux.h"

namespace {

class FreshE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        for (const char* d : {"/docs", "/docs/old", "/games", "/games/chess", "/music"})
            ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
    }
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(drive_);
    }
    void Start() {
        KillTmux(session_);
        session_ = StartZtrOnDrive(drive_);
    }
    std::string drive_;
    TmuxSession session_;
};

TEST_F(FreshE2eTest, ADirectoryMadeByAnotherProgramShowsWhileZtrRuns) {
    Start();
    ASSERT_TRUE(WaitForText(session_, "CHESS"));
    const auto made = std::chrono::steady_clock::now();
    ASSERT_EQ(mkdir((drive_ + "/games/go").c_str(), 0755), 0);
    ASSERT_TRUE(WaitForText(session_, "GO"));
    // Within a second of the change, and some slack for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - made, std::chrono::seconds(3));
    ASSERT_EQ(rmdir((drive_ + "/docs/old").c_str()), 0);
    EXPECT_TRUE(WaitForScreen(session_, "OLD", false));
}

TEST_F(FreshE2eTest, TheNextStartShowsWhatChangedAndKeepsTheHides) {
    Start();
    ASSERT_TRUE(WaitForText(session_, "MUSIC"));
    // MUSIC hidden, the tree stored; then Esc.
    SendText(session_, "mu");
    ASSERT_TRUE(WaitForBackground(session_, "MUSIC", 40)) << CapturePane(session_);  // the cursor bar
    SendKeys(session_, {"M-h"});
    ASSERT_TRUE(WaitForScreen(session_, "MUSIC", false));
    SendKeys(session_, {"Escape"});
    ASSERT_TRUE(WaitForText(session_, "[rc 1]"));

    // Behind ztr's back.
    ASSERT_EQ(mkdir((drive_ + "/games/go").c_str(), 0755), 0);
    ASSERT_EQ(rename((drive_ + "/docs/old").c_str(), (drive_ + "/docs/older").c_str()), 0);
    Start();
    ASSERT_TRUE(WaitForText(session_, "GO"));
    EXPECT_TRUE(WaitForText(session_, "OLDER"));
    EXPECT_FALSE(WaitForText(session_, "MUSIC", 300));
}

}  // namespace
