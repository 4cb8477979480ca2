// The options dialog driven by scripted keys, and saving ztr.cfg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "config/options.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/host_files.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Screen position of a position in the dialog's text window.
constexpr int kLeft = 5, kTop = 2;

// The count-and-value constructor needs the parentheses, since braces would ask for a list of two
// elements. n must not be negative: the cast would turn it into a huge size.
std::vector<int> Repeat(int key, int n) { return std::vector<int>(static_cast<size_t>(n), key); }

// A test sets gSettings, scripts keys and runs the real dialog, then reads either the settings or
// the cells of the text screen. Run is for what remains after the dialog has ended, Show for what
// it displays while it waits for a key.
class OptionsTest : public AppTest {
protected:
    // The order matters: gView takes the TreeRoot pointer, so the tree must exist first, and the
    // main screen is drawn last from both. It is the screen the dialog has to bring back on
    // leaving.
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        TreeRoot = TreeFromOutline({"ALPHA", "BETA"});
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        DrawMainScreen();
    }
    // Runs the dialog with keys and Esc: it has ended and redrawn the screen.
    void Run(const std::vector<int>& keys) {
        // The added Esc must reach the dialog itself. Keys that open the data directory editor
        // must therefore also close it, or the editor takes this Esc and the dialog then runs out
        // of keys and throws.
        PushKeys(JoinKeys({keys, {27}}));
        OptionsDialog();
    }
    // Runs the dialog until the script runs out: the dialog is still shown.
    void Show(const std::vector<int>& keys = {}) {
        // With no Esc in the script the dialog asks for one key too many and the exception leaves
        // it before it can redraw the main screen. An empty script thus shows its first drawing.
        PushKeys(keys);
        EXPECT_THROW(OptionsDialog(), KeyScriptExhausted);
    }
    // RowText takes the row first and both end columns inclusive, hence the minus one.
    // WindowText(40, 4, 29) reads screen row 6, columns 45 to 73.
    std::string WindowText(int column, int row, size_t length) const {
        return RowText(kTop + row, kLeft + column, kLeft + column + int(length) - 1);
    }
    uint8_t WindowAttr(int column, int row) const { return AttrAt(kLeft + column, kTop + row); }
    uint8_t Window() const {
        return ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    }
};

TEST_F(OptionsTest, DrawsEveryLineAtItsPlace) {
    // The delay counts tenths, so 25 must appear as "Time: 2.5" below. The cleared check gives one
    // "No " beside the default "Yes" entries.
    gSettings.descriptionDelay = 25;
    gSettings.automaticCheck = 0;
    SetDataDirectory("C:\\ZTR");
    Show();
    EXPECT_EQ(RowText(2, 8, 16), " Options ");
    EXPECT_EQ(AttrAt(9, 2), ColorAttr(gSettings.windowTitleColor, gSettings.windowBackgroundColor));
    EXPECT_EQ(RowText(2, 4, 4), Cp437("╔"));
    EXPECT_EQ(RowText(24, 76, 76), Cp437("╝"));
    struct Row {
        int column, row;
        std::string text;
    };
    // Trailing blanks belong to the expected text: "No " is padded to the width of "Yes", so a
    // shorter value leaves nothing of a longer one behind.
    const Row rows[] = {
        {1, 1, "Colours:"},
        {1, 3, "a. Text                Test  "},
        {1, 4, "b. Background"},
        {1, 6, "d. Selected background"},
        {1, 9, "g. Window title        Test  "},
        {1, 11, "i. Dialog background"},
        {1, 17, "o. Shadow background"},
        {1, 19, "q. Bar background                     Shift - go back in options    "},
        {1, 20, "r. Quick letter        Disk"},
        {1, 21, "s. Space bar           Test  "},
        {40, 3, "1. Data directory     "},
        {40, 4, "C:\\ZTR                         "},
        {40, 6, "2. Auto. Descrip.   Yes"},
        {40, 7, "3. Automatic Check  No "},
        {40, 8, "4. Time: 2.5  "},
        {40, 10, "5. Directory list.  Yes"},
    };
    for (const Row& r : rows) EXPECT_EQ(WindowText(r.column, r.row, r.text.size()), r.text) << r.row;
}

