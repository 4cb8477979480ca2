// Drive letters: the table of host directories that stand for disks, the
// mount points hidden inside them, and their free space.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr int kDriveCount = 26;
constexpr size_t kMaxLabel = 11;

struct DriveTable {
    DriveInfo drives[kDriveCount];
    std::vector<std::string> mountPoints;
    bool mountsKnown = false;
    bool mountsForTest = false;  // a test's table: never read again
    // /proc/self/mounts held open: poll tells when the table has changed.
    int mountsFd = -1;
    // Mount points and drive roots, and the directories that hold them.
    std::unordered_set<std::string> hidden;
    std::unordered_set<std::string> hiddenParents;
    size_t longestHiddenParent = 0;  // a longer path holds none
    bool hiddenKnown = false;
};

DriveTable gTable;

// The user's own files, as the environment names them.
struct UserFiles {
    std::string dataHost;      // default data directory; empty: none
    std::string dataDos;       // its DOS path, as it is or will be once made
    int dataDrive = -1;        // the drive of its own, when it needs one
    std::string settingsHost;  // per-user ztr.cfg; empty: none
};

UserFiles gUser;

constexpr const char* kDataDriveLabel = "ZTRDATA";

const DriveInfo kNoDrive{};

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host path without a trailing slash, symbolic links resolved when the
// directory exists.
std::string CanonicalRoot(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    std::string root = path;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Undoes the octal escapes (\040 for a blank) of /proc/self/mounts.
std::string UnescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                if (c < '0' || c > '7') octal = false;
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

struct MountEntry {
    std::string source;
    std::string point;
    std::string type;
};

std::vector<MountEntry> ReadMounts() {
    std::vector<MountEntry> mounts;
    std::ifstream in("/proc/self/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MountEntry m;
        if (!(fields >> m.source >> m.point >> m.type)) continue;
        m.source = UnescapeMountField(m.source);
        m.point = UnescapeMountField(m.point);
        mounts.push_back(m);
    }
    return mounts;
}

const std::vector<std::string>& MountPoints() {
    if (!gTable.mountsKnown) {
        // Opened before the read, so a change after it shows in the next poll.
        if (gTable.mountsFd < 0) gTable.mountsFd = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
        if (gTable.mountsFd >= 0) {
            pollfd table{gTable.mountsFd, POLLPRI, 0};
            poll(&table, 1, 0);  // what changed before this read is in it
        }
        gTable.mountPoints.clear();
        for (const MountEntry& m : ReadMounts()) gTable.mountPoints.push_back(m.point);
        gTable.mountsKnown = true;
    }
    return gTable.mountPoints;
}

void BuildHiddenSets() {
    gTable.hidden.clear();
    gTable.hiddenParents.clear();
    gTable.longestHiddenParent = 0;
    auto add = [](const std::string& path) {
        if (path.empty() || path == "/" || path[0] != '/') return;
        gTable.hidden.insert(path);
        const std::string parent = ParentOf(path);
        gTable.longestHiddenParent = std::max(gTable.longestHiddenParent, parent.size());
        gTable.hiddenParents.insert(parent);
    };
    for (const std::string& point : MountPoints()) add(point);
    for (const DriveInfo& d : gTable.drives)
        if (d.mapped) add(d.root);
    gTable.hiddenKnown = true;
}

// Host file systems that are no disk of the user's.
bool PseudoFileSystem(const std::string& type) {
    static const char* const kPseudo[] = {
        "proc",     "sysfs",      "cgroup",    "cgroup2",  "devpts",    "tracefs",
        "squashfs", "devtmpfs",   "tmpfs",     "ramfs",    "securityfs", "debugfs",
        "pstore",   "bpf",        "mqueue",    "hugetlbfs", "fusectl",  "configfs",
        "autofs",   "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",    "overlay",
        "selinuxfs", "fuse.lxcfs", "fuse.gvfsd-fuse", "fuse.portal",
    };
    for (const char* pseudo : kPseudo)
        if (type == pseudo) return true;
    return false;
}

bool RealDisk(const MountEntry& m) {
    if (PseudoFileSystem(m.type)) return false;
    static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "9p",
                                           "drvfs", "virtiofs", "fuse.sshfs"};
    if (m.source.starts_with("/dev/")) return true;
    for (const char* net : kNetwork)
        if (m.type == net) return true;
    return false;
}

bool UnderSystemTree(const std::string& point) {
    for (const char* top : {"/proc", "/sys", "/dev"})
        if (PathUnder(point, top)) return true;
    return false;
}

