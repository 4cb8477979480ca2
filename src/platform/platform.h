// The DOS, BIOS, screen, keyboard and clock services of a PC, provided on a
// Linux terminal.  Nothing outside this folder includes a POSIX or curses
// header: every disk, screen, key and clock access goes through here.
//
// Strings are byte strings in code page 437.  Names are DOS names (at most
// 12 bytes, upper case); paths are DOS paths ("C:\DIR\SUB").  Every file and
// directory operation returns a DOS result code (0 = success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- results

enum DosCode : int {
    kDosOk = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidDrive = 15,
    kCurrentDirectory = 16,  // cannot remove the current directory
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
    kWriteProtected = 19,
    kDriveNotReady = 21,
    kReadFault = 100,
    kWriteFault = 101,
    kFileNotOpen = 103,
    kInvalidNumber = 106,  // a text file holds no number where one is read
    kHeapOverflow = 203,
};

// Maps an errno value to the DOS result code of the same failure.
int DosCodeFromErrno(int err);

// Thrown to end the program; caught by main (and by tests).  `report` is
// printed on stderr after the terminal has been restored.
struct ProgramEnd {
    int exitCode;
    std::string report;
};

// Ends the program with "Runtime error N at PLACE" and exit code N.
[[noreturn]] void RuntimeError(int code, const char* place);

// Calls RuntimeError when code is not 0.
void CheckDos(int code, const char* place);

// ---------------------------------------------------------------- drives

// One drive letter: a host directory that stands for a disk.
struct DriveInfo {
    bool mapped = false;
    std::string root;   // host path, absolute, no trailing slash ("/" alone for /)
    bool readOnly = false;
    std::string label;  // volume label, at most 11 characters, CP437
};

// Builds the drive table from ZTR_DRIVES (null: the default table from
// $HOME, / and /proc/self/mounts).  On a bad entry returns false and sets
// error to a one-line message naming it.
bool SetUpDrives(const char* ztrDrives, std::string& error);

const DriveInfo& DriveAt(int drive);  // 0 = A:

// Picks the current drive and directory from the host working directory
// (longest drive root that contains it; else the root of C:).
void SetStartDirectoryFromHost();

int GetCurrentDrive();             // 0 = A:
void SelectDrive(int drive);       // ignored when the drive is not valid
bool DriveValid(int drive);        // A: and B: are valid without a disk
int FloppyCount();                 // always 0 here
int64_t DiskFree(int drive);       // bytes; -1 = not usable
int64_t DiskSize(int drive);       // bytes; -1 = not usable
// Sectors per cluster and bytes per sector; false when the drive is not usable.
bool ClusterInfo(int drive, int& sectorsPerCluster, int& bytesPerSector);

// The user's own files.  SetUpDrives reads them from the environment
// (XDG_DATA_HOME and XDG_CONFIG_HOME when absolute, else HOME when it is a
// directory); ResetDrives forgets them.
//
// The DOS path of the default data directory ($XDG_DATA_HOME/ztr, else
// ~/.local/share/ztr), also while it is not made yet: the path inside the
// drive that holds it, else the root of a drive of its own.  Empty when
// there is none or it cannot be made (nothing on the way may be written).
std::string DefaultDataDirectory();
// True when the default data directory exists.
bool DefaultDataDirectoryExists();
// Makes the default data directory when it is missing (its parents too);
// 0 when it is there afterwards.
int MakeDefaultDataDirectory();
// The drive that maps the default data directory alone (label ZTRDATA):
// the highest free letter when no drive reaches it; -1 when there is none.
// Its root is mapped once it exists.
int DataDrive();
// Host path of the per-user settings file ($XDG_CONFIG_HOME/ztr/ztr.cfg,
// else ~/.config/ztr/ztr.cfg); empty when there is none.
const std::string& UserSettingsPath();

// ---------------------------------------------------------------- names

