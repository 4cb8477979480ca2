// The command-line quick change (`ztr NAME`): a favourite, a pick list of
// the matching directories of every drive, or the best match in the tree of
// the current drive.  Every path prints one result line and ends.
#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"

namespace {

constexpr size_t kMaxArgument = 255;
constexpr size_t kMaxPath = 255;
constexpr int32_t kShownEntries = 16;
constexpr int kEntryWidth = 65;
// The pick list's box and the window inside it.
constexpr int kBoxLeft = 5, kBoxTop = 3, kBoxRight = 75, kBoxLowest = 22;
constexpr int kListLeft = 8, kListTop = 4;

// The name as the user typed it: UTF-8 from the terminal.
std::string TypedArgument() {
    CommandRequest request = ThisCommandLine();
    return request.action == CommandAction::kQuickChange ? request.text : std::string();
}

// The name in code page 437, as the names it is matched with; inCp437 is
// false when it holds a character code page 437 lacks.
std::string QuickArgument(bool* inCp437 = nullptr) {
    return Utf8ToCp437(TypedArgument(), inCp437).substr(0, kMaxArgument);
}

// One outcome line in light grey, ended; the end of the program follows.
[[noreturn]] void ReportAndEnd(OutcomeStream stream, std::string_view text, int exitCode,
                               bool utf8 = false) {
    SetColors(7, 0);
    WriteOutcomeLine(stream, text, utf8);
    throw ProgramEnd{exitCode, ""};
}

// The argument, as typed, starts no directory name.
[[noreturn]] void ReportNoMatch() {
    ReportAndEnd(OutcomeStream::kFailure,
                 "There are no directories starting by \"" + TypedArgument() + "\"", 1, true);
}

// a-z and A-Z count as the same letter; every other byte must be equal.
bool StartsWithIgnoringCase(std::string_view name, std::string_view prefix) {
    if (name.size() < prefix.size()) return false;
    // Letter by letter: this runs for every directory of every drive.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperChar(name[i]) != UpperChar(prefix[i])) return false;
    return true;
}

// True when the node's path is no longer than a DOS path may be.  A deeper
// node (a damaged or crafted tree file) cannot be entered, and trying would
// walk its whole depth for each such node.
bool PathFits(const DirNode* node) {
    size_t length = 2;  // "C:", then "\" and a name per level
    for (; node->parent; node = node->parent) {
        length += 1 + node->nameLength;
        if (length > kMaxPath) return false;
    }
    return true;
}

// The directories of the pick list: every stored one whose name matches,
// each drive's depth-first from its root, less those that cannot be
// entered.  Whether one can be is found out only as the list comes to it:
// a one-letter name matches thousands, and the list shows sixteen.
struct Matches {
    std::vector<std::string> candidates;  // full DOS paths, in list order
    size_t tried = 0;                     // candidates looked at so far
    std::vector<std::string> found;       // those that can be entered

    // How many there are, counting no further than `wanted`.
    int32_t UpTo(int32_t wanted) {
        const size_t want = size_t(std::max(wanted, 0));
        std::string path;
        while (found.size() < want && tried < candidates.size())
            // Only tried, not entered: that would cost a change of
            // directory per level each.
            if (ProbeDirectory(candidates[tried++], path) == kDosOk) found.push_back(path);
        return int32_t(std::min(found.size(), want));
    }
    int32_t All() { return UpTo(INT32_MAX); }
};

// Adds the path of every node of the current drive's tree whose name starts
// with text, depth-first from the root.
void CollectMatches(std::string_view text, std::vector<std::string>& candidates) {
    DirNode* node = TreeRoot;
    do {
        if (StartsWithIgnoringCase(NodeName(node), text) && PathFits(node)) candidates.push_back(NodePath(node));
        node = PreorderSuccessor(node);
    } while (node != TreeRoot);
}

// True when some directory of the tree has a name that starts with text.
bool MatchesInTree(std::string_view text) {
    DirNode* node = TreeRoot;
    do {
        if (node->parent && StartsWithIgnoringCase(NodeName(node), text)) return true;
        node = PreorderSuccessor(node);
    } while (node != TreeRoot);
    return false;
}

// The start drive's tree as start-up loaded it, and when its file was
// written: on a miss it is brought up to the disk before the answer.
struct StartTree {
    DirNode* root = nullptr;
    int drive = -1;
    int64_t storedAt = 0;
};
StartTree gStartTree;

// The start drive's stored tree may be behind the disk, and has not been
// brought up to it yet.
bool MayCatchUp() { return gSettings.automaticCheck && gStartTree.root && gStartTree.storedAt != 0; }

// True when the start drive's stored tree was behind the disk and now is
// not; TreeRoot is that tree again.
bool CaughtUp() {
    if (!MayCatchUp()) return false;
    DirectoryKeeper keeper;
    SelectDrive(gStartTree.drive);
    TreeRoot = gStartTree.root;
    const bool changed = RefreshTreeNow(gStartTree.storedAt);
    gStartTree.storedAt = 0;  // once
    return changed;
}

// The screen of the search: "Scanning directories..." while trees are read
// and the disk looked at, then the pick list.  It comes up only when some
// of that is to be done, so that a name the tree in memory answers alone
// changes directory without the screen flashing up and away.
struct SearchScreen {
    bool possible = false;     // there is a terminal to show it on
    bool shown = false;
    std::vector<Cell> saved;  // what the list draws over

