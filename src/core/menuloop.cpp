// The pull-down menus of the main screen and the commands behind their
// entries.
#include <cstddef>

#include "about/about.h"
#include "config/config.h"
#include "config/options.h"
#include "core/core.h"
#include "describe/describe.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "view/view.h"

namespace {

// What an entry's number runs.
struct MenuAction {
    // The number is matched with what the menu returned, not used as an index, so the tables may
    // have gaps: 6 has no row in kDiskActions and runs nothing.
    int result;
    void (*run)();
};

// One pull-down menu: how it runs, its actions, its neighbours on the bar
// and whether the tree is drawn once more after a command.
struct MenuDef {
    // Shows the menu and returns the entry's number, or a negative result that leads to another
    // menu. left and right are indexes into kMenus and close the ring: left of Disk is Help (4),
    // right of Help is Disk (1).
    int (*show)();
    const MenuAction* actions;
    size_t actionCount;
    int left;
    int right;
    bool redrawAfter;
};

// The tree is drawn first so that the message stands on a fresh screen, not the other way round.
void NotImplemented() {
    DrawTree();
    ShowMessage("Function not implemented");
}

// ---------------------------------------------------------------- Disk

void FreeSpaceItem() {
    ShowFreeSpace();
}
void ConfigurationItem() {
    OptionsDialog();
}
void SaveConfigurationItem() {
    DrawTree();
    SaveSettings();
    DrawTree();
}
// Does not return, so the redraw at the end of MenuLoop is not reached.
void ExitItem() { EndWhereStarted(); }

const MenuAction kDiskActions[] = {
    {0, DrawTree},
    {1, ChangeDrive},
    {2, RescanDrive},
    {3, NotImplemented},
    {4, FreeSpaceItem},
    {5, NotImplemented},
    {7, ConfigurationItem},
    {8, SaveConfigurationItem},
    {10, ExitItem},
};

// ---------------------------------------------------------------- Directory

void FileListItem() {
    DrawTree();
    ShowFileList(false);
}
void DescriptionItem() {
    DrawTree();
    ShowDescriptionFile();
}
void SetDescriptionItem() {
    DrawTree();
    SetDescription();
}
void RenameItem() {
    DrawTree();
    RenameDirectory();
}
void MakeItem() {
    DrawTree();
    CreateDirectory();
}
void DeleteItem() {
    DrawTree();
    DeleteDirectory();
}
void RescanItem() {
    DrawTree();
    RescanDirectory();
}
void TreeSizeItem() {
    DrawTree();
    ShowTreeSize(gView.current);
    DrawTree();
}
void RemoveTreeItem() {
    DrawTree();
    RemoveTree();
}
void MoveItem() {
    DrawTree();
    MoveDirectory();
    DrawTree();
}
// Unlike the items above, the two hide items go straight to their command; MenuLoop draws the tree
// afterwards.
void HideItem() {
    HideDirectory();
}
void HideSubdirsItem() {
    HideSubdirectories();
}

const MenuAction kDirectoryActions[] = {
    {0, DrawTree},
    {1, FileListItem},
    {2, DescriptionItem},
    {3, SetDescriptionItem},
    {5, RenameItem},
    {6, MakeItem},
    {7, DeleteItem},
    {9, RescanItem},
    {10, TreeSizeItem},
    {11, NotImplemented},
    {12, RemoveTreeItem},
    {13, MoveItem},
    {15, HideItem},
    {16, HideSubdirsItem},
};

// ---------------------------------------------------------------- View

// The new number of lines: the cursor row kept in the window, then the
// whole screen drawn again.
void SetLines(int lines) {
    gSettings.screenLines = static_cast<uint8_t>(lines);
    SetTextMode(lines);
    SetBlink(false);
    // Read only after SetTextMode, as the scrolling below has to fit the new height.
    const int s = ScreenLines();
    if (gView.row - gView.topRow + 1 >= s - 6) gView.topRow = gView.row - s + 8;
    DrawMainScreen();
}
void Lines25Item() { SetLines(25); }
void Lines50Item() { SetLines(50); }

const MenuAction kViewActions[] = {
    {0, DrawTree},
    {1, Lines25Item},
    {2, Lines50Item},
};

// ---------------------------------------------------------------- Help

void HelpItem() {
    DrawTree();
    ShowHelp();
}
void AboutItem() {
    DrawTree();
    ShowAbout();
}

const MenuAction kHelpActions[] = {
    {0, DrawTree},
    {1, HelpItem},
    {3, AboutItem},
};

// Takes the length from the array's type, so a row added to a table is counted without further
// change.
template <size_t N>
constexpr size_t CountOf(const MenuAction (&)[N]) {
    return N;
}

// Numbered from 1 like MenuSwitch: Disk, Directory, View, Help.
const MenuDef kMenus[] = {
    {},
    {DiskMenu, kDiskActions, CountOf(kDiskActions), 4, 2, true},
    {DirectoryMenu, kDirectoryActions, CountOf(kDirectoryActions), 1, 3, true},
    {ViewMenu, kViewActions, CountOf(kViewActions), 2, 4, false},
    {HelpMenu, kHelpActions, CountOf(kHelpActions), 3, 1, true},
};

}  // namespace

void MenuLoop(int m) {
    // A number outside 1 to 4 opens the Disk menu; this also keeps a caller's 0 away from the
    // empty first row of kMenus, which has no show function.
    int menuSwitch = m >= 1 && m <= 4 ? m : 1;
    for (;;) {
        const MenuDef& menu = kMenus[menuSwitch];
        const int result = menu.show();
        // -1 and -2 go to the neighbours. A click on the bar is coded as a distance below
        // kMenuClickedOnBar: that constant minus 3 opens menu 3. No command runs in these cases,
        // and the loop shows the next menu.
        if (result == -1 || result == -2 || result < kMenuClickedOnBar) {
            menuSwitch = result == -1   ? menu.left
                         : result == -2 ? menu.right
                                        : kMenuClickedOnBar - result;
            DrawTree();
            continue;
        }
        for (size_t i = 0; i < menu.actionCount; ++i) {
            if (menu.actions[i].result == result) {
                menu.actions[i].run();
                break;
            }
        }
        // One command ends the call. The View menu skips this redraw because SetLines has drawn
        // the whole screen and its result 0 draws the tree itself.
        if (menu.redrawAfter) DrawTree();
        return;
    }
}
