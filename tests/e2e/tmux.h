// Runs the real ztr binary inside a detached tmux session and reads its
// screen back, the way a user in a terminal sees it.
#pragma once

#include <string>
#include <vector>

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
// tmux send-keys with the given key names ("Down", "Enter", "C-c", "a").
void SendKeys(const TmuxSession& s, const std::vector<std::string>& keys);
// Sends literal text.
void SendText(const TmuxSession& s, const std::string& text);
// The screen as text; with colours as escape sequences when escapes is set.
std::string CapturePane(const TmuxSession& s, bool escapes = false);
// Waits until the screen contains text; false after timeoutMs.
bool WaitForText(const TmuxSession& s, const std::string& text, int timeoutMs = 5000);
// Waits until the screen shows text (shown) or no longer shows it.
bool WaitForScreen(const TmuxSession& s, const std::string& text, bool shown,
                   int timeoutMs = 5000);
// Waits for the command to end; false after timeoutMs.
bool WaitForExit(const TmuxSession& s, int timeoutMs = 5000);
void KillTmux(TmuxSession& s);
// A fresh temporary directory.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
std::string ReadFile(const std::string& path);
