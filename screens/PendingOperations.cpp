// Operations of screens that are not built yet. Each is called where the
// program calls it and does nothing until its screen replaces it here.
#include "screens/CategoriesScreen.h"
#include "screens/SelectionsScreen.h"

HWND OpenSelectionsScreen(HWND)
{
    return nullptr;
}

HWND OpenCategoriesScreen(HWND, uint32_t)
{
    return nullptr;
}
