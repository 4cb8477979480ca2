// tmux driver for the end-to-end tests.
#include "e2e/tmux.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// Wraps the text in single quotes, inside which the shell takes each character literally. A single
// quote can't appear there, so it becomes four characters that close the quoting, add an escaped
// quote and open it again: it's turns into 'it'\''s'. An empty string gives '', which is still one
// argument.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs the command through the shell and blocks until it ends. Only standard output is returned,
// so a caller that wants errors must redirect them. The status is optional; it is -1 when the
// shell can't be started or doesn't exit normally, for instance when killed by a signal.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

namespace {

std::string Tmux(const TmuxSession& s) { return "tmux -S " + ShellQuote(s.socket) + " "; }

}  // namespace

std::string MakeTempDir() {
    char name[] = "/tmp/ztr-e2e-XXXXXX";
    // mkdtemp fills in the X's in place, so the template must be a writable array. On failure the
    // result is an empty string.
    char* d = mkdtemp(name);
    return d ? std::string(d) : std::string();
}

void RemoveTree(const std::string& path) {
    // The length check skips an empty path, as a failed MakeTempDir returns, and also "/", "/tmp"
    // and "/tmp/" (five characters). The chmod comes first because rm can't remove entries from a
    // directory that has lost its write permission.
    if (path.size() > 5) RunCommand("chmod -R u+w " + ShellQuote(path) + " 2>/dev/null; rm -rf " + ShellQuote(path));
}

// Each session gets its own directory, socket and server, so sessions run side by side without
// sharing state. Both the command and the environment entries are pasted into run.sh as shell
// text: the caller must quote values, as in PS1='$ '.
TmuxSession StartTmux(const std::string& command, int rows,
                      const std::vector<std::string>& environment) {
    TmuxSession s;
    s.dir = MakeTempDir();
    s.socket = s.dir + "/tmux.sock";
    std::ofstream conf(s.dir + "/tmux.conf");
    conf << "set -g default-terminal tmux-256color\n"
         << "set -g escape-time 0\n"
         << "set -g status off\n";
    // Closing flushes the file, which tmux reads as soon as it is started below.
    conf.close();
    std::ofstream script(s.dir + "/run.sh");
    script << "export TERM=tmux-256color\n";
    // The program's state goes to a home of the session's, never the user's.
    mkdir((s.dir + "/home").c_str(), 0700);
    script << "export HOME=" << ShellQuote(s.dir + "/home") << "\nunset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME\n";
    // Exported after TERM and HOME, so an entry such as TERM=linux overrides the default above.
    for (const std::string& e : environment) script << "export " << e << "\n";
    script << command << "\n";
    // The pane stays alive after the command: tmux may redraw a dead
    // pane from its alternate screen, hiding what the command printed last.
    script << "echo \"[exit $?]\"\nexec sleep 600\n";
    script.close();
    RunCommand("tmux -S " + ShellQuote(s.socket) + " -f " + ShellQuote(s.dir + "/tmux.conf") +
               " new-session -d -x 80 -y " + std::to_string(rows) + " sh " +
               ShellQuote(s.dir + "/run.sh"));
    return s;
}

TmuxSession StartZtrOnDrive(const std::string& drive, int rows) {
    return StartTmux("cd " + ShellQuote(drive) + " && " + ShellQuote(ZTR_BINARY) + "; echo \"[rc $?]\"", rows,
                     {"ZTR_DRIVES=" + ShellQuote("C=" + drive)});
}

void SendKeys(const TmuxSession& s, const std::vector<std::string>& keys) {
    std::string cmd = Tmux(s) + "send-keys";
    for (const std::string& k : keys) cmd += " " + ShellQuote(k);
    RunCommand(cmd);
}

void SendText(const TmuxSession& s, const std::string& text) {
    // With -l tmux sends the characters as they are; without it a text like "Enter" would be taken
    // for the key of that name.
    RunCommand(Tmux(s) + "send-keys -l " + ShellQuote(text));
}

std::string CapturePane(const TmuxSession& s, bool escapes) {
    return RunCommand(Tmux(s) + "capture-pane -p" + (escapes ? " -e" : ""));
}

std::string StableScreen(const TmuxSession& s) {
    static const std::regex kClock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    // The mask is as wide as the time it replaces, so columns stay aligned and two captures taken
    // at different seconds compare equal.
    return std::regex_replace(CapturePane(s), kClock, "--:--:--");
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

::testing::AssertionResult ShowsScreen(const TmuxSession& s, const std::string& name, int timeoutMs) {
    const std::string path = std::string(ZTR_SOURCE_DIR) + "/tests/e2e/expected/" + name;
    const std::string expected = ReadHostFile(path);
    std::string shown;
    // A capture starts a tmux client: ask at the pace of WaitForText.
    if (!expected.empty() && WaitUntil(timeoutMs, [&] { return (shown = StableScreen(s)) == expected; }, 30))
        return ::testing::AssertionSuccess();
    // With no expected text the wait above was short-circuited and nothing was captured, so the
    // screen is fetched here for the report.
    if (expected.empty()) shown = StableScreen(s);
    auto failure = ::testing::AssertionFailure();
    if (expected.empty()) {
        failure << path << " is missing or empty\n";
    } else {
        failure << "the screen is not " << path << " after " << timeoutMs << " ms\n";
        const std::vector<std::string> want = Lines(expected), got = Lines(shown);
        for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
            const std::string w = i < want.size() ? want[i] : "(no row)";
            const std::string g = i < got.size() ? got[i] : "(no row)";
            if (w != g) failure << "row " << i + 1 << "\n  expected |" << w << "|\n  shown    |" << g << "|\n";
        }
        // Lines drops the line ends, so "a" and "a\n" give the same rows although the texts
        // differ.
        if (want == got) failure << "(the rows agree; the line ends differ)\n";
    }
    return failure << "shown:\n" << shown;
}

