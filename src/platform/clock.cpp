// The real-time clock, and a simulated one for tests.
#include <time.h>

#include <cerrno>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// Simulated time is a fixed start plus elapsedMs; MonotonicMs returns elapsedMs alone, so the
// start shifts only the time of day.
struct TestClock {
    bool on = false;
    TimeOfDay start{12, 0, 0, 0};
    int64_t elapsedMs = 0;
};

TestClock gTestClock;

int64_t RealMonotonicMs() {
    timespec ts;
    // The coarse clock costs a few nanoseconds, cheap enough for the key
    // poll the scanner runs between two directory entries.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TimeOfDay GetTimeOfDay() {
    if (gTestClock.on) {
        const TimeOfDay& s = gTestClock.start;
        // Start 23:59:59.50 advanced by 700 ms gives 86400200, which wraps to 200: 0:00:00.20 on
        // the next day.
        int64_t ms = ((int64_t(s.hours) * 60 + s.minutes) * 60 + s.seconds) * 1000 +
                     int64_t(s.hundredths) * 10 + gTestClock.elapsedMs;
        ms %= int64_t(24) * 3600 * 1000;
        // The remainder keeps the sign of ms, so a negative start needs a day added.
        if (ms < 0) ms += int64_t(24) * 3600 * 1000;
        return TimeOfDay{int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                         int(ms / 10 % 100)};
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, int(ts.tv_nsec / 10000000)};
}

int64_t MonotonicMs() {
    if (gTestClock.on) return gTestClock.elapsedMs;
    return RealMonotonicMs();
}

// Each call, even one turning the clock off, rewinds elapsedMs, so MonotonicMs readings from
// before and after don't compare.
void UseTestClock(bool on, TimeOfDay start) {
    gTestClock.on = on;
    gTestClock.start = start;
    gTestClock.elapsedMs = 0;
}

void AdvanceTestClock(int64_t ms) {
    // Negative steps are ignored, so advancing never moves MonotonicMs backwards.
    if (ms > 0) gTestClock.elapsedMs += ms;
}

bool TestClockOn() { return gTestClock.on; }

void PauseMs(int ms) {
    if (ms <= 0) return;
    if (gTestClock.on) {
        AdvanceTestClock(ms);
        return;
    }
    // An interrupted nanosleep stores the time left in ts, so the retry sleeps only the remainder.
    timespec ts{ms / 1000, long(ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