// The DOS name of a single host name when it is plain, else nothing.
std::optional<std::string> PlainDosName(std::string_view hostName);

// DOS names of all names of one directory, index for index: plain names
// upper-cased, the others (and every name of a case clash) aliased as
// NAME~HHHH, all distinct.
std::vector<std::string> MakeDosNames(const std::vector<std::string>& hostNames);

// Code page 437 <-> UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);
// Converts UTF-8 to CP437; characters CP437 lacks are dropped (ok = false).
std::string Utf8ToCp437(std::string_view utf8, bool* ok = nullptr);
// The Unicode code point drawn for a CP437 byte.
char32_t Cp437ToUnicode(uint8_t ch);

// a-z turned into A-Z (A-Z into a-z); every other byte unchanged.
constexpr char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string UpperCase(std::string_view s);
// The drive a letter names (A or a: 0); -1 for any other byte.
constexpr int DriveOfLetter(char letter) {
    char up = UpperChar(letter);
    return up >= 'A' && up <= 'Z' ? up - 'A' : -1;
}

// True when the DOS name matches a pattern with * and ? ("*.*" matches all).
bool MatchPattern(std::string_view pattern, std::string_view name);

// ---------------------------------------------------------------- paths

// A name in a DOS directory: "C:\" + "A" is "C:\A", "C:\A" + "B" is "C:\A\B".
std::string JoinDosPath(std::string_view directory, std::string_view name);

// The current directory of a drive as a full upper-case path ("C:\DIR").
std::string GetCurrentDirectory();          // of the current drive
std::string GetDriveDirectory(int drive);   // of any drive

// Every operation on a path also takes a host path ("/home/ann/ztr.cfg"):
// it is seen through the DOS view of the drive it lies on.  Off every drive
// (ztr.cfg beside a program outside the drives) the file and by-name
// operations use the host as it is; no directory there can be entered or
// searched.

// Changes directory: relative, absolute, "..", "\"; a leading "X:" also
// selects that drive.  The host working directory follows.
int ChangeDirectory(std::string_view path);
// What ChangeDirectory(path) would do, without doing it: its code, and on
// success the DOS path that would be current.  Nothing is entered.
int ProbeDirectory(std::string_view path, std::string& dosPath);
int MakeDirectory(std::string_view path);
int RemoveDirectory(std::string_view path);
// Makes an absolute host directory and every missing parent, each new one
// with mode 0700.  Where a new one lies on a drive, that drive's rules hold
// (write-protected: 19; a directory without owner-write: 5).
int MakeHostDirectories(const std::string& hostDir);

// Host path of a DOS path (existing entries resolved through their DOS
// names; a missing last component kept as given, in lower case).
int HostPath(std::string_view dosPath, std::string& hostPath);
// Host path of the current directory of the current drive.
std::string CurrentHostDirectory();
// True when the current directory holds the mount point of another file
// system or another drive's root (entries its listing does not show).
bool CurrentDirectoryHoldsOtherDisk();
// Reads the mount table again when it changed since it was last read, so a
// file system mounted inside a drive after start is left out as every mount
// point is.  Scans, sizes, moves and tree removals call it first.
void NoticeMountChanges();
// True when the directory (a DOS path; empty: the current directory) is not
// its drive's own: it or a directory above it is a mount point or another
// drive's root, or it lies on another device than the drive's root (a file
// system mounted after the mount table was read).  Checked before acting
// inside a directory; one that is not there is on no other disk.
bool OnOtherDisk(std::string_view dosPath = {});
// True when a mount point or another drive's root lies anywhere below the
// directory (a DOS path).
bool HoldsOtherDiskBelow(std::string_view dosPath);
// The DOS path of a host path when it lies on a drive, else nothing.
std::optional<std::string> DosPathOfHost(const std::string& hostPath);

// Splits "C:\DIR\NAME.EXT" into "C:\DIR\", "NAME", ".EXT".
void SplitPath(std::string_view path, std::string& dir, std::string& name,
               std::string& ext);

