// DIRDESC.ZTR in the data directory, used because drive C: is
// write-protected.  The input is the file, with every "%K" replaced by the
// key of C:\DOCS\OLD (its stamp is fixed only for one run).  The automatic
// description of OLD reads it; a new description of OLD rewrites it: the
// lines of other keys keep their number and text, lines that do not start
// with a number stay as they were, OLD's lines go and its new line comes
// last.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "describe/describe.h"
#include "describe/internal.h"
#include "fuzz/session.h"
#include "platform/platform.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

std::string DirDesc() { return Paths().e + "/dirdesc.ztr"; }

int32_t KeyOfOld() {
    SearchRec rec;
    for (int rc = FindFirst("C:\\DOCS\\*.*", kAttrDirectory, rec); rc == kDosOk; rc = FindNext(rec))
        if (rec.name == "OLD") return DescriptionKey(rec.time, rec.name);
    PropertyFailed("C:\\DOCS\\OLD is not listed");
}

std::string WithKey(std::string_view input, int32_t key) {
    std::string out;
    for (size_t i = 0; i < input.size(); ++i) {
        if (input.substr(i, 2) == "%K") {
            out += std::to_string(key);
            ++i;
        } else {
            out += input[i];
        }
    }
    return out;
}

std::vector<std::string> LinesAfterSetting(const std::vector<std::string>& lines, int32_t key) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        int32_t lineKey = 0;
        std::string_view rest;
        if (!SplitKeyedLine(line, lineKey, rest))
            kept.push_back(line);
        else if (lineKey != key)
            kept.push_back(std::to_string(lineKey) + std::string(rest));
    }
    kept.push_back(std::to_string(key) + " OLD new text");
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginInput({"docs", "docs/old"}, {}, true);
    const int32_t key = KeyOfOld();
    PutFile(DirDesc(), WithKey(std::string_view(reinterpret_cast<const char*>(data), size), key));
    ScanAndPlace("C:\\DOCS\\OLD");
    DrawMainScreen();

    RunCommand(ShowAutoDescription);
    const std::string& d = FoundDescription();
    if (!d.empty() && !LineDescribes(d, "OLD")) PropertyFailed("the description found for OLD is " + Shown(d));

    const std::vector<std::string> expected = LinesAfterSetting(TextLines(GetFile(DirDesc())), key);
    // The dialog drops the keys waiting when it opens.
    RunWithKeys(SetDescription, {-10, 'n', 'e', 'w', ' ', 't', 'e', 'x', 't', 13});
    const std::vector<std::string> got = TextLines(GetFile(DirDesc()));
    if (got != expected)
        PropertyFailed("DIRDESC.ZTR after a new description of OLD is " + Shown(got) + ", not " + Shown(expected));
    return 0;
}
