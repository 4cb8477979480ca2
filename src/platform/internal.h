// Pieces of the platform layer that its own files share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

// True when a host path is dir itself or lies below it.
inline bool PathUnder(std::string_view path, std::string_view dir) {
    return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// The directory that holds a host path ("/" for one at the top).
inline std::string ParentOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string_view::npos) return "/";
    return std::string(path.substr(0, slash));
}

// Appends the UTF-8 form of a code point below 65536 (cp437.cpp).
void AppendUtf8(std::string& out, char32_t cp);

// Writes every byte, again where a signal cut a write short; false when
// the rest could not go out (a closed pipe, an error).  Async-signal-safe
// (terminal.cpp).
bool WriteFully(int fd, std::string_view bytes);

// Terminal side.
void InstallSignalHandlers();      // restore the terminal on fatal signals
void SetEscapeDelay(int ms);       // lone-ESC timeout (ESCDELAY)

// Temporary files that a fatal signal removes (files.cpp): listed while
// they exist; the slot, or -1 when none is free.
int ListTempFile(const std::string& path);
void UnlistTempFile(int slot);
void RemoveListedTempFiles();      // async-signal-safe

struct Cell;
// Video memory (screen.cpp).
const std::vector<Cell>& VideoCells();         // 80 x ScreenRows(), row by row
void ResetVideo(int rows);                     // blank cells, whole-screen window, home
void ResizeVideo(int rows);                    // keeps the cells that still fit
bool VideoCursor(int& column, int& row);       // true when shown; from 1
// Line mode: output before any full screen, to standard output.
void ResetLineMode(bool headless);
void FlushLineMode(bool final);
void LineModeResumed(bool cleared);            // after a full screen ended (cleared: no row shown)                // final: the unfinished last line too
// Terminal (terminal.cpp).
bool HeadlessActive();
int TerminalInputFd();                         // -1: no controlling terminal
int ResizeWakeFd();                            // readable after SIGWINCH; -1: none
void MakeInputRaw();                           // keys as bytes, also in line mode
bool HandleTerminalEvents();                   // takes in a SIGWINCH; true if one came
bool DismissSizeRequest();                     // Esc on the "larger window" line
// Ctrl+Z (byte 26) typed in the full screen under a shell with job control
// is taken out of the bytes read, and the program stops at the next
// HandleTerminalEvents; returns the bytes left.
size_t TakeStopKeys(char* bytes, size_t count);
// Keys (keys.cpp).
void ResetKeys();
// Clock (clock.cpp).
bool TestClockOn();
void PauseMs(int ms);                          // sleeps, or advances the test clock
// Tests: curses on a temporary file as a terminal of the given type and size.
bool OpenTestTerminal(const char* termType, int columns, int rows);
std::string TakeTestTerminalOutput();          // bytes sent since the last call
void CloseTestTerminal();

// Disk faults for tests (faults.cpp): a hooked operation asks DiskFault
// first and fails with the code it returns when that is not 0.
enum class DiskOp;
extern bool gDiskFaultsOn;
int CountDiskOp(DiskOp op);
inline int DiskFault(DiskOp op) { return gDiskFaultsOn ? CountDiskOp(op) : 0; }
// Tests: false makes directories open without openat2, as where the
// kernel lacks it.
void SetOpenat2ForTest(bool usable);
// A walk is running (faults that strike then are told apart).
void NoteScanRunning(bool on);

// Disk side.
void SetProgramPathFromHost(const std::string& hostExe);
// When this run began, in nanoseconds of the real-time clock (the clock of
// file stamps).
int64_t ProcessStartNanoseconds();

