// The about box: title, version, credits and free memory.
#pragma once

// Shows the about box until a key is pressed.
void ShowAbout();
