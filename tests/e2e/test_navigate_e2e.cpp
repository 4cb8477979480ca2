// The navigator in tmux: start on a fixture tree, move, type, Enter, and
// the shell function leaves bash in the chosen directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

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

// An SGR mouse report as the terminal sends it: press (M) or release (m).
std::string Mouse(int button, int column, int row, bool press = true) {
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row) +
           (press ? "M" : "m");
}

std::string ClickAt(int column, int row) { return Mouse(0, column, row) + Mouse(0, column, row, false); }

TEST_F(NavigateE2eTest, TheMouseMovesChoosesAndOpensMenus) {
    // Row 4 holds DOCS and OLD, 5 GAMES, 6 MUSIC, 7 PROJECTS and ZTR;
    // names of level 2 start in column 8.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> keys;
        std::string ended;
    };
    const Case cases[] = {
        {"a click on a row, then Enter", ClickAt(9, 6), {"Enter"}, "[rc 0] " + drive_ + "/music"},
        {"a double click", ClickAt(10, 7) + ClickAt(10, 7), {}, "[rc 0] " + drive_ + "/projects"},
        {"the wheel, then Enter", Mouse(65, 40, 10), {"Enter"}, "[rc 0] " + drive_ + "/projects"},
        {"Disk by click, then its Exit", ClickAt(5, 2), {}, "[rc 1] " + drive_ + "/games"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendText(session_, "cd " + ShellQuote(drive_ + "/games") + "; clear\n");
        StartZtr();
        SendText(session_, c.bytes);
        if (std::string(c.what).starts_with("Disk")) {
            ASSERT_TRUE(WaitForText(session_, "Change Disk")) << CapturePane(session_);
            SendText(session_, ClickAt(10, 13));
        }
        if (!c.keys.empty()) {
            // The cursor bar, on black, has come to the directory first.
            const std::string name = c.ended.substr(c.ended.rfind('/') + 1);
            std::string upper;
            for (char ch : name) upper += char(std::toupper(static_cast<unsigned char>(ch)));
            ASSERT_TRUE(WaitForBackground(session_, upper, 40)) << CapturePane(session_);
            SendKeys(session_, c.keys);
        }
        ASSERT_TRUE(WaitForText(session_, c.ended)) << CapturePane(session_);
    }
}

}  // namespace
