// The pull-down menus under the menu bar: the engine and the four menus.
#include <initializer_list>
#include <string>

#include "config/config.h"
#include "platform/platform.h"
#include "screen/screen.h"

std::string MenuItems[kMaxMenuItems + 1];
int MenuItemCount = 0;

namespace {

constexpr uint8_t kSeparator = 0xC4;
constexpr int kMenuTop = 3;

// Puts the entries in place; "" is a separator.
void SetMenu(std::initializer_list<const char*> entries) {
    for (std::string& item : MenuItems) item.clear();
    int i = 0;
    for (const char* text : entries) {
        if (i == kMaxMenuItems) break;
        MenuItems[++i] = text;
    }
    MenuItemCount = i;
}

// Writes every entry straight into its cells: no text output that could
// wrap at the edge of a window or scroll the screen.
void DrawMenuEntries(int x1, int x2, int selection) {
    const int width = x2 - x1 - 3;
    const uint8_t normal = ColorAttr(gSettings.barTextColor, gSettings.barBackgroundColor);
    const uint8_t chosen =
        ColorAttr(gSettings.selectedTextColor, gSettings.selectedBackgroundColor);
    for (int i = 1; i <= MenuItemCount; ++i) {
        const std::string& text = MenuItems[i];
        const uint8_t attr = i == selection ? chosen : normal;
        const int row = i + kMenuTop;
        for (int k = 0; k < width; ++k) {
            uint8_t ch = ' ';
            if (text.empty())
                ch = kSeparator;
            else if (k >= 1 && static_cast<size_t>(k - 1) < text.size())
                ch = static_cast<uint8_t>(text[static_cast<size_t>(k - 1)]);
            PutCell(x1 + 2 + k, row, ch, attr);
        }
    }
}

// The next entry from selection in direction step (+1, -1), wrapping at the
// ends and stepping over a separator.
int StepSelection(int selection, int step) {
    auto advance = [step](int s) {
        s += step;
        if (s > MenuItemCount) s = 1;
        if (s < 1) s = MenuItemCount;
        return s;
    };
    selection = advance(selection);
    if (MenuItems[selection].empty()) selection = advance(selection);
    return selection;
}

// The entry at a cell of the menu between columns x1 and x2; 0 for none
// (a separator is none).
int EntryAtCell(int x1, int x2, int column, int row) {
    const int entry = row - kMenuTop;
    if (entry < 1 || entry > MenuItemCount || column < x1 + 2 || column > x2 - 2) return 0;
    return MenuItems[entry].empty() ? 0 : entry;
}

}  // namespace

int MenuOfBarCell(int column, int row) {
    // The names' columns on the bar, as the main screen draws it.
    static constexpr int kFrom[] = {4, 10, 21, 27}, kTo[] = {7, 18, 24, 30};
    if (row != 2) return 0;
    for (int m = 0; m < 4; ++m)
        if (column >= kFrom[m] && column <= kTo[m]) return m + 1;
    return 0;
}

int RunMenu(int x1, int x2) {
    HideCursor();
    int selection = 1;
    const int y2 = MenuItemCount + 4;
    OpenWindow window(
        [x1, x2, y2, &selection] {
            DrawMenuBox(x1, kMenuTop, x2, y2);
            DrawMenuEntries(x1, x2, selection);
        },
        y2);
    DrawMenuBox(x1, kMenuTop, x2, y2);
    for (;;) {
        DrawMenuEntries(x1, x2, selection);
        const uint8_t code = ReadKeyWithClock();
        if (code == 0) {
            const uint8_t scan = ReadKeyWithClock();
            if (scan == key::kDown) selection = StepSelection(selection, 1);
            if (scan == key::kUp) selection = StepSelection(selection, -1);
            if (scan == key::kLeft || scan == key::kRight) {
                ShowCursor();
                return scan == key::kLeft ? -1 : -2;
            }
            if (scan == key::kMouse) {
                const MouseEvent& mouse = LastMouseEvent();
                if (const int rows = WheelRows(mouse))
                    selection = StepSelection(selection, rows < 0 ? -1 : 1);
                if (!LeftClick(mouse)) continue;
                ShowCursor();
                if (const int entry = EntryAtCell(x1, x2, mouse.column, mouse.row)) return entry;
                // On its frame or a separator, nothing.
                if (mouse.column >= x1 && mouse.column <= x2 && mouse.row >= kMenuTop && mouse.row <= y2) {
                    HideCursor();
                    continue;
                }
                // A menu opens under its name, which starts at x1.
                const int other = MenuOfBarCell(mouse.column, mouse.row);
                return other && other != MenuOfBarCell(x1, 2) ? kMenuClickedOnBar - other : 0;
            }
        } else if (code == key::kEsc) {
            ShowCursor();
            return 0;
        } else if (code == key::kEnter) {
            ShowCursor();
            return selection;
        }
    }
}

int DiskMenu() {
    SetMenu({"Change Disk...   F3", "Rescan Disk...   F2", "Volume Label...  Ctrl+V",
             "Free Space...    Ctrl+F", "Print Tree...    Alt+P", "",
             "Configuration... Alt+O", "Save configura.  Alt-G", "", "Exit             ESC"});
    return RunMenu(4, 32);
}

int DirectoryMenu() {
    SetMenu({"File List...      F4", "Description...    Alt+I", "Set Descript...   Alt+P", "",
             "Rename...         F6", "Make...           F7", "Delete...         F8", "",
             "Rescan...         Alt+F2", "Tree Size         F5", "Copy Tree         Alt+F5",
             "Remove Tree       Alt+F8", "Move Directory    Alt+M", "",
             "Hide              Alt+H", "Hide subdirs      Alt+S"});
    return RunMenu(10, 39);
}

int ViewMenu() {
    SetMenu({"25 Lines", "50 Lines"});
    return RunMenu(21, 34);
}

int HelpMenu() {
    SetMenu({"Help ", "", "About"});
    return RunMenu(27, 37);
}
