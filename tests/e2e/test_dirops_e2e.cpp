// Create, rename and delete a directory in the real program and see the
// disk and TREEINFO.ZTR follow.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "e2e/tmux.h"

namespace {

// The names of the records of a tree file, in file order.
std::vector<std::string> TreeFileNames(const std::string& bytes) {
    std::vector<std::string> names;
    for (size_t at = 0; at + 17 <= bytes.size(); at += 17) {
        size_t n = static_cast<unsigned char>(bytes[at]);
        names.push_back(bytes.substr(at + 1, n > 12 ? 12 : n));
    }
    return names;
}

class DirOpsE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive_ = MakeTempDir();
        for (const char* d : {"/alpha", "/beta"}) ASSERT_EQ(mkdir((drive_ + d).c_str(), 0755), 0);
        session_ = StartZtrOnDrive(drive_);
        ASSERT_TRUE(WaitForText(session_, "Tovi Change Directory")) << CapturePane(session_);
    }
    void TearDown() override {
        KillTmux(session_);
        RemoveTree(drive_);
    }
    // Waits until the stored tree holds exactly these names.
    bool WaitForTree(const std::vector<std::string>& names) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (TreeFileNames(ReadHostFile(drive_ + "/treeinfo.ztr")) == names) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string drive_;
    TmuxSession session_;
};

TEST_F(DirOpsE2eTest, CreateRenameAndDeleteFollowOnDiskAndInTheTreeFile) {
    SendKeys(session_, {"F7"});
    ASSERT_TRUE(WaitForText(session_, "Create Directory:")) << CapturePane(session_);
    SendText(session_, "newdir");
    SendKeys(session_, {"Enter"});
    // A new directory is the first child of the cursor's directory.
    ASSERT_TRUE(WaitForTree({"\\", "NEWDIR", "ALPHA", "BETA"})) << CapturePane(session_);
    EXPECT_TRUE(PathExists(drive_ + "/newdir"));

    SendKeys(session_, {"F6"});
    ASSERT_TRUE(WaitForText(session_, "Rename Directory:")) << CapturePane(session_);
    SendText(session_, "renamed");
    SendKeys(session_, {"Enter"});
    ASSERT_TRUE(WaitForTree({"\\", "RENAMED", "ALPHA", "BETA"})) << CapturePane(session_);
    EXPECT_TRUE(PathExists(drive_ + "/renamed"));
    EXPECT_FALSE(PathExists(drive_ + "/newdir"));

    SendKeys(session_, {"F8"});  // empty: removed without a question
    ASSERT_TRUE(WaitForTree({"\\", "ALPHA", "BETA"})) << CapturePane(session_);
    EXPECT_FALSE(PathExists(drive_ + "/renamed"));
    EXPECT_TRUE(PathExists(drive_ + "/alpha"));

    SendKeys(session_, {"Escape"});
    EXPECT_TRUE(WaitForText(session_, "[rc 1]")) << CapturePane(session_);
}

}  // namespace
