// The DOS file system on the host: current directories per drive, DOS paths
// resolved through listings of host directories, the directory search and
// the operations by name.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kDriveCount = 26;
constexpr size_t kMaxPath = 255;
constexpr size_t kMaxCachedListings = 4096;
constexpr const char* kAttrXattr = "user.DOSATTRIB";

}  // namespace

namespace {

// One directory on a drive's current path.
struct DirLevel {
    std::string dosName;
    std::string hostName;
};

struct DriveDirectory {
    std::vector<DirLevel> levels;
    std::string dosPath;   // "C:\DIR\SUB"
    std::string hostPath;  // empty: not set yet (the root)
};

struct DiskState {
    int currentDrive = 2;
    DriveDirectory dirs[kDriveCount];
    // Listings of each drive by host directory: those on its current path,
    // and the latest others.
    std::unordered_map<std::string, std::shared_ptr<Listing>> listings[kDriveCount];
};

DiskState gDisk;

char DriveLetter(int drive) { return static_cast<char>('A' + drive); }

bool SameDosName(std::string_view given, std::string_view dos) {
    if (given.size() != dos.size()) return false;
    for (size_t i = 0; i < given.size(); ++i) {
        if (UpperChar(given[i]) != dos[i]) return false;
    }
    return true;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerChar(c);
    return out;
}

// 0 when the drive can be used, else why not.
int DriveUsable(int drive) {
    if (drive == 0 || drive == 1) return kDriveNotReady;
    if (drive < 0 || drive >= kDriveCount || !DriveAt(drive).mapped) return kInvalidDrive;
    return kDosOk;
}

std::string DosPathOf(int drive, const std::vector<DirLevel>& levels) {
    std::string dos = std::string(1, DriveLetter(drive)) + ":\\";
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i) dos += '\\';
        dos += levels[i].dosName;
    }
    return dos;
}

void RebuildPaths(int drive, DriveDirectory& dir) {
    dir.dosPath = DosPathOf(drive, dir.levels);
    dir.hostPath = DriveAt(drive).root;
    for (const DirLevel& level : dir.levels) dir.hostPath = JoinHost(dir.hostPath, level.hostName);
}

DriveDirectory& DirOf(int drive) {
    DriveDirectory& dir = gDisk.dirs[drive];
    if (dir.hostPath.empty()) RebuildPaths(drive, dir);
    return dir;
}

size_t DosLength(const std::vector<DirLevel>& levels, size_t count) {
    size_t length = 3;  // "C:\"
    for (size_t i = 0; i < count; ++i) length += levels[i].dosName.size() + (i ? 1 : 0);
    return length;
}

size_t ChildLength(size_t parentLength, bool parentIsRoot, size_t nameLength) {
    return parentLength + (parentIsRoot ? 0 : 1) + nameLength;
}

// ---------------------------------------------------------------- listings

bool OnSomeCurrentPath(int drive, const std::string& hostDir) {
    const std::string& current = gDisk.dirs[drive].hostPath;
    if (current.empty()) return false;
    return hostDir == "/" || PathUnder(current, hostDir);
}

void RememberListing(const std::shared_ptr<Listing>& listing) {
    auto& listings = gDisk.listings[listing->drive];
    listings[listing->hostDir] = listing;
    if (listings.size() <= kMaxCachedListings) return;
    for (auto it = listings.begin(); it != listings.end();) {
        if (it->second != listing && !OnSomeCurrentPath(listing->drive, it->first))
            it = listings.erase(it);
        else
            ++it;
    }
}

void ForgetAllListings() {
    for (auto& listings : gDisk.listings) listings.clear();
}

std::string LabelEntryName(const std::string& label) {
    if (label.size() <= 8) return label;
    return label.substr(0, 8) + "." + label.substr(8);
}

}  // namespace

namespace {

// False once openat2 turned out to be missing (an old kernel, a filter
// that refuses it); tests turn it off to try the other way.
std::atomic<bool> gOpenat2Usable{true};

// Without openat2: a path below an open directory opened one component at
// a time, none of them followed if it is a link.  The directories on the
// way only need to be searchable, as in any walk of a path.
int OpenBeneath(int dirFd, std::string_view below, int flags) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < below.size();) {
        size_t end = std::min(below.find('/', start), below.size());
        std::string part(below.substr(start, end - start));
        start = end + 1;
        if (part == "..") {
            errno = ENOENT;
            return -1;
        }
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
    }
    if (parts.empty()) return openat(dirFd, ".", flags);
    int current = dirFd;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        int next = openat(current, parts[i].c_str(),
                          last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (current != dirFd) {
            int err = errno;
            close(current);
            errno = err;
        }
        if (next < 0) return -1;
        current = next;
    }
    return current;
}

}  // namespace

void SetOpenat2ForTest(bool usable) { gOpenat2Usable.store(usable); }

