// F4 / Alt+F4: the entries of the cursor's directory in a read-only window
// that pages through them.  The entries are kept in one vector, so a key
// goes straight to the first entry of its page, and only the rows in view
// are composed and drawn.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/state.h"
#include "describe/describe.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// One entry as the directory search returned it.  The search runs without
// details (no stat per entry); size, stamp and the full attribute byte are
// fetched when the entry first comes into view.
struct FileEntry {
    std::string name;
    uint8_t attributes;
    uint32_t stamp;  // kept, not shown
    int64_t size;
    size_t position;  // the entry's place in the search's listing
    bool detailed;
};

// The entries of the window, in the order of the search, and the search
// that found them.
struct FileList {
    SearchRec search;
    std::vector<FileEntry> entries;
};

// A page line is composed this wide; the window shows its first columns.
constexpr int kLineWidth = 40;
constexpr int kShownWidth = 35;

// One read of the directory serves both lists: the executables are the
// entries matching each pattern in turn, in the order the search returns
// them, as four searches would find them.
FileList BuildList(bool executablesOnly) {
    FileList list;
    std::vector<FileEntry> all;
    SearchRec rec;
    for (int rc = FindFirst("*.*", kAttrAll, rec, false); rc == kDosOk; rc = FindNext(rec)) {
        if (all.empty()) list.search = rec;
        if (rec.attr & kAttrVolume) continue;
        all.push_back({rec.name, rec.attr, 0, 0, SearchPosition(rec), false});
    }
    if (!executablesOnly) {
        list.entries = std::move(all);
        return list;
    }
    for (const char* pattern : {"*.COM", "*.EXE", "*.BAT", "*.BTM"})
        for (const FileEntry& e : all)
            if (MatchPattern(pattern, e.name)) list.entries.push_back(e);
    return list;
}

// Fills in size, stamp and attributes from the search at the entry again,
// with details; an entry gone since the listing was read keeps what it has.
void FetchDetails(const FileList& list, FileEntry& e) {
    if (e.detailed) return;
    e.detailed = true;
    SearchRec rec;
    if (SearchAgainAt(list.search, e.position, rec) != kDosOk) return;
    e.attributes = rec.attr;
    e.stamp = rec.time;
    e.size = static_cast<int64_t>(rec.size);
    // The search clamps sizes to 32 bits; a larger file shows its real size.
    HostFileInfo info;
    if (rec.size == 0xFFFFFFFFu && GetHostFileInfo(rec, info)) e.size = info.size;
}

// Writes text into line from column (from 1); whatever passes the line's
// last column is cut.
void PutText(std::string& line, int column, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        size_t at = static_cast<size_t>(column - 1) + i;
        if (at >= line.size()) return;
        line[at] = text[i];
    }
}

// The page line of one entry: name, size or <DIR>, attribute letters.
std::string EntryLine(const FileEntry& e) {
    std::string line(kLineWidth, ' ');
    PutText(line, 1, e.name);
    if (e.attributes & kAttrDirectory)
        PutText(line, 26, "<DIR>");
    else
        PutText(line, 15, FormatThousands(e.size, 10));
    if (e.attributes & kAttrArchive) line[31] = 'A';
    if (e.attributes & kAttrSystem) line[32] = 'S';
    if (e.attributes & kAttrHidden) line[33] = 'H';
    if (e.attributes & kAttrReadOnly) line[34] = 'R';
    return line;
}

