// Signals and changes of size reaching the real program in tmux: whatever
// it was doing, the terminal comes back as it was, and a window made small
// and large again shows the screen it showed before.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>

#include "e2e/tmux.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Tmux(const TmuxSession& s, const std::string& args) {
    return RunCommand("tmux -S " + ShellQuote(s.socket) + " " + args + " 2>/dev/null");
}

// A pane value such as alternate_on or cursor_flag.
std::string PaneValue(const TmuxSession& s, const std::string& name) {
    std::string v = Tmux(s, "display -p '#{" + name + "}'");
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
}

void ResizeWindow(const TmuxSession& s, int columns, int rows) {
    Tmux(s, "resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// The state letter of a process ('T' stopped, 'Z' zombie); 0 when gone.
char ProcessState(pid_t pid) {
    std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) return 0;
    return stat[paren + 2];
}

// "taskset -c A,B ": two processors at most, so a scan of the big tree
// lasts long enough to be caught even on a machine with many.
std::string FewProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
    std::string list;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            list += (taken++ ? "," : "") + std::to_string(cpu);
        }
    return "taskset -c " + list + " ";
}

enum class State { kScanning, kDialog, kMainScreen, kFileList, kHelp };

// One run of the program in its own tmux server.
struct ZtrRun {
    TmuxSession session;
    std::string work;  // before/after terminal modes, pid
    pid_t pid = 0;
};

// A tree of some 50,000 directories, made once for the process: scanning
// it takes a while.
const std::string& BigTree() {
    static std::string root;
    if (!root.empty()) return root;
    root = MakeTempDir();
    for (int a = 0; a < 40; ++a) {
        std::string da = root + "/d" + std::to_string(a);
        mkdir(da.c_str(), 0755);
        for (int b = 0; b < 40; ++b) {
            std::string db = da + "/e" + std::to_string(b);
            mkdir(db.c_str(), 0755);
            for (int c = 0; c < 30; ++c) mkdir((db + "/f" + std::to_string(c)).c_str(), 0755);
        }
    }
    std::atexit([] { RunCommand("rm -rf " + ShellQuote(root)); });
    return root;
}

