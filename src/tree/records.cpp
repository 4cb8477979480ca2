// Trees from the records of a tree file, built a batch at a time, the
// batches of a big tree side by side on several threads.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tree/tree.h"

namespace {

// The eight bytes from b on as one number, the first lowest.
uint64_t LittleEndian64(const uint8_t* b) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | b[k];
    return v;
}

// 0x80 in each byte of x that is zero, and 0 in every other byte.
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
uint64_t ZeroBytes(uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }

// 0x80 in each byte of x that is one of the bytes no name may hold.
uint64_t BadBytes(uint64_t x) {
    constexpr uint64_t kEach = 0x0101010101010101ULL;
    return ZeroBytes(x) | ZeroBytes(x ^ (kEach * '\\')) | ZeroBytes(x ^ (kEach * '/')) |
           ZeroBytes(x ^ (kEach * ':'));
}

// A name that could lead a change of directory anywhere but into a child
// makes the file unusable.  A word at a time: a million names are checked
// on every load.
bool ValidNodeName(const uint8_t* record) {
    const unsigned length = record[0];
    if (length == 0 || length > 12) return false;
    const uint8_t* name = record + 1;
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) return false;
    // The first eight bytes, then the last four of twelve (with four zero
    // bytes above them, past any name).
    const uint64_t first = BadBytes(LittleEndian64(name));
    const uint64_t last = BadBytes(LittleEndian64(name + 4) >> 32);
    const uint64_t firstMask = length >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * length)) - 1;
    const uint64_t lastMask = length <= 8 ? 0 : (uint64_t(1) << (8 * (length - 8))) - 1;
    return ((first & firstMask) | (last & lastMask)) == 0;
}

// A record's level (little-endian, signed).
int RecordLevel(const uint8_t* record) { return static_cast<int16_t>(record[13] | (record[14] << 8)); }

// A node whose link to one of the open levels before its batch is made
// once every batch is built.
struct Link {
    DirNode* node;
    size_t level;
};

// One batch of records, built apart from the others: a node for each, in
// record order.
struct Batch {
    size_t index = 0;  // in the file's order
    const uint8_t* records = nullptr;
    size_t count = 0;
    int levelBefore = 0;  // of the record before its first
    DirNode* nodes = nullptr;
    std::unique_ptr<uint8_t[]> buffer;  // where its records were read, until built
    size_t built = 0;                   // the nodes made, from the first
    bool ended = false;                 // a record out of place: the tree ends before it
    bool unusable = false;              // a name no node may have
    std::vector<Link> parents;          // nodes whose parent comes before the batch
    std::vector<Link> previous;         // nodes whose previous sibling may (one a level)
    std::vector<std::pair<size_t, DirNode*>> open;  // the open levels it set, as it left them
};

// A builder's open levels: open[k] is the last node read at level k on
// the path to the newest node, and none is open below it, so a record's
// parent is open[l - 1] and its previous sibling open[l] if it has one.
// A level counts only when the batch being built set it; the others are
// the batches' before it, and not known yet.
class OpenLevels {
public:
    OpenLevels() : node_(64), set_(64, 0) {}
    void Begin(size_t batch) {
        mark_ = batch + 1;
        low_ = SIZE_MAX;
        high_ = 0;
    }
    bool Has(size_t level) const { return level < set_.size() && set_[level] == mark_; }
    DirNode* At(size_t level) const { return node_[level]; }
    void Set(size_t level, DirNode* node) {
        if (level >= node_.size()) {
            node_.resize(level + 64);
            set_.resize(level + 64, 0);
        }
        node_[level] = node;
        set_[level] = mark_;
        low_ = std::min(low_, level);
        high_ = std::max(high_, level);
    }
    // The levels the batch set, with the nodes it left in them.
    void End(std::vector<std::pair<size_t, DirNode*>>& out) const {
        for (size_t level = low_; level <= high_ && level < set_.size(); ++level)
            if (set_[level] == mark_) out.emplace_back(level, node_[level]);
    }

private:
    std::vector<DirNode*> node_;
    std::vector<size_t> set_;  // the mark of the batch that set each
    size_t mark_ = 0;
    size_t low_ = SIZE_MAX, high_ = 0;
};

