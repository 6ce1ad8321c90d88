/*
 * Counts the graphics and user objects that the executable makes and has not yet freed, by
 * replacing entries of its import table. StartCountingOwnObjects walks the table, saves each real
 * function and puts a counting function in its place. From then on a making call adds its handle
 * to g_live and a successful freeing call removes it, and CountOwnObjects tallies what is left.
 * Objects made earlier, or by other modules through their own imports, are not seen. The window
 * and kernel handle counts are independent of this and ask the system directly.
 */
#include "testing/ObjectCounting.h"

#include <commctrl.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Decides which of the two totals of CountOwnObjects an object adds to.
enum class ObjectKind { Gdi, User };

// Every object made through a routed import and not yet freed, with its kind.
std::unordered_map<const void*, ObjectKind> g_live;

template <class Handle>
Handle Made(Handle handle, ObjectKind kind)
{
    // A failed call returns null and made nothing, so it is not recorded. A handle that is already
    // present keeps a single entry, so getting the same device context twice counts once.
    if (handle)
        g_live[reinterpret_cast<const void*>(handle)] = kind;
    return handle;
}

// The result of a freeing call; the object is forgotten when it succeeded.
template <class Result>
Result Freed(Result result, const void* handle)
{
    // A failed call leaves the object alive and therefore counted. Erasing a handle that was never
    // recorded changes nothing, so objects made before counting began can be freed without
    // upsetting the totals.
    if (result)
        g_live.erase(handle);
    return result;
}

// The real functions, as the import table held them before it was routed here.
decltype(&::CreateFontIndirectW) g_createFontIndirect;
// Each pointer stays null until Reroute fills it. An import the executable doesn't have is never
// routed, so its counting function is not reached through the table either.
decltype(&::CreateFontW) g_createFont;
decltype(&::CreateCompatibleDC) g_createCompatibleDc;
decltype(&::CreateCompatibleBitmap) g_createCompatibleBitmap;
decltype(&::CreateBitmap) g_createBitmap;
decltype(&::CreateDIBSection) g_createDibSection;
decltype(&::CreateSolidBrush) g_createSolidBrush;
decltype(&::CreatePen) g_createPen;
decltype(&::CreateRectRgn) g_createRectRgn;
decltype(&::GetDC) g_getDc;
decltype(&::GetWindowDC) g_getWindowDc;
decltype(&::LoadBitmapW) g_loadBitmap;
decltype(&::LoadImageW) g_loadImage;
decltype(&::ImageList_Create) g_imageListCreate;
decltype(&::DeleteObject) g_deleteObject;
decltype(&::DeleteDC) g_deleteDc;
decltype(&::ReleaseDC) g_releaseDc;
decltype(&::ImageList_Destroy) g_imageListDestroy;
decltype(&::CreatePopupMenu) g_createPopupMenu;
decltype(&::CreateMenu) g_createMenu;
decltype(&::LoadMenuW) g_loadMenu;
decltype(&::LoadAcceleratorsW) g_loadAccelerators;
decltype(&::CreateAcceleratorTableW) g_createAcceleratorTable;
decltype(&::SetWindowsHookExW) g_setWindowsHook;
decltype(&::DestroyMenu) g_destroyMenu;
decltype(&::DestroyAcceleratorTable) g_destroyAcceleratorTable;
decltype(&::UnhookWindowsHookEx) g_unhookWindowsHook;
decltype(&::DestroyIcon) g_destroyIcon;
decltype(&::DestroyCursor) g_destroyCursor;

// Callers reach the counting functions through the import slot as if they were the real ones, so
// each must keep the exact parameters, result and WINAPI convention of its import. Each calls on
// through the saved pointer, as calling the import by name would lead back to itself.
HFONT WINAPI CountingCreateFontIndirect(const LOGFONTW* font)
{
    return Made(g_createFontIndirect(font), ObjectKind::Gdi);
}

HFONT WINAPI CountingCreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                DWORD underline, DWORD strikeOut, DWORD charSet, DWORD precision, DWORD clip,
                                DWORD quality, DWORD pitch, LPCWSTR face)
{
    return Made(g_createFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                             precision, clip, quality, pitch, face),
                ObjectKind::Gdi);
}

HDC WINAPI CountingCreateCompatibleDc(HDC dc)
{
    return Made(g_createCompatibleDc(dc), ObjectKind::Gdi);
}

HBITMAP WINAPI CountingCreateCompatibleBitmap(HDC dc, int width, int height)
{
    return Made(g_createCompatibleBitmap(dc, width, height), ObjectKind::Gdi);
}