TEST_F(OptionsTest, SamplesShowTheirColourPairs) {
    const Settings& s = gSettings;
    struct Sample {
        int row;
        uint8_t attr;
    };
    // A text colour and its background share one sample, on the row of the text colour: rows 3 and
    // 4 are one pair, shown on row 3. The space bar has only a background of its own and borrows
    // the window's text colour.
    const Sample samples[] = {
        {3, ColorAttr(s.textColor, s.backgroundColor)},
        {5, ColorAttr(s.selectedTextColor, s.selectedBackgroundColor)},
        {7, ColorAttr(s.windowTextColor, s.windowBackgroundColor)},
        {9, ColorAttr(s.windowTitleColor, s.windowBackgroundColor)},
        {10, ColorAttr(s.dialogTextColor, s.dialogBackgroundColor)},
        {12, ColorAttr(s.yesTextColor, s.yesBackgroundColor)},
        {14, ColorAttr(s.noTextColor, s.noBackgroundColor)},
        {16, ColorAttr(s.shadowTextColor, s.shadowBackgroundColor)},
        {18, ColorAttr(s.barTextColor, s.barBackgroundColor)},
        {21, ColorAttr(s.windowTextColor, s.spaceBarColor)},
    };
    Show();
    for (const Sample& m : samples) {
        // The sample "Test  " fills window columns 24 to 29, so its first and last cells are
        // checked. Column 1 on the same row must keep the window's colours.
        EXPECT_EQ(WindowAttr(24, m.row), m.attr) << m.row;
        EXPECT_EQ(WindowAttr(29, m.row), m.attr) << m.row;
        EXPECT_EQ(WindowAttr(1, m.row), Window()) << m.row;
        // The colours must not run on into the next row. For the last sample this is window row
        // 22, screen row 24, where the bottom frame is drawn in the window's colours too.
        EXPECT_EQ(WindowAttr(1, m.row + 1), Window()) << m.row;
    }
    // Only the D of "Disk" has the quick letter colour; the i in column 25 and the k in column 27
    // are ordinary bar text.
    EXPECT_EQ(WindowAttr(24, 20), ColorAttr(s.quickLetterColor, s.barBackgroundColor));
    EXPECT_EQ(WindowAttr(25, 20), ColorAttr(s.barTextColor, s.barBackgroundColor));
    EXPECT_EQ(WindowAttr(27, 20), ColorAttr(s.barTextColor, s.barBackgroundColor));
}

TEST_F(OptionsTest, KeysChangeTheFields) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        size_t offset;  // of the field in the record
        // Every field tested is a single byte, which lets one loop set and compare them all by
        // offset. A wider field would need a different check.
        uint8_t start, expected;
    };
    // A small letter steps its colour up and a capital steps it down, wrapping only at the ends 15
    // and 0: sixteen steps from 11 pass 15, go to 0 and return to 11. A value already above 15 is
    // not pulled back, so 200 becomes 201 or 199. The delay uses its whole byte, 255 going to 0. A
    // flag of any nonzero value turns to 0, and shifted flag keys do nothing. After a 0 the next
    // code belongs to an extended key, so {0, 'a'} must not count as the letter.
    const Case cases[] = {
        {"a steps up", {'a'}, offsetof(Settings, textColor), 3, 4},
        {"sixteen a", Repeat('a', 16), offsetof(Settings, textColor), 11, 11},
        {"A from 0", {'A'}, offsetof(Settings, textColor), 0, 15},
        {"a from 15", {'a'}, offsetof(Settings, textColor), 15, 0},
        {"b", {'b'}, offsetof(Settings, backgroundColor), 1, 2},
        {"d", {'d'}, offsetof(Settings, selectedBackgroundColor), 0, 1},
        {"F", {'F'}, offsetof(Settings, windowBackgroundColor), 11, 10},
        {"g", {'g'}, offsetof(Settings, windowTitleColor), 1, 2},
        {"k", {'k'}, offsetof(Settings, yesBackgroundColor), 0, 1},
        {"o", {'o'}, offsetof(Settings, shadowBackgroundColor), 0, 1},
        {"q", {'q'}, offsetof(Settings, barBackgroundColor), 15, 0},
        {"R", {'R'}, offsetof(Settings, quickLetterColor), 4, 3},
        {"s", {'s'}, offsetof(Settings, spaceBarColor), 12, 13},
        {"above 15 up", {'a'}, offsetof(Settings, textColor), 200, 201},
        {"above 15 down", {'A'}, offsetof(Settings, textColor), 200, 199},
        {"4 raises the time", {'4', '4'}, offsetof(Settings, descriptionDelay), 5, 7},
        {"4 at 255", {'4'}, offsetof(Settings, descriptionDelay), 255, 0},
        {"$ at 0", {'$'}, offsetof(Settings, descriptionDelay), 0, 255},
        {"2 turns off", {'2'}, offsetof(Settings, autoDescription), 1, 0},
        {"2 turns on", {'2'}, offsetof(Settings, autoDescription), 0, 1},
        {"2 on another byte", {'2'}, offsetof(Settings, autoDescription), 7, 0},
        {"3", {'3'}, offsetof(Settings, automaticCheck), 1, 0},
        {"5", {'5'}, offsetof(Settings, directoryList), 1, 0},
        {"shift 2", {'@'}, offsetof(Settings, autoDescription), 1, 1},
        {"shift 3", {'#'}, offsetof(Settings, automaticCheck), 1, 1},
        {"shift 5", {'%'}, offsetof(Settings, directoryList), 1, 1},
        {"extended key with a letter's code", {0, 'a', 0, key::kAltA}, offsetof(Settings, textColor), 3, 3},
        {"letter past s", {'t', 'Z'}, offsetof(Settings, textColor), 3, 3},
    };
    for (const Case& c : cases) {
        SetDefaultSettings();
        auto* bytes = reinterpret_cast<uint8_t*>(&gSettings);
        bytes[c.offset] = c.start;
        // The copy is taken after the start value is stored, so that only the keys can account for
        // a difference.
        Settings before = gSettings;
        Run(c.keys);
        EXPECT_EQ(bytes[c.offset], c.expected) << c.what;
        // Nothing else moved.
        bytes[c.offset] = c.start;
        // With the tested byte put back, comparing the whole record shows that no neighbouring
        // field or directory text was touched.
        EXPECT_EQ(std::memcmp(&before, &gSettings, sizeof before), 0) << c.what;
    }
}

