// The main screen: the tree, its cursor, and the lines around it; the
// cursor commands and the speed search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DirNode;

// The volume label of the current drive; empty when it has none.
extern std::string VolumeLabel;

// Reads the current drive's volume label, with every "." removed.
std::string ReadVolumeLabel();

// ---------------------------------------------------------------- drawing

// Redraws the tree area (rows 3 to S - 3) from the tree and gView.
void DrawTree();
// Clears the screen and draws every line of the main screen.
void DrawMainScreen();
// Writes SearchBuffer into the speed-search line; the cursor at column 16.
void DrawSearchLine();

// The directory whose name is drawn at a cell of the tree area, with its
// level and row; null for any other cell.
DirNode* NodeAtCell(int column, int row, int32_t& level, int32_t& treeRow);
// The row of the scroll bar's thumb.
int ScrollThumbRow();

// ---------------------------------------------------------------- cursor

// The cursor on a directory shown on the screen (as NodeAtCell found it):
// the window stays where it is.
void PutCursorOn(DirNode* node, int32_t level, int32_t row);

void MoveRight();
void MoveLeft();
void MoveUp();
void MoveDown();
void MoveHome();
void MoveEnd();
void PageUp();
void PageDown();
// Re-fits topRow after the number of screen lines changed; redraws all.
void FitView();
// The tree changed around the cursor, whose level and row are known: the
// view keeps the cursor in sight and shows the tree again.
void FollowTreeChange();
// The directories whose names are on the screen, by DOS path.
std::vector<std::string> ShownDirectories();
// Marks or unmarks the cursor directory for a later move.
void ToggleMark();

// The nearest node of the same level after (before) node in depth-first
// order, with its row; false when there is none.
bool FindNextOnLevel(DirNode* node, int32_t row, DirNode*& found, int32_t& foundRow);
bool FindPreviousOnLevel(DirNode* node, int32_t row, DirNode*& found, int32_t& foundRow);

// SearchBuffer emptied and the search line redrawn.
void EmptySearchText();

// ---------------------------------------------------------------- search

// True for the keys that extend the speed search (+ - . 0-9 A-Z \ _ a-z ~).
bool IsSearchCharacter(uint8_t c);
void TypeSearchCharacter(uint8_t c);
// Space: the next directory with the same beginning.
void NextMatch();
// Backspace: drops the last search character.
void EraseSearchCharacter();
