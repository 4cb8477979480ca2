// The last whole walk of each drive, kept in the user's cache: every
// directory in walk order with its host name and its status (inode and
// status-change time) as the walk read it.  The next walk of the drive
// that asks for it looks at each directory's status only, on several
// threads, and reads just the directories whose status changed; what the
// others hold is told as the last walk found it.  Making, removing or
// renaming an entry changes the status time of the directory that holds
// it, and no program can set that time by hand.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr char kMagic[8] = {'Z', 'T', 'R', 'W', 'A', 'L', 'K', '1'};
constexpr uint8_t kUnread = 1;
// What the status check found of a directory: its status is as the last
// walk read it and old enough to trust, and also older than what the
// sink holds.
constexpr uint8_t kSame = 1;
constexpr uint8_t kSettled = 2;
// Directories read again whose subdirectories stayed as they were, before
// the walk is kept again so that the next walk need not read them.
constexpr size_t kReadsBeforeKeeping = 64;
// Entries a stat helper takes at a time (at most 65535).
constexpr size_t kStatsAtATime = 1024;
size_t gStatsAtATime = kStatsAtATime;
// Directories the last walk did not find read ahead at most, in all: new
// subtrees may be of any size.
constexpr size_t kMaxNewAhead = 1 << 14;

// A directory changed this shortly before a walk began may change again
// within the same tick of the file system's clock after it was read
// (coarse stamps: a few milliseconds, a second, two on FAT), so its stamp
// would not show it: such a directory is read again next time.
constexpr int64_t kSlack = 2'000'000'000;
int64_t gSlack = kSlack;

template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, std::string_view text) {
    Put(out, uint32_t(text.size()));
    out.append(text);
}

// Reads what Put wrote; false past the end.
struct Reader {
    std::string_view bytes;
    size_t at = 0;
    template <typename T>
    bool Get(T& value) {
        if (bytes.size() - at < sizeof value) return false;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return true;
    }
    bool Skip(size_t n, size_t& from) {
        if (bytes.size() - at < n) return false;
        from = at;
        at += n;
        return true;
    }
    bool Text(std::string_view& text) {
        uint32_t n = 0;
        size_t from = 0;
        if (!Get(n) || !Skip(n, from)) return false;
        text = bytes.substr(from, n);
        return true;
    }
};

