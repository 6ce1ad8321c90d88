// Menu bars: a toolbar in a window of its own along the bottom of the device
// screen, built from a menu bar resource (MenuBarResource.h). Buttons send
// WM_COMMAND to the screen the bar belongs to; a drop-down button sends
// WM_INITMENUPOPUP to it first, then opens its pop-up menu (made anew from the
// menu resource when the screen destroyed it). The images come from a strip of
// square images whose background, kStripBackground, is drawn as the button
// face; they are scaled with the display's dots per inch, as the text is, so
// that a button keeps its size on the device screen.
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"
#include "platform/MenuBarResource.h"
#include "platform/MessageMap.h"

#include <new>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kMenuBarClass[] = L"MenuBar";
constexpr UINT_PTR kToolbarId = 1;
// The background of a button strip, drawn as the button face.
constexpr COLORREF kStripBackground = RGB(192, 192, 192);
// Space around a button's picture and text, in logical device pixels.
constexpr int kButtonPaddingX = 6;
constexpr int kButtonPaddingY = 2;

// What a menu bar window keeps: its screen, its toolbar and its pop-up menus.
struct MenuBar {
    HWND screen = nullptr;
    HWND toolbar = nullptr;
    HINSTANCE instance = nullptr;
    uint16_t menuId = 0;  // the menu resource the pop-ups come from
    HMENU menu = nullptr;
    HIMAGELIST images = nullptr;
    std::vector<MenuBarButton> buttons;
    std::vector<std::wstring> captions;  // the toolbar keeps pointers to these
};

MenuBar* BarOf(HWND window)
{
    return reinterpret_cast<MenuBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

const MenuBarButton* ButtonOf(const MenuBar& bar, UINT command)
{
    for (const MenuBarButton& button : bar.buttons)
        if (button.command == command)
            return &button;
    return nullptr;
}

// The bar that the resource describes, read within its size; none when it is
// missing or malformed.
std::optional<MenuBarResource> LoadMenuBarResource(HINSTANCE instance, UINT id)
{
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RT_MENUBAR_NAME);
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const uint8_t* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes)
        return std::nullopt;
    return ReadMenuBarResource({bytes, SizeofResource(instance, found)});
}

// The button's pop-up. A screen destroys one that would open empty; it is
// made anew from the menu resource, so that the button opens it again once the
// screen has something to show.
HMENU PopupOf(MenuBar& bar, const MenuBarButton& button)
{
    HMENU popup = GetSubMenu(bar.menu, button.dropDown);
    if (!popup || IsMenu(popup))
        return popup;
    HMENU fresh = LoadMenuW(bar.instance, MAKEINTRESOURCEW(bar.menuId));
    if (!fresh)
        return nullptr;
    // The dead pop-up's entry goes first, so that destroying the old menu
    // never touches its handle.
    RemoveMenu(bar.menu, button.dropDown, MF_BYPOSITION);
    DestroyMenu(bar.menu);
    bar.menu = fresh;
    return GetSubMenu(bar.menu, button.dropDown);
}

// Opens the pop-up of the pressed button, once its screen has been told.
void DropDown(HWND window, MenuBar& bar, const NMTOOLBARW& notice)
{
    const MenuBarButton* button = ButtonOf(bar, notice.iItem);
    const bool dropsDown = button && bar.menu && button->dropDown != MENUBAR_NO_DROPDOWN;
    HMENU popup = dropsDown ? PopupOf(bar, *button) : nullptr;
    if (!popup)
        return;
    SendMessageW(bar.screen, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(button->command, 0));
    // The screen may have emptied or destroyed the menu while filling it.
    if (!IsMenu(popup) || GetMenuItemCount(popup) <= 0)
        return;
    RECT place = notice.rcButton;
    MapWindowPoints(bar.toolbar, nullptr, reinterpret_cast<POINT*>(&place), 2);
    const UINT command = TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                          place.left, place.top, window, nullptr);
    if (command)
        SendMessageW(bar.screen, WM_COMMAND, MAKEWPARAM(command, 0), reinterpret_cast<LPARAM>(window));
}