HBITMAP WINAPI CountingCreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    return Made(g_createBitmap(width, height, planes, bitsPerPixel, bits), ObjectKind::Gdi);
}

HBITMAP WINAPI CountingCreateDibSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                        DWORD offset)
{
    return Made(g_createDibSection(dc, info, usage, bits, section, offset), ObjectKind::Gdi);
}

HBRUSH WINAPI CountingCreateSolidBrush(COLORREF colour)
{
    return Made(g_createSolidBrush(colour), ObjectKind::Gdi);
}

HPEN WINAPI CountingCreatePen(int style, int width, COLORREF colour)
{
    return Made(g_createPen(style, width, colour), ObjectKind::Gdi);
}

HRGN WINAPI CountingCreateRectRgn(int left, int top, int right, int bottom)
{
    return Made(g_createRectRgn(left, top, right, bottom), ObjectKind::Gdi);
}

// A device context got here or from GetWindowDC is given back with ReleaseDC, whereas one from
// CreateCompatibleDC ends with DeleteDC; both ways out are routed so that either kind leaves
// g_live.
HDC WINAPI CountingGetDc(HWND window)
{
    return Made(g_getDc(window), ObjectKind::Gdi);
}

HDC WINAPI CountingGetWindowDc(HWND window)
{
    return Made(g_getWindowDc(window), ObjectKind::Gdi);
}

HBITMAP WINAPI CountingLoadBitmap(HINSTANCE instance, LPCWSTR name)
{
    return Made(g_loadBitmap(instance, name), ObjectKind::Gdi);
}

// A shared icon or cursor belongs to the system, not to whoever loaded it.
HANDLE WINAPI CountingLoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags)
{
    HANDLE image = g_loadImage(instance, name, type, width, height, flags);
    // One import loads bitmaps, icons and cursors, so the kind depends on type. Bitmaps are freed
    // through DeleteObject and count as GDI objects; icons and cursors have their own destroy
    // functions and count as user objects.
    if (type == IMAGE_BITMAP)
        return Made(image, ObjectKind::Gdi);
    return flags & LR_SHARED ? image : Made(image, ObjectKind::User);
}

// An image list counts as one object, whatever bitmaps it holds: the common controls library makes
// those through its own imports.
HIMAGELIST WINAPI CountingImageListCreate(int width, int height, UINT flags, int initial, int grow)
{
    return Made(g_imageListCreate(width, height, flags, initial, grow), ObjectKind::Gdi);
}

// The single way out for fonts, bitmaps, brushes, pens and regions. The handle alone finds the
// entry, so the type of the object needn't be known.
BOOL WINAPI CountingDeleteObject(HGDIOBJ object)
{
    return Freed(g_deleteObject(object), object);
}

BOOL WINAPI CountingDeleteDc(HDC dc)
{
    return Freed(g_deleteDc(dc), dc);
}

// ReleaseDC returns an int, not a BOOL, but it too is zero when nothing was released, which is
// what Freed tests.
int WINAPI CountingReleaseDc(HWND window, HDC dc)
{
    return Freed(g_releaseDc(window, dc), dc);
}

BOOL WINAPI CountingImageListDestroy(HIMAGELIST images)
{
    return Freed(g_imageListDestroy(images), images);
}

HMENU WINAPI CountingCreatePopupMenu()
{
    return Made(g_createPopupMenu(), ObjectKind::User);
}

HMENU WINAPI CountingCreateMenu()
{
    return Made(g_createMenu(), ObjectKind::User);
}

HMENU WINAPI CountingLoadMenu(HINSTANCE instance, LPCWSTR name)
{
    return Made(g_loadMenu(instance, name), ObjectKind::User);
}

HACCEL WINAPI CountingLoadAccelerators(HINSTANCE instance, LPCWSTR name)
{
    return Made(g_loadAccelerators(instance, name), ObjectKind::User);
}

HACCEL WINAPI CountingCreateAcceleratorTable(ACCEL* accelerators, int count)
{
    return Made(g_createAcceleratorTable(accelerators, count), ObjectKind::User);
}

// Hooks are counted as well, so one that is installed and never removed shows up among the user
// objects.
HHOOK WINAPI CountingSetWindowsHook(int kind, HOOKPROC procedure, HINSTANCE instance, DWORD thread)
{
    return Made(g_setWindowsHook(kind, procedure, instance, thread), ObjectKind::User);
}

BOOL WINAPI CountingDestroyMenu(HMENU menu)
{
    return Freed(g_destroyMenu(menu), menu);
}

