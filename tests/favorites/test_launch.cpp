// Ctrl+Enter: the exit code and the files the calling shell reads, and the
// cases where nothing is handed over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "favorites/favorites.h"
#include "screen/screen.h"
#include "support/app_fixture.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// The stamp of an entry as the directory search returns it.
uint32_t StampOf(const std::string& dosPath) {
    SearchRec rec;
    EXPECT_EQ(FindFirst(dosPath, kAttrDirectory, rec), kDosOk) << dosPath;
    return rec.time;
}

// A DIREXE.ZTR record written out by hand.
std::string Record(int32_t key, const std::string& program, const std::string& parameters,
                   uint8_t pause, uint8_t shell) {
    std::string r;
    for (int i = 0; i < 4; ++i) r += static_cast<char>(static_cast<uint32_t>(key) >> (8 * i));
    r += static_cast<char>(program.size());
    r += program + std::string(30 - program.size(), '\0');
    r += static_cast<char>(parameters.size());
    r += parameters + std::string(100 - parameters.size(), '\0');
    r += static_cast<char>(pause);
    r += static_cast<char>(shell);
    return r;
}

class LaunchTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeDirs({"data", "games", "games/chess", "tools"});
        SetTextMode(25);
        ASSERT_EQ(ChangeDirectory("C:\\"), kDosOk);
        ScanDrive();
        DrawMainScreen();
        keyChess_ = ProgramKeyOf(StampOf("C:\\GAMES\\CHESS"), "CHESS");
    }
    // Ctrl+Enter on dir, started from the root; the exit code (-1: none).
    int Launch(const std::string& dir) {
        LocatePath(dir, gView);
        EXPECT_EQ(ChangeDirectory("C:\\"), kDosOk);
        return ExitCodeOf([] { LaunchProgram(); });
    }
    // True when every cell is a blank in light grey on black.
    bool ScreenCleared() const {
        for (int row = 1; row <= ScreenRows(); ++row)
            for (int column = 1; column <= kScreenColumns; ++column)
                if (GetCell(column, row).ch != ' ' || GetCell(column, row).attr != 7) return false;
        return true;
    }
    int32_t keyChess_ = 0;
};

TEST_F(LaunchTest, ZtrexeDatEndsWithTwoEvenWithoutDataDirectory) {
    WriteHostFile("games/chess/ztrexe.dat", "whatever it holds");
    WriteHostFile("data/direxe.ztr", Record(keyChess_, "other.exe", "", 0, 0));
    for (const std::string dataDirectory : {"", "C:\\DATA"}) {
        SetDataDirectory(dataDirectory);
        EXPECT_EQ(Launch("C:\\GAMES\\CHESS"), 2) << dataDirectory;
        EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES\\CHESS");
        EXPECT_EQ(ScreenRows(), 25);
        EXPECT_TRUE(ScreenCleared());
        EXPECT_FALSE(HostExists("data/cdexe.tmp"));
        SetTextMode(25);
    }
}

TEST_F(LaunchTest, DirexeRecordEndsWithThreeAndCdexeTmp) {
    SetDataDirectory("C:\\DATA\\");  // a closing backslash is not doubled
    WriteHostFile("data/direxe.ztr", Record(keyChess_ + 1, "near.exe", "", 1, 1) +
                                         Record(keyChess_, "first.exe", "-1", 2, 0) +
                                         Record(ProgramKeyOf(StampOf("C:\\TOOLS"), "TOOLS"), "t", "", 0, 0) +
                                         Record(keyChess_, "run.exe", "-p x", 0, 1));
    EXPECT_EQ(Launch("C:\\GAMES\\CHESS"), 3);
    // The later of two records for the directory counts.
    EXPECT_EQ(ReadHostFile("data/cdexe.tmp"), "run.exe\r\n-p x\r\n0\r\n1\r\n");
    EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES\\CHESS");
    EXPECT_TRUE(ScreenCleared());
}

