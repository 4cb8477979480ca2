// ZTREXE.DAT, the four-line program definition a directory keeps for
// itself (CDEXE.TMP has the same lines).  The input is C:\DOCS\ZTREXE.DAT.
// Ctrl+Enter hands it over with exit code 2 whatever it holds; Alt+E with
// Enter through the dialog writes back what it read, and a second Alt+E
// then reads and writes exactly the same file.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/core.h"
#include "favorites/favorites.h"
#include "fuzz/session.h"
#include "platform/platform.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

std::string DefinitionFile() { return Paths().c + "/docs/ztrexe.dat"; }

void KeepTheDefinition() {
    // The option loops take every key waiting: a pause before each.
    RunWithKeys(DefineProgram, {13, 13, -10, 13, -10, 13});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginInput({"docs"});
    PutFile(DefinitionFile(), std::string_view(reinterpret_cast<const char*>(data), size));
    ScanAndPlace("C:\\DOCS");

    int exitCode = -1;
    if (RunCommand(LaunchProgram, &exitCode) != Ending::kProgramEnd || exitCode != 2)
        PropertyFailed("Ctrl+Enter on a directory with ZTREXE.DAT did not end with exit code 2");
    SetTextMode(50);
    LocatePath("C:\\DOCS", gView);

    KeepTheDefinition();
    const std::string once = GetFile(DefinitionFile());
    KeepTheDefinition();
    if (GetFile(DefinitionFile()) != once)
        PropertyFailed("ZTREXE.DAT " + Shown(once) + " read and written again became " + Shown(GetFile(DefinitionFile())));
    return 0;
}
