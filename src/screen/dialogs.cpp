// Boxes with shadows, message boxes, YES/NO questions and the line editor.
#include <string>

#include "config/config.h"
#include "core/state.h"
#include "platform/platform.h"
#include "screen/screen.h"

// Draws boxes straight onto the screen and runs small key loops on top of them. Every box goes
// through DrawFramedBox, which hands the window back at full-screen size, so callers then place
// text by screen coordinates. Confirm and EditLine read keys with ReadKeyWithClock, where a 0
// announces that a second byte follows. Confirm leaves its last key in LastKey, while EditLine
// reports Esc through EditCancelled. Nothing here puts back what a box covered.
bool EditCancelled = false;

namespace {

constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8,
                  kBottomRight = 0xBC, kHorizontal = 0xCD, kVertical = 0xBA;

void WholeScreenWindow() { SetWindow(1, 1, kScreenColumns, ScreenLines()); }

// Frame and shadow of a box whose inside and frame use attr.
void DrawFramedBox(int x1, int y1, int x2, int y2, int foreground, int background) {
    // The window is narrowed to the box first so that ClearWindow wipes just that area; PutCell
    // works in screen coordinates regardless.
    SetWindow(x1, y1, x2, y2);
    SetColors(foreground, background);
    ClearWindow();
    uint8_t attr = ColorAttr(foreground, background);
    for (int y = y1 + 1; y < y2; ++y) {
        PutCell(x1, y, kVertical, attr);
        PutCell(x2, y, kVertical, attr);
    }
    for (int x = x1 + 1; x < x2; ++x) {
        PutCell(x, y1, kHorizontal, attr);
        PutCell(x, y2, kHorizontal, attr);
    }
    PutCell(x1, y1, kTopLeft, attr);
    PutCell(x1, y2, kBottomLeft, attr);
    PutCell(x2, y1, kTopRight, attr);
    PutCell(x2, y2, kBottomRight, attr);

    // The shadow lies outside the box, and callers' GotoXY expects screen coordinates. The shadow
    // colours stay current on return, so a caller sets its own before writing text.
    WholeScreenWindow();
    SetColors(gSettings.shadowTextColor, gSettings.shadowBackgroundColor);
    // The shadow recolours what lies under it, so that stays readable.
    uint8_t shadow = TextAttr();
    auto shade = [shadow](int x, int y) { PutCell(x, y, GetCell(x, y).ch, shadow); };
    for (int x = x1 + 2; x <= x2 + 2; ++x) shade(x, y2 + 1);
    for (int y = y1 + 1; y <= y2 + 1; ++y) {
        // The right-hand strip is two columns wide but stops at column 80: x2 = 79 shades column
        // 80 alone, x2 = 80 shades nothing.
        if (x2 < 80) shade(x2 + 1, y);
        if (x2 < 79) shade(x2 + 2, y);
    }
}

// The range 0x2D to 0x3A takes in '-', '.', '/', the digits and ':', so drive and path names can
// be typed, while the wildcards '*' and '?' are refused.
bool IsEditCharacter(uint8_t c) {
    if (c == ' ' || (c >= 0x2D && c <= 0x3A) || (c >= 'A' && c <= 'Z') || c == '\\' ||
        c == '_' || (c >= 'a' && c <= 'z') || c == '}')
        return true;
    switch (c) {
        case 0x80: case 0x87: case 0xA6: case 0xA7: case 0xA8: case 0xAD:
            return true;
        default:
            return false;
    }
}

// Writes the edit field: the text, then a point for every free position.
void DrawEditField(int x0, int y0, const std::string& text, int maxLength) {
    GotoXY(x0, y0);
    WriteString(text);
    // The points also wipe the character left at the end when the text has become shorter.
    for (int i = static_cast<int>(text.size()) + 1; i <= maxLength; ++i) WriteChar('.');
}

}  // namespace

void DrawBox(int x1, int y1, int x2, int y2) {
    DrawFramedBox(x1, y1, x2, y2, gSettings.windowTextColor, gSettings.windowBackgroundColor);
}

void DrawMenuBox(int x1, int y1, int x2, int y2) {
    DrawFramedBox(x1, y1, x2, y2, gSettings.barTextColor, gSettings.barBackgroundColor);
}

void DrawTitledBox(int x1, int y1, int x2, int y2, int titleColumn, std::string_view title) {
    DrawBox(x1, y1, x2, y2);
    SetColors(gSettings.windowTitleColor, gSettings.windowBackgroundColor);
    GotoXY(titleColumn, y1);
    WriteString(title);
    SetColors(gSettings.windowTextColor, gSettings.windowBackgroundColor);
}

// Draws and returns at once with the cursor hidden; ShowMessage adds the wait for a key. Ten
// characters give x1 = 31 and a right edge of 48, with the text in columns 35 to 44 and three
// blanks on either side.
void MessageBox(std::string_view text) {
    int n = static_cast<int>(text.size());
    HideCursor();
    int x1 = 36 - n / 2;
    DrawBox(x1, 11, x1 + n + 7, 15);
    SetColors(gSettings.windowTextColor, gSettings.windowBackgroundColor);
    GotoXY(x1 + 4, 13);
    WriteString(text);
}

void ShowMessage(std::string_view text) {
    MessageBox(text);
    WaitKey();
}

