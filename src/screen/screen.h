// Screen primitives, boxes and dialogs drawn into the cell buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// Rows the layout counts with: the settings' screen lines (values below 24
// count as 25), limited to the rows the terminal offers; 25 before the full
// screen is opened.
int ScreenLines();

// The current text attribute = foreground + 16 x background (low four bits
// of each colour).
void SetColors(int foreground, int background);

void HideCursor();
void ShowCursor();

// Blinking back on, 80 x 25, light grey on black, cleared: the screen as
// the shell had it, before every end of the full screen.
void RestoreTextScreen();

// Writes the time of day (hh:mm:ss) at columns column+1 .. column+8 of row.
void DrawClock(int column, int row);
// Waits for a key with the clock running; 0 then the scan code for an
// extended key.
uint8_t ReadKeyWithClock();
// Waits for one key, then drops every key still waiting.
void WaitKey();
// Waits without the clock until a key is waiting (false) or a resize has
// had the open windows drawn again (true, at once: the caller puts back
// what only it knows, then waits again).
bool WaitForKeyKeepingLayout();

// ---------------------------------------------------------------- open windows

// A window open over the main screen for as long as the record lives.  When
// the terminal changes size while one is open, the main screen is laid out
// again below and every open window draws itself again, the first opened
// first; each leaves the text window, the cursor and the colours as its own
// key loop wants them.  A part (the line editor inside a dialog) only draws
// itself again: without a whole window below it, the screen is left to the
// main loop.  lastRow is the frame's bottom row: the clock stays off a
// frame on the bottom row of the screen.
struct OpenWindow {
    OpenWindow(std::function<void()> redraw, int lastRow, bool part = false);
    ~OpenWindow();
    OpenWindow(const OpenWindow&) = delete;
    OpenWindow& operator=(const OpenWindow&) = delete;

    std::function<void()> redraw;
    int lastRow;
    bool part;
    // The rows below the tree area as the first window found them.
    std::vector<Cell> rowsBelowTree;
};

// After a resize, before the open windows draw again: lays the main screen
// out for the new size and draws it.  The main screen's owner sets it at
// start.
void SetMainScreenLayout(void (*layout)());

// Puts the rows below the tree area back as they were when the first open
// window opened: a box whose shadow reaches there (on a 24-row screen) is
// gone once the tree is drawn again.
void PutBackRowsBelowTree();

// Decimal text with "." between groups of three digits, padded on the left
// to width.
std::string FormatThousands(int64_t value, int width);

// Set when the user left EditLine with Esc.
extern bool EditCancelled;

// A framed box with shadow in window colours; DrawMenuBox in bar colours.
void DrawBox(int x1, int y1, int x2, int y2);
void DrawMenuBox(int x1, int y1, int x2, int y2);
// DrawBox with a title written on its top edge at titleColumn (window title
// colour); the colours are then window text on window background.
void DrawTitledBox(int x1, int y1, int x2, int y2, int titleColumn, std::string_view title);
// One line of text centred in a box; returns at once.
void MessageBox(std::string_view text);
// MessageBox, then waits for a key.
void ShowMessage(std::string_view text);
// A YES/NO question; true for YES.
bool Confirm(std::string_view title, std::string_view question, bool yesSelected);
// Edits one line of at most maxLength characters at the cursor.
std::string EditLine(int maxLength, std::string_view initial);

// ---------------------------------------------------------------- the mouse on lists

// What a mouse event does to a list of count entries, shown one per row
// from entry `first` in row firstRow on (shownRows of them), in columns
// fromColumn to toColumn.
struct ListMouse {
    int32_t entry = 0;    // the entry clicked (0: none), to be selected
    bool choose = false;  // a double click on it: as Enter
    int rows = 0;         // the wheel: entries to move, up negative
};
ListMouse MouseOnList(const MouseEvent& mouse, int firstRow, int shownRows, int fromColumn, int toColumn,
                      int32_t first, int32_t count);

// ---------------------------------------------------------------- menus

// Entries of the menu being shown (an empty text is a separator).
constexpr int kMaxMenuItems = 20;
extern std::string MenuItems[kMaxMenuItems + 1];  // numbered from 1
extern int MenuItemCount;

// Shows the menu between columns x1 and x2 under the bar; the chosen entry
// (Enter, or a click on it), 0 (Esc, or a click elsewhere), -1 (Left), -2
// (Right), or kMenuClickedOnBar minus the number of another menu whose
// name on the bar was clicked.
constexpr int kMenuClickedOnBar = -10;
int RunMenu(int x1, int x2);
// The menu (1 Disk, 2 Directory, 3 View, 4 Help) whose name on the menu
// bar is at a cell; 0 for none.
int MenuOfBarCell(int column, int row);
int DiskMenu();
int DirectoryMenu();
int ViewMenu();
int HelpMenu();
