// The real binary in a pseudo-terminal: start-up to the first full screen,
// key to flushed screen, bytes per key, `ztr NAME`, and idle CPU.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A screen update is written in one burst: a gap this long ends it.
constexpr int kQuietMs = 15;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
};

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
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return c;
}

// Reads until the terminal has been quiet for quietMs; returns the bytes
// and the time of the last byte.
size_t Drain(int fd, int quietMs, double& lastByte) {
    size_t total = 0;
    char buf[65536];
    for (;;) {
        struct pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0) return total;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return total;
        total += static_cast<size_t>(n);
        lastByte = Now();
    }
}

void Stop(Child& c) {
    if (c.pid > 0) {
        kill(c.pid, SIGTERM);
        waitpid(c.pid, nullptr, 0);
    }
    if (c.fd >= 0) close(c.fd);
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

long CpuTicks(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    long utime = 0, stime = 0;
    if (p) std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
    return utime + stime;
}

void Row(const char* name, double value, double target, const char* unit) {
    std::printf("%-40s %10.2f %-3s %10.2f %-3s %s\n", name, value, unit, target, unit,
                value <= target ? "pass" : "FAIL");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ztr_screenbench ZTR_BINARY TREE_ROOT [NAME]\n");
        return 2;
    }
    std::string binary = argv[1], root = argv[2];
    std::string name = argc > 3 ? argv[3] : "zzz";
    std::string drives = "C=" + root;
    signal(SIGPIPE, SIG_IGN);

    // Start-up to the first full screen (the tree is stored already).
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        double t0 = Now(), last = t0;
        Child c = Spawn(binary, drives, root, {}, 25);
        Drain(c.fd, 300, last);
        starts.push_back(last - t0);
        Stop(c);
    }

    // One key to flushed screen, and the bytes it costs.
    // Each key is measured with the key that undoes it sent (and drained)
    // between two samples, so every sample moves the cursor.
    struct KeyCase {
        const char* name;
        std::string bytes;
        std::string undo;
    };
    const KeyCase keys[] = {
        {"Down", "\x1b[B", "\x1b[A"},     {"Up", "\x1b[A", "\x1b[B"},
        {"PgDn", "\x1b[6~", "\x1b[5~"},   {"PgUp", "\x1b[5~", "\x1b[6~"},
        {"End", "\x1b[F", "\x1b[H"},      {"Home", "\x1b[H", "\x1b[F"},
        {"search char", "a", "\x7f"},     {"Space", " ", ""},
        {"F9", "\x1b[20~", "\x1b[20~"},
    };
    Child c = Spawn(binary, drives, root, {}, 50);
    double last = 0;
    Drain(c.fd, 300, last);
    // Into the directory of leaves, where Down and Up move by one row.
    const char* toLeaves = "flatbench\x1b[C";
    if (write(c.fd, toLeaves, std::strlen(toLeaves)) < 0) return 1;
    Drain(c.fd, 100, last);
    std::printf("%-14s %10s %10s %12s\n", "key", "median ms", "p99 ms", "bytes/key");
    double downMedian = 0, downBytes = 0, searchMedian = 0;
    for (const KeyCase& k : keys) {
        std::vector<double> times, sizes;
        if (k.bytes == " ") {  // Space repeats a search: type its text first
            if (write(c.fd, "a", 1) < 0) break;
            Drain(c.fd, kQuietMs, last);
        }
        for (int i = 0; i < 40; ++i) {
            double t0 = Now();
            last = t0;
            if (write(c.fd, k.bytes.data(), k.bytes.size()) < 0) break;
            size_t n = Drain(c.fd, kQuietMs, last);
            times.push_back((last - t0) * 1000);
            sizes.push_back(static_cast<double>(n));
            if (!k.undo.empty()) {
                if (write(c.fd, k.undo.data(), k.undo.size()) < 0) break;
                Drain(c.fd, kQuietMs, last);
            }
        }
        double med = Percentile(times, 0.5);
        std::printf("%-14s %10.2f %10.2f %12.0f\n", k.name, med, Percentile(times, 0.99),
                    Percentile(sizes, 0.5));
        if (std::string(k.name) == "Down") {
            downMedian = med;
            downBytes = Percentile(sizes, 0.5);
        }
        if (std::string(k.name) == "search char") searchMedian = med;
    }

    // Idle CPU over 10 seconds, clock running.
    long before = CpuTicks(c.pid);
    double t0 = Now();
    while (Now() - t0 < 10) Drain(c.fd, 200, last);
    long ticks = CpuTicks(c.pid) - before;
    double idlePercent = 100.0 * static_cast<double>(ticks) / sysconf(_SC_CLK_TCK) / (Now() - t0);
    Stop(c);

    // ztr NAME with the stored tree.
    std::vector<double> quick;
    for (int i = 0; i < 10; ++i) {
        double q0 = Now();
        Child q = Spawn(binary, drives, root, {name}, 25);
        Drain(q.fd, 2000, last);
        waitpid(q.pid, nullptr, 0);
        quick.push_back(Now() - q0);
        close(q.fd);
    }

    std::printf("\n%-40s %14s %14s\n", "figure", "value", "target");
    Row("start-up to first full screen (median)", Percentile(starts, 0.5) * 1000, 50, "ms");
    Row("Down: key to flushed screen (median)", downMedian, 5, "ms");
    Row("search key to flushed screen (median)", searchMedian, 5, "ms");
    Row("Down: bytes to the terminal", downBytes, 400, "B");
    Row("ztr NAME with a stored tree (median)", Percentile(quick, 0.5) * 1000, 30, "ms");
    Row("idle CPU of the main screen", idlePercent, 1, "%");
    std::printf("(times include up to the last byte of the screen update)\n");
    return 0;
}
