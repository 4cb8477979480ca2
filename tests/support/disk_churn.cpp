// The disk changing under a test, and how to tell what was touched.
#include "support/disk_churn.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One change: a directory (with a child) or a file made, a directory
// renamed, also into another one, a subtree removed, or the portal turned.
bool ChangeOnce(const std::vector<std::string>& dirs, const std::string& elsewhere, std::mt19937& rng) {
    // The list must not be empty, as its size is the divisor.
    const std::string& dir = dirs[rng() % dirs.size()];
    // Each call draws again from only six names per directory, so the operations often meet each
    // other's results. Many of them fail for that reason, and a failure just returns false.
    auto name = [&] { return dir + "/churn" + std::to_string(rng() % 6); };
    std::error_code ec;
    // Without elsewhere the draw is 0 to 5 and the portal in the default branch is never reached;
    // with it, 6 leads there.
    switch (rng() % (elsewhere.empty() ? 6 : 7)) {
        case 0:
            return mkdir(name().c_str(), 0755) == 0;
        case 1: {
            std::string a = name();
            return mkdir(a.c_str(), 0755) == 0 && mkdir((a + "/inner").c_str(), 0755) == 0;
        }
        case 2:
            return rename(name().c_str(), name().c_str()) == 0;
        case 3:
            // Fails when the second name is not an existing directory, or is the one being moved,
            // since a directory cannot go inside itself.
            return rename(name().c_str(), (name() + "/moved" + std::to_string(rng() % 3)).c_str()) == 0;
        case 4: {
            std::ofstream file(name() + ".txt");
            file << std::string(rng() % 5000, 'c');
            return bool(file);
        }
        case 5:
            // The error code overload reports trouble without throwing, as an exception that left
            // the thread would end the whole test program.
            return fs::remove_all(name(), ec) > 0 || unlink((name() + ".txt").c_str()) == 0;
        default: {
            // Listed as a directory, a link by the time it is entered.
            std::string portal = dir + "/portal";
            // rmdir succeeds only on a real, empty directory, which then becomes the link. If it
            // fails, the portal is a link or absent: unlink clears a link and mkdir makes the
            // directory, so calls alternate between the two.
            if (rmdir(portal.c_str()) == 0) return symlink(elsewhere.c_str(), portal.c_str()) == 0;
            unlink(portal.c_str());
            return mkdir(portal.c_str(), 0755) == 0;
        }
    }
}

}  // namespace

DiskChurn::DiskChurn(std::vector<std::string> d, std::string e) : dirs(std::move(d)), elsewhere(std::move(e)) {
    // The thread reads the members through this, which is why the object cannot be copied and must
    // stay in place until Stop. The fixed seed repeats the same draws in each run, though not
    // their timing against the command.
    thread = std::thread([this] {
        std::mt19937 rng(12345);
        while (!stopping.load()) {
            if (ChangeOnce(dirs, elsewhere, rng)) changes.fetch_add(1);
            // Busy enough to meet the command half-way, not to starve others.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
}

DiskChurn::~DiskChurn() { Stop(); }

int DiskChurn::Stop() {
    stopping.store(true);
    // The destructor calls Stop again after a test has done so; joinable makes the second call
    // skip the join. After the join the count is final.
    if (thread.joinable()) thread.join();
    return changes.load();
}

std::string TreeDigest(const std::string& root) {
    std::vector<std::string> lines;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        // Describes a link itself, not its target.
        lstat(e.path().c_str(), &st);
        std::ostringstream line;
        line << fs::relative(e.path(), root).string() << ' ' << std::oct << st.st_mode << std::dec << ' '
             << st.st_size << ' ' << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            // The hash serves to compare digests within one run of the program; its values need
            // not agree between runs.
            line << ' ' << std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        lines.push_back(line.str());
    }
    // Directory iteration has no fixed order, so unsorted lines could differ for an untouched
    // tree.
    std::sort(lines.begin(), lines.end());
    std::string digest;
    for (const std::string& l : lines) digest += l + "\n";
    return digest;
}

// fn runs on the calling thread while a second one looks at the flag every 10 ms. A hung fn cannot
// be interrupted from outside, so the watcher aborts the process.
void WithinSeconds(int seconds, const char* what, const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::thread dog([&] {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load()) {
            fprintf(stderr, "%s did not end within %d s\n", what, seconds);
            std::abort();
        }
    });
    try {
        fn();
    } catch (...) {
        // The watcher has to be joined before the exception goes on, because destroying a joinable
        // thread terminates the program. Setting the flag first lets the join return soon.
        done.store(true);
        dog.join();
        throw;
    }
    done.store(true);
    dog.join();
}

bool Within(std::chrono::steady_clock::time_point start, int ms) {
    // The steady clock is not moved by changes to the system time. Exactly ms milliseconds already
    // counts as too late.
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms);
}