class TerminalE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        for (const char* d : {"/alpha", "/beta"})
            ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
        // ALPHA's description is too long for its row, so it scrolls;
        // BETA's stands still.
        std::ofstream(drive_ + "/descript.ion")
            << "alpha A description far too long for one row of the screen, so the line "
               "scrolls along while the keyboard is idle\r\n"
            << "beta Stands still\r\n";
        std::ofstream(drive_ + "/beta/notes.txt") << "some notes";
        std::ofstream(drive_ + "/beta/run.sh") << "echo hi";
    }
    void TearDown() override {
        for (ZtrRun& r : runs_) {
            KillTmux(r.session);
            RemoveTree(r.work);
        }
        RemoveTree(drive_);
    }

    // Starts the program on a drive from a directory.  The shell titles the
    // pane, prints a line and records the terminal modes before and after; setup runs
    // in the program's own shell before it, wrapper runs it, after follows
    // its end, term is the terminal type.
    ZtrRun& Start(const std::string& drive, const std::string& from, const std::string& wrapper = "",
                  const std::string& setup = "", const std::string& after = "",
                  const std::string& term = "") {
        runs_.emplace_back();
        ZtrRun& r = runs_.back();
        r.work = MakeTempDir();
        std::string w = ShellQuote(r.work);
        std::string cmd = "cd " + ShellQuote(from) +
                          " && printf '\\033]2;SHELL TITLE\\007' && echo 'SHELL WAS HERE' && stty -g > " + w +
                          "/before; ulimit -c 0; sh -c '" + setup + "echo $$ > " + r.work +
                          "/pid; exec " + wrapper + "\"$0\"' " + ShellQuote(ZTR_BINARY) + "; rc=$?" +
                          after + "; stty -g > " + w + "/after; echo \"[rc $rc]\"";
        std::vector<std::string> environment = {"ZTR_DRIVES=" + ShellQuote("C=" + drive)};
        if (!term.empty()) environment.push_back("TERM=" + term);
        r.session = StartTmux(cmd, 25, environment);
        return r;
    }
    static bool FindPid(ZtrRun& r) {
        return WaitUntil(5000, [&] {
            std::string text = ReadHostFile(r.work + "/pid");
            if (text.empty() || text.back() != '\n') return false;
            r.pid = std::stoi(text);
            return true;
        });
    }
    // Starts a run for a state: a scan of the big tree, or the small drive.
    ZtrRun& StartIn(State state) {
        if (state == State::kScanning) {
            return Start(BigTree(), BigTree(), FewProcessors());
        }
        return Start(drive_, drive_ + (state == State::kMainScreen ? "/alpha" : "/beta"));
    }
    // Waits for the state; a scan is stopped (SIGSTOP) once it is seen, so
    // it is still going on when the signal comes.
    static void Reach(ZtrRun& r, State state) {
        ASSERT_TRUE(FindPid(r));
        if (state == State::kScanning) {
            ASSERT_TRUE(WaitUntil(5000, [&] {
                return CapturePane(r.session).find("Scanning directories") != std::string::npos;
            })) << CapturePane(r.session);
            EXPECT_EQ(MouseFlags(r), "1 1");
            kill(r.pid, SIGSTOP);
            ASSERT_TRUE(WaitUntil(2000, [&] { return ProcessState(r.pid) == 'T'; }));
            ASSERT_FALSE(PathExists(BigTree() + "/treeinfo.ztr")) << "the scan ended before it was caught";
            return;
        }
        ASSERT_TRUE(WaitForText(r.session, "Tovi Change Directory")) << CapturePane(r.session);
        switch (state) {
            case State::kDialog:
                SendKeys(r.session, {"F2"});
                ASSERT_TRUE(WaitForText(r.session, "Do you wish to rescan drive C:?"))
                    << CapturePane(r.session);
                break;
            case State::kFileList:
                SendKeys(r.session, {"F4"});
                ASSERT_TRUE(WaitForText(r.session, "NOTES.TXT")) << CapturePane(r.session);
                break;
            case State::kHelp:
                SendKeys(r.session, {"F1"});
                ASSERT_TRUE(WaitForText(r.session, " Help ")) << CapturePane(r.session);
                break;
            case State::kMainScreen:
                ASSERT_TRUE(WaitForText(r.session, ":  >>  ")) << CapturePane(r.session);
                break;
            default:
                break;
        }
        // The full screen has the mouse reports on; the cursor resting on
        // the main screen titles the pane.
        EXPECT_EQ(MouseFlags(r), "1 1");
        if (state == State::kMainScreen) {
            EXPECT_TRUE(WaitUntil(5000, [&] {
                return PaneValue(r.session, "pane_title").starts_with("ztr: /");
            })) << PaneValue(r.session, "pane_title");
        }
    }
    // "mouse_any_flag mouse_sgr_flag" of the pane.
    static std::string MouseFlags(const ZtrRun& r) {
        return PaneValue(r.session, "mouse_any_flag") + " " + PaneValue(r.session, "mouse_sgr_flag");
    }
    // The description row of ALPHA scrolls: waits until it has moved.
    static void WaitForTicker(ZtrRun& r) {
        ASSERT_TRUE(WaitForText(r.session, "alpha:  >>  ")) << CapturePane(r.session);
        std::string first = CapturePane(r.session);
        ASSERT_TRUE(WaitUntil(5000, [&] { return CapturePane(r.session) != first; }));
    }
    // The terminal as the shell had it before the program started.
    static void ExpectTerminalRestored(ZtrRun& r, int sig) {
        ASSERT_TRUE(WaitForText(r.session, "[rc ")) << strsignal(sig) << "\n" << CapturePane(r.session);
        std::string screen = CapturePane(r.session);
        EXPECT_NE(screen.find("[rc " + std::to_string(128 + sig) + "]"), std::string::npos)
            << strsignal(sig) << "\n" << screen;
        EXPECT_EQ(ReadHostFile(r.work + "/before"), ReadHostFile(r.work + "/after")) << strsignal(sig);
        EXPECT_NE(screen.find("SHELL WAS HERE"), std::string::npos) << strsignal(sig) << "\n" << screen;
        EXPECT_EQ(PaneValue(r.session, "alternate_on"), "0") << strsignal(sig);
        EXPECT_EQ(PaneValue(r.session, "cursor_flag"), "1") << strsignal(sig);
        EXPECT_EQ(MouseFlags(r), "0 0") << strsignal(sig);
        EXPECT_EQ(PaneValue(r.session, "pane_title"), "SHELL TITLE") << strsignal(sig);
        // Nothing the shell printed (before or after) is in colour.
        std::string colours = CapturePane(r.session, true);
        EXPECT_EQ(colours.find('\x1b'), std::string::npos) << strsignal(sig) << "\n" << colours;
    }

    std::string drive_;
    std::deque<ZtrRun> runs_;
};