// Mount points to use instead of /proc/self/mounts (tests); ResetDrives
// goes back to the real ones.
void SetMountPointsForTest(const std::vector<std::string>& mountPoints);
// True when some mount point or drive root lies directly in hostDir, so its
// listing must be checked for entries that do not exist there.
bool HoldsHiddenDirectory(const std::string& hostDir);
// Reads the mount points now unless they are known: the helpers of a walk
// look them up without a lock.
void KnowMountPoints();
// True when some mount point or drive root lies anywhere below hostDir.
bool HiddenBelow(const std::string& hostDir);
// True when hostPath lies off the drive's own file system: outside its
// root, below a mount point or another drive's root, or on another device
// than the root.  A path that is not there is on no other disk.
bool HostOnOtherDisk(int drive, const std::string& hostPath);
// The mount points and drive roots inside a drive's root, sorted, one per
// line: what a walk of the drive leaves out.
std::string HiddenInside(const std::string& root);
// Where the user's cache goes ($XDG_CACHE_HOME/ztr, else ~/.cache/ztr);
// empty without a home.
std::string CacheDirectory();
// Every cached listing is dropped (the mount points changed).
void ForgetCachedListings();
// The drive's root held open (O_PATH), or -1.
int DriveRootFd(int drive);
// True when hostPath is a mount point or a drive root: such a directory
// does not exist inside (another) drive.
bool HiddenDirectory(const std::string& hostPath);
// Forgets the current directory of one drive (-1: of all, and the current
// drive becomes C:) and every cached listing.
void ForgetDirectories(int drive);
// "dir/name" of host paths ("/" + name below the host root).
std::string JoinHost(const std::string& dir, std::string_view name);
// The host name the program gives a new entry: the DOS name in lower case.
std::string NewHostName(std::string_view dosName);

// An entry named by a DOS path, resolved through the DOS names of its
// directories; the last component may be missing.
struct PathTarget {
    int drive = 0;
    std::string dirHost;   // host path of the directory that holds it
    std::string name;      // last component as given
    std::string dosName;   // DOS name of the existing entry
    std::string hostName;  // existing host name, else NewHostName(name)
    std::string host;      // dirHost joined with hostName (the root: its path)
    bool exists = false;
    bool isDirectory = false;
    bool isRoot = false;   // the path names the root of its drive
};
// Resolves a DOS path; fails when the drive or a directory on the way does
// not exist (15, 21, 3).  A last component missing from the cached listing
// is looked for in a fresh read unless the caller is about to make it.
int ResolveTarget(std::string_view dosPath, PathTarget& target, bool rereadOnMiss = true);
// A new entry may take target's name: a plain name (else 3) clashing with
// no entry, whatever the case (else 5).
int CheckNewName(const PathTarget& target);
// Entries may be made or removed in target's directory: the drive is not
// write-protected (else 19) and the directory has owner-write (else 5).
int CheckWritableDirectory(const PathTarget& target);
// The program made an entry in a host directory: its cached listing learns it.
void NoteEntryAdded(int drive, const std::string& dirHost, const std::string& hostName, bool directory);
// Entries of a host directory went without a DOS name to tell: its cached
// listing is dropped, so the next look reads it again.
void ForgetListing(int drive, const std::string& dirHost);
// The same for the directory name in parentHost; the path is only made
// when some listing is held.
void ForgetListing(int drive, const std::string& parentHost, std::string_view name);

// Directory listings (dosfs.cpp).
enum EntryKind : uint8_t { kKindFile, kKindDirectory, kKindLink, kKindDot, kKindDotDot, kKindLabel };

// One host directory entry as DOS sees it.
struct ListEntry {
    std::string dosName;
    std::string hostName;
    uint8_t kind = kKindFile;
};

// Gives the entries from `first` on their DOS names as MakeDosNames does,
// from their host names; the entries keep their order.
void NameEntries(std::vector<ListEntry>& entries, size_t first);
// Sorts the entries from `first` on by DOS name.
void SortByDosName(std::vector<ListEntry>& entries, size_t first);

// One read of a host directory: "." and ".." (or the volume label in the
// root) first, then the entries sorted by DOS name.
struct Listing {
    int drive = 0;
    std::string hostDir;
    std::vector<ListEntry> entries;
    size_t firstName = 0;  // index of the first real entry
    // Some name holds a "~": it may be an alias, even one of a case clash,
    // so a name may clash with a host name without regard to case.
    bool tildes = false;
    // The directory's own status when it was read, before its entries: a
    // later change of what it holds changes its status time.
    uint64_t inode = 0;
    EntryStamps stamps;
};

// Reads a host directory (dosLength: length of its DOS path); any thread
// may call it, the listing cache is left alone.  Null with code on failure;
// with enter, also when the directory may not be entered.  parentFd: the
// directory that holds it, open.  keepFd: receives the directory still
// open, for the caller to close.
std::shared_ptr<Listing> BuildListing(int drive, std::string hostDir, size_t dosLength, bool root,
                                      int& code, bool enter = false, int parentFd = -1,
                                      int* keepFd = nullptr);
