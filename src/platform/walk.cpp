// The walk below a directory: the main thread goes down the tree in the
// order of the DOS names and tells a sink what it meets, while helper
// threads read the listings of the directories it will go into next.
//
// Every directory of a walk has a key: the entry indices of its
// ancestors' listings from the walk's top down.  The walk goes into
// directories in key order, so the helpers read the directory of the
// lowest key they know of next, and skip what the walk has passed.
//
// Each listing that holds subdirectories carries one hand-over place per
// entry, and its directory stays open while some subdirectory is still to
// be opened from it.  Whoever claims a place first reads that directory
// (a helper, or the walk when it gets there first), so a directory is
// never read twice and the walk never waits for one nobody reads.
//
// A walk that asks for it is also told the status of each file of each
// listing, read by whoever reads the listing: the helpers, mostly.
//
// A walk that does not is told no files, so a directory without
// subdirectories is never opened where the file system counts them: the
// status of each subdirectory is read with its parent's listing, and a
// directory whose link count is 2 holds none.  Most directories are such
// leaves, and their status costs far less than a listing.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// A lock that never sleeps: it is held only for a few map operations, and
// a thread put to sleep on it wakes up late, besides what waking it costs
// the one that lets go.  A holder that lost its processor gets it back
// from those that wait, as they yield theirs.
struct SpinLock {
    std::atomic<bool> held{false};
    void lock() {
        for (int spin = 0;; ++spin) {
            if (!held.load(std::memory_order_relaxed) && !held.exchange(true, std::memory_order_acquire)) return;
            if (spin < 64)
                Pause();
            else
                sched_yield();
        }
    }
    void unlock() { held.store(false, std::memory_order_release); }
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
};

using WalkKey = std::vector<uint32_t>;

constexpr int kMaxHelpers = 15;
// Listings read ahead and not yet gone into, per helper: enough that the
// helpers stay well ahead of the walk (with a smaller store they keep
// pausing for room, and the walk catches up and reads a fifth of the
// directories itself), and bounded on any tree.
constexpr int kAheadPerHelper = 4096;
// Directories a helper takes at a time, so the lock is taken seldom.
constexpr size_t kJobsAtATime = 4;
// Directories held open at most for their subdirectories to open from.
constexpr int kMaxOpenDirectories = 128;
// The walk tells the helpers where it is after this many directories.
constexpr int kDirectoriesPerPosition = 64;
// Passed listings that wake an idle helper to free them: near the end of
// a walk the helpers have read everything, and what the walk passes then
// would otherwise be freed by the walk itself once it is done.
constexpr size_t kPassedToFree = 256;
std::atomic<size_t> gPassedToFree{kPassedToFree};  // set by tests while helpers wait

enum PlaceState : uint8_t { kFree, kReading, kTaken, kRead, kFailed };

struct WalkDir;

// Where one subdirectory's listing is handed over.
struct Place {
    std::atomic<uint8_t> state{kFree};
    std::shared_ptr<WalkDir> dir;  // set before state turns kRead
};

// One listing read ahead fewer: gone into, or dropped.
void LeaveAhead();

// Directories held open so that their subdirectories open from them: few
// at a time, since the helpers take subdirectories in walk order.
std::atomic<int> gOpenDirectories{0};
int gOpenDirectoryLimit = 0;  // set as a walk begins

// A subdirectory's status, read by name with its parent's listing.
struct SubdirectoryStatus {
    bool known = false;  // read, a directory on the drive's device
    bool leaf = false;   // it holds no subdirectory: it need not be read
    uint64_t inode = 0;
    EntryStamps stamps;
};

// A listing read for the walk, with what the walk and the helpers need to
// go on below it: one allocation for both.
struct WalkDir {
    Listing listing;
    WalkKey key;
    size_t dosLength = 0;
    bool root = false;
    std::unique_ptr<Place[]> places;   // by entry index
    // The entry indices of its subdirectories, in order: the walk steps
    // through these, not through all its files.
    std::vector<uint32_t> subdirectories;
    // By position in subdirectories, where the leaves are known.
    std::vector<SubdirectoryStatus> subdirectoryStatus;
    // Where the leaves are known: the subdirectories but those, in order.
    std::vector<uint32_t> inner;
    // The subdirectories to be read, in order; the helpers step through
    // these.
    const std::vector<uint32_t>& ToRead() const { return subdirectoryStatus.empty() ? subdirectories : inner; }
    // For a walk that asks for them: the status of its files, by entry
    // index from listing.firstName on.
    std::vector<WalkEntry> files;
    // On the device of the drive's root; the subdirectories of one that is
    // not are left to the walk's sink, not read ahead.
    bool ownDisk = true;
    std::atomic<bool> counted{false};  // it counts as read ahead
    // The directory, open while some subdirectory is still to be opened
    // from it (-1: not held); each open of one settles it.
    std::atomic<int> fd{-1};
    std::atomic<int> unsettled{0};
    ~WalkDir() {
        if (counted.load()) LeaveAhead();
        Close();
    }
    void Close() {
        int was = fd.exchange(-1);
        if (was < 0) return;
        close(was);
        gOpenDirectories.fetch_sub(1);
    }
    // A subdirectory was opened (or never will be, by whoever claimed it).
    void Settle() {
        if (unsettled.fetch_sub(1) == 1) Close();
    }
};

