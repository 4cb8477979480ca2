// The real binary in a pseudo-terminal: start-up to the first full screen
// (with the automatic check of the stored tree and without), one key to
// its flushed screen (median and 99th percentile), bytes per key,
// `ztr NAME`, and idle CPU with and without the description ticker.
//
// A key's time runs from writing it to the last byte of its screen update.
// The update is over when, after its first byte, the terminal stays quiet
// for a gap (the gap itself is not counted); waiting for the first byte has
// no such limit, so a key slower than the gap is measured in step.  Samples
// are taken right after the clock's tick, so no clock update falls into
// one.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_common.h"
#include "config/config.h"

namespace {

// Gap that ends an update which ends with the cursor placement and the
// attribute reset the program writes last; other endings wait longer.
constexpr int kQuietMs = 15;
constexpr int kPatientQuietMs = 60;
// A sample starts no later than this after the clock's tick.
constexpr double kTickWindow = 0.75;

struct Child {
    pid_t pid = -1;
    int fd = -1;
    double lastTick = 0;
    std::string tail;  // the last bytes read
};

// Where the runs keep the user's state (data directory, settings, cache),
// so the benchmark never writes into the real home.
std::string gStateDir;
// The settings the runs read: "config" (the defaults), or "config-nocheck".
std::string gConfig = "config";

Child Spawn(const std::string& binary, const std::string& drives, const std::string& cwd,
            const std::vector<std::string>& args, int rows) {
    Child c;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = 80;
    c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
    if (c.pid == 0) {
        setenv("ZTR_DRIVES", drives.c_str(), 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("XDG_DATA_HOME", (gStateDir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (gStateDir + "/" + gConfig).c_str(), 1);
        setenv("XDG_CACHE_HOME", (gStateDir + "/cache").c_str(), 1);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return c;
}

// True when the bytes end with a cursor placement (CSI row;col H) followed
// only by attribute and character-set resets.
bool EndsWithCursorPlacement(const std::string& s) {
    size_t end = s.size();
    for (;;) {
        if (end >= 3 && s.compare(end - 3, 3, "\x1b(B") == 0) {
            end -= 3;
            continue;
        }
        if (end >= 3 && s[end - 1] == 'm') {
            size_t i = end - 1;
            while (i > 0 && (std::isdigit(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == ';')) --i;
            if (i >= 2 && s[i - 1] == '[' && s[i - 2] == '\x1b') {
                end = i - 2;
                continue;
            }
        }
        break;
    }
    if (end < 6 || s[end - 1] != 'H') return false;
    size_t i = end - 1;
    while (i > 0 && (std::isdigit(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == ';')) --i;
    return i >= 2 && s[i - 1] == '[' && s[i - 2] == '\x1b' && i < end - 1;
}

// Bytes that only set the terminal's title, as the program does once the
// cursor has rested a while: no update of the screen.  Taken for one, they
// passed for the clock's tick, and the real tick then fell into samples.
bool OnlyTitle(std::string_view bytes) {
    while (bytes.starts_with("\x1b]2;")) {
        const size_t end = bytes.find('\x07');
        if (end == std::string_view::npos) return false;
        bytes.remove_prefix(end + 1);
    }
    return bytes.empty();
}

// Reads one update: waits up to firstMs for its first byte, then until the
// terminal is quiet.  Returns the bytes; lastByte is the time of the last.
size_t ReadUpdate(Child& c, int firstMs, double& lastByte) {
    size_t total = 0;
    char buf[65536];
    for (;;) {
        int wait = total == 0 ? firstMs
                              : (EndsWithCursorPlacement(c.tail) ? kQuietMs : kPatientQuietMs);
        struct pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, wait) <= 0) return total;
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0) return total;
        if (OnlyTitle(std::string_view(buf, size_t(n)))) continue;
        lastByte = Seconds();
        total += static_cast<size_t>(n);
        c.tail.append(buf, size_t(n));
        if (c.tail.size() > 256) c.tail.erase(0, c.tail.size() - 256);
    }
}

// Reads everything for `seconds`; returns the bytes.
size_t ReadFor(Child& c, double seconds) {
    size_t total = 0;
    double last = 0;
    for (double end = Seconds() + seconds; Seconds() < end;) total += ReadUpdate(c, 50, last);
    return total;
}

// Waits for the clock's next tick (an update nobody asked for).
void WaitForTick(Child& c) {
    double last = 0;
    ReadUpdate(c, 0, last);  // anything left over
    if (ReadUpdate(c, 1500, last) > 0)
        c.lastTick = last;
    else
        c.lastTick = Seconds();
}

// Reads until the first full screen has arrived: what the program writes
// before it (terminal set-up) comes apart from it on a large tree.  The
// screen ends with the cursor placement.  Returns the bytes.
size_t ReadFirstScreen(Child& c, double& lastByte) {
    size_t total = 0;
    const double deadline = Seconds() + 60;
    do total += ReadUpdate(c, 10000, lastByte);
    while ((total < 500 || !EndsWithCursorPlacement(c.tail)) && Seconds() < deadline);
    return total;
}

struct Sample {
    double ms;
    size_t bytes;
};

// One key to its flushed screen.
Sample SendKey(Child& c, const std::string& key) {
    if (Seconds() - c.lastTick > kTickWindow) WaitForTick(c);
    double t0 = Seconds(), last = t0;
    if (write(c.fd, key.data(), key.size()) < 0) return {0, 0};
    size_t n = ReadUpdate(c, 5000, last);
    return {(last - t0) * 1000, n};
}

void Stop(Child& c) {
    if (c.pid > 0) {
        kill(c.pid, SIGTERM);
        waitpid(c.pid, nullptr, 0);
    }
    if (c.fd >= 0) close(c.fd);
}

// Reads until the terminal has been sent text (CP437 drawn as UTF-8);
// false when it has not within the seconds.  Cells that already show the
// same character are not sent again, so text is best a short fragment.
bool WaitForText(Child& c, const std::string& text, double seconds) {
    std::string seen;
    char buf[65536];
    for (double end = Seconds() + seconds; Seconds() < end;) {
        struct pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, size_t(n));
        if (seen.find(text) != std::string::npos) return true;
    }
    return false;
}

// Start-up to the first full screen.
double StartOnce(const std::string& binary, const std::string& drives, const std::string& cwd) {
    double t0 = Seconds(), last = t0;
    Child c = Spawn(binary, drives, cwd, {}, 25);
    size_t n = ReadFirstScreen(c, last);
    if (n < 1000) std::fprintf(stderr, "note: the first screen had only %zu bytes\n", n);
    Stop(c);
    return last - t0;
}

// Settings at their defaults but for what change does, in a settings
// place of their own (gConfig names it).
void WriteSettings(const std::string& place, void (*change)(Settings&)) {
    SetDefaultSettings();
    change(gSettings);
    const std::string dir = gStateDir + "/" + place;
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/ztr").c_str(), 0700);
    if (FILE* f = std::fopen((dir + "/ztr/ztr.cfg").c_str(), "wb")) {
        std::fwrite(&gSettings, sizeof gSettings, 1, f);
        std::fclose(f);
    }
}

void WriteSettingsWithoutCheck() {
    WriteSettings("config-nocheck", [](Settings& s) { s.automaticCheck = 0; });
}

// `ztr arg` with the directory list on, to its pick list on the screen
// (then Esc), the median of seven.
double MedianToPickList(const std::string& binary, const std::string& drives, const std::string& root,
                        const std::string& arg) {
    WriteSettings("config-list", [](Settings& s) { s.directoryList = 1; });
    gConfig = "config-list";
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
        double t0 = Seconds(), last = t0;
        Child c = Spawn(binary, drives, root, {arg}, 25);
        std::string seen;
        char buf[65536];
        for (double end = Seconds() + 30; Seconds() < end && seen.find("Change directory") == std::string::npos;) {
            struct pollfd p{c.fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t n = read(c.fd, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, size_t(n));
            last = Seconds();
        }
        ReadUpdate(c, 0, last);  // the rest of the list's screen
        times.push_back(last - t0);
        if (write(c.fd, "\x1b", 1) != 1) std::fprintf(stderr, "note: the pick list took no Esc\n");
        waitpid(c.pid, nullptr, 0);
        close(c.fd);
    }
    gConfig = "config";
    return Median(times);
}

// Starts with the check on and off in turn, so both see the same cache:
// the medians of seven each.
void MedianStartsWithAndWithoutCheck(const std::string& binary, const std::string& drives,
                                     const std::string& cwd, double& with, double& without) {
    WriteSettingsWithoutCheck();
    std::vector<double> on, off;
    for (int i = 0; i < 7; ++i) {
        gConfig = "config";
        on.push_back(StartOnce(binary, drives, cwd));
        gConfig = "config-nocheck";
        off.push_back(StartOnce(binary, drives, cwd));
    }
    gConfig = "config";
    with = Median(on);
    without = Median(off);
}

// A write-protected drive whose tree lives in the data directory: the first
// start scans and stores it there (the two questions answered), the next
// starts load it.  TREEINFO.ZTR is moved aside for those, as a drive that
// cannot hold one has none.  They alternate with starts of the drive as it
// is, so both see the same machine: the medians of seven each (normal: of
// the drive as it is).
double ReadOnlyDriveStart(const std::string& binary, const std::string& root, double& normal) {
    const std::string stored = root + "/treeinfo.ztr", aside = root + "/treeinfo.ztr.bench";
    if (std::rename(stored.c_str(), aside.c_str()) != 0) return -1;
    const std::string readOnly = "C=" + root + ":ro";
    Child first = Spawn(binary, readOnly, root, {}, 25);
    bool asked = WaitForText(first, "Could not save", 600);
    if (asked && write(first.fd, "\r", 1) == 1) asked = WaitForText(first, "wish", 10);
    if (asked && write(first.fd, "\r", 1) == 1) {
        double last = 0;
        ReadFirstScreen(first, last);
    }
    Stop(first);
    if (!asked) std::fprintf(stderr, "note: the read-only drive's first start asked nothing\n");
    // What the first start wrote goes to the disk before any start is timed.
    sync();
    std::vector<double> ro, as;
    for (int i = 0; asked && i < 7; ++i) {
        ro.push_back(StartOnce(binary, readOnly, root));
        std::rename(aside.c_str(), stored.c_str());
        as.push_back(StartOnce(binary, "C=" + root, root));
        std::rename(stored.c_str(), aside.c_str());
    }
    std::rename(aside.c_str(), stored.c_str());
    normal = asked ? Median(as) : -1;
    return asked ? Median(ro) : -1;
}

// CPU time of all the process's threads, in seconds.
double CpuSeconds(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        if (!f) continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1) total += double(ns) / 1e9;
        std::fclose(f);
    }
    closedir(d);
    return total;
}

