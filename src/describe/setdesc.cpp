// Alt+P: a directory's description, kept in its parent's DESCRIPT.ION, or
// in DIRDESC.ZTR in the data directory when the parent cannot be written.
// Both files are rewritten through a file that replaces the old one when it
// is closed, so a failure leaves the old file whole.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/state.h"
#include "describe/describe.h"
#include "describe/internal.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr const char* kPlace = "SetDescription";
// Lines are compared as DOS reads them: their first 255 characters.
constexpr size_t kReadLength = 255;

void Report(std::string_view text) {
    ShowMessage(text);
    DrawTree();
}

// The key of the parent's entry for name, which must be listed there (not
// hidden, not system); false when it is not.
bool FindEntryKey(std::string_view name, int32_t& key) {
    SearchRec rec;
    for (int rc = FindFirst("*.*", kAttrDirectory, rec); rc == kDosOk; rc = FindNext(rec)) {
        if (rec.name == name) {
            key = DescriptionKey(rec.time, rec.name);
            return true;
        }
    }
    return false;
}

// The description typed into the dialog; empty removes it.
// After a resize the line typed so far is echoed into the cleared field
// again by the line input.
std::string AskDescription(std::string_view name) {
    auto draw = [name] {
        SetWindow(1, 1, kScreenColumns, ScreenLines());
        DrawTitledBox(20, 4, 60, 20, 24, " Set Description ");
        GotoXY(23, 7);
        WriteString(name);
        SetWindow(23, 9, 57, 17);
        SetColors(gSettings.dialogTextColor, gSettings.dialogBackgroundColor);
        ClearWindow();
    };
    OpenWindow window(draw, 20);
    draw();
    ShowCursor();
    while (KeyPressed()) ReadKey();
    std::string text = ReadInputLine(WaitForKeyKeepingLayout);
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    return text;
}

// True when DESCRIPT.ION of the current directory can be rewritten: the
// store writes a new file beside it that takes its place, so the directory
// must take one.  An existing file stays as it is (the new one is dropped
// unwritten); where there is none, an empty one is left for the store.
bool ParentWritable() {
    FileHandle file{nullptr, nullptr};
    if (CreateTextFile("DESCRIPT.ION", file) != kDosOk) return false;
    uint8_t attr = 0;
    if (GetAttributes("DESCRIPT.ION", attr) == kDosOk) return true;
    return CloseFile(file) == kDosOk;
}

void WriteDescriptionLine(DosFile& file, std::string_view name, const std::string& text) {
    WriteText(file, name);
    WriteText(file, " ");
    WriteText(file, text);
    WriteLineEnd(file);
}

// Shorter than 3 bytes is no description at all; otherwise it stays hidden
// beside the user's files.
void TidyDescriptIon() {
    SearchRec rec;
    CheckDos(FindFirst("DESCRIPT.ION", kAttrHidden | kAttrSystem, rec), kPlace);
    if (rec.size < 3)
        CheckDos(EraseFile("DESCRIPT.ION"), kPlace);
    else
        CheckDos(SetAttributes("DESCRIPT.ION", kAttrHidden | kAttrArchive), kPlace);
}

// The current directory is the parent; DESCRIPT.ION exists.
void StoreInDescriptIon(DirectoryKeeper& keeper, std::string_view name, const std::string& text) {
    std::vector<std::string> lines;
    if (ReadWholeLines("DESCRIPT.ION", lines) != kDosOk) {
        keeper.Restore();
        Report("Could access DESCRIPT.ION");
        return;
    }
    size_t found = lines.size();
    for (size_t i = 0; i < lines.size() && found == lines.size(); ++i) {
        std::string_view read = std::string_view(lines[i]).substr(0, kReadLength);
        if (LineDescribes(CutAtLastByte4(read), name)) found = i;
    }
    if (found < lines.size() || !text.empty()) {
        // The other lines are copied whole and the new one goes to the end,
        // into a file that replaces the old one only when it is complete:
        // a full disk never leaves half a line behind.
        FileHandle file{nullptr, nullptr};
        CheckDos(CreateTextFile("DESCRIPT.ION", file), kPlace);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == found) continue;
            WriteText(*file, lines[i]);
            WriteLineEnd(*file);
        }
        if (!text.empty()) WriteDescriptionLine(*file, name, text);
        CheckDos(CloseFile(file), kPlace);
    }
    TidyDescriptIon();
    keeper.Restore();
    DrawTree();
}

