// The real binary as a command-line tool, with no terminal at all (setsid,
// standard input from /dev/null): options, `ztr NAME` with its streams and
// exit codes, the full screen refusing, and the shell function that
// `ztr --init` prints, sourced in each shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/tmux.h"

namespace {

// Runs the binary through a shell command line against throwaway directories and compares exit
// status, standard output and standard error as whole strings. Ztr builds that command, sends both
// streams to files in the work directory and hands them back as an Outcome. The `cwd` hand-off
// file lies there too, outside the two directories Listing walks, so listings taken before and
// after a run show only what changed in the drive and the home. The last test starts real shells
// instead and judges by the directory they end in.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The framework makes a new fixture object for each test, so each starts with a drive that has not
// been scanned and a home without stored files.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        home_ = MakeTempDir();
        work_ = MakeTempDir();
        std::string deep = drive_;
        // Each name goes below the one before. Shown as a C: path the whole is 3 + 7 * 13 + 6 =
        // 100 characters, more than a screen line of 80.
        for (const char* d : {"longnamedir1", "longnamedir2", "longnamedir3", "longnamedir4",
                              "longnamedir5", "longnamedir6", "longnamedir7", "target"}) {
            deep += std::string("/") + d;
            Dir(deep);
        }
        // Names picked for the lookups: two sharing the start "proj", one with a letter outside
        // ASCII, and one that reads like an option.
        for (const char* d : {"alpha", "proj1", "proj2", "caf\u00e9", "-x"}) Dir(drive_ + "/" + d);
    }
    void TearDown() override {
        RemoveTree(drive_);
        RemoveTree(home_);
        RemoveTree(work_);
    }
    // mkdir makes one level only, so parents have to be created before their children.
    static void Dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }
    // The environment of a run: its own drive, home and XDG directories,
    // and the hand-off file the shell function would read.
    std::string Environment(bool handOff = true) const {
        return "HOME=" + ShellQuote(home_) + " XDG_CONFIG_HOME=" + ShellQuote(home_ + "/config") +
               " XDG_DATA_HOME=" + ShellQuote(home_ + "/data") + " XDG_CACHE_HOME=" + ShellQuote(home_ + "/cache") +
               " ZTR_DRIVES=" + ShellQuote("C=" + drive_) +
               (handOff ? " ZTR_CWD_FILE=" + ShellQuote(work_ + "/cwd") : "");
    }
    // Runs `ztr ARGS` from the drive's root with no terminal; term is TERM
    // ("" leaves it unset).
    Outcome Ztr(const std::string& args, const std::string& term = "xterm") {
        std::string out = work_ + "/out", err = work_ + "/err";
        // args goes in unquoted, so the shell splits "-h extra" into two words. The caller's TERM
        // is removed first and set again only when term is not empty. With -w, setsid waits for
        // the program and passes on its exit status, which would otherwise be lost if it forked.
        std::string cmd = "cd " + ShellQuote(drive_) + " && env -u TERM " + Environment() +
                          (term.empty() ? "" : " TERM=" + term) + " setsid -w " +
                          ShellQuote(ZTR_BINARY) + " " + args + " >" + ShellQuote(out) + " 2>" +
                          ShellQuote(err) + " </dev/null";
        Outcome o;
        RunCommand(cmd, &o.status);
        o.out = ReadHostFile(out);
        o.err = ReadHostFile(err);
        return o;
    }
    // Every file and directory below the drive and the home directory, with
    // its size and time of change.
    std::string Listing() const {
        // The time of change also moves when a file is rewritten with the same bytes or a
        // directory gains an entry. Sorting is needed because find promises no order.
        return RunCommand("find " + ShellQuote(drive_) + " " + ShellQuote(home_) +
                          " -printf '%p %s %C@\\n' | sort");
    }
    std::string drive_, home_, work_;
};

