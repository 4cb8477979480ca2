// Alt+E on temporary drives: ZTREXE.DAT in a writable directory, DIREXE.ZTR
// records for a write-protected one, the key of a directory and the dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "favorites/favorites.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/temp_drive.h"
#include "support/tree_builder.h"
#include "tree/tree.h"

namespace {

// Runs DefineProgram with scripted keys through its two editors and two option loops, and checks
// where the definition ends up. ProgramTest works on the writable drive C:, where a directory gets
// its own ZTREXE.DAT. ProgramRecordTest builds on it but moves the tree to a write-protected D:,
// so that definitions become records of DIREXE.ZTR in the data directory, found by a key made of
// the directory's stamp and name. Record builds the bytes such a file must hold. Where the dialog
// itself is tested, the script runs out on purpose and the screen is read afterwards.
constexpr int kEnter = 13, kEsc = 27;

using Names = std::vector<std::string>;

// The stamp of an entry as the directory search returns it.
uint32_t StampOf(const std::string& dosPath) {
    // The attributes add directories and hidden entries to the search; ordinary files such as
    // ZZ.TXT below are found as well.
    SearchRec rec;
    EXPECT_EQ(FindFirst(dosPath, kAttrDirectory | kAttrHidden, rec), kDosOk) << dosPath;
    return rec.time;
}

// A DIREXE.ZTR record written out by hand; fill goes into the unused bytes.
std::string Record(int32_t key, const std::string& program, const std::string& parameters,
                   uint8_t pause, uint8_t shell, char fill = '\0') {
    // A record has 138 bytes: 4 for the key, 1 + 30 for the program, 1 + 100 for the parameters
    // and 1 for each option. The program may have at most 30 characters and the parameters at most
    // 100; with more, the subtraction wraps round and std::string throws.
    std::string r;
    // The key is stored with its lowest byte first: -15104 is 0xFFFFC500 and becomes 00 C5 FF FF.
    for (int i = 0; i < 4; ++i) r += static_cast<char>(static_cast<uint32_t>(key) >> (8 * i));
    r += static_cast<char>(program.size());
    r += program + std::string(30 - program.size(), fill);
    r += static_cast<char>(parameters.size());
    r += parameters + std::string(100 - parameters.size(), fill);
    r += static_cast<char>(pause);
    r += static_cast<char>(shell);
    return r;
}


// An option loop reads every key typed ahead and acts on the last, so its
// keys come with a pause after them.
const std::vector<int> kSpace = {' ', -10};
// Enter ends the pause option and moves on to the shell option. Without the pause, that loop would
// also swallow the key meant for the next one.
const std::vector<int> kNext = {kEnter, -10};
// Enter in both editors and both option loops.
const std::vector<int> kEnterThrough = {kEnter, kEnter, kEnter, -10, kEnter};

class ProgramTest : public AppTest {
protected:
    // No data directory is set here. TOOLS is the last entry of the root, which the test of the
    // root's key relies on.
    void SetUp() override {
        AppTest::SetUp();
        MakeDirs({"ab", "ab/sub", "tools"});
        SetTextMode(25);
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        ScanDrive();
    }
    // Alt+E with the cursor on dir and the keys typed; every key is used.
    void AltE(const std::string& dir, const std::vector<int>& keys) {
        LocatePath(dir, gView);
        PushKeys(keys);
        DefineProgram();
        // Keys left over would show that the dialog ended before the script did.
        EXPECT_EQ(PendingKeys(), 0u) << dir;
    }
    // Alt+E on dir until the keys run out, the dialog still on the screen.
    void AltEWaiting(const std::string& dir, const std::vector<int>& keys) {
        LocatePath(dir, gView);
        PushKeys(keys);
        // The exception cuts the dialog short before anything is saved, so the same directory can
        // be opened again with its old definition. The current directory is not put back here.
        EXPECT_THROW(DefineProgram(), KeyScriptExhausted) << dir;
    }
};

// The expected keys fit one term for each character: its code times its position times 256, cut to
// a signed 16-bit number. For "AB" that is 65 * 1 * 256 = 16640 and 66 * 2 * 256 = 33792, which
// becomes -31744. The sum itself has 32 bits: the twelve terms of PROGRAMS.OLD add up to -264 *
// 256 = -67584.
TEST_F(ProgramTest, KeyOfANameIsItsStampPlusSixteenBitTerms) {
    struct Case {
        uint32_t stamp;
        std::string name;
        int32_t key;
    };
    const Case cases[] = {
        {0, "AB", -15104},  // 16640 - 31744
        {0x12345678, "AB", 0x12345678 - 15104},
        {0, "", 0},
        {0, "\x80", -32768},                   // a term of -32768
        {0, "PROGRAMS.OLD", -67584},           // the sum leaves 16 bits
        {0x7FFFFFFF, "B", -2147466753},        // wraps at 32 bits
        {0x80000000u, "\x80", 2147450880},
    };
    // Adding to the stamp wraps in both directions: 0x7FFFFFFF + 16896 is 2147500543, less 2^32
    // gives -2147466753, while 0x80000000 with a term of -32768 comes out as 2147450880.
    for (const Case& c : cases) EXPECT_EQ(ProgramKeyOf(c.stamp, c.name), c.key) << c.name;
}

TEST_F(ProgramTest, KeyOfTheCursorNodeComesFromItsEntryInTheParent) {
    // Both the cursor and the current directory are set to the node before the key is asked for,
    // and the checks below expect the current directory to be the node's afterwards as well.
    auto keyOf = [](DirNode* node) {
        gView.current = node;
        ChangeToNode(node);
        return ProgramKey();
    };
    DirNode* ab = FindNode(TreeRoot, "AB");
    EXPECT_EQ(keyOf(ab), static_cast<int32_t>(StampOf("C:\\AB") - 15104));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\AB");
    EXPECT_EQ(keyOf(FindNode(TreeRoot, "SUB")), ProgramKeyOf(StampOf("C:\\AB\\SUB"), "SUB"));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\AB\\SUB");

    // The root's key is the key of the last entry the root's search
    // returns, so it follows that entry.
    EXPECT_EQ(keyOf(TreeRoot), ProgramKeyOf(StampOf("C:\\TOOLS"), "TOOLS"));
    // A plain file is enough to change the root's key: ZZ.TXT is now the last entry the search
    // returns, in place of TOOLS.
    FileHandle file{nullptr, nullptr};
    ASSERT_EQ(CreateTextFile("C:\\ZZ.TXT", file), kDosOk);
    ASSERT_EQ(CloseFile(file), kDosOk);
    EXPECT_EQ(keyOf(TreeRoot), ProgramKeyOf(StampOf("C:\\ZZ.TXT"), "ZZ.TXT"));
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");

    // A hidden directory is not returned by its parent's search.
    ASSERT_EQ(mkdir(Host(".hid").c_str(), 0755), 0);
    // The tree is made by hand so that it has a node for the hidden directory.
    TreeRoot = TreeFromOutline({"AB", ".HID"});
    // The parent's search finds no entry of this name, which gives 0, whereas the empty root below
    // gives -1.
    EXPECT_EQ(keyOf(FindNode(TreeRoot, ".HID")), 0);

    // A root whose search returns nothing.
    MapExtraDrive('E');
    ASSERT_EQ(ChangeDirectory("E:\\"), kDosOk);
    TreeRoot = TreeFromOutline({});
    EXPECT_EQ(keyOf(TreeRoot), -1);
}

// The steps build on each other: each one opens the dialog with the definition the step before
// left in the directory. In "Space turns the options round" both start at 1; two Spaces take the
// pause option from 1 over 2 to 0, one takes the shell option back to 0, and Esc ends that loop
// but keeps the value.
TEST_F(ProgramTest, WritableDirectoryKeepsItsDefinitionInZtrexeDat) {
    // Two characters more than a DIREXE.ZTR record can hold; ZTREXE.DAT is a text file and keeps
    // them.
    const std::string program32 = "C:\\TOOLS\\EDITORS\\BIG\\EDIT032.EXE";
    ASSERT_EQ(program32.size(), 32u);
    struct Step {
        const char* what;
        std::string dir;
        std::vector<int> keys;
        std::string hostDir;
        std::string file;  // "" = no ZTREXE.DAT
    };
    const Step steps[] = {
        {"a new definition", "C:\\AB",
         JoinKeys({TypedKeys("prog.exe"), TypedKeys("-x y"), kSpace, kNext, kSpace, {kEnter}}), "ab",
         "prog.exe\r\n-x y\r\n1\r\n1\r\n"},
        {"Enter through keeps it", "C:\\AB", kEnterThrough, "ab",
         "prog.exe\r\n-x y\r\n1\r\n1\r\n"},
        {"Space turns the options round", "C:\\AB",
         JoinKeys({{kEnter, kEnter}, kSpace, kSpace, kNext, kSpace, {kEsc}}), "ab",
         "prog.exe\r\n-x y\r\n0\r\n0\r\n"},
        {"Esc in the parameters empties them only", "C:\\AB", {kEnter, kEsc, kEnter, -10, kEnter}, "ab",
         "prog.exe\r\n\r\n0\r\n0\r\n"},
        {"32 characters stay whole", "C:\\TOOLS", JoinKeys({TypedKeys(program32), kEnterThrough}),
         "tools", program32 + "\r\n\r\n0\r\n0\r\n"},
        {"Esc in the program erases the file", "C:\\AB", {kEsc, kEnter, kEnter, -10, kEnter}, "ab", ""},
        {"an empty program leaves no file", "C:\\AB", kEnterThrough, "ab", ""},
    };
    for (const Step& s : steps) {
        AltE(s.dir, s.keys);
        EXPECT_EQ(ReadHostFile(s.hostDir + "/ztrexe.dat"), s.file) << s.what;
        // Nothing else is left in the directory: no temporary file.
        Names names = s.hostDir == "ab" ? Names{"sub"} : Names{};
        // HostNames gives the names in order, so ztrexe.dat has to come after sub.
        if (!s.file.empty()) names.push_back("ztrexe.dat");
        EXPECT_EQ(HostNames(Host(s.hostDir)), names) << s.what;
        // Unlike Alt+F, the command leaves the cursor's directory as the current one.
        EXPECT_EQ(GetCurrentDirectory(), s.dir) << s.what;
    }
    EXPECT_FALSE(HostExists("direxe.ztr"));
}

TEST_F(ProgramTest, ZtrexeDatIsHidden) {
    FileHandle probe{nullptr, nullptr};
    ASSERT_EQ(CreateTextFile("C:\\PROBE", probe), kDosOk);
    ASSERT_EQ(CloseFile(probe), kDosOk);
    uint8_t attr = 0;
    SetAttributes("C:\\PROBE", kAttrHidden | kAttrArchive);
    // The attribute is tried on a plain file first. What SetAttributes returns does not matter, as
    // only reading the attribute back shows whether the file system kept it.
    if (GetAttributes("C:\\PROBE", attr) != kDosOk || !(attr & kAttrHidden))
        GTEST_SKIP() << "the file system keeps no hidden attribute";
    AltE("C:\\AB", JoinKeys({{'p'}, kEnterThrough}));
    ASSERT_EQ(GetAttributes("C:\\AB\\ZTREXE.DAT", attr), kDosOk);
    // Masking with both bits requires hidden and archive together and ignores other attributes.
    EXPECT_EQ(attr & (kAttrHidden | kAttrArchive), kAttrHidden | kAttrArchive);
    // Written again, the new file is hidden too.
    AltE("C:\\AB", kEnterThrough);
    ASSERT_EQ(GetAttributes("C:\\AB\\ZTREXE.DAT", attr), kDosOk);
    EXPECT_TRUE(attr & kAttrHidden);
}

// The pause option may be 0 to 2 and the shell option 0 or 1, so "3" and "2" in these lines both
// count as 0. Blanks before a number and text after a blank are ignored (" 1 rest" is 1), but "1x"
// is no number. Missing lines count as empty or 0.
TEST_F(ProgramTest, OptionsThatAreNoNumberOrOutOfRangeCountAsZero) {
    struct Case {
        std::string stored;
        std::string rewritten;  // after Enter through the dialog
    };
    const Case cases[] = {
        {"p\r\nq\r\n2\r\n1\r\n", "p\r\nq\r\n2\r\n1\r\n"},
        {"p\r\nq\r\nabc\r\n1\r\n", "p\r\nq\r\n0\r\n1\r\n"},
        {"p\r\nq\r\n3\r\n2\r\n", "p\r\nq\r\n0\r\n0\r\n"},
        {"p\r\nq\r\n-1\r\n1x\r\n", "p\r\nq\r\n0\r\n0\r\n"},
        {"p\r\nq\r\n99999999999999999999\r\n1\r\n", "p\r\nq\r\n0\r\n1\r\n"},
        {"p\r\nq\r\n 1 rest\r\n 1\r\n", "p\r\nq\r\n1\r\n1\r\n"},
        {"p\nq\n2", "p\r\nq\r\n2\r\n0\r\n"},  // lone LF, no shell line
        {"p", "p\r\n\r\n0\r\n0\r\n"},
    };
    for (const Case& c : cases) {
        WriteHostFile("ab/ztrexe.dat", c.stored);
        // Enter alone changes nothing in the dialog, so the file written back shows how the stored
        // lines were read.
        AltE("C:\\AB", kEnterThrough);
        EXPECT_EQ(ReadHostFile("ab/ztrexe.dat"), c.rewritten) << c.stored;
    }
}

TEST_F(ProgramTest, CtrlCInTheDialogLeavesTheOldFileWhole) {
    const std::string old = "old.exe\r\nparm\r\n2\r\n1\r\n";
    // The key code 3 is Ctrl+C. The second and third scripts have already typed a new program
    // name, which must not reach the file.
    const std::vector<int> scripts[] = {
        {3},                          // in the program's editor
        {'n', 'e', 'w', kEnter, 3},   // in the parameters' editor
        JoinKeys({TypedKeys("new"), {kEnter}, kSpace, {3}}),  // in an option loop
    };
    for (const std::vector<int>& keys : scripts) {
        WriteHostFile("ab/ztrexe.dat", old);
        LocatePath("C:\\AB", gView);
        PushKeys(keys);
        // Ctrl+C ends the program with code 255 instead of returning from the dialog, so AltE
        // cannot be used here.
        EXPECT_EQ(ExitCodeOf([] { DefineProgram(); }), 255);
        EXPECT_EQ(ReadHostFile("ab/ztrexe.dat"), old) << keys.size();
        // No half-written temporary file may stay beside the old one.
        EXPECT_EQ(HostNames(Host("ab")), (Names{"sub", "ztrexe.dat"})) << keys.size();
    }
}

TEST_F(ProgramTest, SpaceCyclesEachOptionAndTheDialogShowsItsTexts) {
    // This is the longest text of the option, with 21 characters. "Yes" and "No" are expected with
    // blanks up to that width, so that nothing of it remains on the screen.
    const std::string depends = "Depends on errorlevel";
    struct Case {
        std::vector<int> keys;  // after the two editors
        int row;
        std::string shown;      // from column 44
    };
    const Case cases[] = {
        {{}, 16, depends},
        {{' '}, 16, "Yes" + std::string(18, ' ')},
        {JoinKeys({kSpace, {' '}}), 16, "No" + std::string(19, ' ')},
        {JoinKeys({kSpace, kSpace, {' '}}), 16, depends},
        {kNext, 18, "No "},
        {JoinKeys({kNext, {' '}}), 18, "Yes"},
        {JoinKeys({kNext, kSpace, {' '}}), 18, "No "},
        {JoinKeys({kSpace, {kEsc, -10}, kSpace, {' '}}), 18, "No "},  // Esc ends a loop too
    };
    for (const Case& c : cases) {
        // The two Enters leave both editors empty. As no case gets to the end of the dialog,
        // nothing is saved and the next case starts again from the default options.
        AltEWaiting("C:\\AB", JoinKeys({{kEnter, kEnter}, c.keys}));
        // The last column follows from the length: 21 characters from column 44 end at 64.
        EXPECT_EQ(RowText(c.row, 44, 43 + static_cast<int>(c.shown.size())), c.shown)
            << c.row << " after " << c.keys.size() << " keys";
    }
    AltEWaiting("C:\\AB", JoinKeys({TypedKeys("x"), TypedKeys("y")}));
    EXPECT_EQ(RowText(10, 14, 30), " Executable file ");
    EXPECT_EQ(RowText(12, 12, 36), "Executable file name:   x");
    // The screen holds one code page 437 byte per cell, so the accented letters have to be
    // converted from UTF-8 to match the columns.
    EXPECT_EQ(RowText(14, 12, 38), Cp437("Parámetros de ejecución:  y"));
    EXPECT_EQ(RowText(16, 12, 64), "Pause before returning to ZTR:  " + depends);
    EXPECT_EQ(RowText(18, 12, 46), "Execution under command shell:  No ");
    EXPECT_EQ(RowText(20, 40, 69), " Press SPACE to change option ");
}

// ---------------------------------------------------------------- DIREXE.ZTR

class ProgramRecordTest : public ProgramTest {
protected:
    // The directories of D: are made on the host, since the drive is write-protected for the
    // program. The drive has to be changed before the scan, which otherwise would show C: again,
    // and the keys are taken once the entries exist.
    void SetUp() override {
        ProgramTest::SetUp();
        disk_ = MapExtraDrive('D', true);
        ASSERT_EQ(mkdir((disk_ + "/ab").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((disk_ + "/tools").c_str(), 0755), 0);
        MakeDirs({"data"});
        SetDataDirectory("C:\\DATA");
        ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
        ScanDrive();
        keyAb_ = ProgramKeyOf(StampOf("D:\\AB"), "AB");
        keyTools_ = ProgramKeyOf(StampOf("D:\\TOOLS"), "TOOLS");
    }
    std::string disk_;
    int32_t keyAb_ = 0, keyTools_ = 0;
};

// A changed definition is removed from its place and added at the end, and the other records keep
// their order. The first step also shows stored options out of range: 5 and 3 are read as 0 and 0,
// and one Space then makes the pause option 1.
TEST_F(ProgramRecordTest, WriteProtectedDirectoryKeepsItsDefinitionInDirexeZtr) {
    // Another directory's record is copied as it stands, unused bytes too.
    const std::string foreign = Record(keyAb_ + 1, "other.exe", "-q", 2, 1, 'Z');
    // Options out of range count as 0.
    WriteHostFile("data/direxe.ztr", foreign + Record(keyAb_, "old", "", 5, 3));
    const std::string program32 = "C:\\TOOLS\\EDITORS\\BIG\\EDIT032.EXE";
    struct Step {
        const char* what;
        std::string dir;
        std::vector<int> keys;
        std::string records;
    };
    const std::string ab = Record(keyAb_, "edit.exe", "-a", 1, 0);
    // The program field holds 30 characters, so the name ends in "EDIT032.E".
    const std::string tools = Record(keyTools_, program32.substr(0, 30), "", 0, 1);
    const Step steps[] = {
        {"a changed definition", "D:\\AB", JoinKeys({TypedKeys("edit.exe"), TypedKeys("-a"), kSpace, kNext, {kEnter}}),
         foreign + ab},
        {"another directory, program cut to 30", "D:\\TOOLS",
         JoinKeys({TypedKeys(program32), {kEnter, kEnter, -10}, kSpace, {kEnter}}), foreign + ab + tools},
        {"defined again, the record moves to the end", "D:\\AB", kEnterThrough,
         foreign + tools + ab},
        {"an empty program removes it", "D:\\TOOLS", {kEsc, kEnter, kEnter, -10, kEnter}, foreign + ab},
    };
    for (const Step& s : steps) {
        AltE(s.dir, s.keys);
        EXPECT_EQ(ReadHostFile("data/direxe.ztr"), s.records) << s.what;
        // The rewrite may leave no temporary file in the data directory.
        EXPECT_EQ(HostNames(Host("data")), Names{"direxe.ztr"}) << s.what;
        EXPECT_EQ(GetCurrentDirectory(), s.dir) << s.what;
    }
    // Nothing may have been written into the protected directory itself.
    EXPECT_EQ(HostNames(disk_ + "/ab"), Names{});

    // The record's values come back into the dialog.
    AltEWaiting("D:\\AB", {kEnter, kEnter});
    EXPECT_EQ(RowText(12, 36, 43), "edit.exe");
    EXPECT_EQ(RowText(16, 44, 46), "Yes");
}

// With no data directory set, the record goes to the user's own directory, which the command has
// to make before it can write there.
TEST_F(ProgramRecordTest, TheUsersOwnDataDirectoryIsMadeForTheFirstRecord) {
    SetDataDirectory("");
    SetUserFilesForTest(Host("home/.local/share/ztr"), "");
    AltE("D:\\AB", JoinKeys({TypedKeys("edit.exe"), {kEnter, kEnter, -10, kEnter}}));
    EXPECT_EQ(ReadHostFile("home/.local/share/ztr/direxe.ztr"), Record(keyAb_, "edit.exe", "", 0, 0));
    EXPECT_EQ(GetCurrentDirectory(), "D:\\AB");
}

TEST_F(ProgramRecordTest, DialogShowsTheLabelsOfTheDataDirectory) {
    // Without keys the dialog stops in its first editor, with all labels drawn. The label for the
    // parameters differs from the one shown for a directory that keeps its own ZTREXE.DAT.
    AltEWaiting("D:\\AB", {});
    EXPECT_EQ(RowText(14, 12, 32), "Program parameters:  ");
    EXPECT_EQ(RowText(18, 12, 45), "Eecution under command shell:  No ");
    AltEWaiting("D:\\AB", {kEnter, kEnter, kEnter, -10});
    EXPECT_EQ(RowText(18, 12, 46), "Execution under command shell:  No ");
}

TEST_F(ProgramRecordTest, FailuresShowTheirMessage) {
    MapExtraDrive('E', true);
    struct Case {
        const char* what;
        std::string dataDirectory;
        bool cursorGone;
        std::string message;
    };
    const Case cases[] = {
        {"no data directory on a write-protected drive", "", false, "Could not create DIREXE.ZTR"},
        {"write-protected data directory", "E:\\", false, "Could not create DIREXE.ZTR"},
        {"missing data directory", "C:\\NOPE", false, "Could not create DIREXE.ZTR"},
        {"cursor directory gone", "C:\\DATA", true, "The directory does not exist"},
    };
    // After a failure to create the file the program returns to this directory. It lies on C:,
    // while each case starts on D:\, so the change can be seen.
    StartDirectory = "C:\\";
    for (const Case& c : cases) {
        SetDataDirectory(c.dataDirectory);
        ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
        if (c.cursorGone) {
            ASSERT_EQ(rmdir((disk_ + "/ab").c_str()), 0);
        }
        // The message appears before the first editor, so it is already the first wait for a key
        // that ends the script.
        AltEWaiting("D:\\AB", {});
        EXPECT_NE(RowText(13).find(c.message), std::string::npos) << c.what << ": " << RowText(13);
        EXPECT_FALSE(HostExists("data/direxe.ztr")) << c.what;
        // In the last case the directory has been removed and cannot be listed; it is not made
        // again, so this case has to stay last.
        if (!c.cursorGone) {
            EXPECT_EQ(GetCurrentDirectory(), StartDirectory) << c.what;
            EXPECT_EQ(HostNames(disk_ + "/ab"), Names{}) << c.what;
        }
    }
}

}  // namespace