    void Show() {
        if (!possible || shown) return;
        shown = true;
        // The alternate screen stands for the PC screen the list draws over.
        SetTextMode(25);
        SetBlink(false);
        saved = SaveScreen();
        HideCursor();
        SetWindow(1, 1, kScreenColumns, 25);
        GotoXY(1, 1);
        SetColors(15, 7);
        WriteString("Scanning directories...");
        FlushScreen();
    }
};

// Drives from C: upward until the first one that cannot be selected or has
// no usable disk; only stored trees are searched, nothing is scanned.
Matches MatchesOfAllDrives(std::string_view text, SearchScreen& screen) {
    Matches matches;
    // The start drive's tree as start-up loaded it is what reading its file
    // again would give; scanned because none was stored, and not stored
    // since, it is the only tree of that drive there is.
    DirNode* startTree = TreeRoot;
    const int startDrive = GetCurrentDrive();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        std::string drive{letter, ':'};
        if (ChangeDirectory(drive) != kDosOk) break;
        if (DiskFree(GetCurrentDrive()) < 0) break;
        // The drive that only maps the data directory holds no directory
        // of the user's.
        if (GetCurrentDrive() == DataDrive()) continue;
        TreeRoot = nullptr;
        if (startTree && GetCurrentDrive() == startDrive) {
            TreeRoot = startTree;
        } else {
            screen.Show();
            LoadTree(false);
        }
        if (TreeRoot) CollectMatches(text, matches.candidates);
    }
    return matches;
}

// The box of the pick list: frame and interior black on grey, the title,
// and a shadow that darkens what lies below and to the right of it.
void DrawPickBox(int bottom) {
    const uint8_t frame = ColorAttr(0, 7);
    for (int row = kBoxTop; row <= bottom; ++row)
        for (int column = kBoxLeft; column <= kBoxRight; ++column) {
            uint8_t ch = ' ';
            bool top = row == kBoxTop, low = row == bottom;
            bool left = column == kBoxLeft, right = column == kBoxRight;
            if ((top || low) && !left && !right) ch = 0xCD;  // ═
            if (!top && !low && (left || right)) ch = 0xBA;  // ║
            if (top && left) ch = 0xC9;                      // ╔
            if (top && right) ch = 0xBB;                     // ╗
            if (low && left) ch = 0xC8;                      // ╚
            if (low && right) ch = 0xBC;                     // ╝
            PutCell(column, row, ch, frame);
        }
    const uint8_t shadow = ColorAttr(8, 0);
    for (int column = kBoxLeft + 2; column <= kBoxRight + 2; ++column)
        PutCell(column, bottom + 1, GetCell(column, bottom + 1).ch, shadow);
    for (int row = kBoxTop + 1; row <= bottom + 1; ++row)
        for (int column = kBoxRight + 1; column <= kBoxRight + 2; ++column)
            PutCell(column, row, GetCell(column, row).ch, shadow);
    const std::string_view title = " Change directory ";
    const uint8_t titleAttr = ColorAttr(15, 7);
    for (size_t i = 0; i < title.size(); ++i)
        PutCell(9 + int(i), kBoxTop, static_cast<uint8_t>(title[i]), titleAttr);
}

// One entry on its list row: the path cut or padded to the field.
void DrawEntry(int row, const std::string& path, uint8_t attr) {
    for (int i = 0; i < kEntryWidth; ++i) {
        uint8_t ch = size_t(i) < path.size() ? static_cast<uint8_t>(path[size_t(i)]) : ' ';
        PutCell(kListLeft + i, row, ch, attr);
    }
}

