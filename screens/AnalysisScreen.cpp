#include "screens/AnalysisScreen.h"

#include "analysis/InteractionAnalysis.h"
#include "analysis/Requester.h"
#include "database/InteractionDatabase.h"
#include "platform/MessageMap.h"
#include "resources/resource.h"
#include "screens/MonographScreen.h"
#include "screens/ScreenSupport.h"

#include <commctrl.h>

#include <string>

namespace {

constexpr wchar_t kAnalysisClass[] = L"analysis";
constexpr wchar_t kColumnTitle[] = L"Analysis Results";
constexpr wchar_t kIndent[] = L"   ";
constexpr wchar_t kNoInteractionsText[] = L"   No Interactions Identified";
constexpr wchar_t kNotCompletedText[] = L"The analysis could not be completed.";
constexpr wchar_t kItemNameCaption[] = L"Item Name";
constexpr wchar_t kGenericPart[] = L"\n\nGeneric Equivalent:\n";

// The one analysis screen; the next opening replaces it.
struct AnalysisScreenState {
    ScreenWindows windows;
    HWND list = nullptr;
    int infoZoneStart = 0;  // list client x from which a tap shows the item's name
    bool analysed = false;  // false: memory ran out, and the list says so instead of showing rows
};

AnalysisScreenState g_analysis;

bool IsInteraction(uint32_t kind)
{
    return kind <= kRiskA;
}

// The row the list asks about, when it is one of the result list's.
bool RowOf(int64_t index, ResultRow& row)
{
    return index >= 0 && index < RowCount() && RowAt(index, &row);
}

// Copies text into the control's buffer within its size.
void CopyText(const std::wstring& text, wchar_t* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return;
    const size_t length = text.size() < static_cast<size_t>(capacity) ? text.size() : static_cast<size_t>(capacity) - 1;
    text.copy(buffer, length);
    buffer[length] = 0;
}

// LVN_GETDISPINFOW: a row's text, made when the list draws it.
LRESULT OnGetDispInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
    if (!(item.mask & LVIF_TEXT))
        return 0;
    if (!g_analysis.analysed) {
        CopyText(kNotCompletedText, item.pszText, item.cchTextMax);
        return 0;
    }
    ResultRow row;
    if (!RowOf(item.iItem, row)) {
        CopyText(L"", item.pszText, item.cchTextMax);
        return 0;
    }
    if (row.kind != kRowHeader && row.kind >= kRowNoInteractions) {
        CopyText(kNoInteractionsText, item.pszText, item.cchTextMax);
        return 0;
    }
    const WideString name = ItemName(row.itemNumber);
    if (!name) {
        CopyText(L"", item.pszText, item.cchTextMax);
        return 0;
    }
    std::wstring text = row.kind == kRowHeader ? L"" : kIndent;
    text.append(name.get()).append(RiskLabel(row.kind));
    CopyText(text, item.pszText, item.cchTextMax);
    return 0;
}

// NM_CUSTOMDRAW: interaction rows bold, the most severe ones red.
LRESULT OnCustomDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NMLVCUSTOMDRAW& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    ResultRow row;
    if (!(draw.nmcd.dwDrawStage & CDDS_PREPAINT) || !RowOf(static_cast<int64_t>(draw.nmcd.dwItemSpec), row) || !IsInteraction(row.kind))
        return DefWindowProcW(window, message, wParam, lParam);
    return EmphasiseRisk(draw, row.kind);
}

// NM_CLICK: an interaction opens its monograph; the info zone shows the item's name.
LRESULT OnClick(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const NMITEMACTIVATE& click = *reinterpret_cast<NMITEMACTIVATE*>(lParam);
    ResultRow row;
    if (click.iItem < 0 || !RowOf(click.iItem, row))
        return DefWindowProcW(window, message, wParam, lParam);
    if (click.ptAction.x < g_analysis.infoZoneStart) {
        if (IsInteraction(row.kind))
            OpenMonographScreen(window, row.monographNumber);
    } else if (IsInteraction(row.kind) || row.kind == kRowHeader) {
        ShowItemNameBox(window, row.itemNumber, RiskLabel(row.kind).c_str());
    }
    return 0;
}

constexpr NotifyMapEntry kNotifyMap[] = {
    {LVN_GETDISPINFOW, OnGetDispInfo},
    {NM_CUSTOMDRAW, OnCustomDraw},
    {NM_CLICK, OnClick},
};

LRESULT OnNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (reinterpret_cast<NMHDR*>(lParam)->hwndFrom != g_analysis.list)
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

// WM_DESTROY: empty the result list, and answer the program that asked for the analysis.
LRESULT OnDestroy(HWND window, UINT, WPARAM, LPARAM)
{
    // An older screen destroyed late leaves the rows of the newer one alone.
    if (window == g_analysis.windows.screen)
        ClearResults();
    SendOwedAnalysisReturn();
    return 0;
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_COMMAND, OnCommand},
    {WM_NOTIFY, OnNotify},
    {WM_DESTROY, OnDestroy},
    {WM_PAINT, DefaultProcessing},
};

LRESULT CALLBACK AnalysisProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

}  // namespace

HWND OpenAnalysisScreen(HWND parent)
{
    constexpr ScreenKind kAnalysisScreen = {kAnalysisClass, AnalysisProc, IDR_ANALYSIS_MENU};
    return OpenScreen(kAnalysisScreen, parent, g_analysis.windows, [](HWND screen) {
        RECT client;
        GetClientRect(screen, &client);
        const RowList rows = CreateRowList(screen, client, 0, kColumnTitle);
        g_analysis.list = rows.list;
        g_analysis.infoZoneStart = rows.infoZoneStart;
        g_analysis.analysed = RunAnalysis();
        SendMessageW(g_analysis.list, LVM_SETITEMCOUNT, g_analysis.analysed ? RowCount() : 1, LVSICF_NOSCROLL);
        ShowFirstRow(g_analysis.list);
    });
}

void ShowItemNameBox(HWND owner, uint32_t item, const wchar_t* label)
{
    const WideString name = ItemName(item);
    if (!name)
        return;
    std::wstring text = name.get();
    text.append(label ? label : L"");
    uint32_t generic = 0;
    if (FindGenericEquivalent(item, &generic)) {
        if (const WideString genericName = ItemName(generic))
            text.append(kGenericPart).append(genericName.get());
    }
    MessageBoxW(owner, text.c_str(), kItemNameCaption, MB_OK);
}
