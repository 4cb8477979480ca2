// The settings record, its defaults, its file ztr.cfg and the data directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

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

// Puts every field to its default value; no settings file is read yet.
void SetDefaultSettings();

// Reads the settings file (SettingsHostPath) when it holds exactly one
// whole record; otherwise the defaults stay.
void LoadSettings();

// Tells the platform which attributes of the settings mark a choice, the
// ones it shows reversed when colours are off (NO_COLOR).  Called wherever
// the settings change.
void UseSettingsHighlights();

// The settings file's host path: the one read.  Before that, ztr.cfg
// beside the executable (found from its full path, not the shortened
// ProgramPath) when one is there, else the per-user file; but a ztr.cfg
// beside it that cannot be written gives way to a per-user file that Alt+G
// wrote instead.
std::string SettingsHostPath();
// Creates the settings file for Alt+G: the one read when it can be
// written, else the per-user one (its directories made as needed), which
// is then the one read.
int CreateSettingsFile(FileHandle& file);

// The data directory as a DOS path: the one the settings name, else the
// user's own (empty when there is none: "not defined").
std::string DataDirectory();
// A file in the data directory: the directory, "\" and name, with no
// doubled backslash after a root such as "E:\" (the current drive's root
// when there is no data directory).
std::string DataFilePath(std::string_view name);
// The data directory as the settings store it (empty: the user's own).
std::string DataDirectorySetting();
void SetDataDirectory(const std::string& dir);
// Before a write into the data directory: the user's own is made when it
// is the one in use and missing.
void PrepareDataDirectory();
// True when the data directory in use is the user's own and it is not made
// yet: there is nothing in it to read.
bool DataDirectoryNotMadeYet();
