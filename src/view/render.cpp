// The main screen: title, menu bar, the tree with its cursor, marks, size
// bars, continuation markers and scroll bar, the search line and the
// bottom line.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "core/state.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr uint8_t kHorizontal = 0xC4, kTee = 0xC2, kBranch = 0xC3, kCorner = 0xC0,
                  kVertical = 0xB3, kUpMarker = 0x1E, kDownMarker = 0x1F, kLeftArrow = 0x11,
                  kRightArrow = 0x10, kTrack = 0xB2, kBarUp = 0x18, kBarDown = 0x19;
constexpr int kNameField = 12;
constexpr int kLightGrey = 7, kYellow = 14;
constexpr int kStartDirectoryWidth = 46;  // columns 2..47, before the label
constexpr int kLabelWidth = 11;

// The tree area being composed: screen rows 3 .. S - 3, all 80 columns.
struct Canvas {
    std::vector<Cell> cells;
    int firstRow;
    int rows;
};

// Everything one redraw of the tree reads again and again.
struct TreeDraw {
    Canvas canvas;
    int32_t leftLevel;
    const DirNode* current;
    const DirNode* marked;
    uint8_t normal, selected, inverse, spaceBar;
    // The largest child size of the parents met so far in this redraw, so
    // a long sibling list is summed once rather than for every row.
    std::vector<std::pair<const DirNode*, int64_t>> largestChild;
};

// The canvas cells, kept between redraws so a redraw allocates nothing.
std::vector<Cell> gCanvasCells;

void Put(Canvas& canvas, int column, int row, uint8_t ch, uint8_t attr) {
    int r = row - canvas.firstRow;
    if (column < 1 || column > kScreenColumns || r < 0 || r >= canvas.rows) return;
    canvas.cells[size_t(r) * kScreenColumns + size_t(column - 1)] = Cell{ch, attr};
}

// Writes text into screen cells, cut at column 80: the cell writes never
// wrap or scroll, whatever the row.
void PutText(int column, int row, std::string_view text, uint8_t attr) {
    for (char c : text) {
        if (column > kScreenColumns) return;
        PutCell(column++, row, static_cast<uint8_t>(c), attr);
    }
}

void FillText(int fromColumn, int toColumn, int row, uint8_t attr) {
    for (int c = fromColumn; c <= toColumn; ++c) PutCell(c, row, ' ', attr);
}

bool LevelVisible(int32_t level, int32_t leftLevel) {
    return (level > leftLevel || leftLevel == 1) && level < leftLevel + 6;
}

int LevelColumn(int32_t level, int32_t leftLevel) {
    return static_cast<int>(14 * (level - leftLevel) - 8);
}

int64_t LargestChildSize(TreeDraw& draw, const DirNode* parent) {
    for (const auto& [p, size] : draw.largestChild)
        if (p == parent) return size;
    int64_t largest = 0;
    for (const DirNode* c = parent->firstChild; c; c = c->next) largest = std::max(largest, c->size);
    draw.largestChild.emplace_back(parent, largest);
    return largest;
}

// Cells of the size bar: size / largest x 12, an exact half to the even
// neighbour, computed exactly whatever the sizes.
int BarLength(int64_t size, int64_t largest) {
    if (largest <= 0 || size <= 0) return 0;
    __int128 scaled = static_cast<__int128>(size) * kNameField;
    __int128 k = scaled / largest;
    __int128 twiceRest = 2 * (scaled % largest);
    if (twiceRest > largest || (twiceRest == largest && (k & 1) != 0)) ++k;
    return static_cast<int>(std::clamp<__int128>(k, 0, kNameField));
}

void DrawRoot(TreeDraw& draw, const DirNode* root, int y) {
    uint8_t attr = root == draw.current ? draw.selected : draw.normal;
    Put(draw.canvas, 2, y, ' ', attr);
    Put(draw.canvas, 3, y, '\\', attr);
    Put(draw.canvas, 4, y, ' ', attr);
    Put(draw.canvas, 5, y, root->firstChild ? kHorizontal : ' ', draw.normal);
}