// Makes the nodes of a batch and the links among them; those to the
// batches before it are left to LinkBatches.
void BuildBatch(Batch& b, OpenLevels& open) {
    open.Begin(b.index);
    int level = b.levelBefore;
    for (size_t i = 0; i < b.count; ++i) {
        const uint8_t* record = b.records + i * kTreeRecordSize;
        DirNode* node = b.nodes + i;
        if (b.index == 0 && i == 0) {
            // The first record stands for the root, whatever it holds.
            InitNode(node, "\\");
            open.Set(0, nullptr);
            open.Set(1, node);
            open.Set(2, nullptr);
            level = 1;
            b.built = 1;
            continue;
        }
        // A record goes one level below the one before, or back up to a
        // level on the way to it.
        const int l = RecordLevel(record);
        if (static_cast<unsigned>(l - 2) > static_cast<unsigned>(level - 1)) {
            b.ended = true;
            break;
        }
        if (!ValidNodeName(record)) {
            b.ended = b.unusable = true;
            break;
        }
        const auto at = static_cast<size_t>(l);
        node->firstChild = node->next = nullptr;
        node->size = -1;
        node->rowCountKept = 0;
        node->nameLength = record[0];
        std::memcpy(node->name, record + 1, sizeof node->name);
        std::memset(node->name + record[0], 0, sizeof node->name - record[0]);
        DirNode* parent = nullptr;
        if (open.Has(at - 1))
            parent = open.At(at - 1);
        else
            b.parents.push_back({node, at - 1});
        node->parent = parent;
        // Where the batch set the level it left none open (null) only when
        // it set the parent's too.
        if (open.Has(at)) {
            DirNode* prev = open.At(at);
            node->prev = prev;
            *(prev ? &prev->next : &parent->firstChild) = node;
        } else {
            node->prev = nullptr;
            b.previous.push_back({node, at});
        }
        open.Set(at, node);
        open.Set(at + 1, nullptr);
        level = l;
        ++b.built;
    }
    open.End(b.open);
}

// Makes the links between the batches, in the file's order, up to the
// first batch that ends the tree; the root, or null when unusable.
DirNode* LinkBatches(std::vector<std::unique_ptr<Batch>>& batches) {
    std::vector<DirNode*> open;  // as the batches linked so far left it
    auto at = [&open](size_t level) { return level < open.size() ? open[level] : nullptr; };
    for (const std::unique_ptr<Batch>& b : batches) {
        if (b->unusable) return nullptr;
        for (const Link& link : b->parents) link.node->parent = at(link.level);
        for (const Link& link : b->previous) {
            DirNode* prev = at(link.level);
            link.node->prev = prev;
            *(prev ? &prev->next : &link.node->parent->firstChild) = link.node;
        }
        for (const auto& [level, node] : b->open) {
            if (level >= open.size()) open.resize(level + 1, nullptr);
            open[level] = node;
        }
        if (b->ended) break;
    }
    return batches.empty() || batches.front()->built == 0 ? nullptr : batches.front()->nodes;
}

// What the threads of one build share: batches are read one at a time in
// the file's order, by whichever thread is free, and built by any.
struct BuildQueue {
    std::mutex mutex;
    std::condition_variable changed;
    size_t count = 0;                      // records in all
    size_t batchRecords = 0;
    size_t nextRecord = 0;                 // the first not read yet
    int levelBefore = 0;                   // of the last record read
    bool reading = false;                  // a thread is reading the next batch
    bool stop = false;                     // read no more
    bool unreadable = false;               // the records could not all be read
    size_t buffers = 0;                    // made so far
    size_t mostBuffers = 0;                // a batch being read or built each
    std::vector<std::unique_ptr<uint8_t[]>> spare;
    std::deque<Batch*> ready;              // read, not built yet
    std::vector<std::unique_ptr<Batch>> batches;  // all read, in the file's order
};