// Opens a directory to list it.  An entry listed as a directory may have
// become a symbolic link since (another program at work): no link below
// the drive's root is followed, so no listing comes from off the drive.
// Through "." the open also needs the right to enter the directory.  With
// parentFd, the directory that holds it is open already: one step from
// there instead of a walk from the root.
static int OpenListedDirectory(int drive, const std::string& hostDir, bool root, bool enter, int parentFd) {
    const int rootFd = DriveRootFd(drive);
    const std::string& rootPath = DriveAt(drive).root;
    const size_t cut = rootPath == "/" ? 1 : rootPath.size() + 1;
    const bool fromParent = !root && parentFd >= 0;
    const bool belowRoot = !root && rootFd >= 0 && hostDir.size() > cut &&
                           hostDir.compare(0, rootPath.size(), rootPath) == 0 && hostDir[cut - 1] == '/';
    const std::string_view name = std::string_view(hostDir).substr(hostDir.rfind('/') + 1);
    const std::string_view below = fromParent ? name : std::string_view(hostDir).substr(std::min(cut, hostDir.size()));
    const int from = fromParent ? parentFd : rootFd;
    if ((fromParent || belowRoot) && gOpenat2Usable.load(std::memory_order_relaxed)) {
        // Links are refused on the way.
        std::string path(below);
        if (enter) path += "/.";
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        // From the parent the path is one name and ".", which cannot climb
        // out: the kernel's check of that is saved, once per directory.
        const bool oneName = fromParent && name != ".." && !name.empty();
        how.resolve = RESOLVE_NO_SYMLINKS | (oneName ? 0 : RESOLVE_BENEATH);
        int fd = static_cast<int>(syscall(SYS_openat2, from, path.c_str(), &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        gOpenat2Usable.store(false, std::memory_order_relaxed);
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW);
    int fd = fromParent || belowRoot ? OpenBeneath(from, below, flags) : open(hostDir.c_str(), flags);
    if (fd >= 0 && enter && faccessat(fd, "", X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
        int err = errno;
        close(fd);
        fd = -1;
        errno = err;
    }
    return fd;
}

// Reads a host directory in one pass; stats only entries whose type the
// file system does not report.  Touches no shared state but the drive
// table and the mount points, so the scan's helper threads use it too.
bool FillListing(Listing& listing, int drive, std::string hostDir, size_t dosLength, bool root, int& code,
                 bool enter, int parentFd, int* keepFd, ListingUse use, bool statusKnown) {
    int fd = OpenListedDirectory(drive, hostDir, root, enter, parentFd);
    if (fd < 0) {
        code = errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? kPathNotFound
                                                                     : DosCodeFromErrno(errno);
        return false;
    }
    listing.drive = drive;
    constexpr unsigned kOwnStatus = STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME;
    if (struct statx stx; !statusKnown && statx(fd, "", AT_EMPTY_PATH, kOwnStatus, &stx) == 0) {
        listing.inode = stx.stx_ino;
        listing.stamps = StampsOf(stx);
    }
    std::vector<ListEntry>& entries = listing.entries;
    entries.reserve(8);
    if (root) {
        const std::string& label = DriveAt(drive).label;
        if (!label.empty()) entries.push_back({LabelEntryName(label), "", kKindLabel});
    } else {
        entries.push_back({".", ".", kKindDot});
        entries.push_back({"..", "..", kKindDotDot});
    }
    const size_t first = entries.size();
    listing.firstName = first;
    bool checkHidden = HoldsHiddenDirectory(hostDir);
    // On the stack: one per thread would be cleared for every thread
    // started, 16 pages each, whether or not it ever lists a directory.
    alignas(8) char buffer[64 * 1024];
    for (;;) {
        ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        size_t records = 0;
        for (ssize_t pos = 0; pos < n; ++records)
            pos += reinterpret_cast<struct dirent64*>(buffer + pos)->d_reclen;
        entries.reserve(entries.size() + records);
        for (ssize_t pos = 0; pos < n;) {
            auto* d = reinterpret_cast<struct dirent64*>(buffer + pos);
            pos += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            unsigned type = d->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            uint8_t kind = type == DT_DIR ? kKindDirectory : type == DT_LNK ? kKindLink : kKindFile;
            if (kind == kKindDirectory && checkHidden && HiddenDirectory(JoinHost(hostDir, name)))
                continue;
            entries.push_back({std::string(), std::string(name), kind});
        }
    }
    if (keepFd)
        *keepFd = fd;
    else
        close(fd);
    listing.hostDir = std::move(hostDir);
    if (use == ListingUse::kSubdirectories &&
        std::none_of(entries.begin() + static_cast<ptrdiff_t>(first), entries.end(),
                     [](const ListEntry& e) { return e.kind == kKindDirectory; })) {
        entries.resize(first);
        code = kDosOk;
        return true;
    }

    NameEntries(entries, first);
    auto from = entries.begin() + static_cast<ptrdiff_t>(first);
    // A name that would make the DOS path too long cannot be reached.
    entries.erase(std::remove_if(from, entries.end(),
                                 [&](const ListEntry& e) {
                                     return ChildLength(dosLength, root, e.dosName.size()) > kMaxPath;
                                 }),
                  entries.end());
    SortByDosName(entries, first);
    from = entries.begin() + static_cast<ptrdiff_t>(first);
    listing.tildes = std::any_of(from, entries.end(), [](const ListEntry& e) {
        return e.dosName.find('~') != std::string::npos;
    });
    code = kDosOk;
    return true;
}

std::shared_ptr<Listing> BuildListing(int drive, std::string hostDir, size_t dosLength, bool root,
                                      int& code, bool enter, int parentFd, int* keepFd) {
    auto listing = std::make_shared<Listing>();
    if (!FillListing(*listing, drive, std::move(hostDir), dosLength, root, code, enter, parentFd, keepFd,
                     ListingUse::kEverything))
        return nullptr;
    return listing;
}

namespace {

// Reads a host directory and keeps its listing in the cache.
std::shared_ptr<Listing> ReadListing(int drive, const std::string& hostDir, size_t dosLength,
                                     bool root, int& code) {
    std::shared_ptr<Listing> listing = BuildListing(drive, hostDir, dosLength, root, code);
    if (listing) RememberListing(listing);
    return listing;
}

std::shared_ptr<Listing> CachedListing(int drive, const std::string& hostDir) {
    if (drive < 0) return nullptr;
    auto it = gDisk.listings[drive].find(hostDir);
    return it == gDisk.listings[drive].end() ? nullptr : it->second;
}

const ListEntry* LookupName(const Listing& listing, std::string_view given) {
    std::string want = UpperCase(given);
    auto begin = listing.entries.begin() + static_cast<ptrdiff_t>(listing.firstName);
    auto it = std::lower_bound(begin, listing.entries.end(), want,
                               [](const ListEntry& e, const std::string& w) { return e.dosName < w; });
    if (it != listing.entries.end() && it->dosName == want) return &*it;
    return nullptr;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    }
    return true;
}

// A cached listing that no search shares, so it may be changed in place.
Listing& OwnedListing(std::shared_ptr<Listing>& slot) {
    if (slot.use_count() > 1) slot = std::make_shared<Listing>(*slot);
    return *slot;
}

// Our own change of a directory is applied to its cached listing, so a
// loop of renames or erasures does not read the directory again each time.
void NoteEntryRemoved(int drive, const std::string& dirHost, const std::string& dosName) {
    if (drive < 0) return;
    auto it = gDisk.listings[drive].find(dirHost);
    if (it == gDisk.listings[drive].end()) return;
    const ListEntry* entry = LookupName(*it->second, dosName);
    if (!entry) return;
    // Without an alias the entry took part in no clash, and the others
    // keep their names.
    if (PlainDosName(entry->hostName) != entry->dosName) {
        gDisk.listings[drive].erase(it);
        return;
    }
    ptrdiff_t index = entry - it->second->entries.data();
    Listing& owned = OwnedListing(it->second);
    owned.entries.erase(owned.entries.begin() + index);
}

// Finds a DOS name in a host directory: in the cached listing, and once
// more in a fresh read when it is not there (another process may have made
// it).  holder keeps the listing alive.
const ListEntry* FindInDirectory(int drive, const std::string& hostDir, size_t dosLength, bool root,
                                 std::string_view given, std::shared_ptr<Listing>& holder,
                                 int& code, bool rereadOnMiss = true) {
    code = kDosOk;
    holder = CachedListing(drive, hostDir);
    bool fresh = false;
    if (!holder) {
        holder = ReadListing(drive, hostDir, dosLength, root, code);
        if (!holder) return nullptr;
        fresh = true;
    }
    const ListEntry* entry = LookupName(*holder, given);
    if (!entry && !fresh && rereadOnMiss) {
        holder = ReadListing(drive, hostDir, dosLength, root, code);
        if (!holder) return nullptr;
        entry = LookupName(*holder, given);
    }
    return entry;
}

bool IsDirectoryKind(uint8_t kind) { return kind == kKindDirectory; }

// ---------------------------------------------------------------- paths

// Calls take for each component of path between separators; empty ones
// and "." are left out.
template <typename Take>
void ForEachComponent(std::string_view path, std::string_view separators, Take take) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = std::min(path.find_first_of(separators, start), path.size());
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (!part.empty() && part != ".") take(part);
    }
}

// A DOS path taken apart: the first `keep` directories of the drive's
// current path, then the components given (DOS names or names as typed).
struct ParsedPath {
    int drive = 0;
    size_t keep = 0;
    std::vector<std::string> comps;
};

size_t ComponentCount(const ParsedPath& path) { return path.keep + path.comps.size(); }

std::string_view Component(const ParsedPath& path, size_t i) {
    if (i < path.keep) return gDisk.dirs[path.drive].levels[i].dosName;
    return path.comps[i - path.keep];
}

int ParsePath(std::string_view path, ParsedPath& out) {
    out.drive = gDisk.currentDrive;
    out.keep = 0;
    out.comps.clear();
    std::string fromHost;
    if (!path.empty() && path[0] == '/') {
        // A host path: its directories must lie on a drive.
        std::optional<std::string> dos = DosPathOfHost(std::string(path));
        if (!dos) return kPathNotFound;
        fromHost = std::move(*dos);
        path = fromHost;
    }
    if (path.size() >= 2 && path[1] == ':') {
        int drive = DriveOfLetter(path[0]);
        if (drive < 0) return kInvalidDrive;
        out.drive = drive;
        path.remove_prefix(2);
    }
    if (int rc = DriveUsable(out.drive)) return rc;
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if (!absolute) out.keep = DirOf(out.drive).levels.size();
    bool above = false;
    ForEachComponent(path, "\\/", [&](std::string_view part) {
        if (part != "..")
            out.comps.emplace_back(part);
        else if (!out.comps.empty())
            out.comps.pop_back();
        else if (out.keep > 0)
            --out.keep;
        else
            above = true;
    });
    return above ? kPathNotFound : kDosOk;
}

// Host path of the first `count` levels of a drive's current path.
std::string HostPrefix(int drive, const DriveDirectory& dir, size_t count) {
    if (count == dir.levels.size()) return dir.hostPath;
    const std::string& root = DriveAt(drive).root;
    size_t length = root.size();
    for (size_t k = 0; k < count; ++k) length += (k == 0 && root == "/" ? 0 : 1) + dir.levels[k].hostName.size();
    return dir.hostPath.substr(0, length);
}

// The first `count` components resolved as directories: `shared` of them
// taken from the drive's current path, the rest in `added`.
struct Walk {
    size_t shared = 0;
    std::vector<DirLevel> added;
    std::string host;
    size_t dosLength = 3;
};

int WalkDirectories(const ParsedPath& path, size_t count, Walk& walk) {
    DriveDirectory& current = DirOf(path.drive);
    size_t i = std::min(path.keep, count);
    while (i < count && i < current.levels.size() && SameDosName(Component(path, i), current.levels[i].dosName))
        ++i;
    walk.shared = i;
    walk.added.clear();
    walk.dosLength = DosLength(current.levels, i);
    walk.host = HostPrefix(path.drive, current, i);
    for (; i < count; ++i) {
        std::shared_ptr<Listing> holder;
        int code = kDosOk;
        const ListEntry* entry =
            FindInDirectory(path.drive, walk.host, walk.dosLength, i == 0, Component(path, i), holder, code);
        if (!entry || !IsDirectoryKind(entry->kind)) return kPathNotFound;
        walk.dosLength = ChildLength(walk.dosLength, i == 0, entry->dosName.size());
        if (walk.dosLength > kMaxPath) return kPathNotFound;
        walk.host = JoinHost(walk.host, entry->hostName);
        walk.added.push_back({entry->dosName, entry->hostName});
    }
    return kDosOk;
}

int WalkWholePath(std::string_view dosPath, ParsedPath& parsed, Walk& walk) {
    if (int rc = ParsePath(dosPath, parsed)) return rc;
    return WalkDirectories(parsed, ComponentCount(parsed), walk);
}

// ---------------------------------------------------------------- attributes

uint32_t DosStamp(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!gmtime_r(&t, &tm)) return 0x00210000;  // 1 January 1980
    int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
    uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(tm.tm_mon + 1) << 5) |
                    static_cast<uint32_t>(tm.tm_mday);
    uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
                    static_cast<uint32_t>(tm.tm_sec / 2);
    return (date << 16) | time;
}

