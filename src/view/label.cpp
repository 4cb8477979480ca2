// The volume label shown on the bottom line.
#include "core/core.h"
#include "platform/platform.h"
#include "view/view.h"

std::string VolumeLabel;

std::string ReadVolumeLabel() {
    std::string back = GetCurrentDirectory();
    CheckDos(ChangeDirectory("\\"), "ReadVolumeLabel");
    std::string label;
    SearchRec rec;
    for (int rc = FindFirst("*.*", kAttrAll, rec, false); rc == kDosOk; rc = FindNext(rec)) {
        if (rec.attr & kAttrVolume) {
            for (char c : rec.name)
                if (c != '.') label += c;
            break;
        }
    }
    // The remembered directory may have gone meanwhile; its drive's root
    // is still there.
    ChangeBack(back);
    return label;
}