BOOL WINAPI CountingDestroyAcceleratorTable(HACCEL accelerators)
{
    return Freed(g_destroyAcceleratorTable(accelerators), accelerators);
}

BOOL WINAPI CountingUnhookWindowsHook(HHOOK hook)
{
    return Freed(g_unhookWindowsHook(hook), hook);
}

BOOL WINAPI CountingDestroyIcon(HICON icon)
{
    return Freed(g_destroyIcon(icon), icon);
}

BOOL WINAPI CountingDestroyCursor(HCURSOR cursor)
{
    return Freed(g_destroyCursor(cursor), cursor);
}

// One import routed through its counter: the import's name, the counting
// function and where the real function is kept.
struct Route {
    const char* name;
    void* counting;
    // Points at one of the typed pointers above, so that Reroute can fill any of them without
    // knowing its type.
    void** real;
};

// Function is deduced from both counting and real, so a counting function whose signature differs
// from its import doesn't compile. After this the types are erased, and nothing checks them any
// more.
template <class Function>
Route RouteOf(const char* name, Function counting, Function& real)
{
    return {name, reinterpret_cast<void*>(counting), reinterpret_cast<void**>(&real)};
}

// To count another function, add its saved pointer, its counting function and an entry here. Names
// must match the import exactly, including the W suffix. A making function needs its freeing
// function routed too, or its objects would stay counted after they are freed.
std::vector<Route> Routes()
{
    return {
        RouteOf("CreateFontIndirectW", &CountingCreateFontIndirect, g_createFontIndirect),
        RouteOf("CreateFontW", &CountingCreateFont, g_createFont),
        RouteOf("CreateCompatibleDC", &CountingCreateCompatibleDc, g_createCompatibleDc),
        RouteOf("CreateCompatibleBitmap", &CountingCreateCompatibleBitmap, g_createCompatibleBitmap),
        RouteOf("CreateBitmap", &CountingCreateBitmap, g_createBitmap),
        RouteOf("CreateDIBSection", &CountingCreateDibSection, g_createDibSection),
        RouteOf("CreateSolidBrush", &CountingCreateSolidBrush, g_createSolidBrush),
        RouteOf("CreatePen", &CountingCreatePen, g_createPen),
        RouteOf("CreateRectRgn", &CountingCreateRectRgn, g_createRectRgn),
        RouteOf("GetDC", &CountingGetDc, g_getDc),
        RouteOf("GetWindowDC", &CountingGetWindowDc, g_getWindowDc),
        RouteOf("LoadBitmapW", &CountingLoadBitmap, g_loadBitmap),
        RouteOf("LoadImageW", &CountingLoadImage, g_loadImage),
        RouteOf("ImageList_Create", &CountingImageListCreate, g_imageListCreate),
        RouteOf("DeleteObject", &CountingDeleteObject, g_deleteObject),
        RouteOf("DeleteDC", &CountingDeleteDc, g_deleteDc),
        RouteOf("ReleaseDC", &CountingReleaseDc, g_releaseDc),
        RouteOf("ImageList_Destroy", &CountingImageListDestroy, g_imageListDestroy),
        RouteOf("CreatePopupMenu", &CountingCreatePopupMenu, g_createPopupMenu),
        RouteOf("CreateMenu", &CountingCreateMenu, g_createMenu),
        RouteOf("LoadMenuW", &CountingLoadMenu, g_loadMenu),
        RouteOf("LoadAcceleratorsW", &CountingLoadAccelerators, g_loadAccelerators),
        RouteOf("CreateAcceleratorTableW", &CountingCreateAcceleratorTable, g_createAcceleratorTable),
        RouteOf("SetWindowsHookExW", &CountingSetWindowsHook, g_setWindowsHook),
        RouteOf("DestroyMenu", &CountingDestroyMenu, g_destroyMenu),
        RouteOf("DestroyAcceleratorTable", &CountingDestroyAcceleratorTable, g_destroyAcceleratorTable),
        RouteOf("UnhookWindowsHookEx", &CountingUnhookWindowsHook, g_unhookWindowsHook),
        RouteOf("DestroyIcon", &CountingDestroyIcon, g_destroyIcon),
        RouteOf("DestroyCursor", &CountingDestroyCursor, g_destroyCursor),
    };
}

// Puts the counting function into the import slot and keeps the real one.
bool Reroute(ULONG_PTR& slot, const Route& route)
{
    // The import table is usually read-only once the program is loaded, so the slot is made
    // writable for the change and its former protection is put back afterwards. If that fails, the
    // slot keeps the real function. The real address has to be saved before the slot is
    // overwritten, since the slot is where it is read from.
    DWORD protection = 0;
    if (!VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection))
        return false;
    *route.real = reinterpret_cast<void*>(slot);
    slot = reinterpret_cast<ULONG_PTR>(route.counting);
    VirtualProtect(&slot, sizeof slot, protection, &protection);
    return true;
}

