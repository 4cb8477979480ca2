// Speed search: typing the beginning of a name moves the cursor to the
// best-matching directory at or after it, wrapping to the top.
#include "core/state.h"
#include "platform/platform.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr size_t kSearchLength = 12;

// Matches SearchBuffer from the cursor onwards; when a longer match exists
// only before the cursor, searches again from the top of the tree.
void SearchFromCursor() {
    RootSearchText = SearchBuffer;
    DirNode* fromTop = TreeRoot;
    BestPrefixMatch(RootSearchText, fromTop, gView.level, gView.row, gView.leftLevel,
                    gView.topRow);
    BestPrefixMatch(SearchBuffer, gView.current, gView.level, gView.row, gView.leftLevel,
                    gView.topRow);
    if (RootSearchText.size() > SearchBuffer.size()) {
        gView = ViewState{TreeRoot, 1, 1, 1, 1};
        SearchBuffer = RootSearchText;
        BestPrefixMatch(SearchBuffer, gView.current, gView.level, gView.row, gView.leftLevel,
                        gView.topRow);
    }
}

// Moves the cursor to the node after it in depth-first order, keeping
// level and row right without counting rows.
void StepToSuccessor() {
    DirNode* node = gView.current;
    DirNode* next = PreorderSuccessor(node);
    if (next == node->firstChild && next) {
        ++gView.level;
    } else if (next == TreeRoot) {
        gView.level = 1;
        gView.row = 1;
        gView.topRow = 1;
    } else {
        // A leaf's successor starts the next row.
        ++gView.row;
        gView.level = NodeLevel(next);
    }
    gView.current = next;
}

}  // namespace

// True for + - . 0-9 A-Z \ _ a-z ~.
bool IsSearchCharacter(uint8_t c) {
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           c == '\\' || c == '_' || (c >= 'a' && c <= 'z') || c == '~';
}

// Extends the search text by c and moves to the best match.
void TypeSearchCharacter(uint8_t c) {
    if (SearchBuffer.size() >= kSearchLength) return;
    const int32_t oldLeft = gView.leftLevel;
    SearchBuffer += static_cast<char>(c);
    SearchBuffer = UpperCase(SearchBuffer);
    SearchFromCursor();

    int32_t& left = gView.leftLevel;
    const int32_t level = gView.level;
    if ((level > oldLeft || level == 1) && left + 5 > level) left = oldLeft;
    if (level < left) left = level - 1;
    if (left < 1) left = 1;
    if (level - 1 < left && left != 1) left = level - 1;
    DrawTree();
    DrawSearchLine();
}

// Space: the next directory that begins with the search text.
void NextMatch() {
    if (SearchBuffer.empty()) return;
    StepToSuccessor();
    SearchBuffer += ' ';
    SearchBuffer = UpperCase(SearchBuffer);
    SearchFromCursor();
    if (gView.level <= gView.leftLevel && gView.leftLevel > 1) gView.leftLevel = gView.level - 1;
    DrawTree();
    DrawSearchLine();
}

// Backspace: drops the last search character; the cursor stays.
void EraseSearchCharacter() {
    if (!SearchBuffer.empty()) SearchBuffer.pop_back();
    DrawSearchLine();
}
