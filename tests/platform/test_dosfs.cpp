// The DOS file system on a temporary drive: searches, current directories,
// names resolved back to host names, and the write checks of the layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Tells whether the host keeps the hidden bit, by setting it on a scratch file and reading it
// back. Drive C: must be mapped to t. The scratch file is removed again so that later listings do
// not contain it.
bool XattrsWork(const TempDrive& t) {
    WriteHostFile(t.Host("probe"), "");
    uint8_t attr = 0;
    // A successful return from SetAttributes is not enough: the bit must also be there when the
    // attributes are read again.
    bool ok = SetAttributes("C:\\PROBE", kAttrHidden | kAttrArchive) == kDosOk &&
              GetAttributes("C:\\PROBE", attr) == kDosOk && (attr & kAttrHidden);
    fs::remove(t.Host("probe"));
    return ok;
}

TEST(DosFsTest, SearchMasksAndOrder) {
    TempDrive t({"beta/", "alpha/", ".cache/", "zeta.dat", "file.txt", ".profile", "beta/inside.txt"});
    struct Row {
        const char* pattern;
        uint8_t mask;
        Names names;
    };
    const Row rows[] = {
        {"*.*", 0, {"FILE.TXT", "ZETA.DAT"}},
        {"*.*", kAttrArchive | kAttrReadOnly, {"FILE.TXT", "ZETA.DAT"}},
        {"*.*", kAttrDirectory, {"ALPHA", "BETA", "FILE.TXT", "ZETA.DAT"}},
        {"*.*", kAttrHidden, {".PROFILE", "FILE.TXT", "ZETA.DAT"}},
        {"*.*", kAttrAll, {".CACHE", ".PROFILE", "ALPHA", "BETA", "FILE.TXT", "ZETA.DAT"}},
        {"*.TXT", kAttrAll, {"FILE.TXT"}},
        {"\\*.dat", 0, {"ZETA.DAT"}},
        {"C:\\BETA\\*.*", kAttrAll, {".", "..", "INSIDE.TXT"}},
        {"beta\\*.*", 0, {"INSIDE.TXT"}},
        {"C:BETA\\*.*", kAttrDirectory, {".", "..", "INSIDE.TXT"}},
    };
    // Each pattern is searched twice, as the faster search without details must still give the
    // same names in the same order. Relative patterns start from the root, since nothing here
    // changes directory.
    for (const Row& row : rows) {
        EXPECT_EQ(SearchNames(row.pattern, row.mask), row.names) << row.pattern << " mask " << int(row.mask);
        EXPECT_EQ(SearchNames(row.pattern, row.mask, true), row.names) << row.pattern << " details";
    }
    SearchRec rec;
    // A search that matches nothing and a search in a place that is no directory give different
    // codes. A file used as a directory counts as the second kind.
    EXPECT_EQ(FindFirst("*.XYZ", kAttrAll, rec), kNoMoreFiles);
    EXPECT_EQ(FindFirst("C:\\NOPE\\*.*", kAttrAll, rec), kPathNotFound);
    EXPECT_EQ(FindFirst("C:\\FILE.TXT\\*.*", kAttrAll, rec), kPathNotFound);
}

