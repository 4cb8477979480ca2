// Record and text files: the atomic replacement of created files (through
// links, clearing what a crashed run left), line ends, long lines and
// numbers; only regular files are read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/internal.h"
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

// Creates a text file, writes text and closes it: the first failing code.
int Rewrite(const std::string& path, const std::string& text) {
    FileHandle file = NoFile();
    if (int rc = CreateTextFile(path, file)) return rc;
    int rc = WriteText(*file, text);
    int closed = CloseFile(file);
    return rc ? rc : closed;
}

namespace fs = std::filesystem;

TEST(FilesTest, RewritingALinkOfTheUsersWritesItsTarget) {
    TempDrive t({"conf/", "dot/", "dot/real.cfg", "dot/sub/", "ro/", "ro/kept.cfg"});
    t.MapExtra('D', "ro", true);
    mkfifo(t.Host("dot/pipe").c_str(), 0600);
    struct Case {
        std::string linkTo;  // what conf/<name> points at
        int code;
        std::string written;  // host path (below the root) that must hold "new"
    };
    const std::string abs = t.Host("dot/made.cfg");
    const std::vector<Case> cases = {
        {"../dot/real.cfg", kDosOk, "dot/real.cfg"},
        {abs, kDosOk, "dot/made.cfg"},         // a missing target is made
        {"chain", kDosOk, "dot/real.cfg"},     // conf/chain leads on to it
        {"../dot/sub", kAccessDenied, ""},     // a directory, as without the link
        {"../ro/kept.cfg", kWriteProtected, ""},  // the drive it is written on decides
        {"../dot/pipe", kDosOk, "conf/x.cfg"},  // no pipe is written: the link is
    };
    fs::create_symlink("../dot/real.cfg", t.Host("conf/chain"));
    for (const Case& c : cases) {
        WriteHostFile(t.Host("dot/real.cfg"), "old");
        fs::remove(t.Host("dot/made.cfg"));
        fs::remove(t.Host("conf/x.cfg"));
        fs::create_symlink(c.linkTo, t.Host("conf/x.cfg"));
        EXPECT_EQ(Rewrite("C:\\CONF\\X.CFG", "new"), c.code) << c.linkTo;
        if (!c.written.empty()) {
            EXPECT_EQ(ReadHostFile(t.Host(c.written)), "new") << c.linkTo;
        }
        if (c.written.starts_with("dot/")) {
            EXPECT_TRUE(fs::is_symlink(t.Host("conf/x.cfg"))) << c.linkTo;
            EXPECT_EQ(fs::read_symlink(t.Host("conf/x.cfg")), c.linkTo);
        }
        EXPECT_EQ(ReadHostFile(t.Host("dot/real.cfg")), c.written == "dot/real.cfg" ? "new" : "old") << c.linkTo;
        EXPECT_EQ(ReadHostFile(t.Host("ro/kept.cfg")), "");
        // No temporary file stays beside the target or the link.
        Names dot{"pipe", "real.cfg", "sub"};
        if (c.written == "dot/made.cfg") dot.insert(dot.begin(), "made.cfg");
        EXPECT_EQ(HostNames(t.Host("dot")), dot) << c.linkTo;
        EXPECT_EQ(HostNames(t.Host("conf")), (Names{"chain", "x.cfg"})) << c.linkTo;
    }
    // A link on a write-protected drive to a file on a drive that may be
    // written: that file is rewritten.
    fs::create_symlink(t.Host("dot/real.cfg"), t.Host("ro/out.cfg"));
    EXPECT_EQ(Rewrite("D:\\OUT.CFG", "new"), kDosOk);
    EXPECT_EQ(ReadHostFile(t.Host("dot/real.cfg")), "new");
    EXPECT_TRUE(fs::is_symlink(t.Host("ro/out.cfg")));
}

TEST(FilesTest, ALinkOfAnotherUserIsReplacedItself) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a link away";
    TempDrive t({"dot/", "dot/real.cfg"});
    WriteHostFile(t.Host("dot/real.cfg"), "old");
    fs::create_symlink("dot/real.cfg", t.Host("x.cfg"));
    ASSERT_EQ(lchown(t.Host("x.cfg").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Rewrite("X.CFG", "new"), kDosOk);
    EXPECT_FALSE(fs::is_symlink(t.Host("x.cfg")));
    EXPECT_EQ(ReadHostFile(t.Host("x.cfg")), "new");
    EXPECT_EQ(ReadHostFile(t.Host("dot/real.cfg")), "old");
}

// A process that has ended: its number names no running process.
pid_t EndedProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Stamps a host entry an hour back, before this test run began.
void StampAnHourAgo(const std::string& host) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << host;
}

