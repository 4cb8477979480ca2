// Alt+F on a temporary drive: FAVORITE.ZTR byte for byte after each
// command, the failures, and the current directories afterwards.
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
#include "tree/tree.h"

namespace {

// Runs AddFavorite with scripted keys on temporary drives and checks the bytes of FAVORITE.ZTR,
// the rows on the screen and the current directories. The tree is that of C:, while the data
// directory lies on D:, so a command has to work across two drives. AltF needs a script that
// brings the command to its end; AltFWaiting gives no keys, so the command stops at its first wait
// and its dialog can be read. The host path in data_ and the DOS path D:\FAV lead to the same
// file.
class FavoriteTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeDirs({"docs", "docs/old", "games"});
        data_ = MapExtraDrive('D');
        // FAV takes the favourites file. OTHER becomes the current directory of D: in some tests,
        // so that a command which leaves D: somewhere else is noticed.
        ASSERT_EQ(mkdir((data_ + "/fav").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((data_ + "/other").c_str(), 0755), 0);
        SetTextMode(25);
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        ScanDrive();
        SetDataDirectory("D:\\FAV");
    }
    // Alt+F with the cursor on dir and the keys typed; every key is used.
    void AltF(const std::string& dir, const std::vector<int>& keys) {
        LocatePath(dir, gView);
        PushKeys(keys);
        AddFavorite();
        // A key left over would mean that the command ended early, and it would also be read by
        // the next command.
        EXPECT_EQ(PendingKeys(), 0u) << dir;
    }
    std::string Favorites() const { return ReadHostFile(data_ + "/fav/favorite.ztr"); }
    // Favorites() gives an empty string both for a missing file and for an empty one, so tests
    // that must tell them apart ask here.
    bool FavoritesExist() const {
        struct stat st;
        return stat((data_ + "/fav/favorite.ztr").c_str(), &st) == 0;
    }
    // Alt+F on dir until it waits for a key (the dialog or the message
    // still on the screen); the current directories are put back after.
    void AltFWaiting(const std::string& dir) {
        LocatePath(dir, gView);
        // The exception leaves AddFavorite in the middle of its work, so the directories are set
        // by hand below. C: comes last because ChangeDirectory also selects the drive, and the
        // tests expect C:\GAMES to be current.
        EXPECT_THROW(AddFavorite(), KeyScriptExhausted) << dir;
        ASSERT_EQ(ChangeDirectory("D:\\"), kDosOk);
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
    }
    // The name the editor offers on dir, points for free places included.
    std::string OfferedName(const std::string& dir) {
        AltFWaiting(dir);
        // Columns 38 to 63 are the 26 places of the editor, right after the 25 columns of its
        // label (13 to 37).
        return RowText(10, 38, 63);
    }

    std::string data_;
};

