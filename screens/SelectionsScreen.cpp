#include "screens/SelectionsScreen.h"

#include "platform/MessageMap.h"
#include "resources/resource.h"
#include "screens/AnalysisScreen.h"
#include "screens/ScreenSupport.h"

#include <commctrl.h>

namespace {

constexpr wchar_t kSelectionsClass[] = L"selections";

constexpr UINT kEmptyBoxImage = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kTickedBoxImage = INDEXTOSTATEIMAGEMASK(2);

// The one selections screen; the next opening replaces it.
struct SelectionsScreenState {
    ScreenWindows windows;
    ProgramState* program = nullptr;
    HWND list = nullptr;
    int infoZoneStart = 0;  // list client x from which a tap shows the item's name
};

SelectionsScreenState g_selections;

// Row i stands for the i-th selected item; rows past the selection stand for none.
bool IsSelectionRow(uint64_t row)
{
    return row < g_selections.program->selection.Count();
}

uint32_t ItemOfRow(uint64_t row)
{
    return g_selections.program->selection.ItemAt(static_cast<int64_t>(row));
}

// LVN_GETDISPINFOW: a selected item's name and ticked box, made when the list asks.
LRESULT OnGetDispInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
    const uint64_t row = static_cast<uint32_t>(item.iItem);
    const bool selected = IsSelectionRow(row);
    // A name that cannot be read shows as an empty row, never as the text of another.
    if (item.mask & LVIF_TEXT)
        WriteRowText(item.pszText, item.cchTextMax,
                     selected ? g_selections.program->View().ItemNameBytes(ItemOfRow(row)) : nullptr);
    if (item.mask & LVIF_IMAGE) {
        item.mask |= LVIF_STATE;
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = selected && g_selections.program->selection.Contains(ItemOfRow(row)) ? kTickedBoxImage
                                                                                           : kEmptyBoxImage;
    }
    return 0;
}

// NM_CUSTOMDRAW: items with an interaction in bold, the most severe ones red.
LRESULT OnCustomDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NMLVCUSTOMDRAW& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    const ItemRecord* record = draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && IsSelectionRow(draw.nmcd.dwItemSpec)
                                   ? g_selections.program->View().ItemRecordAt(ItemOfRow(draw.nmcd.dwItemSpec))
                                   : nullptr;
    if (!record)
        return DefWindowProcW(window, message, wParam, lParam);
    return EmphasiseRisk(draw, record->riskLevel);
}

// A cleared box: the item leaves the selection and its row the list; the
// last one leaves the screen.
void RemoveItemOfRow(HWND window, uint64_t row)
{
    SelectionSet& selection = g_selections.program->selection;
    selection.Remove(ItemOfRow(row));
    if (selection.Count() == 0) {
        // Posted: the list is still inside its own click while this runs.
        PostMessageW(window, WM_COMMAND, ID_RETURN, 0);
        return;
    }
    SendMessageW(g_selections.list, LVM_SETITEMCOUNT, selection.Count(), 0);
    InvalidateRect(g_selections.list, nullptr, TRUE);
    UpdateWindow(g_selections.list);
}

// NM_CLICK: by where the row was tapped, its check box or its info zone.
LRESULT OnTap(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const NMITEMACTIVATE& tap = *reinterpret_cast<NMITEMACTIVATE*>(lParam);
    const uint64_t row = static_cast<uint32_t>(tap.iItem);
    if (!IsSelectionRow(row))
        return DefWindowProcW(window, message, wParam, lParam);
    LVHITTESTINFO hit = {};
    hit.pt = tap.ptAction;
    SendMessageW(g_selections.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.flags == LVHT_ONITEMSTATEICON)
        RemoveItemOfRow(window, row);
    else if (tap.ptAction.x >= g_selections.infoZoneStart)
        ShowItemNameBox(window, g_selections.program->View(), ItemOfRow(row), L"");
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
    if (reinterpret_cast<NMHDR*>(lParam)->hwndFrom != g_selections.list)
        return DefWindowProcW(window, message, wParam, lParam);
    return DispatchNotifyMap(kNotifyMap, window, message, wParam, lParam);
}

// Analyze Selected Items: the results screen over this one, when there is a pair to analyse.
LRESULT OnAnalyzeSelected(HWND window, UINT, WPARAM, LPARAM)
{
    if (g_selections.program->selection.Count() < 2)
        MessageBoxW(window, kTooFewItemsText, kAnalysisCaption, MB_OK);
    else
        AnalyseSelectionOnScreen(window, *g_selections.program);
    return 0;
}

constexpr CommandMapEntry kCommandMap[] = {
    {ID_RETURN, OnReturnCommand},
    {ID_ANALYZE_SELECTED, OnAnalyzeSelected},
};

// WM_COMMAND: the return and analyse buttons; the caption button does nothing.
LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchCommandMap(kCommandMap, window, message, wParam, lParam);
}

// WM_DESTROY: the screen leaves the stack; its state stays until the next opening.
LRESULT OnDestroy(HWND window, UINT, WPARAM, LPARAM)
{
    ForgetScreen(window);
    return 0;
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_COMMAND, OnCommand},
    {WM_NOTIFY, OnNotify},
    {WM_DESTROY, OnDestroy},
    {WM_PAINT, DefaultProcessing},
};

LRESULT CALLBACK SelectionsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

}  // namespace

HWND OpenSelectionsScreen(HWND parent, ProgramState& program)
{
    constexpr ScreenKind kSelectionsScreen = {kSelectionsClass, SelectionsProc, IDR_SELECTIONS_MENU};
    g_selections.program = &program;
    return OpenScreen(kSelectionsScreen, parent, program.screens, g_selections.windows, [&program](HWND screen) {
        RECT client;
        GetClientRect(screen, &client);
        const RowList rows = CreateRowList(screen, client, LVS_EX_CHECKBOXES, L"");
        g_selections.list = rows.list;
        g_selections.infoZoneStart = rows.infoZoneStart;
        SendMessageW(rows.list, LVM_SETITEMCOUNT, program.selection.Count(), LVSICF_NOSCROLL);
        ShowFirstRow(rows.list);
    });
}