// The sorted order .HIDDEN, DATA.BIN, DIR lets the test step through the search and know which
// entry each call delivers.
TEST(DosFsTest, SearchDetails) {
    TempDrive t({"dir/", ".hidden"});
    WriteHostFile(t.Host("data.bin"), std::string(1234, 'x'));
    fs::last_write_time(t.Host("data.bin"), fs::file_time_type::clock::now());
    SearchRec rec;
    ASSERT_EQ(FindFirst("*.*", kAttrAll, rec), kDosOk);
    EXPECT_EQ(rec.name, ".HIDDEN");
    // The leading dot alone makes the entry hidden, and files carry the archive bit without anyone
    // setting it. The directory further down has no archive bit.
    EXPECT_EQ(rec.attr, kAttrHidden | kAttrArchive);
    ASSERT_EQ(FindNext(rec), kDosOk);
    EXPECT_EQ(rec.name, "DATA.BIN");
    EXPECT_EQ(rec.attr, kAttrArchive);
    EXPECT_EQ(rec.size, 1234u);
    // The shift leaves the top seven bits, the years since 1980, so a file stamped in 2024 gives
    // 44. The stamp was set to the current time above.
    EXPECT_GE(rec.time >> 25, 2024u - 1980u);  // year in the packed date
    ASSERT_EQ(FindNext(rec), kDosOk);
    EXPECT_EQ(rec.name, "DIR");
    EXPECT_EQ(rec.attr, kAttrDirectory);
    EXPECT_EQ(rec.size, 0u);
    EXPECT_NE(rec.time, 0u);
    EXPECT_EQ(FindNext(rec), kNoMoreFiles);
    // Asking again after the end must give the same answer, not start over or read past the list.
    EXPECT_EQ(FindNext(rec), kNoMoreFiles);

    // Without details only the directory and hidden bits are filled.
    ASSERT_EQ(FindFirst("DATA.BIN", kAttrAll, rec, false), kDosOk);
    EXPECT_EQ(rec.attr, 0);
    EXPECT_EQ(rec.size, 0u);

    // The read-only attribute follows from the host's missing write permission, not from a stored
    // bit.
    fs::permissions(t.Host("data.bin"), fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_EQ(FindFirst("DATA.BIN", 0, rec), kDosOk);  // read-only files match any mask
    EXPECT_EQ(rec.attr, kAttrReadOnly | kAttrArchive);
}

TEST(DosFsTest, HiddenAndSystemBitsInTheExtendedAttribute) {
    TempDrive t({"a.txt", "b.txt", "sub/"});
    // Some file systems refuse user extended attributes. There the bits have nowhere to live, so
    // the test is skipped instead of failing.
    if (!XattrsWork(t)) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(SetAttributes("A.TXT", kAttrHidden | kAttrArchive), kDosOk);
    // The directory bit is not passed in, yet it is read back below: it comes from the kind of
    // entry, while hidden and system come from the attribute.
    ASSERT_EQ(SetAttributes("SUB", kAttrHidden | kAttrSystem), kDosOk);
    uint8_t attr = 0;
    ASSERT_EQ(GetAttributes("A.TXT", attr), kDosOk);
    EXPECT_EQ(attr, kAttrHidden | kAttrArchive);
    ASSERT_EQ(GetAttributes("SUB", attr), kDosOk);
    EXPECT_EQ(attr, kAttrDirectory | kAttrHidden | kAttrSystem);
    // Filtering needs the hidden and system bits even when no details are asked for. The second
    // mask lacks the system bit, so A.TXT appears and SUB, which has both, stays out.
    for (bool details : {false, true}) {
        EXPECT_EQ(SearchNames("*.*", kAttrArchive | kAttrDirectory, details), (Names{"B.TXT"}));
        EXPECT_EQ(SearchNames("*.*", kAttrHidden | kAttrDirectory, details), (Names{"A.TXT", "B.TXT"}));
        EXPECT_EQ(SearchNames("*.*", kAttrAll, details), (Names{"A.TXT", "B.TXT", "SUB"}));
    }
    // Setting attributes without the hidden bit clears it, so A.TXT is found again by an empty
    // mask.
    ASSERT_EQ(SetAttributes("A.TXT", kAttrArchive), kDosOk);
    EXPECT_EQ(SearchNames("*.*", 0), (Names{"A.TXT", "B.TXT"}));
}

TEST(DosFsTest, VolumeLabel) {
    TempDrive t({"sub/"}, 'C', false, "MYLABEL1234");
    SearchRec rec;
    ASSERT_EQ(FindFirst("*.*", kAttrVolume, rec), kDosOk);
    // The label is shown like a file name: its first eight characters, a dot, then the rest, so
    // MYLABEL1234 becomes MYLABEL1.234.
    EXPECT_EQ(rec.name, "MYLABEL1.234");
    EXPECT_EQ(rec.attr, kAttrVolume);
    // A mask of the volume bit alone finds the label and no files or directories. With kAttrAll
    // the label is listed together with the other entries.
    EXPECT_EQ(FindNext(rec), kNoMoreFiles);
    EXPECT_EQ(SearchNames("*.*", kAttrAll), (Names{"MYLABEL1.234", "SUB"}));
    EXPECT_EQ(SearchNames("*.*", kAttrDirectory), (Names{"SUB"}));
    // The label belongs to the root, so a search in a subdirectory does not give it even when the
    // mask would allow it.
    EXPECT_EQ(SearchNames("SUB\\*.*", kAttrAll), (Names{".", ".."}));
}

TEST(DosFsTest, ChangeDirectoryForms) {
    TempDrive t({"a/", "a/b/", "a/b/c/", "a/bc/", "other/", "file.txt"});
    struct Row {
        const char* path;
        int rc;
        const char* after;
    };
    const Row rows[] = {
        {"A", kDosOk, "C:\\A"},
        {"b\\c", kDosOk, "C:\\A\\B\\C"},
        {"..", kDosOk, "C:\\A\\B"},
        {"..\\..\\OTHER", kDosOk, "C:\\OTHER"},
        {"\\", kDosOk, "C:\\"},
        {"..", kPathNotFound, "C:\\"},
        {"c:\\a\\b\\", kDosOk, "C:\\A\\B"},
        {"C:", kDosOk, "C:\\A\\B"},
        {"\\a/./b/c", kDosOk, "C:\\A\\B\\C"},
        {"NOPE", kPathNotFound, "C:\\A\\B\\C"},
        {"C:\\FILE.TXT", kPathNotFound, "C:\\A\\B\\C"},
        {"", kPathNotFound, "C:\\A\\B\\C"},
        {"Z:\\", kInvalidDrive, "C:\\A\\B\\C"},
        {"C:\\A", kDosOk, "C:\\A"},
        // The current path's own form, and names that only look like it.
        {"bc", kDosOk, "C:\\A\\BC"},
        {"C:\\A\\B", kDosOk, "C:\\A\\B"},
        {"c", kDosOk, "C:\\A\\B\\C"},
        {"C:\\A\\B\\C", kDosOk, "C:\\A\\B\\C"},
        {"C:\\", kDosOk, "C:\\"},
        {"a", kDosOk, "C:\\A"},
    };
    // The rows are one walk: each starts where the row before ended, so they cannot be reordered
    // alone. From C:\A\B\C, ".." leads to C:\A\B and "..\..\OTHER" then to C:\OTHER. A row that
    // fails repeats the previous directory, as a failed change must not move.
    for (const Row& row : rows) {
        EXPECT_EQ(ChangeDirectory(row.path), row.rc) << row.path;
        EXPECT_EQ(GetCurrentDirectory(), row.after) << row.path;
        // The process's own working directory has to move along with the DOS one, after failures
        // as well.
        EXPECT_EQ(fs::current_path().string(), CurrentHostDirectory()) << row.path;
    }
    // The last row ended in C:\A, so the host path must have the entry's own lower-case name.
    EXPECT_EQ(CurrentHostDirectory(), t.Host("a"));
    // A host path names the same directory in the DOS view of its drive.
    EXPECT_EQ(ChangeDirectory(t.Host("a/b/c")), kDosOk);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\A\\B\\C");
    EXPECT_EQ(ChangeDirectory("/"), kPathNotFound);  // on no drive
}

// Drives are numbered from 0 for A:, so C: is 2 and D: is 3. D: is a directory inside C:, yet each
// keeps its own current directory.
TEST(DosFsTest, EachDriveKeepsItsDirectory) {
    TempDrive t({"c1/", "d/", "d/d1/"});
    t.MapExtra('D', "d");
    ASSERT_EQ(ChangeDirectory("C:\\C1"), kDosOk);
    ASSERT_EQ(ChangeDirectory("D:\\D1"), kDosOk);
    EXPECT_EQ(GetCurrentDrive(), 3);
    EXPECT_EQ(GetDriveDirectory(2), "C:\\C1");
    // Selecting a drive also moves the process into that drive's remembered directory, as the host
    // path below shows.
    SelectDrive(2);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\C1");
    EXPECT_EQ(fs::current_path().string(), t.Host("c1"));
    // A drive letter without a path switches to the drive and keeps its directory, rather than
    // going to the root.
    ASSERT_EQ(ChangeDirectory("D:"), kDosOk);
    EXPECT_EQ(GetCurrentDirectory(), "D:\\D1");
    SelectDrive(7);  // not valid: ignored
    EXPECT_EQ(GetCurrentDrive(), 3);
}

// None of these names can be shown as they are: two contain spaces, and Foo and foo become the
// same in upper case. All four get aliases, and each must lead to a host entry and back.
TEST(DosFsTest, AliasesResolveToTheirHostNames) {
    TempDrive t({"My Documents/", "My Documents/Tax Returns/", "Foo/", "foo/", "Long File Name.txt"});
    Names names = SearchNames("*.*", kAttrAll);
    ASSERT_EQ(names.size(), 4u);
    for (const std::string& alias : names) {
        std::string host;
        ASSERT_EQ(HostPath("C:\\" + alias, host), kDosOk) << alias;
        // HostPath also succeeds for a name that does not exist yet, so its return code alone
        // would not prove that the alias was found.
        EXPECT_TRUE(fs::exists(host)) << host;
        EXPECT_EQ(DosPathOfHost(host), "C:\\" + alias);
    }
    // Case clashes: both directories can be entered through their aliases.
    int entered = 0;
    for (const std::string& alias : names) {
        if (!alias.starts_with("FOO~")) continue;
        ASSERT_EQ(ChangeDirectory("\\" + alias), kDosOk);
        // Which of the two directories gets which alias is left open; either one is accepted.
        EXPECT_TRUE(CurrentHostDirectory() == t.Host("Foo") || CurrentHostDirectory() == t.Host("foo"));
        ++entered;
    }
    EXPECT_EQ(entered, 2);
    std::string docs = *DosPathOfHost(t.Host("My Documents"));
    ASSERT_EQ(ChangeDirectory(docs), kDosOk);
    Names inner = SearchNames("*.*", kAttrDirectory);
    // The first two entries are "." and "..", so inner[2] is the alias of Tax Returns. The size is
    // asserted first because a missing entry would make that index invalid.
    ASSERT_EQ(inner.size(), 3u);
    ASSERT_EQ(ChangeDirectory(inner[2]), kDosOk);
    EXPECT_EQ(CurrentHostDirectory(), t.Host("My Documents/Tax Returns"));
    std::string lower = UpperCase(inner[2]);
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(ChangeDirectory("..\\" + lower), kDosOk);  // looked up without regard to case
}

TEST(DosFsTest, EntriesMadeByOthersAreFound) {
    TempDrive t({"a/"});
    ASSERT_EQ(ChangeDirectory("A"), kDosOk);
    ASSERT_EQ(ChangeDirectory("\\"), kDosOk);  // the root's listing is now known
    // This directory is made directly on the host, behind the layer's back. The listing already
    // read does not contain it, so the lookup must notice the change.
    fs::create_directory(t.Host("later"));
    EXPECT_EQ(ChangeDirectory("LATER"), kDosOk);
    EXPECT_EQ(ChangeDirectory("\\A"), kDosOk);
    fs::remove(t.Host("later"));
    // The opposite case: the name was known and entered, but a stale listing must not let it be
    // entered after its removal. The failure also leaves C:\A current.
    EXPECT_EQ(ChangeDirectory("\\LATER"), kPathNotFound);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\A");
}

// Changes made through the layer must show in later lookups at once, while a search that is
// already running keeps the list it started with. rec stays at A.TXT through all the changes and
// is continued only at the end.
TEST(DosFsTest, OwnChangesKeepListingsRight) {
    TempDrive t({"Foo/", "foo/", "a.txt", "b.txt"});
    SearchRec rec;
    ASSERT_EQ(FindFirst("*.*", kAttrAll, rec), kDosOk);  // a search holds the listing
    ASSERT_EQ(EraseFile("A.TXT"), kDosOk);
    ASSERT_EQ(RenameEntry("B.TXT", "C.TXT"), kDosOk);
    ASSERT_EQ(MakeDirectory("NEW"), kDosOk);
    EXPECT_EQ(MakeDirectory("A.TXT"), kDosOk);  // the name is free again
    EXPECT_EQ(RenameEntry("B.TXT", "D.TXT"), kFileNotFound);
    // The removed clash partner gives the other its plain name back.
    std::string alias;
    for (const std::string& name : SearchNames("*.*", kAttrDirectory))
        if (name.starts_with("FOO~")) alias = name;
    // Either FOO alias will do. Once one directory is gone nothing clashes with the other, so it
    // is listed as plain FOO.
    ASSERT_EQ(RemoveDirectory(alias), kDosOk);
    EXPECT_EQ(ChangeDirectory("FOO"), kDosOk);
    EXPECT_EQ(ChangeDirectory("\\"), kDosOk);
    Names fresh = SearchNames("*.*", kAttrAll);
    EXPECT_EQ(fresh, (Names{"A.TXT", "C.TXT", "FOO", "NEW"}));
    for (const std::string& name : fresh) {
        std::string host;
        ASSERT_EQ(HostPath(name, host), kDosOk);
        EXPECT_TRUE(fs::exists(host)) << name;
    }
    // The search that was running goes on over what it read, passing over
    // the entries that are gone: B.TXT and one FOO.
    Names rest;
    while (FindNext(rec) == kDosOk) rest.push_back(rec.name);
    ASSERT_EQ(rest.size(), 1u);
    // The running search still gives the alias it read at the start, although a new search now
    // calls the same directory FOO. C.TXT and NEW came later and are not in it.
    EXPECT_TRUE(rest[0].starts_with("FOO~"));
}

// Refusals come in two kinds: a name that is taken gives kAccessDenied, while one that is not a
// valid DOS name, or whose parent is missing, gives kPathNotFound. TOOLONGNAME12X has 14
// characters, more than the 12 a name may have.
TEST(DosFsTest, MakeAndRemoveDirectories) {
    TempDrive t({"Readme", "keep/", "keep/x"});
    EXPECT_EQ(MakeDirectory("NewDir"), kDosOk);
    EXPECT_TRUE(fs::is_directory(t.Host("newdir")));  // made in lower case
    EXPECT_EQ(MakeDirectory("NEWDIR"), kAccessDenied);
    EXPECT_EQ(MakeDirectory("readme"), kAccessDenied);  // clashes with the file
    EXPECT_EQ(MakeDirectory("a b"), kPathNotFound);
    EXPECT_EQ(MakeDirectory("TOOLONGNAME12X"), kPathNotFound);
    EXPECT_EQ(MakeDirectory("NOPE\\SUB"), kPathNotFound);
    EXPECT_EQ(MakeDirectory("C:\\NEWDIR\\SUB"), kDosOk);
    EXPECT_TRUE(fs::is_directory(t.Host("newdir/sub")));

    EXPECT_EQ(RemoveDirectory("KEEP"), kAccessDenied);  // not empty
    EXPECT_EQ(RemoveDirectory("GONE"), kPathNotFound);
    // A file is not a directory to remove, so it gets the same code as a name that does not exist.
    EXPECT_EQ(RemoveDirectory("README"), kPathNotFound);
    ASSERT_EQ(ChangeDirectory("NEWDIR\\SUB"), kDosOk);
    // The current directory is protected even when named by its full path. After stepping up to
    // its parent the same removal succeeds.
    EXPECT_EQ(RemoveDirectory("C:\\NEWDIR\\SUB"), kCurrentDirectory);
    ASSERT_EQ(ChangeDirectory(".."), kDosOk);
    EXPECT_EQ(RemoveDirectory("SUB"), kDosOk);
    EXPECT_FALSE(fs::exists(t.Host("newdir/sub")));
    EXPECT_EQ(ChangeDirectory("SUB"), kPathNotFound);
}

TEST(DosFsTest, RenameKeepsHostCaseAndRefusesClashes) {
    TempDrive t({"Readme.TXT", "other.txt", "dir/", "dir2/", "dir/Inner.txt", "Long Name.doc"});
    // The new name equals the old one in the DOS view, so the call succeeds and the host keeps
    // Readme.TXT as it was spelled.
    EXPECT_EQ(RenameEntry("README.TXT", "readme.txt"), kDosOk);  // its own DOS name
    EXPECT_TRUE(fs::exists(t.Host("Readme.TXT")));
    EXPECT_EQ(RenameEntry("README.TXT", "OTHER.TXT"), kAccessDenied);
    EXPECT_EQ(RenameEntry("README.TXT", "New.Txt"), kDosOk);
    // A new DOS name is written in lower case on the host: New.Txt became new.txt. The capital L
    // sorts before the lower-case names.
    EXPECT_EQ(HostNames(t.root), (Names{"Long Name.doc", "dir", "dir2", "new.txt", "other.txt"}));
    // A file moved under its own DOS name keeps its host name, aliases too.
    EXPECT_EQ(RenameEntry("DIR\\INNER.TXT", "\\DIR2\\INNER.TXT"), kDosOk);
    EXPECT_TRUE(fs::exists(t.Host("dir2/Inner.txt")));
    // DosPathOfHost gives a full path, so substr(3) below cuts off "C:\" and leaves the bare
    // alias. The moved file must still be called Long Name.doc, not the alias.
    std::string alias = *DosPathOfHost(t.Host("Long Name.doc"));
    EXPECT_EQ(RenameEntry(alias, "C:\\DIR\\" + alias.substr(3)), kDosOk);
    EXPECT_TRUE(fs::exists(t.Host("dir/Long Name.doc")));
    // A directory never moves into itself.
    EXPECT_EQ(RenameEntry("DIR2", "DIR2\\DIR2"), kAccessDenied);
    EXPECT_EQ(RenameEntry("DIR2", "Dir3"), kDosOk);
    EXPECT_TRUE(fs::is_directory(t.Host("dir3")));
    EXPECT_EQ(RenameEntry("MISSING", "X"), kFileNotFound);
    EXPECT_EQ(RenameEntry("OTHER.TXT", "bad name"), kPathNotFound);
    // Only the failure matters here, not which code reports it.
    EXPECT_NE(RenameEntry("OTHER.TXT", ""), kDosOk);
    t.MapExtra('D', "ddrive");
    // Both drives lie in the same temporary directory, so the host could do this move. It is
    // refused because the drive letters differ.
    EXPECT_EQ(RenameEntry("C:\\OTHER.TXT", "D:\\OTHER.TXT"), kNotSameDevice);
}

// Only the parent of the current directory is renamed. The remembered DOS path and host path must
// both get the new part, or later relative names would be looked up under A.
TEST(DosFsTest, RenamingTheCurrentPathFollows) {
    TempDrive t({"a/", "a/b/"});
    ASSERT_EQ(ChangeDirectory("A\\B"), kDosOk);
    ASSERT_EQ(RenameEntry("C:\\A", "C:\\Z"), kDosOk);
    EXPECT_EQ(GetCurrentDirectory(), "C:\\Z\\B");
    EXPECT_EQ(CurrentHostDirectory(), t.Host("z/b"));
}

// A process running as root is not stopped by missing write permission, so the layer has to check
// the mode bits itself. The test first covers a read-only file, then a directory without write
// permission.
TEST(DosFsTest, ReadOnlyFilesAndDirectoriesAreRefusedEvenToRoot) {
    TempDrive t({"ro.txt", "locked/", "locked/in.txt", "locked/sub/", "open/"});
    WriteHostFile(t.Host("ro.txt"), "old");
    ASSERT_EQ(SetAttributes("RO.TXT", kAttrReadOnly | kAttrArchive), kDosOk);
    const fs::perms writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // All three write bits must be gone, not just the owner's.
    EXPECT_EQ(fs::status(t.Host("ro.txt")).permissions() & writeBits, fs::perms::none);
    uint8_t attr = 0;
    ASSERT_EQ(GetAttributes("RO.TXT", attr), kDosOk);
    EXPECT_EQ(attr, kAttrReadOnly | kAttrArchive);
    FileHandle file{nullptr, nullptr};
    EXPECT_EQ(EraseFile("RO.TXT"), kAccessDenied);
    EXPECT_EQ(OpenRecordFile("RO.TXT", 1, file), kAccessDenied);
    EXPECT_EQ(OpenTextAppend("RO.TXT", file), kAccessDenied);
    EXPECT_EQ(CreateTextFile("RO.TXT", file), kAccessDenied);
    EXPECT_EQ(OpenTextRead("RO.TXT", file), kDosOk);
    CloseFile(file);
    // The refused CreateTextFile must not have emptied the file before it noticed the attribute.
    EXPECT_EQ(ReadHostFile(t.Host("ro.txt")), "old");
    EXPECT_EQ(RenameEntry("RO.TXT", "MOVED.TXT"), kDosOk);  // DOS renames read-only files
    // Erasing, unlike renaming, needs the read-only attribute cleared first.
    ASSERT_EQ(SetAttributes("MOVED.TXT", kAttrArchive), kDosOk);
    EXPECT_EQ(EraseFile("MOVED.TXT"), kDosOk);

    fs::permissions(t.Host("locked"), writeBits, fs::perm_options::remove);
    ASSERT_EQ(GetAttributes("LOCKED", attr), kDosOk);
    EXPECT_EQ(attr, kAttrDirectory | kAttrReadOnly);
    EXPECT_EQ(MakeDirectory("LOCKED\\NEW"), kAccessDenied);
    // SUB is empty and writable; it is refused because removing it would change LOCKED.
    EXPECT_EQ(RemoveDirectory("LOCKED\\SUB"), kAccessDenied);
    EXPECT_EQ(EraseFile("LOCKED\\IN.TXT"), kAccessDenied);
    EXPECT_EQ(RenameEntry("LOCKED\\IN.TXT", "LOCKED\\OUT.TXT"), kAccessDenied);
    // A move takes the entry out of its old directory, so a writable target does not help when the
    // source is locked.
    EXPECT_EQ(RenameEntry("LOCKED\\IN.TXT", "OPEN\\IN.TXT"), kAccessDenied);
    EXPECT_EQ(CreateTextFile("LOCKED\\NEW.TXT", file), kAccessDenied);
    // Creating anew is refused even over a file that exists, whereas appending to the same file is
    // allowed below.
    EXPECT_EQ(CreateTextFile("LOCKED\\IN.TXT", file), kAccessDenied);
    EXPECT_EQ(HostNames(t.Host("locked")), (Names{"in.txt", "sub"}));
    // Writing into a file of such a directory is allowed.
    EXPECT_EQ(OpenTextAppend("LOCKED\\IN.TXT", file), kDosOk);
    EXPECT_EQ(CloseFile(file), kDosOk);
}

// The third argument maps the drive write-protected. The host files are writable, so each
// kWriteProtected comes from the drive's setting and not from file permissions.
TEST(DosFsTest, WriteProtectedDriveRefusesEveryWrite) {
    TempDrive t({"dir/", "dir/sub/", "file.txt"}, 'C', true);
    FileHandle file{nullptr, nullptr};
    EXPECT_EQ(MakeDirectory("NEW"), kWriteProtected);
    EXPECT_EQ(RemoveDirectory("DIR\\SUB"), kWriteProtected);
    EXPECT_EQ(EraseFile("FILE.TXT"), kWriteProtected);
    EXPECT_EQ(RenameEntry("FILE.TXT", "X.TXT"), kWriteProtected);
    EXPECT_EQ(SetAttributes("FILE.TXT", kAttrReadOnly), kWriteProtected);
    EXPECT_EQ(CreateTextFile("NEW.TXT", file), kWriteProtected);
    EXPECT_EQ(CreateRecordFile("FILE.TXT", 17, file), kWriteProtected);
    EXPECT_EQ(OpenTextAppend("FILE.TXT", file), kWriteProtected);
    // Reading works; a record file opens, and only its writes fail.
    ASSERT_EQ(OpenRecordFile("FILE.TXT", 1, file), kDosOk);
    char byte = 'x';
    // The refusal comes from the write itself, and closing afterwards still succeeds because
    // nothing is left to be written.
    EXPECT_EQ(WriteRecord(*file, &byte), kWriteProtected);
    EXPECT_EQ(CloseFile(file), kDosOk);
    // Neither the refused calls nor the failed record write may have left a trace: the same
    // entries are there and the file is still empty.
    EXPECT_EQ(HostNames(t.root), (Names{"dir", "file.txt"}));
    EXPECT_EQ(ReadHostFile(t.Host("file.txt")), "");
}

TEST(DosFsTest, PathsLongerThan255BytesCannotBeEntered) {
    // "C:\" + 19 names of 12 characters = 249 bytes; a 20th is too deep.
    std::string host = "";
    std::string name = "ABCDEFGHIJKL";
    // The host gets 21 levels, two more than the DOS view can enter, so the cut-off is met by
    // directories that really exist.
    for (int depth = 1; depth <= 21; ++depth) host += (depth > 1 ? "/" : "") + name;
    TempDrive t({host + "/"});
    std::string dos = "C:";
    for (int depth = 1; depth <= 19; ++depth) dos += "\\" + name;
    ASSERT_EQ(ChangeDirectory(dos), kDosOk);
    // A directory is there on the host, but its path would take 249 + 1 + 12 = 262 bytes, so the
    // listing leaves it out.
    EXPECT_EQ(SearchNames("*.*", kAttrAll), (Names{".", ".."}));
    EXPECT_EQ(ChangeDirectory(name), kPathNotFound);
    EXPECT_EQ(MakeDirectory("X"), kDosOk);  // 251 bytes
    EXPECT_EQ(ChangeDirectory("X"), kDosOk);
    // From C:\...\X at 251 bytes, a backslash and five letters make 257, over the limit.
    EXPECT_EQ(MakeDirectory("ABCDE"), kPathNotFound);  // would be 257
    // The process is put at level 21 without the layer. The start directory must then be the
    // deepest one above it that still fits, which is level 19.
    fs::current_path(t.Host(host));
    SetStartDirectoryFromHost();
    EXPECT_EQ(GetCurrentDirectory(), dos);
}

// A link to a directory shows up with an empty mask, as a plain file would, and cannot be entered.
// Walking a tree therefore never follows a link into a loop or off the drive.
TEST(DosFsTest, LinksToDirectoriesAreFiles) {
    TempDrive t({"real/", "real/x/"});
    fs::create_directory_symlink(t.Host("real"), t.Host("link"));
    EXPECT_EQ(SearchNames("*.*", 0), (Names{"LINK"}));
    EXPECT_EQ(SearchNames("*.*", kAttrDirectory), (Names{"LINK", "REAL"}));
    EXPECT_EQ(ChangeDirectory("LINK"), kPathNotFound);
    uint8_t attr = 0;
    ASSERT_EQ(GetAttributes("LINK", attr), kDosOk);
    EXPECT_EQ(attr & kAttrDirectory, 0);
}

TEST(DosFsTest, ADirectorySwappedForALinkIsNotListedThrough) {
    // A and A\B are read while A is a directory; then another program puts
    // a link to a directory off the drive in A's place.  Nothing below A may
    // be listed from there, however deep: with openat2, and without it, as
    // on a kernel that lacks it.
    for (bool openat2 : {true, false}) {
        SetOpenat2ForTest(openat2);
        TempDrive t({"drive/", "drive/a/", "drive/a/b/", "outside/", "outside/b/",
                     "outside/b/secret/"});
        t.MapExtra('D', "drive");
        // Entering B and listing A makes the layer know both levels before the swap, so that what
        // follows runs against remembered directories.
        ASSERT_EQ(ChangeDirectory("D:\\A\\B"), kDosOk);
        EXPECT_EQ(SearchNames("D:\\A\\*.*", kAttrDirectory), (Names{".", "..", "B"}));
        // D: must not have its current directory inside A while A is moved away.
        ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
        fs::rename(t.Host("drive/a"), t.Host("moved"));
        fs::create_directory_symlink(t.Host("outside"), t.Host("drive/a"));
        // If B were reached through the link it would be outside/b, and SECRET would be listed. An
        // empty result is as good as any other without that name.
        for (const std::string& name : SearchNames("D:\\A\\B\\*.*", kAttrDirectory))
            EXPECT_NE(name, "SECRET") << "openat2 " << openat2;
        EXPECT_NE(ChangeDirectory("D:\\A\\B\\SECRET"), kDosOk) << "openat2 " << openat2;
    }
    // The loop ends with openat2 turned off, and the setting outlives the test, so it is turned on
    // again for the tests that follow.
    SetOpenat2ForTest(true);
}

TEST(DosFsTest, HostPathsWork_OnADriveAndOffAllDrives) {
    TempDrive t({"drive/", "drive/Long Name/", "elsewhere/"});
    t.MapExtra('D', "drive");
    WriteHostFile(t.Host("drive/Long Name/Cfg.Dat"), "on");
    WriteHostFile(t.Host("elsewhere/ztr.cfg"), "off");
    // On a drive: resolved by host names, with the checks of the drive.
    FileHandle file{nullptr, nullptr};
    ASSERT_EQ(OpenTextRead(t.Host("drive/Long Name/Cfg.Dat"), file), kDosOk);
    std::string line;
    ASSERT_EQ(ReadLine(*file, line), kDosOk);
    EXPECT_EQ(line, "on");
    CloseFile(file);
    SearchRec rec;
    ASSERT_EQ(FindFirst(t.Host("drive/Long Name") + "/*.*", 0, rec), kDosOk);
    EXPECT_EQ(rec.name, "CFG.DAT");
    ASSERT_EQ(CreateTextFile(t.Host("drive/Long Name/New.Cfg"), file), kDosOk);
    ASSERT_EQ(CloseFile(file), kDosOk);
    // A host path keeps its spelling when it creates a file, unlike a DOS name, which is written
    // in lower case.
    EXPECT_TRUE(fs::exists(t.Host("drive/Long Name/New.Cfg")));
    // Off all drives (C: hides D:'s root, so map C: elsewhere).
    MapDrive('C', t.Host("drive/Long Name"));
    ASSERT_EQ(OpenRecordFile(t.Host("elsewhere/ztr.cfg"), 3, file), kDosOk);
    // The file holds the three bytes "off", which at a record length of 3 is one record.
    EXPECT_EQ(RecordCount(*file), 1);
    CloseFile(file);
    ASSERT_EQ(CreateRecordFile(t.Host("elsewhere/ztr.cfg"), 3, file), kDosOk);
    ASSERT_EQ(WriteRecord(*file, "new"), kDosOk);
    ASSERT_EQ(CloseFile(file), kDosOk);
    EXPECT_EQ(ReadHostFile(t.Host("elsewhere/ztr.cfg")), "new");
    ASSERT_EQ(SetAttributes(t.Host("elsewhere/ztr.cfg"), kAttrReadOnly | kAttrArchive), kDosOk);
    // The read-only check applies outside the drives as well.
    EXPECT_EQ(OpenRecordFile(t.Host("elsewhere/ztr.cfg"), 3, file), kAccessDenied);
    // A missing directory and a missing file in an existing directory are told apart by their
    // codes.
    EXPECT_EQ(OpenTextRead(t.Host("nowhere/ztr.cfg"), file), kPathNotFound);
    EXPECT_EQ(OpenTextRead(t.Host("elsewhere/none.cfg"), file), kFileNotFound);
}

TEST(DosFsTest, HostPathsAndSplitPath) {
    TempDrive t({"Dir/", "Dir/File.TXT"});
    std::string host;
    ASSERT_EQ(HostPath("C:\\DIR\\FILE.TXT", host), kDosOk);
    EXPECT_EQ(host, t.Host("Dir/File.TXT"));
    ASSERT_EQ(HostPath("dir\\New.Txt", host), kDosOk);  // missing: lower case
    EXPECT_EQ(host, t.Host("Dir/new.txt"));
    ASSERT_EQ(HostPath("C:\\", host), kDosOk);
    EXPECT_EQ(host, t.root);
    EXPECT_EQ(HostPath("C:\\NOPE\\X", host), kPathNotFound);
    EXPECT_EQ(DosPathOfHost(t.Host("Dir/File.TXT")), "C:\\DIR\\FILE.TXT");
    // The "." and ".." parts are worked out before the path is matched against the drive.
    EXPECT_EQ(DosPathOfHost(t.Host("Dir/../Dir/./File.TXT")), "C:\\DIR\\FILE.TXT");
    // Unlike HostPath, which accepts a missing last name, this direction needs an existing entry
    // and otherwise gives no value. A relative path gives none either.
    EXPECT_EQ(DosPathOfHost(t.Host("Dir/missing")), std::nullopt);
    EXPECT_EQ(DosPathOfHost("relative"), std::nullopt);

    struct Row {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Row rows[] = {
        {"C:\\DIR\\NAME.EXT", "C:\\DIR\\", "NAME", ".EXT"},
        {"C:NAME", "C:", "NAME", ""},
        {"NAME.TAR.GZ", "", "NAME.TAR", ".GZ"},
        {"C:\\DIR\\", "C:\\DIR\\", "", ""},
        {"\\..", "\\", "..", ""},
        {"/host/ztr", "/host/", "ztr", ""},
    };
    // The directory part keeps its final separator or drive colon, and the extension starts at the
    // last dot, so in every row the three parts joined give the path again. ".." counts as a name,
    // not as an extension.
    for (const Row& row : rows) {
        std::string dir, name, ext;
        SplitPath(row.path, dir, name, ext);
        EXPECT_EQ(dir, row.dir) << row.path;
        EXPECT_EQ(name, row.name) << row.path;
        EXPECT_EQ(ext, row.ext) << row.path;
    }
}

}  // namespace
