// `ztr NAME` with the real binary in tmux: the pick list over two drives,
// the printed line, and the shell following the choice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <utility>

#include "e2e/tmux.h"

namespace {

// A stored tree as the program writes it: 17-byte records of name length,
// 12 name bytes, level and row (little-endian), depth-first from the root.
void WriteTreeInfo(const std::string& root,
                   const std::vector<std::pair<std::string, int>>& nodes) {
    std::string bytes;
    int row = 0;
    for (const auto& [name, level] : nodes) {
        std::string record(17, '\0');
        record[0] = static_cast<char>(name.size());
        record.replace(1, name.size(), name);
        record[13] = static_cast<char>(level);
        record[15] = static_cast<char>(++row);
        bytes += record;
    }
    std::ofstream(root + "/treeinfo.ztr", std::ios::binary) << bytes;
}

class QuickChangeE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        c_ = MakeTempDir();
        d_ = MakeTempDir();
        work_ = MakeTempDir();
        for (const std::string& dir : {c_ + "/alpha", c_ + "/projalpha", d_ + "/other",
                                       d_ + "/projbeta", d_ + "/projgamma"})
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
        WriteTreeInfo(d_, {{"\\", 1}, {"OTHER", 2}, {"PROJBETA", 2}, {"PROJGAMMA", 2}});
        session_ = StartTmux("bash --norc --noprofile -i", 25,
                             {"ZTR_BIN=" + ShellQuote(ZTR_BINARY), "PS1='$ '",
                              "ZTR_DRIVES=" + ShellQuote("C=" + c_ + ";D=" + d_)});
        SendText(session_, "source " +
                               ShellQuote(std::string(ZTR_SOURCE_DIR) + "/shell/ztr.bash") +
                               "; cd " + ShellQuote(c_ + "/alpha") + "; echo MARKER-$((40+2))\n");
        ASSERT_TRUE(WaitForText(session_, "MARKER-42\n")) << CapturePane(session_);
    }
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(c_);
        RemoveTree(d_);
        RemoveTree(work_);
    }
    // Waits for the pick list and checks its entries in order.
    void ExpectPickList() {
        ASSERT_TRUE(WaitForText(session_, " Change directory ")) << CapturePane(session_);
        // The last entry is drawn last.
        ASSERT_TRUE(WaitForText(session_, "D:\\PROJGAMMA")) << CapturePane(session_);
        std::string screen = CapturePane(session_);
        size_t a = screen.find("C:\\PROJALPHA");
        size_t b = screen.find("D:\\PROJBETA");
        size_t g = screen.find("D:\\PROJGAMMA");
        ASSERT_NE(a, std::string::npos) << screen;
        ASSERT_NE(b, std::string::npos) << screen;
        ASSERT_NE(g, std::string::npos) << screen;
        EXPECT_LT(a, b);
        EXPECT_LT(b, g);
        // The list is drawn over a screen of its own.
        EXPECT_EQ(screen.find("MARKER-42"), std::string::npos) << screen;
    }
    // Waits until the list shows entry as the selected one, on black: the
    // list takes the keys waiting as one, so each key waits for the last.
    void WaitForSelection(const std::string& entry) {
        ASSERT_TRUE(WaitForBackground(session_, entry, 40)) << entry << "\n" << CapturePane(session_);
    }
    std::string c_, d_, work_;
    TmuxSession session_;
};

// C: gets its stored tree from this first run, D: has one already.
TEST_F(QuickChangeE2eTest, PickedDirectoryIsWhereTheShellEndsUp) {
    SendText(session_, "ztr proj; echo \"[rc $?] $PWD\"\n");
    ExpectPickList();
    struct stat st;
    EXPECT_EQ(stat((c_ + "/treeinfo.ztr").c_str(), &st), 0);
    SendKeys(session_, {"Down"});
    WaitForSelection("D:\\PROJBETA");
    SendKeys(session_, {"Enter"});
    ASSERT_TRUE(WaitForText(session_, "[rc 0] " + d_ + "/projbeta")) << CapturePane(session_);
    std::string screen = CapturePane(session_);
    // The terminal shows what it showed before, then the result line.
    size_t marker = screen.find("MARKER-42\n");
    size_t result = screen.find("Changing to D:\\PROJBETA\n");
    ASSERT_NE(marker, std::string::npos) << screen;
    ASSERT_NE(result, std::string::npos) << screen;
    EXPECT_LT(marker, result);
    EXPECT_EQ(screen.find(" Change directory "), std::string::npos) << screen;
}

// With standard output in a file the list still uses the terminal, and the
// file holds just the result line.
TEST_F(QuickChangeE2eTest, ResultLineGoesToStandardOutput) {
    WriteTreeInfo(c_, {{"\\", 1}, {"ALPHA", 2}, {"PROJALPHA", 2}});
    std::string out = work_ + "/out";
    SendText(session_, "ztr proj >" + ShellQuote(out) + "; echo \"[rc $?] $PWD\"\n");
    ExpectPickList();
    SendKeys(session_, {"Down"});
    WaitForSelection("D:\\PROJBETA");
    SendKeys(session_, {"Down"});
    WaitForSelection("D:\\PROJGAMMA");
    SendKeys(session_, {"Enter"});
    ASSERT_TRUE(WaitForText(session_, "[rc 0] " + d_ + "/projgamma")) << CapturePane(session_);
    EXPECT_EQ(ReadHostFile(out), "Changing to D:\\PROJGAMMA\n");

    // Esc: exit code 1, the shell stays.
    SendText(session_, "ztr proj >/dev/null; echo \"[rc $?] $PWD\"\n");
    ExpectPickList();
    SendKeys(session_, {"Escape"});
    ASSERT_TRUE(WaitForText(session_, "[rc 1] " + d_ + "/projgamma")) << CapturePane(session_);
}

// The first run scans C:: its progress shows on the terminal, and the
// redirected streams hold the result alone.
TEST_F(QuickChangeE2eTest, ProgressStaysOnTheTerminalWhenStdoutIsAFile) {
    std::string out = work_ + "/out", err = work_ + "/err";
    SendText(session_, "ztr alpha >" + ShellQuote(out) + " 2>" + ShellQuote(err) +
                           "; echo \"[rc $?] $PWD\"\n");
    ASSERT_TRUE(WaitForText(session_, "[rc 0] " + c_ + "/alpha")) << CapturePane(session_);
    EXPECT_EQ(ReadHostFile(out), "Changing to C:\\ALPHA\n");
    EXPECT_EQ(ReadHostFile(err), "");
    EXPECT_NE(CapturePane(session_).find("Scanning directories"), std::string::npos)
        << CapturePane(session_);
}

}  // namespace
