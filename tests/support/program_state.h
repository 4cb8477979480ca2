// The program's shared state as a fresh start has it, for tests and fuzz
// targets that run the program's pieces again and again in one process.
// Such a process runs with HOME at an empty temporary directory of its own
// and without XDG_DATA_HOME and XDG_CONFIG_HOME.
#pragma once

// Headless screen of 50 rows, test clock, default settings, no tree, the
// cursor and search state cleared, C: current, the heap marked.
void ResetProgramState();