// ---------------------------------------------------------------- coming back

// Changes to a remembered directory (a full path); when it has gone, to
// the root of its drive, and when that fails too, to the current drive's.
void ChangeBack(std::string_view directory);

// Remembers the current directory and changes back to it when it ends,
// by whatever return the function that made it is left (not when an
// exception ends the program).  Restore() changes back earlier, once;
// Release() leaves the directories as they are then.
struct DirectoryKeeper {
    DirectoryKeeper();
    ~DirectoryKeeper();
    DirectoryKeeper(const DirectoryKeeper&) = delete;
    DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;

    // Also changes back to driveDirectory, first: the current directory
    // another drive had before it was left, read then (empty: none).
    void AlsoKeep(std::string driveDirectory);
    void Restore();
    void Release();

    std::string directory;       // the current directory when it was made
    std::string otherDirectory;  // AlsoKeep's directory, or empty
    bool pending = true;         // not restored or released yet
    int exceptions = 0;          // in flight when it was made
};

// ---------------------------------------------------------------- search

enum : uint8_t {
    kAttrReadOnly = 1,
    kAttrHidden = 2,
    kAttrSystem = 4,
    kAttrVolume = 8,
    kAttrDirectory = 16,
    kAttrArchive = 32,
    kAttrAll = 63,
};

struct Listing;  // one read of a host directory, shared by searches

// A directory search in progress (the DTA of DOS).  A copy goes on from
// where the original was.
class SearchRec {
public:
    std::string name;        // DOS name, at most 12 bytes
    uint8_t attr = 0;        // attribute byte
    uint32_t size = 0;       // clamped to 32 bits
    uint32_t time = 0;       // packed DOS date (high) and time (low)

private:
    friend struct SearchInternals;  // platform/dosfs.cpp
    std::shared_ptr<Listing> listing;
    size_t index = 0;
    std::string pattern;
    uint8_t mask = 0;
    bool wantDetails = true;
};

// Finds the first entry matching pattern (may hold a path) and the mask:
// plain files always match; hidden, system and directory entries only with
// their bit; mask 8 finds the volume label.  Returns 0, 18 (no more files),
// 3 (path not found) ...  With details = false the search fills only name
// and the directory/hidden bits, and calls no stat (the scanner's case).
int FindFirst(std::string_view pattern, uint8_t mask, SearchRec& rec,
              bool details = true);
int FindNext(SearchRec& rec);
// Where the entry the search found last lies in its directory's listing.
size_t SearchPosition(const SearchRec& rec);
// The entry at a position of search's listing again, now with details
// (size, stamp, every attribute bit): 0, or 18 when it is gone or no
// longer matches.  The list of a directory reads its entries without
// details, and the details only of the entries that come into view.
int SearchAgainAt(const SearchRec& search, size_t position, SearchRec& rec);

// The host's view of the file a search just returned: its full 64-bit size
// (a symbolic link's own, not its target's), device, inode and link count.
struct HostFileInfo {
    int64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;
};
// False for directories, the volume label and entries gone since the listing.
bool GetHostFileInfo(const SearchRec& rec, HostFileInfo& info);

// ---------------------------------------------------------------- walk