// What a listing is read for.  A walk that only goes into subdirectories
// needs nothing of a directory that holds none: its entries are left out,
// and the names they would be given are never made.
enum class ListingUse : uint8_t { kEverything, kSubdirectories };
// The same read into a listing of the caller's; false with code on failure.
// statusKnown: listing.inode and listing.stamps are set already (read with
// the parent's listing), and are not read again.
bool FillListing(Listing& listing, int drive, std::string hostDir, size_t dosLength, bool root, int& code,
                 bool enter, int parentFd, int* keepFd, ListingUse use, bool statusKnown = false);
// The stamps of a statx answer, and one of its times in nanoseconds.
struct statx;
struct statx_timestamp;
EntryStamps StampsOf(const struct statx& stx);
int64_t Nanoseconds(const struct statx_timestamp& ts);
// Where a DOS directory lies on the host, for a walk that reads it.
struct DirectorySpot {
    int drive = 0;
    std::string host;
    size_t dosLength = 3;  // of its DOS path
    bool root = false;
};
int LocateDirectory(std::string_view dosPath, DirectorySpot& spot);

// The walk (walk.cpp).  Signals from outside are left to the main thread
// by every thread of a walk.
void LeaveSignalsToTheMainThread();
// A failure a test planted strikes as it would going into a directory and
// listing it (never on a walk aside).
int PlantedWalkFault(bool aside);

// The processors this process may run on, at least one (process.cpp).
int UsableProcessors();

// One thread of work beside the caller's that outlives the call starting
// it, its signals left to the main thread (process.cpp).  It is joined when
// it goes, at the program's end, but only by the process that started it:
// a child forked meanwhile has no such thread.
class BackgroundThread {
public:
    BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;
    ~BackgroundThread();
    // Runs work once the work before is over; false, with nothing run,
    // when no thread can be had.
    bool Start(std::function<void()> work);
    bool Started() const { return thread_ != nullptr; }
    void Join();

private:
    std::unique_ptr<std::thread> thread_;
    int owner_;  // the process
};

// The last whole walk of a drive, kept for the next (lastwalk.cpp).
// Where a drive's is kept; empty: nowhere.
std::string WalkRecordPath(int drive);
// A whole walk of a drive's root as it goes: each directory in walk order
// (the root first, at depth 0) with its status as read.
class WalkRecorder {
public:
    // last: the bytes of the walk kept before, which must outlive the
    // recorder; an entry that reads as it did there is not copied but
    // referred to.
    WalkRecorder(int drive, std::string path, int64_t began, std::string_view last = {});
    // was: where the directory's entry lies in last, if it is there.
    void Add(uint16_t depth, std::string_view dosName, std::string_view hostName, uint64_t inode,
             const EntryStamps& stamps, bool unread, const char* was = nullptr);
    // The entries of a run of the last walk, as they are there.
    void AddKept(std::string_view run, size_t count);
    // Some directory was left out: the walk is not kept.
    void Incomplete() { whole_ = false; }
    // Replaces the record kept for the drive, whole or not at all.  The
    // file is written on a thread of its own while the caller goes on
    // (FinishKeepingWalks waits for it).  mapping: the mapped last walk
    // the recorder refers to, unmapped once written (empty: none).
    void Keep(std::string_view mapping = {});
    // Puts the record, after header, in place of the one kept before (or
    // leaves that one), here and now.
    void Write(std::string header) const;

private:
    // A run of entries: in last from kept, or in entries_ from offset.
    struct Piece {
        const char* kept;
        size_t offset;
        size_t length;
    };
    void Append(const char* kept, size_t offset, size_t length);
    // The entries after what staged holds (the header).
    bool WriteEntries(int fd, std::string& staged) const;

    std::string path_;
    int drive_;
    int64_t began_;
    std::string entries_;  // the entries not referred to in the last walk
    std::vector<Piece> pieces_;
    uint64_t count_ = 0;
    bool whole_ = true;
};
// Waits until every walk being kept is in its file: before a record is
// read, and when the program ends.
void FinishKeepingWalks();
// Walks the drive's root as the last kept walk found it wherever the status
// of a directory has not changed since, reading only the others (helpers:
// threads beside the caller that look at the status), and keeps the walk
// for the next.  False, having told the sink nothing, when no usable record
// is kept; else code tells why the root cannot be read.
bool WalkDriveAgain(const DirectorySpot& top, const std::string& recordPath, const WalkSink& sink, bool aside,
                    const std::atomic<bool>* stop, int helpers, int& code);
