// The interacting categories screen: the categories one item interacts with.
#pragma once

#include <windows.h>

#include <cstdint>

// Opens the screen for item over parent; null when it cannot be opened.
HWND OpenCategoriesScreen(HWND parent, uint32_t item);
