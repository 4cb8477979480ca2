// Directory nodes, their rows, and the walk that keeps a path in the tree.
#include <cstring>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "tree/tree.h"

DirNode* NewNode(std::string_view name) {
    auto* node = static_cast<DirNode*>(HeapAllocate(sizeof(DirNode)));
    node->firstChild = node->parent = node->next = node->prev = nullptr;
    node->size = -1;
    size_t n = name.size() > 12 ? 12 : name.size();
    node->nameLength = static_cast<uint8_t>(n);
    std::memset(node->name, 0, sizeof node->name);
    std::memcpy(node->name, name.data(), n);
    return node;
}

void AppendChild(DirNode* parent, DirNode* child, DirNode*& last) {
    child->parent = parent;
    child->next = nullptr;
    child->prev = last;
    if (last)
        last->next = child;
    else
        parent->firstChild = child;
    last = child;
}

int32_t RowCount(const DirNode* node) {
    // Walks the subtree in depth-first order without recursion, so a deep or
    // very wide tree cannot exhaust the stack.
    int32_t count = 1;
    const DirNode* x = node->firstChild;
    while (x) {
        if (x->prev) ++count;
        if (x->firstChild) {
            x = x->firstChild;
            continue;
        }
        while (x != node && !x->next) x = x->parent;
        if (x == node) break;
        x = x->next;
    }
    return count;
}

void ChangeToNode(const DirNode* node) {
    if (!node) {
        ChangeToNodeFailed = true;
        return;
    }
    std::vector<const DirNode*> chain;
    for (const DirNode* n = node; n; n = n->parent) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (ChangeDirectory(NodeName(*it)) != kDosOk) ChangeToNodeFailed = true;
    }
}

std::string NodePath(const DirNode* node) {
    std::vector<const DirNode*> chain;
    for (const DirNode* n = node; n && n->parent; n = n->parent) chain.push_back(n);
    std::string path;
    path += static_cast<char>('A' + GetCurrentDrive());
    path += ":\\";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) path += '\\';
        path += NodeName(*it);
    }
    return path;
}

std::vector<std::string_view> PathComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t pos = path.find('\\');
    if (pos == std::string_view::npos) return parts;
    ++pos;
    while (pos < path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

DirNode* EndOfRow(DirNode* node, int32_t& level) {
    while (node->firstChild) {
        node = node->firstChild;
        ++level;
    }
    return node;
}

const DirNode* EndOfRow(const DirNode* node, int32_t& level) {
    return EndOfRow(const_cast<DirNode*>(node), level);
}

void EnsurePathInTree(std::string_view path) {
    // Depths already rescanned in this call: a component that a rescan did
    // not bring in (a case-only difference, a directory that vanished) stops
    // the walk at the deepest node found instead of rescanning for ever.
    std::vector<std::string_view> components = PathComponents(path);
    std::vector<bool> rescanned(components.size() + 1, false);
    for (;;) {
        DirNode* node = TreeRoot;
        gView.level = 1;
        gView.row = 1;
        DirNode* rescanAt = nullptr;
        size_t depth = 0;
        for (std::string_view component : components) {
            ++depth;
            DirNode* child = node->firstChild;
            int32_t row = gView.row;
            while (child && NodeName(child) != component) {
                if (child->next) row += RowCount(child);
                child = child->next;
            }
            if (!child) {
                rescanAt = node;
                break;
            }
            node = child;
            gView.level += 1;
            gView.row = row;
        }
        if (!rescanAt || rescanned[depth]) return;
        rescanned[depth] = true;
        RescanSubtree(rescanAt);
        StoreTree();
    }
}
