// Trees from the records of a tree file, built a batch at a time, the
// batches of a big tree side by side on several threads.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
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

// A link from a node of an earlier batch (its next sibling or its first
// child), made once every batch is built: the earlier batch's builder may
// still be making that node.
struct ForwardLink {
    DirNode** from;
    DirNode* to;
};

// One batch of records, built apart from the others: a node for each, in
// record order.
struct Batch {
    size_t index = 0;  // in the file's order
    const uint8_t* records = nullptr;
    size_t count = 0;  // up to the first record out of place
    DirNode* nodes = nullptr;
    uint8_t* buffer = nullptr;  // where its records were read, until built
    // The open levels as the batches before it left them.
    std::vector<DirNode*> inherited;
    bool ended = false;     // a record out of place: the tree ends before it
    bool unusable = false;  // a name no node may have
    std::vector<ForwardLink> forward;
};

// open[k] is the last node read at level k on the path to the newest
// node, and none is open below it: a record's parent is open[l - 1], and
// its previous sibling open[l] if it has one.  A batch's builder starts
// from the levels up to one below the record before the batch, and sets
// every deeper one before it reads it.
using OpenLevels = std::vector<DirNode*>;

void OpenNode(OpenLevels& open, size_t level, DirNode* node) {
    if (level + 2 > open.size()) open.resize(level + 2, nullptr);
    open[level] = node;
    open[level + 1] = nullptr;
}

// Makes the nodes of a batch and their links, but those from nodes of the
// batches before it.  open is the builder's own.
void BuildBatch(Batch& b, OpenLevels& open) {
    if (b.inherited.size() > open.size()) open.resize(b.inherited.size());
    std::copy(b.inherited.begin(), b.inherited.end(), open.begin());
    const DirNode* const first = b.nodes;
    const DirNode* const last = b.nodes + b.count;
    for (size_t i = 0; i < b.count; ++i) {
        const uint8_t* record = b.records + i * kTreeRecordSize;
        DirNode* node = b.nodes + i;
        if (b.index == 0 && i == 0) {
            // The first record stands for the root, whatever it holds (its
            // open level came with the batch).
            InitNode(node, "\\");
            continue;
        }
        if (!ValidNodeName(record)) {
            b.unusable = true;
            break;
        }
        const auto level = static_cast<size_t>(RecordLevel(record));
        DirNode* parent = open[level - 1];
        DirNode* prev = open[level];
        node->firstChild = node->next = nullptr;
        node->parent = parent;
        node->prev = prev;
        node->size = -1;
        node->rowCountKept = 0;
        node->nameLength = record[0];
        std::memcpy(node->name, record + 1, sizeof node->name);
        std::memset(node->name + record[0], 0, sizeof node->name - record[0]);
        DirNode* before = prev ? prev : parent;
        DirNode** link = prev ? &prev->next : &parent->firstChild;
        if (std::less_equal<>()(first, before) && std::less<>()(before, last))
            *link = node;
        else
            b.forward.push_back({link, node});
        OpenNode(open, level, node);
    }
}

// Makes the links between the batches, in the file's order; the root (the
// first batch's first node), or null when a name makes the tree unusable.
DirNode* LinkBatches(std::vector<std::unique_ptr<Batch>>& batches) {
    for (const std::unique_ptr<Batch>& b : batches)
        if (b->unusable) return nullptr;
    for (const std::unique_ptr<Batch>& b : batches)
        for (const ForwardLink& link : b->forward) *link.from = link.to;
    return batches.empty() ? nullptr : batches.front()->nodes;
}

// What the threads of one build share: batches are read one at a time in
// the file's order, by whichever thread is free, and built by any.
struct BuildQueue {
    std::mutex mutex;
    std::condition_variable changed;
    size_t count = 0;                      // records in all
    size_t batchRecords = 0;
    size_t nextRecord = 0;                 // the first not read yet
    bool reading = false;                  // a thread is reading the next batch
    bool stop = false;                     // read no more
    bool unreadable = false;               // the records could not all be read
    std::vector<uint8_t*> spare;           // buffers for batches to read
    std::deque<Batch*> ready;              // read, not built yet
    std::vector<std::unique_ptr<Batch>> batches;  // all read, in the file's order
    // The reading thread's own: the open levels as the batches read so far
    // leave them, and the level of the last record.
    OpenLevels open;
    int level = 0;
    // Nodes are taken up to a million at a time, laid out so that batches
    // read one after the other lie apart, one lane each: the kernel maps a
    // 2 MB stretch of pages under one lock, for which builders side by side
    // took turns.
    size_t lanes = 1;
    DirNode* chunk = nullptr;
    size_t chunkFirst = 0;   // the batch index its first batch has
    size_t chunkBatches = 0;
    size_t chunkLanes = 0;
    size_t laneBatches = 0;  // batches a lane holds
};

