// The settings' dialogs: changing them on the screen and storing them.
#pragma once

// Alt+O: colours, the data directory and the options, with live samples.
void OptionsDialog();
// Alt+G: writes the settings to ztr.cfg.
void SaveSettings();
