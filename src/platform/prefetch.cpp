// Reading ahead for a scan: helper threads read the listings of the
// directories the scan will search next, in the order it will search them,
// while the scan itself goes on on the main thread.
//
// Every directory of the scan has a key: the entry indices of its
// ancestors' listings from the scan's first directory down.  The scan
// searches directories in key order, so the helpers read the directory of
// the lowest key they know of next, and drop what the scan has passed.
//
// Each listing read for the scan that holds subdirectories carries one
// hand-over place per entry, and its directory stays open while some
// subdirectory is still to be opened from it.  A helper claims a
// subdirectory's place before reading it; the scan takes a read listing
// from its place without the lock, or claims the place and reads the
// directory itself, so a directory is never read twice and the scan never
// waits for one nobody reads.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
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

namespace {

// A lock that spins a little before it sleeps: it is held only for a few
// map operations, and a thread put to sleep on it wakes up late.
struct SpinningMutex {
    pthread_mutex_t mutex;
    SpinningMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~SpinningMutex() { pthread_mutex_destroy(&mutex); }
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
};

using ScanKey = std::vector<uint32_t>;

constexpr int kMaxHelpers = 15;
// Listings read ahead and not yet searched, per helper: enough that the
// helpers stay well ahead of the scan (with a smaller store they keep
// pausing for room, and the scan catches up and reads a fifth of the
// directories itself), and bounded on any tree.
constexpr int kAheadPerHelper = 4096;
// Directories a helper takes at a time, so the lock is taken seldom.
constexpr size_t kJobsAtATime = 4;
// Directories held open at most for their subdirectories to open from.
constexpr int kMaxOpenDirectories = 128;
// The scan tells the helpers where it is after this many searches.
constexpr int kSearchesPerPosition = 8;

enum PlaceState : uint8_t { kFree, kReading, kTaken, kRead, kFailed };

struct ScanDir;

// Where one subdirectory's listing is handed over.
struct Place {
    std::atomic<uint8_t> state{kFree};
    std::shared_ptr<ScanDir> dir;  // set before state turns kRead
};

// One listing read ahead fewer: searched, or dropped unsearched.
void LeaveAhead();

// Directories held open so that their subdirectories open from them: few
// at a time, since the helpers take subdirectories in scan order.
std::atomic<int> gOpenDirectories{0};
int gOpenDirectoryLimit = 0;  // set as a scan begins

// A listing read for the scan.  The listing is handed on as a pointer
// that keeps the whole record: one allocation for both.
struct ScanDir {
    Listing listing;
    ScanKey key;
    size_t dosLength = 0;
    bool root = false;
    std::unique_ptr<Place[]> places;     // by entry index
    std::atomic<bool> counted{false};    // it counts as read ahead
    // The directory, open while some subdirectory is still to be opened
    // from it (-1: not held); each open of one settles it.
    std::atomic<int> fd{-1};
    std::atomic<int> unsettled{0};
    ~ScanDir() {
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

// Reads a directory for the scan, from its parent's open directory when
// there is one; null with code when it cannot be read.
std::shared_ptr<ScanDir> ReadScanDir(int drive, std::string hostDir, ScanKey key, size_t dosLength,
                                     bool root, int& code, const ScanDir* parent) {
    int fd = -1;
    auto dir = std::make_shared<ScanDir>();
    if (!FillListing(dir->listing, drive, std::move(hostDir), dosLength, root, code, true,
                     parent ? parent->fd.load() : -1, &fd))
        return nullptr;
    const Listing& listing = dir->listing;
    int subdirectories = 0;
    for (size_t i = listing.firstName; i < listing.entries.size(); ++i)
        subdirectories += listing.entries[i].kind == kKindDirectory;
    // Places are only asked for subdirectories.
    if (subdirectories > 0) dir->places = std::make_unique<Place[]>(listing.entries.size());
    if (subdirectories > 0 && gOpenDirectories.fetch_add(1) < gOpenDirectoryLimit) {
        dir->unsettled.store(subdirectories);
        dir->fd.store(fd);
    } else {
        if (subdirectories > 0) gOpenDirectories.fetch_sub(1);
        close(fd);
    }
    dir->key = std::move(key);
    dir->dosLength = dosLength;
    dir->root = root;
    return dir;
}

// The listing of a directory read for the scan, as the rest of the layer
// holds listings.
std::shared_ptr<Listing> ListingOf(const std::shared_ptr<ScanDir>& dir) {
    return std::shared_ptr<Listing>(dir, &dir->listing);
}

// The key of a subdirectory not yet read, without building it: the key of
// the listing that holds it, then its entry index there.
struct ChildOf {
    const ScanDir* dir;
    uint32_t entry;
};

size_t KeyLength(const ScanKey& key) { return key.size(); }
uint32_t KeyAt(const ScanKey& key, size_t i) { return key[i]; }
size_t KeyLength(const ChildOf& child) { return child.dir->key.size() + 1; }
uint32_t KeyAt(const ChildOf& child, size_t i) {
    return i < child.dir->key.size() ? child.dir->key[i] : child.entry;
}

// Scan order: keys compared entry index by entry index.
template <typename A, typename B>
bool Before(const A& a, const B& b) {
    const size_t common = std::min(KeyLength(a), KeyLength(b));
    for (size_t i = 0; i < common; ++i)
        if (KeyAt(a, i) != KeyAt(b, i)) return KeyAt(a, i) < KeyAt(b, i);
    return KeyLength(a) < KeyLength(b);
}

struct ScanOrder {
    bool operator()(const ChildOf& a, const ChildOf& b) const { return Before(a, b); }
};

// A read listing whose subdirectories are still to be handed out; filed
// under the key of the next one.
struct Frame {
    std::shared_ptr<ScanDir> dir;
    size_t next = 0;  // entry index of the next subdirectory
};

// A directory a helper reads.
struct Job {
    std::shared_ptr<ScanDir> parent;
    size_t entry = 0;
    std::shared_ptr<ScanDir> read;
};

struct HelperWork {
    SpinningMutex mutex;
    std::condition_variable_any work;  // helpers: a frame or room came
    std::condition_variable_any done;  // the scan: a read ended
    std::vector<std::thread> threads;
    int wanted = -1;
    bool active = false;
    bool alone = false;  // a scan without helpers is under way (main thread's)
    bool stopping = false;
    uint64_t generation = 0;  // reads of an older one are thrown away
    int busy = 0;             // helpers reading right now
    int idle = 0;             // helpers waiting for work
    std::atomic<int> ahead{0};      // read ahead, neither searched nor dropped
    std::atomic<bool> full{false};  // a helper waits for room
    std::atomic<bool> scanWaits{false};
    int drive = -1;
    std::map<ChildOf, Frame, ScanOrder> frames;
    ScanKey scanKey;  // the scan is past this directory (told now and then)
    // Listings the scan is done with, freed by a helper: freed where such
    // memory is taken, it is soon taken again cheaply.
    std::vector<std::shared_ptr<ScanDir>> passed;
    // The scan's own (main thread).
    std::vector<std::shared_ptr<ScanDir>> path;  // directories it is in
    std::vector<std::shared_ptr<ScanDir>> left;  // to go to passed
    std::vector<size_t> cursors;                 // entry index after the last child searched
    bool begun = false;
    int searches = 0;

    ~HelperWork();
};

HelperWork gHelpers;

void LeaveAhead() { gHelpers.ahead.fetch_sub(1); }

int AheadLimit() { return kAheadPerHelper * static_cast<int>(gHelpers.threads.size()); }

size_t NextSubdirectory(const Listing& listing, size_t from) {
    for (size_t i = from; i < listing.entries.size(); ++i)
        if (listing.entries[i].kind == kKindDirectory) return i;
    return listing.entries.size();
}

ScanKey ChildKey(const ScanKey& key, size_t index) {
    ScanKey child;
    child.reserve(key.size() + 1);
    child = key;
    child.push_back(static_cast<uint32_t>(index));
    return child;
}

bool WorkWaiting() {
    return gHelpers.active && !gHelpers.frames.empty() && gHelpers.ahead.load() < AheadLimit();
}

// Wakes one idle helper when there is work for it; each woken helper wakes
// the next, so the helpers are not all woken for one directory.  Lock held.
void WakeHelper() {
    if (gHelpers.idle > 0 && WorkWaiting()) gHelpers.work.notify_one();
}

// Files a new listing for its subdirectories to be handed out.  Lock held.
void AddFrame(const std::shared_ptr<ScanDir>& dir) {
    size_t first = NextSubdirectory(dir->listing, dir->listing.firstName);
    if (first == dir->listing.entries.size()) return;
    gHelpers.frames.emplace(ChildOf{dir.get(), static_cast<uint32_t>(first)}, Frame{dir, first});
    WakeHelper();
}

// The next directory in scan order that is ahead of the scan and that
// nobody has claimed yet.  Lock held.
bool TakeJob(Job& job) {
    while (!gHelpers.frames.empty()) {
        auto node = gHelpers.frames.extract(gHelpers.frames.begin());
        Frame& frame = node.mapped();
        const Listing& listing = frame.dir->listing;
        job.parent = frame.dir;
        job.entry = frame.next;
        const ChildOf child = node.key();
        frame.next = NextSubdirectory(listing, frame.next + 1);
        if (frame.next < listing.entries.size()) {
            node.key().entry = static_cast<uint32_t>(frame.next);
            gHelpers.frames.insert(std::move(node));
        }
        if (!Before(gHelpers.scanKey, child)) continue;  // the scan is there already
        if (job.parent->places[job.entry].state.load() != kFree) continue;
        return true;
    }
    return false;
}

void HelperLoop() {
    // Signals from outside (keys, the window, kill) go to the main thread;
    // faults of this thread's own stay deliverable here.
    sigset_t outside;
    sigemptyset(&outside);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGALRM,
                    SIGUSR1, SIGUSR2, SIGPIPE, SIGTTIN, SIGTTOU})
        sigaddset(&outside, sig);
    pthread_sigmask(SIG_BLOCK, &outside, nullptr);
    std::vector<Job> jobs;
    std::unique_lock<SpinningMutex> lock(gHelpers.mutex);
    for (;;) {
        if (!gHelpers.stopping && !WorkWaiting()) {
            if (!gHelpers.frames.empty()) gHelpers.full.store(true);
            ++gHelpers.idle;
            gHelpers.work.wait(lock, [] { return gHelpers.stopping || WorkWaiting(); });
            --gHelpers.idle;
        }
        if (gHelpers.stopping) return;
        while (jobs.size() < kJobsAtATime) {
            jobs.emplace_back();
            if (!TakeJob(jobs.back())) {
                jobs.pop_back();
                break;
            }
        }
        if (jobs.empty()) continue;
        WakeHelper();
        uint64_t generation = gHelpers.generation;
        int drive = gHelpers.drive;
        ++gHelpers.busy;
        lock.unlock();
        for (Job& job : jobs) {
            // Claimed only now: the scan may have come to it and read it.
            Place& place = job.parent->places[job.entry];
            uint8_t expected = kFree;
            if (!place.state.compare_exchange_strong(expected, kReading)) continue;
            const Listing& parent = job.parent->listing;
            const ListEntry& entry = parent.entries[job.entry];
            size_t dosLength = job.parent->dosLength + (job.parent->root ? 0 : 1) + entry.dosName.size();
            int code = kDosOk;
            job.read = ReadScanDir(drive, JoinHost(parent.hostDir, entry.hostName),
                                   ChildKey(job.parent->key, job.entry), dosLength, false, code,
                                   job.parent.get());
            job.parent->Settle();
            if (job.read) {
                job.read->counted.store(true);
                gHelpers.ahead.fetch_add(1);
                place.dir = job.read;
                place.state.store(kRead);
            } else {
                place.state.store(kFailed);
            }
            if (gHelpers.scanWaits.load()) {
                lock.lock();
                gHelpers.done.notify_all();
                lock.unlock();
            }
        }
        lock.lock();
        if (generation == gHelpers.generation)
            for (Job& job : jobs)
                if (job.read) AddFrame(job.read);
        // Listings the scan passed meanwhile are freed without the lock,
        // but still as busy: once no helper is, nothing read for the
        // scan is left open.
        std::vector<std::shared_ptr<ScanDir>> passed;
        passed.swap(gHelpers.passed);
        lock.unlock();
        jobs.clear();
        passed.clear();
        lock.lock();
        if (--gHelpers.busy == 0) gHelpers.done.notify_all();
    }
}

void StopHelpers() {
    {
        std::lock_guard<SpinningMutex> lock(gHelpers.mutex);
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
    // The processors this process may run on (taskset), not all there are.
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0
                   ? CPU_COUNT(&set)
                   : static_cast<int>(std::thread::hardware_concurrency());
    // One more helper than processors: the scan and the helpers each wait
    // on the others now and then, and a spare helper keeps every processor
    // reading meanwhile.  Alone on one processor, the scan reads itself.
    return cpus <= 1 ? 0 : std::min(cpus + 1, kMaxHelpers);
}

// Forgets everything read ahead once no helper reads any more.
void DropAll() {
    std::vector<std::shared_ptr<ScanDir>> path, passed;
    std::map<ChildOf, Frame, ScanOrder> frames;
    {
        std::unique_lock<SpinningMutex> lock(gHelpers.mutex);
        ++gHelpers.generation;
        frames.swap(gHelpers.frames);
        passed.swap(gHelpers.passed);
        gHelpers.scanKey.clear();
        gHelpers.done.wait(lock, [] { return gHelpers.busy == 0; });
    }
    path.swap(gHelpers.path);
    // A search may still hold a listing of the path, and with it the
    // record: what was read ahead below it goes now all the same.
    for (const std::shared_ptr<ScanDir>& dir : path) dir->places.reset();
    gHelpers.left.clear();
    gHelpers.cursors.clear();
    gHelpers.begun = false;
    gHelpers.searches = 0;
}

// The level of the scan's path that holds a directory it is about to
// search, and the directory's entry there; false when it is not the child
// of a directory on the path.
bool PlaceOfSearch(int drive, const std::string& hostDir, size_t& entry) {
    std::vector<std::shared_ptr<ScanDir>>& path = gHelpers.path;
    if (path.empty() || drive != gHelpers.drive || hostDir == "/") return false;
    const std::string parent = ParentOf(hostDir);
    while (!path.empty() && path.back()->listing.hostDir != parent) {
        gHelpers.left.push_back(std::move(path.back()));
        path.pop_back();
        gHelpers.cursors.pop_back();
    }
    if (path.empty()) return false;
    const Listing& listing = path.back()->listing;
    std::string_view name = std::string_view(hostDir).substr(parent.size() + (parent == "/" ? 0 : 1));
    // The scan takes the children in their order: look on from the last.
    size_t& cursor = gHelpers.cursors.back();
    size_t count = listing.entries.size() - listing.firstName;
    for (size_t step = 0; step < count; ++step) {
        size_t i = cursor + step;
        if (i >= listing.entries.size()) i = listing.firstName + (i - listing.entries.size());
        if (listing.entries[i].kind == kKindDirectory && listing.entries[i].hostName == name) {
            cursor = i + 1;
            entry = i;
            return true;
        }
    }
    return false;
}

// The listings the scan left go to the helpers to free.  Lock held.
void HandOverLeft() {
    if (gHelpers.passed.empty())
        gHelpers.passed.swap(gHelpers.left);
    else
        std::move(gHelpers.left.begin(), gHelpers.left.end(), std::back_inserter(gHelpers.passed));
    gHelpers.left.clear();
}

// Waits until a helper has finished with a place.
uint8_t AwaitPlace(Place& place) {
    uint8_t state = place.state.load();
    for (int spin = 0; state == kReading && spin < 2000; ++spin) {
        std::this_thread::yield();
        state = place.state.load();
    }
    if (state != kReading) return state;
    std::unique_lock<SpinningMutex> lock(gHelpers.mutex);
    gHelpers.scanWaits.store(true);
    gHelpers.done.wait(lock, [&] { return place.state.load() != kReading; });
    gHelpers.scanWaits.store(false);
    return place.state.load();
}

}  // namespace

void SetScanHelpers(int count) {
    EndScanPrefetch();
    if (!gHelpers.threads.empty()) StopHelpers();
    gHelpers.wanted = count;
}

void BeginScanPrefetch() {
    EndScanPrefetch();
    // A file system mounted since the last look is left out of the scan.
    NoticeMountChanges();
    NoteScanRunning(true);
    int count = HelperCount();
    if (count == 0) {
        // Alone, the scan still moves the host's directory only at its end.
        gHelpers.alone = true;
        DeferHostDirectory(true);
        return;
    }
    // The mount points are read on first use: before any helper needs them.
    HoldsHiddenDirectory("/");
    // Open directories take a small share of the descriptors allowed.
    rlimit files{};
    const rlim_t allowed = getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
    gOpenDirectoryLimit = static_cast<int>(std::min<rlim_t>(allowed / 8, kMaxOpenDirectories));
    if (static_cast<int>(gHelpers.threads.size()) != count) {
        if (!gHelpers.threads.empty()) StopHelpers();
        for (int i = 0; i < count; ++i) gHelpers.threads.emplace_back(HelperLoop);
    }
    DeferHostDirectory(true);
    std::lock_guard<SpinningMutex> lock(gHelpers.mutex);
    gHelpers.active = true;
}

void EndScanPrefetch() {
    NoteScanRunning(false);
    if (gHelpers.alone) {
        gHelpers.alone = false;
        DeferHostDirectory(false);
        return;
    }
    {
        std::lock_guard<SpinningMutex> lock(gHelpers.mutex);
        if (!gHelpers.active) return;
        gHelpers.active = false;
    }
    DropAll();
    DeferHostDirectory(false);
}

std::shared_ptr<Listing> ScanPathListing(int drive, const std::string& hostDir) {
    if (!gHelpers.active || drive != gHelpers.drive) return nullptr;
    // The scan is mostly in the deepest directory of its path.
    for (auto it = gHelpers.path.rbegin(); it != gHelpers.path.rend(); ++it)
        if ((*it)->listing.hostDir == hostDir) return ListingOf(*it);
    return nullptr;
}

std::shared_ptr<Listing> ReadScanListing(int drive, const std::string& hostDir, size_t dosLength,
                                         bool root, int& code, bool& onScanPath) {
    onScanPath = false;
    // A scan without helpers reads as the helpers do: a directory that may
    // not be entered shows nothing, since nothing below it can be reached.
    if (!gHelpers.active) return BuildListing(drive, hostDir, dosLength, root, code, gHelpers.alone);
    size_t entry = 0;
    std::shared_ptr<ScanDir> parent;
    if (PlaceOfSearch(drive, hostDir, entry)) {
        parent = gHelpers.path.back();
    } else if (gHelpers.begun) {
        DropAll();  // not where the scan was: it starts over from here
    }
    std::shared_ptr<ScanDir> dir;
    bool claimed = false;
    if (parent) {
        Place& place = parent->places[entry];
        uint8_t expected = kFree;
        claimed = place.state.compare_exchange_strong(expected, kTaken);
        if (!claimed) {
            uint8_t state = expected == kReading ? AwaitPlace(place) : expected;
            if (state == kRead) {
                dir = std::move(place.dir);
                if (dir->counted.exchange(false)) LeaveAhead();
                if (dir->listing.hostDir != hostDir || dir->dosLength != dosLength) dir.reset();
            }
        }
    }
    if (!dir) {
        // The parent's open directory is still there only when the scan
        // claimed the place itself.
        dir = ReadScanDir(drive, hostDir, parent ? ChildKey(parent->key, entry) : ScanKey{}, dosLength,
                          root, code, claimed ? parent.get() : nullptr);
        if (claimed) parent->Settle();
        if (!dir) return nullptr;
        gHelpers.begun = true;
        std::lock_guard<SpinningMutex> lock(gHelpers.mutex);
        gHelpers.drive = drive;
        gHelpers.scanKey = dir->key;
        HandOverLeft();
        AddFrame(dir);
    } else if (++gHelpers.searches % kSearchesPerPosition == 0 ||
               (gHelpers.full.load() && gHelpers.ahead.load() <= AheadLimit() / 2)) {
        // Where the scan is, and room again for helpers that waited for it.
        std::lock_guard<SpinningMutex> lock(gHelpers.mutex);
        gHelpers.scanKey = dir->key;
        HandOverLeft();
        if (gHelpers.ahead.load() <= AheadLimit() / 2) {
            gHelpers.full.store(false);
            WakeHelper();
        }
    }
    code = kDosOk;
    onScanPath = true;
    gHelpers.path.push_back(dir);
    gHelpers.cursors.push_back(dir->listing.firstName);
    return ListingOf(dir);
}
