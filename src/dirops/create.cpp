// F7 and F6: a new subdirectory of the cursor's directory, and a new name
// for it.  The disk changes first; the tree, the view and the stored tree
// follow.
#include <algorithm>
#include <string>
#include <string_view>

#include "config/config.h"
#include "core/state.h"
#include "dirops/dirops.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr size_t kNameLength = 12;

// A name that would lead the make or rename into another directory or
// another drive: the command refuses it before touching the disk.
bool NamesAnotherPlace(std::string_view name) {
    return name.empty() || name == "." || name == ".." ||
           name.find_first_of("\\/:") != std::string_view::npos;
}

// After the cursor was re-placed: the view keeps its old top where that
// still shows the cursor's row, and never lies beyond the tree.
void KeepTopRow(int32_t oldTop) {
    int32_t located = gView.topRow;
    int32_t top = std::min(oldTop, gView.row);
    if (gView.row > top + ScreenLines() - 8) top = located;
    gView.topRow = std::clamp(top, 1, RowCount(TreeRoot));
}

// The cursor's directory has gone: climbs to the nearest ancestor that can
// be entered, reads its subtree again and stores the tree.
void RescanNearestAncestor() {
    DirNode* node = gView.current;
    while (ChangeToNodeFailed && node->parent) {
        node = node->parent;
        ChangeToNodeFailed = false;
        ChangeToNode(node);
    }
    bool wholeDrive = node == TreeRoot;
    RescanSubtree(node);
    // A rescan of the root builds a new tree.
    gView.current = wholeDrive ? TreeRoot : node;
    StoreTree();
}

DirNode* ChildNamed(DirNode* parent, std::string_view name) {
    for (DirNode* c = parent->firstChild; c; c = c->next)
        if (NodeName(c) == name) return c;
    return nullptr;
}

// Links a new node in as the parent's first child and puts the cursor on it.
void LinkNewChild(DirNode* parent, std::string_view name) {
    DirNode* node = NewNode(name);
    LinkFirstChild(parent, node);
    gView.current = node;
    // A first child is drawn on its parent's row.
    gView.level += 1;
    if (gView.level > gView.leftLevel + 5) gView.leftLevel = gView.level - 5;
}

}  // namespace

std::string PromptName(std::string_view prompt, std::string_view initial) {
    int length = static_cast<int>(prompt.size());
    DrawBox(24, 11, 24 + length + 7, 15);
    SetColors(gSettings.windowTitleColor, gSettings.windowBackgroundColor);
    GotoXY(27, 11);
    WriteString(" ");
    WriteString(prompt);
    WriteString(" ");
    GotoXY((24 + (length + 31)) / 2 - 6, 13);
    ShowCursor();
    return EditLine(static_cast<int>(kNameLength), initial);
}

std::string NormaliseName(std::string_view name) {
    // Names of up to 12 characters are kept whole: an 8.3 cut would turn the
    // offered name of a long directory into another one on Enter, or a new
    // name into that of an existing sibling.
    return UpperCase(name.substr(0, std::min(name.size(), kNameLength)));
}

namespace {

// Makes the directory name in the cursor's directory and brings the tree in
// line: the cursor ends on the new (or already known) child.
void CreateNamed(const std::string& name) {
    if (NamesAnotherPlace(name)) {
        ShowMessage("Directory could not be created");
        return;
    }
    bool failed = false;
    if (!ChangeToNode(gView.current)) {
        RescanNearestAncestor();
        failed = true;
    } else if (MakeDirectory(name) != kDosOk) {
        // Already there on disk: taken as made.
        failed = ChangeDirectory(name) != kDosOk;
    }
    if (DirNode* known = ChildNamed(gView.current, name)) {
        gView.current = known;
        return;
    }
    if (failed) {
        ShowMessage("Directory could not be created");
        return;
    }
    LinkNewChild(gView.current, name);
    DrawTree();
    StoreTree();
}

}  // namespace

void CreateDirectory() {
    EmptySearchText();
    std::string name = NormaliseName(PromptName("Create Directory:", ""));
    const int32_t oldTop = gView.topRow;
    if (!name.empty()) CreateNamed(name);

    ChangeToNode(gView.current);
    LocatePath(GetCurrentDirectory(), gView);
    KeepTopRow(oldTop);
    DrawTree();
}

void RenameDirectory() {
    DirNode* node = gView.current;
    if (!node->parent) {
        ShowMessage("Root directory can not be renamed");
        DrawTree();
        return;
    }
    EmptySearchText();
    std::string name = NormaliseName(PromptName("Rename Directory:", NodeName(node)));

    // An empty name (Esc) fails here as a refused rename would.
    if (!ChangeToNode(node->parent) || NamesAnotherPlace(name) ||
        RenameEntry(NodeName(node), name) != kDosOk) {
        ShowMessage("Directory could not be renamed");
        DrawTree();
        return;
    }
    if (ChangeDirectory(name) != kDosOk) ShowMessage("Error: please rescan the directory");

    // The node keeps its place among its siblings, its subtree and its size.
    SetNodeName(node, name);
    StoreTree();
    DrawTree();
}