void DrawVerticalLines(TreeDraw& draw, const DirNode* node, int32_t level, int y) {
    const DirNode* ancestor = node->parent;
    for (int32_t h = level - 1; h >= 2 && ancestor; --h, ancestor = ancestor->parent)
        if (ancestor->next && LevelVisible(h, draw.leftLevel))
            Put(draw.canvas, LevelColumn(h, draw.leftLevel), y, kVertical, draw.normal);
}

uint8_t Connector(const DirNode* node) {
    if (node->prev) return node->next ? kBranch : kCorner;
    return node->next ? kTee : kHorizontal;
}

void DrawName(TreeDraw& draw, const DirNode* node, int c, int y) {
    std::string_view name = NodeName(node);
    bool isCurrent = node == draw.current;
    uint8_t leadAttr = isCurrent ? draw.selected : draw.normal;
    uint8_t nameAttr = isCurrent                ? draw.selected
                       : node == draw.marked ? draw.inverse
                                              : draw.normal;
    Put(draw.canvas, c + 1, y, isCurrent ? ' ' : kHorizontal, leadAttr);
    for (size_t i = 0; i < name.size(); ++i)
        Put(draw.canvas, c + 2 + int(i), y, static_cast<uint8_t>(name[i]), nameAttr);

    int width = int(name.size());
    if (!isCurrent && node->size != -1 && node->parent && node->parent->size != -1) {
        int k = BarLength(node->size, LargestChildSize(draw, node->parent));
        for (int i = 0; i < k; ++i) {
            uint8_t ch = size_t(i) < name.size() ? static_cast<uint8_t>(name[size_t(i)]) : ' ';
            Put(draw.canvas, c + 2 + i, y, ch, draw.spaceBar);
        }
        width = std::max(width, k);
    }
    uint8_t fill = ' ', fillAttr = draw.normal;
    if (isCurrent)
        fillAttr = draw.selected;
    else if (node->firstChild)
        fill = kHorizontal;
    for (int x = c + 2 + width; x <= c + 13; ++x) Put(draw.canvas, x, y, fill, fillAttr);
}

void DrawNode(TreeDraw& draw, const DirNode* node, int32_t level, int y) {
    if (level == 1 && draw.leftLevel == 1) {
        DrawRoot(draw, node, y);
        return;
    }
    if (node->prev) DrawVerticalLines(draw, node, level, y);
    if (level == draw.leftLevel && node->firstChild) Put(draw.canvas, 5, y, kLeftArrow, draw.normal);
    if (level == draw.leftLevel + 5 && node->firstChild)
        Put(draw.canvas, 76, y, kRightArrow, draw.normal);
    if (!LevelVisible(level, draw.leftLevel)) return;
    int c = LevelColumn(level, draw.leftLevel);
    Put(draw.canvas, c, y, Connector(node), draw.normal);
    DrawName(draw, node, c, y);
}

// Markers of the sibling lists that continue beyond the window: node is
// where the climb starts, ownContinues tells whether its own list does.
void DrawMarkers(TreeDraw& draw, const DirNode* node, int32_t level, bool ownContinues, int y,
                 uint8_t marker) {
    if (ownContinues && LevelVisible(level, draw.leftLevel))
        Put(draw.canvas, LevelColumn(level, draw.leftLevel), y, marker, draw.normal);
    for (const DirNode* a = node->parent; a; a = a->parent) {
        --level;
        if (a->next && LevelVisible(level, draw.leftLevel))
            Put(draw.canvas, LevelColumn(level, draw.leftLevel), y, marker, draw.normal);
    }
}

void DrawUpperMarkers(TreeDraw& draw, const DirNode* first, int32_t level) {
    const DirNode* node = first;
    node = EndOfRow(node, level);
    while (!node->prev && node->parent) {
        node = node->parent;
        --level;
    }
    DrawMarkers(draw, node, level, node->prev != nullptr, 3, kUpMarker);
}

void DrawLowerMarkers(TreeDraw& draw, const DirNode* last, int32_t level, int y) {
    const DirNode* node = ClimbToNextSibling(EndOfRow(last, level), nullptr, level);
    DrawMarkers(draw, node, level, node->next != nullptr, y, kDownMarker);
}

