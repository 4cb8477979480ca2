// Files of fixed-size records and text files.  A created file is written
// beside its target and replaces it only when closed, so the old file stays
// whole until then; a fatal signal removes it.  Only regular files are read.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kMaxLine = 255;
constexpr int kMaxLinks = 40;  // as the kernel follows at most
constexpr std::string_view kTempPrefix = ".ztr-tmp-";

enum FileKind { kRecordFile, kTextIn, kTextOut };

// The temporary files that exist right now, so that a fatal signal removes
// them before the run ends.  Fixed slots: the handler reads them without
// locks or allocation.  0 free, 1 being filled, 2 listed.
constexpr int kTempSlots = 32;
struct TempSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
TempSlot gTempSlots[kTempSlots];

// Holds every signal back while a temporary file appears and is listed.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

}  // namespace

int ListTempFile(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTempSlots; ++i) {
        int expected = 0;
        if (!gTempSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gTempSlots[i].path, path.c_str(), path.size() + 1);
        gTempSlots[i].state.store(2);
        return i;
    }
    return -1;  // more open at once than slots: left to the next run's cleaning
}

void UnlistTempFile(int slot) {
    if (slot >= 0 && slot < kTempSlots) gTempSlots[slot].state.store(0);
}

void RemoveListedTempFiles() {
    for (TempSlot& slot : gTempSlots)
        if (slot.state.load() == 2) unlink(slot.path);
}

struct DosFile {
    int fd = -1;
    FileKind kind = kRecordFile;
    int recordSize = 1;
    int writeCode = kDosOk;  // every write fails so (opened without write access)
    int error = kDosOk;      // first write failure, reported again on close
    int readError = kDosOk;  // text files: a failed read, reported by every later one
    bool replaces = false;   // created: tempPath replaces targetPath on close
    int listed = -1;         // its slot in the list of temporary files, or -1
    int drive = 0;
    std::string dirHost;
    std::string tempPath;
    std::string targetPath;
    std::string newEntry;  // host name the target gets when it is new
    int64_t pos = 0;   // record files: position and size in bytes
    int64_t size = 0;
    std::string in;    // read buffer, starting at file offset inStart
    size_t inPos = 0;
    int64_t inStart = 0;
    std::string out;   // pending writes, starting at file offset outStart
    int64_t outStart = 0;
};

namespace {

int WriteCode(int err) {
    int code = DosCodeFromErrno(err);
    return code == kReadFault || code == kAccessDenied ? kWriteFault : code;
}

void DiscardFile(DosFile* f) {
    if (!f) return;
    if (f->fd >= 0) close(f->fd);
    if (f->replaces) unlink(f->tempPath.c_str());
    UnlistTempFile(f->listed);
    delete f;
}

// A handle on an open descriptor.
FileHandle NewHandle(int fd, FileKind kind, int recordSize, int drive) {
    FileHandle f(new DosFile, &DiscardFile);
    f->fd = fd;
    f->kind = kind;
    f->recordSize = std::max(recordSize, 1);
    f->drive = drive;
    return f;
}

int ResolveExisting(std::string_view path, PathTarget& t) {
    if (int rc = ResolveTarget(path, t)) return rc;
    if (!t.exists) return kFileNotFound;
    if (t.isDirectory) return kAccessDenied;
    return kDosOk;
}

int WriteAll(int fd, std::string_view data, int64_t offset, bool positioned) {
    size_t done = 0;
    while (done < data.size()) {
        if (int rc = DiskFault(DiskOp::kWrite)) {
            // As on a full disk: the bytes that fitted went out first.
            size_t part = (data.size() - done) / 2;
            ssize_t n = positioned ? pwrite(fd, data.data() + done, part, offset + int64_t(done))
                                   : write(fd, data.data() + done, part);
            (void)n;
            return rc;
        }
        ssize_t n = positioned ? pwrite(fd, data.data() + done, data.size() - done, offset + int64_t(done))
                               : write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WriteCode(errno);
        }
        done += static_cast<size_t>(n);
    }
    return kDosOk;
}

int Flush(DosFile& f) {
    if (f.out.empty()) return f.error;
    int rc = WriteAll(f.fd, f.out, f.outStart, f.kind == kRecordFile);
    f.out.clear();
    if (rc && !f.error) f.error = rc;
    return f.error;
}

