// The program's shared state as a fresh start has it, for tests and fuzz
// targets that run the program's pieces again and again in one process.
#pragma once

// Headless screen of 50 rows, test clock, default settings, no tree, the
// cursor and search state cleared, C: current, the heap marked.
void ResetProgramState();
