// ztr.cfg beside the program.  The input is the file.  A file of exactly one
// record loads as it stands and Alt+G writes it back unchanged.  Then the
// whole program runs on it as a user would: start-up, a rest long enough
// for the automatic description, cursor keys, the options dialog, the other
// screen size, the description viewer, a favourite, and Esc.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "fuzz/session.h"
#include "config/options.h"

namespace {

std::string SettingsFile() { return Paths().exe + "/ztr.cfg"; }

void CheckLoadAndSave(std::string_view file) {
    ScanAndPlace("C:\\DOCS\\OLD");
    LoadSettings();
    const bool oneRecord = file.size() == sizeof(Settings);
    if (oneRecord && std::memcmp(&gSettings, file.data(), file.size()) != 0)
        PropertyFailed("ztr.cfg of one record did not load as it stands");
    RunWithKeys(SaveSettings, {' '});
    if (oneRecord && GetFile(SettingsFile()) != file)
        PropertyFailed("ztr.cfg loaded and saved again became " + Shown(GetFile(SettingsFile())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    BeginInput({"docs", "docs/old", "docs/new", "games"}, {"data"});
    PutFile(Paths().c + "/docs/descript.ion",
            "OLD a description long enough to scroll along the whole row of the screen, and on\r\n"
            "NEW short\r\n");
    PutFile(SettingsFile(), file);
    CheckLoadAndSave(file);

    PutFile(SettingsFile(), file);
    ChangeDirectory("C:\\DOCS\\OLD");
    // A pause after each key that a message box may take, which drops the
    // keys waiting behind it.
    PushKeys({-3000, 0, key::kDown, -800, 0, key::kUp, 0, key::kAltO, 'b', 'S', '4', '$', key::kEsc,
              0, key::kF9, -300, 0, key::kRight, 0, key::kAltI, ' ', -10, 0, key::kDown, 0, key::kAltF,
              'f', key::kEnter, -10, ' ', -10, 0, key::kF9, -300, key::kEsc});
    RunCommand(RunProgram);
    return 0;
}