// TBN_DROPDOWN: the button's pop-up, announced to the screen, then opened.
LRESULT OnDropDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MenuBar* bar = BarOf(window);
    if (!bar)
        return DefWindowProcW(window, message, wParam, lParam);
    DropDown(window, *bar, *reinterpret_cast<const NMTOOLBARW*>(lParam));
    return TBDDRET_DEFAULT;
}

// TTN_GETDISPINFOW: a button's tooltip, from the string table.
LRESULT OnGetTooltip(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const MenuBar* bar = BarOf(window);
    if (!bar)
        return DefWindowProcW(window, message, wParam, lParam);
    NMTTDISPINFOW* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    const MenuBarButton* button = ButtonOf(*bar, static_cast<UINT>(tip->hdr.idFrom));
    tip->szText[0] = 0;
    if (button && button->tooltipString)
        LoadStringW(bar->instance, button->tooltipString, tip->szText, static_cast<int>(std::size(tip->szText)));
    tip->lpszText = tip->szText;
    return 0;
}

constexpr NotifyMapEntry kNotifyMap[] = {
    {TBN_DROPDOWN, OnDropDown},
    {TTN_GETDISPINFOW, OnGetTooltip},
};

// WM_NOTIFY: the toolbar's and its tooltips' notifications.
LRESULT OnNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchNotifyMap(kNotifyMap, window, message, wParam, lParam);
}

// WM_COMMAND: a button's command goes to the bar's screen.
LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const MenuBar* bar = BarOf(window);
    if (!bar || reinterpret_cast<HWND>(lParam) != bar->toolbar)
        return DefWindowProcW(window, message, wParam, lParam);
    return SendMessageW(bar->screen, WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), reinterpret_cast<LPARAM>(window));
}

// WM_MOUSEACTIVATE: a tap on the bar leaves the screen active.
LRESULT OnMouseActivate(HWND, UINT, WPARAM, LPARAM)
{
    return MA_NOACTIVATE;
}

// WM_NCDESTROY: the bar's menu, images and record go with its window.
LRESULT OnNcDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (MenuBar* bar = BarOf(window)) {
        if (bar->menu)
            DestroyMenu(bar->menu);
        if (bar->images)
            ImageList_Destroy(bar->images);
        delete bar;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_COMMAND, OnCommand},
    {WM_NOTIFY, OnNotify},
    {WM_MOUSEACTIVATE, OnMouseActivate},
    {WM_NCDESTROY, OnNcDestroy},
};

LRESULT CALLBACK MenuBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

bool RegisterMenuBarClass(HINSTANCE instance)
{
    const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW windowClass = {};
    if (GetClassInfoW(instance, kMenuBarClass, &windowClass))
        return true;
    windowClass.lpfnWndProc = MenuBarProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kMenuBarClass;
    return RegisterClassW(&windowClass) != 0;
}

void AddButtons(MenuBar& bar)
{
    std::vector<TBBUTTON> buttons(bar.buttons.size());
    bar.captions.resize(bar.buttons.size());
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const MenuBarButton& source = bar.buttons[i];
        TBBUTTON& button = buttons[i];
        button.iBitmap = source.image == MENUBAR_NO_IMAGE ? I_IMAGENONE : source.image;
        button.idCommand = source.command;
        button.fsState = (source.flags & MENUBAR_ENABLED) ? TBSTATE_ENABLED : 0;
        button.fsStyle = BTNS_BUTTON | ((source.flags & MENUBAR_AUTOSIZE) ? BTNS_AUTOSIZE : 0) |
                         (source.dropDown != MENUBAR_NO_DROPDOWN ? BTNS_WHOLEDROPDOWN : 0);
        button.iString = -1;
        if (source.captionString) {
            const wchar_t* text = nullptr;
            const int length = LoadStringW(bar.instance, source.captionString, reinterpret_cast<wchar_t*>(&text), 0);
            bar.captions[i].assign(text ? text : L"", length > 0 ? length : 0);
            button.fsStyle |= BTNS_SHOWTEXT;
            button.iString = reinterpret_cast<INT_PTR>(bar.captions[i].c_str());
        }
    }
    SendMessageW(bar.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar.toolbar, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
}