// Asked to end, the window closed, Ctrl+C and Ctrl+\ from elsewhere, and
// crashes: a failed check, a bad pointer, a trap instruction.
const int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGILL};

// Every signal in one state, the runs side by side.
class SignalE2eTest : public TerminalE2eTest, public ::testing::WithParamInterface<State> {};

TEST_P(SignalE2eTest, EachSignalLeavesTheTerminalAsItWas) {
    const State state = GetParam();
    std::vector<ZtrRun*> runs;
    for (int sig : kSignals) {
        (void)sig;
        runs.push_back(&StartIn(state));
        // A scan is caught before the next one starts; the others wait
        // side by side.
        if (state == State::kScanning) Reach(*runs.back(), state);
        if (HasFatalFailure()) return;
    }
    for (ZtrRun* r : runs) {
        if (state != State::kScanning) Reach(*r, state);
        if (state == State::kMainScreen) WaitForTicker(*r);
        if (HasFatalFailure()) return;
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        kill(runs[i]->pid, kSignals[i]);
        if (state == State::kScanning) kill(runs[i]->pid, SIGCONT);
    }
    for (size_t i = 0; i < runs.size(); ++i) ExpectTerminalRestored(*runs[i], kSignals[i]);
    if (state == State::kScanning) {
        EXPECT_FALSE(PathExists(BigTree() + "/treeinfo.ztr"));
    }
}

INSTANTIATE_TEST_SUITE_P(States, SignalE2eTest,
                         ::testing::Values(State::kScanning, State::kDialog, State::kMainScreen),
                         [](const ::testing::TestParamInfo<State>& info) {
                             switch (info.param) {
                                 case State::kScanning: return std::string("Scanning");
                                 case State::kDialog: return std::string("InADialog");
                                 default: return std::string("OnTheMainScreen");
                             }
                         });

// A terminal type without an alternate screen keeps what the program drew,
// but the colours are reset: the shell's screen, cleared and written after
// the program, is in the terminal's own colours.
TEST_F(TerminalE2eTest, WithoutAnAlternateScreenTheColoursAreResetToo) {
    ZtrRun& r = Start(drive_, drive_ + "/beta", "", "", "; printf '\\033[H\\033[2J'", "linux");
    Reach(r, State::kDialog);
    if (HasFatalFailure()) return;
    kill(r.pid, SIGTERM);
    ASSERT_TRUE(WaitForText(r.session, "[rc 143]")) << CapturePane(r.session);
    EXPECT_EQ(ReadHostFile(r.work + "/before"), ReadHostFile(r.work + "/after"));
    EXPECT_EQ(PaneValue(r.session, "cursor_flag"), "1");
    std::string colours = CapturePane(r.session, true);
    EXPECT_EQ(colours.find('\x1b'), std::string::npos) << colours;
}