TEST_F(CliTest, OptionsAnswerWithoutScanningOrWriting) {
    const std::string before = Listing();
    const std::string bash = ReadHostFile(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.bash");
    const std::string fish = ReadHostFile(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.fish");
    // An empty script here would let a program that prints nothing pass the --init cases.
    ASSERT_FALSE(bash.empty());
    const std::string help = Ztr("--help").out;
    for (const char* part : {"Usage: ztr", "ztr NAME", "ztr -- NAME", "--init", "F1",
                             "man ztr", "ZTR_DRIVES", "ZTR_CWD_FILE", "ztr.cfg",
                             "~/.local/share/ztr", "TREEINFO.ZTR"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    struct Case {
        std::string args;
        int status;
        std::string out;  // "" with err set: nothing on stdout
        std::string err;
    };
    // The full help text serves as the expected output, so -h must print the same and ignore the
    // word after it. "-x" is refused although a directory of that name exists.
    const Case cases[] = {
        {"--help", 0, help, ""},
        {"-h extra", 0, help, ""},
        {"--init bash", 0, bash, ""},
        {"--init zsh", 0, bash, ""},
        {"--init fish", 0, fish, ""},
        {"--bogus", 2, "", "ztr: unknown option '--bogus' (see 'ztr --help')\n"},
        {"-x", 2, "", "ztr: unknown option '-x' (see 'ztr --help')\n"},
        {"--help=x", 2, "", "ztr: unknown option '--help=x' (see 'ztr --help')\n"},
        {"--init", 2, "", "ztr: --init needs a shell: bash, zsh or fish (see 'ztr --help')\n"},
        {"--init tcsh", 2, "",
         "ztr: --init: unknown shell 'tcsh' (bash, zsh or fish) (see 'ztr --help')\n"},
    };
    for (const Case& c : cases) {
        Outcome o = Ztr(c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        EXPECT_EQ(o.out, c.out) << c.args;
        EXPECT_EQ(o.err, c.err) << c.args;
    }
    Outcome version = Ztr("--version", "dumb");
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(version.out.rfind("ztr 0.75\u03b1 (build 0.75", 0), 0u) << version.out;
    // The first newline must be the last character, so there is exactly one line. Empty output
    // would satisfy this too, as both sides become npos; the prefix test above rules it out.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
    EXPECT_EQ(Listing(), before);
    EXPECT_FALSE(PathExists(work_ + "/cwd"));
}

TEST_F(CliTest, NameResultsOnStdoutFailuresOnStderr) {
    // The first run scans: its progress is no result.
    Outcome first = Ztr("alpha");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "Changing to C:\\ALPHA\n");
    EXPECT_EQ(first.err, "Scanning directories \n");
    // The path has its spelling on disk, not the upper case of the message, and ends in a NUL
    // byte.
    EXPECT_EQ(ReadHostFile(work_ + "/cwd"), drive_ + "/alpha" + std::string(1, '\0'));

    const std::string deep = "C:\\LONGNAMEDIR1\\LONGNAMEDIR2\\LONGNAMEDIR3\\LONGNAMEDIR4\\"
                             "LONGNAMEDIR5\\LONGNAMEDIR6\\LONGNAMEDIR7\\TARGET";
    struct Case {
        std::string args;
        int status;
        std::string out;
        std::string err;
        std::string ended;  // the directory handed to the shell, below the drive's root
    };
    // These runs expect no scanning message, so they depend on the first run having stored the
    // tree. A failed lookup hands over the drive's root: after "-- -x" has left "/-x" in the file,
    // "xyz" must replace it.
    const Case cases[] = {
        // One line, however much longer than 80 columns.
        {"target", 0, "Changing to " + deep + "\n", "",
         "/longnamedir1/longnamedir2/longnamedir3/longnamedir4/longnamedir5/longnamedir6/"
         "longnamedir7/target"},
        {"CAF\u00e9", 0, "Changing to C:\\CAF\u00e9\n", "", "/caf\u00e9"},
        {"-- -x", 0, "Changing to C:\\-X\n", "", "/-x"},
        {"xyz", 1, "", "There are no directories starting by \"xyz\"\n", ""},
        {"caf\u20ac", 1, "", "There are no directories starting by \"caf\u20ac\"\n", ""},
        {"proj", 1, "",
         "ztr: 2 directories start with \"proj\"; choosing one needs a terminal\n", ""},
    };
    for (const Case& c : cases) {
        Outcome o = Ztr(c.args);
        EXPECT_EQ(o.status, c.status) << c.args;
        EXPECT_EQ(o.out, c.out) << c.args;
        EXPECT_EQ(o.err, c.err) << c.args;
        EXPECT_EQ(ReadHostFile(work_ + "/cwd"), drive_ + c.ended + std::string(1, '\0')) << c.args;
    }
}

TEST_F(CliTest, FullScreenRefusesWithoutATerminal) {
    const std::string before = Listing();
    struct Case {
        std::string term;
        std::string says;
    };
    const Case cases[] = {
        {"xterm", "no terminal"},
        {"dumb", "TERM is dumb"},
        {"", "TERM is not set"},
    };
    for (const Case& c : cases) {
        Outcome o = Ztr("", c.term);
        EXPECT_EQ(o.status, 2) << c.term;
        EXPECT_EQ(o.out, "") << c.term;
        EXPECT_EQ(o.err.rfind("ztr: " + c.says, 0), 0u) << c.term << ": " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    }
    // Nothing scanned or stored, nothing handed to the shell.
    EXPECT_EQ(Listing(), before);
    // Has to come before the lookup below, which may write this file.
    EXPECT_FALSE(PathExists(work_ + "/cwd"));
    // The line mode needs none of it.
    Outcome name = Ztr("alpha", "dumb");
    EXPECT_EQ(name.status, 0);
    EXPECT_EQ(name.out, "Changing to C:\\ALPHA\n");
}

TEST_F(CliTest, InitOutputSourcedDefinesTheFunction) {
    struct Shell {
        std::string name;
        std::string run;  // runs a script given after it
        std::string script;
    };
    const std::string bin = RunCommand("dirname " + ShellQuote(ZTR_BINARY));
    // Drops the newline that ends dirname's output.
    const std::string path = bin.substr(0, bin.size() - 1);
    // A child process cannot change its parent's directory, so $PWD becomes the target only if ztr
    // ran as the sourced function. Its own output is discarded, leaving just the bracketed line to
    // compare.
    const std::string body = "cd " + ShellQuote(drive_ + "/alpha") +
                             " && ztr target >/dev/null 2>&1; echo \"[$?] $PWD\"";
    // The options keep the user's startup files from defining a ztr of their own.
    const Shell shells[] = {
        {"bash", "bash --norc --noprofile -c", "eval \"$(ztr --init bash)\"; " + body},
        {"zsh", "zsh -f -c", "eval \"$(ztr --init zsh)\"; " + body},
        {"fish", "fish --no-config -c",
         "ztr --init fish | source; cd " + ShellQuote(drive_ + "/alpha") +
             "; and ztr target >/dev/null 2>&1; echo \"[$status] $PWD\""},
    };
    const std::string target = drive_ +
                               "/longnamedir1/longnamedir2/longnamedir3/longnamedir4/"
                               "longnamedir5/longnamedir6/longnamedir7/target";
    for (const Shell& shell : shells) {
        int found = 0;
        RunCommand("command -v " + shell.name + " >/dev/null 2>&1", &found);
        if (found != 0) {
            std::cout << "[ SKIPPED  ] " << shell.name << " is not installed\n";
            continue;
        }
        // The binary's directory comes first in PATH so that the script finds this ztr. The script
        // is quoted as a whole, leaving $? and $PWD to the inner shell, and joining stderr makes
        // any complaint from that shell fail the comparison.
        std::string got = RunCommand("env -u ZTR_BIN -u TERM " + Environment(false) + " PATH=" +
                                     ShellQuote(path) + ":\"$PATH\" setsid -w " + shell.run + " " +
                                     ShellQuote(shell.script) + " </dev/null 2>&1");
        EXPECT_EQ(got, "[0] " + target + "\n") << shell.name;
    }
}

}  // namespace