struct EntryStat {
    bool directory = false;
    bool readOnly = false;
    uint64_t size = 0;
    uint32_t stamp = 0;
};

// Size, stamp and read-only bit of an entry; a link is described by its
// target when that is a file.
bool StatEntry(const std::string& host, bool isLink, EntryStat& out) {
    struct statx stx;
    unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    bool ok = statx(AT_FDCWD, host.c_str(), isLink ? 0 : AT_SYMLINK_NOFOLLOW, mask, &stx) == 0;
    if (ok && isLink && S_ISDIR(stx.stx_mode)) ok = false;
    if (!ok && (!isLink || statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, mask, &stx) != 0))
        return false;
    out.directory = !isLink && S_ISDIR(stx.stx_mode);
    out.readOnly = (stx.stx_mode & S_IWUSR) == 0;
    out.size = out.directory ? 0 : stx.stx_size;
    // A directory's mtime moves with its contents; its birth time does not.
    bool birth = out.directory && (stx.stx_mask & STATX_BTIME) && stx.stx_btime.tv_sec != 0;
    out.stamp = DosStamp(birth ? stx.stx_btime.tv_sec : stx.stx_mtime.tv_sec);
    return true;
}

// The hidden, system and archive bits stored in user.DOSATTRIB ("0x22").
uint8_t StoredAttributes(const std::string& host) {
    char value[64];
    ssize_t n = lgetxattr(host.c_str(), kAttrXattr, value, sizeof value - 1);
    if (n <= 2) return 0;
    value[n] = 0;
    if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    unsigned bits = 0;
    if (std::sscanf(value + 2, "%x", &bits) != 1) return 0;
    return static_cast<uint8_t>(bits & (kAttrHidden | kAttrSystem | kAttrArchive));
}

bool DotName(const ListEntry& e) {
    return (e.kind == kKindFile || e.kind == kKindDirectory || e.kind == kKindLink) &&
           !e.hostName.empty() && e.hostName[0] == '.';
}

std::string EntryHost(const Listing& listing, const ListEntry& e) {
    if (e.kind == kKindDot) return listing.hostDir;
    if (e.kind == kKindDotDot) return ParentOf(listing.hostDir);
    return JoinHost(listing.hostDir, e.hostName);
}

