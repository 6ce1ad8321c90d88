/*
 * Builds, shows and tears down the program's stacked child-window screens, and supplies their
 * lists, row texts, dialogs and risk emphasis. A screen finds its ScreenStack through a window
 * property that OpenScreen sets after creating the window; the return command and the destroy
 * handling both read it, and the latter removes it. Row texts are written straight into the buffer
 * a list hands over, from tables or database bytes. The bold font and the risk labels are built on
 * first use and then shared by later calls.
 */
#include "screens/ScreenSupport.h"

#include "database/RecordLayout.h"
#include "platform/Handheld.h"
#include "protocol/Protocol.h"
#include "protocol/RiskScale.h"
#include "protocol/Windows1252.h"
#include "resources/resource.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr wchar_t kErrorCaption[] = L"Error";
constexpr wchar_t kRegisterFailedText[] = L"Unable to Register window class: %s.";
constexpr wchar_t kMenuBarFailedText[] = L"Couldn't create menu bar";
// The window property of a screen that names the stack it is on.
constexpr wchar_t kStackProperty[] = L"InteractScreenStack";

// Null until OpenScreen has set the property and again after ForgetScreen has removed it, so
// callers test the result.
ScreenStack* StackOf(HWND screen)
{
    return static_cast<ScreenStack*>(GetPropW(screen, kStackProperty));
}

// Registers a screen's window class unless registered already; on failure
// tells the user, in a box owned by owner.
bool RegisterScreenClass(const ScreenKind& kind, bool& registered, HWND owner)
{
    // The flag lives in the kind's ScreenWindows and must outlast the screen: registering the same
    // class name again would fail and be reported as an error.
    if (registered)
        return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = kind.procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kind.className;
    registered = RegisterClassW(&windowClass) != 0;
    if (!registered) {
        std::wstring text = kRegisterFailedText;
        text.replace(text.find(L"%s"), 2, kind.className);
        MessageBoxW(owner, text.c_str(), kErrorCaption, MB_OK);
    }
    return registered;
}

HWND CreateScreenWindow(const ScreenKind& kind, HWND parent)
{
    RECT client = {};
    GetClientRect(parent, &client);
    // For a child window the menu argument carries the identifier, by which GetDlgItem on the
    // parent finds the screen.
    return CreateWindowExW(0, kind.className, kind.className, WS_CHILD | WS_VISIBLE, client.left, client.top,
                           client.right - client.left, client.bottom - client.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kind.childId)), GetModuleHandleW(nullptr),
                           nullptr);
}

// The screen's menu bar with the shared button pictures; on failure tells the user.
HWND CreateScreenMenuBar(HWND screen, UINT resource)
{
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = screen;
    info.nToolBarId = resource;
    info.hInstRes = GetModuleHandleW(nullptr);
    if (!SHCreateMenuBar(&info)) {
        MessageBoxW(screen, kMenuBarFailedText, kErrorCaption, MB_OK);
        return nullptr;
    }
    CommandBar_AddBitmap(info.hwndMB, info.hInstRes, IDB_BUTTONS, BUTTON_IMAGE_COUNT, BUTTON_IMAGE_SIZE,
                         BUTTON_IMAGE_SIZE);
    return info.hwndMB;
}

void ShowScreen(HWND screen)
{
    // The parent's own controls are siblings of the new screen, so it must be raised above them to
    // cover them.
    BringWindowToTop(screen);
    ShowWindow(screen, SW_SHOW);
    UpdateWindow(screen);
}

}  // namespace

HWND OpenScreen(const ScreenKind& kind, HWND parent, ScreenStack& stack, ScreenWindows& windows,
                const std::function<void(HWND screen)>& fillScreen)
{
    if (!RegisterScreenClass(kind, windows.classRegistered, parent))
        return nullptr;
    HWND screen = CreateScreenWindow(kind, parent);
    if (!screen)
        return nullptr;
    windows.screen = screen;
    // Messages sent while the window was being created find no stack, since the property is set
    // only here.
    SetPropW(screen, kStackProperty, &stack);
    // Pushed without a bar before the controls and bar are made, so a failure further on leaves a
    // window that the stack can still close.
    stack.Push(screen, nullptr);
    fillScreen(screen);
    windows.menuBar = CreateScreenMenuBar(screen, kind.menuBar);
    // Null here does not mean that no window exists: the screen is already visible, on the stack
    // and recorded in windows.
    if (!windows.menuBar)
        return nullptr;
    stack.SetMenuBar(screen, windows.menuBar);
    ShowScreen(screen);
    return screen;
}

LRESULT OnReturnCommand(HWND screen, UINT, WPARAM, LPARAM)
{
    if (ScreenStack* stack = StackOf(screen))
        stack->Close(screen);
    return 0;
}

