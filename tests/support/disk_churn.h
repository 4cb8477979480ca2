// Another program at work on the disk while a test runs a command: a thread
// that makes, renames and removes directories and files under some host
// directories until it is stopped.  Also a digest that shows whether a
// tree was touched, and a guard against commands that never return.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct DiskChurn {
    // Starts changing the contents of these host directories (they may
    // vanish and come back meanwhile).  With elsewhere, an entry "portal"
    // in each also turns from an empty directory into a symbolic link to
    // elsewhere and back.
    explicit DiskChurn(std::vector<std::string> dirs, std::string elsewhere = "");
    ~DiskChurn();
    DiskChurn(const DiskChurn&) = delete;
    DiskChurn& operator=(const DiskChurn&) = delete;
    // Stops the thread; returns the number of changes that succeeded.
    int Stop();

    std::vector<std::string> dirs;
    std::string elsewhere;
    std::atomic<bool> stopping{false};
    std::atomic<int> changes{0};
    std::thread thread;
};

// Names, kinds, modes, sizes, times and contents of everything below a host
// directory: equal digests mean nothing there was touched.
std::string TreeDigest(const std::string& root);

// Runs fn; a run still going after `seconds` is a hang and aborts the tests
// with a message rather than waiting for ever.
void WithinSeconds(int seconds, const char* what, const std::function<void()>& fn);

// True while less than `ms` milliseconds have passed since `start`.
bool Within(std::chrono::steady_clock::time_point start, int ms);