// Each mapped drive's root, held open so directories below it are opened
// relative to it (-1: not open).
int gRootFds[kDriveCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void CloseRootFd(int index) {
    if (gRootFds[index] >= 0) close(gRootFds[index]);
    gRootFds[index] = -1;
}

void MapDriveEntry(int index, const std::string& root, bool readOnly, const std::string& label) {
    CloseRootFd(index);
    gRootFds[index] = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    DriveInfo& d = gTable.drives[index];
    d.mapped = true;
    d.root = root;
    d.readOnly = readOnly;
    d.label = label.substr(0, std::min(label.size(), kMaxLabel));
    gTable.hiddenKnown = false;
}

// An environment variable that holds an absolute path, else empty.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : "";
}

// An absolute host path with its existing part's links resolved; the
// missing rest follows as given.
std::string CanonicalPath(const std::string& path) {
    std::string existing = path;
    std::vector<std::string> missing;
    char resolved[PATH_MAX];
    while (!realpath(existing.c_str(), resolved)) {
        if (existing == "/") return path;
        missing.push_back(existing.substr(existing.rfind('/') + 1));
        existing = ParentOf(existing);
    }
    std::string out = resolved;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (it->empty() || *it == ".") continue;
        if (*it == "..")
            out = ParentOf(out);
        else
            out = JoinHost(out, *it);
    }
    return out;
}

// The nearest existing directory at or above a host path, with the first
// missing path below it (empty when the path exists); false when a
// non-directory is in the way.
bool NearestExisting(const std::string& path, std::string& existing, std::string& firstMissing) {
    existing = path;
    firstMissing.clear();
    struct stat st;
    while (lstat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT || existing == "/") return false;
        firstMissing = existing;
        existing = ParentOf(existing);
    }
    return S_ISDIR(st.st_mode);
}

// The DOS path a host directory has, or will have once its missing part is
// made (each missing name as the directory search would name it alone);
// empty when no drive reaches it.
std::string FutureDosPath(const std::string& host) {
    std::string existing, firstMissing;
    if (!NearestExisting(host, existing, firstMissing)) return "";
    std::optional<std::string> dos = DosPathOfHost(existing);
    if (!dos) return "";
    std::string path = *dos;
    size_t start = existing == "/" ? 1 : existing.size() + 1;
    while (start < host.size()) {
        size_t end = std::min(host.find('/', start), host.size());
        path = JoinDosPath(path, MakeDosNames({host.substr(start, end - start)})[0]);
        start = end + 1;
    }
    return path.size() <= 255 ? path : "";
}

