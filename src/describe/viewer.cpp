// Alt+I: the description file inside the cursor's directory as plain text
// in a window that scrolls both ways.  The lines are read once, each cut to
// 255 characters as DOS reads them, so a redraw costs no disk access and a
// file of any shape (endless lines, NUL bytes, no line ends) stays in
// bounds.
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

// Shown characters of a line, and the cells of a composed row.
constexpr int kTextWidth = 65;
constexpr int kRowCells = 69;
constexpr int kRowColumn = 6;

struct ViewerText {
    std::string fileName;
    std::vector<std::string> lines;
    int64_t maxLen = 0;  // longest line before the cut at a marker
};

// Opens the first description file there is and reads all its lines; false
// when none opens.
bool ReadDescriptionFile(ViewerText& text) {
    for (const char* name : {"FILE_ID.DIZ", "DESCRIPT.ION", "FILES.BBS"}) {
        FileHandle file{nullptr, nullptr};
        if (OpenTextRead(name, file) != kDosOk) continue;
        text.fileName = name;
        std::string line;
        while (!TextEof(*file)) {
            if (ReadLine(*file, line) != kDosOk) break;
            text.maxLen = std::max<int64_t>(text.maxLen, static_cast<int64_t>(line.size()));
            text.lines.push_back(line);
        }
        CloseFile(file);
        return true;
    }
    return false;
}

// The line before its last byte 4 or at sign; whole without either.
std::string_view CutAtMarker(std::string_view line) {
    size_t at = line.find_last_of("\x04@");
    return at == std::string_view::npos ? line : line.substr(0, at);
}

// Composes one text row from character left (from 1) of line and puts it
// on the screen.
void DrawTextRow(int row, std::string_view line, int64_t left, uint8_t attr) {
    Cell cells[kRowCells];
    for (Cell& c : cells) c = {' ', attr};
    if (left > 1) cells[0].ch = 17;
    int64_t length = static_cast<int64_t>(line.size());
    for (int i = 0; i < kTextWidth; ++i) {
        int64_t at = left - 1 + i;
        if (at < length) cells[2 + i].ch = static_cast<uint8_t>(line[static_cast<size_t>(at)]);
    }
    if (length > left - 1 + kTextWidth) cells[kRowCells - 1].ch = 16;
    for (int i = 0; i < kRowCells; ++i) PutCell(kRowColumn + i, row, cells[i].ch, cells[i].attr);
}

void DrawText(const ViewerText& text, int64_t top, int64_t left, int lines) {
    int64_t n = static_cast<int64_t>(text.lines.size());
    GotoXY(1, 1);
    WriteString("  ");
    WriteChar(top > 1 ? 30 : ' ');
    WriteLine();
    uint8_t attr = ColorAttr(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    int64_t last = std::min(top + std::min<int64_t>(lines - 13, n), n);
    for (int64_t k = top; k <= last; ++k)
        DrawTextRow(static_cast<int>(6 + (k - top)), CutAtMarker(text.lines[static_cast<size_t>(k - 1)]),
                    left, attr);
    GotoXY(1, static_cast<int>(std::min<int64_t>(lines - 10, n + 2)));
    WriteString("  ");
    WriteChar(top < n - lines + 13 ? 31 : ' ');
}

// Reads a key; an extended key gives its scan code, and tells so.
uint8_t ReadCode(bool& extended) {
    uint8_t key = ReadKeyWithClock();
    extended = key == 0;
    return extended ? ReadKeyWithClock() : key;
}

// The first line shown: 1 when the whole file fits, else at most the top
// that puts the last line on the window's last row.
void KeepTopInRange(const ViewerText& text, int lines, int64_t& top) {
    int64_t n = static_cast<int64_t>(text.lines.size());
    top = std::max<int64_t>(top, 1);
    if (n <= lines - 12) top = 1;
    if (top > 1) top = std::min(top, n - lines + 13);
}

// Moves by a scrolling key and brings the position back into range; false
// for any other key.
bool Scroll(uint8_t code, const ViewerText& text, int lines, int64_t& top, int64_t& left) {
    switch (code) {
        case key::kDown: top += 1; break;
        case key::kUp: top -= 1; break;
        case key::kRight: left += 1; break;
        case key::kLeft: left -= 1; break;
        case key::kPgUp: top -= lines - 13; break;
        case key::kPgDn: top += lines - 13; break;
        case key::kHome: left = 1; break;
        case key::kEnd: left = text.maxLen; break;
        default: return false;
    }
    left = std::max<int64_t>(left, 1);
    left = std::min(left, std::max<int64_t>(text.maxLen - (kTextWidth - 1), 1));
    KeepTopInRange(text, lines, top);
    return true;
}

void DrawFrame(const ViewerText& text, int lines) {
    int64_t n = static_cast<int64_t>(text.lines.size());
    DrawTitledBox(5, 4, 75, static_cast<int>(std::min<int64_t>(lines - 12, n) + 7), 9,
                  " " + text.fileName + " ");
    SetWindow(6, 5, 75, static_cast<int>(std::min<int64_t>(lines - 13, n) + 7));
}

void Report(DirectoryKeeper& keeper, std::string_view message) {
    keeper.Restore();
    ShowMessage(message);
    DrawTree();
}

}  // namespace

void ShowDescriptionFile() {
    HideCursor();
    DirectoryKeeper keeper;
    if (!ChangeToNode(gView.current)) {
        Report(keeper, "The directory does not exist");
        return;
    }
    ViewerText text;
    if (!ReadDescriptionFile(text)) {
        Report(keeper, "Could not find DESCRIPT.ION, FILES.BBS or FILE_ID.DIZ");
        return;
    }
    int lines = 0;
    int64_t top = 1;
    int64_t left = 1;
    // The box's height follows the screen's size; the text keeps its place
    // where the window still reaches it.
    auto layOut = [&] {
        lines = ScreenLines();
        KeepTopInRange(text, lines, top);
        DrawFrame(text, lines);
    };
    OpenWindow window(
        [&] {
            layOut();
            DrawText(text, top, left, lines);
        },
        ScreenLines() - 5);
    layOut();
    for (;;) {
        DrawText(text, top, left, lines);
        bool extended = false;
        const uint8_t code = ReadCode(extended);
        if (extended && code == key::kMouse) {
            // The wheel scrolls; a double click closes it as Enter does.
            const MouseEvent& mouse = LastMouseEvent();
            const int rows = WheelRows(mouse);
            for (int i = 0; i < std::abs(rows); ++i)
                Scroll(rows < 0 ? key::kUp : key::kDown, text, lines, top, left);
            if (LeftClick(mouse) && mouse.doubleClick) break;
            continue;
        }
        if (!Scroll(code, text, lines, top, left)) break;
    }
    ShowCursor();
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    keeper.Restore();
    DrawTree();
}