TEST_F(OptionsTest, EnterLeavesToo) {
    PushKeys({'a', 13});
    OptionsDialog();
    // The default text colour is 11, so the one step made before Enter is kept.
    EXPECT_EQ(gSettings.textColor, 12);
    EXPECT_EQ(PendingKeys(), 0u);
}

TEST_F(OptionsTest, SampleAndFlagsRedrawnAfterEachKey) {
    gSettings.autoDescription = 9;  // no text for a byte other than 0 or 1
    Show();
    // Column 60 is where "Yes" or "No " begins on this row; the odd byte 9 leaves three blanks
    // there.
    EXPECT_EQ(WindowText(60, 6, 3), "   ");
    // From the defaults, 'a' takes the text from 11 to 12, 'B' the background from 1 to 0, '2' the
    // flag from 9 to 0 and '4' the delay from 5 to 6. The screen has to show all four while the
    // dialog is still open.
    Show({'a', 'B', '2', '4'});
    EXPECT_EQ(WindowAttr(24, 3), ColorAttr(12, 0));
    EXPECT_EQ(WindowText(60, 6, 3), "No ");
    EXPECT_EQ(WindowText(40, 8, 14), "4. Time: 0.6  ");
}

TEST_F(OptionsTest, ColourAbove15DrawsWithItsLowBits) {
    gSettings.textColor = 0xFA;
    gSettings.backgroundColor = 0x23;
    Show();
    // The attribute has room for four bits of each colour here: 0xFA gives A, 0x23 gives 3, and
    // the background goes in the high half. The label next to the sample must stay intact.
    EXPECT_EQ(WindowAttr(24, 3), 0x3A);
    EXPECT_EQ(WindowText(1, 3, 29), "a. Text                Test  ");
}

TEST_F(OptionsTest, LeavingRedrawsTheMainScreenInTheNewColours) {
    Run({'a', 'b'});
    EXPECT_EQ(RowText(1, 30, 50), "Tovi Change Directory");
    EXPECT_EQ(AttrAt(1, 1), ColorAttr(12, 2));
    EXPECT_EQ(RowText(2).find("Options"), std::string::npos);
    // The whole screen is the window again.
    GotoXY(1, 25);
    // Cursor positions are relative to the current window. Row 25 is reachable only if the
    // dialog's smaller window has been given up.
    EXPECT_EQ(WhereY(), 25);
}

