// The drive table: ZTR_DRIVES, the default table, drive tests, the
// directories that other drives and mount points hide, and the user's own
// data directory and settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_drive.h"

namespace {

// Sets up drive tables through SetUpDrives and checks what DriveAt, the disk queries and the path
// calls then report. Each test first makes a TempDrive, whose directories serve as host roots and
// whose own root is C: until a test sets another table. The table, the current directory, the
// mount points and the environment belong to the whole process, so the order of calls within a
// test matters. Drives are numbered from 0 for A:, so C: is 2 and Z: is 25.
TEST(DrivesTest, GoodDriveTables) {
    TempDrive t({"home/", "data/", "cd/"});
    struct Row {
        std::string table;
        char letter;
        std::string root;
        bool readOnly;
        std::string label;
    };
    // What these rows pin down: ":ro" may stand before or after the label, a slash at the end of a
    // root is dropped, letters and labels come back in upper case, and blanks around an entry's
    // parts and an empty last entry do not count. A label may have eleven characters; the bad
    // tables try twelve. Only the named letter is checked, so the row with two entries looks at D:
    // alone.
    const std::vector<Row> rows = {
        {"C=" + t.Host("home"), 'C', t.Host("home"), false, ""},
        {"D=" + t.Host("data") + ":ro", 'D', t.Host("data"), true, ""},
        {"C=" + t.Host("home") + ",label=Home", 'C', t.Host("home"), false, "HOME"},
        {"e=" + t.Host("cd") + "/:ro,label=DISC", 'E', t.Host("cd"), true, "DISC"},
        {"E=" + t.Host("cd") + ",label=DISC:ro", 'E', t.Host("cd"), true, "DISC"},
        {" C = " + t.Host("home") + " ; D=" + t.Host("data") + ";", 'D', t.Host("data"), false, ""},
        {"C=" + t.Host("home") + ",label=ABCDEFGHIJK", 'C', t.Host("home"), false, "ABCDEFGHIJK"},
    };
    for (const Row& row : rows) {
        // Starts out filled, so that success has to clear it and not merely leave it alone.
        std::string error = "left over";
        ASSERT_TRUE(SetUpDrives(row.table.c_str(), error)) << row.table << ": " << error;
        EXPECT_EQ(error, "");
        const DriveInfo& d = DriveAt(row.letter - 'A');
        EXPECT_TRUE(d.mapped) << row.table;
        EXPECT_EQ(d.root, row.root) << row.table;
        EXPECT_EQ(d.readOnly, row.readOnly) << row.table;
        EXPECT_EQ(d.label, row.label) << row.table;
    }
}

TEST(DrivesTest, BadDriveTablesNameTheEntry) {
    TempDrive t({"r/"});
    std::string r = t.Host("r");
    struct Row {
        std::string table;
        std::string entry;
    };
    // The second field is the entry the message must quote, not the whole table: in the row with
    // C, D and c, only "c=" is at fault, as it repeats C: in lower case. A line end does not
    // divide entries, so the last row is one entry, quoted with the four characters \x0A in its
    // place.
    const std::vector<Row> rows = {
        {"Q1=" + r, "Q1=" + r},                       // not one letter
        {"A=" + r, "A=" + r},                         // floppy letters are not for mapping
        {"C=" + r + ";%=" + r, "%=" + r},             // not a letter
        {"C=relative/dir", "C=relative/dir"},
        {"C=", "C="},
        {"C=:ro", "C=:ro"},
        {"C=" + r + "/missing", "C=" + r + "/missing"},
        {"C=" + r + ";D=" + r + ";c=" + r, "c=" + r},  // letter twice
        {"C=" + r + ",label=TWELVECHARSX", "C=" + r + ",label=TWELVECHARSX"},
        {"C=" + r + ",label=", "C=" + r + ",label="},
        {"C=" + r + ",label=\xE6\x97\xA5", "C=" + r + ",label=\xE6\x97\xA5"},
        {"C=" + r + ",colour=red", "C=" + r + ",colour=red"},
        {"C" + r, "C" + r},                           // no "="
        {"C=" + r + "\nD=" + r, "C=" + r + "\\x0AD=" + r},  // a line end shown, not written
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_FALSE(SetUpDrives(row.table.c_str(), error)) << row.table;
        EXPECT_NE(error.find("ZTR_DRIVES"), std::string::npos) << error;
        EXPECT_NE(error.find("\"" + row.entry + "\""), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // Some rows begin with a good C: entry, so this also shows that entries read before the
        // bad one are not kept.
        EXPECT_FALSE(DriveAt(2).mapped) << "a bad table maps nothing: " << row.table;
    }
}

TEST(DrivesTest, DefaultTableFromHomeRootAndMounts) {
    TempDrive t({"home/"});
    const char* saved = std::getenv("HOME");
    // Copied before the first setenv, which may change the storage that getenv pointed to.
    // Afterwards the pointer only tells whether HOME was set at all.
    std::string savedHome = saved ? saved : "";
    // With HOME at "/" the home directory and the host root are the same directory, which must
    // then get one letter, not two; the comparison of roots below checks that.
    for (const std::string& home : {t.Host("home"), std::string("/")}) {
        setenv("HOME", home.c_str(), 1);
        std::string error;
        // A null table asks for the default one.
        ASSERT_TRUE(SetUpDrives(nullptr, error));
        EXPECT_EQ(DriveAt(2).root, home);
        EXPECT_FALSE(DriveAt(2).readOnly);
        std::vector<std::string> roots;
        // Starts at C:, as A: and B: are the floppies. Each mapped root is compared with those
        // before it, which covers every pair.
        for (int d = 2; d < 26; ++d) {
            const DriveInfo& info = DriveAt(d);
            if (!info.mapped) continue;
            EXPECT_TRUE(DriveValid(d)) << info.root;
            for (const std::string& other : roots) EXPECT_NE(other, info.root);
            EXPECT_FALSE(info.root.starts_with("/proc") || info.root.starts_with("/sys") ||
                         info.root.starts_with("/dev"))
                << info.root;
            roots.push_back(info.root);
        }
        if (home != "/") {
            EXPECT_EQ(DriveAt(3).root, "/");
            EXPECT_TRUE(DriveAt(3).readOnly);
        }
    }
    if (saved)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// Sets environment variables for one scope (nullopt: unset) and puts the
// old values back at its end.
class ScopedEnvironment {
public:
    // Keeps the name pointers without copying the text, so the names must outlive the object, as
    // literals do. Give each name once: values go back in the order they were saved, so a repeated
    // name would end with its first new value.
    ScopedEnvironment(const std::vector<std::pair<const char*, std::optional<std::string>>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            Set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) Set(name, value);
    }

private:
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A nullopt here means the variable was not set before, so it is unset again and not left as
    // an empty string.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(DrivesTest, TheUsersDataDirectoryIsReachableWhateverTheTable) {
    TempDrive t({"home/", "work/", "z/", "ro/", "shut/"});
    std::string deep = "home/deep";
    // Adds 25 levels of 13 characters, 325 in all: the host can hold such a path, DOS cannot.
    for (int i = 0; i < 25; ++i) deep += "/" + std::string(12, 'd');
    // Asked for and not spelled out, so the row below does not depend on how an alias is formed.
    const std::string alias = MakeDosNames({"Data Files"})[0];
    struct Row {
        std::string table;     // {} stands for the temporary root
        std::optional<std::string> home, dataHome, configHome;  // below the root, or as given
        std::string dos;       // the data directory's DOS path; empty: none
        char ownDrive;         // the letter that maps it alone, or 0
        std::string settings;  // per-user ztr.cfg below the root; empty: none
    };
    // The data directory is "ztr" below XDG_DATA_HOME, or below .local/share in HOME when that is
    // unset or relative. If a mapped drive reaches it, its DOS path lies there; if not, it gets a
    // drive of its own, from Z: downwards: Z:, or Y: when the table has taken Z:. Without a usable
    // home, or with nothing writable, there is none.
    const std::vector<Row> rows = {
        {"C={}/home", "home", std::nullopt, std::nullopt, "C:\\.LOCAL\\SHARE\\ZTR", 0, "home/.config/ztr/ztr.cfg"},
        {"C={}/home", "home", "home/Data Files", "home/cfg", "C:\\" + alias + "\\ZTR", 0, "home/cfg/ztr/ztr.cfg"},
        {"C={}/home", "home", "relative/data", "relative", "C:\\.LOCAL\\SHARE\\ZTR", 0, "home/.config/ztr/ztr.cfg"},
        {"C={}/work", "home", std::nullopt, std::nullopt, "Z:\\", 'Z', "home/.config/ztr/ztr.cfg"},
        {"C={}/work;Z={}/z", "home", std::nullopt, std::nullopt, "Y:\\", 'Y', "home/.config/ztr/ztr.cfg"},
        {"C={}/home", "home", deep, std::nullopt, "Z:\\", 'Z', "home/.config/ztr/ztr.cfg"},  // too deep for DOS
        {"C={}/ro:ro", "ro", std::nullopt, std::nullopt, "", 0, "ro/.config/ztr/ztr.cfg"},   // nothing writable
        {"C={}/shut", "shut", std::nullopt, std::nullopt, "", 0, "shut/.config/ztr/ztr.cfg"},
        {"C={}/home", std::nullopt, std::nullopt, std::nullopt, "", 0, ""},
        {"C={}/home", "missing", std::nullopt, std::nullopt, "", 0, ""},  // HOME=/nonexistent
    };
    // The directory without owner-write takes nothing, as on DOS (root too).
    ASSERT_EQ(chmod(t.Host("shut").c_str(), 0555), 0);
    // Relative values pass through unchanged, since the test is that they are ignored; nullopt
    // stays "unset".
    auto below = [&](const std::optional<std::string>& p) -> std::optional<std::string> {
        if (!p || p->starts_with("relative")) return p;
        return t.Host(*p);
    };
    for (const Row& row : rows) {
        std::string table = row.table;
        // Searches from the start each time, so it ends only because the temporary root holds no
        // "{}" itself.
        for (size_t at; (at = table.find("{}")) != std::string::npos;) table.replace(at, 2, t.root);
        ScopedEnvironment env({{"HOME", below(row.home)},
                               {"XDG_DATA_HOME", below(row.dataHome)},
                               {"XDG_CONFIG_HOME", below(row.configHome)}});
        std::string error;
        ASSERT_TRUE(SetUpDrives(table.c_str(), error)) << table << ": " << error;
        EXPECT_EQ(DefaultDataDirectory(), row.dos) << table;
        EXPECT_EQ(DataDrive(), row.ownDrive ? row.ownDrive - 'A' : -1) << table;
        EXPECT_EQ(UserSettingsPath(), row.settings.empty() ? "" : t.Host(row.settings)) << table;
        if (row.dos.empty()) {
            EXPECT_NE(MakeDefaultDataDirectory(), kDosOk) << table;
            EXPECT_FALSE(DefaultDataDirectoryExists()) << table;
            continue;
        }
        // Made on first need, not before; its own drive is mapped then.
        const std::string& dos = row.dos;
        EXPECT_FALSE(DefaultDataDirectoryExists()) << table;
        if (row.ownDrive) {
            EXPECT_FALSE(DriveAt(row.ownDrive - 'A').mapped) << table;
        }
        ASSERT_EQ(MakeDefaultDataDirectory(), kDosOk) << table;
        EXPECT_TRUE(DefaultDataDirectoryExists()) << table;
        EXPECT_EQ(DefaultDataDirectory(), dos) << table;
        ASSERT_EQ(ChangeDirectory(dos), kDosOk) << table;
        EXPECT_EQ(GetCurrentDirectory(), dos) << table;
        std::string host;
        ASSERT_EQ(HostPath(dos, host), kDosOk);
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0) << host;
        // Open to its owner alone; the mask drops the file type bits.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << host;
        if (row.ownDrive) {
            EXPECT_EQ(DriveAt(row.ownDrive - 'A').label, "ZTRDATA");
            EXPECT_EQ(MakeDirectory("NEW"), kDosOk);  // through the drive's held-open root
            EXPECT_TRUE(std::filesystem::is_directory(host + "/new"));
        }
        // Rows share these directories, and each pass expects the data directory to be absent at
        // first. Removing one that was never made is no error.
        for (const char* made : {"home/.local", "home/Data Files", "home/deep"})
            std::filesystem::remove_all(t.Host(made));
    }
    // Below a mount point inside a drive, and there already: a drive of its
    // own, mapped at once.
    std::filesystem::create_directories(t.Host("home/mnt/ztr"));
    std::string error;
    ASSERT_TRUE(SetUpDrives(("C=" + t.Host("home")).c_str(), error));
    // C: covers this directory by its path, but the mount point hides it, so the data directory
    // inside can only be reached through another letter.
    SetMountPointsForTest({t.Host("home/mnt")});
    SetUserFilesForTest(t.Host("home/mnt/ztr"), "");
    EXPECT_EQ(DefaultDataDirectory(), "Z:\\");
    // Mapped without a call to MakeDefaultDataDirectory, because the directory exists already.
    EXPECT_TRUE(DriveAt(25).mapped);
    EXPECT_EQ(ChangeDirectory("Z:\\"), kDosOk);
}

TEST(DrivesTest, FloppiesUnmappedAndMappedDrives) {
    TempDrive t;
    EXPECT_EQ(FloppyCount(), 0);
    for (int floppy : {0, 1}) {
        // With no floppy present, A: and B: still count as valid drives: changing to them gives
        // "not ready", where an unmapped letter such as F: gives "invalid drive".
        EXPECT_TRUE(DriveValid(floppy));
        EXPECT_EQ(DiskFree(floppy), -1);
        EXPECT_EQ(DiskSize(floppy), -1);
        int spc = 0, bps = 0;
        EXPECT_FALSE(ClusterInfo(floppy, spc, bps));
    }
    EXPECT_EQ(ChangeDirectory("A:"), kDriveNotReady);
    EXPECT_EQ(ChangeDirectory("B:\\"), kDriveNotReady);
    // The failed changes have left the current directory as it was.
    EXPECT_EQ(GetCurrentDirectory(), "C:\\");

    EXPECT_FALSE(DriveValid(5));  // F: is not mapped
    EXPECT_EQ(DiskFree(5), -1);
    EXPECT_EQ(ChangeDirectory("F:\\"), kInvalidDrive);
    EXPECT_FALSE(DriveValid(26));

    EXPECT_TRUE(DriveValid(2));
    EXPECT_GE(DiskFree(2), 0);
    EXPECT_GE(DiskSize(2), DiskFree(2));
    int spc = 0, bps = 0;
    ASSERT_TRUE(ClusterInfo(2, spc, bps));
    EXPECT_GT(spc, 0);
    EXPECT_GT(bps, 0);

    // A mapped drive whose root went away is no longer valid.
    t.MapExtra('G', "gone");
    std::filesystem::remove(t.Host("gone"));
    // The host directory is looked at when asked, not only when the drive is mapped.
    EXPECT_FALSE(DriveValid(6));
    EXPECT_EQ(DiskFree(6), -1);
}

TEST(DrivesTest, OtherDriveRootsAndMountPointsDoNotExist) {
    TempDrive t({"inner/", "inner/x/", "mnt/", "mnt/y/", "plain/"});
    t.MapExtra('D', "inner");
    SetMountPointsForTest({t.Host("mnt")});
    // The host root holds inner, mnt and plain; the first two are hidden.
    EXPECT_EQ(SearchNames("C:\\*.*", kAttrAll), (std::vector<std::string>{"PLAIN"}));
    EXPECT_EQ(ChangeDirectory("C:\\INNER"), kPathNotFound);
    EXPECT_EQ(ChangeDirectory("C:\\MNT\\Y"), kPathNotFound);
    std::string host;
    EXPECT_EQ(HostPath("C:\\INNER\\X", host), kPathNotFound);
    EXPECT_EQ(RemoveDirectory("C:\\MNT"), kPathNotFound);
    // The inner directory belongs to its own drive.
    EXPECT_EQ(SearchNames("D:\\*.*", kAttrAll), (std::vector<std::string>{"X"}));
    EXPECT_EQ(ChangeDirectory("D:\\X"), kDosOk);
    // This path lies below the roots of both C: and D:, and the inner drive is the one that names
    // it.
    EXPECT_EQ(DosPathOfHost(t.Host("inner/x")), "D:\\X");
    EXPECT_EQ(DosPathOfHost(t.Host("mnt/y")), std::nullopt);
    EXPECT_EQ(DosPathOfHost(t.Host("plain")), "C:\\PLAIN");
    EXPECT_EQ(DosPathOfHost("/"), std::nullopt);
}

TEST(DrivesTest, StartDirectoryFromTheHostWorkingDirectory) {
    TempDrive t({"a/", "a/Long Name/", "inner/", "inner/deep/"});
    t.MapExtra('D', "inner");
    struct Row {
        std::string hostDir;
        std::string start;
    };
    const std::vector<Row> rows = {
        {t.Host("a"), "C:\\A"},
        {t.Host(""), "C:\\"},
        {t.Host("inner/deep"), "D:\\DEEP"},  // the longest root wins
        {"/", "C:\\"},                        // on no drive: the root of C:
    };
    for (const Row& row : rows) {
        std::filesystem::current_path(row.hostDir);
        SetStartDirectoryFromHost();
        EXPECT_EQ(GetCurrentDirectory(), row.start) << row.hostDir;
        // Only a directory on no drive moves the process, to the root of C:; otherwise the host
        // working directory stays put.
        EXPECT_EQ(std::filesystem::current_path().string(), row.hostDir == "/" ? t.root : row.hostDir);
    }
    std::filesystem::current_path(t.Host("a/Long Name"));
    SetStartDirectoryFromHost();
    std::string dos = GetCurrentDirectory();
    // The blank is dropped and the name cut to LONGNAM before the "~"; what follows is left open.
    EXPECT_TRUE(dos.starts_with("C:\\A\\LONGNAM~")) << dos;
    EXPECT_EQ(CurrentHostDirectory(), t.Host("a/Long Name"));
}

}  // namespace
