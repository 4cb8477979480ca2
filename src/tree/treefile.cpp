// TREEINFO.ZTR in a drive's root and tree<N>.ztr in the data directory.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/state.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

namespace {

constexpr const char* kTreeInfo = "\\TREEINFO.ZTR";

// A scan since the last save could not read a directory: the tree in
// memory lacks what lies below it.
bool gUnreadDirectory = false;

// Trees of this many directories and more are built on several threads:
// each maps the pages of its own nodes, 2.5 us a page on a virtual
// machine, and keeps them in its own cache while it fills them.
constexpr size_t kBuiltApartFrom = 32768;
constexpr int kBuilders = 6;

// A tree from the `count` records of an open tree file from where it
// stands.  Read a batch at a time into a few little buffers, given back
// once the tree is built: the file's bytes are never all in memory at
// once.  A batch is a sixteenth of the file, within 9 and 68 KB, so a big
// tree takes few reads.
DirNode* TreeFromFile(DosFile& file, int64_t count) {
    const auto total = static_cast<size_t>(std::max<int64_t>(count, 0));
    const size_t batchRecords = std::clamp<size_t>(total / 16, 512, 4096);
    // A file that cannot be read to its end is not used at all.
    return BuildTreeFromRecords(total, batchRecords, total >= kBuiltApartFrom ? kBuilders : 1,
                                [&file](uint8_t* buffer, size_t, size_t n) -> const uint8_t* {
                                    int64_t got = 0;
                                    const auto want = static_cast<int64_t>(n);
                                    return ReadRecords(file, buffer, want, got) == kDosOk && got == want
                                               ? buffer
                                               : nullptr;
                                });
}

// Appends the records of the tree below root to out; full() is told
// whenever out holds runBytes or more, and may empty it.
template <typename Full>
void AppendNodeRecords(const DirNode* root, std::string& out, size_t runBytes, Full full) {
    // Rows follow depth-first order: every node that is not a first child
    // opens the next row, so one counter gives every row.
    int32_t level = 1, rows = 1;
    const DirNode* x = root;
    while (x) {
        if (x != root && x->prev) ++rows;
        TreeFileRecord r{};
        r.nameLength = x->nameLength;
        std::memcpy(r.name, x->name, 12);
        r.level = static_cast<int16_t>(level);
        r.row = static_cast<int16_t>(rows & 0xFFFF);  // the file keeps the low 16 bits
        uint8_t b[kTreeRecordSize];
        EncodeTreeRecord(r, b);
        out.append(reinterpret_cast<char*>(b), kTreeRecordSize);
        if (out.size() >= runBytes) full();
        if (x->firstChild) {
            x = x->firstChild;
            ++level;
            continue;
        }
        x = ClimbToNextSibling(x, root, level);
        x = x == root ? nullptr : x->next;
    }
}

// Writes the header (if any) and the tree to a created file and closes it.
int WriteTreeFile(FileHandle& file, const TreeFileRecord* header) {
    // Written a run at a time: a tree of a million directories is 17 MB,
    // which need not be held, and copied, whole.
    constexpr size_t kRunBytes = size_t(1) << 20;
    std::string run;
    run.reserve(kRunBytes + kTreeRecordSize);
    if (header) {
        uint8_t h[kTreeRecordSize];
        EncodeTreeRecord(*header, h);
        run.assign(reinterpret_cast<char*>(h), kTreeRecordSize);
    }
    int rc = kDosOk;
    auto put = [&] {
        if (rc == kDosOk)
            rc = WriteRecords(*file, run.data(), static_cast<int64_t>(run.size() / kTreeRecordSize));
        run.clear();
    };
    AppendNodeRecords(TreeRoot, run, kRunBytes, put);
    put();
    int closed = CloseFile(file);
    return rc != kDosOk ? rc : closed;
}

// Selects the drive of a data directory given with a letter; returns the
// directory that was current there, or empty.
std::string SelectDataDrive(const std::string& dataDirectory) {
    if (dataDirectory.size() < 2 || dataDirectory[1] != ':') return {};
    int drive = DriveOfLetter(dataDirectory[0]);
    SelectDrive(drive);
    return GetDriveDirectory(drive);
}

// True when the next start would load a TREEINFO.ZTR that is not the tree
// in memory.
bool StaleTreeInfoLeft() {
    FileHandle file{nullptr, nullptr};
    if (OpenRecordFile(kTreeInfo, kTreeRecordSize, file) != kDosOk) return false;
    CloseFile(file);
    return true;
}

// The message covers the result the command may have drawn already: what
// lay under it is put back.
void ReportTreeNotSaved() {
    if (CommandLineMode()) return;
    const std::vector<Cell> screen = SaveScreen();
    const int x = WhereX(), y = WhereY();
    ShowMessage("Could not save directory tree file");
    RestoreScreen(screen);
    GotoXY(x, y);
}

// The time of a tree file in the current directory.
int64_t StampOf(std::string_view name) {
    EntryStamps stamps;
    return GetEntryStamps(name, stamps) ? stamps.modified : 0;
}

// When the file the tree was read from was written; 0: the tree was not
// read from a file.
int64_t gStoredAt = 0;

// The tree in memory holds every directory the disk had at this time, but
// those the user hid (0: not known).  A tree file carries it as its
// modification stamp, so the next start knows what came after.
int64_t gKnownSince = 0;

void StampTreeFile(std::string_view name) {
    if (gKnownSince != 0) SetModifiedStamp(name, gKnownSince);
}

}  // namespace

