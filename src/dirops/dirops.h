// The commands that change directories on disk and in the tree, or that
// replace the tree: create, rename, delete, remove tree, change drive and
// rescan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- create, rename

// The name dialog: a box with the prompt on its top edge and a 12-character
// edit field; the typed text, or empty after Esc.
std::string PromptName(std::string_view prompt, std::string_view initial);
// Upper case, at most 12 characters (the edit field holds no more).
std::string NormaliseName(std::string_view name);
// F7: a new subdirectory of the cursor's directory.
void CreateDirectory();
// F6: renames the cursor's directory.
void RenameDirectory();

// ---------------------------------------------------------------- delete, remove

// F8: removes the cursor's directory when it has no subdirectories in the tree.
void DeleteDirectory();
// Alt+F8: removes the cursor's directory with everything in it.
void RemoveTree();
// Removes everything inside the current directory; 0 or the first failure.
int EmptyDirectory();
// Drops the line of directory `name` from DESCRIPT.ION of the current directory.
void DropDescriptionLine(std::string_view name);

// ---------------------------------------------------------------- sizes

struct DirNode;
// F5: the space used below node, cluster slack included; sets the nodes'
// sizes for the size bars.
void ShowTreeSize(DirNode* node);
// Ctrl+F: size, used and free space of the drive.
void ShowFreeSpace();
// The Ctrl+F box for drive `letter` of total bytes with free bytes free.
void DrawFreeSpaceBox(char letter, int64_t total, int64_t free);
// Bytes a file of `bytes` takes in whole clusters (a cluster below 1 byte
// counts as 1).
int64_t ClusterRounded(int64_t bytes, int64_t clusterSize);

// ---------------------------------------------------------------- move, hide

// Alt+M: moves the marked directory into the cursor's directory.
void MoveDirectory();
// Alt+H / Alt+S: takes the directory / its subdirectories out of the tree.
void HideDirectory();
void HideSubdirectories();
// < / >: the directory one place up / down among its siblings.
void MoveDirectoryUp();
void MoveDirectoryDown();

// ---------------------------------------------------------------- drives, rescan

// The valid drive letters, A: and B: left out as the floppy count says.
std::string BuildDriveList();
// F3: picks another drive from a list and loads its tree.
void ChangeDrive();
// F2: scans the whole drive again.
void RescanDrive();
// Alt+F2: scans the cursor's subtree again.
void RescanDirectory();
