// F1's window: the key summary over the tree.  It sits above the view,
// since it draws the tree again when it closes.
#pragma once

// F1: the key summary; the tree is drawn again when it closes.
void ShowHelp();