// The stamps of an entry, in nanoseconds of the real-time clock (the clock
// of the files ztr writes): made (0 where the file system keeps no birth
// time), its contents last modified, and its last status change (renamed
// or moved in, modified).
struct EntryStamps {
    int64_t made = 0;
    int64_t modified = 0;
    int64_t changed = 0;
};
// An entry of a listing as a walk that reads the status of files tells it.
struct WalkEntry {
    bool directory = false;  // a subdirectory, which found is told of in turn
    bool known = false;      // a file or link whose status was read: info holds it
    HostFileInfo info;       // a link's own, not its target's
};
// What a walk below a directory tells, in the order in which changing into
// each subdirectory and listing "*.*" there meets them: the directories of
// each listing in DOS-name order, hidden and system ones too.  A record of
// callbacks, so that more than one kind of walker can use the one walk.
struct WalkSink {
    void* context = nullptr;
    // A subdirectory of the directory the walk is in: true goes into it,
    // and leave follows once the walk is done below it.
    bool (*found)(void* context, const std::string& dosName) = nullptr;
    // The directory the walk went into last cannot be read (a DOS code):
    // nothing below it is found.  Also for the walk's first directory.
    void (*unread)(void* context, int code) = nullptr;
    void (*leave)(void* context) = nullptr;
    // The stamps of the directory the walk went into last, once it is read
    // (none to tell: null).  absentAt: a time at which the drive's last
    // walk found no such directory (0: not known).
    void (*stamped)(void* context, const EntryStamps& stamps, int64_t absentAt) = nullptr;
    // Asked for (null: not), at the cost of a status read per file, done
    // by the helpers ahead of the walk: every entry of the directory the
    // walk went into last (and of its first directory) in DOS-name order,
    // once it is read and before found is told of any of them.  They stay
    // valid until leave is told for it (the first directory's: until the
    // walk returns, not after).  ownDisk: on the device of the drive's
    // root.  Such a walk always reads everything and keeps no record.
    void (*files)(void* context, const WalkEntry* entries, size_t count, bool ownDisk) = nullptr;
    // What the sink holds already (0: nothing): every directory of the
    // drive as the disk had it at this time, but those its user left out.
    // A walk with kChanged then tells a directory whose status has not
    // changed since, with everything below it, in one step: found, stamped,
    // same, leave, and nothing of what is below it.  For the walk's first
    // directory: same alone.
    int64_t holdsSince = 0;
    void (*same)(void* context) = nullptr;
};
// Walks below dosDirectory (a path as ChangeDirectory takes it) while
// helper threads read ahead the directories it goes into next.  It never
// leaves the drive (mount points, other drives' roots, links) and never
// reaches a path longer than a DOS path.  The current directory stays as
// it is.  Returns 0, or why dosDirectory itself cannot be read.
//
// Each whole walk of a drive's root is kept in the user's cache.  With
// kChanged, a walk of a drive's root reads only the directories whose
// status changed since the last one kept; the sink is told what the others
// hold as that walk found it, in the same order.
enum class WalkReads { kEverything, kChanged };
int WalkSubdirectories(std::string_view dosDirectory, const WalkSink& sink,
                       WalkReads reads = WalkReads::kEverything);
// The same walk on a thread of its own, for a sink whose callbacks run
// there and share nothing with the rest of the program until the walk is
// over.  One walk runs at a time: WalkSubdirectories, or a new walk aside,
// stops this one first.  False when dosDirectory cannot be read.
bool BeginWalkAside(std::string_view dosDirectory, const WalkSink& sink,
                    WalkReads reads = WalkReads::kEverything);
// Begun and not over yet.
bool WalkAsideRunning();
// Stops the walk aside (when it still runs) and waits for its end.
void EndWalkAside();
// The last walk aside is over and went to its end: no other walk, nor
// EndWalkAside, stopped it first.  Its sink holds all of the drive then.
bool WalkAsideWhole();

// Directories watched for subdirectories other programs make, remove or
// rename (inotify): the given set replaces the last one.  A directory
// newly watched is told as changed at once, against `since` (a time up to
// which the caller knows it; 0: none, only what comes from now on counts).
// Where the host has no inotify, or no watch is left, the rest are not
// watched.
void WatchDirectories(const std::vector<std::string>& dosPaths, int64_t since);
// A watched directory in which a subdirectory came or went since it was
// last told, and the time from which what it holds counts as new (by the
// clock of file stamps); false when there is none.
bool TakeWatchedChange(std::string& dosPath, int64_t& since);
// Some directory is watched.
bool Watching();
// Forgets what the watches told so far (the program's own changes).
void DiscardWatchedChanges();
// Watches nothing any more.
void EndWatches();