uint64_t Fnv1a(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// What the header holds: the drive as the walk saw it.  A record made
// with other mount points, or of another file system at the same place,
// tells nothing about this one.
struct DriveIdentity {
    std::string root;
    std::string hidden;  // mount points and drive roots inside it
    uint64_t device = 0;
    uint64_t inode = 0;
};

bool IdentifyDrive(int drive, DriveIdentity& id) {
    struct stat st;
    const int fd = DriveRootFd(drive);
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    id.root = DriveAt(drive).root;
    id.hidden = HiddenInside(id.root);
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return true;
}

void PutHeader(std::string& out, const DriveIdentity& id, int64_t began, uint64_t count) {
    out.append(kMagic, sizeof kMagic);
    PutText(out, id.root);
    PutText(out, id.hidden);
    Put(out, id.device);
    Put(out, id.inode);
    Put(out, began);
    Put(out, count);
}

bool ValidHostName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// One directory in the file: these fields, then its DOS and host names.
struct __attribute__((packed)) EntryFields {
    uint64_t inode;
    int64_t changed, modified, made;
    uint16_t depth;
    uint16_t hostLength;
    uint8_t dosLength;
    uint8_t flags;
};

void Unmap(std::string_view bytes) {
    if (!bytes.empty()) munmap(const_cast<char*>(bytes.data()), bytes.size());
}

// The last walk read back.
struct LastWalk {
    struct Entry {
        const EntryFields* fields = nullptr;  // in the file, names after them
        uint32_t parent = 0;
        uint32_t end = 0;  // past its subtree
        const char* names() const { return reinterpret_cast<const char*>(fields + 1); }
        uint16_t depth() const { return fields->depth; }
        EntryStamps stamps() const { return {fields->made, fields->modified, fields->changed}; }
    };
    std::string_view bytes;  // the file, mapped
    std::vector<Entry> entries;
    int64_t began = 0;

    LastWalk() = default;
    LastWalk(const LastWalk&) = delete;
    LastWalk& operator=(const LastWalk&) = delete;
    ~LastWalk() { Unmap(bytes); }
    // The mapped file, for whoever unmaps it instead.
    std::string_view GiveUpMapping() { return std::exchange(bytes, {}); }
    std::string_view Dos(size_t i) const { return {entries[i].names(), entries[i].fields->dosLength}; }
    std::string_view Host(size_t i) const {
        return {entries[i].names() + entries[i].fields->dosLength, entries[i].fields->hostLength};
    }
    // The bytes in the file of the entries from `from` up to `to`.
    std::string_view Run(size_t from, size_t to) const {
        const char* first = reinterpret_cast<const char*>(entries[from].fields);
        const char* end = to < entries.size() ? reinterpret_cast<const char*>(entries[to].fields) : bytes.end();
        return {first, size_t(end - first)};
    }
    // The subdirectories this walk found in the directory of entry `was`
    // (-1: none, the directory is not in it), by DOS name.
    using Children = std::unordered_map<std::string_view, size_t>;
    Children ChildrenOf(ptrdiff_t was) const {
        Children children;
        if (was >= 0)
            for (size_t k = size_t(was) + 1; k < entries[size_t(was)].end; k = entries[k].end)
                children.emplace(Dos(k), k);
        return children;
    }
    // The entry of a listed subdirectory among them: same DOS name, same
    // host name; -1 when it was not there.
    ptrdiff_t Among(const Children& children, const ListEntry& entry) const {
        auto it = children.find(entry.dosName);
        return it != children.end() && Host(it->second) == entry.hostName ? ptrdiff_t(it->second) : -1;
    }
};

bool MapWhole(const std::string& path, std::string_view& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    void* at = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        at = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (at == MAP_FAILED) return false;
    bytes = {static_cast<const char*>(at), size_t(st.st_size)};
    return true;
}

// The record of the drive's last walk, when it is one of this drive as it
// is mounted now; any flaw and it is not used.
bool LoadLastWalk(const std::string& path, const DriveIdentity& id, LastWalk& last) {
    FinishKeepingWalks();  // the newest record, whole
    if (path.empty() || !MapWhole(path, last.bytes)) return false;
    Reader r{last.bytes};
    size_t from = 0;
    if (!r.Skip(sizeof kMagic, from) || std::memcmp(last.bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    std::string_view root, hidden;
    uint64_t device = 0, inode = 0, count = 0;
    if (!r.Text(root) || !r.Text(hidden) || !r.Get(device) || !r.Get(inode) || !r.Get(last.began) ||
        !r.Get(count))
        return false;
    if (root != id.root || hidden != id.hidden || device != id.device || inode != id.inode) return false;
    if (count == 0 || count > (last.bytes.size() - r.at) / sizeof(EntryFields)) return false;
    last.entries.reserve(size_t(count));
    PrefaultMemory(last.entries.data(), size_t(count) * sizeof(LastWalk::Entry));
    std::vector<uint32_t> open;  // the entries whose subtree goes on
    for (size_t i = 0; i < count; ++i) {
        LastWalk::Entry& e = last.entries.emplace_back();
        size_t at = 0;
        if (!r.Skip(sizeof(EntryFields), at)) return false;
        e.fields = reinterpret_cast<const EntryFields*>(last.bytes.data() + at);
        if (!r.Skip(size_t(e.fields->dosLength) + e.fields->hostLength, at)) return false;
        const uint16_t depth = e.depth();
        // The root first and only there; each entry at most one below the last.
        if ((i == 0) != (depth == 0) || depth > open.size()) return false;
        if (i > 0 && (last.Dos(i).empty() || last.Dos(i).size() > 12 || !ValidHostName(last.Host(i))))
            return false;
        while (open.size() > depth) {
            last.entries[open.back()].end = uint32_t(i);
            open.pop_back();
        }
        e.parent = open.empty() ? 0 : open.back();
        open.push_back(uint32_t(i));
    }
    for (uint32_t i : open) last.entries[i].end = uint32_t(count);
    return r.at == last.bytes.size();
}

// For each directory of the last walk, whether its status is as that walk
// read it and old enough to trust: then what it holds is as it was.
// Helper threads look at the entries in walk order, a run at a time, while
// the walk that asks goes on behind them, and takes a run itself while it
// waits.
class StatusCheck {
public:
    // settledBefore: a directory whose status last changed before this
    // time is as the sink holds it (0: none is).
    StatusCheck(const LastWalk& last, const DirectorySpot& top, int helpers, int64_t settledBefore,
                const std::atomic<bool>* stop)
        : last_(last),
          top_(top),
          rootFd_(DriveRootFd(top.drive)),
          settledBefore_(settledBefore),
          stop_(stop),
          run_(gStatsAtATime),
          same_(last.entries.size()),
          unsettledBefore_(last.entries.size()),
          done_(RunOf(last.entries.size() - 1) + 1),
          unsettledInRun_(done_.size()) {
        for (int h = 0; h < helpers && size_t(h + 1) * run_ < same_.size(); ++h)
            threads_.emplace_back([this] {
                LeaveSignalsToTheMainThread();
                Runs helper;
                while (TakeRun(helper)) {
                }
            });
    }
    ~StatusCheck() {
        next_.store(same_.size());  // the rest is not needed
        for (std::thread& t : threads_) t.join();
    }
    StatusCheck(const StatusCheck&) = delete;
    StatusCheck& operator=(const StatusCheck&) = delete;
    // False also when stopped before it was known.
    bool Same(size_t i) { return Await(RunOf(i)) && (same_[i] & kSame); }
    // Entry i and all below it are as the sink holds them.
    bool Settled(size_t i) {
        if (settledBefore_ == 0) return false;
        const size_t end = last_.entries[i].end;
        for (size_t at = i, run = RunOf(i);; at = RunEnd(run), ++run) {
            if (!Await(run)) return false;
            const size_t to = std::min(end, RunEnd(run));
            if (UnsettledBefore(to, run) != UnsettledBefore(at, run)) return false;
            if (to == end) return true;
        }
    }
    // The listing of a changed directory a helper read ahead, if one did
    // (asked once, after Same).
    std::unique_ptr<Listing> TakeListing(size_t i, int& code) { return Take(read_, i, code); }
    // The same for a directory the last walk did not find, by host path;
    // one below a changed directory was read ahead if the helpers got to
    // it first.
    std::unique_ptr<Listing> TakeNewListing(const std::string& host, int& code) { return Take(readNew_, host, code); }

private:
    struct Read {
        std::unique_ptr<Listing> listing;  // null: it could not be read
        int code = kDosOk;
    };
    // What a thread looking at runs keeps from one to the next.
    struct Runs {
        Runs() = default;
        Runs(const Runs&) = delete;
        Runs& operator=(const Runs&) = delete;
        ~Runs() {
            if (ownRoot >= 0) close(ownRoot);
        }
        // A descriptor of the root of its own: every look-up from one takes
        // a count on it, and threads sharing one queue there.
        int ownRoot = -1;
        std::string path;  // relative to the root
        std::vector<size_t> lengths;     // of path at each depth
        std::vector<size_t> dosLengths;  // of the DOS path at each depth
        std::vector<size_t> chain;
        std::vector<std::pair<size_t, Read>> reads;
        std::vector<std::pair<std::string, Read>> newReads;
    };
    size_t RunOf(size_t i) const { return i / run_; }
    size_t RunEnd(size_t run) const { return std::min(same_.size(), (run + 1) * run_); }
    // The entries of a run before j (j within it, or its end) not settled.
    size_t UnsettledBefore(size_t j, size_t run) const {
        return j == RunEnd(run) ? unsettledInRun_[run] : unsettledBefore_[j];
    }
    // Until a run is looked at, the walk looks at the next one nobody took.
    // False when stopped first.
    bool Await(size_t run) {
        std::atomic<uint8_t>& done = done_[run];
        while (!done.load(std::memory_order_acquire)) {
            if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
            if (!TakeRun(own_)) done.wait(0, std::memory_order_acquire);
        }
        return true;
    }
    template <typename Map, typename Key>
    std::unique_ptr<Listing> Take(Map& reads, const Key& key, int& code) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = reads.find(key);
        if (it == reads.end()) return nullptr;
        std::unique_ptr<Listing> listing = std::move(it->second.listing);
        code = it->second.code;
        reads.erase(it);
        return listing;
    }
    uint8_t Status(size_t i, const struct statx& st) const {
        const EntryFields& e = *last_.entries[i].fields;
        if (!S_ISDIR(st.stx_mode) || (e.flags & kUnread) || st.stx_ino != e.inode ||
            Nanoseconds(st.stx_ctime) != e.changed || e.changed >= last_.began - gSlack)
            return 0;
        return e.changed < settledBefore_ ? kSame | kSettled : kSame;
    }
    // A listing read as the walk would read it; path is relative to the
    // root.
    Read ReadListing(const std::string& path, size_t dosLength) {
        Read r;
        r.listing = std::make_unique<Listing>();
        const std::string host = path.empty() ? top_.host : JoinHost(top_.host, path);
        if (!FillListing(*r.listing, top_.drive, host, dosLength, path.empty(), r.code, true, -1, nullptr,
                         ListingUse::kSubdirectories))
            r.listing.reset();
        return r;
    }
    // Reads a changed directory ahead of the walk: those few are what the
    // walk would wait for.
    void ReadAhead(size_t i, const std::string& path, size_t dosLength, std::vector<std::pair<size_t, Read>>& out,
                   std::vector<std::pair<std::string, Read>>& outNew) {
        Read r = ReadListing(path, dosLength);
        if (r.listing) ReadNewBelow(ptrdiff_t(i), path, *r.listing, dosLength, path.empty(), outNew);
        out.emplace_back(i, std::move(r));
    }
    // The subdirectories of a listing read ahead that the last walk did not
    // find there (i: the listing's entry in it; -1: none, the directory is
    // new itself), and all below them, read ahead too: the walk would read
    // each itself, one after the other.  Keyed by host path.
    void ReadNewBelow(ptrdiff_t i, const std::string& path, const Listing& listing, size_t dosLength, bool root,
                      std::vector<std::pair<std::string, Read>>& out) {
        const LastWalk::Children before = last_.ChildrenOf(i);
        for (size_t e = listing.firstName; e < listing.entries.size(); ++e) {
            const ListEntry& entry = listing.entries[e];
            if (entry.kind != kKindDirectory || last_.Among(before, entry) >= 0) continue;
            // Bounded, whatever came: the walk reads the rest itself.
            if (newAhead_.fetch_add(1, std::memory_order_relaxed) >= kMaxNewAhead) return;
            const std::string below = path.empty() ? entry.hostName : path + '/' + entry.hostName;
            const size_t belowDos = dosLength + (root ? 0 : 1) + entry.dosName.size();
            Read r = ReadListing(below, belowDos);
            if (r.listing) ReadNewBelow(-1, below, *r.listing, belowDos, false, out);
            out.emplace_back(JoinHost(top_.host, below), std::move(r));
        }
    }
    // Looks at the next run nobody took; false when none is left.
    bool TakeRun(Runs& s) {
        const size_t n = same_.size();
        const size_t from = next_.fetch_add(run_);
        if (from >= n) return false;
        const size_t to = std::min(n, from + run_);
        if (s.ownRoot < 0) s.ownRoot = openat(rootFd_, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int rootFd = s.ownRoot >= 0 ? s.ownRoot : rootFd_;
        constexpr unsigned kWanted = STATX_TYPE | STATX_INO | STATX_CTIME;
        // The path down to the first entry's parent.
        s.chain.clear();
        for (size_t a = last_.entries[from].parent; a != 0; a = last_.entries[a].parent) s.chain.push_back(a);
        s.path.clear();
        s.lengths.assign(1, 0);
        s.dosLengths.assign(1, top_.dosLength);
        for (auto a = s.chain.rbegin(); a != s.chain.rend(); ++a) {
            if (!s.path.empty()) s.path += '/';
            s.path += last_.Host(*a);
            s.lengths.push_back(s.path.size());
            s.dosLengths.push_back(s.dosLengths.back() + (s.dosLengths.size() > 1) + last_.Dos(*a).size());
        }
        uint16_t unsettled = 0;
        for (size_t i = from; i < to; ++i) {
            struct statx st;
            const uint16_t depth = last_.entries[i].depth();
            unsettledBefore_[i] = unsettled;
            if (depth == 0) {
                same_[i] = statx(rootFd, "", AT_EMPTY_PATH, kWanted, &st) == 0 ? Status(i, st) : 0;
                if (!same_[i]) ReadAhead(i, "", top_.dosLength, s.reads, s.newReads);
            } else {
                s.path.resize(s.lengths[depth - 1]);
                if (!s.path.empty()) s.path += '/';
                s.path += last_.Host(i);
                s.lengths.resize(depth);
                s.lengths.push_back(s.path.size());
                s.dosLengths.resize(depth);
                s.dosLengths.push_back(s.dosLengths.back() + (depth > 1) + last_.Dos(i).size());
                const bool there =
                    statx(rootFd, s.path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &st) == 0;
                same_[i] = there ? Status(i, st) : 0;
                // Gone, or no longer a directory: nothing to read.
                if (there && !same_[i] && S_ISDIR(st.stx_mode))
                    ReadAhead(i, s.path, s.dosLengths.back(), s.reads, s.newReads);
            }
            unsettled += !(same_[i] & kSettled);
        }
        unsettledInRun_[RunOf(from)] = unsettled;
        if (!s.reads.empty() || !s.newReads.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& [i, r] : s.reads) read_.emplace(i, std::move(r));
            for (auto& [host, r] : s.newReads) readNew_.emplace(std::move(host), std::move(r));
            s.reads.clear();
            s.newReads.clear();
        }
        std::atomic<uint8_t>& done = done_[RunOf(from)];
        done.store(1, std::memory_order_release);
        done.notify_all();
        return true;
    }

    const LastWalk& last_;
    const DirectorySpot& top_;
    const int rootFd_;
    const int64_t settledBefore_;
    const std::atomic<bool>* stop_;
    const size_t run_;           // entries a run
    std::vector<uint8_t> same_;  // kSame, kSettled
    // Per entry, the entries before it in its run not kSettled; per run,
    // all of them.
    std::vector<uint16_t> unsettledBefore_;
    std::vector<std::atomic<uint8_t>> done_;  // per run of entries
    std::vector<uint16_t> unsettledInRun_;
    std::atomic<size_t> next_{0};
    Runs own_;  // the walk's, when it takes a run
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::unordered_map<size_t, Read> read_;
    std::unordered_map<std::string, Read> readNew_;  // by host path
    std::atomic<size_t> newAhead_{0};
};

struct Again {
    const LastWalk& last;
    StatusCheck& same;
    const WalkSink& sink;
    int drive;
    bool aside;
    const std::atomic<bool>* stop;
    WalkRecorder& out;
    size_t read = 0;       // directories read
    bool differs = false;  // some subdirectory came or went, or its readability changed
    std::string host;      // host path of the directory at hand
};

void WalkBelow(Again& a, ptrdiff_t was, const Listing* listing, size_t dosLength, bool root, uint16_t depth,
               int64_t absentAt);

// Where the last walk's entry lies in its file, for the record to refer to.
const char* Kept(const Again& a, ptrdiff_t was) {
    return was >= 0 ? reinterpret_cast<const char*>(a.last.entries[size_t(was)].fields) : nullptr;
}

// The directory at hand (a.host; depth 0: the root), as the last walk
// found it when unchanged since, else read now, and what lies below it.
// absentAt: when the last walk found no such directory (0: not known).
// False with code when it cannot be read.
bool Visit(Again& a, ptrdiff_t was, std::string_view dos, std::string_view host, size_t dosLength, bool root,
           uint16_t depth, int64_t absentAt, int& code) {
    const Listing* read = nullptr;
    Listing listing;
    EntryStamps stamps;
    uint64_t inode = 0;
    if (was >= 0 && a.same.Same(size_t(was))) {
        inode = a.last.entries[size_t(was)].fields->inode;
        stamps = a.last.entries[size_t(was)].stamps();
    } else {
        std::unique_ptr<Listing> ahead =
            was >= 0 ? a.same.TakeListing(size_t(was), code) : a.same.TakeNewListing(a.host, code);
        const int planted = PlantedWalkFault(a.aside);
        const bool readable =
            planted == kDosOk && (ahead ? (listing = std::move(*ahead), true)
                                        : code == kDosOk && FillListing(listing, a.drive, a.host, dosLength,
                                                                        root, code, true, -1, nullptr,
                                                                        ListingUse::kSubdirectories));
        if (!readable) {
            if (planted != kDosOk) code = planted;
            a.out.Add(depth, dos, host, 0, {}, true, Kept(a, was));
            if (was < 0 || !(a.last.entries[size_t(was)].fields->flags & kUnread)) a.differs = true;
            return false;
        }
        if (was >= 0 && (a.last.entries[size_t(was)].fields->flags & kUnread)) a.differs = true;
        ++a.read;
        if (!a.aside) ForgetListing(a.drive, listing.hostDir);
        read = &listing;
        inode = listing.inode;
        stamps = listing.stamps;
    }
    a.out.Add(depth, dos, host, inode, stamps, false, Kept(a, was));
    if (depth > 0 && a.sink.stamped) a.sink.stamped(a.sink.context, stamps, absentAt);
    if (was >= 0 && !read && a.same.Settled(size_t(was))) {
        const size_t from = size_t(was) + 1, to = a.last.entries[size_t(was)].end;
        if (to > from) a.out.AddKept(a.last.Run(from, to), to - from);
        a.sink.same(a.sink.context);
        return true;
    }
    // Below a directory the last walk could not read it knew nothing.
    const int64_t belowAbsentAt = was < 0                                                ? absentAt
                                  : (a.last.entries[size_t(was)].fields->flags & kUnread) ? 0
                                                                                         : a.last.began;
    WalkBelow(a, was, read, dosLength, root, uint16_t(depth + 1), belowAbsentAt);
    return true;
}

// Goes into one subdirectory of the directory at hand (was: its entry in
// the last walk, -1: none, or another directory of that name then).
void WalkInto(Again& a, std::string_view dos, std::string_view host, ptrdiff_t was, size_t parentLength,
              bool parentRoot, uint16_t depth, int64_t absentAt) {
    if (!a.sink.found(a.sink.context, std::string(dos))) {
        a.out.Incomplete();
        return;
    }
    const size_t hostLength = a.host.size();
    if (a.host != "/") a.host += '/';
    a.host += host;
    const size_t dosLength = parentLength + (parentRoot ? 0 : 1) + dos.size();
    int code = kDosOk;
    if (!Visit(a, was, dos, host, dosLength, false, depth, was < 0 ? absentAt : 0, code))
        a.sink.unread(a.sink.context, code);
    a.host.resize(hostLength);
    a.sink.leave(a.sink.context);
}

// The subdirectories of the directory at hand: those the last walk found
// when it has not changed since, else those of its listing read now.
// absentAt: when the last walk found none of those it did not find (0: not
// known).
void WalkBelow(Again& a, ptrdiff_t was, const Listing* listing, size_t dosLength, bool root, uint16_t depth,
               int64_t absentAt) {
    const LastWalk& last = a.last;
    auto stopped = [&] {
        if (!a.stop || !a.stop->load(std::memory_order_relaxed)) return false;
        a.out.Incomplete();
        return true;
    };
    const size_t end = was >= 0 ? last.entries[size_t(was)].end : 0;
    if (!listing) {
        for (size_t k = size_t(was) + 1; k < end && !stopped(); k = last.entries[k].end)
            WalkInto(a, last.Dos(k), last.Host(k), ptrdiff_t(k), dosLength, root, depth, absentAt);
        return;
    }
    const LastWalk::Children before = last.ChildrenOf(was);
    size_t known = 0;
    for (size_t i = listing->firstName; i < listing->entries.size() && !stopped(); ++i) {
        const ListEntry& entry = listing->entries[i];
        if (entry.kind != kKindDirectory) continue;
        const ptrdiff_t there = last.Among(before, entry);
        known += there >= 0;
        a.differs = a.differs || there < 0;
        WalkInto(a, entry.dosName, entry.hostName, there, dosLength, root, depth, absentAt);
    }
    if (known != before.size()) a.differs = true;
}

}  // namespace

void SetWalkSlackForTest(int64_t ns) { gSlack = ns < 0 ? kSlack : ns; }

void SetStatusRunForTest(size_t entries) { gStatsAtATime = entries == 0 ? kStatsAtATime : std::min<size_t>(entries, 65535); }

std::string WalkRecordPath(int drive) {
    const std::string cache = CacheDirectory();
    if (cache.empty() || !DriveAt(drive).mapped) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.walk",
                  static_cast<unsigned long long>(Fnv1a(DriveAt(drive).root)));
    return JoinHost(JoinHost(cache, "walks"), name);
}

