// Disk faults for tests: the nth call of one disk operation fails with a
// chosen DOS code, as the host's own failure of that call would.  Off, the
// operations pay one test of a flag.
#include <array>

#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

bool gDiskFaultsOn = false;

namespace {

constexpr size_t kOps = static_cast<size_t>(DiskOp::kFind) + 1;

struct FaultState {
    std::array<int, kOps> counts{};
    DiskOp op = DiskOp::kCreate;
    int nth = 0;  // 0: nothing is to fail
    int code = kDosOk;
    bool struck = false;
    bool struckInScan = false;
    bool scanRunning = false;
};

FaultState gFaults;

}  // namespace

void CountDiskOps() {
    bool scan = gFaults.scanRunning;
    gFaults = FaultState{};
    gFaults.scanRunning = scan;
    gDiskFaultsOn = true;
}

void InjectFault(DiskOp op, int nth, int dosCode) {
    CountDiskOps();
    gFaults.op = op;
    gFaults.nth = nth;
    gFaults.code = dosCode;
}

void ClearFaults() {
    bool scan = gFaults.scanRunning;
    gFaults = FaultState{};
    gFaults.scanRunning = scan;
    gDiskFaultsOn = false;
}

int DiskOpCount(DiskOp op) { return gFaults.counts[static_cast<size_t>(op)]; }

bool FaultStruck(bool* inScan) {
    if (inScan) *inScan = gFaults.struckInScan;
    return gFaults.struck;
}

int CountDiskOp(DiskOp op) {
    int n = ++gFaults.counts[static_cast<size_t>(op)];
    if (gFaults.nth == 0 || op != gFaults.op || n != gFaults.nth) return kDosOk;
    gFaults.struck = true;
    gFaults.struckInScan = gFaults.scanRunning;
    return gFaults.code;
}

void NoteScanRunning(bool on) { gFaults.scanRunning = on; }
