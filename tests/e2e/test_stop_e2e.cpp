// The real program under an interactive bash in tmux: Ctrl+Z and SIGTSTP
// hand the terminal back as it was, fg brings the screen back whole; the
// terminal's title and the mouse reports are set while it runs and undone
// when it ends, and neither is touched when switched off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <deque>
#include <string>
#include <vector>

#include "e2e/tmux.h"

namespace {

const char kShellTitle[] = "SHELL TITLE";

std::string PaneValue(const TmuxSession& s, const std::string& name) {
    std::string v = RunCommand("tmux -S " + ShellQuote(s.socket) + " display -p '#{" + name + "}'");
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
}

// "alternate mouse-any mouse-sgr title" of the pane.
std::string Modes(const TmuxSession& s) {
    return PaneValue(s, "alternate_on") + " " + PaneValue(s, "mouse_any_flag") + " " +
           PaneValue(s, "mouse_sgr_flag") + " " + PaneValue(s, "pane_title");
}

// Times the pattern occurs in text.
int Count(const std::string& text, const std::string& pattern) {
    int n = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) ++n;
    return n;
}

class StopE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        for (const char* d : {"/alpha", "/beta"}) ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
    }
    void TearDown() override {
        for (TmuxSession& s : sessions_) KillTmux(s);
        RemoveTree(drive_);
    }
    // An interactive bash (job control on) whose output is logged to
    // s.dir/output, the pane titled kShellTitle.
    TmuxSession& StartShell(const std::vector<std::string>& environment = {}) {
        std::vector<std::string> env = {"PS1='$ '", "ZTR_DRIVES=" + ShellQuote("C=" + drive_)};
        env.insert(env.end(), environment.begin(), environment.end());
        sessions_.push_back(StartTmux("bash --norc --noprofile -i", 25, env));
        TmuxSession& s = sessions_.back();
        LogPaneOutput(s, s.dir + "/output");
        SendText(s, "printf '\\033]2;" + std::string(kShellTitle) + "\\007'; cd " + ShellQuote(drive_) +
                        "; stty -g > " + ShellQuote(s.dir + "/before") + "\n");
        EXPECT_TRUE(WaitUntil(5000, [&] { return PaneValue(s, "pane_title") == kShellTitle; }));
        return s;
    }
    // Starts the program from the shell; its pid is in s.dir/pid.  Its
    // exit code follows "[rc", also when it stops (148).
    static void StartZtr(TmuxSession& s) {
        SendText(s, "sh -c 'echo $$ > " + s.dir + "/pid; exec \"$0\"' " + ShellQuote(ZTR_BINARY) +
                        "; echo \"[rc $?]\"\n");
        ASSERT_TRUE(WaitForText(s, "Tovi Change Directory")) << CapturePane(s);
        ASSERT_TRUE(WaitForFile(s.dir + "/pid"));
    }
    static pid_t Pid(const TmuxSession& s) { return std::stoi(ReadHostFile(s.dir + "/pid")); }
    // The shell's terminal modes now, as stty -g prints them.
    static std::string ShellModes(const TmuxSession& s, const std::string& name) {
        const std::string path = s.dir + "/" + name;
        SendText(s, "stty -g > " + ShellQuote(path) + ".new; mv " + ShellQuote(path) + ".new " +
                        ShellQuote(path) + "\n");
        WaitForFile(path);
        return ReadHostFile(path);
    }
    std::string TitleOf(const std::string& relative) const { return "ztr: " + drive_ + relative; }

    std::string drive_;
    std::deque<TmuxSession> sessions_;
};

// Ctrl+Z, or SIGTSTP from elsewhere, on the main screen, in a dialog and
// in a menu: the shell gets the terminal as it was; fg shows the very same
// screen, which still answers keys.
TEST_F(StopE2eTest, StopHandsTheTerminalBackAndFgRedrawsTheScreen) {
    struct Where {
        const char* what;
        std::vector<std::string> keys;  // from the main screen
        const char* shows;              // what they open ("": nothing)
    };
    const Where places[] = {
        {"main screen", {}, ""},
        {"dialog", {"F2"}, "Do you wish to rescan drive C:?"},
        {"menu", {"M-d"}, "Change Disk"},
    };
    for (const Where& where : places) {
        for (bool bySignal : {false, true}) {
            SCOPED_TRACE(std::string(where.what) + (bySignal ? ", SIGTSTP" : ", Ctrl+Z"));
            TmuxSession& s = StartShell();
            StartZtr(s);
            if (HasFatalFailure()) return;
            SendKeys(s, {"Right"});
            ASSERT_TRUE(WaitUntil(5000, [&] { return Modes(s) == "1 1 1 " + TitleOf("/alpha"); }))
                << Modes(s);
            if (*where.shows) {
                SendKeys(s, where.keys);
                ASSERT_TRUE(WaitForText(s, where.shows)) << CapturePane(s);
            }
            ASSERT_TRUE(WaitForClockTick(s)) << CapturePane(s);
            const std::string before = StableScreen(s);

            if (bySignal)
                kill(Pid(s), SIGTSTP);
            else
                SendKeys(s, {"C-z"});
            ASSERT_TRUE(WaitForText(s, "Stopped")) << CapturePane(s);
            EXPECT_EQ(Modes(s), "0 0 0 " + std::string(kShellTitle));
            EXPECT_EQ(PaneValue(s, "cursor_flag"), "1");
            EXPECT_EQ(ShellModes(s, "stopped"), ReadHostFile(s.dir + "/before"));

            // Whatever the shell wrote meanwhile, the program's screen comes
            // back whole.
            SendText(s, "clear; seq 40; fg; echo \"[rc $?]\"\n");
            EXPECT_TRUE(WaitUntil(5000, [&] { return StableScreen(s) == before; }, 30))
                << "before:\n" << before << "after:\n" << StableScreen(s);
            EXPECT_TRUE(WaitUntil(5000, [&] { return Modes(s) == "1 1 1 " + TitleOf("/alpha"); }))
                << Modes(s);
            if (*where.shows) {
                SendKeys(s, {"Escape"});
                ASSERT_TRUE(WaitForScreen(s, where.shows, false)) << CapturePane(s);
            }
            SendKeys(s, {"Enter"});
            ASSERT_TRUE(WaitForText(s, "[rc 0]")) << CapturePane(s);
            EXPECT_EQ(Modes(s), "0 0 0 " + std::string(kShellTitle));
            EXPECT_EQ(ShellModes(s, "after"), ReadHostFile(s.dir + "/before"));
            KillTmux(s);
        }
    }
}