// The stamps of the entry a DOS path names.
bool GetEntryStamps(std::string_view dosPath, EntryStamps& stamps);
// Sets the modification stamp of a file (followed when it is a link).
bool SetModifiedStamp(std::string_view dosPath, int64_t ns);
// Now, by the clock of file stamps: a stamp given later is never earlier.
int64_t FileClockNow();

// ---------------------------------------------------------------- by name

int EraseFile(std::string_view path);
// Renames a file or directory; either may move into another directory of the
// same drive (a directory never into itself or below itself).
int RenameEntry(std::string_view from, std::string_view to);
int GetAttributes(std::string_view path, uint8_t& attr);
int SetAttributes(std::string_view path, uint8_t attr);

// ---------------------------------------------------------------- files

// A file of fixed-size records (Pascal's typed file) or a text file.
struct DosFile;
using FileHandle = std::unique_ptr<DosFile, void (*)(DosFile*)>;

// Record files.  Open existing (read and write: fails on a read-only file),
// or create (written to a temporary file beside the target, which replaces
// the target when it is closed: the old file stays whole until then).
// A created file that names a symbolic link of the running user's own,
// leading to a regular file or to nothing, replaces the link's target; the
// link stays.  Creating a file also removes what a crashed run of ztr left
// in that directory: its own temporary files, older than this run.
int OpenRecordFile(std::string_view path, int recordSize, FileHandle& file);
int CreateRecordFile(std::string_view path, int recordSize, FileHandle& file);
// 0 when a file created on path could replace it (the checks of a create
// only: nothing is written).
int CheckReplaceable(std::string_view path);
int ReadRecord(DosFile& file, void* record);
int WriteRecord(DosFile& file, const void* record);
// Reads up to count records in one go; got = the whole records read.
int ReadRecords(DosFile& file, void* records, int64_t count, int64_t& got);
// Writes count records in one go.
int WriteRecords(DosFile& file, const void* records, int64_t count);
bool RecordEof(DosFile& file);
int64_t RecordCount(DosFile& file);  // number of whole records
// True when the open file is the running user's and no one else may write
// it: what it holds may be run without asking.
bool FileTrusted(DosFile& file);
// Closes; a created file then replaces its target (fsync, rename).
int CloseFile(FileHandle& file);

// Text files.  Lines end at CR LF, lone LF or end of file; longer than 255
// characters are cut on reading.  Written lines end with CR LF.
int OpenTextRead(std::string_view path, FileHandle& file);
int CreateTextFile(std::string_view path, FileHandle& file);
int OpenTextAppend(std::string_view path, FileHandle& file);
int ReadLine(DosFile& file, std::string& line);
int ReadNumber(DosFile& file, long& value);
int WriteText(DosFile& file, std::string_view text);
int WriteNumber(DosFile& file, long value);
int WriteLineEnd(DosFile& file);
bool TextEof(DosFile& file);
// Every line of a text file, whole however long (ends at CR LF, LF or the
// end).  For a rewrite the file is opened for reading and writing like a
// record file (a read-only file fails); else for reading, as a text file.
int ReadWholeLines(std::string_view path, std::vector<std::string>& lines,
                   bool forRewrite = true);

// ---------------------------------------------------------------- process

// Program path (argument 0): the DOS path of /proc/self/exe when it lies on
// a drive, else the host path.  Set by PlatformStart.
const std::string& ProgramFilePath();
// Host path of the executable (ztr.cfg lies beside it).
const std::string& ProgramHostPath();