// The strip's images, each stretched from imageWidth x imageHeight to its size
// at the display's dots per inch, the background masked; none when the strip
// is missing or not imageHeight high.
HIMAGELIST LoadScaledStrip(HINSTANCE instance, int bitmapId, int imageWidth, int imageHeight)
{
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP size = {};
    if (!strip || !GetObjectW(strip, sizeof size, &size) || size.bmHeight != imageHeight || size.bmWidth < imageWidth) {
        if (strip)
            DeleteObject(strip);
        return nullptr;
    }
    const int count = size.bmWidth / imageWidth;
    const int width = DeviceScaled(imageWidth);
    const int height = DeviceScaled(imageHeight);

    HDC display = GetDC(nullptr);
    HBITMAP scaled = CreateCompatibleBitmap(display, count * width, height);
    HDC source = CreateCompatibleDC(display);
    HDC target = CreateCompatibleDC(display);
    ReleaseDC(nullptr, display);
    HGDIOBJ previousSource = SelectObject(source, strip);
    HGDIOBJ previousTarget = SelectObject(target, scaled);
    // Whole pixels repeated, no blending: the background stays one colour for the mask.
    SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, 0, 0, count * width, height, source, 0, 0, count * imageWidth, imageHeight, SRCCOPY);
    SelectObject(source, previousSource);
    SelectObject(target, previousTarget);
    DeleteDC(source);
    DeleteDC(target);
    DeleteObject(strip);

    HIMAGELIST images = scaled ? ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, count, 0) : nullptr;
    if (images && ImageList_AddMasked(images, scaled, kStripBackground) < 0) {
        ImageList_Destroy(images);
        images = nullptr;
    }
    if (scaled)
        DeleteObject(scaled);
    return images;
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info)
{
    if (!info || info->cbSize != sizeof(SHMENUBARINFO) || !IsWindow(info->hwndParent))
        return FALSE;
    info->hwndMB = nullptr;
    MenuBar* bar = new (std::nothrow) MenuBar;
    if (!bar)
        return FALSE;
    bar->screen = info->hwndParent;
    bar->instance = info->hInstRes;
    std::optional<MenuBarResource> resource = LoadMenuBarResource(info->hInstRes, info->nToolBarId);
    if (!resource || !RegisterMenuBarClass(info->hInstRes)) {
        delete bar;
        return FALSE;
    }
    bar->buttons = std::move(resource->buttons);
    bar->menuId = resource->menu;
    bar->menu = resource->menu ? LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(resource->menu)) : nullptr;

    // Owned by the main window, so that it stays above it and goes with it.
    const RECT place = MenuBarRect();
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuBarClass, L"", WS_POPUP | WS_CLIPCHILDREN,
                                  place.left, place.top, place.right - place.left, place.bottom - place.top,
                                  GetAncestor(info->hwndParent, GA_ROOT), nullptr, info->hInstRes, nullptr);
    if (!window) {
        if (bar->menu)
            DestroyMenu(bar->menu);
        delete bar;
        return FALSE;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));

    bar->toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                                   WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS |
                                       CCS_NORESIZE | CCS_NODIVIDER | CCS_NOPARENTALIGN,
                                   0, 0, place.right - place.left, place.bottom - place.top, window,
                                   reinterpret_cast<HMENU>(kToolbarId), info->hInstRes, nullptr);
    if (!bar->toolbar) {
        DestroyWindow(window);
        return FALSE;
    }
    SendMessageW(bar->toolbar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS);
    SendMessageW(bar->toolbar, TB_SETPADDING, 0, MAKELPARAM(DeviceScaled(kButtonPaddingX), DeviceScaled(kButtonPaddingY)));
    AddButtons(*bar);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    info->hwndMB = window;
    return TRUE;
}

int CommandBar_AddBitmap(HWND menuBar, HINSTANCE instance, int bitmapId, int imageCount, int imageWidth, int imageHeight)
{
    MenuBar* bar = IsWindow(menuBar) ? BarOf(menuBar) : nullptr;
    if (!bar || bar->images || imageCount <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return -1;
    bar->images = LoadScaledStrip(instance, bitmapId, imageWidth, imageHeight);
    if (!bar->images || ImageList_GetImageCount(bar->images) < imageCount)
        return -1;
    SendMessageW(bar->toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(bar->images));
    SendMessageW(bar->toolbar, TB_AUTOSIZE, 0, 0);
    InvalidateRect(bar->toolbar, nullptr, TRUE);
    return 0;
}
