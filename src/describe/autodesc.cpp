// The automatic description line: the cursor directory's description on
// the description row, and the check that drops a vanished directory.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "config/config.h"
#include "core/state.h"
#include "describe/describe.h"
#include "describe/internal.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr std::string_view kSeparator = ":  >>  ";
// The scrolled line is composed up to this length; 80 of it are shown.
constexpr size_t kTickerLength = 253;

// What the last lookup found and the cells it put on the description row.
struct DescriptionLine {
    std::string text;  // D: name, blank, description
    std::array<Cell, kScreenColumns> cells{};
};

DescriptionLine gLine;

int DescriptionRow() { return ScreenLines() - 2; }

// The first characters of line into the row cells; their attributes stay.
void PutLine(std::string_view line) {
    for (size_t c = 0; c < gLine.cells.size() && c < line.size(); ++c)
        gLine.cells[c].ch = static_cast<uint8_t>(line[c]);
}

// The name, the separator, then D from its first blank on.
std::string ComposeLine(const std::string& d) {
    size_t blank = d.find(' ');
    if (blank == std::string::npos) blank = d.size();
    std::string line = d.substr(0, blank);
    line += kSeparator;
    line += d.substr(blank);
    return line;
}

// Searches one opened description file for the node's line.
std::string FindLine(DosFile& file, std::string_view name, bool keyed) {
    std::string line;
    while (!TextEof(file)) {
        if (ReadLine(file, line) != kDosOk) break;
        std::string_view text = line;
        if (keyed) {
            // The number is not compared; the blank after it is dropped.
            int32_t key;
            std::string_view rest;
            if (!SplitKeyedLine(text, key, rest)) continue;  // damaged by hand
            text = rest.empty() ? rest : rest.substr(1);
        }
        text = CutAtLastByte4(text);
        if (LineDescribes(text, name)) return std::string(text);
    }
    return {};
}

// D of the cursor node from the first description file that opens.  The
// current directory is the node's parent.
std::string LookUpDescription(std::string_view name) {
    const std::string candidates[] = {"DESCRIPT.ION", "FILES.BBS", DataFilePath("DIRDESC.ZTR")};
    for (size_t k = 0; k < 3; ++k) {
        FileHandle file{nullptr, nullptr};
        if (OpenTextRead(candidates[k], file) != kDosOk) continue;
        std::string found = FindLine(*file, name, k == 2);
        CloseFile(file);
        return found;
    }
    return {};
}

// Enters the node's directory from the root; the first failing code.
int EnterNode(const DirNode* node) {
    if (!node->parent) return ChangeDirectory("\\");
    if (int rc = EnterNode(node->parent)) return rc;
    return ChangeDirectory(NodeName(node));
}

// Takes the cursor node out of the tree and puts the cursor on its parent.
void DropCursorNode() {
    DirNode* node = gView.current;
    DirNode* parent = node->parent;
    // A mark inside is no mark: the move says nothing is selected.
    if (InSubtree(MarkedNode, node)) SetMark(nullptr);
    DetachNode(node);
    for (const DirNode* s = node->prev; s; s = s->prev) gView.row -= RowCount(s);
    gView.current = parent;
    --gView.level;
    if (gView.topRow > gView.row) gView.topRow = gView.row;
    if (gView.leftLevel >= gView.level) gView.leftLevel = std::max(gView.level - 1, 1);
}

}  // namespace

const std::string& FoundDescription() { return gLine.text; }

void ForgetDescription() { gLine.text.clear(); }

void RedrawDescriptionRow() {
    const int row = DescriptionRow();
    for (int c = 0; c < kScreenColumns; ++c)
        PutCell(c + 1, row, gLine.cells[size_t(c)].ch, gLine.cells[size_t(c)].attr);
}

void DrawDescriptionTicker(int offset) {
    const std::string& d = gLine.text;
    size_t blank = d.find(' ');
    if (blank == std::string::npos) return;
    std::string line = d.substr(0, blank);
    line += kSeparator;
    // The start of the description follows on after its end.
    for (std::string_view part : {std::string_view(d).substr(std::min(d.size(), blank + size_t(offset))),
                                  std::string_view(d).substr(blank)}) {
        for (char c : part) {
            if (line.size() >= kTickerLength) break;
            line += c;
        }
    }
    PutLine(line);
    RedrawDescriptionRow();
}

void ShowAutoDescription() {
    if (gSettings.automaticCheck) CheckCursorDirectory();
    const uint8_t bar = ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor);
    gLine.cells.fill(Cell{' ', bar});
    gLine.text.clear();

    DirectoryKeeper keeper;
    const bool failedBefore = ChangeToNodeFailed;
    const DirNode* node = gView.current;
    // The root has no parent: its row stays blank.
    if (node && ChangeToNode(node->parent)) gLine.text = LookUpDescription(NodeName(node));
    ChangeToNodeFailed = failedBefore;
    if (!gLine.text.empty()) PutLine(ComposeLine(gLine.text));
    RedrawDescriptionRow();
}

void CheckCursorDirectory() {
    DirNode* node = gView.current;
    if (!node) return;
    DirectoryKeeper keeper;
    int rc = EnterNode(node);
    // Only a directory that is really gone leaves the tree: one that merely
    // cannot be entered now (access denied, a drive not ready) stays.
    if (node->parent && (rc == kFileNotFound || rc == kPathNotFound)) {
        SearchBuffer.clear();
        DropCursorNode();
        DrawTree();
        DrawSearchLine();
        StoreTree();
    }
}
