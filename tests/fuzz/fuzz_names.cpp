// Host names in the DOS view.  The input, cut at "/" and NUL, is a list of
// names made as directories in the root of C:.  Their DOS names are
// distinct, at most 12 upper-case bytes, a plain name's own where no other
// name upper-cases alike and an alias otherwise (a name that looks like an
// alias is never its own DOS name); the directory search lists
// exactly them; each one, in any case, leads back to its own host entry; and
// the scanned tree of them is drawn, saved and loaded again unchanged.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "fuzz/session.h"
#include "platform/platform.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr size_t kMaxHostName = 255;

std::vector<std::string> NamesOf(std::string_view input) {
    std::set<std::string> names;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find_first_of(std::string_view("/\0", 2), start);
        if (end == std::string_view::npos) end = input.size();
        std::string name(input.substr(start, std::min(end - start, kMaxHostName)));
        if (!name.empty() && name != "." && name != "..") names.insert(name);
        start = end + 1;
    }
    return {names.begin(), names.end()};
}

bool IsAlias(const std::string& dos) {
    size_t tilde = dos.rfind('~');
    if (tilde == std::string::npos || tilde > 7 || dos.size() != tilde + 5) return false;
    return std::all_of(dos.begin() + static_cast<ptrdiff_t>(tilde) + 1, dos.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void CheckNames(const std::vector<std::string>& names, const std::vector<std::string>& dos) {
    std::vector<std::optional<std::string>> plain;
    for (const std::string& n : names) plain.push_back(PlainDosName(n));
    if (std::set<std::string>(dos.begin(), dos.end()).size() != dos.size())
        PropertyFailed("two host names got the same DOS name");
    for (size_t i = 0; i < names.size(); ++i) {
        if (dos[i].empty() || dos[i].size() > 12 || UpperCase(dos[i]) != dos[i])
            PropertyFailed("\"" + names[i] + "\" got the DOS name \"" + dos[i] + "\"");
        bool clash = plain[i] && std::count(plain.begin(), plain.end(), plain[i]) > 1;
        if (plain[i] && !clash ? dos[i] != *plain[i] : !IsAlias(dos[i]))
            PropertyFailed("\"" + names[i] + "\" got the DOS name \"" + dos[i] + "\"");
        // The alias form belongs to aliases: a real name of that form is
        // aliased too, never shown as itself.
        if (IsAlias(dos[i]) && dos[i] == UpperCase(Utf8ToCp437(names[i])))
            PropertyFailed("\"" + names[i] + "\" takes the place of an alias");
    }
}

void CheckListing(const std::vector<std::string>& dos) {
    std::multiset<std::string> listed;
    SearchRec rec;
    for (int rc = FindFirst("C:\\*.*", kAttrDirectory | kAttrHidden | kAttrSystem, rec, false); rc == kDosOk;
         rc = FindNext(rec))
        listed.insert(rec.name);
    if (listed != std::multiset<std::string>(dos.begin(), dos.end()))
        PropertyFailed("the search of the root does not list exactly the DOS names");
}

void CheckWayBack(const std::string& name, const std::string& dos) {
    const std::string host = Paths().c + "/" + name;
    for (const std::string& given : {dos, AsciiLower(dos)}) {
        std::string found;
        if (HostPath("C:\\" + given, found) != kDosOk || found != host)
            PropertyFailed("C:\\" + given + " does not lead back to \"" + name + "\"");
        if (ChangeDirectory("C:\\" + given) != kDosOk || CurrentHostDirectory() != host)
            PropertyFailed("C:\\" + given + " cannot be entered as \"" + name + "\"");
        ChangeDirectory("C:\\");
    }
}

void CheckScannedTree(const std::vector<std::string>& names, std::vector<std::string> dos) {
    ChangeDirectory("C:\\");
    ScanDrive();
    std::sort(dos.begin(), dos.end());
    std::vector<std::string> scanned;
    for (const DirNode* n = TreeRoot->firstChild; n; n = n->next) scanned.emplace_back(NodeName(n));
    if (scanned != dos) PropertyFailed("the scan gives the root the children " + Shown(scanned));
    LocatePath("C:\\", gView);
    DrawMainScreen();
    // A directory in the way of TREEINFO.ZTR leaves nothing to save to.
    for (const std::string& name : names)
        if (UpperCase(name) == "TREEINFO.ZTR") return;
    const std::string records = WriteNodeRecords(TreeRoot);
    SaveTree();
    TreeRoot = nullptr;
    LoadTree(false);
    if (TreeSaveFailed || !TreeRoot || WriteNodeRecords(TreeRoot) != records)
        PropertyFailed("the scanned tree does not come back from TREEINFO.ZTR");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> names = NamesOf(std::string_view(reinterpret_cast<const char*>(data), size));
    BeginInput(names);
    const std::vector<std::string> dos = MakeDosNames(names);
    CheckNames(names, dos);
    CheckListing(dos);
    for (size_t i = 0; i < names.size(); ++i) CheckWayBack(names[i], dos[i]);
    CheckScannedTree(names, dos);
    return 0;
}
