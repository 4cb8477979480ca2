// Key scripts by name for the headless screen: Keys("F7 new Enter").
#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"

// The codes of a key script, for PushKeys.  Words are split at blanks:
//   - a key name: Enter, Esc, Tab, Shift+Tab, Backspace, Space, Ctrl+Enter,
//     Ctrl+Space, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del and
//     each of these ten after Ctrl+ or Alt+, F1-F12, Shift+F1-F12,
//     Ctrl+F1-F12, Alt+F1-F12, Alt+A-Z, Alt+0-9, Alt+ with one of
//     - = [ ] ; ' ` \ , . / or Backspace or Enter, Ctrl+A-Z;
//     an extended key gives 0 and its scan code;
//   - Wait:N, a pause of N ms (the script's -N);
//   - WORD*N, WORD N times (Down*12; Down*0 is nothing);
//   - 'text with blanks', typed as it stands between the quotes;
//   - any other word is typed character by character ("y", "new", "$").
// A word that looks like a key name but is none (Alt+F13, Ctrl+Foo) fails
// the test rather than being typed.
std::vector<int> Keys(std::string_view script);

// Mouse events for PushMouse: a left press at a cell (twice: the second of
// a double click), and a notch of the wheel.
MouseEvent ClickAt(int column, int row, bool twice = false);
MouseEvent WheelAt(bool down, int column = 40, int row = 10);
