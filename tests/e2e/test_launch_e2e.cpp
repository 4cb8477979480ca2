// Ctrl+Enter on a directory with a program: the real binary hands it to the
// shell function, which runs it there and starts the navigator again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "e2e/tmux.h"

namespace {

// Starts an interactive bash whose output is logged to s.dir/output.
TmuxSession StartShell(const std::string& drive) {
    TmuxSession s = StartTmux("bash --norc --noprofile -i", 25,
                              {"ZTR_BIN=" + ShellQuote(ZTR_BINARY), "PS1='$ '",
                               "ZTR_DRIVES=" + ShellQuote("C=" + drive)});
    LogPaneOutput(s, s.dir + "/output");
    return s;
}

// Waits for the main screen of the navigator's run-th start.  Each start
// opens the alternate screen once; tmux has drawn all output up to what it
// logged, so the title shown after that is this run's, not one an earlier
// run left there.
bool WaitForRun(const TmuxSession& s, int run) {
    const std::string opens = "\x1b[?1049h";
    bool opened = WaitUntil(5000, [&] {
        const std::string output = ReadHostFile(s.dir + "/output");
        int n = 0;
        for (size_t at = output.find(opens); at != std::string::npos; at = output.find(opens, at + 1)) ++n;
        return n >= run;
    }, 20);
    return opened && WaitForText(s, "Tovi Change Directory");
}

TEST(LaunchE2eTest, ShellRunsTheDirectoryProgramAndComesBack) {
    std::string drive = MakeTempDir();
    std::string tools = drive + "/tools";
    ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
    {
        // Program, parameters, pause option (2: never), shell option (0).
        std::ofstream def(tools + "/ztrexe.dat", std::ios::binary);
        def << "touch\r\nran marker\r\n2\r\n0\r\n";
    }
    TmuxSession s = StartShell(drive);
    SendText(s, "source " + ShellQuote(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.bash") + "; cd " +
                    ShellQuote(tools) + "; ztr; echo \"[rc $?] $PWD\"\n");
    ASSERT_TRUE(WaitForText(s, "Tovi Change Directory")) << CapturePane(s);
    SendKeys(s, {"C-j"});
    // The program ran in the directory, split on blanks: two files.
    EXPECT_TRUE(WaitForFile(tools + "/marker")) << CapturePane(s);
    EXPECT_TRUE(PathExists(tools + "/ran")) << CapturePane(s);
    // The navigator is back; Esc ends the loop in the program's directory.
    ASSERT_TRUE(WaitForRun(s, 2)) << CapturePane(s);
    SendKeys(s, {"Escape"});
    EXPECT_TRUE(WaitForText(s, "[rc 1] " + tools)) << CapturePane(s);
    KillTmux(s);
    RemoveTree(drive);
}

// A directory the program cannot write keeps its program in DIREXE.ZTR of
// the data directory; Ctrl+Enter copies the record into CDEXE.TMP, and the
// shell function asks first when DIREXE.ZTR is not the user's alone.
TEST(LaunchE2eTest, ARecordOthersMayChangeRunsOnlyAfterYes) {
    struct Case {
        mode_t mode;
        std::string answer;  // empty: runs without a question
    };
    const Case cases[] = {{0644, ""}, {0646, "n"}, {0664, "y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " answer '" + c.answer + "'");
        std::string drive = MakeTempDir();
        std::string tools = drive + "/tools";
        ASSERT_EQ(mkdir(tools.c_str(), 0555), 0);
        TmuxSession s = StartShell(drive);
        const std::string records = s.dir + "/home/.local/share/ztr/direxe.ztr";
        SendText(s, "source " + ShellQuote(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.bash") + "; cd " +
                        ShellQuote(tools) + "; ztr; echo \"[rc $?] $PWD\"\n");
        ASSERT_TRUE(WaitForText(s, "C:\\TOOLS")) << CapturePane(s);
        SendKeys(s, {"M-e"});
        ASSERT_TRUE(WaitForText(s, "Program parameters:")) << CapturePane(s);
        SendText(s, "touch\rran marker\r");
        // Each option loop takes the keys typed ahead as one: one key each.
        ASSERT_TRUE(WaitForText(s, "Press SPACE to change option")) << CapturePane(s);
        SendKeys(s, {"Enter"});
        ASSERT_TRUE(WaitForText(s, "Execution under command shell")) << CapturePane(s);
        SendKeys(s, {"Enter"});
        ASSERT_TRUE(WaitForFile(records)) << CapturePane(s);
        ASSERT_EQ(chmod(records.c_str(), c.mode), 0);
        ASSERT_EQ(chmod(tools.c_str(), 0755), 0);  // room for what the program makes
        SendKeys(s, {"C-j"});
        if (!c.answer.empty()) {
            ASSERT_TRUE(WaitForText(s, "Run it? [y/N]")) << CapturePane(s);
            EXPECT_NE(CapturePane(s).find("direxe.ztr is not yours"), std::string::npos) << CapturePane(s);
            SendText(s, c.answer + "\n");
        }
        if (c.answer == "n") {
            EXPECT_TRUE(WaitForText(s, "[rc 3] " + tools)) << CapturePane(s);
            EXPECT_FALSE(WaitForFile(tools + "/marker", 0));
        } else {
            EXPECT_TRUE(WaitForFile(tools + "/marker")) << CapturePane(s);
            EXPECT_TRUE(WaitForFile(tools + "/ran")) << CapturePane(s);
            ASSERT_TRUE(WaitForRun(s, 2)) << CapturePane(s);
            SendKeys(s, {"Escape"});
            EXPECT_TRUE(WaitForText(s, "[rc 1] " + tools)) << CapturePane(s);
        }
        KillTmux(s);
        RemoveTree(drive);
    }
}

}  // namespace