// Heap mark: directory nodes come from one arena released at once.
struct HeapPosition {
    size_t block = 0;
    size_t offset = 0;
};
void* HeapAllocate(size_t bytes);  // 8-byte aligned; heap overflow -> 203
// A large buffer of the caller's (reserved, not yet filled) has its pages
// mapped now, in one go, rather than a fault at a time as it fills.
void PrefaultMemory(void* data, size_t bytes);
// Runs work on up to `most` threads at once, one a processor, the
// caller's among them, and returns once every one has returned.  Each is
// told its number, from 0 (the caller's).  Where no more threads can be
// had, the caller runs the rest in turn after its own.
void RunOnThreads(int most, const std::function<void(int)>& work);
HeapPosition MarkHeap();
void ReleaseHeap(HeapPosition mark);
// Room for one task's scratch, mapped for it alone and given back whole
// when it goes, where a big block freed to the C library's heap may stay
// in the process.  Heap overflow -> 203.
class ScratchMemory {
public:
    explicit ScratchMemory(size_t bytes);
    ScratchMemory(const ScratchMemory&) = delete;
    ScratchMemory& operator=(const ScratchMemory&) = delete;
    ~ScratchMemory();
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_;
    size_t bytes_;
};
size_t HeapBytesInUse();

int64_t FreeMemory();  // MemAvailable in bytes
int Random(int range); // 0 .. range-1

// ---------------------------------------------------------------- clock

struct TimeOfDay {
    int hours, minutes, seconds, hundredths;
};
TimeOfDay GetTimeOfDay();
// Milliseconds since some fixed point (monotonic); follows the test clock.
int64_t MonotonicMs();

// ---------------------------------------------------------------- screen

struct Cell {
    uint8_t ch;
    uint8_t attr;
};

// The attribute byte of a colour pair: foreground + 16 x background.  Only
// the low four bits count, so a colour above 15 from ztr.cfg cannot spill
// into the other half of the attribute.
constexpr uint8_t ColorAttr(int foreground, int background) {
    return static_cast<uint8_t>((foreground & 15) + 16 * (background & 15));
}

// The video memory: 80 x ScreenRows() cells.
constexpr int kScreenColumns = 80;
int ScreenRows();

// Full screen with `lines` rows (25, 50 or any other value: the terminal's
// rows, at most `lines`; at least 24).  Opens the terminal on first use.
void SetTextMode(int lines);
bool FullScreenActive();
// Attribute bit 7: false = bright backgrounds, true = blink.
void SetBlink(bool blink);
// Leaves the full screen and puts the terminal back as it was.
void EndFullScreen();
// With NO_COLOR set the full screen has the terminal's own colours: these
// attributes (the highlights) are drawn in reverse video, bright text in
// bold.  Nothing changes while colours are on.
void SetPlainHighlights(const std::vector<uint8_t>& attrs);
// True while the terminal sends mouse reports (the full screen, unless
// ZTR_MOUSE=0).
bool MouseReporting();
// The terminal's title while the full screen runs: "ztr: " and the host
// path, control characters as '?'.  Sent only when it changes; nothing
// with ZTR_TITLE=0.
void SetTerminalTitle(std::string_view hostPath);
// True when a full screen can be drawn: a terminal on standard input or at
// /dev/tty, and TERM naming one that can move the cursor (not unset, not
// "dumb").  Otherwise reason says why, in a few words.  Touches nothing.
bool FullScreenPossible(std::string& reason);

// Direct cell access, column and row from 1; writes outside the screen are
// dropped, reads there give a blank.
void PutCell(int column, int row, uint8_t ch, uint8_t attr);
Cell GetCell(int column, int row);
// Copy of the top 80 x 25 cells and back (the quick change's screen copy).
std::vector<Cell> SaveScreen();
void RestoreScreen(const std::vector<Cell>& cells);

// Cursor shape: 0x2607 hidden, 0x0506 shown.
void SetCursorShape(uint16_t shape);
uint16_t CursorShape();

