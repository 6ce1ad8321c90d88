// The About box: the program's name, its maker and the dates of the database and the program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The dialog procedure of the About dialog (template IDD_ABOUT); its
// parameter is the database's update day.
INT_PTR CALLBACK ShowAboutBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The About box's dates: the database's, from its update day (days since
// 1 January 1970), then a blank line and the program's.
std::wstring AboutDatesText(uint32_t updateDay);
