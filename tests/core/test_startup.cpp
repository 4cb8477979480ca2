// Start-up on temporary drives: loading, scanning, and the save question.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "config/config.h"
#include "core/core.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Runs StartUp() on temporary drives and checks what it leaves behind: the tree, its stored file,
// the screen mode, the settings and the current directory. The fixture puts A, A\B and C on drive
// C: and passes the program name as sole argument. Arguments, settings file and current directory
// must be in place before StartUp() is called. Results land in globals such as TreeRoot and
// gSettings, which outlive one call, so tests that start twice reset what would hide the second
// result.
class StartUpTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetArgumentsForTest({"ztr"});
        MakeDirs({"a", "a/b", "c"});
    }
    void TearDown() override {
        SetArgumentsForTest({});
        AppTest::TearDown();
    }
    // Writes the raw bytes of gSettings, so the file follows the struct's size and layout. The
    // live gSettings is also reset to defaults plus this line count.
    void WriteSettings(uint8_t lines) {
        SetDefaultSettings();
        gSettings.screenLines = lines;
        std::string bytes(sizeof gSettings, '\0');
        std::memcpy(bytes.data(), &gSettings, sizeof gSettings);
        WriteHostFile(exeDir_ + "/ztr.cfg", bytes);
    }
};

TEST_F(StartUpTest, ScansADriveWithoutStoredTreeAndWritesIt) {
    ASSERT_EQ(ChangeDirectory("C:\\A\\B"), kDosOk);
    StartUp();
    ASSERT_NE(TreeRoot, nullptr);
    EXPECT_EQ(OutlineOf(TreeRoot), (std::vector<std::string>{"A", " B", "C"}));
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), WriteNodeRecords(TreeRoot));
    EXPECT_EQ(StartDirectory, "C:\\A\\B");
    EXPECT_EQ(GetCurrentDirectory(), "C:\\A\\B");
    EXPECT_TRUE(FullScreenActive());
    EXPECT_EQ(ScreenLines(), 50);
}

TEST_F(StartUpTest, LoadsTheStoredTreeWithoutScanning) {
    TreeRoot = TreeFromOutline({"STORED"});
    SaveTree();
    // Only StartUp() can set the tree again now. STORED is not on the disk, so a scan would give
    // A, B and C instead.
    TreeRoot = nullptr;
    StartUp();
    EXPECT_EQ(OutlineOf(TreeRoot), std::vector<std::string>{"STORED"});
}

TEST_F(StartUpTest, ScreenLinesFromTheSettingsFile) {
    struct Case {
        uint8_t lines;
        int layout;
    };
    // Odd values keep the terminal as it is but still count; values too
    // small to lay out count as 25.
    const Case cases[] = {{25, 25}, {50, 50}, {43, 43}, {10, 25}, {0, 25}};
    for (const Case& c : cases) {
        WriteSettings(c.lines);
        StartUp();
        EXPECT_EQ(ScreenLines(), c.layout) << int(c.lines);
        // The setting itself is not corrected: 10 lays out as 25 lines but stays 10 here.
        EXPECT_EQ(gSettings.screenLines, c.lines);
    }
}

TEST_F(StartUpTest, WithAnArgumentTheScreenIsLeftAloneAnd25LinesCount) {
    WriteSettings(50);
    SetArgumentsForTest({"ztr", "name"});
    StartUp();
    EXPECT_FALSE(FullScreenActive());
    EXPECT_EQ(gSettings.screenLines, 25);
    EXPECT_NE(TakeHeadlessOutput().find("Scanning directories "), std::string::npos);
    EXPECT_EQ(ReadHostFile("treeinfo.ztr"), WriteNodeRecords(TreeRoot));
}

TEST_F(StartUpTest, UnwritableDriveAsksToSaveInTheDataDirectory) {
    std::string data = MapExtraDrive('E');
    std::string ro = MapExtraDrive('D', true);
    ASSERT_EQ(mkdir((ro + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
    SetDefaultSettings();
    std::string bytes(sizeof gSettings, '\0');
    // Must come before the memcpy, so that whatever it changes in gSettings reaches the file.
    SetDataDirectory("E:\\");
    std::memcpy(bytes.data(), &gSettings, sizeof gSettings);
    WriteHostFile(exeDir_ + "/ztr.cfg", bytes);

    struct Case {
        int answer;
        bool saved;
    };
    // The refusal has to come first: it stores nothing, so the second start asks again. After a
    // save the tree would be loaded and the keys left over.
    for (const Case& c : {Case{'n', false}, Case{13, true}}) {
        PushKeys({-10, ' ', -10, c.answer});
        StartUp();
        // Saving to the data directory clears the failure again.
        EXPECT_EQ(TreeSaveFailed, !c.saved);
        EXPECT_EQ(TreeInDataDirectory, c.saved);
        EXPECT_EQ(ReadHostFile(data + "/tree1.ztr").size(), c.saved ? 3u * 17 : 0u);
        EXPECT_EQ(GetCurrentDirectory(), "D:\\");
        EXPECT_EQ(PendingKeys(), 0u);
    }
    // The next start finds the tree in the data directory.
    TreeRoot = nullptr;
    // No keys are queued, so this start must get by without a question.
    StartUp();
    EXPECT_TRUE(TreeInDataDirectory);
    EXPECT_EQ(OutlineOf(TreeRoot), std::vector<std::string>{"SUB"});
}

TEST_F(StartUpTest, EndsRestoreTheStartDirectory) {
    ASSERT_EQ(ChangeDirectory("C:\\A"), kDosOk);
    StartUp();
    ASSERT_EQ(ChangeDirectory("C:\\C"), kDosOk);
    // Code 1 is expected even though the return succeeds; ending with a chosen directory gives 0.
    EXPECT_EQ(ExitCodeOf([] { EndWhereStarted(); }), 1);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\A");

    // A start directory removed meanwhile falls back to the root.
    ASSERT_EQ(rmdir(Host("a/b").c_str()), 0);
    StartDirectory = "C:\\A\\B";
    EXPECT_EQ(ExitCodeOf([] { EndWhereStarted(); }), 1);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");

    gView.current = FindNode(TreeRoot, "C");
    EXPECT_EQ(ExitCodeOf([] { EndWithChosenDirectory(); }), 0);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\C");
}

TEST_F(StartUpTest, VolumeLabelComesFromTheDriveTable) {
    ResetDrives();
    // The label has 11 characters, the most a DOS volume label can hold.
    MapDrive('C', root_, false, "HOMEDRIVE12");
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    StartUp();
    EXPECT_EQ(VolumeLabel, "HOMEDRIVE12");
    ResetDrives();
    MapDrive('C', root_);
    ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
    EXPECT_EQ(ReadVolumeLabel(), "");
}

}  // namespace
