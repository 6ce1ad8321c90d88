// The requests of other programs: search the index, analyse a list of names
// with or without showing the results, show one monograph. The handlers open
// screens; the requester they record is answered as analysis/Requester.h says.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Each takes the main window's message values and returns 1.
LRESULT HandleSearchRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleAnalyzeRequestNoUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleAnalyzeRequestUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleDetailRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The item whose name equals name, ignoring case; false when none does.
bool MatchItemName(const std::wstring& name, uint32_t* item);