TEST(FilesTest, WritingRemovesOnlyWhatACrashedRunLeft) {
    TempDrive t({"data/", "other/"});
    const std::string gone = std::to_string(EndedProcess());
    const std::string mine = std::to_string(getpid());
    struct Entry {
        std::string name;  // a trailing "/" makes a directory, "@" a link
        bool old;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {".ztr-tmp-" + gone + "-7", true, true},
        {".ztr-tmp-" + gone + "-8", false, false},    // written since this run began
        {".ztr-tmp-" + mine + "-9", true, false},     // this run's own
        {".ztr-tmp-1-14", true, false},               // a run that goes on
        {".ztr-tmp-" + gone + "-x", true, false},     // not our naming
        {".ztr-tmp-" + gone + "-10.bak", true, false},
        {".ztr-tmp-" + gone + "-11/", true, false},
        {".ztr-tmp-" + gone + "-12@", true, false},
        {"notes.txt", true, false},
    };
    Names kept{"new.txt"}, all;
    for (const std::string dir : {"data/", "other/"}) {
        for (const Entry& e : entries) {
            const bool made = e.name.ends_with('/') || e.name.ends_with('@');
            const std::string name = made ? e.name.substr(0, e.name.size() - 1) : e.name;
            const std::string host = t.Host(dir + name);
            if (e.name.ends_with('/'))
                fs::create_directory(host);
            else if (e.name.ends_with('@'))
                fs::create_symlink("notes.txt", host);
            else
                WriteHostFile(host, "x");
            if (e.old) StampAnHourAgo(host);
            if (dir == "data/") {
                all.push_back(name);
                if (!e.removed) kept.push_back(name);
            }
        }
    }
    if (geteuid() == 0) {
        // Another user's file is never ours to remove.
        const std::string name = ".ztr-tmp-" + gone + "-13";
        WriteHostFile(t.Host("data/" + name), "x");
        ASSERT_EQ(chown(t.Host("data/" + name).c_str(), 65534, 65534), 0);
        StampAnHourAgo(t.Host("data/" + name));
        kept.push_back(name);
    }
    ASSERT_EQ(Rewrite("DATA\\NEW.TXT", "new"), kDosOk);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(HostNames(t.Host("data")), kept);
    // Nothing is written in the other directory: nothing goes there.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(HostNames(t.Host("other")), all);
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

// A named pipe, a device or a socket under a file's name is no file to any
// reader: none waits for a writer, none reads zeros for ever.
TEST(FilesTest, OnlyRegularFilesAreRead) {
    TempDrive t({"docs/"});
    const std::string fifo = t.Host("docs/descript.ion");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", t.Host("docs/files.bbs"));
    fs::create_symlink("/dev/null", t.Host("docs/file_id.diz"));
    const std::string socketPath = t.Host("docs/ztrexe.dat");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    using Reader = int (*)(const std::string&);
    const std::pair<const char*, Reader> readers[] = {
        {"text", [](const std::string& p) { FileHandle f = NoFile(); return OpenTextRead(p, f); }},
        {"append", [](const std::string& p) { FileHandle f = NoFile(); return OpenTextAppend(p, f); }},
        {"records", [](const std::string& p) { FileHandle f = NoFile(); return OpenRecordFile(p, 1, f); }},
        {"lines", [](const std::string& p) { std::vector<std::string> l; return ReadWholeLines(p, l, false); }},
        {"lines to rewrite",
         [](const std::string& p) { std::vector<std::string> l; return ReadWholeLines(p, l, true); }},
    };
    for (const char* name : {"DOCS\\DESCRIPT.ION", "DOCS\\FILES.BBS", "DOCS\\FILE_ID.DIZ", "DOCS\\ZTREXE.DAT"}) {
        for (const auto& [what, read] : readers) {
            auto result = std::async(std::launch::async, read, std::string(name));
            if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                ADD_FAILURE() << what << " " << name << " waits";
                // Both ends at once: the waiting open goes on.
                close(open(fifo.c_str(), O_RDWR | O_NONBLOCK));
            }
            EXPECT_EQ(result.get(), kFileNotFound) << what << " " << name;
        }
    }
    close(sock);
    // What is there stays there.
    EXPECT_EQ(HostNames(t.Host("docs")), (Names{"descript.ion", "file_id.diz", "files.bbs", "ztrexe.dat"}));
}

// Killed while a created file is open, the run leaves no temporary file:
// the old file stays whole and nothing is beside it.
TEST(FilesTest, ASignalLeavesNoTemporaryFile) {
    TempDrive t({"tools/"});
    WriteHostFile(t.Host("tools/ztrexe.dat"), "old\r\n");
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            InstallSignalHandlers();
            // A rewrite and a new file, both open.
            FileHandle rewrite = NoFile(), fresh = NoFile();
            bool made = CreateTextFile("TOOLS\\ZTREXE.DAT", rewrite) == kDosOk && WriteText(*rewrite, "new") == kDosOk &&
                        CreateRecordFile("TOOLS\\DIREXE.ZTR", 1, fresh) == kDosOk;
            char created = made ? 'y' : 'n';
            if (write(ready[1], &created, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char created = 0;
        ASSERT_EQ(read(ready[0], &created, 1), 1);
        close(ready[0]);
        EXPECT_EQ(created, 'y');
        EXPECT_EQ(HostNames(t.Host("tools")).size(), 3u);  // the old file and two temporary ones
        ASSERT_EQ(kill(child, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_EQ(HostNames(t.Host("tools")), (Names{"ztrexe.dat"})) << sig;
        EXPECT_EQ(ReadHostFile(t.Host("tools/ztrexe.dat")), "old\r\n");
    }
}

}  // namespace
