// The main key loop: one key, one command, from two key tables.
#include <cstdlib>

#include "about/about.h"
#include "config/config.h"
#include "config/options.h"
#include "core/core.h"
#include "describe/describe.h"
#include "dirops/dirops.h"
#include "favorites/favorites.h"
#include "platform/platform.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// One row of a key table. The code is a character in kPlainKeys and a scan code in kExtendedKeys,
// so the same number may stand for different keys in the two. Commands that need an argument have
// a small wrapper below, since run takes none.
struct KeyBinding {
    uint8_t code;
    void (*run)();
};

void ChooseDirectory() { EndWithChosenDirectory(); }
void LeaveWhereStarted() { EndWhereStarted(); }
// Without search text there is no match to step to, so the key does nothing.
void SpaceKey() {
    if (!SearchBuffer.empty()) NextMatch();
}
void AllFilesKey() { ShowFileList(false); }
void ExecutablesKey() { ShowFileList(true); }
void TreeSizeKey() {
    ShowTreeSize(gView.current);
    DrawTree();
}
void MoveKey() {
    MoveDirectory();
    DrawMainScreen();
}
void DiskMenuKey() { MenuLoop(1); }
void DirectoryMenuKey() { MenuLoop(2); }
void ViewMenuKey() { MenuLoop(3); }
void HelpMenuKey() { MenuLoop(4); }

// A click on a name puts the cursor there, and a double click chooses it
// as Enter does; the wheel moves the cursor as Up and Down do; the scroll
// bar's arrows are Up and Down, its track above and below the thumb PgUp
// and PgDn; a menu's name on the bar opens it.
void MouseKey() {
    // The key code carries no position, so the details come from the last event. The order of the
    // tests decides: wheel, menu bar, scroll bar, tree.
    const MouseEvent& mouse = LastMouseEvent();
    if (const int rows = WheelRows(mouse)) {
        // The sign gives the direction and the size the number of steps: -3 calls MoveUp three
        // times.
        for (int i = 0; i < std::abs(rows); ++i) rows < 0 ? MoveUp() : MoveDown();
        return;
    }
    if (!LeftClick(mouse)) return;
    const int s = ScreenLines();
    if (const int menu = MenuOfBarCell(mouse.column, mouse.row)) {
        MenuLoop(menu);
        return;
    }
    // On 25 lines the arrows are at rows 3 and 22, with the track between them. A click on the
    // thumb itself moves nothing, and no click in this range goes on to the tree.
    if (mouse.column == kScreenColumns && mouse.row >= 3 && mouse.row <= s - 3) {
        const int thumb = ScrollThumbRow();
        if (mouse.row == 3)
            MoveUp();
        else if (mouse.row == s - 3)
            MoveDown();
        else if (mouse.row < thumb)
            PageUp();
        else if (mouse.row > thumb)
            PageDown();
        return;
    }
    int32_t level = 0, row = 0;
    DirNode* node = NodeAtCell(mouse.column, mouse.row, level, row);
    if (!node) return;
    // A double click on a node that is not current only moves the cursor there.
    if (mouse.doubleClick && node == gView.current) {
        ChooseDirectory();
        return;
    }
    PutCursorOn(node, level, row);
}

// Plain keys; the search characters are handled apart.
const KeyBinding kPlainKeys[] = {
    {key::kEnter, ChooseDirectory},
    {key::kEsc, LeaveWhereStarted},
    {key::kCtrlEnter, LaunchProgram},
    {key::kCtrlF, ShowFreeSpace},
    {'<', MoveDirectoryUp},
    {'>', MoveDirectoryDown},
    {key::kSpace, SpaceKey},
    {key::kBackspace, EraseSearchCharacter},
};

// Extended keys by scan code.
const KeyBinding kExtendedKeys[] = {
    {key::kRight, MoveRight},
    {key::kLeft, MoveLeft},
    {key::kUp, MoveUp},
    {key::kDown, MoveDown},
    {key::kHome, MoveHome},
    {key::kEnd, MoveEnd},
    {key::kPgUp, PageUp},
    {key::kPgDn, PageDown},
    {key::kF9, SwitchScreenLines},
    {key::kAltC, ToggleMark},
    {key::kF2, RescanDrive},
    {key::kAltF2, RescanDirectory},
    {key::kF3, ChangeDrive},
    {key::kF6, RenameDirectory},
    {key::kF7, CreateDirectory},
    {key::kF8, DeleteDirectory},
    {key::kAltF8, RemoveTree},
    {key::kAltP, SetDescription},
    {key::kAltF, AddFavorite},
    {key::kAltE, DefineProgram},
    {key::kAltD, DiskMenuKey},
    {key::kAltR, DirectoryMenuKey},
    {key::kAltV, ViewMenuKey},
    {key::kAltL, HelpMenuKey},
    {key::kF1, ShowHelp},
    {key::kF4, AllFilesKey},
    {key::kAltF4, ExecutablesKey},
    {key::kF5, TreeSizeKey},
    {key::kAltM, MoveKey},
    {key::kAltH, HideDirectory},
    {key::kAltS, HideSubdirectories},
    {key::kAltI, ShowDescriptionFile},
    {key::kAltG, SaveSettings},
    {key::kAltO, OptionsDialog},
    {key::kMouse, MouseKey},
};

template <size_t N>
void Dispatch(const KeyBinding (&table)[N], uint8_t code) {
    // The first row with the code wins; a code without a row is ignored.
    for (const KeyBinding& k : table) {
        if (k.code == code) {
            k.run();
            return;
        }
    }
}

}  // namespace

void SwitchScreenLines() {
    // Any value but 25 becomes 25, so 43 goes to 25 and then to 50. Only the record in memory
    // changes; SaveSettings stores it.
    gSettings.screenLines = gSettings.screenLines == 25 ? 50 : 25;
    SetTextMode(gSettings.screenLines);
    SetBlink(false);
    FitView();
}

void MainLoop() {
    for (;;) {
        // The cursor goes behind the search text before each key: three characters on 25 lines put
        // it at column 19, row 24.
        GotoXY(16 + static_cast<int>(SearchBuffer.size()), ScreenLines() - 1);
        LastKey = ReadKeyIdle();
        if (LastKey != 0) {
            // Search characters are taken before kPlainKeys is looked at. Once the buffer holds
            // 12, a further one is dropped, not passed on to the table.
            if (IsSearchCharacter(LastKey)) {
                if (SearchBuffer.size() < 12) TypeSearchCharacter(LastKey);
            } else {
                Dispatch(kPlainKeys, LastKey);
            }
        } else {
            // A 0 announces an extended key; its scan code is the next byte and must be read here,
            // or the next pass would take it for a plain key.
            LastKey = ReadKeyWithClock();
            Dispatch(kExtendedKeys, LastKey);
        }
    }
}