// The file a symbolic link leads to, when the link is the running user's
// (and so is every link after it) and the end is a regular file or nothing:
// as the kernel's protected_symlinks, another's link is never followed, and
// a link to a device or a pipe is replaced itself.  Else the path itself.
std::string LinkedFile(const std::string& host) {
    std::string path = host;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || hops == 0) return host;
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (hops == 0 || !S_ISREG(st.st_mode)) return host;
            break;
        }
        if (st.st_uid != geteuid() || hops == kMaxLinks) return host;
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return host;
        std::string next(target, static_cast<size_t>(n));
        path = next[0] == '/' ? next : JoinHost(ParentOf(path), next);
    }
    // The directory as the drives name it, so the right drive's rules hold.
    const std::string name = path.substr(path.rfind('/') + 1);
    char dir[PATH_MAX];
    if (name.empty() || name == "." || name == ".." || !realpath(ParentOf(path).c_str(), dir)) return host;
    return JoinHost(dir, name);
}

// Where a created file goes: the named entry, or the file its link leads
// to, with the DOS view's checks made in the directory it is written in.
int ReplacementTarget(std::string_view path, PathTarget& t, struct stat& old, bool& hadOld) {
    if (int rc = ResolveTarget(path, t, false)) return rc;
    if (t.isDirectory) return kAccessDenied;
    bool linked = false;
    if (std::string target = LinkedFile(t.host); target != t.host) {
        // A target the DOS view cannot resolve leaves the link to be replaced.
        PathTarget end;
        if (ResolveTarget(target, end, false) == kDosOk && !end.isDirectory) {
            t = end;
            linked = true;
        }
    }
    if (int rc = CheckWritableDirectory(t)) return rc;
    // The host is asked too: the file may be newer than the listing.
    hadOld = stat(t.host.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) return kAccessDenied;
    if (hadOld && !(old.st_mode & S_IWUSR)) return kAccessDenied;
    // A link's target is named by the link, not by the program.
    if (!hadOld && !linked)
        if (int rc = CheckNewName(t)) return rc;
    return kDosOk;
}

// The process of a name of our temporary files (".ztr-tmp-PID-N"), or 0.
pid_t TempFileProcess(std::string_view name) {
    if (!name.starts_with(kTempPrefix)) return 0;
    name.remove_prefix(kTempPrefix.size());
    auto number = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 10 &&
               std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    size_t dash = name.find('-');
    if (dash == std::string_view::npos || !number(name.substr(0, dash)) || !number(name.substr(dash + 1)))
        return 0;
    long long pid = std::atoll(std::string(name.substr(0, dash)).c_str());
    return pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files that a run which crashed left in a
// directory: named as ours, regular files of the running user's, stamped
// before this run began, of a process that is gone.  Nothing else ever.
// Each directory is looked at once a run: a later leftover is this run's.
void RemoveLeftovers(int drive, const std::string& dirHost) {
    static std::unordered_set<std::string> looked;
    if (!looked.insert(dirHost).second) return;
    DIR* dir = opendir(dirHost.c_str());
    if (!dir) return;
    bool removed = false;
    while (dirent* d = readdir(dir)) {
        pid_t pid = TempFileProcess(d->d_name);
        if (pid <= 0 || pid == getpid()) continue;
        struct stat st;
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        if (int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec >= ProcessStartNanoseconds()) continue;
        if (kill(pid, 0) == 0 || errno != ESRCH) continue;  // its run goes on
        removed = unlinkat(dirfd(dir), d->d_name, 0) == 0 || removed;
    }
    closedir(dir);
    if (removed) ForgetListing(drive, dirHost);
}

// Creates the temporary file that will replace the target on close.
int CreateReplacement(std::string_view path, FileKind kind, int recordSize, FileHandle& file) {
    PathTarget t;
    struct stat old;
    bool hadOld = false;
    if (int rc = ReplacementTarget(path, t, old, hadOld)) return rc;

    if (int rc = DiskFault(DiskOp::kCreate)) return rc;
    RemoveLeftovers(t.drive, t.dirHost);
    static unsigned counter = 0;
    std::string temp;
    int fd = -1;
    int listed = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = JoinHost(t.dirHost, std::string(kTempPrefix) + std::to_string(getpid()) + "-" +
                                       std::to_string(counter++));
        SignalsHeld held;  // no moment with the file there and not listed
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return DosCodeFromErrno(errno);
        if (fd >= 0) listed = ListTempFile(temp);
    }
    if (fd < 0) return kAccessDenied;
    if (hadOld) {
        // The new file takes the place of the old one, so it takes its mode
        // and, where allowed, its owner.
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; others keep it as their own.
        }
        fchmod(fd, old.st_mode & 07777);
    }
    FileHandle f = NewHandle(fd, kind, recordSize, t.drive);
    f->replaces = true;
    f->listed = listed;
    f->dirHost = t.dirHost;
    f->tempPath = temp;
    f->targetPath = t.host;
    f->newEntry = t.exists ? "" : t.hostName;
    file = std::move(f);
    return kDosOk;
}

