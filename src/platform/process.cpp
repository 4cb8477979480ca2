// Process services: the node heap with its mark and its pages mapped
// ahead, threads of work beside the caller's, free memory, random
// numbers, when the run began and the program's own path.
#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr size_t kBlockSize = 4u << 20;
constexpr size_t kMaxAllocation = size_t(1) << 40;  // beyond any machine: overflow

// A block's pages, mapped for it alone: given back whole when it goes.
struct Unmap {
    size_t size = 0;
    void operator()(char* p) const { munmap(p, size); }
};

struct HeapBlock {
    std::unique_ptr<char[], Unmap> data;
    size_t size = 0;
    size_t used = 0;
};

struct Heap {
    std::vector<HeapBlock> blocks;
    size_t current = 0;  // block that takes the next allocation
};

Heap gHeap;

struct ProgramPaths {
    std::string file;
    std::string host;
};

ProgramPaths gProgram;

// Taken when the program is loaded: files stamped earlier are another run's.
const int64_t gStartNanoseconds = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}();

std::mt19937& Generator() {
    static std::mt19937 generator(static_cast<uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return generator;
}

}  // namespace

// ---------------------------------------------------------------- heap

namespace {

// madvise's "map these pages now, for writing" (Linux 5.14), by number
// where the C library's headers predate it.
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

// Pages of its own for a block of memory; none to be had is a heap
// overflow.
char* MapFreshPages(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) RuntimeError(kHeapOverflow, "HeapAllocate");
    return static_cast<char*>(p);
}

// A new block for at least `need` bytes, taking the next allocations.
HeapBlock& AddBlock(size_t need) {
    HeapBlock block;
    block.size = std::max(kBlockSize, need);
    block.data = std::unique_ptr<char[], Unmap>(MapFreshPages(block.size), Unmap{block.size});
    gHeap.blocks.push_back(std::move(block));
    gHeap.current = gHeap.blocks.size() - 1;
    return gHeap.blocks.back();
}

}  // namespace

void* HeapAllocate(size_t bytes) {
    size_t need = (bytes + 7) & ~size_t(7);
    if (bytes > kMaxAllocation) RuntimeError(kHeapOverflow, "HeapAllocate");
    while (gHeap.current < gHeap.blocks.size()) {
        HeapBlock& block = gHeap.blocks[gHeap.current];
        if (block.size - block.used >= need) {
            void* p = block.data.get() + block.used;
            block.used += need;
            return p;
        }
        // A block too small for this request stays as it is; later blocks
        // were released and are used again.
        if (gHeap.current + 1 == gHeap.blocks.size()) break;
        ++gHeap.current;
    }
    HeapBlock& block = AddBlock(need);
    block.used = need;
    return block.data.get();
}

namespace {

// The pages wholly inside a buffer, which are its alone; false when none.
bool PagesInside(void* data, size_t bytes, void*& from, size_t& length) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= first) return false;
    from = reinterpret_cast<void*>(first);
    length = end - first;
    return true;
}

}  // namespace

void PrefaultMemory(void* data, size_t bytes) {
    // Small buffers fault in a few times anyway; one beyond what the
    // machine has free is taken only as far as it is filled.
    if (bytes < (size_t(1) << 20)) return;
    if (bytes > (size_t(64) << 20) && int64_t(bytes) > FreeMemory() / 2) return;
    void* from = nullptr;
    size_t length = 0;
    if (!PagesInside(data, bytes, from, length)) return;
    // Mapped in one call (a kernel without the call takes them a fault at
    // a time, as before).  Not asked for as huge pages: with them, a third
    // of the loads of a tree of 100,000 directories took 8 to 45 ms
    // instead of 4 to 5, and one of a million up to 290 ms, on a virtual
    // machine whether or not the kernel had huge pages free (memory the
    // host takes back when it is free comes back a fault at a time).
    // Small ones cost 1 to 2 ms more there, every time.
    madvise(from, length, kPopulateWrite);
}

int UsableProcessors() {
    // The processors this process may run on (taskset), not all there are.
    cpu_set_t set;
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0
                         ? CPU_COUNT(&set)
                         : static_cast<int>(std::thread::hardware_concurrency());
    return std::max(cpus, 1);
}

