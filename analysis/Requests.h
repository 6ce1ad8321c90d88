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

// The names of a "DrugList" value of size bytes, read within that size: each
// ends at a NUL, the list at an empty name or at the end of the data.
std::vector<std::wstring> ReadNameList(const void* data, size_t size);

// The item whose name equals name, ignoring case; false when none does.
bool MatchItemName(const std::wstring& name, uint32_t* item);
