// DESCRIPT.ION, FILES.BBS and FILE_ID.DIZ.  The low three bits of the first
// byte say which of them C:\DOCS holds (FILE_ID.DIZ, DESCRIPT.ION,
// FILES.BBS; none means DESCRIPT.ION); each holds the rest of the input.
// Bit 3 asks for 25 lines instead of 50.
// They are read by the automatic description of C:\DOCS\OLD, the viewer on
// C:\DOCS, a new description for OLD and the removal of NEW's line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "describe/describe.h"
#include "describe/internal.h"
#include "dirops/dirops.h"
#include "fuzz/session.h"
#include "platform/platform.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr size_t kReadLength = 255;

std::string DescriptIon() { return Paths().c + "/docs/descript.ion"; }

// A line describes the directory as a reader sees it: its first 255
// characters, up to its last byte 4, start with the name and a blank.
bool Describes(std::string_view line, std::string_view name) {
    return LineDescribes(CutAtLastByte4(line.substr(0, std::min(line.size(), kReadLength))), name);
}

void CheckAutoDescription() {
    RunWithKeys(ReadKeyIdle, {-6000, 'x'});
    const std::string& d = FoundDescription();
    if (!d.empty() && (d.size() > kReadLength || !LineDescribes(d, "OLD")))
        PropertyFailed("the description line found for OLD is " + Shown(d));
}

void BrowseDescriptionFile() {
    LocatePath("C:\\DOCS", gView);
    RunWithKeys(ShowDescriptionFile,
                {0, key::kEnd, 0, key::kPgDn, 0, key::kRight, 0, key::kDown, 'P', 0, key::kPgUp,
                 'M', 0, key::kHome, 0, key::kLeft, 0, key::kUp, 'O', key::kEsc});
}

// A new text for OLD: its first line goes, the others stay whole and in
// order, the new line comes last.
void CheckNewDescription(bool descriptIonThere) {
    std::vector<std::string> expected;
    if (descriptIonThere) expected = TextLines(GetFile(DescriptIon()));
    for (size_t i = 0; i < expected.size(); ++i) {
        if (Describes(expected[i], "OLD")) {
            expected.erase(expected.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    }
    expected.push_back("OLD new text");
    LocatePath("C:\\DOCS\\OLD", gView);
    // The dialog drops the keys waiting when it opens.
    RunWithKeys(SetDescription, {-10, 'n', 'e', 'w', ' ', 't', 'e', 'x', 't', 13});
    const std::vector<std::string> got = TextLines(GetFile(DescriptIon()));
    if (got != expected)
        PropertyFailed("DESCRIPT.ION after a new description of OLD is " + Shown(got) + ", not " + Shown(expected));
}

// Removing NEW drops its lines and keeps the others whole.
void CheckDroppedLine() {
    std::vector<std::string> expected;
    std::string bytes;
    for (const std::string& line : TextLines(GetFile(DescriptIon()))) {
        std::string_view read = std::string_view(line).substr(0, std::min(line.size(), kReadLength));
        if (read.size() > 3 && UpperCase(read.substr(0, 3)) == "NEW" && read[3] == ' ') continue;
        expected.push_back(line);
        bytes += line + "\r\n";
    }
    ChangeDirectory("C:\\DOCS");
    DropDescriptionLine("NEW");
    ChangeDirectory("C:\\");
    if (bytes.size() < 3) {
        if (FileThere(DescriptIon())) PropertyFailed("DESCRIPT.ION of under 3 bytes was kept");
    } else if (TextLines(GetFile(DescriptIon())) != expected) {
        PropertyFailed("DESCRIPT.ION without NEW's line is " + Shown(TextLines(GetFile(DescriptIon()))) +
                       ", not " + Shown(expected));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    BeginInput({"docs", "docs/old", "docs/new"});
    std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    uint8_t which = data[0] & 7;
    if (which == 0) which = 2;
    if (which & 1) PutFile(Paths().c + "/docs/file_id.diz", payload);
    if (which & 2) PutFile(DescriptIon(), payload);
    if (which & 4) PutFile(Paths().c + "/docs/FILES.BBS", payload);

    if (data[0] & 8) {
        gSettings.screenLines = 25;
        SetTextMode(25);
    }
    ScanAndPlace("C:\\DOCS\\OLD");
    DrawMainScreen();
    CheckAutoDescription();
    BrowseDescriptionFile();
    CheckNewDescription(which & 2);
    CheckDroppedLine();
    return 0;
}