WalkRecorder::WalkRecorder(int drive, std::string path, int64_t began, std::string_view last)
    : path_(std::move(path)), drive_(drive), began_(began) {
    whole_ = !path_.empty();
    // Room as the walk kept last took, so the record is not copied as it
    // grows; one that refers to the last holds only what changed.
    size_t room = 1 << 16;
    if (struct stat st; whole_ && last.empty() && stat(path_.c_str(), &st) == 0)
        room = std::max(room, static_cast<size_t>(st.st_size) + static_cast<size_t>(st.st_size >> 4));
    if (whole_) {
        entries_.reserve(room);
        PrefaultMemory(entries_.data(), entries_.capacity());
    }
}

void WalkRecorder::Append(const char* kept, size_t offset, size_t length) {
    if (!pieces_.empty()) {
        Piece& p = pieces_.back();
        const bool follows = kept ? p.kept && p.kept + p.length == kept : !p.kept && p.offset + p.length == offset;
        if (follows) {
            p.length += length;
            return;
        }
    }
    pieces_.push_back({kept, offset, length});
}

void WalkRecorder::AddKept(std::string_view run, size_t count) {
    if (!whole_) return;
    count_ += count;
    Append(run.data(), 0, run.size());
}

void WalkRecorder::Add(uint16_t depth, std::string_view dosName, std::string_view hostName, uint64_t inode,
                       const EntryStamps& stamps, bool unread, const char* was) {
    if (!whole_) return;
    const EntryFields fields{inode,
                             stamps.changed,
                             stamps.modified,
                             stamps.made,
                             depth,
                             uint16_t(hostName.size()),
                             uint8_t(dosName.size()),
                             uint8_t(unread ? kUnread : 0)};
    ++count_;
    const size_t length = sizeof fields + dosName.size() + hostName.size();
    // Equal fields hold equal name lengths, so the names compared lie
    // within that entry.
    if (was && std::memcmp(was, &fields, sizeof fields) == 0 &&
        std::string_view(was + sizeof fields, dosName.size()) == dosName &&
        std::string_view(was + sizeof fields + dosName.size(), hostName.size()) == hostName) {
        Append(was, 0, length);
        return;
    }
    Append(nullptr, entries_.size(), length);
    Put(entries_, fields);
    entries_.append(dosName);
    entries_.append(hostName);
}