// The steps share one file and depend on their order: the file expected after a step is the one
// the next step starts from. For example, "x" typed over the offered "games" gives "xames", and
// that is the name offered when the directory is removed in the last step.
TEST_F(FavoriteTest, EachCommandLeavesTheFileByteForByte) {
    struct Step {
        const char* what;
        std::string dir;
        std::vector<int> keys;
        std::string offered;       // the editor's text at the start
        std::string file;          // "" = no file
    };
    const std::string points26(26, '.');
    const Step steps[] = {
        {"first favourite", "C:\\DOCS\\OLD", Keys("old Enter"), points26,
         "old C:\\DOCS\\OLD\r\n"},
        {"second", "C:\\GAMES", Keys("games Enter"), points26,
         "old C:\\DOCS\\OLD\r\ngames C:\\GAMES\r\n"},
        {"Enter keeps the name, the line moves to the end", "C:\\DOCS\\OLD", Keys("Enter"),
         "old" + points26.substr(3), "games C:\\GAMES\r\nold C:\\DOCS\\OLD\r\n"},
        {"typing overwrites", "C:\\GAMES", Keys("x Enter"), "games" + points26.substr(5),
         "old C:\\DOCS\\OLD\r\nxames C:\\GAMES\r\n"},
        {"a blank ends the name", "C:\\", Keys("'my root' Enter"),
         points26,
         "old C:\\DOCS\\OLD\r\nxames C:\\GAMES\r\nmy C:\\\r\n"},
        {"emptied name removes", "C:\\", Keys("Del Del Enter"), "my" + points26.substr(2),
         "old C:\\DOCS\\OLD\r\nxames C:\\GAMES\r\n"},
        {"Esc removes", "C:\\DOCS\\OLD", Keys("Esc"), "old" + points26.substr(3), "xames C:\\GAMES\r\n"},
        {"removing the only one erases the file", "C:\\GAMES", Keys("Esc"), "xames" + points26.substr(5),
         ""},
    };
    for (const Step& s : steps) {
        // The command runs twice in each step: first without keys, to read the name it offers,
        // then from the start with the keys of the step.
        EXPECT_EQ(OfferedName(s.dir), s.offered) << s.what;
        AltF(s.dir, s.keys);
        EXPECT_EQ(Favorites(), s.file) << s.what;
        EXPECT_EQ(FavoritesExist(), !s.file.empty()) << s.what;
        // Listing the whole directory also catches a temporary file left behind by the rewrite.
        EXPECT_EQ(HostNames(data_ + "/fav"), s.file.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{"favorite.ztr"})
            << s.what;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES") << s.what;
    }
    AltFWaiting("C:\\GAMES");
    EXPECT_EQ(RowText(8, 15, 32), " Add to favorites ");
    EXPECT_EQ(RowText(10, 13, 37), "Name for the directory:  ");
}

// A rewrite drops the first line with the cursor's path, compared without regard to case, and puts
// the new line at the end in the tree's spelling. The other lines keep their order; a lone LF or a
// missing line end becomes CR LF.
TEST_F(FavoriteTest, RewriteKeepsOtherLinesWholeAndMatchesPathsInAnyCase) {
    const std::string longLine = "long C:\\" + std::string(300, 'X');
    struct Case {
        const char* what;
        const char* initial;  // nullptr = no file
        std::vector<int> keys;
        std::string editor;   // the name offered
        const char* expected; // nullptr = no file
    };
    const Case cases[] = {
        {"a hand-written lower-case path is found and replaced", "Old c:\\docs\\old\r\nb C:\\GAMES\r\n",
         Keys("Enter"), "Old", "b C:\\GAMES\r\nOld C:\\DOCS\\OLD\r\n"},
        {"the first line of the path counts, a later one stays",
         "a C:\\DOCS\\OLD\r\nb C:\\DOCS\\OLD\n", Keys("z Enter"), "a",
         "b C:\\DOCS\\OLD\r\nz C:\\DOCS\\OLD\r\n"},
        {"without a match only empty lines are left out", "a C:\\GAMES\r\n\r\nc C:\\", Keys("n Enter"),
         "", "a C:\\GAMES\r\nc C:\\\r\nn C:\\DOCS\\OLD\r\n"},
        {"an empty name for an unnamed directory keeps the only other favourite", "a C:\\GAMES\r\n",
         Keys("Enter"), "", "a C:\\GAMES\r\n"},
        {"no file and an empty name leave an empty file", nullptr, Keys("Esc"), "", ""},
    };
    for (const Case& c : cases) {
        // With a null pointer nothing is written; the file is then really missing, because the
        // case before erased its own at the end of the loop.
        if (c.initial) WriteHostFile(data_ + "/fav/favorite.ztr", c.initial);
        std::string offered = OfferedName("C:\\DOCS\\OLD");
        // The point after the name proves that the name ends there: "Old" must be offered as
        // "Old.", and an unnamed directory must show a point in the first place.
        EXPECT_EQ(offered.substr(0, c.editor.size() + 1), c.editor + ".") << c.what;
        AltF("C:\\DOCS\\OLD", c.keys);
        ASSERT_TRUE(FavoritesExist()) << c.what;
        EXPECT_EQ(Favorites(), c.expected) << c.what;
        EraseFile("D:\\FAV\\FAVORITE.ZTR");
    }

    // A line longer than a text line survives a rewrite byte for byte.
    WriteHostFile(data_ + "/fav/favorite.ztr", longLine + "\r\nold C:\\DOCS\\OLD\r\n");
    // The long line has 308 characters and comes before the matching one, so it has to be copied
    // whole while the line after it is replaced.
    AltF("C:\\DOCS\\OLD", Keys("new Enter"));
    EXPECT_EQ(Favorites(), longLine + "\r\nnew C:\\DOCS\\OLD\r\n");
}