TEST_F(OptionsTest, DataDirectoryEditing) {
    const std::string longDir = "C:\\A\\VERY\\LONG\\DATA\\DIRECTORY\\PATH\\HERE";
    ASSERT_GT(longDir.size(), 29u);
    // The field holds 29 characters, so 29 deletions empty it whatever it held. Six steps right
    // pass the six characters of "C:\ZTR", since the editor starts at the first one.
    const std::vector<int> clear = Keys("Del*29"), right6 = Keys("Right*6");
    struct Case {
        const char* what;
        std::string start;
        std::vector<int> keys;
        std::string expected;
    };
    // Each script closes the editor with 13 or 27 and leaves the dialog to Run's Esc. Letters such
    // as 'd' go into the text instead of changing a colour. Enter stores what fits in the field,
    // so the 39-character path is cut to 29 even when nothing was typed, while Esc leaves the
    // stored path at full length.
    const Case cases[] = {
        {"Esc keeps it", "C:\\ZTR", {'1', 'x', 27}, "C:\\ZTR"},
        {"Enter keeps the edit", "C:\\ZTR", JoinKeys({{'1'}, right6, {'\\', 'd', 'a', 't', 13}}), "C:\\ZTR\\dat"},
        {"typed as is", "", {'1', 'd', ':', '\\', 'D', 'a', 13}, "d:\\Da"},
        {"emptied", "C:\\ZTR", JoinKeys({{'1'}, clear, {13}}), ""},
        {"long cut on Enter", longDir, {'1', 13}, longDir.substr(0, 29)},
        {"long kept on Esc", longDir, {'1', 27}, longDir},
    };
    for (const Case& c : cases) {
        SetDefaultSettings();
        SetDataDirectory(c.start);
        Run(c.keys);
        EXPECT_EQ(DataDirectorySetting(), c.expected) << c.what;
    }
}

TEST_F(OptionsTest, TheUsersOwnDataDirectoryShowsAsAnEmptyField) {
    SetUserFilesForTest(exeDir_ + "/data/ztr", "");
    // Makes sure a data directory is really in effect, or the blank field below would prove
    // nothing.
    ASSERT_NE(DataDirectory(), "");
    Show();
    EXPECT_EQ(WindowText(40, 4, 31), std::string(31, ' '));
    Run({'1', 13});
    // Enter on the blank field must not store the directory in use as if the user had chosen it.
    EXPECT_EQ(DataDirectorySetting(), "");
}

TEST_F(OptionsTest, DataDirectoryEditorSitsInTheRightColumn) {
    SetDataDirectory("C:\\ZTR");
    Show({'1'});
    // The editor fills the unused part of its field with dots: 6 characters of path and 23 dots
    // make 29.
    EXPECT_EQ(WindowText(40, 4, 29), "C:\\ZTR" + std::string(23, '.'));
    EXPECT_EQ(WindowAttr(40, 4), ColorAttr(gSettings.dialogTextColor, gSettings.dialogBackgroundColor));
}

// ---------------------------------------------------------------- saving

class SaveSettingsTest : public OptionsTest {
protected:
    std::string CfgPath() const { return exeDir_ + "/ztr.cfg"; }
    // The file is the record's memory image, so these bytes can be compared directly with the
    // contents of ztr.cfg.
    std::string Bytes(const Settings& s) const {
        return std::string(reinterpret_cast<const char*>(&s), sizeof s);
    }
    // Each value differs from its default, so a load that did nothing could not pass for a
    // successful one.
    void ChangeSome() {
        gSettings.screenLines = 25;
        gSettings.textColor = 14;
        gSettings.spaceBarColor = 3;
        gSettings.descriptionDelay = 200;
        gSettings.automaticCheck = 0;
        SetDataDirectory("C:\\DATA");
    }
    // A settings record with the defaults but for the text colour.
    std::string WithTextColour(uint8_t colour) const {
        // gSettings is only borrowed: s keeps its contents while the defaults are filled in, and
        // the swap puts them back and leaves the defaults in s. Callers can use this in the middle
        // of a test without losing their settings.
        Settings s = gSettings;
        SetDefaultSettings();
        std::swap(s, gSettings);
        s.textColor = colour;
        return Bytes(s);
    }
    // Names in the directory of ztr.cfg: no temporary file may stay there.
    std::vector<std::string> ExeDirEntries() const { return HostNames(exeDir_); }
};

