// FAVORITE.ZTR in the data directory.  The input is the file.  It is read by
// the quick change `ztr old`, then by Alt+F naming C:\DOCS\OLD "fz": the
// directory's old line goes, the others stay whole and in order, the new
// line comes last, and `ztr fz` then leads there unless an older line
// already takes that name.
#include <algorithm>
#include <cstdint>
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

constexpr const char* kPlace = "C:\\DOCS\\OLD";

std::string FavoriteFile() { return Paths().e + "/favorite.ztr"; }

void QuickChangeTo(const std::string& name) {
    SetArgumentsForTest({"ztr", name});
    RunCommand(FindFavourite);
    SetArgumentsForTest({"ztr"});
    TakeHeadlessOutput();
}

// The name the quick change reads in a line: what stands before its first
// blank; a line without one loses its last character.
std::string NameInLine(std::string_view line) {
    line = line.substr(0, std::min<size_t>(line.size(), 255));
    size_t blank = line.find(' ');
    if (blank != std::string_view::npos) return UpperCase(line.substr(0, blank));
    return line.empty() ? "" : UpperCase(line.substr(0, line.size() - 1));
}

std::vector<std::string> LinesAfterAdding(const std::vector<std::string>& lines) {
    std::string found;
    for (const std::string& line : lines) {
        size_t blank = line.find(' ');
        if (blank != std::string::npos && UpperCase(std::string_view(line).substr(blank + 1)) == kPlace) {
            found = line;
            break;
        }
    }
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line != found) kept.push_back(line);
    kept.push_back(std::string("fz ") + kPlace);
    return kept;
}

void CheckAddedFavorite() {
    const std::vector<std::string> expected = LinesAfterAdding(TextLines(GetFile(FavoriteFile())));
    ScanAndPlace(kPlace);
    std::vector<int> keys;
    for (int i = 0; i < 26; ++i) keys.insert(keys.end(), {0, key::kDel});
    keys.insert(keys.end(), {'f', 'z', 13});
    RunWithKeys(AddFavorite, keys);
    const std::vector<std::string> got = TextLines(GetFile(FavoriteFile()));
    if (got != expected)
        PropertyFailed("FAVORITE.ZTR after naming C:\\DOCS\\OLD is " + Shown(got) + ", not " + Shown(expected));

    bool taken = std::any_of(expected.begin(), expected.end() - 1,
                             [](const std::string& line) { return NameInLine(line) == "FZ"; });
    ChangeDirectory("C:\\");
    SetArgumentsForTest({"ztr", "fz"});
    int exitCode = -1;
    Ending end = RunCommand(FindFavourite, &exitCode);
    SetArgumentsForTest({"ztr"});
    TakeHeadlessOutput();
    if (!taken && (end != Ending::kProgramEnd || exitCode != 0 || GetCurrentDirectory() != kPlace))
        PropertyFailed("`ztr fz` does not lead to the favourite just named");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BeginInput({"docs", "docs/old", "games"});
    PutFile(FavoriteFile(), std::string_view(reinterpret_cast<const char*>(data), size));
    QuickChangeTo("old");
    ChangeDirectory("C:\\");
    CheckAddedFavorite();
    return 0;
}
