// ztr.cfg beside the executable: which files are taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "config/config.h"
#include "support/app_fixture.h"

namespace {

// Writes ztr.cfg files of chosen size, mode and place, calls LoadSettings and looks at whether
// gSettings took their values or kept the defaults. Record builds the bytes from the defaults with
// two fields changed, so screenLines and textColor tell the two outcomes apart. It resets
// gSettings on the way.
class SettingsTest : public AppTest {
protected:
    std::string Record(uint8_t lines, uint8_t text) {
        Settings s;
        SetDefaultSettings();
        s = gSettings;
        s.screenLines = lines;
        s.textColor = text;
        std::string bytes(sizeof s, '\0');
        std::memcpy(bytes.data(), &s, sizeof s);
        return bytes;
    }
};

TEST_F(SettingsTest, DefaultsMatchTheFileLayout) {
    SetDefaultSettings();
    // The record is stored byte for byte, so these offsets are the file format: moving a field
    // would make existing files load wrongly.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&gSettings);
    EXPECT_EQ(b[0], 50);
    EXPECT_EQ(b[1], 0);      // empty data directory
    EXPECT_EQ(b[257], 1);    // background
    EXPECT_EQ(b[258], 11);   // text
    EXPECT_EQ(b[272], 15);   // bar background
    EXPECT_EQ(b[275], 12);   // space bar
    EXPECT_EQ(b[276], 1);    // automatic description
    EXPECT_EQ(b[277], 5);    // delay
    EXPECT_EQ(b[278], 1);    // directory list
    EXPECT_EQ(b[279], 1);    // automatic check
}

TEST_F(SettingsTest, OnlyAFileOfOneWholeRecordIsRead) {
    struct Case {
        size_t size;
        bool read;
    };
    // The size must hold exactly one whole record of 280 bytes: 559 is one and a remainder, 560 is
    // already two.
    const Case cases[] = {{279, false}, {280, true}, {300, true}, {559, true}, {560, false}, {0, false}};
    for (const Case& c : cases) {
        std::string bytes = Record(43, 9);
        bytes.resize(c.size, '\x07');
        WriteHostFile(exeDir_ + "/ztr.cfg", bytes);
        SetDefaultSettings();
        LoadSettings();
        EXPECT_EQ(gSettings.screenLines, c.read ? 43 : 50) << c.size;
        EXPECT_EQ(gSettings.textColor, c.read ? 9 : 11) << c.size;
    }
}

TEST_F(SettingsTest, ReadOnlyOrMissingFileKeepsTheDefaults) {
    SetDefaultSettings();
    LoadSettings();
    EXPECT_EQ(gSettings.screenLines, 50);
    WriteHostFile(exeDir_ + "/ztr.cfg", Record(25, 3));
    ASSERT_EQ(chmod((exeDir_ + "/ztr.cfg").c_str(), 0444), 0);
    LoadSettings();
    // A file that can be read but not written is passed over.
    EXPECT_EQ(gSettings.screenLines, 50);
}

TEST_F(SettingsTest, FoundBesideTheProgramNotInTheCurrentDirectory) {
    WriteHostFile("ztr.cfg", Record(25, 3));  // in the current directory: ignored
    std::string deep = exeDir_;
    for (int i = 0; i < 12; ++i) {
        // Twelve levels add 348 characters, more than a path buffer of 255 could hold.
        deep += "/a_rather_long_directory_name";
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    WriteHostFile(deep + "/ztr.cfg", Record(43, 2));
    SetProgramPathForTest(deep + "/ztr", deep + "/ztr");
    SetDefaultSettings();
    LoadSettings();
    EXPECT_EQ(gSettings.screenLines, 43);
}

}  // namespace