// Draws the page whose first entry is number top (from 1); true when
// entries remain after it.
bool DrawPage(FileList& list, int64_t top, int pageLines) {
    std::vector<FileEntry>& entries = list.entries;
    int64_t count = static_cast<int64_t>(entries.size());
    // A top beyond the list starts at its last entry.
    int64_t first = std::min(top, count);
    if (first < 1) first = 1;
    int64_t end = std::min(first - 1 + pageLines, count);
    bool more = end < count;
    GotoXY(1, 1);
    WriteChar(top > 1 ? 30 : ' ');
    GotoXY(1, pageLines + 2);
    WriteChar(more ? 31 : ' ');
    GotoXY(1, 2);
    for (int j = 0; j < pageLines; ++j) {
        int64_t index = first - 1 + j;
        std::string line(kLineWidth, ' ');
        if (index < end) {
            FileEntry& e = entries[static_cast<size_t>(index)];
            FetchDetails(list, e);
            line = EntryLine(e);
        }
        WriteString(std::string_view(line).substr(0, kShownWidth));
        WriteLine();
    }
    return more;
}

// Every key waiting is read; only the last byte counts.  extended: it is
// a scan code.
uint8_t ReadLastKey(bool& extended) {
    uint8_t key = ReadKeyWithClock();
    extended = false;
    while (KeyPressed()) {
        extended = key == 0;
        key = ReadKeyWithClock();
    }
    if (key == 0) {
        extended = true;
        key = ReadKeyWithClock();
    }
    return key;
}

// The new top for a key; false for a key that closes the window.
bool MoveTop(uint8_t key, int64_t count, int pageLines, bool more, int64_t& top) {
    int64_t lastTop = count - pageLines + 1;
    switch (key) {
        case key::kUp: top = std::max<int64_t>(top - 1, 1); break;
        case key::kDown: if (more) top += 1; break;
        case key::kHome: top = 1; break;
        case key::kEnd: if (more) top = lastTop; break;
        case key::kPgUp: top = std::max<int64_t>(top - (pageLines - 1), 1); break;
        case key::kPgDn: if (more) top = std::min(top + (pageLines - 1), lastTop); break;
        case key::kEnter:
        case key::kEsc:
        case key::kSpace: return false;
        default: break;
    }
    return true;
}

void DrawFrame(int lines) {
    DrawTitledBox(20, 4, 60, lines - 5, 24, " File List ");
    GotoXY(42, 4);
    WriteString(" size \xCD\xCD attribs ");
    SetWindow(23, 5, 58, lines - 5);
}

}  // namespace

void ShowFileList(bool executablesOnly) {
    DirectoryKeeper keeper;
    HideCursor();
    if (!ChangeToNode(gView.current)) {
        ShowMessage("The directory does not exist");
        keeper.Restore();
        DrawTree();
        return;
    }
    FileList list;
    int64_t count = 0;
    int64_t top = 1;
    bool more = false;
    int lines = 0;
    int pageLines = 0;
    // The window's height and the page's lines follow the screen's size.
    auto layOut = [&] {
        lines = ScreenLines();
        pageLines = lines - 12;
        if (top > 1) top = std::max<int64_t>(std::min(top, count - pageLines + 1), 1);
        DrawFrame(lines);
    };
    OpenWindow window(
        [&] {
            layOut();
            more = DrawPage(list, top, pageLines);
        },
        ScreenLines() - 5);
    layOut();
    list = BuildList(executablesOnly);
    count = static_cast<int64_t>(list.entries.size());
    for (;;) {
        more = DrawPage(list, top, pageLines);
        bool extended = false;
        const uint8_t key = ReadLastKey(extended);
        if (extended && key == key::kMouse) {
            // The wheel scrolls; a double click closes it as Enter does.
            const MouseEvent& mouse = LastMouseEvent();
            const int rows = WheelRows(mouse);
            for (int i = 0; i < std::abs(rows) && (rows < 0 || more); ++i) {
                MoveTop(rows < 0 ? key::kUp : key::kDown, count, pageLines, more, top);
                more = DrawPage(list, top, pageLines);
            }
            if (LeftClick(mouse) && mouse.doubleClick) break;
            continue;
        }
        if (!MoveTop(key, count, pageLines, more, top)) break;
    }
    while (KeyPressed()) WaitKey();
    keeper.Restore();
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    ShowCursor();
    DrawTree();
}
