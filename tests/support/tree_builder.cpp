/*
 * Converts between indented outlines and linked DirNode trees, so that a test can state a tree as
 * a list of strings. Nodes come from NewNode and are hung up with AppendChild, which takes the
 * last child so far and moves it on, so long sibling lists are not walked again.
 */
#include "support/tree_builder.h"

#include <functional>

#include "tree/tree.h"

// Each line needs a name and may be at most one level deeper than the line before.
DirNode* TreeFromOutline(const std::vector<std::string>& lines) {
    DirNode* root = NewNode("\\");
    // parents[d] takes the lines with d leading spaces, and lastChild[d] is its last child so far.
    std::vector<DirNode*> parents{root};
    std::vector<DirNode*> lastChild{nullptr};
    for (const std::string& line : lines) {
        size_t depth = line.find_first_not_of(' ');
        // Forgets the deeper levels: after " A1", a line "B" leaves only the root.
        parents.resize(depth + 1);
        lastChild.resize(depth + 1);
        DirNode* node = NewNode(line.substr(depth));
        AppendChild(parents[depth], node, lastChild[depth]);
        parents.push_back(node);
        lastChild.push_back(nullptr);
    }
    return root;
}

std::vector<std::string> OutlineOf(const DirNode* root) {
    std::vector<std::string> out;
    std::function<void(const DirNode*, size_t)> walk = [&](const DirNode* n, size_t depth) {
        for (const DirNode* c = n->firstChild; c; c = c->next) {
            out.push_back(std::string(depth, ' ') + std::string(NodeName(c)));
            walk(c, depth + 1);
        }
    };
    walk(root, 0);
    return out;
}

// The root is compared too, so "\\" finds it.
DirNode* FindNode(DirNode* root, const std::string& name) {
    if (NodeName(root) == name) return root;
    for (DirNode* c = root->firstChild; c; c = c->next)
        if (DirNode* hit = FindNode(c, name)) return hit;
    return nullptr;
}

DirNode* WideTree(int count) {
    DirNode* root = NewNode("\\");
    DirNode* last = nullptr;
    for (int i = 1; i <= count; ++i) AppendChild(root, NewNode("N" + std::to_string(i)), last);
    return root;
}
