// F1: the table of keyboard commands in a box over the tree.
#include <string_view>

#include "config/config.h"
#include "platform/platform.h"
#include "screen/help.h"
#include "screen/screen.h"
#include "view/view.h"

namespace {

// One row each; every line is narrower than the 68-column window, so none
// wraps.  The trailing blanks belong to the texts.
constexpr std::string_view kHelpLines[] = {
    "F1       - Help                   Alt + H  - Hide Directory    ",
    "F2       - Rescan drive           Alt + F2 - Rescan directory     ",
    "F3       - Change drive           Alt + S  - Hide subdirectories   ",
    "F4       - File list              Alt + I  - See descriptions ",
    "Alt + F4 - Executable file list   Alt + P  - Set description    ",
    "F5       - Directory size         Alt + E  - Define executable",
    "F6       - Rename directory       Alt + F  - Add to favorites   ",
    "F7       - Create directory",
    "F8       - Delete Directory       Alt + F8 - Remove directory  ",
    "F9       - Change text mode  ",
    "Alt + G  - Save configuration   ",
    "Alt + O  - Options                Ctrl + ENTER - Execute program  ",
    "Alt + C  - Select directory       Espacio  - Next seach        ",
    "Alt + M  - Move directory         <        - Move directory up",
    "Ctrl + F - Free Space             >        - Move directory down",
};

void DrawHelp() {
    DrawBox(5, 4, 75, 21);
    SetColors(gSettings.windowTitleColor, gSettings.windowBackgroundColor);
    GotoXY(10, 4);
    WriteString(" Help ");

    SetWindow(7, 5, 74, 20);
    SetColors(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    for (std::string_view line : kHelpLines) {
        WriteString(line);
        WriteLine();
    }
    SetWindow(1, 1, kScreenColumns, ScreenLines());
}

}  // namespace

void ShowHelp() {
    HideCursor();
    OpenWindow window(DrawHelp, 21);
    DrawHelp();
    WaitKey();
    ShowCursor();
    // The box lies inside the tree area, so redrawing the tree removes it;
    // on a 24-row screen its shadow reaches the row below.
    DrawTree();
    PutBackRowsBelowTree();
}
