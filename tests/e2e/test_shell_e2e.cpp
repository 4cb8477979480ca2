// The shell functions in a terminal after exit codes 2 and 3: they run the
// directory's program as its definition says, pause, and open the
// navigator again. A stand-in navigator hands over a definition on its
// first run and ends with 1 on its second.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "e2e/tmux.h"

namespace {

struct Shell {
    std::string name;
    std::string start;   // an interactive shell without the user's start-up files
    std::string script;  // the integration it sources
    std::string status;  // how it names the last exit status
};

const Shell kBash{"bash", "bash --norc --noprofile -i", "shell/ztr.bash", "$?"};
const Shell kZsh{"zsh", "zsh -f -i", "shell/ztr.bash", "$?"};
const Shell kFish{"fish", "fish --no-config -i", "shell/ztr.fish", "$status"};

bool HaveShell(const Shell& shell) {
    int status = 0;
    RunCommand("command -v " + shell.name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// bash always, zsh where it is installed.
std::vector<Shell> PosixShells() {
    std::vector<Shell> shells{kBash};
    if (HaveShell(kZsh)) shells.push_back(kZsh);
    return shells;
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

class ShellLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = MakeTempDir();
        run_ = work_ + "/-run dir\nit's \"q\"";
        data_ = work_ + "/data dir";
        ASSERT_EQ(mkdir(run_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(data_.c_str(), 0755), 0);
        // A shell that globbed the parameters would find this file.
        WriteFile(run_ + "/cfoo", "", 0644);
        record_ = work_ + "/record";
        WriteFile(record_,
                  "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > " + ShellQuote(work_ + "/argv") +
                      "\n",
                  0755);
    }
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(work_);
    }
    // The stand-in navigator: the first run hands over `dir` and `definition`
    // and ends with `code`; the second stays where it is started and ends
    // with 1. Each run logs its hand-off file and its argument count.
    // `from`, when given, is a third field: the untrusted file the definition
    // was copied from.
    void WriteNavigator(int code, const std::string& definition, const std::string& dir = "",
                        const std::string& from = "") {
        std::string w = work_ + "/";
        WriteFile(w + "ztr",
                  "#!/bin/sh\n"
                  "n=$(cat " + ShellQuote(w + "count") + " 2>/dev/null); n=$((n + 1))\n"
                  "echo \"$n\" > " + ShellQuote(w + "count") + "\n"
                  "printf '%s %s\\n' \"$ZTR_CWD_FILE\" \"$#\" >> " + ShellQuote(w + "runs") + "\n"
                  "if [ \"$n\" = 1 ]; then\n"
                  "    printf '%s\\0' " + ShellQuote(dir.empty() ? run_ : dir) + " " +
                      ShellQuote(definition) + (from.empty() ? "" : " " + ShellQuote(from)) +
                      " > \"$ZTR_CWD_FILE\"\n"
                  "    exit " + std::to_string(code) + "\n"
                  "fi\n"
                  "pwd > " + ShellQuote(w + "pwd2") + "\n"
                  "printf '%s\\0' \"$PWD\" > \"$ZTR_CWD_FILE\"\n"
                  "exit 1\n",
                  0755);
        for (const char* f : {"count", "runs", "pwd2", "argv", "result"})
            unlink((w + f).c_str());
    }
    // The definition file for exit code 2 (in the run directory) or 3 (in the
    // data directory), lines ended by CR LF, mode 0644 whatever the umask.
    std::string WriteDefinition(int code, const std::string& program,
                                const std::string& parameters, int pause, int shell) {
        std::string path = code == 2 ? run_ + "/ZTREXE.DAT" : data_ + "/CDEXE.TMP";
        WriteFile(path,
                  program + "\r\n" + parameters + "\r\n" + std::to_string(pause) + "\r\n" +
                      std::to_string(shell) + "\r\n",
                  0644);
        return path;
    }
    void StartShell(const Shell& shell) {
        KillTmux(session_);
        session_ = StartTmux(shell.start, 25,
                             {"ZTR_BIN=" + ShellQuote(work_ + "/ztr"), "PS1='$ '"});
        std::string script = std::string(ZTR_SOURCE_DIR) + "/" + shell.script;
        SendText(session_, "source " + ShellQuote(script) + "; cd " + ShellQuote(work_) + "\n");
    }
    // Types `ztr ARGS`; the exit status and the directory afterwards land in
    // work_/result once the function has returned.
    void RunZtr(const Shell& shell, const std::string& args = "") {
        std::string r = ShellQuote(work_ + "/result");
        std::string t = ShellQuote(work_ + "/result.tmp");
        SendText(session_, "ztr" + args + "; echo " + shell.status + " > " + t + "; pwd >> " + t +
                               "; mv -f " + t + " " + r + "\n");
    }
    std::string WaitForResult(int timeoutMs = 8000) {
        std::string path = work_ + "/result";
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (access(path.c_str(), F_OK) == 0) return ReadHostFile(path);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "(no result)\n" + CapturePane(session_);
    }
    std::string Argv() { return ReadHostFile(work_ + "/argv"); }
    std::string Count() { return ReadHostFile(work_ + "/count"); }
    // Each round had a hand-off file of its own, and none is left behind.
    void ExpectFreshHandOffFiles() {
        std::string runs = ReadHostFile(work_ + "/runs");
        size_t cut = runs.find('\n');
        ASSERT_NE(cut, std::string::npos) << runs;
        std::string first = runs.substr(0, runs.find(' '));
        std::string second = runs.substr(cut + 1, runs.find(' ', cut + 1) - cut - 1);
        EXPECT_NE(first, second);
        EXPECT_NE(access(first.c_str(), F_OK), 0) << first;
        EXPECT_NE(access(second.c_str(), F_OK), 0) << second;
    }

    std::string work_, run_, data_, record_;
    TmuxSession session_;
};

TEST_F(ShellLaunch, ProgramGetsItsParametersAsTheShellOptionSays) {
    struct Case {
        int code;
        int shellOption;
        std::string parameters;
        std::string argv;  // one argument a line
    };
    const Case cases[] = {
        // Split on blanks and nothing else: quotes, globs and $ stay as typed.
        {2, 0, "\"a b\"  c* $HOME 'q' ", "\"a\nb\"\nc*\n$HOME\n'q'\n"},
        {3, 0, "--x -", "--x\n-\n"},
        {3, 0, "", "\n"},
        // Under sh the line means what sh makes of it.
        {3, 1, "'a b' \"c  d\" c* $((1+1))", "a b\nc  d\ncfoo\n2\n"},
        {2, 1, "", "\n"},
    };
    for (const Shell& shell : PosixShells()) {
        StartShell(shell);
        for (const Case& c : cases) {
            SCOPED_TRACE(shell.name + " code " + std::to_string(c.code) + " shell " +
                         std::to_string(c.shellOption) + ": " + c.parameters);
            std::string def = WriteDefinition(c.code, record_, c.parameters, 2, c.shellOption);
            WriteNavigator(c.code, def);
            RunZtr(shell, " -x 'an arg'");
            EXPECT_EQ(WaitForResult(), "1\n" + run_ + "\n");
            EXPECT_EQ(Argv(), run_ + "\n" + c.argv);
            // The navigator opened again in the program's directory, with no
            // arguments this time.
            EXPECT_EQ(ReadHostFile(work_ + "/pwd2"), run_ + "\n");
            std::string runs = ReadHostFile(work_ + "/runs");
            EXPECT_NE(runs.find(" 2\n"), std::string::npos) << runs;
            EXPECT_NE(runs.find(" 0\n"), std::string::npos) << runs;
            ExpectFreshHandOffFiles();
        }
    }
}

TEST_F(ShellLaunch, PausesAsThePauseOptionSays) {
    struct Case {
        int pause;
        std::string program;
        bool pauses;
    };
    const Case cases[] = {
        {0, "true", false},
        {0, "false", true},
        {1, "true", true},
        {2, "false", false},
    };
    for (const Shell& shell : PosixShells()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(shell.name + " pause " + std::to_string(c.pause) + " " + c.program);
            WriteNavigator(2, WriteDefinition(2, c.program, "", c.pause, 0));
            StartShell(shell);
            RunZtr(shell);
            if (c.pauses) {
                ASSERT_TRUE(WaitForText(session_, "Press Enter to return to ztr"))
                    << CapturePane(session_);
                // On purpose: a navigator that did not wait for the key would
                // have started again by now.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(Count(), "1\n");  // the navigator waits for the key
                SendKeys(session_, {"Enter"});
            }
            EXPECT_EQ(WaitForResult(), "1\n" + run_ + "\n");
            EXPECT_EQ(Count(), "2\n");
            EXPECT_EQ(CapturePane(session_).find("Press Enter") != std::string::npos, c.pauses)
                << CapturePane(session_);
        }
    }
}

TEST_F(ShellLaunch, ForeignDefinitionRunsOnlyAfterYes) {
    struct Case {
        std::string change;
        std::string answer;
    };
    const Case cases[] = {
        {"owner", "y"}, {"owner", "n"}, {"g+w", "y"}, {"g+w", ""}, {"o+w", "n"},
    };
    struct passwd* nobody = getpwnam("nobody");
    for (const Shell& shell : PosixShells()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(shell.name + ": " + c.change + " answer '" + c.answer + "'");
            if (c.change == "owner" && (geteuid() != 0 || !nobody)) {
                std::cout << "[ SKIPPED  ] " << c.change << ": needs root and a user nobody\n";
                continue;
            }
            std::string def = WriteDefinition(2, record_, "x  y", 2, 0);
            if (c.change == "owner")
                ASSERT_EQ(chown(def.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            else
                chmod(def.c_str(), c.change == "g+w" ? 0664 : 0646);
            WriteNavigator(2, def);
            StartShell(shell);
            RunZtr(shell);
            ASSERT_TRUE(WaitForText(session_, "Run it? [y/N]")) << CapturePane(session_);
            std::string screen = CapturePane(session_);
            EXPECT_NE(screen.find("program:    " + record_), std::string::npos) << screen;
            EXPECT_NE(screen.find("parameters: x  y"), std::string::npos) << screen;
            EXPECT_EQ(Argv(), "");
            SendText(session_, c.answer + "\n");
            if (c.answer == "y") {
                EXPECT_EQ(WaitForResult(), "1\n" + run_ + "\n");
                EXPECT_EQ(Argv(), run_ + "\nx\ny\n");
            } else {
                // Skipped: the shell only follows the navigator.
                EXPECT_EQ(WaitForResult(), "2\n" + run_ + "\n");
                EXPECT_EQ(Argv(), "");
                EXPECT_EQ(Count(), "1\n");
            }
        }
    }
}

// CDEXE.TMP is the user's own file even when the record it holds came from
// a DIREXE.ZTR that is not: the hand-off names that file, and the function
// asks as it does for a foreign definition.
TEST_F(ShellLaunch, DefinitionFromAForeignRecordRunsOnlyAfterYes) {
    std::vector<Shell> shells = PosixShells();
    if (HaveShell(kFish)) shells.push_back(kFish);
    const std::string records = data_ + "/DIREXE.ZTR";
    WriteFile(records, "", 0666);
    for (const Shell& shell : shells) {
        for (const std::string answer : {"y", "n"}) {
            SCOPED_TRACE(shell.name + " answer " + answer);
            WriteNavigator(3, WriteDefinition(3, record_, "x  y", 2, 0), "", records);
            StartShell(shell);
            RunZtr(shell);
            ASSERT_TRUE(WaitForText(session_, "Run it? [y/N]")) << CapturePane(session_);
            std::string screen = CapturePane(session_);
            EXPECT_NE(screen.find("ztr: " + records + " is not yours"), std::string::npos) << screen;
            EXPECT_NE(screen.find("program:    " + record_), std::string::npos) << screen;
            EXPECT_EQ(Argv(), "");
            SendText(session_, answer + "\n");
            if (answer == "y") {
                EXPECT_EQ(WaitForResult(), "1\n" + run_ + "\n");
                EXPECT_EQ(Argv(), run_ + "\nx\ny\n");
            } else {
                EXPECT_EQ(WaitForResult(), "3\n" + run_ + "\n");
                EXPECT_EQ(Argv(), "");
                EXPECT_EQ(Count(), "1\n");
            }
        }
    }
}

TEST_F(ShellLaunch, HandOffWithoutDefinitionOnlyFollowsTheNavigator) {
    struct Case {
        std::string what;
        int code;
        bool writeDefinition;
        std::string dir;  // relative to work_; empty: the run directory
        std::string endsIn;
    };
    const Case cases[] = {
        // A pick list ends with 2 on a directory with no ZTREXE.DAT.
        {"no definition file", 2, false, "", "run"},
        {"no such directory", 3, true, "/gone", "work"},
    };
    for (const Shell& shell : PosixShells()) {
        StartShell(shell);
        for (const Case& c : cases) {
            SCOPED_TRACE(shell.name + ": " + c.what);
            std::string def = run_ + "/ZTREXE.DAT";
            unlink(def.c_str());
            if (c.writeDefinition) def = WriteDefinition(c.code, record_, "x", 2, 0);
            WriteNavigator(c.code, def, c.dir.empty() ? "" : work_ + c.dir);
            RunZtr(shell);
            std::string endsIn = c.endsIn == "run" ? run_ : work_;
            EXPECT_EQ(WaitForResult(), std::to_string(c.code) + "\n" + endsIn + "\n");
            EXPECT_EQ(Argv(), "");
            EXPECT_EQ(Count(), "1\n");
            SendText(session_, "cd " + ShellQuote(work_) + "\n");
        }
    }
}

TEST_F(ShellLaunch, FishRunsTheProgramAfterExitTwo) {
    if (!HaveShell(kFish)) GTEST_SKIP() << "fish is not installed";
    WriteNavigator(2, WriteDefinition(2, record_, "\"a b\"  c* $HOME ", 1, 0));
    StartShell(kFish);
    RunZtr(kFish, " -x");
    ASSERT_TRUE(WaitForText(session_, "Press Enter to return to ztr", 8000))
        << CapturePane(session_);
    EXPECT_EQ(Argv(), run_ + "\n\"a\nb\"\nc*\n$HOME\n");
    EXPECT_EQ(Count(), "1\n");
    SendKeys(session_, {"Enter"});
    EXPECT_EQ(WaitForResult(), "1\n" + run_ + "\n");
    EXPECT_EQ(ReadHostFile(work_ + "/pwd2"), run_ + "\n");
    ExpectFreshHandOffFiles();
}

}  // namespace
