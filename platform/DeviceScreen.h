// The emulated device screen on the desktop: kDeviceWidth x kDeviceHeight
// logical pixels scaled by the display's dots per inch, at the top left of the
// work area, with the task bar along its top, the menu bars along its bottom
// and the input panel above them.
#pragma once

#include <windows.h>

inline constexpr int kDeviceWidth = 240;
inline constexpr int kDeviceHeight = 320;
inline constexpr int kTaskBarHeight = 26;
inline constexpr int kInputPanelHeight = 80;

// A length in logical device pixels, in pixels of the display.
int DeviceScaled(int logical);
// The whole device screen, in screen coordinates.
RECT DeviceScreenRect();
// The screen below the task bar.
RECT DeviceDesktopRect();
// Where the menu bars lie: the bottom of the device screen, one menu high.
RECT MenuBarRect();
// Where the input panel lies when it is up: directly above the menu bars.
RECT InputPanelRect();