// The drive a path lies on; -1 when none.
int DriveOfPath(const std::string& path) {
    std::string dos = path;
    if (!path.empty() && path[0] == '/') {
        std::optional<std::string> d = DosPathOfHost(path);
        if (!d) return -1;
        dos = *d;
    }
    if (dos.size() >= 2 && dos[1] == ':') return DriveOfLetter(dos[0]);
    return GetCurrentDrive();
}

// DIRDESC.ZTR of the current directory without the lines of key, and with
// the new line at its end.  Lines that do not begin with a number are kept.
void RewriteDirDesc(int32_t key, std::string_view name, const std::string& text) {
    std::vector<std::string> lines;
    int rc = ReadWholeLines("DIRDESC.ZTR", lines);
    if (rc != kFileNotFound) CheckDos(rc, kPlace);
    FileHandle file{nullptr, nullptr};
    CheckDos(CreateTextFile("DIRDESC.ZTR", file), kPlace);
    for (const std::string& line : lines) {
        int32_t lineKey;
        std::string_view rest;
        if (!SplitKeyedLine(line, lineKey, rest)) {
            WriteText(*file, line);
        } else if (lineKey != key) {
            WriteNumber(*file, lineKey);
            WriteText(*file, rest);
        } else {
            continue;
        }
        WriteLineEnd(*file);
    }
    if (!text.empty()) {
        WriteNumber(*file, key);
        WriteText(*file, " ");
        WriteDescriptionLine(*file, name, text);
    }
    CheckDos(CloseFile(file), kPlace);
}

void StoreInDataDirectory(DirectoryKeeper& keeper, int32_t key, std::string_view name,
                          const std::string& text) {
    PrepareDataDirectory();
    const std::string data = DataDirectory();
    // A data directory on another drive: that drive's own current
    // directory is put back too.
    const int drive = DriveOfPath(data);
    std::string driveBack;
    if (drive >= 0 && drive != GetCurrentDrive() && DriveAt(drive).mapped)
        driveBack = GetDriveDirectory(drive);
    if (data.empty() || ChangeDirectory(data) != kDosOk) {
        keeper.Restore();
        Report("Data directory is not specified");
        return;
    }
    keeper.AlsoKeep(driveBack);
    RewriteDirDesc(key, name, text);
    keeper.Restore();
    DrawTree();
}

}  // namespace

int32_t DescriptionKey(uint32_t stamp, const std::string& name) {
    uint16_t sum = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t c = static_cast<uint8_t>(name[i]);
        sum = static_cast<uint16_t>(sum + ((c * (i + 1)) % 256) * 256);
    }
    // The sum counts as a signed 16-bit value; the addition wraps.
    return static_cast<int32_t>(stamp + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(sum))));
}

void SetDescription() {
    DirNode* node = gView.current;
    if (!node || !node->parent) {
        Report("Descriptions can not be set to the root directory.");
        return;
    }
    DirectoryKeeper keeper;
    if (!ChangeToNode(node->parent)) {
        keeper.Restore();
        Report("Error accessing parent directory");
        return;
    }
    const std::string name(NodeName(node));
    int32_t key = 0;
    if (!FindEntryKey(name, key)) {
        keeper.Restore();
        Report("The directory does not exist");
        return;
    }
    const std::string text = AskDescription(name);
    if (ParentWritable())
        StoreInDescriptIon(keeper, name, text);
    else
        StoreInDataDirectory(keeper, key, name, text);
}

// ---------------------------------------------------------------- lines

bool LineDescribes(std::string_view line, std::string_view name) {
    const size_t n = name.size();
    return line.size() > n && line[n] == ' ' && UpperCase(line.substr(0, n)) == UpperCase(name);
}

std::string_view CutAtLastByte4(std::string_view line) {
    size_t pos = line.rfind('\x04');
    return pos == std::string_view::npos ? line : line.substr(0, pos);
}

bool SplitKeyedLine(std::string_view line, int32_t& key, std::string_view& rest) {
    size_t i = 0;
    while (i < line.size() && static_cast<uint8_t>(line[i]) <= ' ') ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + (line[i++] - '0');
        if (value > int64_t(INT32_MAX) + 1) return false;
    }
    // A number ends at a blank or control character, or at the line's end.
    if (i == digits || (i < line.size() && static_cast<uint8_t>(line[i]) > ' ')) return false;
    if (negative) value = -value;
    if (value > INT32_MAX) return false;
    key = static_cast<int32_t>(value);
    rest = line.substr(i);
    return true;
}

