// Alt+F: the favourite directories of FAVORITE.ZTR in the data directory.
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/state.h"
#include "favorites/favorites.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "view/view.h"

namespace {

constexpr const char* kFavoriteFile = "FAVORITE.ZTR";
constexpr int kMaxFavoriteName = 26;

// For a data directory on a named drive, that drive's current directory
// is kept as well.  Selecting the drive first puts a directory that has
// gone there right; the start directory is current again afterwards.
void KeepDataDrive(DirectoryKeeper& keeper, const std::string& dataDirectory) {
    if (dataDirectory.size() < 2 || dataDirectory[1] != ':') return;
    int drive = DriveOfLetter(dataDirectory[0]);
    if (drive < 0) return;
    SelectDrive(drive);
    keeper.AlsoKeep(GetCurrentDirectory());
    ChangeBack(keeper.directory);
}

void Fail(DirectoryKeeper& keeper, std::string_view message) {
    keeper.Restore();
    ShowMessage(message);
    DrawTree();
}

// Reads FAVORITE.ZTR, creating it empty when it does not exist; false when
// neither works.  A file that is there but cannot be read is never replaced.
bool ReadOrCreateFavorites(std::vector<std::string>& lines) {
    int rc = ReadWholeLines(kFavoriteFile, lines);
    if (rc != kFileNotFound) return rc == kDosOk;
    FileHandle file{nullptr, nullptr};
    if (CreateTextFile(kFavoriteFile, file) != kDosOk) return false;
    if (CloseFile(file) != kDosOk) return false;
    return ReadWholeLines(kFavoriteFile, lines) == kDosOk;
}

// The line naming path (compared without regard to case), or empty.
std::string FavoriteLineOf(const std::vector<std::string>& lines, const std::string& path) {
    const std::string wanted = UpperCase(path);
    for (const std::string& line : lines) {
        size_t blank = line.find(' ');
        std::string_view linePath = blank == std::string::npos
                                        ? std::string_view()
                                        : std::string_view(line).substr(blank + 1);
        if (UpperCase(linePath) == wanted) return line;
    }
    return "";
}

// The name part of a favourite line: the text before its first blank.
std::string FavoriteName(const std::string& line) { return line.substr(0, line.find(' ')); }

void DrawFavoriteBox() {
    DrawTitledBox(10, 8, 70, 12, 15, " Add to favorites ");
    GotoXY(13, 10);
    WriteString("Name for the directory:  ");
}

std::string AskFavoriteName(const std::string& initial) {
    OpenWindow window(DrawFavoriteBox, 12);
    DrawFavoriteBox();
    ShowCursor();
    std::string name = EditLine(kMaxFavoriteName, initial);
    // A reader ends the name at its first blank, so the rest would become
    // part of the path: only the name it will see is stored.
    return name.substr(0, name.find(' '));
}

// Writes the kept lines and the new one; erases the file when it ends up
// without its only line.
void RewriteFavorites(const std::vector<std::string>& lines, const std::string& found,
                      const std::string& name, const std::string& path) {
    if (lines.size() == 1 && lines[0] == found && name.empty()) {
        CheckDos(EraseFile(kFavoriteFile), "AddFavorite");
        return;
    }
    // Created on the final name: the new file replaces the old one only
    // when it is complete.
    FileHandle out{nullptr, nullptr};
    CheckDos(CreateTextFile(kFavoriteFile, out), "AddFavorite");
    for (const std::string& line : lines) {
        if (line == found) continue;
        CheckDos(WriteText(*out, line), "AddFavorite");
        CheckDos(WriteLineEnd(*out), "AddFavorite");
    }
    if (!name.empty()) {
        CheckDos(WriteText(*out, name + " " + path), "AddFavorite");
        CheckDos(WriteLineEnd(*out), "AddFavorite");
    }
    CheckDos(CloseFile(out), "AddFavorite");
}

}  // namespace

void AddFavorite() {
    const std::string dataDirectory = DataDirectory();
    if (dataDirectory.empty()) {
        ShowMessage("Data directory is not defined");
        DrawTree();
        return;
    }
    PrepareDataDirectory();
    DirectoryKeeper keeper;
    KeepDataDrive(keeper, dataDirectory);

    if (!ChangeToNode(gView.current)) return Fail(keeper, "The directory does not exist");
    const std::string path = GetCurrentDirectory();

    if (ChangeDirectory(dataDirectory) != kDosOk) return Fail(keeper, "Could not access data directory");
    std::vector<std::string> lines;
    if (!ReadOrCreateFavorites(lines)) return Fail(keeper, "Could not create file FAVORITE.ZTR");

    const std::string found = FavoriteLineOf(lines, path);
    const std::string name = AskFavoriteName(FavoriteName(found));
    RewriteFavorites(lines, found, name, path);

    keeper.Restore();
    DrawTree();
}