bool WalkRecorder::WriteEntries(int fd, std::string& staged) const {
    // Short runs are gathered, so a record with many small changes is
    // still written in few calls.
    constexpr size_t kStage = 1 << 20;
    for (const Piece& p : pieces_) {
        const std::string_view run(p.kept ? p.kept : entries_.data() + p.offset, p.length);
        if (staged.size() + run.size() > kStage) {
            if (!WriteFully(fd, staged)) return false;
            staged.clear();
        }
        if (run.size() >= kStage) {
            if (!WriteFully(fd, run)) return false;
        } else {
            staged.append(run);
        }
    }
    return WriteFully(fd, staged);
}

void WalkRecorder::Write(std::string header) const {
    // Made for the user alone, as a cache is.  Not MakeHostDirectories: a
    // walk aside runs here, and that looks the drives' listings up.
    const std::string dir = ParentOf(path_);
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        mkdir(dir.substr(0, slash).c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    // Written aside and put in place whole, so a reader never meets half of
    // one; a fatal signal meanwhile takes the half-written file away.
    const std::string temp = path_ + "." + std::to_string(getpid()) + ".new";
    const int slot = ListTempFile(temp);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        bool kept = WriteEntries(fd, header);
        kept = close(fd) == 0 && kept;
        // The old record goes first: ext4 writes a file renamed over
        // another out to disk there and then, some 15 ms for a record of a
        // million directories.  A walk meanwhile finds none and reads the
        // drive whole, as without a cache.
        if (kept) unlink(path_.c_str());
        if (!kept || rename(temp.c_str(), path_.c_str()) != 0) unlink(temp.c_str());
    }
    UnlistTempFile(slot);
}

