// Ctrl+Enter on a directory with a program: the real binary hands it to the
// shell function, which runs it there and starts the navigator again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "e2e/tmux.h"

namespace {

TEST(LaunchE2eTest, ShellRunsTheDirectoryProgramAndComesBack) {
    std::string drive = MakeTempDir();
    std::string tools = drive + "/tools";
    ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
    {
        // Program, parameters, pause option (2: never), shell option (0).
        std::ofstream def(tools + "/ztrexe.dat", std::ios::binary);
        def << "touch\r\nran marker\r\n2\r\n0\r\n";
    }
    TmuxSession s = StartTmux("bash --norc --noprofile -i", 25,
                              {"ZTR_BIN=" + ShellQuote(ZTR_BINARY), "PS1='$ '",
                               "ZTR_DRIVES=" + ShellQuote("C=" + drive)});
    SendText(s, "source " + ShellQuote(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.bash") + "; cd " +
                    ShellQuote(tools) + "; ztr; echo \"[rc $?] $PWD\"\n");
    ASSERT_TRUE(WaitForText(s, "Tovi Change Directory")) << CapturePane(s);
    SendKeys(s, {"C-j"});
    // The program ran in the directory, split on blanks: two files.
    struct stat st;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stat((tools + "/marker").c_str(), &st) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stat((tools + "/ran").c_str(), &st), 0) << CapturePane(s);
    EXPECT_EQ(stat((tools + "/marker").c_str(), &st), 0) << CapturePane(s);
    // The navigator is back; Esc ends the loop in the program's directory.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(WaitForText(s, "Tovi Change Directory")) << CapturePane(s);
    SendKeys(s, {"Escape"});
    EXPECT_TRUE(WaitForText(s, "[rc 1] " + tools)) << CapturePane(s);
    KillTmux(s);
    RemoveTree(drive);
}

}  // namespace