WalkKey ChildKey(const WalkKey& key, size_t index) {
    WalkKey child;
    child.reserve(key.size() + 1);
    child = key;
    child.push_back(static_cast<uint32_t>(index));
    return child;
}

// What the readers of a walk's listings need to know.
struct FileStatus {
    bool wanted = false;      // the status of files
    bool leavesKnown = false; // a link count of 2 tells a leaf
    bool rootKnown = false;
    uint64_t rootDevice = 0;  // the device of the drive's root
};

// The file systems whose directories count their subdirectories in their
// link count (2 and one for each), always; others may say 1 or 2 whatever
// a directory holds.  Tests may say either way.
int gLeafCounts = -1;  // -1: by the file system

bool LinkCountsSubdirectories(int rootFd) {
    if (gLeafCounts >= 0) return gLeafCounts == 1;
    struct statfs fs;
    if (rootFd < 0 || fstatfs(rootFd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}

// Reads the status of each subdirectory of a directory just listed, from
// the directory still open, and tells which need no reading.  One that is
// not a directory by now, or not on the drive's device (a file system
// mounted since the mount table was read), is left to be read.
void StatSubdirectories(WalkDir& dir, int fd, const FileStatus& status) {
    const Listing& listing = dir.listing;
    dir.subdirectoryStatus.resize(dir.subdirectories.size());
    for (size_t k = 0; k < dir.subdirectories.size(); ++k) {
        const uint32_t entry = dir.subdirectories[k];
        SubdirectoryStatus& sub = dir.subdirectoryStatus[k];
        constexpr unsigned kWanted =
            STATX_TYPE | STATX_NLINK | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME;
        struct statx stx;
        if (statx(fd, listing.entries[entry].hostName.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted,
                  &stx) == 0 &&
            S_ISDIR(stx.stx_mode) && makedev(stx.stx_dev_major, stx.stx_dev_minor) == status.rootDevice) {
            sub.known = true;
            sub.inode = stx.stx_ino;
            sub.stamps = StampsOf(stx);
            sub.leaf = (stx.stx_mask & STATX_NLINK) != 0 && stx.stx_nlink == 2;
        }
        if (!sub.leaf) dir.inner.push_back(entry);
    }
}

// Reads the status of each file of a directory just listed, from the
// directory still open: by name there, no path is looked up again.
void StatFiles(WalkDir& dir, int fd, const FileStatus& status) {
    const Listing& listing = dir.listing;
    dir.files.resize(listing.entries.size() - listing.firstName);
    struct statx stx;
    // A file system mounted here since the mount table was read is not the
    // drive's (a directory whose status cannot be read is taken as its).
    if (status.rootKnown && statx(fd, "", AT_EMPTY_PATH, 0, &stx) == 0)
        dir.ownDisk = makedev(stx.stx_dev_major, stx.stx_dev_minor) == status.rootDevice;
    for (size_t i = listing.firstName; i < listing.entries.size(); ++i) {
        const ListEntry& e = listing.entries[i];
        WalkEntry& file = dir.files[i - listing.firstName];
        if (e.kind == kKindDirectory) {
            file.directory = true;
            continue;
        }
        // A link is measured as itself; a directory there since the
        // listing is no file.
        constexpr unsigned kWanted = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK;
        if (statx(fd, e.hostName.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &stx) != 0 || S_ISDIR(stx.stx_mode))
            continue;
        file.known = true;
        file.info.size = static_cast<int64_t>(stx.stx_size);
        file.info.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        file.info.inode = stx.stx_ino;
        file.info.links = stx.stx_nlink;
    }
}

// Reads a directory for the walk, from its parent's open directory when
// there is one; null with code when it cannot be read or entered (nothing
// below it could be reached).  The status of its files too, when wanted.
// known: its own status, read with its parent's listing.
std::shared_ptr<WalkDir> ReadWalkDir(int drive, std::string hostDir, WalkKey key, size_t dosLength,
                                     bool root, int& code, const WalkDir* parent, const FileStatus& status,
                                     const SubdirectoryStatus* known) {
    int fd = -1;
    auto dir = std::make_shared<WalkDir>();
    const bool statusKnown = known && known->known;
    if (statusKnown) {
        dir->listing.inode = known->inode;
        dir->listing.stamps = known->stamps;
    }
    if (!FillListing(dir->listing, drive, std::move(hostDir), dosLength, root, code, true,
                     parent ? parent->fd.load() : -1, &fd,
                     status.wanted ? ListingUse::kEverything : ListingUse::kSubdirectories, statusKnown))
        return nullptr;
    if (status.wanted) StatFiles(*dir, fd, status);
    const Listing& listing = dir->listing;
    for (size_t i = listing.firstName; i < listing.entries.size(); ++i)
        if (listing.entries[i].kind == kKindDirectory) dir->subdirectories.push_back(static_cast<uint32_t>(i));
    if (status.leavesKnown) StatSubdirectories(*dir, fd, status);
    const int toRead = static_cast<int>(dir->ToRead().size());
    // Places are only asked for subdirectories to be read.
    if (toRead > 0) dir->places = std::make_unique<Place[]>(listing.entries.size());
    if (toRead > 0 && gOpenDirectories.fetch_add(1) < gOpenDirectoryLimit) {
        dir->unsettled.store(toRead);
        dir->fd.store(fd);
    } else {
        if (toRead > 0) gOpenDirectories.fetch_sub(1);
        close(fd);
    }
    dir->key = std::move(key);
    dir->dosLength = dosLength;
    dir->root = root;
    return dir;
}

// What the reading of a listing found of the subdirectory at an entry;
// null where nothing was read.
const SubdirectoryStatus* StatusOf(const WalkDir& parent, size_t entry) {
    if (parent.subdirectoryStatus.empty()) return nullptr;
    const auto at = std::lower_bound(parent.subdirectories.begin(), parent.subdirectories.end(), entry);
    return &parent.subdirectoryStatus[static_cast<size_t>(at - parent.subdirectories.begin())];
}

// The subdirectory at an entry of a listing read for the walk.
std::shared_ptr<WalkDir> ReadSubdirectory(int drive, const WalkDir& parent, size_t entry, int& code,
                                          bool fromParent, const FileStatus& status) {
    const ListEntry& e = parent.listing.entries[entry];
    const size_t dosLength = parent.dosLength + (parent.root ? 0 : 1) + e.dosName.size();
    return ReadWalkDir(drive, JoinHost(parent.listing.hostDir, e.hostName), ChildKey(parent.key, entry),
                       dosLength, false, code, fromParent ? &parent : nullptr, status,
                       StatusOf(parent, entry));
}

// The key of a subdirectory not yet read, without building it: the key of
// the listing that holds it, then its entry index there.
struct ChildOf {
    const WalkDir* dir;
    uint32_t entry;
};

size_t KeyLength(const WalkKey& key) { return key.size(); }
uint32_t KeyAt(const WalkKey& key, size_t i) { return key[i]; }
size_t KeyLength(const ChildOf& child) { return child.dir->key.size() + 1; }
uint32_t KeyAt(const ChildOf& child, size_t i) {
    return i < child.dir->key.size() ? child.dir->key[i] : child.entry;
}

// Walk order: keys compared entry index by entry index.
template <typename A, typename B>
bool Before(const A& a, const B& b) {
    const size_t common = std::min(KeyLength(a), KeyLength(b));
    for (size_t i = 0; i < common; ++i)
        if (KeyAt(a, i) != KeyAt(b, i)) return KeyAt(a, i) < KeyAt(b, i);
    return KeyLength(a) < KeyLength(b);
}

struct WalkOrder {
    bool operator()(const ChildOf& a, const ChildOf& b) const { return Before(a, b); }
};

// A read listing whose subdirectories are still to be handed out; filed
// under the key of the next one.
struct Frame {
    std::shared_ptr<WalkDir> dir;
    size_t next = 0;  // the next one, in its ToRead()
};

// A directory a helper reads.
struct Job {
    std::shared_ptr<WalkDir> parent;
    size_t entry = 0;
    std::shared_ptr<WalkDir> read;
};

struct HelperWork {
    SpinLock mutex;
    std::condition_variable_any work;  // helpers: a frame or room came
    std::condition_variable_any done;  // the walk: a read ended
    std::vector<std::thread> threads;
    int wanted = -1;
    bool active = false;  // a walk is under way
    FileStatus files;     // its listings come with their files' status
    bool stopping = false;
    uint64_t generation = 0;  // reads of an older one are thrown away
    int busy = 0;             // helpers reading right now
    int idle = 0;             // helpers waiting for work
    std::atomic<int> ahead{0};      // read ahead, neither gone into nor dropped
    std::atomic<bool> full{false};  // a helper waits for room
    std::atomic<bool> walkWaits{false};
    int drive = -1;
    std::map<ChildOf, Frame, WalkOrder> frames;
    WalkKey walkKey;  // the walk is past this directory (told now and then)
    // Listings the walk is done with, freed by a helper: freed where such
    // memory is taken, it is soon taken again cheaply.
    std::vector<std::shared_ptr<WalkDir>> passed;

    ~HelperWork();
};

HelperWork gHelpers;

void LeaveAhead() { gHelpers.ahead.fetch_sub(1); }

int AheadLimit() { return kAheadPerHelper * static_cast<int>(gHelpers.threads.size()); }

bool WorkWaiting() {
    return gHelpers.active && !gHelpers.frames.empty() && gHelpers.ahead.load() < AheadLimit();
}

bool PassedWaiting() { return gHelpers.passed.size() >= gPassedToFree.load(std::memory_order_relaxed); }

// Wakes one idle helper when there is work for it; each woken helper wakes
// the next, so the helpers are not all woken for one directory.  Lock held.
void WakeHelper() {
    if (gHelpers.idle > 0 && WorkWaiting()) gHelpers.work.notify_one();
}

// Files a new listing for its subdirectories to be handed out.  Lock held.
void AddFrame(const std::shared_ptr<WalkDir>& dir) {
    if (!dir->ownDisk || dir->ToRead().empty()) return;
    gHelpers.frames.emplace(ChildOf{dir.get(), dir->ToRead().front()}, Frame{dir, 0});
    WakeHelper();
}

// The next directory in walk order that is ahead of the walk and that
// nobody has claimed yet.  Lock held.
bool TakeJob(Job& job) {
    while (!gHelpers.frames.empty()) {
        auto node = gHelpers.frames.extract(gHelpers.frames.begin());
        Frame& frame = node.mapped();
        const std::vector<uint32_t>& toRead = frame.dir->ToRead();
        job.parent = frame.dir;
        job.entry = toRead[frame.next];
        const ChildOf child = node.key();
        if (++frame.next < toRead.size()) {
            node.key().entry = toRead[frame.next];
            gHelpers.frames.insert(std::move(node));
        }
        if (!Before(gHelpers.walkKey, child)) continue;  // the walk is there already
        if (job.parent->places[job.entry].state.load() != kFree) continue;
        return true;
    }
    return false;
}

}  // namespace

// Signals from outside (keys, the window, kill) go to the main thread;
// faults of a thread's own stay deliverable there.
void LeaveSignalsToTheMainThread() {
    sigset_t outside;
    sigemptyset(&outside);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGALRM,
                    SIGUSR1, SIGUSR2, SIGPIPE, SIGTTIN, SIGTTOU})
        sigaddset(&outside, sig);
    pthread_sigmask(SIG_BLOCK, &outside, nullptr);
}

