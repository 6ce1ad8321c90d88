// The About box: the program's name, its maker and the dates of the database and the program.
#pragma once

#include <windows.h>

// The dialog procedure of the About dialog (template IDD_ABOUT).
INT_PTR CALLBACK ShowAboutBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