// Row of the scroll-bar thumb; 64-bit, so no tree is too long for it.
int ThumbRow(int s, int32_t topRow, int32_t total) {
    int64_t span = std::max<int64_t>(int64_t(total) - s + 7, 1);
    return 4 + static_cast<int>((int64_t(s - 8) * (int64_t(topRow) - 1)) / span);
}


// Goes through the tree's rows on the screen, from the node that starts the
// first one (at level) down to screen line lastLine: visit(node, level, y)
// for every node of every row.  Returns the node the last row ended on,
// level with it; ended: the tree ended above lastLine.
template <typename Visit>
const DirNode* ForEachShownNode(const DirNode* node, int32_t& level, int lastLine, bool& ended, Visit visit) {
    ended = false;
    for (int y = 4; y <= lastLine && !ended; ++y) {
        visit(node, level, y);
        while (node->firstChild) {
            node = node->firstChild;
            visit(node, ++level, y);
        }
        if (y == lastLine) break;
        node = ClimbToNextSibling(node, nullptr, level);
        if (node->next)
            node = node->next;
        else
            ended = true;  // back at the root: the tree ends here
    }
    return node;
}

}  // namespace

std::vector<std::string> ShownDirectories() {
    std::vector<std::string> paths;
    if (!TreeRoot) return paths;
    const int32_t leftLevel = std::max<int32_t>(gView.leftLevel, 1);
    int32_t level;
    const DirNode* first = FirstNodeOfRow(std::max<int32_t>(gView.topRow, 1), level);
    bool ended;
    ForEachShownNode(first, level, ScreenLines() - 4, ended, [&](const DirNode* node, int32_t at, int) {
        if (LevelVisible(at, leftLevel) || (at == 1 && leftLevel == 1)) paths.push_back(NodePath(node));
    });
    return paths;
}

DirNode* NodeAtCell(int column, int row, int32_t& level, int32_t& treeRow) {
    if (!TreeRoot || row < 4 || row > ScreenLines() - 4 || column < 1 || column > 79) return nullptr;
    const int32_t leftLevel = std::max<int32_t>(gView.leftLevel, 1);
    const int32_t topRow = std::max<int32_t>(gView.topRow, 1);
    int32_t at;
    const DirNode* first = FirstNodeOfRow(topRow, at);
    const DirNode* hit = nullptr;
    bool ended;
    ForEachShownNode(first, at, row, ended, [&](const DirNode* node, int32_t l, int y) {
        if (y != row) return;
        // The root's name is the backslash and a blank either side; another
        // directory's is its connector's lead and the name field.
        bool on;
        if (l == 1 && leftLevel == 1) {
            on = column >= 2 && column <= 4;
        } else {
            const int c = LevelColumn(l, leftLevel);
            on = LevelVisible(l, leftLevel) && column >= c + 1 && column <= c + 13;
        }
        if (on) {
            hit = node;
            level = l;
        }
    });
    if (!hit) return nullptr;
    treeRow = topRow + (row - 4);
    return const_cast<DirNode*>(hit);
}

int ScrollThumbRow() {
    return ThumbRow(ScreenLines(), std::max<int32_t>(gView.topRow, 1), TreeRoot ? RowCount(TreeRoot) : 1);
}