// Windowed output with the current attribute (the CRT of a PC): BEL, BS,
// LF and CR act, other bytes are glyphs; writing the window's last column
// wraps, and the window scrolls at its bottom.  Before any full screen the
// output goes to the terminal as lines (the window is not used there):
// standard output when it is one, else /dev/tty, else standard error.
void SetWindow(int x1, int y1, int x2, int y2);
void GotoXY(int x, int y);  // inside the window, from 1
int WhereX();
int WhereY();
void SetTextAttr(uint8_t attr);
uint8_t TextAttr();
void WriteString(std::string_view text);
void WriteChar(uint8_t ch);
void WriteLine();  // ends the line; the window scrolls at its bottom
void ClearWindow();
void ClearToEndOfLine();

// Line input echoed at the cursor: Backspace, Esc clears, Enter ends; at
// most 126 characters.  waitForKey, when given, waits for each key; while
// it says the window was drawn afresh, the line is echoed again.
std::string ReadInputLine(bool (*waitForKey)() = nullptr);

// Sends the changed cells to the terminal (done before every key wait).
void FlushScreen();

// True once after the terminal changed size.
bool ScreenResized();

// ---------------------------------------------------------------- keys

// Key codes.  An extended key reads as 0 and then its scan code (the PC's);
// a plain key reads as its character or control code.
namespace key {
// Plain codes.
constexpr uint8_t kBackspace = 8, kTab = 9, kCtrlEnter = 10, kEnter = 13, kEsc = 27,
                  kSpace = 32;
constexpr uint8_t kCtrlC = 3, kCtrlF = 6;
// Scan codes.
constexpr uint8_t kCtrlSpace = 3, kShiftTab = 15;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                  kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr uint8_t kCtrlHome = 119, kCtrlUp = 141, kCtrlPgUp = 132, kCtrlLeft = 115,
                  kCtrlRight = 116, kCtrlEnd = 117, kCtrlDown = 145, kCtrlPgDn = 118,
                  kCtrlIns = 146, kCtrlDel = 147;
constexpr uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155,
                  kAltRight = 157, kAltEnd = 159, kAltDown = 160, kAltPgDn = 161,
                  kAltIns = 162, kAltDel = 163;
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                  kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
constexpr uint8_t kShiftF1 = 84, kShiftF2 = 85, kShiftF3 = 86, kShiftF4 = 87, kShiftF5 = 88,
                  kShiftF6 = 89, kShiftF7 = 90, kShiftF8 = 91, kShiftF9 = 92, kShiftF10 = 93,
                  kShiftF11 = 135, kShiftF12 = 136;
constexpr uint8_t kCtrlF1 = 94, kCtrlF2 = 95, kCtrlF3 = 96, kCtrlF4 = 97, kCtrlF5 = 98,
                  kCtrlF6 = 99, kCtrlF7 = 100, kCtrlF8 = 101, kCtrlF9 = 102, kCtrlF10 = 103,
                  kCtrlF11 = 137, kCtrlF12 = 138;
constexpr uint8_t kAltF1 = 104, kAltF2 = 105, kAltF3 = 106, kAltF4 = 107, kAltF5 = 108,
                  kAltF6 = 109, kAltF7 = 110, kAltF8 = 111, kAltF9 = 112, kAltF10 = 113,
                  kAltF11 = 139, kAltF12 = 140;
// Alt+letter: the scan code of the letter's key, row by row of the keyboard.
constexpr uint8_t kAltQ = 16, kAltW = 17, kAltE = 18, kAltR = 19, kAltT = 20, kAltY = 21,
                  kAltU = 22, kAltI = 23, kAltO = 24, kAltP = 25;
constexpr uint8_t kAltA = 30, kAltS = 31, kAltD = 32, kAltF = 33, kAltG = 34, kAltH = 35,
                  kAltJ = 36, kAltK = 37, kAltL = 38;
constexpr uint8_t kAltZ = 44, kAltX = 45, kAltC = 46, kAltV = 47, kAltB = 48, kAltN = 49,
                  kAltM = 50;
// Alt with the digit row: codes of their own, not the keys' scan codes.
constexpr uint8_t kAlt1 = 120, kAlt2 = 121, kAlt3 = 122, kAlt4 = 123, kAlt5 = 124,
                  kAlt6 = 125, kAlt7 = 126, kAlt8 = 127, kAlt9 = 128, kAlt0 = 129,
                  kAltMinus = 130, kAltEquals = 131;
// Alt with the other character keys: the scan code of the key.
constexpr uint8_t kAltBackspace = 14, kAltLeftBracket = 26, kAltRightBracket = 27,
                  kAltEnter = 28, kAltSemicolon = 39, kAltQuote = 40, kAltBackquote = 41,
                  kAltBackslash = 43, kAltComma = 51, kAltPeriod = 52, kAltSlash = 53;
// A mouse event (no PC key has this scan code): LastMouseEvent tells which.
constexpr uint8_t kMouse = 250;
}  // namespace key

