// The volume label shown on the bottom line.
#include "core/state.h"
#include "platform/platform.h"
#include "view/view.h"

// Scans the current drive's root for the first entry with the volume attribute; the result stays
// empty if none turns up.
std::string VolumeLabel;

std::string ReadVolumeLabel() {
    DirectoryKeeper keeper;
    // The search pattern has no path, so it depends on this change.
    CheckDos(ChangeDirectory("\\"), "ReadVolumeLabel");
    std::string label;
    SearchRec rec;
    for (int rc = FindFirst("*.*", kAttrAll, rec, false); rc == kDosOk; rc = FindNext(rec)) {
        if (rec.attr & kAttrVolume) {
            // "MYVOLUME.LAB" becomes "MYVOLUMELAB".
            for (char c : rec.name)
                if (c != '.') label += c;
            break;
        }
    }
    return label;
}
