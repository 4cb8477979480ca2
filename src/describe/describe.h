// File lists and directory descriptions, and the idle key reader.
#pragma once

#include <cstdint>

// Waits for the main loop's next key with the clock running; a terminal
// resized meanwhile gets the main screen laid out again.
uint8_t ReadKeyIdle();
