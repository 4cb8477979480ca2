// The real binary in tmux: start on a fixture tree, the terminal restored,
// and the shell following the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "e2e/tmux.h"

namespace {

// Drives the program from a shell in a tmux pane and judges it by what it leaves behind: the
// stored tree, the exit code echoed on the screen, the hand-off file and the terminal modes. The
// fixture builds a small drive and a scratch directory, and StartZtr wraps the run so that the
// shell records modes and exit code around it. Tests wait for text or files before they send keys
// or signals, because the pane runs on its own clock. Two tests leave StartZtr aside: one runs the
// program without a terminal, one puts a script in its place.
class E2eTest : public ::testing::Test {
protected:
    // The scratch directory lies outside the drive, so the files kept there never turn up in the
    // scanned tree. With the root, the three directories make four tree records.
    void SetUp() override {
        drive_ = MakeTempDir();
        work_ = MakeTempDir();
        for (const char* d : {"/alpha", "/alpha/inner", "/beta"})
            ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
    }
    // The session goes first, so that nothing in it still writes to the directories being removed.
    // This also runs when SetUp or a test stops before a session was started.
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(drive_);
        RemoveTree(work_);
    }
    // Runs ztr from directory `from`, recording the terminal modes before
    // and after and the exit code.
    void StartZtr(const std::string& from, const std::string& args = "") {
        std::string w = ShellQuote(work_);
        // The inner sh writes its own process id and then execs the program, which keeps that id,
        // so the pid file names the program itself. work_ stands unquoted there because the text
        // is already inside single quotes. The exit code is saved in rc before stty overwrites $?,
        // and the [rc line comes last: once it shows, the after file is complete.
        std::string cmd = "cd " + ShellQuote(from) + " && stty -g > " + w + "/before; " +
                          "ZTR_CWD_FILE=" + w + "/cwd sh -c 'echo $$ > " + work_ + "/pid; exec \"$0\" \"$@\"' " +
                          ShellQuote(ZTR_BINARY) + " " + args +
                          "; rc=$?; stty -g > " + w + "/after; echo \"[rc $rc]\"";
        session_ = StartTmux(cmd, 25, {"ZTR_DRIVES=" + ShellQuote("C=" + drive_)});
    }
    // Waits until the stored tree is there and holds bytes.
    bool WaitForStoredTree() {
        return WaitUntil(5000, [&] { return !ReadHostFile(drive_ + "/treeinfo.ztr").empty(); });
    }
    // Waits until the file holds exactly `expected`; returns what it holds.
    std::string WaitForContent(const std::string& path, const std::string& expected) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
        std::string got;
        // The shell may write the file in steps, so a first part such as "1\n" must not end the
        // wait. On a timeout the last content read goes back, and the caller's comparison shows
        // it.
        while (std::chrono::steady_clock::now() < end) {
            got = ReadHostFile(path);
            if (got == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }
    std::string drive_, work_;
    TmuxSession session_;
};

TEST_F(E2eTest, FirstStartScansStoresTheTreeAndEscEndsWhereItStarted) {
    StartZtr(drive_ + "/alpha/inner");
    ASSERT_TRUE(WaitForStoredTree()) << CapturePane(session_);
    std::string tree = ReadHostFile(drive_ + "/treeinfo.ztr");
    // Records are 17 bytes, depth-first: root at 0, ALPHA at 17, INNER at 34, BETA at 51, 68 bytes
    // in all. The literals below are split after the length byte because a hex escape would
    // swallow the A of ALPHA or the BE of BETA.
    ASSERT_EQ(tree.size(), 4u * 17);
    EXPECT_EQ(tree.substr(17, 6), std::string("\x05" "ALPHA"));
    EXPECT_EQ(tree.substr(34, 6), std::string("\x05" "INNER"));
    EXPECT_EQ(tree.substr(51, 5), std::string("\x04" "BETA"));

    ASSERT_TRUE(WaitForText(session_, "Tovi Change Directory")) << CapturePane(session_);
    SendKeys(session_, {"Escape"});
    ASSERT_TRUE(WaitForText(session_, "[rc 1]")) << CapturePane(session_);
    EXPECT_EQ(ReadHostFile(work_ + "/before"), ReadHostFile(work_ + "/after"));
    // The path ends in a NUL byte, built by count since a plain "\0" literal would append nothing.
    EXPECT_EQ(ReadHostFile(work_ + "/cwd"), drive_ + "/alpha/inner" + std::string(1, '\0'));
}

TEST_F(E2eTest, CtrlCRestoresTheTerminalAndEnds255) {
    StartZtr(drive_);
    ASSERT_TRUE(WaitForStoredTree());
    // Ctrl+C reaches the program as a key once its main screen reads them.
    ASSERT_TRUE(WaitForText(session_, "Tovi Change Directory")) << CapturePane(session_);
    SendKeys(session_, {"C-c"});
    ASSERT_TRUE(WaitForText(session_, "[rc 255]")) << CapturePane(session_);
    EXPECT_NE(CapturePane(session_).find("^C"), std::string::npos) << CapturePane(session_);
    EXPECT_EQ(ReadHostFile(work_ + "/before"), ReadHostFile(work_ + "/after"));
}

TEST_F(E2eTest, TerminationSignalRestoresTheTerminal) {
    StartZtr(drive_);
    ASSERT_TRUE(WaitForStoredTree());
    // The signal comes when the program has the terminal in its own modes.
    ASSERT_TRUE(WaitForText(session_, "Tovi Change Directory")) << CapturePane(session_);
    RunCommand("kill -TERM $(cat " + ShellQuote(work_ + "/pid") + ")");
    // Matches any exit code; the test is about the terminal modes.
    ASSERT_TRUE(WaitForText(session_, "[rc ")) << CapturePane(session_);
    EXPECT_EQ(ReadHostFile(work_ + "/before"), ReadHostFile(work_ + "/after"));
}

TEST_F(E2eTest, BadDriveTableEndsBeforeTheScreenOpens) {
    struct Case {
        std::string drives;
        std::string names;
    };
    const Case cases[] = {
        {"C=relative/path", "C=relative/path"},
        {"1=/tmp", "1=/tmp"},
        {"C=/tmp;C=/var", "C=/var"},
        {"C=/no/such/dir/anywhere", "/no/such/dir/anywhere"},
    };
    for (const Case& c : cases) {
        int status = 0;
        // The order of redirections matters: standard error takes over the captured output first,
        // then standard output is dropped, so err holds the error text alone.
        std::string err = RunCommand("ZTR_DRIVES=" + ShellQuote(c.drives) + " " +
                                         ShellQuote(ZTR_BINARY) + " </dev/null 2>&1 >/dev/null",
                                     &status);
        EXPECT_EQ(status, 1) << c.drives;
        EXPECT_NE(err.find(c.names), std::string::npos) << c.drives << ": " << err;
        // The first newline must be the last character. Empty output would pass here too, as npos
        // equals 0 - 1, but the search above has failed by then.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

TEST_F(E2eTest, DumbTerminalRefusesTheFullScreenButNotTheLineMode) {
    std::string w = ShellQuote(work_);
    std::string ztr = ShellQuote(ZTR_BINARY);
    // The after modes are taken between the two runs, so they cover the refused full screen;
    // "[line " is printed last and marks the end of both.
    std::string cmd = "cd " + ShellQuote(drive_) + " && stty -g > " + w + "/before; " +
                      "TERM=dumb " + ztr + "; echo \"[rc $?]\"; stty -g > " + w + "/after; " +
                      "TERM=dumb " + ztr + " beta; echo \"[line $?]\"";
    session_ = StartTmux(cmd, 25,
                         {"ZTR_DRIVES=" + ShellQuote("C=" + drive_), "HOME=" + w,
                          "XDG_CONFIG_HOME=" + w + "/config", "XDG_DATA_HOME=" + w + "/data"});
    ASSERT_TRUE(WaitForText(session_, "[line ")) << CapturePane(session_);
    std::string screen = CapturePane(session_);
    EXPECT_NE(screen.find("ztr: TERM is dumb"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[rc 2]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Changing to C:\\BETA\n[line 0]"), std::string::npos) << screen;
    EXPECT_EQ(ReadHostFile(work_ + "/before"), ReadHostFile(work_ + "/after"));
}

// The shell function, in an interactive bash, with a stand-in program that
// names the directory to go to.
TEST_F(E2eTest, ShellFunctionFollowsTheProgram) {
    const std::string targets[] = {"with blank", "it's \"quoted\"", "-leading-dash",
                                   "new\nline"};
    std::string fake = work_ + "/fake-ztr";
    {
        std::ofstream f(fake);
        f << "#!/bin/sh\nprintf '%s\\0' \"$TARGET\" > \"$ZTR_CWD_FILE\"\nexit 1\n";
    }
    chmod(fake.c_str(), 0755);
    session_ = StartTmux("bash --norc --noprofile -i", 25,
                         {"ZTR_BIN=" + ShellQuote(fake), "PS1='$ '"});
    SendText(session_, "source " + ShellQuote(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.bash") +
                           "\n");
    int n = 0;
    for (const std::string& t : targets) {
        std::string dir = drive_ + "/" + t;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string out = work_ + "/pwd" + std::to_string(n++);
        // The assignment before the function call reaches the script through its environment. The
        // 1 expected in the file is the script's exit code, passed on by the function.
        SendText(session_, "TARGET=" + ShellQuote(dir) + " ztr; echo $? > " + ShellQuote(out) +
                               "; pwd >> " + ShellQuote(out) + "\n");
        EXPECT_EQ(WaitForContent(out, "1\n" + dir + "\n"), "1\n" + dir + "\n")
            << t << "\n" << CapturePane(session_);
    }
    // A path that is no directory leaves the shell where it is.
    std::string out = work_ + "/pwd-missing";
    // The shell still stands in the last target, so cd / gives it a known place to stay in.
    SendText(session_, "cd / && TARGET=/no/such/dir ztr; pwd > " + ShellQuote(out) + "\n");
    EXPECT_EQ(WaitForContent(out, "/\n"), "/\n");
}

}  // namespace
