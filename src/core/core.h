// Start-up, the main loop, the command line and the ends of the program;
// the shared state itself is core/state.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "platform/platform.h"

// The main key loop of the full screen; never returns.
[[noreturn]] void MainLoop();
// F9: 25 <-> 50 lines.
void SwitchScreenLines();
// Runs the pull-down menus from menu m (1 Disk, 2 Directory, 3 View, 4 Help)
// and the command chosen there.
void MenuLoop(int m);

// What the command line asks for.  The first argument decides: an option,
// `--` (the next argument is a name whatever it looks like), or a name.
enum class CommandAction {
    kFullScreen,   // no name: the navigator
    kQuickChange,  // `ztr NAME`: text is the name
    kHelp,
    kVersion,
    kInit,         // text is the shell
    kUsageError,   // text is the line for stderr
};
struct CommandRequest {
    CommandAction action;
    std::string text;
};
// A pure function of the arguments after argument 0.
CommandRequest ParseCommandLine(const std::vector<std::string>& arguments);
// The request of this run's command line.
CommandRequest ThisCommandLine();
// What --help, --version and --init print; the function is empty for a
// shell it does not know.
std::string UsageText();
std::string VersionText();
std::string ShellFunction(std::string_view shell);
// Prints what an option asks for (or the usage error); returns the exit code.
int RunCommandLineOption(const CommandRequest& request);

// The command-line quick change (`ztr NAME`); never returns.
[[noreturn]] void QuickChange();
// Changes to the favourite named like the argument and ends; returns only
// when no favourite took effect.
void FindFavourite();
// The pick list of matching directories of every drive; never returns.
[[noreturn]] void DirectoryListSearch();

// The whole program after the platform has started; never returns.
[[noreturn]] void RunProgram();

// Start-up steps 1 to 14: settings, screen, the tree of the current drive.
void StartUp();

// Ends with the cursor's directory current (exit code 0).
[[noreturn]] void EndWithChosenDirectory();
// Ends where the user started (exit code 1).
[[noreturn]] void EndWhereStarted();