// Percent of one core over 10 seconds; bytes is what it wrote meanwhile.
double IdleCpu(Child& c, size_t& bytes) {
    double cpu0 = CpuSeconds(c.pid), t0 = Seconds();
    bytes = ReadFor(c, 10);
    return 100 * (CpuSeconds(c.pid) - cpu0) / (Seconds() - t0);
}

// Runs `ztr arg` to its end `runs` times: the median time, and the first
// run's output and exit status.
double MedianQuickChange(const std::string& binary, const std::string& drives, const std::string& root,
                         const std::string& arg, int runs, std::string& out, int& status) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double t0 = Seconds();
        Child q = Spawn(binary, drives, root, {arg}, 25);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = read(q.fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
        int ended = 0;
        waitpid(q.pid, &ended, 0);
        times.push_back(Seconds() - t0);
        close(q.fd);
        if (i == 0) {
            out = text;
            status = ended;
        }
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: ztr_screenbench ZTR_BINARY TREE_ROOT LABEL\n");
        return 2;
    }
    const std::string binary = argv[1], root = argv[2], label = argv[3];
    const bool large = label == "1M";
    const std::string drives = "C=" + root;
    signal(SIGPIPE, SIG_IGN);
    char stateDir[] = "/tmp/ztr-bench-state-XXXXXX";
    if (!mkdtemp(stateDir)) return 1;
    gStateDir = stateDir;

    // Start-up to the first full screen (the tree is stored already).
    double stored = 0, unchecked = 0;
    MedianStartsWithAndWithoutCheck(binary, drives, root, stored, unchecked);
    PrintRow("start to first screen (stored tree)", label, stored * 1000, "ms", large ? 300 : 40);
    PrintRow("start with the check on / off", label, stored / unchecked, "x", 1.1);
    double normal = 0;
    const double readOnly = ReadOnlyDriveStart(binary, root, normal);
    PrintInfo("start beside the read-only drive's (stored tree)", label, normal * 1000, "ms");
    PrintRow("start, read-only drive, tree in data dir", label, readOnly * 1000, "ms",
             1.2 * normal * 1000);

    // ztr NAME: to the one deep directory of that name.
    std::string out;
    int status = 0;
    const double quick = MedianQuickChange(binary, drives, root, "zzgoal", 10, out, status);
    if (out.find("ZZGOAL") == std::string::npos || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "note: ztr zzgoal ended with %d: %s\n", WEXITSTATUS(status), out.c_str());
    PrintRow("ztr NAME (stored tree)", label, quick * 1000, "ms", large ? 250 : 30);
    // With the directory list on: the pick list of a one-letter name, and
    // a unique name (every drive's stored tree searched).
    PrintRow("ztr NAME, list on, one letter, to the list", label,
             MedianToPickList(binary, drives, root, "s") * 1000, "ms", large ? -1 : 20);
    WriteSettings("config-list", [](Settings& s) { s.directoryList = 1; });
    gConfig = "config-list";
    const double unique = MedianQuickChange(binary, drives, root, "zzgoal", 10, out, status);
    gConfig = "config";
    PrintRow("ztr NAME, list on, a unique name", label, unique * 1000, "ms", large ? -1 : 10);
    // A name no directory has: the stored tree is brought up to the disk
    // before the answer.  Beside it, the same with no stored tree, which
    // scans the drive (and stores the tree again).  The first miss keeps
    // the drive's walk for the others.
    MedianQuickChange(binary, drives, root, "zzqqnothing", 1, out, status);
    const double miss = MedianQuickChange(binary, drives, root, "zzqqnothing", 3, out, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
        std::fprintf(stderr, "note: ztr zzqqnothing ended with %d: %s\n", WEXITSTATUS(status), out.c_str());
    std::vector<double> scans;
    for (int i = 0; i < 3; ++i) {
        std::remove((root + "/treeinfo.ztr").c_str());
        scans.push_back(MedianQuickChange(binary, drives, root, "zzqqnothing", 1, out, status));
    }
    PrintInfo("ztr NAME, a miss (stored tree)", label, miss * 1000, "ms");
    PrintInfo("ztr NAME, a miss (no stored tree: a scan)", label, Median(scans) * 1000, "ms");
    PrintRow("ztr NAME, a miss / with a scan instead", label, miss / Median(scans), "x", 0.3);

    // Keys.  Each is measured with the key that undoes it sent between two
    // samples, so every sample moves the cursor.
    // Setup is sent once before a key's samples: Up starts on the second
    // leaf, so it moves one row; Home starts at the end, where End's last
    // undo left the top; Space repeats a search, so a search text is typed
    // first.
    struct KeyCase {
        const char* name;
        std::string bytes;
        std::string undo;
        std::string setup;
    };
    const KeyCase keys[] = {
        {"Down", "\x1b[B", "\x1b[A", ""},      {"Up", "\x1b[A", "\x1b[B", "\x1b[B"},
        {"PgDn", "\x1b[6~", "\x1b[5~", ""},    {"End", "\x1b[F", "\x1b[H", ""},
        {"Home", "\x1b[H", "\x1b[F", "\x1b[F"}, {"search char", "a", "\x7f", ""},
        {"Space", " ", "", "a"},               {"F9", "\x1b[20~", "\x1b[20~", ""},
        // The wheel down a notch and up again (SGR mouse reports).
        {"wheel", "\x1b[<65;40;12M", "\x1b[<64;40;12M", ""},
    };
    Child c = Spawn(binary, drives, root, {}, 50);
    double last = 0;
    ReadFirstScreen(c, last);
    // Into the directory of leaves, where Down and Up move by one row.
    SendKey(c, "flatbench");
    SendKey(c, "\x1b[C");
    for (const KeyCase& k : keys) {
        std::vector<double> times, sizes;
        if (!k.setup.empty()) SendKey(c, k.setup);
        const double begin = Seconds();
        for (int i = 0; i < 200 && (i < 10 || Seconds() - begin < (large ? 20 : 8)); ++i) {
            Sample s = SendKey(c, k.bytes);
            times.push_back(s.ms);
            sizes.push_back(double(s.bytes));
            if (!k.undo.empty()) SendKey(c, k.undo);
        }
        const std::string name = k.name;
        PrintRow("key " + name + ", median", label, Median(times), "ms", large ? 5 : 1);
        // A notch of the wheel answers like a key, on any tree.
        PrintRow("key " + name + ", p99", label, Percentile(times, 0.99), "ms",
                 large && name != "wheel" ? 20 : 5);
        if (name == "Down")
            PrintRow("bytes to the terminal, one Down", label, Median(sizes), "B", 300);
        else
            PrintInfo("bytes to the terminal, one " + name, label, Median(sizes), "B");
    }

    // Idle CPU of the main screen, clock running.
    size_t bytes = 0;
    ReadFor(c, 1);
    PrintRow("idle CPU, main screen", label, IdleCpu(c, bytes), "%", 0.5, "lt");
    Stop(c);

    // Idle CPU with the description ticker scrolling: the cursor starts on
    // a directory with a long description.
    Child t = Spawn(binary, drives, root + "/tickerbench/described", {}, 25);
    ReadFor(t, 3.5);  // the description's delay, then its first pause
    double cpu = IdleCpu(t, bytes);
    if (bytes < 1000) std::fprintf(stderr, "note: the ticker wrote only %zu bytes in 10 s\n", bytes);
    PrintRow("idle CPU, with ticker", label, cpu, "%", 2, "lt");
    PrintInfo("ticker bytes per second", label, double(bytes) / 10, "B");
    Stop(t);
    int removed = std::system(("rm -rf '" + gStateDir + "'").c_str());
    (void)removed;
    return 0;
}
