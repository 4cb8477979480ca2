// The command line read as a Linux tool reads it: which arguments are
// options, which a name, and what is an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"

namespace {

TEST(CommandLineTest, FirstArgumentDecides) {
    using A = CommandAction;
    struct Case {
        std::vector<std::string> arguments;
        CommandAction action;
        std::string text;
    };
    const Case cases[] = {
        {{}, A::kFullScreen, ""},
        {{"--"}, A::kFullScreen, ""},
        {{"proj"}, A::kQuickChange, "proj"},
        {{"proj", "--help"}, A::kQuickChange, "proj"},  // the rest is ignored
        {{""}, A::kQuickChange, ""},
        // A dash alone or before a non-letter is a name.
        {{"-"}, A::kQuickChange, "-"},
        {{"-1"}, A::kQuickChange, "-1"},
        {{"-.git"}, A::kQuickChange, "-.git"},
        // After "--" anything is a name.
        {{"--", "-x"}, A::kQuickChange, "-x"},
        {{"--", "--help"}, A::kQuickChange, "--help"},
        {{"--", "--", "x"}, A::kQuickChange, "--"},
        {{"--help"}, A::kHelp, ""},
        {{"-h", "proj"}, A::kHelp, ""},
        {{"--version"}, A::kVersion, ""},
        {{"--init", "bash"}, A::kInit, "bash"},
        {{"--init", "zsh"}, A::kInit, "zsh"},
        {{"--init", "fish", "x"}, A::kInit, "fish"},
        {{"--init"}, A::kUsageError,
         "ztr: --init needs a shell: bash, zsh or fish (see 'ztr --help')"},
        {{"--init", "tcsh"}, A::kUsageError,
         "ztr: --init: unknown shell 'tcsh' (bash, zsh or fish) (see 'ztr --help')"},
        {{"--bogus"}, A::kUsageError, "ztr: unknown option '--bogus' (see 'ztr --help')"},
        {{"-x"}, A::kUsageError, "ztr: unknown option '-x' (see 'ztr --help')"},
        {{"-hx"}, A::kUsageError, "ztr: unknown option '-hx' (see 'ztr --help')"},
        {{"---"}, A::kUsageError, "ztr: unknown option '---' (see 'ztr --help')"},
        {{"--Help"}, A::kUsageError, "ztr: unknown option '--Help' (see 'ztr --help')"},
        // The error stays one line and sends nothing to the terminal.
        {{"--a\nb\x1b[2J"}, A::kUsageError,
         "ztr: unknown option '--a?b?[2J' (see 'ztr --help')"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += "[" + a + "]";
        CommandRequest request = ParseCommandLine(c.arguments);
        EXPECT_EQ(request.action, c.action) << shown;
        EXPECT_EQ(request.text, c.text) << shown;
    }
}

}  // namespace