// Reads the next batch into a new one.  Called with the queue's lock
// held, which it holds again when it returns.
void ReadBatch(BuildQueue& q, std::unique_lock<std::mutex>& lock, const RecordReader& read) {
    auto b = std::make_unique<Batch>();
    b->index = q.batches.size();
    b->count = std::min(q.batchRecords, q.count - q.nextRecord);
    const size_t first = q.nextRecord;
    q.nextRecord += b->count;
    if (!q.spare.empty()) {
        b->buffer = std::move(q.spare.back());
        q.spare.pop_back();
    } else {
        b->buffer = std::make_unique<uint8_t[]>(q.batchRecords * kTreeRecordSize);
        ++q.buffers;
    }
    q.reading = true;
    lock.unlock();
    // The heap is the reading thread's alone: one reads at a time.
    try {
        b->records = read(b->buffer.get(), first, b->count);
        if (b->records) b->nodes = NewNodes(b->count);
    } catch (...) {
        lock.lock();
        q.reading = false;
        q.stop = true;
        q.changed.notify_all();
        throw;
    }
    lock.lock();
    q.reading = false;
    q.changed.notify_all();
    if (!b->records) {
        q.unreadable = q.stop = true;
        return;
    }
    b->levelBefore = q.levelBefore;
    q.levelBefore = RecordLevel(b->records + (b->count - 1) * kTreeRecordSize);
    q.ready.push_back(b.get());
    q.batches.push_back(std::move(b));
}

// One thread's share of a build: it builds the batches read, and reads
// the next when none waits.
void BuildFromQueue(BuildQueue& q, OpenLevels& open, const RecordReader& read) {
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        if (!q.ready.empty()) {
            Batch* b = q.ready.front();
            q.ready.pop_front();
            lock.unlock();
            std::exception_ptr thrown;
            try {
                BuildBatch(*b, open);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            q.spare.push_back(std::move(b->buffer));
            if (thrown || b->ended) q.stop = true;
            q.changed.notify_all();
            if (thrown) std::rethrow_exception(thrown);
            continue;
        }
        const bool more = !q.stop && q.nextRecord < q.count;
        if (!more && !q.reading) return;
        if (more && !q.reading && (!q.spare.empty() || q.buffers < q.mostBuffers)) {
            ReadBatch(q, lock, read);
            continue;
        }
        q.changed.wait(lock);
    }
}

}  // namespace

DirNode* BuildTreeFromRecords(size_t count, size_t batchRecords, int threads, const RecordReader& read) {
    if (count == 0) return nullptr;
    const HeapPosition mark = MarkHeap();
    TreeChanged();
    BuildQueue q;
    q.count = count;
    q.batchRecords = std::max<size_t>(batchRecords, 1);
    q.mostBuffers = threads > 1 ? size_t(threads) + 1 : 1;  // one alone builds each as it reads it
    std::vector<OpenLevels> open(size_t(std::max(threads, 1)));
    RunOnThreads(threads, [&](int part) { BuildFromQueue(q, open[size_t(part)], read); });
    DirNode* root = q.unreadable ? nullptr : LinkBatches(q.batches);
    if (!root) ReleaseHeap(mark);
    // The batches' buffers and links are scratch: at 10,000 directories
    // they would stay in the allocator as 8 bytes a directory.
    q.batches.clear();
    q.spare.clear();
    ReturnFreedMemory();
    return root;
}

DirNode* ReadNodeRecords(const uint8_t* records, size_t count) {
    return BuildTreeFromRecords(count, 4096, 1, [records](uint8_t*, size_t first, size_t) {
        return records + first * kTreeRecordSize;
    });
}