// The shown entries from top on, and the marks for entries above and below.
void DrawPickEntries(Matches& matches, int32_t top, int32_t selected) {
    // Those on the page, and whether one follows.
    const int32_t count = matches.UpTo(top + kShownEntries);
    const uint8_t normal = ColorAttr(15, 7);
    for (int32_t i = top; i <= count && i < top + kShownEntries; ++i)
        DrawEntry(kListTop + 1 + int(i - top), matches.found[size_t(i - 1)],
                  i == selected ? ColorAttr(15, 0) : normal);
    PutCell(kListLeft, kListTop, top > 1 ? 30 : ' ', normal);
    int lowMark = kListTop - 1 + int(std::min<int32_t>(count + 2, kShownEntries + 2));
    PutCell(kListLeft, lowMark, top + kShownEntries - 1 < count ? 31 : ' ', normal);
}

// The last of the keys waiting (at least one is waited for); an extended
// key counts as its scan code, and tells so.
uint8_t ReadLastKey(bool& extended) {
    uint8_t key = ReadKey();
    extended = key == 0;
    if (extended) key = ReadKey();
    while (KeyPressed()) {
        key = ReadKey();
        extended = key == 0;
        if (extended) key = ReadKey();
    }
    return key;
}

// Moves the selection for one key; the plain letters with the same codes
// act as the cursor keys.
void MoveSelection(uint8_t key, Matches& matches, int32_t& top, int32_t& selected) {
    // Enough of the list for the move: End needs all of it.
    const int32_t count = key == key::kEnd ? matches.All() : matches.UpTo(selected + 15);
    switch (key) {
        case key::kUp: selected -= 1; break;
        case key::kDown: if (selected + 1 <= count) selected += 1; break;
        case key::kPgUp: selected -= 15; break;
        case key::kPgDn: selected = std::min<int32_t>(selected + 15, count); break;
        case key::kHome: selected = 1; break;
        case key::kEnd: selected = count; break;
        default: break;
    }
    selected = std::max<int32_t>(selected, 1);
    if (top + 15 < selected) top = selected - 15;
    if (selected < top) top = selected;
}

// The pick list over several matches; returns the key that closed it (Enter,
// Ctrl+Enter or Esc) and the chosen entry.
uint8_t PickFromList(Matches& matches, int32_t& selected) {
    DrawPickBox(int(std::min<int32_t>(matches.UpTo(kShownEntries) + 6, kBoxLowest)));
    HideCursor();
    SetWindow(kListLeft, kListTop, 74, 21);
    int32_t top = 1;
    selected = 1;
    for (;;) {
        DrawPickEntries(matches, top, selected);
        bool extended = false;
        uint8_t key = ReadLastKey(extended);
        if (extended && key == key::kMouse) {
            const ListMouse m = MouseOnList(LastMouseEvent(), kListTop + 1, kShownEntries, kListLeft,
                                            kListLeft + kEntryWidth - 1, top, matches.UpTo(top + kShownEntries));
            for (int i = 0; i < std::abs(m.rows); ++i)
                MoveSelection(m.rows < 0 ? key::kUp : key::kDown, matches, top, selected);
            if (m.entry) selected = m.entry;
            if (m.choose) return key::kEnter;
            continue;
        }
        MoveSelection(key, matches, top, selected);
        if (key == key::kEnter || key == key::kCtrlEnter || key == key::kEsc) return key;
    }
}

// Back to the normal screen, where the result line is printed.  The
// alternate screen stands for the saved copy of the PC's screen, and the
// normal screen keeps its own cursor.
void LeaveListScreen(const std::vector<Cell>& saved) {
    ShowCursor();
    SetWindow(1, 1, kScreenColumns, 25);
    RestoreScreen(saved);
    EndFullScreen();
}

// Ends in a directory the search found, from where the user started; one
// removed since it was found leaves the user there.
[[noreturn]] void ChangeToMatch(DirectoryKeeper& origin, const std::string& path,
                                int exitCode) {
    origin.Restore();
    if (ChangeDirectory(path) != kDosOk) {
        ChangeBack(origin.directory);
        ReportAndEnd(OutcomeStream::kFailure, "Invalid or not accesible directory: " + path, 1);
    }
    ReportAndEnd(OutcomeStream::kResult, "Changing to " + path, exitCode);
}

}  // namespace