void EncodeTreeRecord(const TreeFileRecord& r, uint8_t* b) {
    std::memset(b, 0, kTreeRecordSize);
    b[0] = r.nameLength;
    std::memcpy(b + 1, r.name, r.nameLength > 12 ? 12 : r.nameLength);
    auto level = static_cast<uint16_t>(r.level);
    auto row = static_cast<uint16_t>(r.row);
    b[13] = static_cast<uint8_t>(level & 0xFF);
    b[14] = static_cast<uint8_t>(level >> 8);
    b[15] = static_cast<uint8_t>(row & 0xFF);
    b[16] = static_cast<uint8_t>(row >> 8);
}

TreeFileRecord DecodeTreeRecord(const uint8_t* b) {
    TreeFileRecord r{};
    r.nameLength = b[0];
    std::memcpy(r.name, b + 1, 12);
    r.level = static_cast<int16_t>(b[13] | (b[14] << 8));
    r.row = static_cast<int16_t>(b[15] | (b[16] << 8));
    return r;
}

TreeFileRecord DriveFingerprint(bool& found) {
    SearchRec rec;
    uint16_t checksum = 0;
    uint32_t lastStamp = 0;
    found = false;
    for (int rc = FindFirst("*.*", kAttrDirectory | kAttrArchive, rec); rc == kDosOk;
         rc = FindNext(rec)) {
        found = true;
        uint8_t first = rec.name.empty() ? 0 : static_cast<uint8_t>(UpperChar(rec.name[0]));
        checksum = static_cast<uint16_t>(checksum + first);
        lastStamp = rec.time;
    }
    TreeFileRecord header{};
    std::string text = found ? std::to_string(static_cast<int32_t>(lastStamp)) : "";
    header.nameLength = static_cast<uint8_t>(text.size());
    std::memcpy(header.name, text.data(), text.size());
    header.level = static_cast<int16_t>(checksum);
    header.row = 0;
    return header;
}

std::string WriteNodeRecords(const DirNode* root) {
    std::string out;
    AppendNodeRecords(root, out, std::string::npos, [] {});
    return out;
}

void SaveTree() {
    TreeSaveFailed = false;
    uint8_t oldAttr = 0;
    bool existed = GetAttributes(kTreeInfo, oldAttr) == kDosOk;
    // The new file is written beside the old one and replaces it only when
    // it is complete, so a failed save keeps the stored tree.
    FileHandle file{nullptr, nullptr};
    if (CreateRecordFile(kTreeInfo, kTreeRecordSize, file) != kDosOk ||
        WriteTreeFile(file, nullptr) != kDosOk) {
        TreeSaveFailed = true;
        return;
    }
    if (existed) SetAttributes(kTreeInfo, oldAttr);
    StampTreeFile(kTreeInfo);
}

void SaveTreeToDataDirectory() {
    DirectoryKeeper keeper;
    ChangeDirectory("\\");
    bool found = false;
    TreeFileRecord header = DriveFingerprint(found);
    std::string dataDirectory = DataDirectory();
    if (dataDirectory.empty()) {
        ShowMessage("The data directory is not defined");
        return;
    }
    PrepareDataDirectory();
    const std::string dataDrive = SelectDataDrive(dataDirectory);
    TreeSaveFailed = false;
    if (ChangeDirectory(dataDirectory) != kDosOk) {
        keeper.Restore();
        ShowMessage("Directory doesn't exist: " + dataDirectory);
        return;
    }
    // Left only now: a data directory that cannot be entered leaves its
    // drive's directory as it was.
    keeper.AlsoKeep(dataDrive);
    std::string name = DataTreeFileName;
    for (int n = 1; name.empty(); ++n) {
        std::string candidate = "TREE" + std::to_string(n) + ".ZTR";
        FileHandle probe{nullptr, nullptr};
        if (OpenRecordFile(candidate, kTreeRecordSize, probe) == kDosOk)
            CloseFile(probe);
        else
            name = candidate;
    }
    // A root that lists nothing (or cannot be read) gives no fingerprint,
    // and a file without one would never be found again.
    FileHandle file{nullptr, nullptr};
    if (!found || CreateRecordFile(name, kTreeRecordSize, file) != kDosOk ||
        WriteTreeFile(file, &header) != kDosOk) {
        ShowMessage("Couldn't create file");
        keeper.Restore();
        return;
    }
    DataTreeFileName = name;
    StampTreeFile(name);
    keeper.Restore();
    TreeInDataDirectory = true;
}