bool Confirm(std::string_view title, std::string_view question, bool yesSelected) {
    HideCursor();
    // The wider text sets the width. A title of w characters, with its two added blanks, ends at
    // x1 + w + 5, two columns short of the corner.
    int w = static_cast<int>(question.size() > title.size() ? question.size() : title.size());
    int x1 = 36 - w / 2;
    int x2 = x1 + w + 7;
    std::string framed = " ";
    framed.append(title).push_back(' ');
    DrawTitledBox(x1, 11, x2, 17, x1 + 4, framed);
    GotoXY(x1 + 4, 13);
    WriteString(question);

    bool yes = yesSelected;
    // The buttons and the click test below both count from m. With w = 20 the box spans 26 to 53
    // and m is 39, so YES fills columns 31 to 37 and NO 42 to 48.
    int m = (x1 + x2) / 2;
    for (;;) {
        auto button = [](bool selected) {
            if (selected)
                SetColors(gSettings.yesTextColor, gSettings.yesBackgroundColor);
            else
                SetColors(gSettings.noTextColor, gSettings.noBackgroundColor);
        };
        // The "yes" colours mark whichever button is selected, not the YES button; both are
        // redrawn on each pass so a flip shows.
        button(yes);
        GotoXY(m - 8, 15);
        WriteString("  YES  ");
        button(!yes);
        GotoXY(m + 3, 15);
        WriteString("  NO   ");

        // Keys typed ahead count as one: only the last one decides.  An
        // extended key's scan code is no character: Shift+F6 (0, 'Y') or
        // Alt+F7 (0, 'n') only moves the highlight, as the arrows do.
        bool extended = false;
        do {
            LastKey = ReadKeyWithClock();
            extended = LastKey == 0;
            // The second byte is read in the same pass, so a pair is not split when KeyPressed
            // ends the loop.
            if (extended) LastKey = ReadKeyWithClock();
        } while (KeyPressed());
        // A click answers only on a button; anywhere else it does nothing.
        if (extended && LastKey == key::kMouse) {
            const MouseEvent& mouse = LastMouseEvent();
            // Going round again here skips the flip at the bottom of the loop, which would
            // otherwise move the highlight.
            if (!LeftClick(mouse) || mouse.row != 15) continue;
            if (mouse.column >= m - 8 && mouse.column <= m - 2) {
                yes = true;
                break;
            }
            if (mouse.column >= m + 3 && mouse.column <= m + 9) {
                yes = false;
                break;
            }
            continue;
        }
        if (!extended && (LastKey == 'Y' || LastKey == 'y')) {
            yes = true;
            break;
        }
        if (!extended && (LastKey == 'N' || LastKey == 'n' || LastKey == key::kEsc)) {
            yes = false;
            break;
        }
        if (!extended && LastKey == key::kEnter) break;
        yes = !yes;
    }
    // LastKey reads as Enter even after Esc, N or a click, so the answer is in the return value
    // alone.
    LastKey = key::kEnter;
    ShowCursor();
    return yes;
}

// The field starts at the cursor, so the caller places it first. An empty result is ambiguous:
// EditCancelled is true after Esc and false after Enter on an empty field.
std::string EditLine(int maxLength, std::string_view initial) {
    EditCancelled = false;
    int x0 = WhereX();
    int y0 = WhereY();
    std::string text(initial.substr(0, static_cast<size_t>(maxLength)));
    // Counts from 1 and stays between 1 and the text length plus 1, the place just past the text.
    int pos = 1;
    SetColors(gSettings.dialogTextColor, gSettings.dialogBackgroundColor);
    DrawEditField(x0, y0, text, maxLength);
    // The dialog drawn again after a resize gets the field back as typed.
    OpenWindow field(
        [&] {
            SetColors(gSettings.dialogTextColor, gSettings.dialogBackgroundColor);
            DrawEditField(x0, y0, text, maxLength);
            GotoXY(x0 + pos - 1, y0);
        },
        0, true);

    uint8_t c;
    do {
        GotoXY(x0 + pos - 1, y0);
        c = ReadKeyWithClock();
        int length = static_cast<int>(text.size());
        if (c == 0) {
            c = ReadKeyWithClock();
            if (c == key::kLeft) {
                if (pos > 1) --pos;
            } else if (c == key::kRight) {
                if (pos <= length) ++pos;
            } else if (c == key::kDel) {
                if (pos <= length) {
                    // pos stays put, so the following text moves under the cursor: "abc" at pos 2
                    // becomes "ac".
                    text.erase(static_cast<size_t>(pos - 1), 1);
                    DrawEditField(x0, y0, text, maxLength);
                }
            } else if (c == key::kMouse) {
                // A click in the field puts the cursor there, at most just
                // past the text.
                const MouseEvent& mouse = LastMouseEvent();
                if (LeftClick(mouse) && mouse.row == y0 && mouse.column >= x0 &&
                    mouse.column < x0 + maxLength)
                    pos = std::min(mouse.column - x0 + 1, std::min(length + 1, maxLength));
            }
        } else if (c == key::kBackspace) {
            if (pos > 1) {
                --pos;
                text.erase(static_cast<size_t>(pos - 1), 1);
                DrawEditField(x0, y0, text, maxLength);
            }
        } else if (IsEditCharacter(c) && pos <= maxLength) {
            // Typing overwrites: 'x' at pos 2 turns "abc" into "axc", and the text grows just at
            // its end. The pos limit keeps it within maxLength.
            WriteChar(c);
            if (pos == length + 1)
                text += static_cast<char>(c);
            else
                text[static_cast<size_t>(pos - 1)] = static_cast<char>(c);
            ++pos;
        }
    } while (c != key::kEnter && c != key::kEsc);

    if (c == key::kEsc) {
        EditCancelled = true;
        return "";
    }
    return text;
}