bool WaitForText(const TmuxSession& s, const std::string& text, int timeoutMs) {
    return WaitForScreen(s, text, true, timeoutMs);
}

bool WaitForScreen(const TmuxSession& s, const std::string& text, bool shown, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // One comparison serves both directions: with shown false it waits for the text to
        // disappear, and an empty capture then counts as gone.
        if ((CapturePane(s).find(text) != std::string::npos) == shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

bool WaitForExit(const TmuxSession& s, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        // run.sh prints this mark once the command has ended; the pane itself lives on in sleep.
        if (CapturePane(s).find("[exit ") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
}

bool WaitForClockTick(const TmuxSession& s, int timeoutMs) {
    static const std::regex kClock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    // The clock is on the bottom row: the last time on the screen.
    auto clock = [&] {
        const std::string screen = CapturePane(s);
        std::string last;
        for (auto it = std::sregex_iterator(screen.begin(), screen.end(), kClock); it != std::sregex_iterator(); ++it)
            last = it->str();
        return last;
    };
    const std::string first = clock();
    // Fails at once if no clock is visible at the start. A capture without a clock later on is not
    // counted as a tick.
    return !first.empty() && WaitUntil(timeoutMs, [&] {
        const std::string now = clock();
        return !now.empty() && now != first;
    }, 30);
}

// Returns the background at the first byte of the text's first occurrence, or -1 if it isn't
// shown. The value is 49 for the default, the plain code for 40-47 and 100-107, or 1000 plus the
// index for a 256-colour background.
int BackgroundOf(const TmuxSession& s, const std::string& text) {
    // The screen without escapes, and the background of each of its bytes.
    const std::string shown = CapturePane(s, true);
    std::string plain;
    std::vector<int> backgrounds;
    int background = 49;
    for (size_t i = 0; i < shown.size();) {
        if (shown[i] != '\x1b' || i + 1 >= shown.size() || shown[i + 1] != '[') {
            // Both containers grow together, one entry per byte, so an offset found in plain is
            // also valid in backgrounds, even after multi-byte characters.
            plain += shown[i++];
            backgrounds.push_back(background);
            continue;
        }
        // For ESC[1;44m, end lands on the m and the codes become 1 and 44. Sequences with another
        // final letter are skipped.
        size_t end = shown.find_first_not_of("0123456789;:", i + 2);
        if (end == std::string::npos) break;
        if (shown[end] == 'm') {
            std::vector<int> codes;
            std::istringstream in(shown.substr(i + 2, end - i - 2));
            for (std::string code; std::getline(in, code, ';');) codes.push_back(code.empty() ? 0 : std::stoi(code));
            // ESC[m has no parameters and means the same as ESC[0m.
            if (codes.empty()) codes.push_back(0);
            for (size_t k = 0; k < codes.size(); ++k) {
                const int c = codes[k];
                if (c == 0 || c == 49) {
                    background = 49;
                } else if ((c >= 40 && c <= 47) || (c >= 100 && c <= 107)) {
                    background = c;
                } else if ((c == 38 || c == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                    if (c == 48) background = 1000 + codes[k + 2];  // one of 256
                    // Steps over the 5 and the index: in 38;5;44 the 44 is a foreground index and
                    // must not be read as a background. 48;5;17 yields 1017.
                    k += 2;
                }
            }
        }
        i = end + 1;
    }
    const size_t at = plain.find(text);
    return at == std::string::npos ? -1 : backgrounds[at];
}

bool WaitForBackground(const TmuxSession& s, const std::string& text, int background, int timeoutMs) {
    return WaitUntil(timeoutMs, [&] { return BackgroundOf(s, text) == background; }, 30);
}

void LogPaneOutput(const TmuxSession& s, const std::string& path) {
    // Quoted twice because two shells read it: the one RunCommand starts, then the one tmux starts
    // for the pipe.
    RunCommand(Tmux(s) + "pipe-pane -o " + ShellQuote("cat >> " + ShellQuote(path)));
}

bool WaitUntil(int timeoutMs, const std::function<bool()>& done, int pollMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    // One last check after the deadline, so the condition is tested at least once even with a
    // timeout of 0.
    return done();
}

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat doesn't follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

bool WaitForFile(const std::string& path, int timeoutMs) {
    // Waits for existence, not for finished contents; a writer can rename a complete file into
    // place to get both.
    return WaitUntil(timeoutMs, [&] { return PathExists(path); });
}

void KillTmux(TmuxSession& s) {
    // The server goes first, since its socket lies in the directory removed next. A second call
    // does no harm: the error is discarded and rm -rf accepts a missing path.
    RunCommand(Tmux(s) + "kill-server 2>/dev/null");
    RemoveTree(s.dir);
}
