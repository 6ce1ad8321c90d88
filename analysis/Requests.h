// The requests of other programs: search the index, analyse a list of names
// with or without showing the results, show one monograph.
#pragma once

#include <windows.h>

LRESULT HandleSearchRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleAnalyzeRequestNoUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleAnalyzeRequestUI(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleDetailRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
