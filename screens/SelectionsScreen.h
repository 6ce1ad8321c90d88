// The selections screen: the items ticked for analysis, where they can be reviewed and removed.
#pragma once

#include "screens/ProgramState.h"

#include <windows.h>

// Opens the screen over parent; null when it cannot be opened.
HWND OpenSelectionsScreen(HWND parent, ProgramState& program);
