// Alt+P: DESCRIPT.ION in the parent, DIRDESC.ZTR in the data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "describe/describe.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "support/temp_drive.h"
#include "support/tree_builder.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Ten characters of name and space plus 290 make a line of 300, past the 255 mark. The expected
// files hold it in full, so a rewrite that cut or split long lines would fail the comparison.
const std::string kLong300 = "notes.txt " + std::string(290, 'y');

// Drive C: gets DOCS with the children OLD and OLDER. One name begins with the other, so matching
// a line by prefix instead of by whole name would change the wrong description.
class SetDescTest : public AppTest {
protected:
    // The order matters: the base class sets up first, and the directories are made before the
    // scan so that the tree holds them. The 25-line mode fixes the rows at which the tests read
    // the dialog and the messages.
    void SetUp() override {
        AppTest::SetUp();
        SetTextMode(25);
        MakeDirs({"docs", "docs/old", "docs/older", "games"});
        Scan("C:\\");
    }
    // Changes to the given root, reads that drive into the tree and puts the cursor on the new
    // root. A failed ASSERT returns from this helper alone; the calling test runs on.
    void Scan(const std::string& drive) {
        ASSERT_EQ(ChangeDirectory(drive), kDosOk);
        ScanDrive();
        gView.current = TreeRoot;
    }
    // Runs Alt+P on the cursor with text typed and Enter; the keys come
    // after a pause, so the dialog's clearing of waiting keys leaves them.
    void Set(const std::string& text) {
        PushKeys({-1});
        PushText(text);
        PushKeys({13});
        SetDescription();
        // An error message would wait for one more key and throw KeyScriptExhausted. A normal
        // return with nothing pending therefore means that the dialog took all the text and the
        // command ended on Enter.
        EXPECT_EQ(PendingKeys(), 0u) << text;
    }
    // The stamp of a directory entry as the search of its parent returns it.
    uint32_t Stamp(const std::string& parent, const std::string& name) {
        SearchRec rec;
        // The comparison is exact, so callers pass the name in capitals, as the search returns it.
        // Found entries give their raw 32-bit stamp, which the tests need to work out a key.
        for (int rc = FindFirst(parent + "\\*.*", kAttrDirectory, rec); rc == kDosOk; rc = FindNext(rec))
            if (rec.name == name) return rec.time;
        // ADD_FAILURE does not stop the test: the caller goes on with stamp 0, and key comparisons
        // that follow may fail as a result of this one.
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
    // Finds out whether the host file system stores the hidden attribute by setting it on a
    // scratch file and reading it back. The file is erased again, so the directory listing is left
    // as it was.
    bool HiddenSticks() {
        WriteHostFile("probe", "x");
        SetAttributes("C:\\PROBE", kAttrHidden);
        uint8_t attr = 0;
        GetAttributes("C:\\PROBE", attr);
        EraseFile("C:\\PROBE");
        return attr & kAttrHidden;
    }
};

// Each letter's code is multiplied by its position and summed; the low byte of the sum times 256,
// read as a signed 16-bit number, is added to the stamp. "A" gives 65 x 256 = 16640. An empty name
// adds nothing, so its key is the stamp itself, read as signed: 0xFFFFFFFF becomes -1.
TEST(DescriptionKeyTest, StampPlusSignedSixteenBitSumOverTheName) {
    struct Row {
        uint32_t stamp;
        std::string name;
        int32_t key;
    };
    // Sums worked out by hand: OLD is 79 + 152 + 204 = 435 -> 179 x 256 =
    // 45824, negative as 16 bits; OTHER 637 -> 125 x 256; the twelve
    // letters wrap twice to 10 x 256.
    const Row rows[] = {
        {0, "A", 16640},
        {0, "OLD", 45824 - 65536},
        {0x00520000, "OLD", 0x00520000 - 19712},
        {0, "OTHER", 32000},
        {0, "ABCDEFGHIJKL", 2560},
        {0x7FFFFFFF, "A", -2147467009},
        {0xFFFFFFFF, "", -1},
        {0x12345678, "", 0x12345678},
    };
    // The addition wraps at 32 bits: 0x7FFFFFFF + 16640 is 2147500287, which as a signed number is
    // -2147467009.
    for (const Row& r : rows) EXPECT_EQ(DescriptionKey(r.stamp, r.name), r.key) << r.name << " " << r.stamp;
}

TEST_F(SetDescTest, EachCommandLeavesDescriptIonByteForByte) {
    // Lines written by other programs: lower case, a longer name, a bare
    // name, a line longer than 255 characters and an LF-only line.
    WriteHostFile("docs/DESCRIPT.ION", "readme.txt A file\r\nold from elsewhere\r\nOLDER its own\r\nOLD\r\n" +
                                           kLong300 + "\r\nunix.txt lf only\n");
    // What remains once OLD's line is taken out. "old from elsewhere" goes because case is
    // ignored, while the bare "OLD" without a text stays. The line that ended in LF alone comes
    // back with CR LF.
    const std::string others = "readme.txt A file\r\nOLDER its own\r\nOLD\r\n" + kLong300 + "\r\nunix.txt lf only\r\n";
    struct Row {
        const char* what;
        std::string cursor;
        std::string typed;
        std::string file;  // empty: no DESCRIPT.ION
    };
    // The rows work on one file in turn, so each expected text starts from the one before and the
    // order can't be changed. A changed line is dropped from its place and written anew at the
    // end: OLDER's moves behind "OLD again" in the third row.
    const Row rows[] = {
        {"lower-case line replaced, new one at the end", "C:\\DOCS\\OLD", "New text", others + "OLD New text\r\n"},
        {"changed again: still one line, at the end", "C:\\DOCS\\OLD", "again", others + "OLD again\r\n"},
        {"OLDER's own line moves to the end", "C:\\DOCS\\OLDER", "longer",
         "readme.txt A file\r\nOLD\r\n" + kLong300 + "\r\nunix.txt lf only\r\nOLD again\r\nOLDER longer\r\n"},
        {"an empty text removes the line", "C:\\DOCS\\OLD", "",
         "readme.txt A file\r\nOLD\r\n" + kLong300 + "\r\nunix.txt lf only\r\nOLDER longer\r\n"},
        {"Esc clears what was typed: removal", "C:\\DOCS\\OLDER", "gone\x1b",
         "readme.txt A file\r\nOLD\r\n" + kLong300 + "\r\nunix.txt lf only\r\n"},
    };
    for (const Row& r : rows) {
        MoveCursorTo(r.cursor);
        // GAMES is neither the cursor's directory nor its parent, so a command that failed to
        // change back would show in the check below.
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        Set(r.typed);
        EXPECT_EQ(ReadHostFile("docs/DESCRIPT.ION"), r.file) << r.what;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES") << r.what;
        // The rewrite leaves no temporary file behind.
        EXPECT_EQ(HostNames(Host("docs")), (std::vector<std::string>{"DESCRIPT.ION", "old", "older"}))
            << r.what;
    }
}

// Follows one file through its life: not made for an empty text, made, rewritten, and erased with
// its last line. The checks of contents run on every file system, those of the hidden bit where
// the probe found it kept.
TEST_F(SetDescTest, NewFileIsHiddenAndAnEmptyOneIsErased) {
    const bool hidden = HiddenSticks();
    MoveCursorTo("C:\\DOCS\\OLD");
    Set("");  // no file before, nothing typed: none after
    EXPECT_FALSE(HostExists("docs/descript.ion"));

    Set("first");
    EXPECT_EQ(ReadHostFile("docs/descript.ion"), "OLD first\r\n");
    uint8_t attr = 0;
    ASSERT_EQ(GetAttributes("C:\\DOCS\\DESCRIPT.ION", attr), kDosOk);
    if (hidden) {
        // Both bits must be set; comparing with the whole mask fails if either is missing.
        EXPECT_EQ(attr & (kAttrHidden | kAttrArchive), kAttrHidden | kAttrArchive);
    }

    Set("second");  // rewritten through a new file: still hidden
    EXPECT_EQ(ReadHostFile("docs/descript.ion"), "OLD second\r\n");
    // ASSERT, because attr still holds the first reading: after a failed call the check below
    // could pass on the old value.
    ASSERT_EQ(GetAttributes("C:\\DOCS\\DESCRIPT.ION", attr), kDosOk);
    if (hidden) {
        EXPECT_EQ(attr & kAttrHidden, kAttrHidden);
    }

    Set("");  // the only line goes: so does the file
    EXPECT_FALSE(HostExists("docs/descript.ion"));

    // A file left with fewer than 3 bytes counts as empty.
    WriteHostFile("docs/descript.ion", "\r\nOLD text\r\n");
    // Taking out OLD's line leaves the blank first line, CR LF, which is 2 bytes and so below the
    // limit of 3.
    Set("");
    EXPECT_FALSE(HostExists("docs/descript.ion"));
    // The skip comes last so that the checks of contents have already run.
    if (!hidden) GTEST_SKIP() << "this file system keeps no hidden attribute";
}

TEST_F(SetDescTest, DialogDropsTypedAheadKeysAndShowsTheName) {
    MoveCursorTo("C:\\DOCS\\OLDER");
    // The two z's lie before the pause and are dropped when the dialog clears waiting keys; "ab"
    // arrives after it and reaches the field.
    PushKeys({'z', 'z', -1, 'a', 'b'});  // no Enter: the test reads the open dialog
    EXPECT_THROW(SetDescription(), KeyScriptExhausted);
    EXPECT_EQ(RowText(4, 24, 40), " Set Description ");
    // AttrAt takes column then row, while RowText takes the row first: both lines look at row 4,
    // column 24.
    EXPECT_EQ(AttrAt(24, 4), ColorAttr(gSettings.windowTitleColor, gSettings.windowBackgroundColor));
    EXPECT_EQ(RowText(7, 23, 27), "OLDER");
    // Two blanks after "ab" show that no dropped key got into the field.
    EXPECT_EQ(RowText(9, 23, 26), "ab  ");
    EXPECT_EQ(AttrAt(57, 17), ColorAttr(gSettings.dialogTextColor, gSettings.dialogBackgroundColor));
}

// No key is scripted, so SetDescription throws at its first wait. The message is already on row 13
// then, which shows that these three cases are refused before a text is asked for.
TEST_F(SetDescTest, FailuresShowTheirMessageAndChangeNothing) {
    WriteHostFile("docs/DESCRIPT.ION", "OLD kept\r\n");
    struct Row {
        const char* what;
        std::vector<std::string> outline;  // empty: the scanned tree
        std::string cursor;
        std::string message;
    };
    const Row rows[] = {
        {"root", {}, "C:\\", "Descriptions can not be set to the root directory."},
        {"not on disk", {"DOCS", " GHOST"}, "C:\\DOCS\\GHOST", "The directory does not exist"},
        {"parent not on disk", {"NOWHERE", " OLD"}, "C:\\NOWHERE\\OLD", "Error accessing parent directory"},
    };
    for (const Row& r : rows) {
        // A made-up tree lets the cursor stand on directories the disk does not have: GHOST below
        // the real DOCS, and OLD below a NOWHERE that is missing too.
        if (!r.outline.empty()) TreeRoot = TreeFromOutline(r.outline);
        MoveCursorTo(r.cursor);
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        // No key for the message: it stays on the screen to be read.
        EXPECT_THROW(SetDescription(), KeyScriptExhausted) << r.what;
        EXPECT_NE(RowText(13).find(r.message), std::string::npos) << r.what << ": " << RowText(13);
        EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES") << r.what;
        EXPECT_EQ(ReadHostFile("docs/DESCRIPT.ION"), "OLD kept\r\n") << r.what;
        // Reads the real tree again, since the next row may rely on it.
        Scan("C:\\");
    }
}

// Adds a write-protected drive D:, where no DESCRIPT.ION can be written into the parent, and
// C:\DATA as the data directory that takes the descriptions instead.
class DataDirectoryTest : public SetDescTest {
protected:
    void SetUp() override {
        SetDescTest::SetUp();
        d_ = MapExtraDrive('D', true);
        // Made through the host's own mkdir, as the program's calls are refused on a
        // write-protected drive. The parent /proj has to come before /proj/old.
        for (const char* dir : {"/proj", "/proj/old", "/other"}) ASSERT_EQ(mkdir((d_ + dir).c_str(), 0755), 0);
        MakeDirs({"data"});
        SetDataDirectory("C:\\DATA");
        // Sets the current directory of C: before D: becomes the current drive; the tests check
        // later that writing to C:\DATA has left it at GAMES.
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        Scan("D:\\");
    }
    // One line of DIRDESC.ZTR: the signed key in decimal, a space, then name and text, closed by
    // CR LF.
    std::string Line(int32_t key, const std::string& rest) { return std::to_string(key) + " " + rest + "\r\n"; }
    std::string d_;
};

TEST_F(DataDirectoryTest, WriteProtectedParentUsesDirDescByKey) {
    // Keys by hand: the entry's stamp plus the name's sum (OLD -19712,
    // OTHER 32000).
    const int32_t oldKey = static_cast<int32_t>(Stamp("D:\\PROJ", "OLD") - 19712u);
    // Added as unsigned numbers so that an overflow wraps as in DescriptionKey; the cast then
    // gives the signed value that the file shows.
    const int32_t otherKey = static_cast<int32_t>(Stamp("D:\\", "OTHER") + 32000u);
    struct Row {
        std::string cursor;
        std::string typed;
        std::string file;
    };
    // Again one file carried from row to row: OLD's new text moves its line behind OTHER's, and an
    // empty text removes it.
    const Row rows[] = {
        {"D:\\PROJ\\OLD", "on a read-only disk", Line(oldKey, "OLD on a read-only disk")},
        {"D:\\OTHER", "x", Line(oldKey, "OLD on a read-only disk") + Line(otherKey, "OTHER x")},
        {"D:\\PROJ\\OLD", "two", Line(otherKey, "OTHER x") + Line(oldKey, "OLD two")},
        {"D:\\PROJ\\OLD", "", Line(otherKey, "OTHER x")},
    };
    for (const Row& r : rows) {
        MoveCursorTo(r.cursor);
        ASSERT_EQ(ChangeDirectory("D:\\PROJ"), kDosOk);
        Set(r.typed);
        EXPECT_EQ(ReadHostFile("data/dirdesc.ztr"), r.file) << r.cursor << " " << r.typed;
        // Both drives keep their current directories.
        EXPECT_EQ(GetCurrentDirectory(), "D:\\PROJ");
        // Drives count from 0 for A:, so 2 is C:.
        EXPECT_EQ(GetDriveDirectory(2), "C:\\GAMES");
        EXPECT_EQ(HostNames(Host("data")), std::vector<std::string>{"dirdesc.ztr"});
    }
    // The protected parent has gained no file.
    EXPECT_EQ(HostNames(d_ + "/proj"), std::vector<std::string>{"old"});
}

TEST_F(DataDirectoryTest, TheUsersOwnIsMadeForTheFirstDescription) {
    const int32_t oldKey = static_cast<int32_t>(Stamp("D:\\PROJ", "OLD") - 19712u);
    SetDataDirectory("");
    SetUserFilesForTest(Host("home/.local/share/ztr"), "");
    MoveCursorTo("D:\\PROJ\\OLD");
    ASSERT_EQ(ChangeDirectory("D:\\PROJ"), kDosOk);
    Set("first");
    EXPECT_EQ(ReadHostFile("home/.local/share/ztr/dirdesc.ztr"), Line(oldKey, "OLD first"));
    EXPECT_EQ(GetCurrentDirectory(), "D:\\PROJ");
    EXPECT_EQ(GetDriveDirectory(2), "C:\\GAMES");
}

// A line whose start is no 32-bit number is copied as it stands, blank lines included. A readable
// key is written back in plain decimal, so "+0042" becomes "42". Both lines with OLD's key go, and
// a single new one is added at the end.
TEST_F(DataDirectoryTest, DamagedLinesAreCopiedAndOthersKeptWhole) {
    const int32_t oldKey = static_cast<int32_t>(Stamp("D:\\PROJ", "OLD") - 19712u);
    const std::string longLine = "7 LONG " + std::string(300, 'z');
    WriteHostFile("data/DIRDESC.ZTR", "hand edited line\r\n12x3 OLD not a number\r\n+0042 KEEP me\r\n" +
                                          Line(oldKey, "OLD stale") + "\r\n99999999999 BIG\r\n" + longLine +
                                          "\n" + Line(oldKey, "OLD twice"));
    MoveCursorTo("D:\\PROJ\\OLD");
    Set("fresh");
    EXPECT_EQ(ReadHostFile("data/DIRDESC.ZTR"),
              "hand edited line\r\n12x3 OLD not a number\r\n42 KEEP me\r\n\r\n99999999999 BIG\r\n" + longLine +
                  "\r\n" + Line(oldKey, "OLD fresh"));
}

TEST_F(DataDirectoryTest, NoUsableDataDirectoryChangesNothing) {
    // This file lies in a directory that is not the configured one, so it must stay untouched.
    WriteHostFile("data/dirdesc.ztr", "1 X y\r\n");
    for (const char* data : {"", "C:\\MISSING"}) {
        SetDataDirectory(data);
        MoveCursorTo("D:\\PROJ\\OLD");
        ASSERT_EQ(ChangeDirectory("D:\\OTHER"), kDosOk);
        // The keys are pushed here because Set expects a normal return. The whole text and Enter
        // are used up before the throw, so this message comes after the text was entered, unlike
        // those for a bad cursor directory.
        PushKeys({-1});
        PushText("lost");
        PushKeys({13});
        EXPECT_THROW(SetDescription(), KeyScriptExhausted) << data;
        EXPECT_NE(RowText(13).find("Data directory is not specified"), std::string::npos) << data;
        EXPECT_EQ(ReadHostFile("data/dirdesc.ztr"), "1 X y\r\n") << data;
        EXPECT_EQ(GetCurrentDirectory(), "D:\\OTHER") << data;
    }
}

}  // namespace
