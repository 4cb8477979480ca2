// The settings record: defaults, ztr.cfg loading and the data directory.
#include "config/config.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/platform.h"

Settings gSettings;

namespace {

// The settings file this run read; empty until LoadSettings.
std::string gSettingsFile;

std::string BesideProgram() {
    const std::string& exe = ProgramHostPath();
    auto slash = exe.rfind('/');
    std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    return dir + "/ztr.cfg";
}

bool FileThere(const std::string& hostPath) {
    uint8_t attr = 0;
    return GetAttributes(hostPath, attr) == kDosOk;
}

// Where the settings are read from, and saved to while that can be done.
std::string ChooseSettingsFile() {
    const std::string beside = BesideProgram();
    const std::string& user = UserSettingsPath();
    if (user.empty()) return beside;
    if (!FileThere(beside)) return user;
    // An install the user cannot write: the settings Alt+G saved instead.
    if (CheckReplaceable(beside) != kDosOk && FileThere(user)) return user;
    return beside;
}

}  // namespace

void SetDefaultSettings() {
    Settings s{};
    s.screenLines = 50;
    s.dataDirectory.length = 0;
    s.backgroundColor = 1;
    s.textColor = 11;
    s.selectedBackgroundColor = 0;
    s.selectedTextColor = 15;
    s.windowBackgroundColor = 11;
    s.windowTextColor = 0;
    s.windowTitleColor = 1;
    s.dialogBackgroundColor = 0;
    s.dialogTextColor = 15;
    s.yesBackgroundColor = 0;
    s.yesTextColor = 15;
    s.noBackgroundColor = 0;
    s.noTextColor = 7;
    s.shadowBackgroundColor = 0;
    s.shadowTextColor = 7;
    s.barBackgroundColor = 15;
    s.barTextColor = 0;
    s.quickLetterColor = 4;
    s.spaceBarColor = 12;
    s.autoDescription = 1;
    s.descriptionDelay = 5;
    s.directoryList = 1;
    s.automaticCheck = 1;
    gSettings = s;
    gSettingsFile.clear();
    UseSettingsHighlights();
}

void UseSettingsHighlights() {
    const Settings& s = gSettings;
    // The plain text of the screens: a highlight of the same attribute
    // would turn a whole screen over.
    const uint8_t plain[] = {
        ColorAttr(s.textColor, s.backgroundColor),
        ColorAttr(s.windowTextColor, s.windowBackgroundColor),
        ColorAttr(s.barTextColor, s.barBackgroundColor),
    };
    // The cursor bar and a menu's entry, the YES or NO chosen, the marked
    // directory, the drive chosen, and the size bars on the names.
    const uint8_t marks[] = {
        ColorAttr(s.selectedTextColor, s.selectedBackgroundColor),
        ColorAttr(s.yesTextColor, s.yesBackgroundColor),
        ColorAttr(s.backgroundColor, s.textColor),
        ColorAttr(s.windowBackgroundColor, s.windowTextColor),
        ColorAttr(s.textColor, s.spaceBarColor),
    };
    std::vector<uint8_t> highlights;
    for (uint8_t a : marks)
        if (std::find(std::begin(plain), std::end(plain), a) == std::end(plain)) highlights.push_back(a);
    SetPlainHighlights(highlights);
}

std::string SettingsHostPath() { return gSettingsFile.empty() ? ChooseSettingsFile() : gSettingsFile; }

int CreateSettingsFile(FileHandle& file) {
    const std::string read = SettingsHostPath();
    const std::string& user = UserSettingsPath();
    if (read != user) {
        int rc = CreateRecordFile(read, sizeof(Settings), file);
        if (rc == kDosOk || user.empty()) return rc;
    }
    MakeHostDirectories(user.substr(0, user.rfind('/')));
    int rc = CreateRecordFile(user, sizeof(Settings), file);
    if (rc == kDosOk) gSettingsFile = user;
    return rc;
}

void LoadSettings() {
    gSettingsFile = ChooseSettingsFile();
    FileHandle file{nullptr, nullptr};
    // The file is opened for reading and writing as every record file is,
    // so a read-only ztr.cfg is not used.
    if (OpenRecordFile(gSettingsFile, sizeof(Settings), file) != kDosOk)
        return;
    if (RecordCount(*file) == 1) {
        Settings loaded;
        if (ReadRecord(*file, &loaded) == kDosOk) gSettings = loaded;
    }
    CloseFile(file);
    UseSettingsHighlights();
}

std::string DataDirectory() {
    std::string named = DataDirectorySetting();
    return named.empty() ? DefaultDataDirectory() : named;
}

std::string DataFilePath(std::string_view name) { return JoinDosPath(DataDirectory(), name); }

std::string DataDirectorySetting() {
    return std::string(gSettings.dataDirectory.chars, gSettings.dataDirectory.length);
}

void PrepareDataDirectory() {
    if (gSettings.dataDirectory.length == 0) MakeDefaultDataDirectory();
}

bool DataDirectoryNotMadeYet() {
    return gSettings.dataDirectory.length == 0 && !DefaultDataDirectoryExists();
}

void SetDataDirectory(const std::string& dir) {
    size_t n = dir.size() > 255 ? 255 : dir.size();
    gSettings.dataDirectory.length = static_cast<uint8_t>(n);
    std::memset(gSettings.dataDirectory.chars, 0, sizeof gSettings.dataDirectory.chars);
    std::memcpy(gSettings.dataDirectory.chars, dir.data(), n);
}
