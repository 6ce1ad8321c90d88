// Placeholder until the index screen is written: no index screen yet.
#include "screens/IndexScreen.h"

HWND CreateIndexScreen(HWND)
{
    return nullptr;
}