// Composes rows 3 to S - 3 off-screen and copies them in one go.
void DrawTree() {
    const int s = ScreenLines();
    TreeDraw draw{};
    draw.canvas.cells.swap(gCanvasCells);
    draw.canvas.firstRow = 3;
    draw.canvas.rows = s - 5;
    draw.leftLevel = std::max<int32_t>(gView.leftLevel, 1);
    draw.current = gView.current;
    draw.marked = MarkedNode;
    draw.normal = ColorAttr(gSettings.textColor, gSettings.backgroundColor);
    draw.selected = ColorAttr(gSettings.selectedTextColor, gSettings.selectedBackgroundColor);
    draw.inverse = ColorAttr(gSettings.backgroundColor, gSettings.textColor);
    draw.spaceBar = ColorAttr(gSettings.textColor, gSettings.spaceBarColor);
    draw.canvas.cells.assign(size_t(draw.canvas.rows) * kScreenColumns, Cell{' ', draw.normal});

    int32_t total = 1;
    int32_t topRow = std::max<int32_t>(gView.topRow, 1);
    const int lastLine = s - 4;
    bool ended = true;
    if (TreeRoot) {
        total = RowCount(TreeRoot);
        int32_t level;
        const DirNode* node = FirstNodeOfRow(topRow, level);
        DrawUpperMarkers(draw, node, level);
        node = ForEachShownNode(node, level, lastLine, ended,
                                [&](const DirNode* n, int32_t at, int y) { DrawNode(draw, n, at, y); });
        if (!ended) DrawLowerMarkers(draw, node, level, s - 3);
    }

    uint8_t track = ColorAttr(kLightGrey, gSettings.backgroundColor);
    uint8_t thumb = ColorAttr(gSettings.barBackgroundColor, gSettings.barBackgroundColor);
    uint8_t arrows = ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor);
    int thumbRow = ThumbRow(s, topRow, total);
    for (int y = 4; y <= lastLine; ++y) {
        if (y == thumbRow)
            Put(draw.canvas, 80, y, ' ', thumb);
        else
            Put(draw.canvas, 80, y, kTrack, track);
    }
    Put(draw.canvas, 80, 3, kBarUp, arrows);
    Put(draw.canvas, 80, s - 3, kBarDown, arrows);

    for (int r = 0; r < draw.canvas.rows; ++r)
        for (int c = 0; c < kScreenColumns; ++c) {
            const Cell& cell = draw.canvas.cells[size_t(r) * kScreenColumns + size_t(c)];
            PutCell(c + 1, r + 3, cell.ch, cell.attr);
        }
    gCanvasCells.swap(draw.canvas.cells);
}

// The search text in columns 16-27 of row S - 1, the cursor at its start.
void DrawSearchLine() {
    const int s = ScreenLines();
    HideCursor();
    SetColors(gSettings.dialogTextColor, gSettings.dialogBackgroundColor);
    std::string text = SearchBuffer.substr(0, kNameField);
    text.resize(kNameField, ' ');
    PutText(16, s - 1, text, TextAttr());
    SetWindow(1, 1, kScreenColumns, s);
    GotoXY(16, s - 1);
    ShowCursor();
}

// Every line of the main screen, then the search line and the tree.
void DrawMainScreen() {
    const int s = ScreenLines();
    SetColors(gSettings.textColor, gSettings.backgroundColor);
    SetWindow(1, 1, kScreenColumns, s);
    ClearWindow();
    const uint8_t normal = TextAttr();

    PutText(1, 1, "                             Tovi Change Directory                              ",
            normal);

    const uint8_t bar = ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor);
    const uint8_t quick = ColorAttr(gSettings.quickLetterColor, gSettings.barBackgroundColor);
    FillText(1, kScreenColumns, 2, bar);
    PutText(1, 2, "   Disk  Directory  View  Help", bar);
    PutCell(4, 2, 'D', quick);
    PutCell(12, 2, 'r', quick);
    PutCell(21, 2, 'V', quick);
    PutCell(29, 2, 'l', quick);
    PutText(74, 2, "v0.75\xE0", bar);

    FillText(1, kScreenColumns, s - 2, bar);
    FillText(1, kScreenColumns, s - 1, normal);
    PutText(1, s - 1, " Speed Search:", normal);

    const uint8_t yellow = ColorAttr(kYellow, gSettings.backgroundColor);
    PutCell(1, s, ' ', yellow);
    PutText(2, s, std::string_view(StartDirectory).substr(0, kStartDirectoryWidth), yellow);
    PutText(48, s, " Label   : ", normal);
    std::string_view label = "Not exists";
    if (!VolumeLabel.empty()) label = std::string_view(VolumeLabel).substr(0, kLabelWidth);
    PutText(59, s, label, yellow);
    FillText(59 + int(label.size()), kScreenColumns, s, yellow);

    FillText(1, kScreenColumns, 3, normal);
    FillText(1, kScreenColumns, s - 3, normal);
    DrawSearchLine();
    DrawTree();
}