void QuickChange() {
    gStartTree = {TreeRoot, GetCurrentDrive(), RefreshSince()};
    bool inCp437 = true;
    QuickArgument(&inCp437);
    // No name holds a character that code page 437 lacks.
    if (!inCp437) ReportNoMatch();
    FindFavourite();
    if (gSettings.directoryList) DirectoryListSearch();

    if (TreeRoot && !MatchesInTree(QuickArgument()) && CaughtUp()) TreeRoot = gStartTree.root;
    SearchBuffer = UpperCase(QuickArgument());
    RootSearchText = SearchBuffer;
    if (TreeRoot) {
        LocatePath(StartDirectory, gView);
        gView.current = PreorderSuccessor(gView.current);
        DirNode* fromTop = TreeRoot;
        BestPrefixMatch(RootSearchText, fromTop, gView.level, gView.row, gView.leftLevel,
                        gView.topRow);
        BestPrefixMatch(SearchBuffer, gView.current, gView.level, gView.row, gView.leftLevel,
                        gView.topRow);
        // No name shares even a first character: the user stays, also in a
        // start directory the stored tree does not hold (locating it would
        // give its deepest ancestor there).
        const bool matched = !SearchBuffer.empty() || !RootSearchText.empty();
        // Nothing from the successor onward: stay unless the top has a match.
        if (SearchBuffer.empty()) LocatePath(StartDirectory, gView);
        if (RootSearchText.size() > SearchBuffer.size()) gView.current = fromTop;
        if (matched) ChangeToNode(gView.current);
    }
    ReportAndEnd(OutcomeStream::kResult, "Changing to " + GetCurrentDirectory(), 0);
}

void FindFavourite() {
    // Whole lines: a favourite of a deep directory is longer than 255.
    std::vector<std::string> lines;
    if (ReadWholeLines(DataFilePath("FAVORITE.ZTR"), lines, false) != kDosOk) return;

    const std::string wanted = UpperCase(QuickArgument());
    std::optional<std::string> path;
    for (const std::string& line : lines) {
        // A line without a blank keeps all but its last character as the
        // name and has no path, which no directory change accepts.
        size_t blank = line.find(' ');
        std::string name = blank != std::string::npos ? line.substr(0, blank)
                           : line.empty()             ? std::string()
                                                      : line.substr(0, line.size() - 1);
        if (UpperCase(name) != wanted) continue;
        path = blank != std::string::npos ? line.substr(blank + 1) : std::string();
        break;
    }
    if (!path) return;

    DirectoryKeeper keeper;
    if (ChangeDirectory(*path) == kDosOk) {
        keeper.Release();  // the quick change ends there
        ReportAndEnd(OutcomeStream::kResult, "Changing to " + GetCurrentDirectory(), 0);
    }
    SetColors(7, 0);
    WriteOutcomeLine(OutcomeStream::kFailure, "Invalid or not accesible directory: " + *path);
}

void DirectoryListSearch() {
    // Without a terminal the matches are still found; only a choice among
    // several needs one.
    std::string noTerminal;
    SearchScreen screen;
    screen.possible = FullScreenPossible(noTerminal);

    DirectoryKeeper origin;
    const std::string text = QuickArgument();
    Matches matches = MatchesOfAllDrives(text, screen);
    if (matches.UpTo(1) == 0 && MayCatchUp()) {
        screen.Show();
        if (CaughtUp()) matches = MatchesOfAllDrives(text, screen);
    }

    const int32_t some = matches.UpTo(2);
    if (some <= 1 && screen.shown) LeaveListScreen(screen.saved);
    if (some == 0) {
        origin.Restore();
        ReportNoMatch();
    }
    if (some == 1) ChangeToMatch(origin, matches.found.front(), 0);
    if (!screen.possible) {
        origin.Restore();
        ReportAndEnd(OutcomeStream::kFailure,
                     "ztr: " + std::to_string(matches.All()) + " directories start with \"" +
                         TypedArgument() + "\"; choosing one needs a terminal",
                     1, true);
    }

    screen.Show();
    RestoreScreen(screen.saved);
    int32_t selected = 1;
    uint8_t key = PickFromList(matches, selected);
    LeaveListScreen(screen.saved);
    if (key == key::kEsc) {
        origin.Restore();
        throw ProgramEnd{1, ""};
    }
    ChangeToMatch(origin, matches.found[size_t(selected - 1)], key == key::kCtrlEnter ? 2 : 0);
}