// A mouse report of the terminal (SGR reports, mode 1006).
struct MouseEvent {
    enum class Kind : uint8_t { kPress, kRelease, kDrag, kWheelUp, kWheelDown };
    Kind kind = Kind::kPress;
    uint8_t button = 0;  // 0 left, 1 middle, 2 right (press, release, drag)
    bool shift = false, alt = false, ctrl = false;
    int column = 0, row = 0;  // the screen cell, from 1
    // A left press soon after the last one, on the same cell.
    bool doubleClick = false;
    bool operator==(const MouseEvent&) const = default;
};
// The event of the key::kMouse read last.  Only presses and the wheel
// are read as keys; releases and drags are dropped.
const MouseEvent& LastMouseEvent();
// A left press (a click), and the wheel: rows to move (up negative), 0 for
// any other event.
bool LeftClick(const MouseEvent& event);
int WheelRows(const MouseEvent& event);

// True when a key is waiting (no wait).  Ctrl+C ends the program (255).
bool KeyPressed();
// Reads a key, waiting: a character, or 0 then the scan code.
uint8_t ReadKey();
// Waits until a key arrives or ms milliseconds pass; flushes first.
void WaitForInput(int ms);

// Key decoding: terminal bytes to PC key codes.
enum class DecodeStatus { kKey, kNeedMore, kIgnored };
struct DecodeResult {
    DecodeStatus status;
    size_t consumed;              // bytes used
    std::vector<uint8_t> codes;   // 1 code, or 0 + scan code
    MouseEvent mouse{};           // when the codes are 0, key::kMouse
};
// Decodes the key at the start of bytes.  final = no more bytes will follow
// (the Esc timeout passed), so a lone ESC is Esc.
DecodeResult DecodeKey(std::string_view bytes, bool final);

// ---------------------------------------------------------------- start

// Reads the environment (ZTR_DRIVES, ESCDELAY), the program path and the
// host working directory; installs the terminal guard and signal handlers.
// false (with error) on a bad drive table.
bool PlatformStart(int argc, char** argv, std::string& error);
int ArgumentCount();  // arguments after argument 0
std::string Argument(int index);

// Restores the terminal (safe to call more than once).
void RestoreTerminal();

// Writes the ZTR_CWD_FILE hand-off: the host current directory, then the
// extra paths, each ended by NUL.  Nothing when the variable is unset.
void WriteShellHandOff(const std::vector<std::string>& extraPaths);

// Lines of the command-line mode: standard output.
void WriteStdout(std::string_view text);

// One line of the outcome of the command-line mode, at the cursor: results
// go to standard output, failures to standard error, each as a whole line
// when it is not the terminal that shows the other lines (progress and the
// like, which go to the terminal, else to standard error).  text is CP437,
// or UTF-8 with utf8 set (an argument as the user typed it, which code
// page 437 may not hold).
enum class OutcomeStream { kResult, kFailure };
// Text written before any screen is set up (usage, the version, why the
// program cannot start): straight to standard output or standard error.
void WritePlain(OutcomeStream stream, std::string_view text);
void WriteOutcomeLine(OutcomeStream stream, std::string_view text, bool utf8 = false);