// A shell without job control could never bring the program back: Ctrl+Z
// is a key like any other there.
TEST_F(StopE2eTest, WithoutJobControlCtrlZDoesNotStop) {
    sessions_.push_back(StartTmux("cd " + ShellQuote(drive_) + " && sh -c 'echo $$ > pid-file; exec \"$0\"' " +
                                      ShellQuote(ZTR_BINARY) + "; echo \"[rc $?]\"",
                                  25, {"ZTR_DRIVES=" + ShellQuote("C=" + drive_)}));
    TmuxSession& s = sessions_.back();
    ASSERT_TRUE(WaitForText(s, "Tovi Change Directory")) << CapturePane(s);
    ASSERT_TRUE(WaitForFile(drive_ + "/pid-file"));
    const pid_t pid = std::stoi(ReadHostFile(drive_ + "/pid-file"));
    SendKeys(s, {"C-z", "Right"});
    // The key after it is taken: the program runs on.
    ASSERT_TRUE(WaitUntil(5000, [&] { return PaneValue(s, "pane_title") == TitleOf("/alpha"); }))
        << PaneValue(s, "pane_title");
    const std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_EQ(stat.substr(stat.rfind(')') + 2, 1), "S") << stat;
    EXPECT_EQ(PaneValue(s, "alternate_on"), "1");
    SendKeys(s, {"Enter"});
    EXPECT_TRUE(WaitForText(s, "[rc 0]")) << CapturePane(s);
}

// What the program writes: the title pushed, set once per resting cursor
// and popped; the mouse reports on and off; nothing of either when
// switched off.
TEST_F(StopE2eTest, TitleAndMouseModesAreWrittenAndUndone) {
    const std::string push = "\x1b[22;0t", pop = "\x1b[23;0t";
    const std::string mouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    const std::string mouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        bool title, mouse;
    };
    const Case cases[] = {
        {"both on", {}, true, true},
        {"ZTR_TITLE=0", {"ZTR_TITLE=0"}, false, true},
        {"ZTR_MOUSE=0", {"ZTR_MOUSE=0"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TmuxSession& s = StartShell(c.environment);
        StartZtr(s);
        if (HasFatalFailure()) return;
        SendKeys(s, {"Right"});
        const std::string expected = std::string(c.mouse ? "1 1 1 " : "1 0 0 ") +
                                     (c.title ? TitleOf("/alpha") : std::string(kShellTitle));
        ASSERT_TRUE(WaitUntil(5000, [&] { return Modes(s) == expected; })) << Modes(s);
        // Resting for a while (the clock ticks) sends no title again.
        ASSERT_TRUE(WaitForClockTick(s)) << CapturePane(s);
        SendKeys(s, {"Enter"});
        ASSERT_TRUE(WaitForText(s, "[rc 0]")) << CapturePane(s);
        EXPECT_EQ(Modes(s), "0 0 0 " + std::string(kShellTitle));

        const std::string out = ReadHostFile(s.dir + "/output");
        const std::string atRoot = "\x1b]2;" + TitleOf("") + "\a";
        const std::string atAlpha = "\x1b]2;" + TitleOf("/alpha") + "\a";
        if (c.title) {
            EXPECT_EQ(Count(out, push), 1);
            EXPECT_EQ(Count(out, pop), 1);
            EXPECT_EQ(Count(out, atAlpha), 1);
            EXPECT_LT(out.find(push), out.find(atAlpha));
            EXPECT_LT(out.find(atAlpha), out.find(pop));
            // The root's title may come before the arrow or not at all.
            EXPECT_LE(Count(out, atRoot), 1);
        } else {
            EXPECT_EQ(Count(out, push) + Count(out, pop) + Count(out, "\x1b]2;ztr"), 0)
                << testing::PrintToString(out);
        }
        EXPECT_EQ(Count(out, mouseOn), c.mouse ? 1 : 0);
        EXPECT_EQ(Count(out, mouseOff), c.mouse ? 1 : 0);
        if (c.mouse) {
            EXPECT_LT(out.find(mouseOn), out.find(mouseOff));
        }
        KillTmux(s);
    }
}

}  // namespace
