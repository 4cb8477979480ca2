// The command line: options in the manner of a Linux tool (--help,
// --version, --init SHELL), or the name of a quick change.  Options are
// read before anything is set up, so they never scan, write or touch the
// terminal.
#include <string>
#include <string_view>
#include <vector>

#include "core/build_info.h"
#include "core/core.h"
#include "platform/platform.h"

namespace {

// "--anything" or a dash and a letter; "-", "-1" or "-." stay names.
bool LooksLikeOption(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-') return false;
    char second = argument[1];
    return second == '-' || (second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z');
}

// An argument as the error line shows it: control characters would break
// the one line or act on the terminal.
std::string Shown(std::string_view argument) {
    std::string shown(argument);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return shown;
}

CommandRequest UsageError(const std::string& line) {
    return {CommandAction::kUsageError, "ztr: " + line + " (see 'ztr --help')"};
}

constexpr std::string_view kUsage =
    "Usage: ztr               the directory tree of the current drive, full screen\n"
    "       ztr NAME          change to the favourite NAME, else to a directory\n"
    "                         whose name starts with NAME\n"
    "       ztr -- NAME       the same, for a NAME that starts with a dash\n"
    "       ztr --init SHELL  print the shell function for bash, zsh or fish\n"
    "       ztr --help, -h    this text\n"
    "       ztr --version     the version\n"
    "\n"
    "The shell function lets ztr leave your shell in the directory it chose.\n"
    "Add one line to the shell's start-up file:\n"
    "  ~/.bashrc   eval \"$(ztr --init bash)\"\n"
    "  ~/.zshrc    eval \"$(ztr --init zsh)\"\n"
    "  fish        ztr --init fish | source\n"
    "\n"
    "Keys: F1 on the full screen lists them. Enter ends in the directory under\n"
    "the cursor, Esc where you started. Everything else: man ztr\n"
    "\n"
    "Environment:\n"
    "  ZTR_DRIVES    the drive letters, e.g. C=/home/ann;D=/srv/data:ro\n"
    "  ZTR_CWD_FILE  file that receives the final directory (the shell\n"
    "                function sets it)\n"
    "\n"
    "Where state is kept:\n"
    "  settings  ztr.cfg beside the program, else $XDG_CONFIG_HOME/ztr/ztr.cfg\n"
    "            (~/.config/ztr/ztr.cfg)\n"
    "  data      $XDG_DATA_HOME/ztr (~/.local/share/ztr): favourites,\n"
    "            descriptions, programs, trees of write-protected drives\n"
    "  trees     TREEINFO.ZTR in the root of each drive\n"
    "\n"
    "Exit status: 0 a directory was chosen; 1 left where it was, or nothing\n"
    "found; 2 and 3 a program to run; 2 also a usage error or no terminal.\n";

}  // namespace

CommandRequest ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {CommandAction::kFullScreen, ""};
    const std::string& first = arguments[0];
    // The first argument decides; as with the name, the rest is ignored.
    if (first == "--") {
        if (arguments.size() < 2) return {CommandAction::kFullScreen, ""};
        return {CommandAction::kQuickChange, arguments[1]};
    }
    if (!LooksLikeOption(first)) return {CommandAction::kQuickChange, first};
    if (first == "--help" || first == "-h") return {CommandAction::kHelp, ""};
    if (first == "--version") return {CommandAction::kVersion, ""};
    if (first == "--init") {
        if (arguments.size() < 2) return UsageError("--init needs a shell: bash, zsh or fish");
        if (ShellFunction(arguments[1]).empty())
            return UsageError("--init: unknown shell '" + Shown(arguments[1]) + "' (bash, zsh or fish)");
        return {CommandAction::kInit, arguments[1]};
    }
    return UsageError("unknown option '" + Shown(first) + "'");
}

CommandRequest ThisCommandLine() {
    std::vector<std::string> arguments;
    for (int i = 1; i <= ArgumentCount(); ++i) arguments.push_back(Argument(i));
    return ParseCommandLine(arguments);
}

bool CommandLineMode() {
    return ArgumentCount() > 0 && ThisCommandLine().action == CommandAction::kQuickChange;
}

std::string UsageText() { return std::string(kUsage); }

std::string VersionText() {
    // 0xE0 is the alpha of code page 437, as the screens show it.
    std::string text = "ztr " + Cp437ToUtf8("0.75\xE0") + " (build " + kBuildVersion;
    if (*kBuildCommit) text += std::string(", commit ") + kBuildCommit;
    return text + ")\n";
}

std::string ShellFunction(std::string_view shell) {
    // zsh runs the bash function as it stands.
    if (shell == "bash" || shell == "zsh") return std::string(kBashFunction, sizeof kBashFunction - 1);
    if (shell == "fish") return std::string(kFishFunction, sizeof kFishFunction - 1);
    return {};
}

int RunCommandLineOption(const CommandRequest& request) {
    switch (request.action) {
        case CommandAction::kHelp:
            WritePlain(OutcomeStream::kResult, UsageText());
            return 0;
        case CommandAction::kVersion:
            WritePlain(OutcomeStream::kResult, VersionText());
            return 0;
        case CommandAction::kInit:
            WritePlain(OutcomeStream::kResult, ShellFunction(request.text));
            return 0;
        default:
            WritePlain(OutcomeStream::kFailure, request.text + "\n");
            return 2;
    }
}