TEST_F(FavoriteTest, FailuresWriteNothingAndShowTheirMessage) {
    std::string readOnly = MapExtraDrive('E', true);
    struct Case {
        const char* what;
        std::string dataDirectory;
        bool removeCursorDirectory;
        std::string message;
    };
    const Case cases[] = {
        {"no data directory", "", false, "Data directory is not defined"},
        {"cursor directory gone", "D:\\FAV", true, "The directory does not exist"},
        {"data directory missing", "D:\\NOPE", false, "Could not access data directory"},
        {"data directory not writable", "E:\\", false, "Could not create file FAVORITE.ZTR"},
    };
    for (const Case& c : cases) {
        SetDataDirectory(c.dataDirectory);
        // The directory goes after the tree was scanned, so the cursor can still be put on its
        // node. It is made again at the end of the loop for the cases that follow.
        if (c.removeCursorDirectory) {
            ASSERT_EQ(rmdir(Host("docs/old").c_str()), 0);
        }
        ASSERT_EQ(ChangeDirectory("D:\\OTHER"), kDosOk);
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        // The message waits for a key; the directories are back already.
        LocatePath("C:\\DOCS\\OLD", gView);
        EXPECT_THROW(AddFavorite(), KeyScriptExhausted) << c.what;
        EXPECT_NE(RowText(13).find(c.message), std::string::npos) << c.what << ": " << RowText(13);
        EXPECT_FALSE(FavoritesExist()) << c.what;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES") << c.what;
        // Drives are counted from 0 for A:, so 3 is D:.
        EXPECT_EQ(GetDriveDirectory(3), "D:\\OTHER") << c.what;
        if (c.removeCursorDirectory) {
            ASSERT_EQ(mkdir(Host("docs/old").c_str(), 0755), 0);
        }
    }
    struct stat st;
    // The write-protected drive is checked on the host, past the DOS layer.
    EXPECT_NE(stat((readOnly + "/favorite.ztr").c_str(), &st), 0);
}

// The data directory may be given on another drive, in lower case, on the tree's drive or without
// a drive. In the last form \FAV means C:\FAV, because C: is current when the command starts.
TEST_F(FavoriteTest, BothDrivesKeepTheirCurrentDirectories) {
    ASSERT_EQ(mkdir(Host("fav").c_str(), 0755), 0);
    struct Case {
        std::string dataDirectory;
        std::string hostFile;
        std::string file;
    };
    const Case cases[] = {
        {"D:\\FAV", data_ + "/fav/favorite.ztr", "D:\\FAV\\FAVORITE.ZTR"},  // another drive
        {"d:\\fav", data_ + "/fav/favorite.ztr", "D:\\FAV\\FAVORITE.ZTR"},  // lower case
        {"C:\\FAV", Host("fav/favorite.ztr"), "C:\\FAV\\FAVORITE.ZTR"},     // the tree's drive
        {"\\FAV", Host("fav/favorite.ztr"), "C:\\FAV\\FAVORITE.ZTR"},       // the current drive
    };
    for (const Case& c : cases) {
        SetDataDirectory(c.dataDirectory);
        ASSERT_EQ(ChangeDirectory("D:\\OTHER"), kDosOk);
        ASSERT_EQ(ChangeDirectory("C:\\GAMES"), kDosOk);
        AltF("C:\\DOCS\\OLD", Keys("o Enter"));
        EXPECT_EQ(ReadHostFile(c.hostFile), "o C:\\DOCS\\OLD\r\n") << c.dataDirectory;
        EXPECT_EQ(GetCurrentDrive(), 2) << c.dataDirectory;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES") << c.dataDirectory;
        EXPECT_EQ(GetDriveDirectory(3), "D:\\OTHER") << c.dataDirectory;
        // Cases one and two use the same file, and so do three and four. Without erasing it, a
        // file left by the earlier case could satisfy the comparison of the later one.
        EraseFile(c.file);
    }
}

}  // namespace