// The nodes of the next batch, `count` of them from record `first` on.
DirNode* BatchNodes(BuildQueue& q, size_t index, size_t first, size_t count) {
    if (q.lanes == 1) return NewNodes(count);
    if (!q.chunk || index >= q.chunkFirst + q.chunkBatches) {
        constexpr size_t kChunkRecords = size_t(1) << 20;
        constexpr size_t kLaneBytes = size_t(2) << 20;
        const size_t records = std::min(kChunkRecords, q.count - first);
        q.chunkFirst = index;
        q.chunkBatches = (records + q.batchRecords - 1) / q.batchRecords;
        // Lanes of 2 MB at least: only the pages that nodes take are ever
        // mapped.
        const size_t least = (kLaneBytes / sizeof(DirNode) + q.batchRecords - 1) / q.batchRecords;
        q.laneBatches = std::max((q.chunkBatches + q.lanes - 1) / q.lanes, least);
        q.chunkLanes = (q.chunkBatches + q.laneBatches - 1) / q.laneBatches;
        q.chunk = NewNodes(q.chunkLanes * q.laneBatches * q.batchRecords);
    }
    const size_t k = index - q.chunkFirst;
    return q.chunk + (k % q.chunkLanes * q.laneBatches + k / q.chunkLanes) * q.batchRecords;
}

// The levels of a batch just read: where it ends the tree, and the open
// levels it takes from the batches before it; then the levels it leaves.
// One pass, by the reading thread alone: every batch waits for it.
void FollowLevels(BuildQueue& q, Batch& b) {
    size_t k = 0;
    if (b.index == 0) {
        OpenNode(q.open, 1, b.nodes);
        q.open[0] = nullptr;
        q.level = 1;
        k = 1;
    }
    // A batch sets what it reads but the levels up to one below the last
    // record before it.
    const auto before = static_cast<size_t>(q.level);
    b.inherited.assign(q.open.begin(), q.open.begin() + static_cast<ptrdiff_t>(before) + 2);
    // Each record goes one level deeper at most.
    if (q.open.size() < before + b.count + 2) q.open.resize(before + b.count + 2, nullptr);
    DirNode** open = q.open.data();
    int level = q.level;
    for (; k < b.count; ++k) {
        // A record goes one level below the one before, or back up to a
        // level on the way to it.
        const int l = RecordLevel(b.records + k * kTreeRecordSize);
        if (static_cast<unsigned>(l - 2) > static_cast<unsigned>(level - 1)) {
            b.count = k;
            b.ended = true;
            break;
        }
        open[l] = b.nodes + k;
        open[l + 1] = nullptr;
        level = l;
    }
    q.level = level;
}

// One more piece of work waits, a batch to build or one to read, for one
// thread; once nothing is left to read, every waiting thread may end.
// Called with the queue's lock held.
void WakeFor(BuildQueue& q) {
    if (q.stop || q.nextRecord >= q.count)
        q.changed.notify_all();
    else
        q.changed.notify_one();
}

// Reads the next batch into a new one.  Called with the queue's lock
// held, which it holds again when it returns.
void ReadBatch(BuildQueue& q, std::unique_lock<std::mutex>& lock, const RecordReader& read) {
    auto b = std::make_unique<Batch>();
    b->index = q.batches.size();
    b->count = std::min(q.batchRecords, q.count - q.nextRecord);
    const size_t first = q.nextRecord;
    q.nextRecord += b->count;
    b->buffer = q.spare.back();
    q.spare.pop_back();
    q.reading = true;
    lock.unlock();
    // The heap and the queue's open levels are the reading thread's alone:
    // one reads at a time.
    try {
        b->records = read(b->buffer, first, b->count);
        if (b->records) {
            b->nodes = BatchNodes(q, b->index, first, b->count);
            FollowLevels(q, *b);
        }
    } catch (...) {
        lock.lock();
        q.reading = false;
        q.stop = true;
        q.changed.notify_all();
        throw;
    }
    lock.lock();
    q.reading = false;
    if (!b->records) q.unreadable = q.stop = true;
    if (b->ended) q.stop = true;
    WakeFor(q);
    if (!b->records) return;
    q.ready.push_back(b.get());
    q.batches.push_back(std::move(b));
}

// One thread's share of a build: it builds the batches read, and reads
// the next when none waits.
void BuildFromQueue(BuildQueue& q, const RecordReader& read) {
    OpenLevels open;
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
            q.spare.push_back(b->buffer);
            if (thrown || b->unusable) q.stop = true;
            WakeFor(q);
            if (thrown) std::rethrow_exception(thrown);
            continue;
        }
        const bool more = !q.stop && q.nextRecord < q.count;
        if (!more && !q.reading) return;
        if (more && !q.reading && !q.spare.empty()) {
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
    q.lanes = static_cast<size_t>(std::max(threads, 1));
    // A buffer for each batch being read or built, all given back at the
    // end.  Alone, a thread builds each batch as it reads it.
    const size_t buffers = threads > 1 ? static_cast<size_t>(threads) + 1 : 1;
    const size_t bytes = q.batchRecords * kTreeRecordSize;
    ScratchMemory room(buffers * bytes);
    for (size_t k = 0; k < buffers; ++k) q.spare.push_back(room.data() + k * bytes);
    RunOnThreads(threads, [&q, &read](int) { BuildFromQueue(q, read); });
    DirNode* root = q.unreadable ? nullptr : LinkBatches(q.batches);
    if (!root) ReleaseHeap(mark);
    return root;
}

DirNode* ReadNodeRecords(const uint8_t* records, size_t count) {
    return BuildTreeFromRecords(count, 4096, 1, [records](uint8_t*, size_t first, size_t) {
        return records + first * kTreeRecordSize;
    });
}
