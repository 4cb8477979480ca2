// The options dialog (Alt+O) and writing the settings to ztr.cfg (Alt+G).
#include <cstdint>
#include <string>

#include "config/config.h"
#include "config/options.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "view/view.h"

namespace {

// The dialog's text window inside the box: columns 6-76, rows 3-24.
constexpr int kWindowLeft = 6, kWindowTop = 3, kWindowRight = 76, kWindowBottom = 24;
// The cells of the data directory's row, from window column 40 to the frame.
constexpr size_t kDataDirectoryRoom = 31;

void UseWindowColors() { SetColors(gSettings.windowTextColor, gSettings.windowBackgroundColor); }

// "Test  " at column 24 of the current line in the given pair, then the
// next line, back in window colours.
void WriteColourSample(int foreground, int background) {
    GotoXY(24, WhereY());
    SetColors(foreground, background);
    WriteString("Test  ");
    WriteLine();
    UseWindowColors();
}

void WriteRow(const char* text) {
    WriteString(text);
    WriteLine();
}

void WriteSampleRow(const char* text, int foreground, int background) {
    WriteString(text);
    WriteColourSample(foreground, background);
}

// Only 1 and 0 have a text; any other byte from ztr.cfg shows nothing.
void WriteFlag(int column, int row, uint8_t value) {
    GotoXY(column, row);
    if (value == 1) WriteString("Yes");
    else if (value == 0) WriteString("No ");
}

// Tenths of a second as "0.5", "25.5": one decimal, width at least 2.
std::string DelayText(uint8_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

void DrawColourList() {
    const Settings& s = gSettings;
    WriteRow("Colours:");
    WriteRow("");
    WriteSampleRow("a. Text", s.textColor, s.backgroundColor);
    WriteRow("b. Background");
    WriteSampleRow("c. Selected text", s.selectedTextColor, s.selectedBackgroundColor);
    WriteRow("d. Selected background");
    WriteSampleRow("e. Window text", s.windowTextColor, s.windowBackgroundColor);
    WriteRow("f. Window background");
    WriteSampleRow("g. Window title", s.windowTitleColor, s.windowBackgroundColor);
    WriteSampleRow("h. Dialog text", s.dialogTextColor, s.dialogBackgroundColor);
    WriteRow("i. Dialog background");
    WriteSampleRow("j. YES text", s.yesTextColor, s.yesBackgroundColor);
    WriteRow("k. YES background");
    WriteSampleRow("l. NO text", s.noTextColor, s.noBackgroundColor);
    WriteRow("m. NO background");
    WriteSampleRow("n. Shadow text", s.shadowTextColor, s.shadowBackgroundColor);
    WriteRow("o. Shadow background");
    WriteSampleRow("p. Bar text", s.barTextColor, s.barBackgroundColor);
    WriteRow("q. Bar background                     Shift - go back in options    ");
    // A menu-bar item as the bar shows it: quick letter, then the rest.
    WriteString("r. Quick letter        ");
    SetColors(s.quickLetterColor, s.barBackgroundColor);
    WriteString("D");
    SetColors(s.barTextColor, s.barBackgroundColor);
    WriteString("isk");
    UseWindowColors();
    WriteLine();
    WriteSampleRow("s. Space bar            ", s.windowTextColor, s.spaceBarColor);
}

void DrawOptionColumn() {
    const Settings& s = gSettings;
    GotoXY(40, 3);
    WriteString("1. Data directory     ");
    GotoXY(40, 4);
    WriteString(std::string(kDataDirectoryRoom, ' '));
    GotoXY(40, 4);
    // A longer one from ztr.cfg is shown as far as the frame; it stays
    // whole until it is edited.
    WriteString(DataDirectorySetting().substr(0, kDataDirectoryRoom));
    GotoXY(40, 6);
    WriteString("2. Auto. Descrip.");
    WriteFlag(60, 6, s.autoDescription);
    GotoXY(40, 7);
    WriteString("3. Automatic Check");
    WriteFlag(60, 7, s.automaticCheck);
    GotoXY(40, 8);
    WriteString("4. Time: " + DelayText(s.descriptionDelay) + "  ");
    GotoXY(40, 10);
    WriteString("5. Directory list.");
    WriteFlag(60, 10, s.directoryList);
}

void DrawOptions() {
    UseWindowColors();
    GotoXY(1, 1);
    DrawColourList();
    DrawOptionColumn();
}

// The frame; the text window is then the dialog's.
void DrawOptionsBox() {
    DrawBox(4, 2, 76, 24);
    SetWindow(1, 1, kScreenColumns, ScreenLines());
    SetColors(gSettings.windowTitleColor, gSettings.windowBackgroundColor);
    GotoXY(8, 2);
    WriteString(" Options ");
    SetWindow(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom);
}

// The colour field of an option letter a-s, or null.
uint8_t* ColourOfLetter(uint8_t letter) {
    Settings& s = gSettings;
    uint8_t* fields[] = {
        &s.textColor,         &s.backgroundColor,        &s.selectedTextColor,
        &s.selectedBackgroundColor, &s.windowTextColor,  &s.windowBackgroundColor,
        &s.windowTitleColor,  &s.dialogTextColor,        &s.dialogBackgroundColor,
        &s.yesTextColor,      &s.yesBackgroundColor,     &s.noTextColor,
        &s.noBackgroundColor, &s.shadowTextColor,        &s.shadowBackgroundColor,
        &s.barTextColor,      &s.barBackgroundColor,     &s.quickLetterColor,
        &s.spaceBarColor,
    };
    if (letter < 'a' || letter > 's') return nullptr;
    return fields[letter - 'a'];
}

// One step through the 16 colours, wrapping at both ends; a value above 15
// from ztr.cfg steps as a plain byte.
void StepColour(uint8_t& colour, bool down) {
    colour = static_cast<uint8_t>(down ? colour - 1 : colour + 1);
    if (colour == 16) colour = 0;
    if (colour == 255) colour = 15;
}

void ToggleFlag(uint8_t& flag) { flag = flag == 0 ? 1 : 0; }

void EditDataDirectory() {
    ShowCursor();
    GotoXY(40, 4);
    std::string old = DataDirectorySetting();
    SetDataDirectory(EditLine(29, old));
    if (EditCancelled) SetDataDirectory(old);
    HideCursor();
}

// Applies one key; false when it leaves the dialog.
bool HandleOptionKey(uint8_t key) {
    const bool down = key >= 'A' && key <= 'Z';
    key = static_cast<uint8_t>(LowerChar(static_cast<char>(key)));
    if (uint8_t* colour = ColourOfLetter(key)) {
        StepColour(*colour, down);
        return true;
    }
    switch (key) {
        case '1': EditDataDirectory(); break;
        case '2': ToggleFlag(gSettings.autoDescription); break;
        case '3': ToggleFlag(gSettings.automaticCheck); break;
        case '4': ++gSettings.descriptionDelay; break;
        case '$': --gSettings.descriptionDelay; break;
        case '5': ToggleFlag(gSettings.directoryList); break;
        case key::kEnter:
        case key::kEsc: return false;
        default: break;
    }
    return true;
}

}  // namespace

void OptionsDialog() {
    // The box reaches row 24, where a 24-row screen has its clock.
    OpenWindow window(
        [] {
            DrawOptionsBox();
            DrawOptions();
        },
        kWindowBottom);
    DrawOptionsBox();
    HideCursor();

    for (;;) {
        DrawOptions();
        uint8_t key = ReadKeyWithClock();
        if (key == 0) {
            ReadKeyWithClock();  // the scan code: extended keys do nothing here
            continue;
        }
        if (!HandleOptionKey(key)) break;
        UseSettingsHighlights();
    }

    SetWindow(1, 1, kScreenColumns, ScreenLines());
    DrawMainScreen();
}

void SaveSettings() {
    FileHandle file{nullptr, nullptr};
    // The new file replaces ztr.cfg only when it is closed, so a failure
    // anywhere leaves the old one whole.
    if (CreateSettingsFile(file) != kDosOk) {
        ShowMessage("Could not save configuration");
        DrawTree();
        return;
    }
    CheckDos(WriteRecord(*file, &gSettings), "SaveSettings");
    CheckDos(CloseFile(file), "SaveSettings");
    ShowMessage("Configuration saved");
    DrawMainScreen();
}
