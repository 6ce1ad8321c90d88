// Counts the GDI and USER objects that this program's own code makes and
// frees, and the windows and kernel handles the process holds, for the soak
// benchmark (Wine 8 answers 0 to GetGuiResources and GetProcessHandleCount).
// Linked into the soak only: it routes the executable's imports of the making
// and freeing functions through counters, so the code counted is the code
// that ships, unchanged. What other modules make (comctl32's own bitmaps,
// the system's dialogs) goes through their imports and is not counted.
#pragma once

#include <windows.h>

#include <cstddef>

struct OwnObjectCounts {
    size_t gdi = 0;   // fonts, bitmaps, brushes, pens, regions, DCs made or got and not yet freed, image lists
    size_t user = 0;  // menus, accelerator tables, hooks, icons and cursors made and not yet destroyed
};

// Routes the executable's imports through the counters; how many imports it routed.
size_t StartCountingOwnObjects();
// The objects made since counting started and not freed since.
OwnObjectCounts CountOwnObjects();
// The windows of this process, the message-only ones included.
size_t CountProcessWindows();
// The kernel handles this process holds (NtQuerySystemInformation), or 0 when they cannot be counted.
size_t CountKernelHandles();