BackgroundThread::BackgroundThread() : owner_(getpid()) {}

BackgroundThread::~BackgroundThread() {
    if (getpid() == owner_)
        Join();
    else
        (void)thread_.release();
}

namespace {

// A thread running work, its signals left to the main thread; none when
// no thread can be had.
std::unique_ptr<std::thread> StartThread(std::function<void()> work) {
    try {
        return std::make_unique<std::thread>([work = std::move(work)] {
            LeaveSignalsToTheMainThread();
            work();
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
}

}  // namespace

bool BackgroundThread::Start(std::function<void()> work) {
    Join();
    thread_ = StartThread(std::move(work));
    return thread_ != nullptr;
}

void BackgroundThread::Join() {
    if (thread_) thread_->join();
    thread_.reset();
}

void RunOnThreads(int most, const std::function<void(int)>& work) {
    const int parts = std::clamp(UsableProcessors(), 1, std::max(most, 1));
    // What a thread throws is thrown again here, once all have returned.
    std::vector<std::exception_ptr> thrown(static_cast<size_t>(parts));
    auto run = [&work, &thrown](int part) {
        try {
            work(part);
        } catch (...) {
            thrown[size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::unique_ptr<std::thread>> threads;
    int started = 1;
    for (; started < parts; ++started) {
        std::unique_ptr<std::thread> t = StartThread([&run, started] { run(started); });
        if (!t) break;
        threads.push_back(std::move(t));
    }
    run(0);
    for (int part = started; part < parts; ++part) run(part);
    for (const std::unique_ptr<std::thread>& t : threads) t->join();
    for (const std::exception_ptr& e : thrown)
        if (e) std::rethrow_exception(e);
}

ScratchMemory::ScratchMemory(size_t bytes) : data_(nullptr), bytes_(std::max<size_t>(bytes, 1)) {
    data_ = reinterpret_cast<uint8_t*>(MapFreshPages(bytes_));
}

ScratchMemory::~ScratchMemory() { munmap(data_, bytes_); }

HeapPosition MarkHeap() {
    if (gHeap.blocks.empty()) return {0, 0};
    return {gHeap.current, gHeap.blocks[gHeap.current].used};
}

void ReleaseHeap(HeapPosition mark) {
    if (mark.block >= gHeap.blocks.size()) {
        if (gHeap.blocks.empty()) return;
        mark = {0, 0};
    }
    gHeap.current = mark.block;
    gHeap.blocks[mark.block].used = mark.offset;
    // Keep one spare block for the next tree; give the rest back.
    if (gHeap.blocks.size() > mark.block + 2) gHeap.blocks.resize(mark.block + 2);
    for (size_t i = mark.block + 1; i < gHeap.blocks.size(); ++i) gHeap.blocks[i].used = 0;
}

size_t HeapBytesInUse() {
    size_t total = 0;
    for (size_t i = 0; i < gHeap.blocks.size() && i <= gHeap.current; ++i) total += gHeap.blocks[i].used;
    return total;
}

// ---------------------------------------------------------------- memory, random

int64_t FreeMemory() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("MemAvailable:")) continue;
        std::istringstream fields(line.substr(13));
        int64_t kb = 0;
        if (fields >> kb) return kb * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? int64_t(pages) * size : 0;
}

int Random(int range) {
    if (range <= 1) return 0;
    return std::uniform_int_distribution<int>(0, range - 1)(Generator());
}

// ---------------------------------------------------------------- the run

int64_t ProcessStartNanoseconds() { return gStartNanoseconds; }

// ---------------------------------------------------------------- program path

const std::string& ProgramFilePath() { return gProgram.file; }

const std::string& ProgramHostPath() { return gProgram.host; }

void SetProgramPathForTest(const std::string& dosOrHostPath, const std::string& hostPath) {
    gProgram.file = dosOrHostPath;
    gProgram.host = hostPath;
}

void SetProgramPathFromHost(const std::string& hostExe) {
    gProgram.host = hostExe;
    gProgram.file = DosPathOfHost(hostExe).value_or(hostExe);
}