// The parent's process was checked by the caller, but a child window can belong to another
// process, so each one is checked again. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CountWindow(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
        ++*reinterpret_cast<size_t*>(count);
    return TRUE;
}

BOOL CALLBACK CountWindowAndDescendants(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // A window of another process is skipped along with its children.
    if (process != GetCurrentProcessId())
        return TRUE;
    ++*reinterpret_cast<size_t*>(count);
    // EnumChildWindows visits grandchildren and deeper windows by itself, so CountWindow must not
    // recurse, or they would be counted more than once.
    EnumChildWindows(window, CountWindow, count);
    return TRUE;
}

// SystemHandleInformation (16): one entry per open handle of every process.
constexpr ULONG kSystemHandleInformation = 16;
// The status returned when the buffer is too small. As a signed number it is negative like other
// failures, so it has to be told apart from them before the test for status < 0.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// Laid directly over the bytes the system writes, so the order and size of the fields decide where
// everything is read. With 8-byte pointers, object falls at offset 8 and an entry takes 24 bytes;
// with 4-byte pointers it takes 16.
struct HandleEntry {
    ULONG ownerProcess;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    void* object;
    ULONG access;
};

struct HandleTable {
    ULONG count;
    // Stands for count entries in a row; only the first is declared. With 8-byte pointers, padding
    // moves it to offset 8.
    HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG kind, void* buffer, ULONG size, ULONG* needed);

}  // namespace

// Returns the number of import slots routed. Call it once, before the objects of interest are
// made: a second call would find the counting functions in the slots and save them as the real
// ones, and each would then call itself without end.
size_t StartCountingOwnObjects()
{
    // The module handle of the executable is its load address, and the offsets in its headers are
    // relative to it.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return 0;
    const std::vector<Route> routes = Routes();
    size_t routed = 0;
    // The list of modules ends with a descriptor whose Name is zero, and each module's list of
    // functions with a zero entry.
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name;
         ++module) {
        // The loader overwrites the entries at FirstThunk with function addresses, so the names
        // are read from OriginalFirstThunk when the module has one. The two arrays run in
        // parallel: entry i of one names the function in slot i of the other.
        const DWORD namesAt = module->OriginalFirstThunk ? module->OriginalFirstThunk : module->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal holds a number where the others hold the offset of a name, so
            // it can't be followed to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* import = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Route& route : routes) {
                // Reroute runs only when the name matches, and a slot is counted only when it was
                // really changed.
                if (std::strcmp(reinterpret_cast<const char*>(import->Name), route.name) == 0 &&
                    Reroute(slots->u1.Function, route))
                    ++routed;
            }
        }
    }
    return routed;
}

OwnObjectCounts CountOwnObjects()
{
    OwnObjectCounts counts;
    // The conditional picks the total itself, not a copy, so the increment lands in counts.
    for (const auto& [object, kind] : g_live)
        ++(kind == ObjectKind::Gdi ? counts.gdi : counts.user);
    return counts;
}

size_t CountProcessWindows()
{
    size_t count = 0;
    EnumWindows(CountWindowAndDescendants, reinterpret_cast<LPARAM>(&count));
    // EnumWindows leaves out message-only windows. They are children of HWND_MESSAGE and are
    // walked one by one, each search resuming after the window found last.
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr))
        CountWindowAndDescendants(window, reinterpret_cast<LPARAM>(&count));
    return count;
}

size_t CountKernelHandles()
{
    // Looked up at run time in ntdll, which every Windows process has loaded. When the function is
    // missing or the query fails, the result is 0, so 0 means that no count was obtained.
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return 0;
    std::vector<uint8_t> buffer(64 * 1024);
    ULONG needed = 0;
    LONG status = kInfoLengthMismatch;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           kInfoLengthMismatch)
        buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
    if (status < 0)
        return 0;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    // The number of entries that fit in the buffer bounds the loop, whatever count says. With
    // 24-byte entries starting at offset 8, 65536 bytes hold 2730.
    const size_t room = (buffer.size() - offsetof(HandleTable, entries)) / sizeof(HandleEntry);
    const size_t entries = table->count < room ? table->count : room;
    size_t count = 0;
    for (size_t i = 0; i < entries; ++i)
        count += table->entries[i].ownerProcess == GetCurrentProcessId();
    return count;
}