namespace {

// Claims and reads each job; a job the walk came to first is left.
void ReadJobs(std::vector<Job>& jobs, int drive, const FileStatus& files) {
    for (Job& job : jobs) {
        // Claimed only now: the walk may have come to it and read it.
        Place& place = job.parent->places[job.entry];
        uint8_t expected = kFree;
        if (!place.state.compare_exchange_strong(expected, kReading)) continue;
        int code = kDosOk;
        job.read = ReadSubdirectory(drive, *job.parent, job.entry, code, true, files);
        job.parent->Settle();
        if (job.read) {
            job.read->counted.store(true);
            gHelpers.ahead.fetch_add(1);
            place.dir = job.read;
            place.state.store(kRead);
        } else {
            place.state.store(kFailed);
        }
        if (gHelpers.walkWaits.load()) {
            std::lock_guard<SpinLock> lock(gHelpers.mutex);
            gHelpers.done.notify_all();
        }
    }
}

// Files what the jobs read, for their subdirectories to be handed out,
// unless the walk they were read for is over.  Lock held.
void HandIn(std::vector<Job>& jobs, uint64_t generation) {
    if (generation != gHelpers.generation) return;
    for (Job& job : jobs)
        if (job.read) AddFrame(job.read);
}

// Takes the next few directories in walk order.  Lock held.
void TakeJobs(std::vector<Job>& jobs) {
    while (jobs.size() < kJobsAtATime && WorkWaiting()) {
        jobs.emplace_back();
        if (!TakeJob(jobs.back())) {
            jobs.pop_back();
            break;
        }
    }
}

void HelperLoop() {
    LeaveSignalsToTheMainThread();
    std::vector<Job> jobs, done;
    std::vector<std::shared_ptr<WalkDir>> passed;
    std::unique_lock<SpinLock> lock(gHelpers.mutex);
    for (;;) {
        if (!gHelpers.stopping && !WorkWaiting()) {
            if (!gHelpers.frames.empty()) gHelpers.full.store(true);
            ++gHelpers.idle;
            gHelpers.work.wait(lock, [] { return gHelpers.stopping || WorkWaiting() || PassedWaiting(); });
            --gHelpers.idle;
        }
        if (gHelpers.stopping) return;
        TakeJobs(jobs);
        if (jobs.empty() && gHelpers.passed.empty()) continue;
        ++gHelpers.busy;
        // Each round hands in what it read and takes the next jobs under
        // one lock.  What the walk passed, and the jobs done, are freed
        // without the lock but still as busy: once no helper is, nothing
        // read for the walk is left open.  Woken with no job, a helper only
        // frees.
        if (jobs.empty()) passed.swap(gHelpers.passed);
        while (!jobs.empty()) {
            WakeHelper();
            const uint64_t generation = gHelpers.generation;
            const int drive = gHelpers.drive;
            const FileStatus files = gHelpers.files;
            lock.unlock();
            passed.clear();
            done.clear();
            ReadJobs(jobs, drive, files);
            lock.lock();
            HandIn(jobs, generation);
            passed.swap(gHelpers.passed);
            done.swap(jobs);
            if (!gHelpers.stopping) TakeJobs(jobs);
        }
        lock.unlock();
        passed.clear();
        done.clear();
        lock.lock();
        if (--gHelpers.busy == 0) gHelpers.done.notify_all();
    }
}

void StopHelpers() {
    {
        std::lock_guard<SpinLock> lock(gHelpers.mutex);
        gHelpers.stopping = true;
    }
    gHelpers.work.notify_all();
    for (std::thread& t : gHelpers.threads) t.join();
    gHelpers.threads.clear();
    gHelpers.stopping = false;
}

HelperWork::~HelperWork() {
    if (!threads.empty()) StopHelpers();
}

int HelperCount() {
    if (gHelpers.wanted >= 0) return std::min(gHelpers.wanted, kMaxHelpers);
    const int cpus = UsableProcessors();
    // One more helper than processors: the walk and the helpers each wait
    // on the others now and then, and a spare helper keeps every processor
    // reading meanwhile.  Alone on one processor, the walk reads itself.
    return cpus <= 1 ? 0 : std::min(cpus + 1, kMaxHelpers);
}

// Beside the user's keys, half the processors are left to the rest.
int HelpersFor(bool aside) { return aside ? (HelperCount() + 1) / 2 : HelperCount(); }

// While a helper reads the directory the walk waits for, the walk reads
// the next one nobody has claimed, as a helper would: where every
// processor is busy, a walk that only waited would take one from the
// helpers.  False when there is none to read.
bool ReadAheadWhileWaiting() {
    std::vector<Job> jobs(1);
    uint64_t generation = 0;
    int drive = -1;
    {
        std::lock_guard<SpinLock> lock(gHelpers.mutex);
        if (!WorkWaiting() || !TakeJob(jobs[0])) return false;
        generation = gHelpers.generation;
        drive = gHelpers.drive;
    }
    ReadJobs(jobs, drive, gHelpers.files);
    std::lock_guard<SpinLock> lock(gHelpers.mutex);
    HandIn(jobs, generation);
    return true;
}

// Waits until a helper has finished with a place.
uint8_t AwaitPlace(Place& place) {
    uint8_t state = place.state.load();
    for (int spin = 0; state == kReading && spin < 2000; ++spin) {
        if (!ReadAheadWhileWaiting()) std::this_thread::yield();
        state = place.state.load();
    }
    if (state != kReading) return state;
    std::unique_lock<SpinLock> lock(gHelpers.mutex);
    gHelpers.walkWaits.store(true);
    gHelpers.done.wait(lock, [&] { return place.state.load() != kReading; });
    gHelpers.walkWaits.store(false);
    return place.state.load();
}

// One walk.
struct Walk {
    const WalkSink& sink;
    int drive = -1;
    bool helped = false;  // helpers read ahead
    // On a thread of its own: the rest of the program's state is not its
    // to touch, and it ends early when told to stop.
    bool aside = false;
    const std::atomic<bool>* stop = nullptr;
    int directories = 0;
    // Listings the walk is done with, to go to the helpers to free.
    std::vector<std::shared_ptr<WalkDir>> left;
    WalkRecorder* record = nullptr;  // a walk of the drive's root
    uint16_t depth = 0;
};

// Tells the helpers where the walk is, hands over what it left, and makes
// room again for helpers that waited for it.  withFrame: a listing the
// walk read itself, whose subdirectories are still to be handed out.
void TellPosition(Walk& walk, const std::shared_ptr<WalkDir>& dir, bool withFrame) {
    if (!walk.helped) {
        walk.left.clear();
        return;
    }
    const bool now = withFrame || ++walk.directories % kDirectoriesPerPosition == 0 ||
                     (gHelpers.full.load() && gHelpers.ahead.load() <= AheadLimit() / 2);
    if (!now) return;
    std::lock_guard<SpinLock> lock(gHelpers.mutex);
    gHelpers.walkKey = dir->key;
    if (gHelpers.passed.empty())
        gHelpers.passed.swap(walk.left);
    else
        std::move(walk.left.begin(), walk.left.end(), std::back_inserter(gHelpers.passed));
    walk.left.clear();
    if (withFrame) AddFrame(dir);
    if (gHelpers.ahead.load() <= AheadLimit() / 2) {
        gHelpers.full.store(false);
        WakeHelper();
    }
    if (gHelpers.idle > 0 && PassedWaiting()) gHelpers.work.notify_one();
}

}  // namespace