// True when the missing part of a host directory may be made: the nearest
// existing directory takes new entries, by the rules of the drive it lies
// on and by the host's.
bool CanMakeDirectories(const std::string& host) {
    std::string existing, firstMissing;
    if (!NearestExisting(host, existing, firstMissing)) return false;
    if (firstMissing.empty()) return true;
    PathTarget t;
    if (ResolveTarget(firstMissing, t, false) == kDosOk && t.drive >= 0 && CheckWritableDirectory(t) != kDosOk)
        return false;
    return faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

void MapDataDrive() {
    MapDriveEntry(gUser.dataDrive, gUser.dataHost, false, kDataDriveLabel);
    ForgetDirectories(gUser.dataDrive);
}

// The data directory is reachable as a DOS path whatever the table says:
// inside the drive that holds it, else as the root of the highest free
// letter, mapped once the directory exists.
void PlaceDataDirectory() {
    gUser.dataDrive = -1;
    gUser.dataDos.clear();
    if (gUser.dataHost.empty()) return;
    gUser.dataDos = FutureDosPath(gUser.dataHost);
    if (!gUser.dataDos.empty()) return;
    for (int d = kDriveCount - 1; d >= 2; --d) {
        if (gTable.drives[d].mapped) continue;
        gUser.dataDrive = d;
        gUser.dataDos = std::string(1, static_cast<char>('A' + d)) + ":\\";
        if (IsDirectory(gUser.dataHost)) MapDataDrive();
        return;
    }
}

// The data directory is there: its own drive, if it has one, is mapped.
bool DataDirectoryThere() {
    if (gUser.dataHost.empty() || !IsDirectory(gUser.dataHost)) return false;
    if (gUser.dataDrive >= 0 && !gTable.drives[gUser.dataDrive].mapped) MapDataDrive();
    return true;
}

void ReadUserFiles() {
    std::string home = AbsoluteVariable("HOME");
    // HOME=/nonexistent means no home: nothing is made there.
    if (!IsDirectory(home)) home.clear();
    std::string data = AbsoluteVariable("XDG_DATA_HOME");
    if (data.empty() && !home.empty()) data = JoinHost(home, ".local/share");
    std::string config = AbsoluteVariable("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = JoinHost(home, ".config");
    gUser.dataHost = data.empty() ? "" : CanonicalPath(JoinHost(data, "ztr"));
    gUser.settingsHost = config.empty() ? "" : JoinHost(config, "ztr/ztr.cfg");
    PlaceDataDirectory();
}

void SetUpDefaultDrives() {
    struct Candidate {
        std::string root;
        bool readOnly;
    };
    std::vector<Candidate> candidates;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/' && IsDirectory(home))
        candidates.push_back({CanonicalRoot(home), false});
    candidates.push_back({"/", true});

    std::vector<MountEntry> disks;
    std::vector<std::string> devices;
    std::vector<MountEntry> mounts = ReadMounts();
    std::stable_sort(mounts.begin(), mounts.end(),
                     [](const MountEntry& a, const MountEntry& b) { return a.point < b.point; });
    for (const MountEntry& m : mounts) {
        if (m.point == "/") devices.push_back(m.source);
    }
    for (const MountEntry& m : mounts) {
        if (m.point == "/" || !RealDisk(m) || UnderSystemTree(m.point)) continue;
        if (std::find(devices.begin(), devices.end(), m.source) != devices.end()) continue;
        if (!IsDirectory(m.point)) continue;  // a file bound over another
        devices.push_back(m.source);
        candidates.push_back({m.point, false});
    }

    int letter = 2;
    std::vector<std::string> roots;
    for (const Candidate& c : candidates) {
        if (letter >= kDriveCount) break;
        if (std::find(roots.begin(), roots.end(), c.root) != roots.end()) continue;
        roots.push_back(c.root);
        MapDriveEntry(letter++, c.root, c.readOnly, "");
    }
}

// Control characters shown as \xNN: an entry with a line end in it still
// gives a message of one line.
std::string OneLine(std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 32 && b != 127) {
            out += c;
            continue;
        }
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Parses one "L=/root[:ro][,label=NAME]" entry; returns the problem, or ""
// when the entry is good.
std::string ParseDriveEntry(const std::string& entry, bool (&seen)[kDriveCount]) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) return "no \"=\" between drive letter and root";
    std::string letter = Trim(std::string_view(entry).substr(0, eq));
    if (letter.size() != 1) return "unknown drive letter (use C to Z)";
    int index = DriveOfLetter(letter[0]);
    if (index < 2) return "unknown drive letter (use C to Z)";
    if (seen[index]) return "drive letter given twice";

    std::vector<std::string> parts;
    std::string rest = entry.substr(eq + 1);
    size_t start = 0;
    for (;;) {
        size_t comma = rest.find(',', start);
        parts.push_back(Trim(std::string_view(rest).substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    bool readOnly = false;
    std::string label;
    std::string root = parts[0];
    if (root.ends_with(":ro")) {
        readOnly = true;
        root.resize(root.size() - 3);
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string option = parts[i];
        if (i + 1 == parts.size() && option.ends_with(":ro")) {
            readOnly = true;
            option.resize(option.size() - 3);
        }
        if (option == "ro") {
            readOnly = true;
        } else if (option.starts_with("label=")) {
            bool ok = false;
            label = UpperCase(Utf8ToCp437(option.substr(6), &ok));
            if (!ok) return "label has characters code page 437 lacks";
            if (label.empty()) return "empty label";
            if (label.size() > kMaxLabel) return "label longer than 11 characters";
        } else {
            return "unknown option \"" + option + "\"";
        }
    }
    if (root.empty()) return "missing root";
    if (root[0] != '/') return "root is not an absolute path";
    if (!IsDirectory(root)) return "root is not an existing directory";
    seen[index] = true;
    MapDriveEntry(index, CanonicalRoot(root), readOnly, label);
    return "";
}

}  // namespace

bool SetUpDrives(const char* ztrDrives, std::string& error) {
    EndWalkAside();  // it reads the drive table
    ResetDrives();
    error.clear();
    if (!ztrDrives || Trim(ztrDrives).empty()) {
        SetUpDefaultDrives();
        ReadUserFiles();
        return true;
    }
    bool seen[kDriveCount] = {};
    std::string_view all(ztrDrives);
    size_t start = 0;
    for (;;) {
        size_t semi = all.find(';', start);
        std::string entry = Trim(all.substr(start, semi - start));
        if (!entry.empty()) {
            std::string problem = ParseDriveEntry(entry, seen);
            if (!problem.empty()) {
                ResetDrives();
                error = OneLine("ZTR_DRIVES: bad entry \"" + entry + "\": " + problem);
                return false;
            }
        }
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    bool any = false;
    for (const DriveInfo& d : gTable.drives) any = any || d.mapped;
    if (!any) {
        error = OneLine("ZTR_DRIVES: no drive in \"" + std::string(all) + "\"");
        return false;
    }
    ReadUserFiles();
    return true;
}

void MapDrive(char letter, const std::string& hostRoot, bool readOnly, const std::string& label) {
    EndWalkAside();  // it reads the drive table
    int index = DriveOfLetter(letter);
    if (index < 2 || index >= kDriveCount) return;
    MapDriveEntry(index, CanonicalRoot(hostRoot), readOnly, label);
    ForgetDirectories(index);
}

void ResetDrives() {
    EndWalkAside();  // it reads the drive table
    for (int i = 0; i < kDriveCount; ++i) CloseRootFd(i);
    for (DriveInfo& d : gTable.drives) d = DriveInfo{};
    gUser = UserFiles{};
    gTable.mountsKnown = false;
    gTable.mountsForTest = false;
    gTable.hiddenKnown = false;
    ForgetDirectories(-1);
}

void SetMountPointsForTest(const std::vector<std::string>& mountPoints) {
    EndWalkAside();  // it reads the drive table
    gTable.mountPoints = mountPoints;
    gTable.mountsKnown = true;
    gTable.mountsForTest = true;
    gTable.hiddenKnown = false;
    ForgetDirectories(-1);
}

bool HoldsHiddenDirectory(const std::string& hostDir) {
    if (!gTable.hiddenKnown) BuildHiddenSets();
    return hostDir.size() <= gTable.longestHiddenParent && gTable.hiddenParents.count(hostDir) != 0;
}

void KnowMountPoints() {
    if (!gTable.hiddenKnown) BuildHiddenSets();
}

bool HiddenDirectory(const std::string& hostPath) {
    if (!gTable.hiddenKnown) BuildHiddenSets();
    return gTable.hidden.count(hostPath) != 0;
}

void NoticeMountChanges() {
    if (!gTable.mountsKnown || gTable.mountsForTest || gTable.mountsFd < 0) return;
    pollfd table{gTable.mountsFd, POLLPRI, 0};
    if (poll(&table, 1, 0) <= 0 || !(table.revents & (POLLPRI | POLLERR))) return;
    // A walk aside reads the mount points: it ends before they change.
    EndWalkAside();
    gTable.mountsKnown = false;
    gTable.hiddenKnown = false;
    // A cached listing may show a directory that is a mount point now.
    ForgetCachedListings();
}

bool HostOnOtherDisk(int drive, const std::string& hostPath) {
    const DriveInfo& d = DriveAt(drive);
    if (!d.mapped) return false;
    const std::string& root = d.root;
    if (hostPath != root) {
        if (root != "/" && !PathUnder(hostPath, root)) return true;
        // A directory on the way down from the root is another disk's.
        for (std::string path = hostPath; path.size() > root.size(); path = ParentOf(path))
            if (HiddenDirectory(path)) return true;
    }
    struct stat here, top;
    const int rootFd = DriveRootFd(drive);
    if (stat(hostPath.c_str(), &here) != 0) return false;
    if (rootFd >= 0 ? fstat(rootFd, &top) != 0 : stat(root.c_str(), &top) != 0) return false;
    return here.st_dev != top.st_dev;
}

std::string HiddenInside(const std::string& root) {
    if (!gTable.hiddenKnown) BuildHiddenSets();
    std::vector<std::string> inside;
    for (const std::string& hidden : gTable.hidden)
        if (hidden != root && PathUnder(hidden, root == "/" ? "" : root)) inside.push_back(hidden);
    std::sort(inside.begin(), inside.end());
    std::string joined;
    for (const std::string& path : inside) joined.append(path).push_back('\n');
    return joined;
}

std::string CacheDirectory() {
    std::string cache = AbsoluteVariable("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = AbsoluteVariable("HOME");
        if (!IsDirectory(home)) return {};
        cache = JoinHost(home, ".cache");
    }
    return JoinHost(cache, "ztr");
}

bool HiddenBelow(const std::string& hostPath) {
    if (!gTable.hiddenKnown) BuildHiddenSets();
    if (hostPath.size() > gTable.longestHiddenParent) return false;
    const std::string prefix = hostPath == "/" ? hostPath : hostPath + "/";
    for (const std::string& hidden : gTable.hidden)
        if (hidden.size() > prefix.size() && hidden.starts_with(prefix)) return true;
    return false;
}

int DriveRootFd(int drive) { return drive >= 0 && drive < kDriveCount ? gRootFds[drive] : -1; }

const DriveInfo& DriveAt(int drive) {
    if (drive < 0 || drive >= kDriveCount) return kNoDrive;
    return gTable.drives[drive];
}

bool DriveValid(int drive) {
    if (drive == 0 || drive == 1) return true;
    const DriveInfo& d = DriveAt(drive);
    return d.mapped && IsDirectory(d.root);
}

int FloppyCount() { return 0; }

int64_t DiskFree(int drive) {
    struct statvfs vfs;
    if (drive < 2 || !DriveValid(drive) || statvfs(DriveAt(drive).root.c_str(), &vfs) != 0)
        return -1;
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t DiskSize(int drive) {
    struct statvfs vfs;
    if (drive < 2 || !DriveValid(drive) || statvfs(DriveAt(drive).root.c_str(), &vfs) != 0)
        return -1;
    return static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
}

bool ClusterInfo(int drive, int& sectorsPerCluster, int& bytesPerSector) {
    struct statvfs vfs;
    if (drive < 2 || !DriveValid(drive) || statvfs(DriveAt(drive).root.c_str(), &vfs) != 0)
        return false;
    unsigned long frsize = vfs.f_frsize ? vfs.f_frsize : 4096;
    if (frsize % 512 == 0) {
        sectorsPerCluster = static_cast<int>(frsize / 512);
        bytesPerSector = 512;
    } else {
        sectorsPerCluster = 1;
        bytesPerSector = static_cast<int>(std::min<unsigned long>(frsize, INT_MAX));
    }
    return true;
}

// ---------------------------------------------------------------- the user's files

std::string DefaultDataDirectory() {
    if (gUser.dataDos.empty()) return "";
    return DataDirectoryThere() || CanMakeDirectories(gUser.dataHost) ? gUser.dataDos : "";
}

bool DefaultDataDirectoryExists() { return DataDirectoryThere(); }

int MakeDefaultDataDirectory() {
    if (gUser.dataDos.empty()) return kPathNotFound;
    if (DataDirectoryThere()) return kDosOk;
    if (int rc = MakeHostDirectories(gUser.dataHost)) return rc;
    // Names made now may read otherwise than foreseen (a clash of case).
    if (gUser.dataDrive < 0) gUser.dataDos = DosPathOfHost(gUser.dataHost).value_or(gUser.dataDos);
    return DataDirectoryThere() ? kDosOk : kPathNotFound;
}

int DataDrive() { return gUser.dataDrive; }

const std::string& UserSettingsPath() { return gUser.settingsHost; }

void SetUserFilesForTest(const std::string& dataDirectory, const std::string& settingsFile) {
    gUser = UserFiles{};
    gUser.dataHost = dataDirectory.empty() ? "" : CanonicalPath(dataDirectory);
    gUser.settingsHost = settingsFile;
    PlaceDataDirectory();
}

int MakeHostDirectories(const std::string& hostDir) {
    if (hostDir.empty() || hostDir[0] != '/') return kPathNotFound;
    std::vector<std::string> missing;  // the deepest first
    std::string existing = CanonicalPath(hostDir);
    struct stat st;
    while (stat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT || existing == "/") return DosCodeFromErrno(errno);
        missing.push_back(existing);
        existing = ParentOf(existing);
    }
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // On a drive its rules hold; off every drive the host decides.
        PathTarget t;
        const bool onDrive = ResolveTarget(*it, t, false) == kDosOk && t.drive >= 0;
        if (onDrive)
            if (int rc = CheckWritableDirectory(t)) return rc;
        if (int rc = DiskFault(DiskOp::kMakeDir)) return rc;
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return DosCodeFromErrno(errno);
        if (onDrive) NoteEntryAdded(t.drive, t.dirHost, t.hostName, true);
    }
    return kDosOk;
}
