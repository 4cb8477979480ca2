// The main key loop: one key, one command, from two key tables.
#include "config/config.h"
#include "core/core.h"
#include "describe/describe.h"
#include "dirops/dirops.h"
#include "favorites/favorites.h"
#include "config/config.h"
#include "tree/tree.h"
#include "about/about.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "view/view.h"

namespace {

struct KeyBinding {
    uint8_t code;
    void (*run)();
};

void ChooseDirectory() { EndWithChosenDirectory(); }
void LeaveWhereStarted() { EndWhereStarted(); }
void SpaceKey() {
    if (!SearchBuffer.empty()) NextMatch();
}
void AllFilesKey() { ShowFileList(false); }
void ExecutablesKey() { ShowFileList(true); }
void TreeSizeKey() {
    ShowTreeSize(gView.current);
    DrawTree();
}
void MoveKey() {
    MoveDirectory();
    DrawMainScreen();
}
void DiskMenuKey() { MenuLoop(1); }
void DirectoryMenuKey() { MenuLoop(2); }
void ViewMenuKey() { MenuLoop(3); }
void HelpMenuKey() { MenuLoop(4); }

// Plain keys; the search characters are handled apart.
const KeyBinding kPlainKeys[] = {
    {13, ChooseDirectory},
    {27, LeaveWhereStarted},
    {10, LaunchProgram},
    {6, ShowFreeSpace},
    {60, MoveDirectoryUp},
    {62, MoveDirectoryDown},
    {32, SpaceKey},
    {8, EraseSearchCharacter},
};

// Extended keys by scan code.
const KeyBinding kExtendedKeys[] = {
    {77, MoveRight},        {75, MoveLeft},        {72, MoveUp},
    {80, MoveDown},         {71, MoveHome},        {79, MoveEnd},
    {73, PageUp},           {81, PageDown},        {67, SwitchScreenLines},
    {46, ToggleMark},       {60, RescanDrive},     {105, RescanDirectory},
    {61, ChangeDrive},      {64, RenameDirectory}, {65, CreateDirectory},
    {66, DeleteDirectory},  {111, RemoveTree},     {25, SetDescription},
    {33, AddFavorite},      {18, DefineProgram},   {32, DiskMenuKey},
    {19, DirectoryMenuKey}, {47, ViewMenuKey},     {38, HelpMenuKey},
    {59, ShowHelp},         {62, AllFilesKey},     {107, ExecutablesKey},
    {63, TreeSizeKey},      {50, MoveKey},         {35, HideDirectory},
    {31, HideSubdirectories}, {23, ShowDescriptionFile}, {34, SaveSettings},
    {24, OptionsDialog},
};

template <size_t N>
void Dispatch(const KeyBinding (&table)[N], uint8_t code) {
    for (const KeyBinding& k : table) {
        if (k.code == code) {
            k.run();
            return;
        }
    }
}

}  // namespace

void SwitchScreenLines() {
    gSettings.screenLines = gSettings.screenLines == 25 ? 50 : 25;
    SetTextMode(gSettings.screenLines);
    SetBlink(false);
    FitView();
}

void MainLoop() {
    for (;;) {
        GotoXY(16 + static_cast<int>(SearchBuffer.size()), ScreenLines() - 1);
        LastKey = ReadKeyIdle();
        if (LastKey != 0) {
            if (IsSearchCharacter(LastKey)) {
                if (SearchBuffer.size() < 12) TypeSearchCharacter(LastKey);
            } else {
                Dispatch(kPlainKeys, LastKey);
            }
        } else {
            LastKey = ReadKeyWithClock();
            Dispatch(kExtendedKeys, LastKey);
        }
    }
}
