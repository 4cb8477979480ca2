// Tree files as the loader reads them.  The first byte picks the file: even,
// the rest is TREEINFO.ZTR in the root of C:; odd, the rest follows the
// drive's fingerprint in the data directory's TREE1.ZTR and stands alone in
// TREE2.ZTR; with bit 1 set the quick change `ztr o` then runs on the
// stored tree (bit 2: through the pick list of all drives).  A tree that
// loads must be well linked, come back unchanged from its own records and
// from a save, and stand the main screen and the quick change.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "fuzz/session.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

// Every link agrees with its partner and every name is one a directory can have.
void CheckLinks(const DirNode* root) {
    if (root->parent || root->next || root->prev) PropertyFailed("the root has a parent or siblings");
    std::vector<const DirNode*> todo{root};
    while (!todo.empty()) {
        const DirNode* n = todo.back();
        todo.pop_back();
        if (n != root) {
            std::string_view name = NodeName(n);
            if (name.empty() || name.size() > 12 || name == "." || name == ".." ||
                name.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos)
                PropertyFailed("a node named \"" + std::string(name) + "\" was loaded");
        }
        for (const DirNode* c = n->firstChild; c; c = c->next) {
            if (c->parent != n) PropertyFailed("a child's parent is not its parent");
            if (c->next && c->next->prev != c) PropertyFailed("a sibling's prev is not its sibling");
            if (c == n->firstChild && c->prev) PropertyFailed("a first child has a prev");
            todo.push_back(c);
        }
    }
}

void CheckRoundTrip(const DirNode* root) {
    const std::string records = WriteNodeRecords(root);
    const DirNode* again =
        ReadNodeRecords(reinterpret_cast<const uint8_t*>(records.data()), records.size() / kTreeRecordSize);
    if (!again || WriteNodeRecords(again) != records)
        PropertyFailed("a loaded tree does not come back from its own records");
}

void WriteTreeFiles(std::string_view payload, bool dataDirectory) {
    if (!dataDirectory) {
        PutFile(Paths().c + "/treeinfo.ztr", payload);
        return;
    }
    bool listed = false;
    uint8_t header[kTreeRecordSize];
    EncodeTreeRecord(DriveFingerprint(listed), header);
    PutFile(Paths().e + "/tree1.ztr",
            std::string(reinterpret_cast<const char*>(header), kTreeRecordSize) + std::string(payload));
    PutFile(Paths().e + "/TREE2.ZTR", payload);
}

void MoveAround() {
    for (void (*move)() : {MoveDown, MoveDown, MoveRight, MoveRight, PageDown, MoveEnd, MoveUp, MoveLeft,
                           PageUp, MoveHome, MoveDown})
        move();
}

// The tree as loaded, then with the start directory made sure of.
void UseTheMainScreen() {
    LocatePath("C:\\", gView);
    DrawMainScreen();
    MoveAround();
    StartDirectory = "C:\\DOCS\\OLD";
    EnsurePathInTree(StartDirectory);
    LocatePath(StartDirectory, gView);
    // The directory is on the disk, so the walk made it a node.
    if (NodePath(gView.current) != StartDirectory)
        PropertyFailed("the start directory is not in the tree, the cursor is on " + NodePath(gView.current));
    DrawMainScreen();
    MoveAround();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    BeginInput({"docs", "docs/old", "games"});
    std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    WriteTreeFiles(payload, data[0] & 1);

    LoadTree(false);
    if (!TreeRoot) return 0;
    CheckLinks(TreeRoot);
    CheckRoundTrip(TreeRoot);

    RunCommand(UseTheMainScreen);
    CheckLinks(TreeRoot);
    const std::string shown = WriteNodeRecords(TreeRoot);
    SaveTree();
    if (TreeSaveFailed) PropertyFailed("TREEINFO.ZTR could not be saved");
    TreeRoot = nullptr;
    LoadTree(false);
    if (!TreeRoot || WriteNodeRecords(TreeRoot) != shown) PropertyFailed("a saved tree does not load again");

    if (data[0] & 2) {
        WriteTreeFiles(payload, data[0] & 1);
        gSettings.directoryList = data[0] & 4 ? 1 : 0;
        SetArgumentsForTest({"ztr", "o"});
        PushKeys({0, key::kDown, -10, 0, key::kPgDn, -10, 0, key::kUp, -10, key::kEnter});
        RunCommand(QuickChange);
    }
    return 0;
}
