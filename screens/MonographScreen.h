// The monograph screen: one interaction monograph in the HTML viewer.
#pragma once

#include "screens/ProgramState.h"

#include <windows.h>

#include <cstdint>

// Opens the screen over parent; null when it cannot be opened.
HWND OpenMonographScreen(HWND parent, ProgramState& program, uint32_t monograph);