// The attribute byte of an existing entry (stats it).
bool FullAttributes(const std::string& host, bool isLink, bool dotName, uint8_t& attr, EntryStat& st) {
    if (!StatEntry(host, isLink, st)) return false;
    uint8_t stored = StoredAttributes(host);
    attr = st.directory ? kAttrDirectory : kAttrArchive;
    if (st.directory) attr |= stored & kAttrArchive;
    if (st.readOnly) attr |= kAttrReadOnly;
    if (dotName) attr |= kAttrHidden;
    attr |= stored & (kAttrHidden | kAttrSystem);
    return true;
}

void DropListingsUnder(int drive, const std::string& hostDir) {
    if (drive < 0) return;
    auto& listings = gDisk.listings[drive];
    for (auto it = listings.begin(); it != listings.end();) {
        it = PathUnder(it->first, hostDir) ? listings.erase(it) : std::next(it);
    }
}

// The host working directory follows the current directory.
bool ChangeHostDirectory(const DriveDirectory& dir) { return chdir(dir.hostPath.c_str()) == 0; }

// Finds a host name in a host directory, reading it again once when the
// cached listing lacks it (unless told not to).
const ListEntry* FindHostEntry(int drive, const std::string& hostDir, size_t dosLength, bool root,
                               const std::string& name, std::shared_ptr<Listing>& holder, bool rereadOnMiss) {
    int code = kDosOk;
    holder = CachedListing(drive, hostDir);
    bool fresh = !holder;
    if (fresh) holder = ReadListing(drive, hostDir, dosLength, root, code);
    for (int pass = 0; holder && pass < 2; ++pass) {
        for (size_t k = holder->firstName; k < holder->entries.size(); ++k)
            if (holder->entries[k].hostName == name) return &holder->entries[k];
        if (fresh || !rereadOnMiss) break;
        holder = ReadListing(drive, hostDir, dosLength, root, code);
        fresh = true;
    }
    return nullptr;
}

// Host names below a drive root mapped to the DOS view.
struct HostWalk {
    std::vector<DirLevel> levels;
    std::string host;      // host path of the last mapped level
    size_t dosLength = 3;  // length of its DOS path
    bool directory = true; // the last mapped level is a directory
};

// Maps host path components as far as they exist in the DOS view (a
// non-directory only as the last); returns how many were mapped.
size_t MapHostComponents(int drive, const std::vector<std::string>& comps, HostWalk& walk) {
    walk = HostWalk{};
    walk.host = DriveAt(drive).root;
    for (size_t i = 0; i < comps.size() && walk.directory; ++i) {
        std::shared_ptr<Listing> holder;
        const ListEntry* found = FindHostEntry(drive, walk.host, walk.dosLength, i == 0, comps[i], holder, true);
        if (!found) break;
        walk.levels.push_back({found->dosName, found->hostName});
        walk.dosLength = ChildLength(walk.dosLength, i == 0, found->dosName.size());
        walk.host = JoinHost(walk.host, found->hostName);
        walk.directory = found->kind == kKindDirectory;
    }
    return walk.levels.size();
}

// The drive whose root is the longest prefix of an absolute host path, and
// the components below it; -1 when no drive holds it.
int DriveOfHost(const std::string& hostPath, std::vector<std::string>& comps) {
    std::vector<std::string> parts;
    ForEachComponent(hostPath, "/", [&](std::string_view part) {
        if (part != "..")
            parts.emplace_back(part);
        else if (!parts.empty())
            parts.pop_back();
    });
    std::string normal = "/";
    for (size_t i = 0; i < parts.size(); ++i) normal += (i ? "/" : "") + parts[i];
    int best = -1;
    size_t bestLength = 0;
    for (int d = 2; d < kDriveCount; ++d) {
        const DriveInfo& info = DriveAt(d);
        if (!info.mapped) continue;
        const std::string& root = info.root;
        bool inside = root == "/" || PathUnder(normal, root);
        if (inside && (best < 0 || root.size() > bestLength)) {
            best = d;
            bestLength = root.size();
        }
    }
    if (best < 0) return -1;
    const std::string& root = DriveAt(best).root;
    size_t skip = 0;
    if (root != "/")
        for (char c : root) skip += c == '/';
    comps.assign(parts.begin() + static_cast<ptrdiff_t>(std::min(skip, parts.size())), parts.end());
    return best;
}

