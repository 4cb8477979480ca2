// The about box of the Help menu.
#pragma once

// Shows the about box until a key is pressed.
void ShowAbout();