TEST_F(SaveSettingsTest, WritesTheRecordAndReadsItBack) {
    ChangeSome();
    Settings saved = gSettings;
    // SaveSettings shows a message and waits; this key dismisses it.
    PushKeys({'x'});
    SaveSettings();
    std::string file = ReadHostFile(CfgPath());
    ASSERT_EQ(file.size(), 280u);
    EXPECT_EQ(file, Bytes(saved));
    EXPECT_EQ(ExeDirEntries(), std::vector<std::string>{"ztr.cfg"});
    SetDefaultSettings();
    LoadSettings();
    EXPECT_EQ(Bytes(gSettings), Bytes(saved));
}

TEST_F(SaveSettingsTest, ReplacesAnOlderFile) {
    // The old file is longer than a record, so writing over its start alone would leave 20 old
    // bytes at the end.
    WriteHostFile(CfgPath(), std::string(300, '\x05'));
    ChangeSome();
    PushKeys({'x'});
    SaveSettings();
    EXPECT_EQ(ReadHostFile(CfgPath()), Bytes(gSettings));
    EXPECT_EQ(ExeDirEntries().size(), 1u);
}

TEST_F(SaveSettingsTest, SaysSavedThenRedrawsTheMainScreen) {
    Show();  // leaves the box on the screen
    // With no keys scripted the call stops at its message, which stays on the screen to be read.
    // The second call gets a key and runs to its end.
    EXPECT_THROW(SaveSettings(), KeyScriptExhausted);
    EXPECT_NE(RowText(13).find("Configuration saved"), std::string::npos);
    PushKeys({'x'});
    SaveSettings();
    EXPECT_EQ(RowText(13).find("Configuration saved"), std::string::npos);
    EXPECT_EQ(RowText(1, 30, 50), "Tovi Change Directory");
    EXPECT_EQ(RowText(3, 1, 80).find("Colours"), std::string::npos);
}

TEST_F(SaveSettingsTest, ReadOnlyFileIsKeptAndReported) {
    const std::string old(280, '\x01');
    WriteHostFile(CfgPath(), old);
    ASSERT_EQ(chmod(CfgPath().c_str(), 0444), 0);
    ChangeSome();
    Settings inMemory = gSettings;
    EXPECT_THROW(SaveSettings(), KeyScriptExhausted);
    EXPECT_NE(RowText(13).find("Could not save configuration"), std::string::npos);
    PushKeys({'x'});
    SaveSettings();
    EXPECT_EQ(ReadHostFile(CfgPath()), old);
    // A failed save must not cost the user the changes made in this session.
    EXPECT_EQ(Bytes(gSettings), Bytes(inMemory));
    EXPECT_EQ(ExeDirEntries().size(), 1u);
    // The tree is drawn over the message.
    EXPECT_EQ(RowText(13).find("Could not"), std::string::npos);
}

TEST_F(SaveSettingsTest, WriteProtectedDiskIsReported) {
    std::string d = MapExtraDrive('D', true);
    SetProgramPathForTest("D:\\ZTR", d + "/ztr");
    EXPECT_THROW(SaveSettings(), KeyScriptExhausted);
    EXPECT_NE(RowText(13).find("Could not save configuration"), std::string::npos);
    PushKeys({'x'});
    SaveSettings();
    struct stat st;
    // Nothing may have been created on the protected drive.
    EXPECT_NE(stat((d + "/ztr.cfg").c_str(), &st), 0);
}

