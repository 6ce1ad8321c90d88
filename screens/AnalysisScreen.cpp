#include "screens/AnalysisScreen.h"

#include "database/InteractionDatabase.h"
#include "platform/MessageMap.h"
#include "resources/resource.h"
#include "screens/MonographScreen.h"
#include "screens/ScreenSupport.h"

#include <commctrl.h>

#include <string>
#include <vector>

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
    ProgramState* program = nullptr;
    HWND list = nullptr;
    int infoZoneStart = 0;  // list client x from which a tap shows the item's name
    bool analysed = false;  // false: memory ran out, and the list says so instead of showing rows
};

AnalysisScreenState g_analysis;

bool IsInteraction(uint32_t kind)
{
    return kind <= kRiskA;
}

// The row the list asks about, when it is one of the results'.
bool RowOf(int64_t index, ResultRow& row)
{
    const std::vector<ResultRow>& results = g_analysis.program->results;
    if (index < 0 || index >= static_cast<int64_t>(results.size()))
        return false;
    row = results[static_cast<size_t>(index)];
    return true;
}

// LVN_GETDISPINFOW: a row's text, made when the list draws it.
LRESULT OnGetDispInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
    if (!(item.mask & LVIF_TEXT))
        return 0;
    if (!g_analysis.analysed) {
        CopyRowText(kNotCompletedText, item.pszText, item.cchTextMax);
        return 0;
    }
    ResultRow row;
    if (!RowOf(item.iItem, row)) {
        CopyRowText(L"", item.pszText, item.cchTextMax);
        return 0;
    }
    if (row.kind != kRowHeader && row.kind >= kRowNoInteractions) {
        CopyRowText(kNoInteractionsText, item.pszText, item.cchTextMax);
        return 0;
    }
    // A name that cannot be read shows as an empty row, never as the text of another.
    WriteRowText(item.pszText, item.cchTextMax, g_analysis.program->View().ItemNameBytes(row.itemNumber),
                 row.kind == kRowHeader ? L"" : kIndent, RiskLabel(row.kind));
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
            OpenMonographScreen(window, *g_analysis.program, row.monographNumber);
    } else if (IsInteraction(row.kind) || row.kind == kRowHeader) {
        ShowItemNameBox(window, g_analysis.program->View(), row.itemNumber, RiskLabel(row.kind));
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

// WM_DESTROY: the results go with the screen, which leaves the stack.
LRESULT OnDestroy(HWND window, UINT, WPARAM, LPARAM)
{
    // An older screen destroyed late leaves the rows of the newer one alone.
    if (window == g_analysis.windows.screen)
        ClearResults(*g_analysis.program);
    ForgetScreen(window);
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

HWND OpenAnalysisScreen(HWND parent, ProgramState& program, bool analysed)
{
    constexpr ScreenKind kAnalysisScreen = {kAnalysisClass, AnalysisProc, IDR_ANALYSIS_MENU};
    g_analysis.program = &program;
    return OpenScreen(kAnalysisScreen, parent, program.screens, g_analysis.windows, [&program, analysed](HWND screen) {
        RECT client;
        GetClientRect(screen, &client);
        const RowList rows = CreateRowList(screen, client, 0, kColumnTitle);
        g_analysis.list = rows.list;
        g_analysis.infoZoneStart = rows.infoZoneStart;
        g_analysis.analysed = analysed;
        const size_t count = analysed ? program.results.size() : 1;
        SendMessageW(g_analysis.list, LVM_SETITEMCOUNT, count, LVSICF_NOSCROLL);
        ShowFirstRow(g_analysis.list);
    });
}

HWND AnalyseSelectionOnScreen(HWND parent, ProgramState& program)
{
    const bool analysed = RunAnalysis(program);
    return OpenAnalysisScreen(parent, program, analysed);
}

void ShowItemNameBox(HWND owner, const DatabaseView& view, uint32_t item, const wchar_t* label)
{
    const WideString name = ItemName(view, item);
    if (!name)
        return;
    std::wstring text = name.get();
    text.append(label ? label : L"");
    uint32_t generic = 0;
    if (view.FindGenericEquivalent(item, &generic)) {
        if (const WideString genericName = ItemName(view, generic))
            text.append(kGenericPart).append(genericName.get());
    }
    MessageBoxW(owner, text.c_str(), kItemNameCaption, MB_OK);
}