bool LoadTreeFromDataDirectory() {
    bool found = false;
    DirectoryKeeper keeper;
    ChangeDirectory("\\");
    bool listed = false;
    TreeFileRecord fingerprint = DriveFingerprint(listed);
    std::string dataDirectory = DataDirectory();
    // A drive whose root lists nothing is never matched; an empty data
    // directory means there is none to look in, and the user's own before
    // it is made holds nothing.
    if (!listed || dataDirectory.empty() || DataDirectoryNotMadeYet()) return false;
    const std::string dataDrive = SelectDataDrive(dataDirectory);
    if (ChangeDirectory(dataDirectory) != kDosOk) {
        keeper.Restore();
        ShowMessage("Data directory could not be accesed");
        return false;
    }
    keeper.AlsoKeep(dataDrive);
    SearchRec rec;
    std::vector<std::string> names;
    for (int rc = FindFirst("TREE*.ZTR", kAttrAll, rec, false); rc == kDosOk; rc = FindNext(rec))
        if (!(rec.attr & (kAttrDirectory | kAttrVolume))) names.push_back(rec.name);
    for (const std::string& name : names) {
        FileHandle file{nullptr, nullptr};
        if (OpenRecordFile(name, kTreeRecordSize, file) != kDosOk) continue;
        // The header first: a file of another drive is read no further.
        const int64_t count = RecordCount(*file);
        uint8_t header[kTreeRecordSize];
        DirNode* root = nullptr;
        if (count >= 2 && ReadRecord(*file, header) == kDosOk) {
            const TreeFileRecord head = DecodeTreeRecord(header);
            if (head.nameLength == fingerprint.nameLength &&
                std::memcmp(head.name, fingerprint.name, fingerprint.nameLength) == 0 &&
                head.level == fingerprint.level)
                root = TreeFromFile(*file, count - 1);
        }
        CloseFile(file);
        if (!root) continue;
        TreeRoot = root;
        DataTreeFileName = name;
        gStoredAt = StampOf(name);
        found = true;
        break;
    }
    return found;
}

namespace {

// The tree last read from a file, while nothing has changed it since.
struct LoadedTree {
    const DirNode* root = nullptr;
    int drive = -1;
    uint64_t generation = 0;
};
LoadedTree gLoaded;

void NoteLoaded() { gLoaded = {TreeRoot, GetCurrentDrive(), TreeGeneration()}; }

}  // namespace

bool TreeAsLoaded() {
    return TreeRoot && TreeRoot == gLoaded.root && GetCurrentDrive() == gLoaded.drive &&
           TreeGeneration() == gLoaded.generation;
}

void TreeKnownSince(int64_t ns) { gKnownSince = ns; }

int64_t KnownSince() { return gKnownSince; }

int64_t RefreshSince() {
    // A tree file from the future: the clock went back since it was
    // written, and stamps cannot tell old from new.  Every directory the
    // tree lacks counts as new then: a hidden one shows again, once, and no
    // change is missed.
    return gStoredAt > FileClockNow() ? 1 : gStoredAt;
}

void LoadTree(bool scanAllowed) {
    gStoredAt = 0;
    gKnownSince = 0;
    FileHandle file{nullptr, nullptr};
    if (OpenRecordFile(kTreeInfo, kTreeRecordSize, file) == kDosOk) {
        DirNode* root = TreeFromFile(*file, RecordCount(*file));
        CloseFile(file);
        // A file too short or unusable counts as absent.
        if (root) {
            TreeRoot = root;
            NoteLoaded();
            gStoredAt = gKnownSince = StampOf(kTreeInfo);
            return;
        }
    }
    if (LoadTreeFromDataDirectory()) {
        TreeInDataDirectory = true;
        NoteLoaded();
        gKnownSince = gStoredAt;
        return;
    }
    if (scanAllowed) {
        ScanDrive(CommandLineMode() ? ScanProgress::kLine : ScanProgress::kBox);
        // A tree short of a directory the scan could not read is not
        // stored: the next start reads the drive again.
        if (gUnreadDirectory) {
            gUnreadDirectory = false;
            ReportTreeNotSaved();
            return;
        }
        SaveTree();
    }
}

void NoteUnreadDirectory(int code) {
    // Only a fault of the disk counts: no access, a directory gone meanwhile
    // or a path too long is the disk as it stands.
    if (code == kReadFault || code == kDriveNotReady || code == kTooManyOpenFiles)
        gUnreadDirectory = true;
}

void StoreTree() {
    TreeSaveFailed = false;
    if (gUnreadDirectory) {
        // The stored tree keeps the directories the scan could not read.
        gUnreadDirectory = false;
        ReportTreeNotSaved();
        return;
    }
    SaveTree();
    const bool treeInfoFailed = TreeSaveFailed;
    if (TreeSaveFailed && TreeInDataDirectory) SaveTreeToDataDirectory();
    // The data directory's failures are told there.  A tree that lives in
    // memory only (no TREEINFO.ZTR the next start would read) lags behind
    // nothing.
    if (treeInfoFailed && StaleTreeInfoLeft()) ReportTreeNotSaved();
}
