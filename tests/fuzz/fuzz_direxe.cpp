// DIREXE.ZTR in the data directory, used because drive C: is
// write-protected, and the CDEXE.TMP written from it.  The input is the
// file; a record whose key is 0 gets the key of C:\DOCS (its stamp is fixed
// only for one run).  Ctrl+Enter on DOCS hands over the last record of that
// key as the four lines of CDEXE.TMP with exit code 3, or does nothing
// without one; Alt+E with Enter through the dialog keeps the other records
// as they were and puts DOCS's record last.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "favorites/favorites.h"
#include "fuzz/session.h"
#include "platform/platform.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

std::string DirExe() { return Paths().e + "/direxe.ztr"; }
std::string HandOff() { return Paths().e + "/cdexe.tmp"; }

int32_t KeyOfDocs() {
    SearchRec rec;
    for (int rc = FindFirst("C:\\*.*", kAttrDirectory, rec); rc == kDosOk; rc = FindNext(rec))
        if (rec.name == "DOCS") return ProgramKeyOf(rec.time, rec.name);
    PropertyFailed("C:\\DOCS is not listed");
}

int32_t KeyAt(const std::string& records, size_t at) {
    int32_t key = 0;
    DecodeProgramRecord(reinterpret_cast<const uint8_t*>(records.data() + at), key);
    return key;
}

std::string WithKey(std::string records, int32_t key) {
    for (size_t at = 0; at + kProgramRecordSize <= records.size(); at += kProgramRecordSize) {
        if (KeyAt(records, at) != 0) continue;
        for (int i = 0; i < 4; ++i) records[at + i] = static_cast<char>(static_cast<uint32_t>(key) >> (8 * i));
    }
    return records;
}

std::optional<ProgramDefinition> LastRecordOf(const std::string& records, int32_t key) {
    std::optional<ProgramDefinition> found;
    for (size_t at = 0; at + kProgramRecordSize <= records.size(); at += kProgramRecordSize) {
        int32_t recordKey = 0;
        ProgramDefinition d =
            DecodeProgramRecord(reinterpret_cast<const uint8_t*>(records.data() + at), recordKey);
        if (recordKey == key) found = d;
    }
    return found;
}

void CheckLaunch(const std::string& records, int32_t key) {
    const std::optional<ProgramDefinition> expected = LastRecordOf(records, key);
    int exitCode = -1;
    Ending end = RunCommand(LaunchProgram, &exitCode);
    SetTextMode(50);
    if (!expected) {
        if (end == Ending::kProgramEnd || FileThere(HandOff()))
            PropertyFailed("Ctrl+Enter without a record for DOCS handed something over");
        return;
    }
    // A text that holds a line end is handed over up to it.
    auto upToLineEnd = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    const std::vector<std::string> lines{upToLineEnd(expected->program), upToLineEnd(expected->parameters),
                                         std::to_string(expected->pauseOption),
                                         std::to_string(expected->shellOption)};
    if (end != Ending::kProgramEnd || exitCode != 3 || TextLines(GetFile(HandOff())) != lines)
        PropertyFailed("CDEXE.TMP holds " + Shown(TextLines(GetFile(HandOff()))) + ", not the four lines " +
                       Shown(lines) + " of DOCS's record");
}

void CheckRewrite(const std::string& records, int32_t key) {
    std::string expected;
    for (size_t at = 0; at + kProgramRecordSize <= records.size(); at += kProgramRecordSize)
        if (KeyAt(records, at) != key) expected.append(records, at, kProgramRecordSize);
    std::optional<ProgramDefinition> kept = LastRecordOf(records, key);
    if (kept && !kept->program.empty()) {
        // The dialog's field takes 30 characters of the parameters.
        kept->parameters.resize(std::min<size_t>(kept->parameters.size(), 30));
        uint8_t record[kProgramRecordSize];
        EncodeProgramRecord(key, *kept, record);
        expected.append(reinterpret_cast<const char*>(record), kProgramRecordSize);
    }
    LocatePath("C:\\DOCS", gView);
    // The option loops take every key waiting: a pause before each.
    RunWithKeys(DefineProgram, {13, 13, -10, 13, -10, 13});
    if (GetFile(DirExe()) != expected)
        PropertyFailed("DIREXE.ZTR after Alt+E on DOCS is " + Shown(GetFile(DirExe())) + ", not " + Shown(expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginInput({"docs"}, {}, true);
    const int32_t key = KeyOfDocs();
    const std::string records = WithKey(std::string(reinterpret_cast<const char*>(data), size), key);
    PutFile(DirExe(), records);
    ScanAndPlace("C:\\DOCS");
    CheckLaunch(records, key);
    CheckRewrite(records, key);
    return 0;
}