// Never on a walk aside: the counters are the main thread's.
int PlantedWalkFault(bool aside) {
    if (aside) return kDosOk;
    const int code = DiskFault(DiskOp::kChDir);
    return code != kDosOk ? code : DiskFault(DiskOp::kFind);
}

namespace {

// The listing of the subdirectory at an entry: the one a helper read, or
// read now.  Null with code when it cannot be read.
std::shared_ptr<WalkDir> EnterSubdirectory(Walk& walk, WalkDir& parent, size_t entry, int& code) {
    Place& place = parent.places[entry];
    uint8_t expected = kFree;
    const bool claimed = place.state.compare_exchange_strong(expected, kTaken);
    // Nobody reads a directory a planted failure strikes.
    code = PlantedWalkFault(walk.aside);
    if (code != kDosOk) {
        if (claimed) parent.Settle();
        return nullptr;
    }
    std::shared_ptr<WalkDir> dir;
    if (!claimed && (expected == kReading ? AwaitPlace(place) : expected) == kRead) {
        dir = std::move(place.dir);
        if (dir->counted.exchange(false)) LeaveAhead();
        TellPosition(walk, dir, false);
    } else {
        // The parent's open directory is still there only when the walk
        // claimed the place itself.
        dir = ReadSubdirectory(walk.drive, parent, entry, code, claimed, gHelpers.files);
        if (claimed) parent.Settle();
        if (dir) TellPosition(walk, dir, true);
    }
    if (dir && !walk.aside) ForgetListing(walk.drive, dir->listing.hostDir);  // older than the walk's
    return dir;
}

// A helper wrote the next sibling's listing on another processor: it is
// fetched while the walk is below this one, not when the walk gets there.
void PrefetchPlace(const Place& place) {
    __builtin_prefetch(&place);
    if (place.state.load(std::memory_order_acquire) == kRead) __builtin_prefetch(&place.dir->counted);
}

// A subdirectory known to hold none: nothing is read, and the walk is told
// what reading it would have told.
void PassLeaf(Walk& walk, const WalkDir& parent, const ListEntry& entry, const SubdirectoryStatus& leaf) {
    const int code = PlantedWalkFault(walk.aside);
    const bool read = code == kDosOk;
    if (walk.record)
        walk.record->Add(uint16_t(walk.depth + 1), entry.dosName, entry.hostName, read ? leaf.inode : 0,
                         read ? leaf.stamps : EntryStamps{}, !read);
    if (read) {
        if (walk.sink.stamped) walk.sink.stamped(walk.sink.context, leaf.stamps, 0);
        if (!walk.aside) ForgetListing(walk.drive, parent.listing.hostDir, entry.hostName);
    } else {
        walk.sink.unread(walk.sink.context, code);
    }
    walk.sink.leave(walk.sink.context);
}

void WalkBelow(Walk& walk, WalkDir& dir) {
    const Listing& listing = dir.listing;
    if (walk.sink.files) walk.sink.files(walk.sink.context, dir.files.data(), dir.files.size(), dir.ownDisk);
    const std::vector<uint32_t>& subdirectories = dir.subdirectories;
    const SubdirectoryStatus* status =
        dir.subdirectoryStatus.empty() ? nullptr : dir.subdirectoryStatus.data();
    for (size_t k = 0; k < subdirectories.size(); ++k) {
        if (walk.stop && walk.stop->load(std::memory_order_relaxed)) return;
        const uint32_t i = subdirectories[k];
        if (k + 1 < subdirectories.size() && !(status && status[k + 1].leaf))
            PrefetchPlace(dir.places[subdirectories[k + 1]]);
        const ListEntry& entry = listing.entries[i];
        if (!walk.sink.found(walk.sink.context, entry.dosName)) {
            if (walk.record) walk.record->Incomplete();
            continue;
        }
        if (status && status[k].leaf) {
            PassLeaf(walk, dir, entry, status[k]);
            continue;
        }
        int code = kDosOk;
        std::shared_ptr<WalkDir> child = EnterSubdirectory(walk, dir, i, code);
        if (walk.record)
            walk.record->Add(uint16_t(walk.depth + 1), entry.dosName, entry.hostName,
                             child ? child->listing.inode : 0, child ? child->listing.stamps : EntryStamps{},
                             !child);
        if (child && walk.sink.stamped) walk.sink.stamped(walk.sink.context, child->listing.stamps, 0);
        if (child) {
            ++walk.depth;
            WalkBelow(walk, *child);
            --walk.depth;
            walk.left.push_back(std::move(child));
        } else {
            walk.sink.unread(walk.sink.context, code);
        }
        walk.sink.leave(walk.sink.context);
    }
}

void BeginHelpers(int drive, bool aside, const FileStatus& files) {
    int count = HelpersFor(aside);
    if (static_cast<int>(gHelpers.threads.size()) != count) {
        if (!gHelpers.threads.empty()) StopHelpers();
        for (int i = 0; i < count; ++i) gHelpers.threads.emplace_back(HelperLoop);
    }
    std::lock_guard<SpinLock> lock(gHelpers.mutex);
    gHelpers.active = count > 0;
    gHelpers.drive = drive;
    gHelpers.files = files;
}

// Forgets everything read ahead once no helper reads any more.
void EndHelpers() {
    std::map<ChildOf, Frame, WalkOrder> frames;
    std::vector<std::shared_ptr<WalkDir>> passed;
    std::unique_lock<SpinLock> lock(gHelpers.mutex);
    gHelpers.active = false;
    ++gHelpers.generation;
    frames.swap(gHelpers.frames);
    passed.swap(gHelpers.passed);
    gHelpers.walkKey.clear();
    gHelpers.done.wait(lock, [] { return gHelpers.busy == 0; });
}

// Ends the walk's helpers and its fault window however the walk is left.
struct WalkScope {
    WalkScope(int drive, bool aside, const FileStatus& files) : aside(aside) {
        if (!aside) NoteScanRunning(true);
        BeginHelpers(drive, aside, files);
    }
    ~WalkScope() {
        EndHelpers();
        if (!aside) NoteScanRunning(false);
    }
    bool aside;
};

// What every walk does first, on the thread that asks for it: the mount
// points looked at again (a file system mounted since is left out), read
// for the helpers, and the share of open files the walk may hold.
int PrepareWalk(std::string_view dosDirectory, DirectorySpot& top) {
    NoticeMountChanges();
    KnowMountPoints();
    rlimit files{};
    const rlim_t allowed = getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
    gOpenDirectoryLimit = static_cast<int>(std::min<rlim_t>(allowed / 8, kMaxOpenDirectories));
    return LocateDirectory(dosDirectory, top);
}

// A walk as asked.  recordPath: where the drive's last walk is kept, for
// a walk of its root.
int WalkFrom(const DirectorySpot& top, int code, const WalkSink& sink, bool aside,
             const std::atomic<bool>* stop, WalkReads reads, const std::string& recordPath) {
    const int64_t began = FileClockNow();
    FileStatus files;
    files.wanted = sink.files != nullptr;
    if (code == kDosOk && reads == WalkReads::kChanged && !files.wanted &&
        WalkDriveAgain(top, recordPath, sink, aside, stop, HelpersFor(aside), code))
        return code;
    if (code == kDosOk) {
        struct stat st;
        const int rootFd = DriveRootFd(top.drive);
        files.rootKnown =
            rootFd >= 0 ? fstat(rootFd, &st) == 0 : stat(DriveAt(top.drive).root.c_str(), &st) == 0;
        files.rootDevice = files.rootKnown ? static_cast<uint64_t>(st.st_dev) : 0;
        // A walk told of files reads every listing for them.
        files.leavesKnown = !files.wanted && files.rootKnown && LinkCountsSubdirectories(rootFd);
    }
    WalkScope scope(code == kDosOk ? top.drive : -1, aside, files);
    if (code == kDosOk) code = PlantedWalkFault(aside);
    std::shared_ptr<WalkDir> dir;
    if (code == kDosOk)
        dir = ReadWalkDir(top.drive, top.host, {}, top.dosLength, top.root, code, nullptr, files, nullptr);
    if (!dir) {
        sink.unread(sink.context, code);
        return code;
    }
    if (!aside) ForgetListing(top.drive, dir->listing.hostDir);
    WalkRecorder record(top.drive, top.root ? recordPath : std::string(), began);
    record.Add(0, "", "", dir->listing.inode, dir->listing.stamps, false);
    Walk walk{sink, top.drive, gHelpers.active, aside, stop, 0, {}, &record, 0};
    TellPosition(walk, dir, true);
    WalkBelow(walk, *dir);
    if (stop && stop->load()) record.Incomplete();
    record.Keep();
    return kDosOk;
}

// The walk on a thread of its own, while there is one.
struct WalkAside {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> over{false};
    std::atomic<bool> whole{false};  // over, and not stopped before its end
    ~WalkAside() {
        stop.store(true);
        if (thread.joinable()) thread.join();
    }
};

WalkAside gAside;

}  // namespace

