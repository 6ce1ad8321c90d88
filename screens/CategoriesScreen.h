// The interacting categories screen: the categories one item interacts with.
#pragma once

#include "screens/ProgramState.h"

#include <windows.h>

#include <cstdint>

// Opens the screen for item over parent; null when it cannot be opened.
HWND OpenCategoriesScreen(HWND parent, ProgramState& program, uint32_t item);
