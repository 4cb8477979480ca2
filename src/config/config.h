// The settings record, its defaults and the ztr.cfg file beside the program.
#pragma once

#include <cstdint>
#include <string>

// A Pascal string of up to 255 bytes: a length byte and the characters.
struct ShortString255 {
    uint8_t length;
    char chars[255];
};

// Everything the user can configure, laid out byte for byte as ztr.cfg
// stores it (280 bytes, background before text in every colour pair).
struct Settings {
    uint8_t screenLines;
    ShortString255 dataDirectory;
    uint8_t backgroundColor;
    uint8_t textColor;
    uint8_t selectedBackgroundColor;
    uint8_t selectedTextColor;
    uint8_t windowBackgroundColor;
    uint8_t windowTextColor;
    uint8_t windowTitleColor;
    uint8_t dialogBackgroundColor;
    uint8_t dialogTextColor;
    uint8_t yesBackgroundColor;
    uint8_t yesTextColor;
    uint8_t noBackgroundColor;
    uint8_t noTextColor;
    uint8_t shadowBackgroundColor;
    uint8_t shadowTextColor;
    uint8_t barBackgroundColor;
    uint8_t barTextColor;
    uint8_t quickLetterColor;
    uint8_t spaceBarColor;
    uint8_t autoDescription;
    uint8_t descriptionDelay;
    uint8_t directoryList;
    uint8_t automaticCheck;
};
static_assert(sizeof(Settings) == 280, "ztr.cfg is a 280-byte record");

// The one settings record of the run.
extern Settings gSettings;

// Puts every field to its default value.
void SetDefaultSettings();

// Reads ProgramDirectory + "ztr.cfg" when it holds exactly one whole
// record; otherwise the defaults stay.
void LoadSettings();

// The settings file's host path: beside the executable, found from its full
// path (not the shortened ProgramPath).
std::string SettingsHostPath();

// Alt+O: colours, the data directory and the options, with live samples.
void OptionsDialog();
// Alt+G: writes the settings to ztr.cfg.
void SaveSettings();

// The data directory as a string.
std::string DataDirectory();
void SetDataDirectory(const std::string& dir);