// Opens a file that must be a regular one; 0 or the errno of the failure.
// A named pipe, a device or a socket under the name counts as no file:
// opening waits for no writer, and nothing endless or blocking is read.
int OpenRegular(const std::string& host, int flags, int& fd, struct stat& st) {
    fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENXIO ? ENOENT : errno;  // ENXIO: a pipe no one reads
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return ENOENT;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

int OpenExisting(std::string_view path, FileKind kind, int recordSize, bool write, FileHandle& file) {
    PathTarget t;
    if (int rc = ResolveExisting(path, t)) return rc;
    if (int rc = DiskFault(DiskOp::kOpen)) return rc;
    // Not a regular file is none, before its mode may refuse the open.
    struct stat st;
    const bool named = stat(t.host.c_str(), &st) == 0;
    if (named && !S_ISREG(st.st_mode)) return kFileNotFound;
    int writeCode = kDosOk;
    int fd = -1;
    if (write) {
        if (named && !(st.st_mode & S_IWUSR)) return kAccessDenied;
        int flags = kind == kTextOut ? O_WRONLY | O_APPEND : O_RDWR;
        if (DriveAt(t.drive).readOnly) {
            if (kind == kTextOut) return kWriteProtected;
            writeCode = kWriteProtected;
        } else if (int err = OpenRegular(t.host, flags, fd, st)) {
            if (kind == kRecordFile && (err == EACCES || err == EPERM || err == EROFS)) {
                // Readable still: only the writes fail.
                writeCode = DosCodeFromErrno(err);
            } else {
                return DosCodeFromErrno(err);
            }
        }
    }
    if (fd < 0)
        if (int err = OpenRegular(t.host, O_RDONLY, fd, st)) return DosCodeFromErrno(err);
    FileHandle f = NewHandle(fd, kind, recordSize, t.drive);
    f->writeCode = writeCode;
    f->size = st.st_size;
    file = std::move(f);
    return kDosOk;
}

// Refills the text read buffer; false at the end of the file, or on a
// failure (code), which every later read reports too.
bool FillText(DosFile& f, int& code) {
    code = kDosOk;
    if (f.inPos < f.in.size()) return true;
    code = f.readError;
    if (code) return false;
    f.in.resize(kBufferSize);
    f.inPos = 0;
    for (;;) {
        int fault = DiskFault(DiskOp::kRead);
        ssize_t n = fault ? -1 : read(f.fd, f.in.data(), f.in.size());
        if (n < 0 && !fault && errno == EINTR) continue;
        if (n < 0) {
            f.in.clear();
            code = f.readError = fault ? fault : kReadFault;
            return false;
        }
        f.in.resize(static_cast<size_t>(n));
        return n > 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- records

int OpenRecordFile(std::string_view path, int recordSize, FileHandle& file) {
    return OpenExisting(path, kRecordFile, recordSize, true, file);
}

int CreateRecordFile(std::string_view path, int recordSize, FileHandle& file) {
    return CreateReplacement(path, kRecordFile, recordSize, file);
}

int CheckReplaceable(std::string_view path) {
    PathTarget t;
    struct stat old;
    bool hadOld = false;
    if (int rc = ReplacementTarget(path, t, old, hadOld)) return rc;
    // The host has its say as well: the temporary file is made there.
    if (faccessat(AT_FDCWD, t.dirHost.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return DosCodeFromErrno(errno);
    return kDosOk;
}

int ReadRecord(DosFile& file, void* record) {
    if (file.kind != kRecordFile || file.fd < 0) return kFileNotOpen;
    if (int rc = Flush(file)) return rc;
    auto rs = static_cast<size_t>(file.recordSize);
    if (file.pos + int64_t(rs) > file.size) return kReadFault;
    bool buffered = file.pos >= file.inStart && file.pos + int64_t(rs) <= file.inStart + int64_t(file.in.size());
    if (!buffered) {
        if (int rc = DiskFault(DiskOp::kRead)) return rc;
        file.in.resize(std::max(kBufferSize, rs));
        ssize_t n = pread(file.fd, file.in.data(), file.in.size(), file.pos);
        file.in.resize(n > 0 ? static_cast<size_t>(n) : 0);
        file.inStart = file.pos;
        if (file.in.size() < rs) return kReadFault;
    }
    std::memcpy(record, file.in.data() + (file.pos - file.inStart), rs);
    file.pos += int64_t(rs);
    return kDosOk;
}

int WriteRecord(DosFile& file, const void* record) {
    if (file.kind != kRecordFile || file.fd < 0) return kFileNotOpen;
    if (file.writeCode) return file.writeCode;
    if (!file.out.empty() && file.outStart + int64_t(file.out.size()) != file.pos)
        if (int rc = Flush(file)) return rc;
    if (file.out.empty()) file.outStart = file.pos;
    file.out.append(static_cast<const char*>(record), static_cast<size_t>(file.recordSize));
    file.in.clear();
    file.pos += file.recordSize;
    file.size = std::max(file.size, file.pos);
    if (file.out.size() >= kBufferSize) return Flush(file);
    return file.error;
}

int ReadRecords(DosFile& file, void* records, int64_t count, int64_t& got) {
    got = 0;
    if (file.kind != kRecordFile || file.fd < 0) return kFileNotOpen;
    if (int rc = Flush(file)) return rc;
    int64_t rs = file.recordSize;
    int64_t whole = std::clamp<int64_t>((file.size - file.pos) / rs, 0, std::max<int64_t>(count, 0));
    auto* out = static_cast<char*>(records);
    int64_t want = whole * rs;
    int64_t done = 0;
    int fault = kDosOk;
    while (done < want) {
        if ((fault = DiskFault(DiskOp::kRead)) != kDosOk) break;
        ssize_t n = pread(file.fd, out + done, static_cast<size_t>(want - done), file.pos + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    got = done / rs;
    file.pos += got * rs;
    if (fault) return fault;
    return got == whole ? kDosOk : kReadFault;
}

int WriteRecords(DosFile& file, const void* records, int64_t count) {
    if (file.kind != kRecordFile || file.fd < 0) return kFileNotOpen;
    if (file.writeCode) return file.writeCode;
    if (int rc = Flush(file)) return rc;
    if (count <= 0) return kDosOk;
    const std::string_view bytes(static_cast<const char*>(records), static_cast<size_t>(count * file.recordSize));
    file.in.clear();
    if (int rc = WriteAll(file.fd, bytes, file.pos, true)) {
        file.error = rc;
        return rc;
    }
    file.pos += count * file.recordSize;
    file.size = std::max(file.size, file.pos);
    return kDosOk;
}

bool RecordEof(DosFile& file) { return file.pos >= file.size; }

int64_t RecordCount(DosFile& file) { return file.size / file.recordSize; }

bool FileTrusted(DosFile& file) {
    struct stat st;
    return file.fd >= 0 && fstat(file.fd, &st) == 0 && st.st_uid == geteuid() &&
           !(st.st_mode & (S_IWGRP | S_IWOTH));
}

int CloseFile(FileHandle& file) {
    if (!file) return kFileNotOpen;
    DosFile& f = *file;
    int rc = Flush(f);
    if (f.replaces) {
        if (rc == kDosOk) rc = DiskFault(DiskOp::kClose);
        if (rc == kDosOk && fsync(f.fd) != 0) rc = WriteCode(errno);
        close(f.fd);
        f.fd = -1;
        if (rc == kDosOk && rename(f.tempPath.c_str(), f.targetPath.c_str()) != 0) rc = DosCodeFromErrno(errno);
        if (rc == kDosOk) {
            // Renamed: a signal now finds nothing left to remove.
            f.replaces = false;
            UnlistTempFile(f.listed);
            f.listed = -1;
            if (!f.newEntry.empty()) NoteEntryAdded(f.drive, f.dirHost, f.newEntry, false);
            int dir = open(f.dirHost.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                fsync(dir);
                close(dir);
            }
        }
    } else {
        int fault = f.kind != kTextIn ? DiskFault(DiskOp::kClose) : kDosOk;
        if (close(f.fd) != 0 && rc == kDosOk && f.kind != kTextIn) rc = WriteCode(errno);
        if (rc == kDosOk) rc = fault;
    }
    f.fd = -1;
    file.reset();
    return rc;
}

// ---------------------------------------------------------------- text

int OpenTextRead(std::string_view path, FileHandle& file) {
    return OpenExisting(path, kTextIn, 1, false, file);
}

int CreateTextFile(std::string_view path, FileHandle& file) {
    return CreateReplacement(path, kTextOut, 1, file);
}

int OpenTextAppend(std::string_view path, FileHandle& file) {
    return OpenExisting(path, kTextOut, 1, true, file);
}

int ReadLine(DosFile& file, std::string& line) {
    line.clear();
    if (file.kind != kTextIn || file.fd < 0) return kFileNotOpen;
    bool cut = false;
    bool endedByLf = false;
    int code = kDosOk;
    while (!endedByLf && FillText(file, code)) {
        const char* start = file.in.data() + file.inPos;
        size_t left = file.in.size() - file.inPos;
        auto* lf = static_cast<const char*>(std::memchr(start, '\n', left));
        size_t take = lf ? static_cast<size_t>(lf - start) : left;
        // One byte beyond the limit shows whether a CR ends the kept part.
        size_t room = kMaxLine + 1 - line.size();
        if (take > room) cut = true;
        line.append(start, std::min(take, room));
        file.inPos += take + (lf ? 1 : 0);
        endedByLf = lf != nullptr;
    }
    if (code) return code;
    if (endedByLf && !cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    return kDosOk;
}

int ReadNumber(DosFile& file, long& value) {
    value = 0;
    if (file.kind != kTextIn || file.fd < 0) return kFileNotOpen;
    int code = kDosOk;
    auto peek = [&]() -> int {
        if (!FillText(file, code)) return -1;
        return static_cast<uint8_t>(file.in[file.inPos]);
    };
    int c = peek();
    while (c >= 0 && c <= ' ') {
        ++file.inPos;
        c = peek();
    }
    if (code) return code;
    if (c < 0) return kDosOk;  // nothing left: 0
    bool negative = c == '-';
    if (c == '-' || c == '+') {
        ++file.inPos;
        c = peek();
    }
    bool digits = false;
    unsigned long magnitude = 0;
    while (c >= '0' && c <= '9') {
        magnitude = magnitude * 10 + static_cast<unsigned long>(c - '0');
        digits = true;
        ++file.inPos;
        c = peek();
    }
    if (code) return code;
    if (!digits || (c > ' ')) return kInvalidNumber;
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    return kDosOk;
}

int WriteText(DosFile& file, std::string_view text) {
    if (file.kind != kTextOut || file.fd < 0) return kFileNotOpen;
    file.out.append(text);
    if (file.out.size() >= kBufferSize) return Flush(file);
    return file.error;
}

int WriteNumber(DosFile& file, long value) { return WriteText(file, std::to_string(value)); }

int WriteLineEnd(DosFile& file) { return WriteText(file, "\r\n"); }

bool TextEof(DosFile& file) {
    if (file.kind != kTextIn || file.fd < 0) return true;
    int code = kDosOk;
    // A failed read is no end of the file: the next read reports it.
    return !FillText(file, code) && code == kDosOk;
}

int ReadWholeLines(std::string_view path, std::vector<std::string>& lines, bool forRewrite) {
    lines.clear();
    // Read as bytes: the text reader cuts lines at 255 characters, and a
    // rewrite keeps other entries' lines whole.
    FileHandle file{nullptr, nullptr};
    if (int rc = OpenExisting(path, kRecordFile, 1, forRewrite, file)) return rc;
    std::string bytes(static_cast<size_t>(RecordCount(*file)), '\0');
    int64_t got = 0;
    int rc = bytes.empty() ? kDosOk
                           : ReadRecords(*file, bytes.data(), static_cast<int64_t>(bytes.size()), got);
    CloseFile(file);
    if (rc) return rc;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        if (lf == std::string::npos) {
            lines.push_back(bytes.substr(pos));
            break;
        }
        size_t end = lf > pos && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back(bytes.substr(pos, end - pos));
        pos = lf + 1;
    }
    return kDosOk;
}