// Without an alternate screen the program's last screen is cleared before
// the shell gets the terminal back, however the program ends.
TEST_F(TerminalE2eTest, WithoutAnAlternateScreenTheProgramsScreenIsCleared) {
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Enter");
        ZtrRun& r = Start(drive_, drive_ + "/beta", "", "", "", "linux");
        ASSERT_TRUE(FindPid(r));
        ASSERT_TRUE(WaitForText(r.session, "Tovi Change Directory")) << CapturePane(r.session);
        if (bySignal)
            kill(r.pid, SIGTERM);
        else
            SendKeys(r.session, {"Enter"});
        ASSERT_TRUE(WaitForText(r.session, "[rc ")) << CapturePane(r.session);
        std::string screen = CapturePane(r.session);
        EXPECT_EQ(screen.find("Tovi Change Directory"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Speed Search"), std::string::npos) << screen;
        // The shell goes on from the top (after sh's own "Terminated").
        EXPECT_LT(screen.find("[rc "), 20u) << screen;
    }
}

// The file list made taller and shorter while it is open: its box and page
// follow, over the main screen laid out for each size.
TEST_F(TerminalE2eTest, FileListFollowsTheWindowsSize) {
    ZtrRun& r = Start(drive_, drive_ + "/beta");
    Reach(r, State::kFileList);
    if (HasFatalFailure()) return;
    // Row n (from 1) of the pane.
    auto row = [&r](int n) {
        std::string screen = CapturePane(r.session);
        size_t at = 0;
        for (int i = 1; i < n && at != std::string::npos; ++i) {
            at = screen.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) return std::string();
        return screen.substr(at, screen.find('\n', at) - at);
    };
    const std::string bottomLeft = "\u255a";  // the box's bottom-left corner
    struct Size {
        int rows;
        int oldBottom;
    };
    for (const Size& size : {Size{35, 20}, Size{24, 30}}) {
        ResizeWindow(r.session, 80, size.rows);
        const int bottom = size.rows - 5;
        EXPECT_TRUE(WaitUntil(5000, [&] {
            return row(bottom).find(bottomLeft) != std::string::npos &&
                   row(size.oldBottom).find(bottomLeft) == std::string::npos &&
                   row(size.rows).find("Label") != std::string::npos &&
                   row(size.rows - 1).find("Speed Search") != std::string::npos &&
                   row(1).find("Tovi Change Directory") != std::string::npos &&
                   row(8).find("NOTES.TXT") != std::string::npos;
        })) << size.rows << " rows:\n" << CapturePane(r.session);
    }
}

// The terminal goes away (the window is closed): the program ends, also
// when it was told to ignore the hang-up (nohup).
TEST_F(TerminalE2eTest, ClosedWindowEndsTheProgram) {
    for (bool ignoreHangUp : {false, true}) {
        ZtrRun& r = Start(drive_, drive_ + "/alpha", "", ignoreHangUp ? "trap \"\" HUP; " : "");
        Reach(r, State::kMainScreen);
        if (HasFatalFailure()) return;
        Tmux(r.session, "kill-server");
        EXPECT_TRUE(WaitUntil(3000, [&] {
            char s = ProcessState(r.pid);
            return s == 0 || s == 'Z';
        })) << (ignoreHangUp ? "hang-up ignored" : "hang-up");
        if (ProcessState(r.pid) != 0 && ProcessState(r.pid) != 'Z') kill(r.pid, SIGKILL);
    }
}

// Made small, the window shows the request for a larger one; made large
// again, it shows what it showed before, wherever the program was.
TEST_F(TerminalE2eTest, SmallWindowAndBackRedrawsTheScreen) {
    for (State state : {State::kMainScreen, State::kDialog, State::kFileList, State::kHelp}) {
        SCOPED_TRACE(static_cast<int>(state));
        ZtrRun& r = Start(drive_, drive_ + "/beta");
        Reach(r, state);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitForClockTick(r.session)) << CapturePane(r.session);
        std::string before = StableScreen(r.session);
        ResizeWindow(r.session, 60, 15);
        EXPECT_TRUE(WaitForText(r.session, "Please make this window at least 80 x 24"))
            << CapturePane(r.session);
        ResizeWindow(r.session, 80, 25);
        EXPECT_TRUE(WaitUntil(3000, [&] { return StableScreen(r.session) == before; }))
            << "before:\n" << before << "after:\n" << StableScreen(r.session);
        EXPECT_NE(ProcessState(r.pid), 0);
    }
}

// The window changes size while the drive is scanned: the scan ends, and
// the screen is the one a start without the resize shows.
TEST_F(TerminalE2eTest, SmallWindowDuringAScanRedrawsTheScreen) {
    ZtrRun& r = Start(BigTree(), BigTree(), FewProcessors());
    Reach(r, State::kScanning);
    if (HasFatalFailure()) return;
    ResizeWindow(r.session, 60, 15);
    kill(r.pid, SIGCONT);
    EXPECT_TRUE(WaitForText(r.session, "Please make this window at least 80 x 24"))
        << CapturePane(r.session);
    ResizeWindow(r.session, 80, 25);
    ASSERT_TRUE(WaitUntil(10000, [&] { return PathExists(BigTree() + "/treeinfo.ztr"); }));
    ZtrRun& fresh = Start(BigTree(), BigTree());
    ASSERT_TRUE(WaitForText(fresh.session, "Tovi Change Directory"));
    ASSERT_TRUE(WaitForClockTick(fresh.session)) << CapturePane(fresh.session);
    std::string expected = StableScreen(fresh.session);
    EXPECT_TRUE(WaitUntil(3000, [&] { return StableScreen(r.session) == expected; }))
        << "expected:\n" << expected << "got:\n" << StableScreen(r.session);
    unlink((BigTree() + "/treeinfo.ztr").c_str());
}

}  // namespace
