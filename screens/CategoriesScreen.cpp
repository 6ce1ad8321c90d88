#include "screens/CategoriesScreen.h"

#include "analysis/InteractionAnalysis.h"
#include "database/InteractionDatabase.h"
#include "platform/MessageMap.h"
#include "resources/resource.h"
#include "screens/MonographScreen.h"
#include "screens/ScreenSupport.h"

#include <commctrl.h>

#include <string>

namespace {

constexpr wchar_t kCategoriesClass[] = L"lookup";
constexpr wchar_t kColumnTitle[] = L"Interacting Category";
constexpr wchar_t kNoInteractionsText[] = L"No interactions identified";
constexpr wchar_t kNoInteractionsCaption[] = L"Interacting Categories";
constexpr wchar_t kCategoryNameCaption[] = L"Category Name";
constexpr int kHeadingMargin = 5;

// The one categories screen; the next opening replaces it.
struct CategoriesScreenState {
    ScreenWindows windows;
    ProgramState* program = nullptr;
    HWND heading = nullptr;
    HWND list = nullptr;
    WideString itemName;  // shown in the heading, released with the screen
    int infoZoneStart = 0;  // list client x from which a tap shows the category's name
    // The item's interactions, one row each: partner category, monograph, risk code.
    EntryList rows;
};

CategoriesScreenState g_categories;

// The row the list asks about, when it is one of the item's interactions.
bool RowOf(uint64_t index, EntryTriple& row)
{
    if (index >= g_categories.rows.Count())
        return false;
    g_categories.rows.EntryAt(static_cast<int64_t>(index), &row);
    return true;
}

// A row's text for the category's name box: the category's name and the
// interaction's risk label; empty when the name cannot be made.
std::wstring RowText(const EntryTriple& row)
{
    const WideString name = CategoryName(g_categories.program->View(), row.a);
    return name ? name.get() + std::wstring(RiskLabel(row.c)) : std::wstring();
}

// LVN_GETDISPINFOW: a row's text, made when the list draws it.
LRESULT OnGetDispInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
    if (!(item.mask & LVIF_TEXT))
        return 0;
    EntryTriple row;
    // A name that cannot be read shows as an empty row, never as the text of another.
    const bool inList = RowOf(static_cast<uint32_t>(item.iItem), row);
    WriteRowText(item.pszText, item.cchTextMax, inList ? g_categories.program->View().CategoryNameBytes(row.a) : nullptr,
                 {}, inList ? RiskLabel(row.c) : L"");
    return 0;
}

// NM_CUSTOMDRAW: every rated interaction in bold, the most severe ones red.
LRESULT OnCustomDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NMLVCUSTOMDRAW& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    EntryTriple row;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT || !RowOf(draw.nmcd.dwItemSpec, row))
        return DefWindowProcW(window, message, wParam, lParam);
    return EmphasiseRisk(draw, row.c);
}

// NM_CLICK: a row opens its monograph; the info zone shows the category's name.
LRESULT OnTap(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const NMITEMACTIVATE& tap = *reinterpret_cast<NMITEMACTIVATE*>(lParam);
    EntryTriple row;
    if (!RowOf(static_cast<uint32_t>(tap.iItem), row))
        return DefWindowProcW(window, message, wParam, lParam);
    if (tap.ptAction.x < g_categories.infoZoneStart) {
        OpenMonographScreen(window, *g_categories.program, row.b);
        return 0;
    }
    const std::wstring text = RowText(row);
    if (!text.empty())
        MessageBoxW(window, text.c_str(), kCategoryNameCaption, MB_OK);
    return 0;
}

constexpr NotifyMapEntry kNotifyMap[] = {
    {LVN_GETDISPINFOW, OnGetDispInfo},
    {NM_CUSTOMDRAW, OnCustomDraw},
    {NM_CLICK, OnTap},
};

// WM_NOTIFY: the list's notifications.
LRESULT OnNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (reinterpret_cast<NMHDR*>(lParam)->hwndFrom != g_categories.list)
        return DefWindowProcW(window, message, wParam, lParam);
    return DispatchNotifyMap(kNotifyMap, window, message, wParam, lParam);
}

constexpr CommandMapEntry kCommandMap[] = {
    {ID_RETURN, OnReturnCommand},
};

// WM_COMMAND: the return button closes the screen; other commands do nothing.
LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchCommandMap(kCommandMap, window, message, wParam, lParam);
}

// WM_DESTROY: the rows and the item's name go with the screen, which leaves the stack.
LRESULT OnDestroy(HWND window, UINT, WPARAM, LPARAM)
{
    ForgetScreen(window);
    if (window == g_categories.windows.screen) {
        g_categories.rows = EntryList();
        g_categories.itemName.reset();
    }
    return 0;
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_COMMAND, OnCommand},
    {WM_NOTIFY, OnNotify},
    {WM_DESTROY, OnDestroy},
    {WM_PAINT, DefaultProcessing},
    {WM_CTLCOLORSTATIC, DefaultProcessing},
};

LRESULT CALLBACK CategoriesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

// The read-only line with the item's name, one caption high, over the list.
HWND CreateHeading(HWND screen, const RECT& client, int height, uint32_t item)
{
    HWND heading = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | ES_READONLY, 0, 0,
                                   client.right, height, screen, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(heading, EM_SETMARGINS, EC_USEFONTINFO, MAKELPARAM(kHeadingMargin, kHeadingMargin));
    g_categories.itemName = ItemName(g_categories.program->View(), item);
    if (g_categories.itemName)
        SetWindowTextW(heading, g_categories.itemName.get());
    return heading;
}

void FillScreen(HWND screen, uint32_t item)
{
    RECT client;
    GetClientRect(screen, &client);
    const int headingHeight = GetSystemMetrics(SM_CYCAPTION);
    g_categories.heading = CreateHeading(screen, client, headingHeight, item);
    RECT below = client;
    below.top = headingHeight;
    const RowList rows = CreateRowList(screen, below, 0, kColumnTitle);
    g_categories.list = rows.list;
    g_categories.infoZoneStart = rows.infoZoneStart;
    SendMessageW(rows.list, LVM_SETITEMCOUNT, g_categories.rows.Count(), LVSICF_NOSCROLL);
    ShowFirstRow(rows.list);
}

}  // namespace

HWND OpenCategoriesScreen(HWND parent, ProgramState& program, uint32_t item)
{
    g_categories.program = &program;
    g_categories.rows.Clear();
    GatherItemInteractions(program.View(), item, nullptr, g_categories.rows);
    if (g_categories.rows.Count() == 0) {
        MessageBoxW(parent, kNoInteractionsText, kNoInteractionsCaption, MB_OK);
        return nullptr;
    }
    constexpr ScreenKind kCategoriesScreen = {kCategoriesClass, CategoriesProc, IDR_LOOKUP_MENU};
    g_categories.windows.screen = nullptr;
    HWND screen = OpenScreen(kCategoriesScreen, parent, program.screens, g_categories.windows,
                             [item](HWND opened) { FillScreen(opened, item); });
    // Without a screen window nothing will release the rows when it goes.
    if (!g_categories.windows.screen)
        g_categories.rows = EntryList();
    return screen;
}
