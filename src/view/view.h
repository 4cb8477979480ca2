// The main screen: the tree, its cursor, and the lines around it.
#pragma once

#include <string>

// The volume label of the current drive; empty when it has none.
extern std::string VolumeLabel;

// Reads the current drive's volume label, with every "." removed.
std::string ReadVolumeLabel();
