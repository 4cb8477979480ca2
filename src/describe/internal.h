// Pieces of the description code that its own files share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- lines

// True when a line of DESCRIPT.ION, FILES.BBS or DIRDESC.ZTR describes the
// directory: the name (a-z and A-Z alike) and then a blank.
bool LineDescribes(std::string_view line, std::string_view name);
// The line up to, not including, its last byte 4 (all of it without one).
std::string_view CutAtLastByte4(std::string_view line);
// Splits a DIRDESC.ZTR line into its leading signed number and the rest
// (which begins with the blank after the number); false when the line does
// not begin with a 32-bit number.
bool SplitKeyedLine(std::string_view line, int32_t& key, std::string_view& rest);

// ---------------------------------------------------------------- idle line (autodesc.cpp)

// D: the directory's line found by the last lookup; empty when none.
const std::string& FoundDescription();
// Forgets D: a new idle period has looked nothing up yet.
void ForgetDescription();
// Draws D on the description row scrolled by offset characters.
void DrawDescriptionTicker(int offset);
// Copies the row cells to the description row again (after a new layout).
void RedrawDescriptionRow();