// Where the settings are read and written, with a per-user file beside.
TEST_F(SaveSettingsTest, ReadBesideTheProgramElseThePerUserFileAndSavedWhereItCan) {
    struct Case {
        const char* what;
        bool beside;          // a ztr.cfg beside the program (text colour 1)
        bool writable;        // else the program lies on a write-protected drive
        bool user;            // the per-user file is there (text colour 2)
        uint8_t read;         // the text colour at start
        bool savedBeside;     // Alt+G wrote beside the program, else the per-user file
    };
    // A ztr.cfg beside the program wins only while it can be written; if it cannot, an existing
    // per-user file is preferred, hence 1 in the fourth row and 2 in the fifth. Without a file
    // beside it, saving goes to the per-user file even where the program's directory is writable.
    const Case cases[] = {
        {"a portable install", true, true, true, 1, true},
        {"an install without ztr.cfg", false, true, true, 2, false},
        {"nothing saved yet", false, true, false, 11, false},
        {"a ztr.cfg the user cannot write", true, false, false, 1, false},
        {"... and the settings saved instead", true, false, true, 2, false},
    };
    const std::string readOnly = MapExtraDrive('D', true);
    const std::string home = MapExtraDrive('E');
    const std::string user = home + "/.config/ztr/ztr.cfg";
    for (const Case& c : cases) {
        const std::string dir = c.writable ? exeDir_ : readOnly;
        // Files left by the previous row would change which one is read, so both places are
        // cleared first.
        std::filesystem::remove_all(home + "/.config");
        std::filesystem::remove(dir + "/ztr.cfg");
        if (c.beside) WriteHostFile(dir + "/ztr.cfg", WithTextColour(1));
        if (c.user) {
            std::filesystem::create_directories(home + "/.config/ztr");
            WriteHostFile(user, WithTextColour(2));
        }
        SetProgramPathForTest(dir + "/ztr", dir + "/ztr");
        SetUserFilesForTest("", user);
        SetDefaultSettings();
        LoadSettings();
        EXPECT_EQ(gSettings.textColor, c.read) << c.what;

        gSettings.textColor = 14;
        PushKeys({'x'});
        SaveSettings();
        EXPECT_EQ(ReadHostFile(c.savedBeside ? dir + "/ztr.cfg" : user), WithTextColour(14)) << c.what;
        // The file not chosen must keep its old contents. The expectation takes for granted that a
        // row with savedBeside also has a per-user file; a new row without one needs another value
        // here.
        EXPECT_EQ(ReadHostFile(c.savedBeside ? user : dir + "/ztr.cfg"),
                  c.savedBeside ? WithTextColour(2) : c.beside ? WithTextColour(1) : "")
            << c.what;
        // In these rows the test has not made the directory, so the save did, and it must be open
        // to its owner alone.
        if (!c.user && !c.savedBeside) {
            struct stat st;
            ASSERT_EQ(stat((home + "/.config/ztr").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        }
        // The next start reads what was saved.
        SetDefaultSettings();
        LoadSettings();
        EXPECT_EQ(gSettings.textColor, 14) << c.what;
    }
    // Neither can be written: the message of old, nothing written.
    SetProgramPathForTest(readOnly + "/ztr", readOnly + "/ztr");
    SetUserFilesForTest("", readOnly + "/.config/ztr/ztr.cfg");
    SetDefaultSettings();
    EXPECT_THROW(SaveSettings(), KeyScriptExhausted);
    EXPECT_NE(RowText(13).find("Could not save configuration"), std::string::npos);
    // The failed attempt must not leave even an empty directory behind.
    EXPECT_FALSE(std::filesystem::exists(readOnly + "/.config"));
}

TEST_F(SaveSettingsTest, ALinkedZtrCfgIsRewrittenThrough) {
    const std::string dot = MapExtraDrive('E');
    WriteHostFile(dot + "/ztr.cfg", WithTextColour(3));
    std::filesystem::create_symlink(dot + "/ztr.cfg", CfgPath());
    LoadSettings();
    EXPECT_EQ(gSettings.textColor, 3);
    gSettings.textColor = 14;
    PushKeys({'x'});
    SaveSettings();
    // Renaming a new file over ztr.cfg would replace the link and leave its target stale. The link
    // must survive and the target must hold the new record.
    EXPECT_TRUE(std::filesystem::is_symlink(CfgPath()));
    EXPECT_EQ(ReadHostFile(dot + "/ztr.cfg"), WithTextColour(14));
    EXPECT_EQ(ExeDirEntries(), std::vector<std::string>{"ztr.cfg"});
}

TEST_F(SaveSettingsTest, FailedWriteEndsTheRunAndKeepsTheOldFile) {
    const std::string old(280, '\x02');
    WriteHostFile(CfgPath(), old);
    ChangeSome();
    // A file size limit makes the write fail as a full disk would.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that
    // SaveSettings can handle.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. At 100 bytes the
    // 280-byte record cannot be written whole.
    limit.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string report;
    // Stays -1 if SaveSettings returns normally, which the check of the exit code then catches.
    int code = -1;
    try {
        SaveSettings();
    } catch (const ProgramEnd& end) {
        code = end.exitCode;
        report = end.report;
    }
    // The limit and the signal setting hold for the whole process, so both are restored before the
    // results are checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(code, kWriteFault);
    EXPECT_EQ(report, "Runtime error 101 at SaveSettings");
    // The old record survives whole and no partly written file remains beside it.
    EXPECT_EQ(ReadHostFile(CfgPath()), old);
    EXPECT_EQ(ExeDirEntries(), std::vector<std::string>{"ztr.cfg"});
}

}  // namespace
