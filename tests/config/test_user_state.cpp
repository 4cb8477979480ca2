// The user's own state out of the box, over starts of the whole program:
// an install on a write-protected drive keeps its settings, favourites and
// the trees of write-protected drives in the user's own directories, and
// the next start finds them there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/options.h"
#include "core/core.h"
#include "support/app_fixture.h"
#include "support/program_state.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

namespace fs = std::filesystem;

// C: the user's work, D: the install (write-protected); the home lies on
// no drive, so the data directory gets one of its own.
class UserStateTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        for (const char* dir : {"c", "c/proj", "c/misc", "opt", "opt/bin", "opt/share", "home"})
            fs::create_directory(Host(dir));
        table_ = "C=" + Host("c") + ";D=" + Host("opt") + ":ro";
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        setenv("HOME", Host("home").c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", savedHome_.c_str(), 1);
        SetArgumentsForTest({});
        AppTest::TearDown();
    }
    // One run of the program, started in a host directory with these
    // arguments and keys (after a pause, so a scan takes none); its exit
    // code.
    int Start(const std::string& hostDirectory, const std::vector<std::string>& arguments,
              const std::vector<int>& keys) {
        ReleaseHeap(HeapMark);
        TreeRoot = nullptr;
        std::string error;
        EXPECT_TRUE(SetUpDrives(table_.c_str(), error)) << error;
        EXPECT_EQ(chdir(Host(hostDirectory).c_str()), 0) << hostDirectory;
        SetStartDirectoryFromHost();
        SetProgramPathForTest("D:\\BIN\\ZTR", Host("opt/bin/ztr"));
        ResetProgramState();
        SetArgumentsForTest(arguments);
        PushKeys({-1000});
        PushKeys(keys);
        return ExitCodeOf([] { RunProgram(); });
    }
    // Keys one at a time, as typed: a message box takes only its own.
    static std::vector<int> Typed(const std::vector<std::vector<int>>& keys) {
        std::vector<int> all;
        for (const std::vector<int>& key : keys) {
            all.insert(all.end(), key.begin(), key.end());
            all.push_back(-10);
        }
        return all;
    }
    std::string DataHost(const std::string& name = "") const {
        return Host("home/.local/share/ztr") + (name.empty() ? "" : "/" + name);
    }

    std::string table_;
    std::string savedHome_;
};

TEST_F(UserStateTest, SettingsAndFavouritesOfAnInstallThatCannotBeWritten) {
    const std::vector<int> keys = Typed({
        Keys("Alt+O"), {'a'}, {27},    // the text colour one up
        Keys("Alt+G"), {' '},          // and the key after "Configuration saved"
        Keys("Alt+F"), TypedKeys("work"),  // on C:\PROJ
        {27},
    });
    EXPECT_EQ(Start("c/proj", {"ztr"}, keys), 1);
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_EQ(gSettings.textColor, 12);
    EXPECT_FALSE(fs::exists(Host("opt/bin/ztr.cfg")));
    EXPECT_EQ(fs::file_size(Host("home/.config/ztr/ztr.cfg")), sizeof(Settings));
    EXPECT_EQ(ReadHostFile(DataHost("favorite.ztr")), "work C:\\PROJ\r\n");
    EXPECT_EQ(fs::status(DataHost()).permissions() & fs::perms::all, fs::perms::owner_all);

    // The next start reads both, from wherever it is started.
    EXPECT_EQ(Start("c/misc", {"ztr", "work"}, {}), 0);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\PROJ");
    EXPECT_EQ(gSettings.textColor, 12);
}

TEST_F(UserStateTest, TheTreeOfAWriteProtectedDriveIsStoredAndUsedAgain) {
    // No data directory yet: the first start scans and asks, with no other
    // message on the way (each key is taken where it is meant).
    EXPECT_EQ(Start("opt", {"ztr"}, Typed({{' '}, {13}, {27}})), 1);
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_TRUE(TreeInDataDirectory);
    const std::string stored = ReadHostFile(DataHost("tree1.ztr"));
    ASSERT_EQ(stored.size(), 4u * kTreeRecordSize);  // the fingerprint, the root, BIN, SHARE
    EXPECT_EQ(stored.substr(kTreeRecordSize), WriteNodeRecords(TreeRoot));
    EXPECT_FALSE(fs::exists(Host("opt/treeinfo.ztr")));

    // The second start on D: loads it without a scan and asks nothing; the
    // directory made since comes in while the main screen waits for a key.
    fs::create_directory(Host("opt/bin/new"));
    EXPECT_EQ(Start("opt", {"ztr"}, {27}), 1);
    EXPECT_EQ(PendingKeys(), 0u);
    EXPECT_TRUE(TreeInDataDirectory);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"BIN", " NEW", "SHARE"}));
    EXPECT_EQ(ReadHostFile(DataHost("tree1.ztr")).substr(kTreeRecordSize), WriteNodeRecords(TreeRoot));

    // With the automatic check off the stored tree is shown as it is.
    gSettings.automaticCheck = 0;
    PushKeys({13});  // the message that the settings were saved
    SaveSettings();
    fs::create_directory(Host("opt/share/two"));
    EXPECT_EQ(Start("opt", {"ztr"}, {27}), 1);
    EXPECT_EQ(gSettings.automaticCheck, 0);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"BIN", " NEW", "SHARE"}));
}

}  // namespace