void ForgetScreen(HWND screen)
{
    // The stack is looked up through the property, so the property may go only after Forget has
    // run.
    if (ScreenStack* stack = StackOf(screen))
        stack->Forget(screen);
    RemovePropW(screen, kStackProperty);
}

RowList CreateRowList(HWND screen, const RECT& place, DWORD extendedStyle, const wchar_t* columnTitle)
{
    // Screens opened later cover the list as a sibling: it must not draw over them.
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPSIBLINGS | LVS_REPORT | LVS_SINGLESEL |
                                    LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
                                place.left, place.top, place.right - place.left, place.bottom - place.top, screen,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!list)
        return {};
    const LRESULT extended = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    // The styles already set are read first and merged, because this message replaces the whole
    // extended style.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | extendedStyle | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(columnTitle);
    // With a place 240 wide and a scroll bar of 13, the column is 227 wide and the info zone
    // starts at x = 214.
    column.cx = place.right - place.left - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    return {list, column.cx - GetSystemMetrics(SM_CXVSCROLL)};
}

void ShowFirstRow(HWND list)
{
    LVITEMW state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    // Making the row visible does not put it at the top, so the list is scrolled by the row's
    // remaining vertical offset.
    POINT position = {};
    SendMessageW(list, LVM_GETITEMPOSITION, 0, reinterpret_cast<LPARAM>(&position));
    SendMessageW(list, LVM_SCROLL, 0, position.y);
}

void CopyRowText(const wchar_t* text, wchar_t* buffer, int capacity)
{
    if (buffer && capacity > 0)
        lstrcpynW(buffer, text, capacity);
}

void WriteRowText(wchar_t* buffer, int capacity, const char* databaseText, std::wstring_view prefix,
                  std::wstring_view suffix)
{
    if (!buffer || capacity <= 0)
        return;
    // One place is kept for the terminating zero. With capacity 6, the text "Aspirin" becomes
    // "Aspir" and the suffix finds no room; length never exceeds room, so room - length cannot
    // wrap round.
    const size_t room = static_cast<size_t>(capacity) - 1;
    size_t length = 0;
    const auto append = [&](std::wstring_view part) {
        length += part.copy(buffer + length, room - length);
    };
    if (databaseText) {
        append(prefix);
        for (const char* byte = databaseText; *byte && length < room; ++byte)
            buffer[length++] = Windows1252Character(static_cast<uint8_t>(*byte));
        append(suffix);
    }
    buffer[length] = 0;
}

INT_PTR RunDialog(UINT dialogTemplate, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(dialogTemplate), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return -1;
    // Returns only once the dialog has ended, so parameter may point to the caller's local data.
    return DialogBoxIndirectParamW(instance, static_cast<const DLGTEMPLATE*>(bytes), owner, procedure, parameter);
}

// Callers share this one handle and must not delete it.
HFONT BoldSystemFont()
{
    static HFONT font = [] {
        LOGFONTW description = {};
        GetObjectW(GetStockObject(SYSTEM_FONT), sizeof description, &description);
        description.lfWeight = FW_BOLD;
        return CreateFontIndirectW(&description);
    }();
    return font;
}

const wchar_t* RiskLabel(uint32_t kind)
{
    // Made once from the scale's letters, so that a row's text needs no string of its own.
    using Label = std::array<wchar_t, 5>;
    // Static storage keeps the returned pointers valid after the call. The letter A fills a label
    // exactly: four characters and the zero. A code without a letter keeps its zeroed entry, which
    // reads as an empty string.
    static const std::array<Label, kHighestRiskCode + 1> labels = [] {
        std::array<Label, kHighestRiskCode + 1> made = {};
        for (uint32_t code = 0; code <= kHighestRiskCode; ++code)
            if (const char letter = RiskLetter(code))
                made[code] = {L' ', L'[', static_cast<wchar_t>(letter), L']', 0};
        return made;
    }();
    return kind <= kHighestRiskCode ? labels[kind].data() : L"";
}

LRESULT EmphasiseRisk(NMLVCUSTOMDRAW& draw, uint32_t risk)
{
    // Lower codes are more severe, so anything above kRiskA keeps the list's own font and colour.
    if (risk > kRiskA)
        return CDRF_DODEFAULT;
    if (IsSevereRisk(risk))
        draw.clrText = kSevereRiskColour;
    // The list draws the row with this font after the function has returned, so the font must
    // outlive the call; CDRF_NEWFONT tells the list that it was changed.
    SelectObject(draw.nmcd.hdc, BoldSystemFont());
    return CDRF_NEWFONT;
}
