// Runs the real ztr binary inside a detached tmux session and reads its
// screen back, the way a user in a terminal sees it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/host_files.h"

// Quotes a string for sh.
std::string ShellQuote(const std::string& s);
// Runs a shell command; returns its stdout, sets status to its exit code.
std::string RunCommand(const std::string& command, int* status = nullptr);

// A private tmux server with one 80 x rows window.
struct TmuxSession {
    std::string socket;  // path of the server's socket
    std::string dir;     // scratch directory of the session
};

// Starts `command` (run by sh) in a new session; environment lines are
// exported first.
TmuxSession StartTmux(const std::string& command, int rows = 25,
                      const std::vector<std::string>& environment = {});
// ztr started in drive, which is drive C: (ZTR_DRIVES); when it ends, the
// shell prints "[rc N]" with its exit code.
TmuxSession StartZtrOnDrive(const std::string& drive, int rows = 25);
// tmux send-keys with the given key names ("Down", "Enter", "C-c", "a").
void SendKeys(const TmuxSession& s, const std::vector<std::string>& keys);
// Sends literal text.
void SendText(const TmuxSession& s, const std::string& text);
// The screen as text; with colours as escape sequences when escapes is set.
std::string CapturePane(const TmuxSession& s, bool escapes = false);
// The screen as text with what changes by itself masked: the clock reads
// "--:--:--".  The one place that knows what on the screen varies.
std::string StableScreen(const TmuxSession& s);
// Waits until the stable screen is, row for row, the one kept in
// tests/e2e/expected/name (UTF-8 as capture-pane prints it, the clock as
// "--:--:--").  A failure lists the rows that differ in the last capture
// and shows that capture whole:
//   EXPECT_TRUE(ShowsScreen(session, "main.txt"));
::testing::AssertionResult ShowsScreen(const TmuxSession& s, const std::string& name,
                                       int timeoutMs = 5000);
// Waits until the screen contains text; false after timeoutMs.
bool WaitForText(const TmuxSession& s, const std::string& text, int timeoutMs = 5000);
// Waits until the screen shows text (shown) or no longer shows it.
bool WaitForScreen(const TmuxSession& s, const std::string& text, bool shown,
                   int timeoutMs = 5000);
// Waits for the command to end; false after timeoutMs.
bool WaitForExit(const TmuxSession& s, int timeoutMs = 5000);
// Waits until the clock on the screen shows another second.  Its new time
// comes in a write after the screen around it, so that screen is then shown
// whole, not the part of a frame tmux has read so far.
bool WaitForClockTick(const TmuxSession& s, int timeoutMs = 5000);
// The background colour (its SGR code as tmux prints it: 40 black, 47
// grey ..., 1000 + n for colour n of 256) under the first character of
// text on the screen; -1 when text is not shown, 49 when it has the
// terminal's own.
int BackgroundOf(const TmuxSession& s, const std::string& text);
// Waits until the first character of text is on that background (a
// cursor bar, a selection); false after timeoutMs.
bool WaitForBackground(const TmuxSession& s, const std::string& text, int background,
                       int timeoutMs = 5000);
// Appends all the pane's program writes from now on, escapes and all, to
// the file at path.
void LogPaneOutput(const TmuxSession& s, const std::string& path);
// Asks done() every pollMs until it holds; false when it still does not
// after timeoutMs.
bool WaitUntil(int timeoutMs, const std::function<bool()>& done, int pollMs = 3);
void KillTmux(TmuxSession& s);
// A fresh temporary directory.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
// True when there is an entry at path (a symbolic link counts).
bool PathExists(const std::string& path);
// Waits until there is an entry at path; false after timeoutMs.
bool WaitForFile(const std::string& path, int timeoutMs = 5000);
