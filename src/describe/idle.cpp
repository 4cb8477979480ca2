// The key reader of the main loop: the clock, the automatic description
// line with its ticker, a new layout after a resize, and the stored tree
// brought up to the disk a directory at a time.  Between two
// things that are due it sleeps in WaitForInput, so an idle screen costs
// next to nothing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "config/config.h"
#include "core/state.h"
#include "describe/describe.h"
#include "describe/internal.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Times in hundredths of a second since midnight.
constexpr int32_t kStepInterval = 15;   // one ticker step
constexpr int32_t kStepPause = 200;     // before scrolling, and after each round
constexpr size_t kFittingLength = 73;   // a longer D does not fit the row
constexpr int kMsPerHundredth = 10;
// The watches and the terminal's title follow the screen once the cursor
// rests this long, not for every key of a fast scroll.
constexpr int32_t kRestBeforeWatching = 10;

// One idle period: it starts afresh with every call.
struct IdlePeriod {
    int32_t start;     // T0
    int32_t lastStep;  // T1
    bool lookedUp = false;
    bool titled = false;  // the terminal's title names the cursor's directory
    bool stepDue = true;
    bool pauseNext = true;  // the next step waits kStepPause
    int offset = -1;        // -1 while nothing is shown
};

int64_t gIdlePasses = 0;

int32_t Hundredths(const TimeOfDay& t) {
    return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

bool Scrolling(const IdlePeriod& p) {
    return p.offset >= 0 && FoundDescription().size() > kFittingLength;
}

bool LookupPending(const IdlePeriod& p) {
    return !p.lookedUp && gSettings.autoDescription && GetCurrentDrive() >= 2;
}

void DecideStep(IdlePeriod& p, int32_t now) {
    int32_t since = now - p.lastStep;
    if ((since >= kStepInterval && !p.pauseNext) ||
        (since >= kStepPause && !FoundDescription().empty())) {
        p.pauseNext = false;
        p.lastStep = now;
        p.stepDue = true;
    }
}

void ScrollStep(IdlePeriod& p) {
    if (!Scrolling(p) || !p.stepDue) return;
    p.stepDue = false;
    const std::string& d = FoundDescription();
    DrawDescriptionTicker(p.offset);
    ++p.offset;
    // The description's start is back in its place: a pause, then on.
    if (p.offset == static_cast<int>(d.size() - d.find(' ')) + 1) {
        p.offset = 1;
        p.pauseNext = true;
    }
}

// Milliseconds until the next thing is due: the clock's next second, the
// description delay, the next ticker step.
int SleepMs(const IdlePeriod& p, const TimeOfDay& t, int32_t now) {
    int32_t wait = 100 - t.hundredths;
    if (LookupPending(p)) {
        int32_t left = p.start + gSettings.descriptionDelay * 10 - now;
        if (left > 0) wait = std::min(wait, left);
    }
    if (Scrolling(p)) {
        if (p.stepDue) return 0;
        int32_t left = p.lastStep + (p.pauseNext ? kStepPause : kStepInterval) - now;
        wait = std::min(wait, std::max(left, 1));
    }
    return wait * kMsPerHundredth;
}

// What the screen showed when its directories were last given to watch.
struct ShownView {
    int32_t topRow = -1, leftLevel = -1;
    int lines = 0;
    uint64_t generation = 0;
    const DirNode* root = nullptr;
    bool operator==(const ShownView&) const = default;
};
ShownView gWatchedView;

// The directories on the screen are watched while ztr waits for a key:
// another program's change there shows at once.
void FollowShownDirectories() {
    if (!gSettings.automaticCheck) return;
    const ShownView now{gView.topRow, gView.leftLevel, ScreenLines(), TreeGeneration(), TreeRoot};
    if (!(now == gWatchedView) || !Watching()) {
        WatchDirectories(ShownDirectories(), KnownSince());
        gWatchedView = now;
    }
    std::string path;
    int64_t since = 0;
    bool told = false;
    while (TakeWatchedChange(path, since)) {
        told = true;
        ViewState found = gView;
        LocatePath(path, found);
        if (!found.current || NodePath(found.current) != path) continue;
        if (RefreshDirectoryNow(found.current, since)) FollowTreeChange();
    }
    // Stored once the watched directories rest for a pass of the loop.
    if (!told && RefreshedTreeUnstored()) StoreRefreshedTree();
}

// The terminal's title follows the cursor once it rests.
void TitleCursorDirectory() {
    std::string host;
    if (gView.current && HostPath(NodePath(gView.current), host) == kDosOk) SetTerminalTitle(host);
}

}  // namespace

uint8_t ReadKeyIdle() {
    // What the watches tell from here on is other programs' doing: the
    // last key's command made its own changes in the tree already.
    DiscardWatchedChanges();
    const int32_t begin = Hundredths(GetTimeOfDay());
    IdlePeriod p{begin, begin};
    bool shown = false;
    ForgetDescription();
    for (;;) {
        if (ScreenResized()) {
            FitView();
            if (p.offset >= 0) RedrawDescriptionRow();
            GotoXY(16 + static_cast<int>(SearchBuffer.size()), ScreenLines() - 1);
        }
        if (KeyPressed()) return ReadKey();
        ++gIdlePasses;
        DrawClock(70, ScreenLines());
        const TimeOfDay t = GetTimeOfDay();
        const int32_t now = Hundredths(t);
        DecideStep(p, now);
        ScrollStep(p);
        // A period that spans midnight shows nothing: now - start < 0.
        if (LookupPending(p) && now - p.start >= gSettings.descriptionDelay * 10) {
            ShowAutoDescription();
            p.lookedUp = true;
            p.offset = 0;
        }
        int wait = SleepMs(p, t, now);
        // What is not the key's own work waits until its screen is out:
        // the first pass only shows it.
        if (!shown) {
            wait = 0;
        } else if (gSettings.automaticCheck || !p.titled) {
            const int32_t rested = now - p.start;
            if (rested >= kRestBeforeWatching) {
                if (!p.titled) TitleCursorDirectory();
                p.titled = true;
                if (gSettings.automaticCheck) FollowShownDirectories();
            } else if (rested >= 0) {
                wait = std::min(wait, (kRestBeforeWatching - rested) * kMsPerHundredth);
            }
        }
        // A refresh goes on between keys: a key waiting is read first.
        if (shown && TreeRefreshPending()) {
            if (RefreshStep()) FollowTreeChange();
            if (TreeRefreshPending()) wait = std::min(wait, RefreshPauseMs());
        }
        WaitForInput(wait);
        shown = true;
    }
}

int64_t IdleLoopPasses() { return gIdlePasses; }
