// Record and text files: the atomic replacement of created files, line
// ends, long lines and numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_drive.h"

namespace {

using Names = std::vector<std::string>;

FileHandle NoFile() { return FileHandle{nullptr, nullptr}; }

std::vector<std::string> ReadAllLines(const std::string& dosPath) {
    std::vector<std::string> lines;
    FileHandle file = NoFile();
    EXPECT_EQ(OpenTextRead(dosPath, file), kDosOk);
    if (!file) return lines;
    while (!TextEof(*file)) {
        std::string line;
        EXPECT_EQ(ReadLine(*file, line), kDosOk);
        lines.push_back(line);
    }
    EXPECT_EQ(CloseFile(file), kDosOk);
    return lines;
}

TEST(FilesTest, RecordFileRoundTrip) {
    TempDrive t;
    FileHandle file = NoFile();
    ASSERT_EQ(CreateRecordFile("TREEINFO.ZTR", 17, file), kDosOk);
    char record[17];
    for (char c : {'a', 'b', 'c'}) {
        std::memset(record, c, sizeof record);
        ASSERT_EQ(WriteRecord(*file, record), kDosOk);
    }
    std::memset(record, 'd', sizeof record);
    ASSERT_EQ(WriteRecords(*file, std::string(34, 'd').data(), 2), kDosOk);
    EXPECT_EQ(RecordCount(*file), 5);
    ASSERT_EQ(CloseFile(file), kDosOk);
    EXPECT_EQ(HostNames(t.root), (Names{"treeinfo.ztr"}));
    EXPECT_EQ(ReadHostFile(t.Host("treeinfo.ztr")),
              std::string(17, 'a') + std::string(17, 'b') + std::string(17, 'c') + std::string(34, 'd'));

    ASSERT_EQ(OpenRecordFile("treeinfo.ztr", 17, file), kDosOk);
    EXPECT_EQ(RecordCount(*file), 5);
    for (char c : {'a', 'b'}) {
        EXPECT_FALSE(RecordEof(*file));
        ASSERT_EQ(ReadRecord(*file, record), kDosOk);
        EXPECT_EQ(std::string(record, 17), std::string(17, c));
    }
    char rest[17 * 5];
    int64_t got = 0;
    ASSERT_EQ(ReadRecords(*file, rest, 5, got), kDosOk);  // asks for more than is left
    EXPECT_EQ(got, 3);
    EXPECT_TRUE(RecordEof(*file));
    EXPECT_EQ(ReadRecord(*file, record), kReadFault);
    // Opened files are written in place.
    std::memset(record, 'e', sizeof record);
    ASSERT_EQ(WriteRecord(*file, record), kDosOk);
    EXPECT_EQ(RecordCount(*file), 6);
    ASSERT_EQ(CloseFile(file), kDosOk);
    EXPECT_EQ(ReadHostFile(t.Host("treeinfo.ztr")).size(), 6u * 17);
    EXPECT_EQ(CloseFile(file), kFileNotOpen);

    WriteHostFile(t.Host("short.ztr"), std::string(20, 'x'));  // one whole record and a bit
    ASSERT_EQ(OpenRecordFile("SHORT.ZTR", 17, file), kDosOk);
    EXPECT_EQ(RecordCount(*file), 1);
    EXPECT_EQ(ReadRecord(*file, record), kDosOk);
    EXPECT_EQ(ReadRecord(*file, record), kReadFault);
    CloseFile(file);
}

TEST(FilesTest, CreatedFileReplacesTheOldOneOnlyWhenClosed) {
    TempDrive t({"Notes.TXT"});
    WriteHostFile(t.Host("Notes.TXT"), "old\r\n");
    {
        FileHandle file = NoFile();
        ASSERT_EQ(CreateTextFile("NOTES.TXT", file), kDosOk);
        ASSERT_EQ(WriteText(*file, std::string(100000, 'n')), kDosOk);  // past any buffer
        EXPECT_EQ(ReadHostFile(t.Host("Notes.TXT")), "old\r\n");
    }  // dropped without closing: the old file stays, the temporary goes
    EXPECT_EQ(HostNames(t.root), (Names{"Notes.TXT"}));
    EXPECT_EQ(ReadHostFile(t.Host("Notes.TXT")), "old\r\n");

    FileHandle file = NoFile();
    ASSERT_EQ(CreateTextFile("notes.txt", file), kDosOk);
    ASSERT_EQ(WriteText(*file, "new"), kDosOk);
    ASSERT_EQ(WriteLineEnd(*file), kDosOk);
    ASSERT_EQ(CloseFile(file), kDosOk);
    EXPECT_EQ(HostNames(t.root), (Names{"Notes.TXT"}));  // keeps its host name
    EXPECT_EQ(ReadHostFile(t.Host("Notes.TXT")), "new\r\n");
}

TEST(FilesTest, FailedCreateErasesNothing) {
    TempDrive t({"dir/", "dir/keep.dat"});
    WriteHostFile(t.Host("dir/keep.dat"), "keep");
    ASSERT_EQ(SetAttributes("DIR\\KEEP.DAT", kAttrReadOnly | kAttrArchive), kDosOk);
    FileHandle file = NoFile();
    EXPECT_EQ(CreateRecordFile("DIR\\KEEP.DAT", 17, file), kAccessDenied);
    EXPECT_EQ(CreateTextFile("DIR\\KEEP.DAT", file), kAccessDenied);
    EXPECT_EQ(CreateTextFile("DIR", file), kAccessDenied);  // a directory
    EXPECT_EQ(CreateTextFile("NOPE\\NEW.TXT", file), kPathNotFound);
    EXPECT_EQ(CreateTextFile("BAD NAME.TXT", file), kPathNotFound);
    EXPECT_FALSE(file);
    EXPECT_EQ(ReadHostFile(t.Host("dir/keep.dat")), "keep");
    EXPECT_EQ(HostNames(t.Host("dir")), (Names{"keep.dat"}));
}

TEST(FilesTest, NewFilesAreWrittenInLowerCase) {
    TempDrive t({"Clash.txt", "clash.TXT"});
    FileHandle file = NoFile();
    ASSERT_EQ(CreateTextFile("C:\\FAVORITE.ZTR", file), kDosOk);
    ASSERT_EQ(CloseFile(file), kDosOk);
    // Both clashing names are aliased, so CLASH.TXT names neither, and a
    // new file of that name would clash with both.
    EXPECT_EQ(CreateTextFile("CLASH.TXT", file), kAccessDenied);
    EXPECT_EQ(HostNames(t.root), (Names{"Clash.txt", "clash.TXT", "favorite.ztr"}));
}

TEST(FilesTest, TextLines) {
    TempDrive t;
    std::string x255(255, 'x');
    struct Row {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n\r\nb\n", {"a", "", "b"}},
        {"cr\rinside\n", {"cr\rinside"}},
        {"end\r", {"end\r"}},
        {"", {}},
        {"\n", {""}},
        {x255 + "\r\nnext\r\n", {x255, "next"}},
        {x255 + "y\r\nnext\n", {x255, "next"}},
        {x255 + std::string(100000, 'z') + "\nnext", {x255, "next"}},
    };
    for (const Row& row : rows) {
        WriteHostFile(t.Host("lines.txt"), row.bytes);
        EXPECT_EQ(ReadAllLines("LINES.TXT"), row.lines) << row.bytes.substr(0, 40);
    }
}

TEST(FilesTest, NumbersAndAppending) {
    TempDrive t;
    FileHandle file = NoFile();
    ASSERT_EQ(CreateTextFile("DEF.TXT", file), kDosOk);
    WriteText(*file, "prog");
    WriteLineEnd(*file);
    WriteNumber(*file, -42);
    WriteText(*file, " ");
    WriteNumber(*file, 7);
    WriteLineEnd(*file);
    ASSERT_EQ(CloseFile(file), kDosOk);
    ASSERT_EQ(OpenTextAppend("DEF.TXT", file), kDosOk);
    WriteNumber(*file, 1);
    ASSERT_EQ(CloseFile(file), kDosOk);
    EXPECT_EQ(ReadHostFile(t.Host("def.txt")), "prog\r\n-42 7\r\n1");

    ASSERT_EQ(OpenTextRead("DEF.TXT", file), kDosOk);
    std::string line;
    ASSERT_EQ(ReadLine(*file, line), kDosOk);
    EXPECT_EQ(line, "prog");
    long value = 0;
    for (long want : {-42L, 7L, 1L}) {
        ASSERT_EQ(ReadNumber(*file, value), kDosOk);
        EXPECT_EQ(value, want);
    }
    EXPECT_TRUE(TextEof(*file));
    EXPECT_EQ(ReadNumber(*file, value), kDosOk);
    EXPECT_EQ(value, 0);
    CloseFile(file);

    WriteHostFile(t.Host("bad.txt"), "  12x\r\n");
    ASSERT_EQ(OpenTextRead("BAD.TXT", file), kDosOk);
    EXPECT_EQ(ReadNumber(*file, value), kInvalidNumber);
    CloseFile(file);

    EXPECT_EQ(OpenTextAppend("MISSING.TXT", file), kFileNotFound);
    EXPECT_EQ(OpenTextRead("MISSING.TXT", file), kFileNotFound);
    EXPECT_EQ(OpenTextRead("NODIR\\X.TXT", file), kPathNotFound);
}

}  // namespace
