// Driving real windows in tests: pumping messages until something shows.
#pragma once

#include <windows.h>

#include <functional>

// Dispatches this thread's messages until done() holds or milliseconds pass;
// returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 2000);
// Dispatches this thread's messages for the given time.
void PumpFor(DWORD milliseconds);