namespace {

// The walk being put in its file, one at a time: a scan's first screen,
// or a check's answer, does not wait for a cache (5.4 MB at 100,000
// directories).
struct KeptWalkWriter {
    std::mutex mutex;
    BackgroundThread thread;
};
KeptWalkWriter gKeeping;

struct KeptWalk {
    WalkRecorder recorder;
    std::string header;
    std::string_view mapping;
    void Write() {
        recorder.Write(std::move(header));
        Unmap(std::exchange(mapping, {}));
    }
};

}  // namespace

void FinishKeepingWalks() {
    std::lock_guard<std::mutex> lock(gKeeping.mutex);
    gKeeping.thread.Join();
}

void WalkRecorder::Keep(std::string_view mapping) {
    DriveIdentity id;
    if (!whole_ || count_ == 0 || !IdentifyDrive(drive_, id)) {
        Unmap(mapping);
        return;
    }
    std::string header;
    PutHeader(header, id, began_, count_);
    auto job = std::make_shared<KeptWalk>(KeptWalk{std::move(*this), std::move(header), mapping});
    std::lock_guard<std::mutex> lock(gKeeping.mutex);
    if (!gKeeping.thread.Start([job] { job->Write(); })) job->Write();  // no thread: here, as it is
}

bool WalkDriveAgain(const DirectorySpot& top, const std::string& recordPath, const WalkSink& sink, bool aside,
                    const std::atomic<bool>* stop, int helpers, int& code) {
    DriveIdentity id;
    LastWalk last;
    if (!top.root || !IdentifyDrive(top.drive, id) || !LoadLastWalk(recordPath, id, last)) return false;
    WalkRecorder out(top.drive, recordPath, FileClockNow(), last.bytes);
    const int64_t settledBefore = sink.same && sink.holdsSince - gSlack > 0 ? sink.holdsSince - gSlack : 0;
    code = kDosOk;
    bool keep = false;
    if (!aside) NoteScanRunning(true);
    {
        StatusCheck same(last, top, helpers, settledBefore, stop);
        Again a{last, same, sink, top.drive, aside, stop, out, 0, false, top.host};
        if (!Visit(a, 0, "", "", top.dosLength, true, 0, 0, code)) sink.unread(sink.context, code);
        // Kept again when what it says of the subdirectories changed, or
        // when too many directories changed in other ways (files came and
        // went) to read them all again next time.
        keep = code == kDosOk && (a.differs || a.read > kReadsBeforeKeeping) && !(stop && stop->load());
    }  // the status threads are done with the last walk
    if (keep) out.Keep(last.GiveUpMapping());
    if (!aside) NoteScanRunning(false);
    return true;
}
