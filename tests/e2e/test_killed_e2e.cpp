// The real binary killed while a file it writes is open (the Alt+E dialog
// holds the new ZTREXE.DAT): it ends by the signal and leaves nothing
// beside the old file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"

namespace {

// The temporary file the program made in dir, once it is there.
std::string WaitForTempFile(const std::string& dir, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (const std::string& name : HostNames(dir))
            if (name.rfind(".ztr-tmp-", 0) == 0) return name;
        if (std::chrono::steady_clock::now() > end) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(KilledE2eTest, ASignalInTheProgramDialogLeavesNoTemporaryFile) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        std::string drive = MakeTempDir();
        std::string tools = drive + "/tools";
        ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
        std::ofstream(tools + "/ztrexe.dat", std::ios::binary) << "old\r\n\r\n0\r\n0\r\n";
        TmuxSession s = StartTmux("cd " + ShellQuote(tools) + " && " + ShellQuote(ZTR_BINARY), 25,
                                  {"ZTR_DRIVES=" + ShellQuote("C=" + drive)});
        ASSERT_TRUE(WaitForText(s, "C:\\TOOLS")) << CapturePane(s);
        SendKeys(s, {"M-e"});
        ASSERT_TRUE(WaitForText(s, "Executable file name:")) << CapturePane(s);
        // Named .ztr-tmp-PID-N: the name says whom to signal.
        const std::string temp = WaitForTempFile(tools);
        ASSERT_FALSE(temp.empty()) << CapturePane(s);
        const pid_t pid = std::atoi(temp.c_str() + std::string(".ztr-tmp-").size());
        ASSERT_GT(pid, 0) << temp;
        ASSERT_EQ(kill(pid, sig), 0);
        EXPECT_TRUE(WaitForText(s, "[exit " + std::to_string(128 + sig) + "]")) << CapturePane(s);
        EXPECT_EQ(HostNames(tools), (std::vector<std::string>{"ztrexe.dat"}));
        EXPECT_EQ(ReadHostFile(tools + "/ztrexe.dat"), "old\r\n\r\n0\r\n0\r\n");
        KillTmux(s);
        RemoveTree(drive);
    }
}

}  // namespace
