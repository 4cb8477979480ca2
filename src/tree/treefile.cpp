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

// The eight bytes from b on as one number, the first lowest.
uint64_t LittleEndian64(const uint8_t* b) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | b[k];
    return v;
}

// 0x80 in each byte of x that is zero, and 0 in every other byte.
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
uint64_t ZeroBytes(uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }

// 0x80 in each byte of x that is one of the bytes no name may hold.
uint64_t BadBytes(uint64_t x) {
    constexpr uint64_t kEach = 0x0101010101010101ULL;
    return ZeroBytes(x) | ZeroBytes(x ^ (kEach * '\\')) | ZeroBytes(x ^ (kEach * '/')) |
           ZeroBytes(x ^ (kEach * ':'));
}

// A name that could lead a change of directory anywhere but into a child
// makes the file unusable.  A word at a time: a million names are checked
// on every load.
bool ValidNodeName(const uint8_t* record) {
    const unsigned length = record[0];
    if (length == 0 || length > 12) return false;
    const uint8_t* name = record + 1;
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) return false;
    // The first eight bytes, then the last four of twelve (with four zero
    // bytes above them, past any name).
    const uint64_t first = BadBytes(LittleEndian64(name));
    const uint64_t last = BadBytes(LittleEndian64(name + 4) >> 32);
    const uint64_t firstMask = length >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * length)) - 1;
    const uint64_t lastMask = length <= 8 ? 0 : (uint64_t(1) << (8 * (length - 8))) - 1;
    return ((first & firstMask) | (last & lastMask)) == 0;
}

// A record's level (little-endian, signed).
int RecordLevel(const uint8_t* record) { return static_cast<int16_t>(record[13] | (record[14] << 8)); }

// A tree from the `count` records of an open tree file from where it
// stands.  Read a batch at a time into the same little buffer: the file's
// bytes are never all in memory at once.  The buffer is a sixteenth of the
// file, within 9 and 68 KB: what it leaves in the heap once freed stays
// near a byte a directory, and a big tree takes few reads.
DirNode* TreeFromFile(DosFile& file, int64_t count) {
    HeapPosition mark = MarkHeap();
    TreeBuild b = BeginTreeBuild(static_cast<size_t>(std::max<int64_t>(count, 0)));
    const size_t batchRecords = std::clamp<size_t>(b.capacity / 16, 512, 4096);
    std::unique_ptr<uint8_t[]> batch(new uint8_t[batchRecords * kTreeRecordSize]);
    while (b.used < b.capacity && !b.ended) {
        int64_t got = 0;
        const int64_t want = static_cast<int64_t>(std::min(batchRecords, b.capacity - b.used));
        // A file that cannot be read to its end is not used at all.
        if (ReadRecords(file, batch.get(), want, got) != kDosOk || got != want) b.unusable = true;
        if (b.unusable) break;
        AddNodeRecords(b, batch.get(), static_cast<size_t>(got));
    }
    if (b.used > 0 && !b.unusable) return b.root;
    ReleaseHeap(mark);
    return nullptr;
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

TreeBuild BeginTreeBuild(size_t count) {
    TreeBuild b;
    if (count == 0) return b;
    b.capacity = count;
    TreeChanged();
    return b;
}

namespace {

// The next node of a tree being built.  Nodes are taken up to a million
// at a time, and their pages mapped a few MB at a time as they are filled,
// rather than a fault per page: a damaged file's count takes no more than
// its records make.  They are mapped beside the build, the next few MB
// while it fills these (25 ms of a million directories' load).
DirNode* NextBuildNode(TreeBuild& b) {
    constexpr size_t kNodesAtATime = size_t(1) << 20;
    constexpr size_t kNodesMappedAtATime = 65536;
    if (b.chunkLeft == 0) {
        b.chunkLeft = std::min(kNodesAtATime, b.capacity - b.used);
        b.chunk = NewNodes(b.chunkLeft);
        b.mappedLeft = 0;
        PrefaultMemoryAside(b.chunk, std::min(kNodesMappedAtATime, b.chunkLeft) * sizeof(DirNode));
    }
    if (b.mappedLeft == 0) {
        b.mappedLeft = std::min(kNodesMappedAtATime, b.chunkLeft);
        const size_t next = std::min(kNodesMappedAtATime, b.chunkLeft - b.mappedLeft);
        if (next > 0) PrefaultMemoryAside(b.chunk + b.mappedLeft, next * sizeof(DirNode));
    }
    --b.mappedLeft;
    --b.chunkLeft;
    ++b.used;
    return b.chunk++;
}

}  // namespace

void AddNodeRecords(TreeBuild& b, const uint8_t* records, size_t count) {
    for (size_t i = 0; i < count && !b.ended && b.used < b.capacity; ++i) {
        const uint8_t* record = records + i * kTreeRecordSize;
        if (b.used == 0) {
            // The first record stands for the root, whatever it holds.
            b.root = NextBuildNode(b);
            InitNode(b.root, "\\");
            b.open = {nullptr, b.root, nullptr};
            continue;
        }
        // A record goes one level below the one before, or back up to a
        // level on the way to it.
        const int l = RecordLevel(record);
        if (static_cast<unsigned>(l - 2) > static_cast<unsigned>(b.level - 1)) {
            b.ended = true;
            break;
        }
        if (!ValidNodeName(record)) {
            b.ended = b.unusable = true;
            break;
        }
        const auto level = static_cast<size_t>(l);
        if (level + 2 > b.open.size()) b.open.resize(level + 2, nullptr);
        // open[k] is the last node read at level k on the path to the
        // newest node, and none is open below it: a record's parent is
        // open[l - 1], and its previous sibling open[l] if it has one.
        DirNode* parent = b.open[level - 1];
        DirNode* prev = b.open[level];
        DirNode* node = NextBuildNode(b);
        node->firstChild = node->next = nullptr;
        node->parent = parent;
        node->prev = prev;
        node->size = -1;
        node->rowCountKept = 0;
        node->nameLength = record[0];
        std::memcpy(node->name, record + 1, sizeof node->name);
        std::memset(node->name + record[0], 0, sizeof node->name - record[0]);
        *(prev ? &prev->next : &parent->firstChild) = node;
        b.open[level] = node;
        b.open[level + 1] = nullptr;
        b.level = l;
    }
}

DirNode* ReadNodeRecords(const uint8_t* records, size_t count) {
    TreeBuild b = BeginTreeBuild(count);
    AddNodeRecords(b, records, count);
    return b.used == 0 || b.unusable ? nullptr : b.root;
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