bool OwnerWritable(const std::string& host) {
    struct stat st;
    return stat(host.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

}  // namespace

// ---------------------------------------------------------------- internal

std::string JoinHost(const std::string& dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string NewHostName(std::string_view dosName) { return AsciiLower(Cp437ToUtf8(dosName)); }

void ForgetCachedListings() { ForgetAllListings(); }

void ForgetDirectories(int drive) {
    if (drive < 0) {
        ForgetAllListings();
        for (DriveDirectory& dir : gDisk.dirs) dir = DriveDirectory{};
        gDisk.currentDrive = 2;
        return;
    }
    if (drive >= kDriveCount) return;
    gDisk.dirs[drive] = DriveDirectory{};
    // Its root may hide a directory of another drive now.
    ForgetAllListings();
}

void NoteEntryAdded(int drive, const std::string& dirHost, const std::string& hostName, bool directory) {
    if (drive < 0) return;
    auto it = gDisk.listings[drive].find(dirHost);
    if (it == gDisk.listings[drive].end()) return;
    std::optional<std::string> dos = PlainDosName(hostName);
    const Listing& listing = *it->second;
    bool clash = !dos || LookupName(listing, *dos);
    for (size_t k = listing.firstName; !clash && listing.tildes && k < listing.entries.size(); ++k)
        clash = SameIgnoringAsciiCase(listing.entries[k].hostName, hostName);
    // A name that may change the DOS names of others: read it all again.
    if (clash) {
        gDisk.listings[drive].erase(it);
        return;
    }
    Listing& owned = OwnedListing(it->second);
    auto begin = owned.entries.begin() + static_cast<ptrdiff_t>(owned.firstName);
    auto at = std::lower_bound(begin, owned.entries.end(), *dos,
                               [](const ListEntry& e, const std::string& w) { return e.dosName < w; });
    owned.entries.insert(at, ListEntry{*dos, hostName, directory ? kKindDirectory : kKindFile});
}

namespace {

bool HoldsListings(int drive) { return drive >= 0 && drive < kDriveCount && !gDisk.listings[drive].empty(); }

}  // namespace

void ForgetListing(int drive, const std::string& dirHost) {
    if (HoldsListings(drive)) gDisk.listings[drive].erase(dirHost);
}

void ForgetListing(int drive, const std::string& parentHost, std::string_view name) {
    if (HoldsListings(drive)) gDisk.listings[drive].erase(JoinHost(parentHost, name));
}

int LocateDirectory(std::string_view dosPath, DirectorySpot& spot) {
    ParsedPath parsed;
    Walk walk;
    if (int rc = WalkWholePath(dosPath, parsed, walk)) return rc;
    spot.drive = parsed.drive;
    spot.host = std::move(walk.host);
    spot.dosLength = walk.dosLength;
    spot.root = walk.shared + walk.added.size() == 0;
    return kDosOk;
}

namespace {

// A host path that lies on no drive: the host alone says what is there.
int ResolveOffDrive(const std::string& path, PathTarget& target) {
    size_t slash = path.rfind('/');
    target.drive = -1;
    target.dirHost = slash == 0 ? "/" : path.substr(0, slash);
    target.hostName = path.substr(slash + 1);
    target.name = UpperCase(Utf8ToCp437(target.hostName));
    target.host = path;
    struct stat st;
    if (stat(target.dirHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    if (target.hostName.empty()) return kPathNotFound;
    target.exists = lstat(path.c_str(), &st) == 0;
    target.isDirectory = target.exists && S_ISDIR(st.st_mode);
    return kDosOk;
}

// A host path ("/home/ann/ztr.cfg"): resolved in the DOS view of its drive
// by host names; a missing last component keeps its host name.
int ResolveHostTarget(const std::string& path, PathTarget& target, bool rereadOnMiss) {
    std::vector<std::string> comps;
    int drive = DriveOfHost(path, comps);
    if (drive < 0) return ResolveOffDrive(path, target);
    target.drive = drive;
    if (comps.empty()) {
        target.dirHost = target.host = DriveAt(drive).root;
        target.exists = target.isDirectory = target.isRoot = true;
        return kDosOk;
    }
    std::string last = comps.back();
    comps.pop_back();
    HostWalk walk;
    if (MapHostComponents(drive, comps, walk) != comps.size() || !walk.directory) return kPathNotFound;
    target.dirHost = walk.host;
    std::shared_ptr<Listing> holder;
    const ListEntry* entry =
        FindHostEntry(drive, walk.host, walk.dosLength, comps.empty(), last, holder, rereadOnMiss);
    if (!holder) return kPathNotFound;
    if (entry) {
        target.exists = true;
        target.isDirectory = IsDirectoryKind(entry->kind);
        target.dosName = target.name = entry->dosName;
    } else {
        target.name = UpperCase(Utf8ToCp437(last));
        if (ChildLength(walk.dosLength, comps.empty(), target.name.size()) > kMaxPath) return kPathNotFound;
    }
    target.hostName = last;
    target.host = JoinHost(walk.host, last);
    return kDosOk;
}

}  // namespace

int ResolveTarget(std::string_view dosPath, PathTarget& target, bool rereadOnMiss) {
    target = PathTarget{};
    if (!dosPath.empty() && dosPath[0] == '/') return ResolveHostTarget(std::string(dosPath), target, rereadOnMiss);
    ParsedPath parsed;
    if (int rc = ParsePath(dosPath, parsed)) return rc;
    target.drive = parsed.drive;
    if (ComponentCount(parsed) == 0) {
        target.dirHost = target.host = DriveAt(parsed.drive).root;
        target.exists = target.isDirectory = target.isRoot = true;
        return kDosOk;
    }
    Walk walk;
    size_t last = ComponentCount(parsed) - 1;
    if (int rc = WalkDirectories(parsed, last, walk)) return rc;
    target.dirHost = walk.host;
    target.name = std::string(Component(parsed, last));
    std::shared_ptr<Listing> holder;
    int code = kDosOk;
    const ListEntry* entry =
        FindInDirectory(parsed.drive, walk.host, walk.dosLength, last == 0, target.name, holder, code, rereadOnMiss);
    if (!holder) return kPathNotFound;
    if (entry) {
        target.exists = true;
        target.isDirectory = IsDirectoryKind(entry->kind);
        target.dosName = entry->dosName;
        target.hostName = entry->hostName;
    } else {
        target.hostName = NewHostName(target.name);
        if (ChildLength(walk.dosLength, last == 0, target.name.size()) > kMaxPath)
            return kPathNotFound;
    }
    target.host = JoinHost(walk.host, target.hostName);
    return kDosOk;
}

int CheckNewName(const PathTarget& target) {
    std::optional<std::string> plain = PlainDosName(target.hostName);
    if (target.name.empty() || !plain) return kPathNotFound;
    std::shared_ptr<Listing> listing = target.drive < 0 ? nullptr : CachedListing(target.drive, target.dirHost);
    if (!listing) return kDosOk;
    bool clash = LookupName(*listing, *plain) != nullptr;
    for (size_t k = listing->firstName; !clash && listing->tildes && k < listing->entries.size(); ++k) {
        const ListEntry& e = listing->entries[k];
        clash = e.dosName == *plain || SameIgnoringAsciiCase(e.hostName, target.hostName);
    }
    if (!clash) return kDosOk;
    // The listing may be older than the disk (another process erased the
    // entry): forget it and ask the directory itself.
    gDisk.listings[target.drive].erase(target.dirHost);
    DIR* dir = opendir(target.dirHost.c_str());
    if (!dir) return kDosOk;
    bool taken = false;
    while (dirent* d = readdir(dir)) {
        if (SameIgnoringAsciiCase(d->d_name, target.hostName)) {
            taken = true;
            break;
        }
    }
    closedir(dir);
    return taken ? kAccessDenied : kDosOk;
}

int CheckWritableDirectory(const PathTarget& target) {
    if (DriveAt(target.drive).readOnly) return kWriteProtected;
    return OwnerWritable(target.dirHost) ? kDosOk : kAccessDenied;
}

// ---------------------------------------------------------------- drives

int GetCurrentDrive() { return gDisk.currentDrive; }

void SelectDrive(int drive) {
    if (!DriveValid(drive)) return;
    gDisk.currentDrive = drive;
    if (drive < 2) return;
    DriveDirectory& dir = DirOf(drive);
    if (!ChangeHostDirectory(dir)) {
        // Its directory went away: back to the root, as after a disk change.
        dir.levels.clear();
        RebuildPaths(drive, dir);
        ChangeHostDirectory(dir);
    }
}

void SetStartDirectoryFromHost() {
    char cwd[PATH_MAX];
    std::vector<std::string> comps;
    int drive = getcwd(cwd, sizeof cwd) ? DriveOfHost(cwd, comps) : -1;
    if (drive < 0) {
        drive = 2;
        comps.clear();
        while (drive < kDriveCount && !DriveAt(drive).mapped) ++drive;
        if (drive == kDriveCount) return;
    }
    DriveDirectory& dir = DirOf(drive);
    HostWalk walk;
    MapHostComponents(drive, comps, walk);
    dir.levels = std::move(walk.levels);
    // Only directories count, and only as deep as a DOS path can reach.
    while (!dir.levels.empty()) {
        RebuildPaths(drive, dir);
        struct stat st;
        if (dir.dosPath.size() <= kMaxPath && stat(dir.hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            break;
        dir.levels.pop_back();
    }
    RebuildPaths(drive, dir);
    gDisk.currentDrive = drive;
    ChangeHostDirectory(dir);
}

// ---------------------------------------------------------------- paths

std::string GetCurrentDirectory() { return GetDriveDirectory(gDisk.currentDrive); }

std::string GetDriveDirectory(int drive) {
    if (DriveUsable(drive) != kDosOk) {
        char letter = drive >= 0 && drive < kDriveCount ? DriveLetter(drive) : '?';
        return std::string(1, letter) + ":\\";
    }
    return DirOf(drive).dosPath;
}

namespace {

// Why a directory that is there cannot be entered: it may not be, which
// is not "gone".
int EntryRefused(int err) { return err == EACCES || err == EPERM ? kAccessDenied : kPathNotFound; }

// Sets the host working directory to a new current directory.
int EnterHostDirectory(const std::string& host) {
    if (chdir(host.c_str()) == 0) return kDosOk;
    return EntryRefused(errno);
}

// Resolves the directory a change to path leads to.
int ResolveChange(std::string_view path, ParsedPath& parsed, Walk& walk) {
    if (path.empty()) return kPathNotFound;
    if (int rc = DiskFault(DiskOp::kChDir)) return rc;
    return WalkWholePath(path, parsed, walk);
}

// The DOS path of a directory resolved from the drive's current one.
std::string DosPathAfter(const DriveDirectory& dir, const Walk& walk) {
    std::string path = dir.dosPath.substr(0, DosLength(dir.levels, walk.shared));
    size_t depth = walk.shared;
    for (const DirLevel& level : walk.added) {
        if (depth++ > 0) path += '\\';
        path += level.dosName;
    }
    return path;
}

}  // namespace

int ChangeDirectory(std::string_view path) {
    ParsedPath parsed;
    Walk walk;
    if (int rc = ResolveChange(path, parsed, walk)) return rc;
    if (int rc = EnterHostDirectory(walk.host)) return rc;
    DriveDirectory& dir = DirOf(parsed.drive);
    dir.dosPath = DosPathAfter(dir, walk);
    dir.levels.resize(walk.shared);
    for (DirLevel& level : walk.added) dir.levels.push_back(std::move(level));
    dir.hostPath = std::move(walk.host);
    gDisk.currentDrive = parsed.drive;
    return kDosOk;
}

int ProbeDirectory(std::string_view path, std::string& dosPath) {
    ParsedPath parsed;
    Walk walk;
    if (int rc = ResolveChange(path, parsed, walk)) return rc;
    // What entering it needs: a directory there, and the right to search
    // it and every directory on the way.
    struct stat st;
    if (stat(walk.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    if (faccessat(AT_FDCWD, walk.host.c_str(), X_OK, AT_EACCESS) != 0) return EntryRefused(errno);
    dosPath = DosPathAfter(DirOf(parsed.drive), walk);
    return kDosOk;
}

int MakeDirectory(std::string_view path) {
    PathTarget t;
    if (int rc = ResolveTarget(path, t, false)) return rc;
    if (t.exists) return kAccessDenied;
    if (int rc = CheckWritableDirectory(t)) return rc;
    if (int rc = CheckNewName(t)) return rc;
    if (int rc = DiskFault(DiskOp::kMakeDir)) return rc;
    if (mkdir(t.host.c_str(), 0777) != 0) return DosCodeFromErrno(errno);
    NoteEntryAdded(t.drive, t.dirHost, t.hostName, true);
    return kDosOk;
}

int RemoveDirectory(std::string_view path) {
    PathTarget t;
    if (int rc = ResolveTarget(path, t)) return rc;
    if (!t.exists || !t.isDirectory) return kPathNotFound;
    if (t.isRoot) return kAccessDenied;
    if (t.drive >= 0 && DirOf(t.drive).hostPath == t.host) return kCurrentDirectory;
    if (int rc = CheckWritableDirectory(t)) return rc;
    if (int rc = DiskFault(DiskOp::kRemoveDir)) return rc;
    if (rmdir(t.host.c_str()) != 0) return DosCodeFromErrno(errno);
    NoteEntryRemoved(t.drive, t.dirHost, t.dosName);
    DropListingsUnder(t.drive, t.host);
    return kDosOk;
}

bool GetEntryStamps(std::string_view dosPath, EntryStamps& stamps) {
    PathTarget t;
    if (ResolveTarget(dosPath, t) != kDosOk || !t.exists) return false;
    struct statx stx;
    if (statx(AT_FDCWD, t.host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MTIME | STATX_CTIME | STATX_BTIME, &stx) != 0)
        return false;
    stamps = StampsOf(stx);
    return true;
}

int64_t Nanoseconds(const struct statx_timestamp& ts) { return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

EntryStamps StampsOf(const struct statx& stx) {
    EntryStamps stamps;
    stamps.made = (stx.stx_mask & STATX_BTIME) ? Nanoseconds(stx.stx_btime) : 0;
    stamps.modified = Nanoseconds(stx.stx_mtime);
    stamps.changed = Nanoseconds(stx.stx_ctime);
    return stamps;
}

bool SetModifiedStamp(std::string_view dosPath, int64_t ns) {
    PathTarget t;
    if (ResolveTarget(dosPath, t) != kDosOk || !t.exists) return false;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    return utimensat(AT_FDCWD, t.host.c_str(), times, 0) == 0;
}

int64_t FileClockNow() {
    // File stamps come from the coarse clock, or a finer one.
    timespec ts;
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int HostPath(std::string_view dosPath, std::string& hostPath) {
    PathTarget t;
    if (int rc = ResolveTarget(dosPath, t)) return rc;
    hostPath = t.host;
    return kDosOk;
}

std::string CurrentHostDirectory() {
    if (DriveUsable(gDisk.currentDrive) != kDosOk) return "";
    return DirOf(gDisk.currentDrive).hostPath;
}

bool CurrentDirectoryHoldsOtherDisk() {
    std::string host = CurrentHostDirectory();
    return !host.empty() && HoldsHiddenDirectory(host);
}

bool OnOtherDisk(std::string_view dosPath) {
    if (dosPath.empty()) {
        const int drive = gDisk.currentDrive;
        return DriveUsable(drive) == kDosOk && HostOnOtherDisk(drive, DirOf(drive).hostPath);
    }
    PathTarget t;
    return ResolveTarget(dosPath, t) == kDosOk && t.exists && t.drive >= 0 && HostOnOtherDisk(t.drive, t.host);
}

bool HoldsOtherDiskBelow(std::string_view dosPath) {
    PathTarget t;
    if (ResolveTarget(dosPath, t) != kDosOk || !t.exists || t.drive < 0) return false;
    return HiddenBelow(t.host);
}

std::optional<std::string> DosPathOfHost(const std::string& hostPath) {
    if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
    std::vector<std::string> comps;
    int drive = DriveOfHost(hostPath, comps);
    if (drive < 0) return std::nullopt;
    HostWalk walk;
    if (MapHostComponents(drive, comps, walk) != comps.size()) return std::nullopt;
    std::string dos = DosPathOf(drive, walk.levels);
    if (dos.size() > kMaxPath) return std::nullopt;
    return dos;
}

std::string JoinDosPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
    return path;
}

void SplitPath(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
    size_t cut = path.find_last_of("\\/:");
    size_t start = cut == std::string_view::npos ? 0 : cut + 1;
    dir = std::string(path.substr(0, start));
    std::string_view rest = path.substr(start);
    size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || rest == "." || rest == "..") {
        name = std::string(rest);
        ext.clear();
    } else {
        name = std::string(rest.substr(0, dot));
        ext = std::string(rest.substr(dot));
    }
}

// ---------------------------------------------------------------- search

// The search's own side of SearchRec.
struct SearchInternals {
    static bool Matches(const Listing& listing, const ListEntry& e, SearchRec& rec) {
        if (e.kind == kKindLabel) {
            if (!(rec.mask & kAttrVolume) || !MatchPattern(rec.pattern, e.dosName)) return false;
            rec.attr = kAttrVolume;
            rec.size = 0;
            rec.time = 0;
            return true;
        }
        if (rec.mask == kAttrVolume) return false;
        bool directory = e.kind == kKindDirectory || e.kind == kKindDot || e.kind == kKindDotDot;
        if (directory && !(rec.mask & kAttrDirectory)) return false;
        if (!MatchPattern(rec.pattern, e.dosName)) return false;
        bool dotName = DotName(e);
        bool special = e.kind == kKindDot || e.kind == kKindDotDot;
        if (dotName && !(rec.mask & kAttrHidden)) return false;

        if (rec.wantDetails) {
            EntryStat st;
            uint8_t attr = 0;
            if (special) {
                if (!StatEntry(EntryHost(listing, e), false, st)) return false;
                attr = kAttrDirectory;
            } else if (!FullAttributes(EntryHost(listing, e), e.kind == kKindLink, dotName, attr, st)) {
                return false;  // gone since the listing was read
            }
            if ((attr & kAttrHidden) && !(rec.mask & kAttrHidden)) return false;
            if ((attr & kAttrSystem) && !(rec.mask & kAttrSystem)) return false;
            rec.attr = attr;
            rec.size = static_cast<uint32_t>(std::min<uint64_t>(st.size, 0xFFFFFFFFu));
            rec.time = st.stamp;
            return true;
        }
        // Without details only the listing is read, unless the mask leaves out
        // entries that only the stored attributes can show.
        uint8_t attr = directory ? kAttrDirectory : 0;
        if (dotName) attr |= kAttrHidden;
        bool needStored = !special && (!(rec.mask & kAttrSystem) || (!dotName && !(rec.mask & kAttrHidden)));
        if (needStored) {
            uint8_t stored = StoredAttributes(EntryHost(listing, e));
            if ((stored & kAttrHidden) && !(rec.mask & kAttrHidden)) return false;
            if ((stored & kAttrSystem) && !(rec.mask & kAttrSystem)) return false;
            attr |= stored & kAttrHidden;
        }
        rec.attr = attr;
        rec.size = 0;
        rec.time = 0;
        return true;
    }

    static int Advance(SearchRec& rec) {
        if (!rec.listing) return kNoMoreFiles;
        const Listing& listing = *rec.listing;
        while (rec.index < listing.entries.size()) {
            const ListEntry& e = listing.entries[rec.index++];
            if (Matches(listing, e, rec)) {
                rec.name = e.dosName;
                return kDosOk;
            }
        }
        rec.listing.reset();
        return kNoMoreFiles;
    }

    static int First(std::string_view pattern, uint8_t mask, SearchRec& rec, bool details);
    static bool HostInfo(const SearchRec& rec, HostFileInfo& info);
    static size_t Position(const SearchRec& rec) { return rec.index - 1; }
    static int At(const SearchRec& search, size_t position, SearchRec& rec);
};

int SearchInternals::First(std::string_view pattern, uint8_t mask, SearchRec& rec, bool details) {
    rec.listing.reset();
    rec.index = 0;
    if (int rc = DiskFault(DiskOp::kFind)) return rc;
    size_t cut = pattern.find_last_of("\\/:");
    std::string_view dirPart = cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1);
    std::string_view namePart = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    ParsedPath parsed;
    Walk walk;
    int drive = gDisk.currentDrive;
    const std::string* host = nullptr;
    size_t dosLength = 0;
    bool root = false;
    if (dirPart.empty()) {
        // In the current directory there is nothing to resolve.
        if (int rc = DriveUsable(drive)) return rc;
        const DriveDirectory& dir = DirOf(drive);
        host = &dir.hostPath;
        dosLength = dir.dosPath.size();
        root = dir.levels.empty();
    } else {
        if (int rc = WalkWholePath(dirPart, parsed, walk)) return rc;
        drive = parsed.drive;
        host = &walk.host;
        dosLength = walk.dosLength;
        root = walk.shared + walk.added.size() == 0;
    }
    int code = kDosOk;
    std::shared_ptr<Listing> listing = BuildListing(drive, *host, dosLength, root, code);
    if (!listing) return code;
    RememberListing(listing);
    if (namePart.empty()) return kNoMoreFiles;
    rec.listing = std::move(listing);
    rec.pattern = std::string(namePart);
    rec.mask = mask;
    rec.wantDetails = details;
    return Advance(rec);
}

int SearchInternals::At(const SearchRec& search, size_t position, SearchRec& rec) {
    rec = search;
    rec.wantDetails = true;
    rec.index = position + 1;
    if (!rec.listing || position >= rec.listing->entries.size()) return kNoMoreFiles;
    const ListEntry& e = rec.listing->entries[position];
    if (!Matches(*rec.listing, e, rec)) return kNoMoreFiles;
    rec.name = e.dosName;
    return kDosOk;
}

int FindFirst(std::string_view pattern, uint8_t mask, SearchRec& rec, bool details) {
    return SearchInternals::First(pattern, mask, rec, details);
}

int FindNext(SearchRec& rec) { return SearchInternals::Advance(rec); }

size_t SearchPosition(const SearchRec& rec) { return SearchInternals::Position(rec); }

int SearchAgainAt(const SearchRec& search, size_t position, SearchRec& rec) {
    return SearchInternals::At(search, position, rec);
}

bool GetHostFileInfo(const SearchRec& rec, HostFileInfo& info) { return SearchInternals::HostInfo(rec, info); }

bool SearchInternals::HostInfo(const SearchRec& rec, HostFileInfo& info) {
    if (!rec.listing || rec.index == 0 || rec.index > rec.listing->entries.size()) return false;
    const ListEntry& e = rec.listing->entries[rec.index - 1];
    if (e.kind != kKindFile && e.kind != kKindLink) return false;
    struct stat st;
    // A link is measured as itself: its target may lie anywhere.
    if (fstatat(AT_FDCWD, EntryHost(*rec.listing, e).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) return false;
    info.size = static_cast<int64_t>(st.st_size);
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    info.links = static_cast<uint64_t>(st.st_nlink);
    return true;
}

// ---------------------------------------------------------------- by name

int EraseFile(std::string_view path) {
    PathTarget t;
    if (int rc = ResolveTarget(path, t)) return rc;
    if (!t.exists) return kFileNotFound;
    if (t.isDirectory) return kAccessDenied;
    if (int rc = CheckWritableDirectory(t)) return rc;
    struct stat st;
    if (lstat(t.host.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        return kAccessDenied;
    if (int rc = DiskFault(DiskOp::kErase)) return rc;
    if (unlink(t.host.c_str()) != 0) return DosCodeFromErrno(errno);
    NoteEntryRemoved(t.drive, t.dirHost, t.dosName);
    return kDosOk;
}

namespace {

// True when the host directory holds an entry named like hostName, a-z and
// A-Z taken as the same.
bool HostNameTakenIgnoringCase(const std::string& dirHost, std::string_view hostName) {
    DIR* dir = opendir(dirHost.c_str());
    if (!dir) return false;
    bool taken = false;
    while (dirent* d = readdir(dir)) {
        if (SameIgnoringAsciiCase(d->d_name, hostName)) {
            taken = true;
            break;
        }
    }
    closedir(dir);
    return taken;
}

// The drive's current path now lies at newHostPath: its levels are mapped
// again from there (the root when that fails).
void FollowMovedDirectory(int drive, DriveDirectory& dir, const std::string& newHostPath) {
    std::vector<std::string> comps;
    HostWalk walk;
    if (DriveOfHost(newHostPath, comps) == drive && MapHostComponents(drive, comps, walk) == comps.size())
        dir.levels = std::move(walk.levels);
    else
        dir.levels.clear();
    RebuildPaths(drive, dir);
}

}  // namespace

int RenameEntry(std::string_view from, std::string_view to) {
    PathTarget source, dest;
    if (int rc = ResolveTarget(from, source)) return rc;
    if (!source.exists) return kFileNotFound;
    if (source.isRoot) return kAccessDenied;
    if (int rc = ResolveTarget(to, dest, false)) return rc;
    if (dest.drive != source.drive) return kNotSameDevice;
    if (dest.isRoot) return kAccessDenied;
    // Renaming an entry to the DOS name it already has changes nothing.
    if (dest.exists && dest.host == source.host) return kDosOk;
    if (dest.exists) return kAccessDenied;
    // A directory may move to another parent on its drive (one file system),
    // but never into itself or below itself.
    const bool reparented = source.isDirectory && dest.dirHost != source.dirHost;
    if (reparented && PathUnder(dest.dirHost, source.host))
        return kAccessDenied;
    if (int rc = CheckWritableDirectory(source)) return rc;
    if (int rc = CheckWritableDirectory(dest)) return rc;
    // Moved under its own DOS name, an entry keeps its host name: an alias
    // is no new name to check.
    const bool ownName = SameDosName(dest.name, source.dosName);
    if (!ownName || PlainDosName(source.hostName))
        if (int rc = CheckNewName(dest)) return rc;
    std::string newHost = dest.host;
    if (ownName) newHost = JoinHost(dest.dirHost, source.hostName);
    if (dest.dirHost != source.dirHost && newHost != dest.host &&
        HostNameTakenIgnoringCase(dest.dirHost, source.hostName))
        return kAccessDenied;
    if (int fault = DiskFault(DiskOp::kRename)) return fault;
    int rc = kDosOk;
    if (renameat2(AT_FDCWD, source.host.c_str(), AT_FDCWD, newHost.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) {
            struct stat st;
            if (lstat(newHost.c_str(), &st) == 0)
                rc = kAccessDenied;
            else if (rename(source.host.c_str(), newHost.c_str()) != 0)
                rc = DosCodeFromErrno(errno);
        } else {
            rc = DosCodeFromErrno(errno);
        }
    }
    if (rc != kDosOk) return rc;
    NoteEntryRemoved(source.drive, source.dirHost, source.dosName);
    NoteEntryAdded(dest.drive, dest.dirHost, newHost.substr(newHost.rfind('/') + 1), source.isDirectory);
    if (source.isDirectory && source.drive >= 0) {
        DropListingsUnder(source.drive, source.host);
        // A drive whose current path runs through the directory follows it.
        DriveDirectory& dir = DirOf(source.drive);
        if (reparented && PathUnder(dir.hostPath, source.host)) {
            FollowMovedDirectory(source.drive, dir, newHost + dir.hostPath.substr(source.host.size()));
        } else if (PathUnder(dir.hostPath, source.host)) {
            size_t depth = 0;
            std::string host = DriveAt(source.drive).root;
            while (depth < dir.levels.size() && host != source.host)
                host = JoinHost(host, dir.levels[depth++].hostName);
            if (depth > 0 && host == source.host) {
                std::string newName = newHost.substr(newHost.rfind('/') + 1);
                dir.levels[depth - 1] = {PlainDosName(newName).value_or(UpperCase(dest.name)), newName};
                RebuildPaths(source.drive, dir);
            }
        }
    }
    return rc;
}

int GetAttributes(std::string_view path, uint8_t& attr) {
    PathTarget t;
    if (int rc = ResolveTarget(path, t)) return rc;
    if (!t.exists) return kFileNotFound;
    if (t.isRoot) {
        attr = kAttrDirectory;
        return kDosOk;
    }
    struct stat st;
    bool isLink = lstat(t.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    EntryStat es;
    if (!FullAttributes(t.host, isLink, t.hostName[0] == '.', attr, es)) return kFileNotFound;
    return kDosOk;
}

int SetAttributes(std::string_view path, uint8_t attr) {
    PathTarget t;
    if (int rc = ResolveTarget(path, t)) return rc;
    if (!t.exists) return kFileNotFound;
    if (t.isRoot) return kAccessDenied;
    if (DriveAt(t.drive).readOnly) return kWriteProtected;
    struct stat st;
    if (lstat(t.host.c_str(), &st) != 0) return DosCodeFromErrno(errno);
    if (int rc = DiskFault(DiskOp::kSetAttr)) return rc;
    if (!S_ISLNK(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        mode_t wanted = (attr & kAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
        if (wanted != mode && chmod(t.host.c_str(), wanted) != 0) return DosCodeFromErrno(errno);
    }
    // Where the file system keeps no extended attributes the bits are lost.
    if (attr & (kAttrHidden | kAttrSystem)) {
        char value[8];
        std::snprintf(value, sizeof value, "0x%02X", attr & (kAttrHidden | kAttrSystem | kAttrArchive));
        lsetxattr(t.host.c_str(), kAttrXattr, value, std::char_traits<char>::length(value), 0);
    } else {
        lremovexattr(t.host.c_str(), kAttrXattr);
    }
    return kDosOk;
}
