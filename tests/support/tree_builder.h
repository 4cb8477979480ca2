// Small trees for tests, written as outlines: one line a directory, one
// leading space per level below the root ("A", " A1", "B").
#pragma once

#include <string>
#include <vector>

struct DirNode;

// Builds a tree under a new root "\" (nodes from the heap arena).
DirNode* TreeFromOutline(const std::vector<std::string>& lines);
// The outline of a tree, the inverse of TreeFromOutline.
std::vector<std::string> OutlineOf(const DirNode* root);
// A root with count subdirectories N1 .. Ncount, built without an outline
// (quick for trees of many thousand rows).
DirNode* WideTree(int count);
// The first node with that name in depth-first order, or null.
DirNode* FindNode(DirNode* root, const std::string& name);
