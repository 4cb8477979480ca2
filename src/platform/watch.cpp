// Directories watched for subdirectories that other programs make, remove
// or rename (inotify).  Where the host has no inotify, or no watch is left,
// nothing more is watched and nothing is told: the tree is then only as
// fresh as the refresh at start makes it.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace {

struct Watched {
    std::string dosPath;
    int64_t since;  // when the watch began, by the clock of file stamps
};

struct Watches {
    int fd = -1;
    bool unavailable = false;
    std::map<int, Watched> byWatch;  // watch descriptor: its directory
    std::map<std::string, int> byPath;
    std::vector<int> changed;  // watch descriptors told of, in order
};

Watches gWatches;

bool OpenWatches() {
    if (gWatches.fd >= 0) return true;
    if (gWatches.unavailable) return false;
    gWatches.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    gWatches.unavailable = gWatches.fd < 0;
    return !gWatches.unavailable;
}

void NoteChanged(int wd) {
    if (gWatches.byWatch.count(wd) &&
        std::find(gWatches.changed.begin(), gWatches.changed.end(), wd) == gWatches.changed.end())
        gWatches.changed.push_back(wd);
}

void ReadEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = read(gWatches.fd, buffer, sizeof buffer);
        if (n <= 0) return;
        for (const char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            if (e->mask & IN_IGNORED) {
                // The directory went (or moved off the file system): its
                // watch is gone, and a new set of watches takes its path.
                auto it = gWatches.byWatch.find(e->wd);
                if (it != gWatches.byWatch.end()) {
                    gWatches.byPath.erase(it->second.dosPath);
                    gWatches.byWatch.erase(it);
                }
            } else if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: every watched directory may have changed.
                for (const auto& [wd, watched] : gWatches.byWatch) NoteChanged(wd);
            } else if (e->mask & IN_ISDIR) {
                NoteChanged(e->wd);
            }
        }
    }
}

}  // namespace

void WatchDirectories(const std::vector<std::string>& dosPaths, int64_t since) {
    if (!OpenWatches()) return;
    const std::set<std::string> wanted(dosPaths.begin(), dosPaths.end());
    for (auto it = gWatches.byPath.begin(); it != gWatches.byPath.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        inotify_rm_watch(gWatches.fd, it->second);
        gWatches.byWatch.erase(it->second);
        it = gWatches.byPath.erase(it);
    }
    for (const std::string& path : wanted) {
        if (gWatches.byPath.count(path)) continue;
        std::string host;
        if (HostPath(path, host) != kDosOk) continue;
        const int wd = inotify_add_watch(gWatches.fd, host.c_str(),
                                         IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR |
                                             IN_DONT_FOLLOW | IN_EXCL_UNLINK);
        if (wd < 0) {
            if (errno == ENOSPC) return;  // no watch left: the rest stay unwatched
            continue;
        }
        // The same directory by another path is watched once.
        if (gWatches.byWatch.count(wd)) continue;
        // What changed before the watch began is told as well.
        gWatches.byWatch[wd] = {path, since != 0 ? since : FileClockNow()};
        gWatches.byPath[path] = wd;
        if (since != 0) NoteChanged(wd);
    }
}

bool TakeWatchedChange(std::string& dosPath, int64_t& since) {
    if (gWatches.fd < 0) return false;
    ReadEvents();
    while (!gWatches.changed.empty()) {
        const int wd = gWatches.changed.front();
        gWatches.changed.erase(gWatches.changed.begin());
        auto it = gWatches.byWatch.find(wd);
        if (it == gWatches.byWatch.end()) continue;
        dosPath = it->second.dosPath;
        since = it->second.since;
        return true;
    }
    return false;
}

bool Watching() { return !gWatches.byWatch.empty(); }

void DiscardWatchedChanges() {
    if (gWatches.fd < 0) return;
    ReadEvents();
    gWatches.changed.clear();
}

void EndWatches() {
    if (gWatches.fd >= 0) close(gWatches.fd);
    gWatches = Watches{};
}
