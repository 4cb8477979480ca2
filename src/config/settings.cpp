// The settings record: defaults and ztr.cfg loading.
#include "config/config.h"

#include <cstring>

#include "platform/platform.h"

Settings gSettings;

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
}

std::string SettingsHostPath() {
    const std::string& exe = ProgramHostPath();
    auto slash = exe.rfind('/');
    std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
    return dir + "/ztr.cfg";
}

void LoadSettings() {
    FileHandle file{nullptr, nullptr};
    // The file is opened for reading and writing as every record file is,
    // so a read-only ztr.cfg is not used.
    if (OpenRecordFile(SettingsHostPath(), sizeof(Settings), file) != kDosOk)
        return;
    if (RecordCount(*file) == 1) {
        Settings loaded;
        if (ReadRecord(*file, &loaded) == kDosOk) gSettings = loaded;
    }
    CloseFile(file);
}

std::string DataDirectory() {
    return std::string(gSettings.dataDirectory.chars, gSettings.dataDirectory.length);
}

void SetDataDirectory(const std::string& dir) {
    size_t n = dir.size() > 255 ? 255 : dir.size();
    gSettings.dataDirectory.length = static_cast<uint8_t>(n);
    std::memset(gSettings.dataDirectory.chars, 0, sizeof gSettings.dataDirectory.chars);
    std::memcpy(gSettings.dataDirectory.chars, dir.data(), n);
}