void SetLeafCountsForTest(int trusted) { gLeafCounts = trusted; }

void SetPassedToFreeForTest(size_t listings) { gPassedToFree.store(listings == 0 ? kPassedToFree : listings); }

void SetScanHelpers(int count) {
    EndWalkAside();  // its helpers are the ones to go
    if (!gHelpers.threads.empty()) StopHelpers();
    gHelpers.wanted = count;
}

int WalkSubdirectories(std::string_view dosDirectory, const WalkSink& sink, WalkReads reads) {
    // One walk at a time: the helpers are the walk's.
    EndWalkAside();
    DirectorySpot top;
    const int code = PrepareWalk(dosDirectory, top);
    return WalkFrom(top, code, sink, false, nullptr, reads,
                    top.root && !sink.files ? WalkRecordPath(top.drive) : "");
}

bool BeginWalkAside(std::string_view dosDirectory, const WalkSink& sink, WalkReads reads) {
    EndWalkAside();
    DirectorySpot top;
    const int code = PrepareWalk(dosDirectory, top);
    if (code != kDosOk) return false;
    gAside.stop.store(false);
    gAside.over.store(false);
    gAside.whole.store(false);
    // Found here: the environment is the main thread's.
    std::string recordPath = top.root && !sink.files ? WalkRecordPath(top.drive) : "";
    gAside.thread = std::thread([top, sink, reads, recordPath = std::move(recordPath)] {
        LeaveSignalsToTheMainThread();
        WalkFrom(top, kDosOk, sink, true, &gAside.stop, reads, recordPath);
        gAside.whole.store(!gAside.stop.load());
        gAside.over.store(true, std::memory_order_release);
    });
    return true;
}

bool WalkAsideRunning() {
    if (!gAside.thread.joinable()) return false;
    // On the headless screen of the tests the walk is awaited, so what a
    // test sees does not hang on the machine's speed.
    if (HeadlessActive()) gAside.thread.join();
    return gAside.thread.joinable() && !gAside.over.load(std::memory_order_acquire);
}

bool WalkAsideWhole() { return gAside.over.load(std::memory_order_acquire) && gAside.whole.load(); }

void EndWalkAside() {
    if (!gAside.thread.joinable()) return;
    gAside.stop.store(true);
    gAside.thread.join();
}