// CDEXE.TMP is always the user's own file: a record from a DIREXE.ZTR that
// is not the user's alone is named for the shell function to ask about.
TEST_F(LaunchTest, ARecordFromAFileOthersMayChangeIsNamed) {
    SetDataDirectory("C:\\DATA");
    for (mode_t mode : {0644, 0664, 0646, 0600}) {
        WriteHostFile("data/direxe.ztr", Record(keyChess_, "run.exe", "", 0, 0));
        ASSERT_EQ(chmod(Host("data/direxe.ztr").c_str(), mode), 0);
        UntrustedRecordFile = "left from before";
        EXPECT_EQ(Launch("C:\\GAMES\\CHESS"), 3) << mode;
        EXPECT_EQ(ReadHostFile("data/cdexe.tmp"), "run.exe\r\n\r\n0\r\n0\r\n") << mode;
        EXPECT_EQ(UntrustedRecordFile, mode & 022 ? Host("data/direxe.ztr") : "") << mode;
        SetTextMode(25);
    }
    // ZTREXE.DAT is handed over as it is: the function looks at it itself.
    WriteHostFile("games/chess/ztrexe.dat", "x\r\n");
    EXPECT_EQ(Launch("C:\\GAMES\\CHESS"), 2);
    EXPECT_EQ(UntrustedRecordFile, "");
}

TEST_F(LaunchTest, LineEndsInARecordDoNotMoveTheFourLines) {
    SetDataDirectory("C:\\DATA");
    WriteHostFile("data/direxe.ztr", Record(keyChess_, "run\n.exe", "-p\nx", 1, 1));
    EXPECT_EQ(Launch("C:\\GAMES\\CHESS"), 3);
    EXPECT_EQ(ReadHostFile("data/cdexe.tmp"), "run\r\n-p\r\n1\r\n1\r\n");
}

TEST_F(LaunchTest, WithoutDefinitionNothingHappensOrAMessageShows) {
    struct Case {
        const char* what;
        std::string dataDirectory;
        std::string records;  // "" = no DIREXE.ZTR
        bool cursorGone;
        std::string message;  // "" = nothing shown
    };
    const Case cases[] = {
        {"no DIREXE.ZTR", "C:\\DATA", "", false, ""},
        {"no record for the directory", "C:\\DATA", Record(keyChess_ + 1, "x", "", 0, 0), false, ""},
        {"no data directory", "", Record(keyChess_, "x", "", 0, 0), false, "Data directory is not defined"},
        {"cursor directory gone", "C:\\DATA", Record(keyChess_, "x", "", 0, 0), true,
         "Directory does not exist"},
    };
    for (const Case& c : cases) {
        SetDataDirectory(c.dataDirectory);
        if (!c.records.empty()) WriteHostFile("data/direxe.ztr", c.records);
        if (c.cursorGone) {
            ASSERT_EQ(rmdir(Host("games/chess").c_str()), 0);
        }
        const std::string screenBefore = RowText(13);
        LocatePath("C:\\GAMES\\CHESS", gView);
        if (c.message.empty()) {
            EXPECT_EQ(ExitCodeOf([] { LaunchProgram(); }), -1) << c.what;
            EXPECT_EQ(RowText(13), screenBefore) << c.what;
            EXPECT_EQ(GetCurrentDirectory(), "C:\\GAMES\\CHESS") << c.what;
        } else {
            EXPECT_THROW(LaunchProgram(), KeyScriptExhausted) << c.what;  // waits for a key
            EXPECT_NE(RowText(13).find(c.message), std::string::npos) << c.what << ": " << RowText(13);
            PushKeys({' '});
            LocatePath("C:\\GAMES\\CHESS", gView);
            EXPECT_EQ(ExitCodeOf([] { LaunchProgram(); }), -1) << c.what;
            EXPECT_EQ(PendingKeys(), 0u) << c.what;
            EXPECT_EQ(RowText(13), screenBefore) << c.what;  // the tree is drawn again
        }
        EXPECT_FALSE(HostExists("data/cdexe.tmp")) << c.what;
    }
}

}  // namespace
