#include "screens/IndexScreen.h"

#include "companions/Companions.h"
#include "companions/InstalledTitles.h"
#include "database/InteractionDatabase.h"
#include "platform/Handheld.h"
#include "platform/MessageMap.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/AboutBox.h"
#include "screens/AnalysisScreen.h"
#include "screens/CategoriesScreen.h"
#include "screens/RememberedSelection.h"
#include "screens/ScreenSupport.h"
#include "screens/SelectionsScreen.h"

#include <commctrl.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kIndexClass[] = L"index";
constexpr wchar_t kNoSelectionText[] = L"No Items Selected";
constexpr wchar_t kSelectionsCaption[] = L"Selections";
constexpr wchar_t kSearchAnalyzeText[] = L"Search Quendra Analyze";
constexpr wchar_t kSearchReaderText[] = L"Search Quendra Reader";
constexpr wchar_t kInstallCaption[] = L"Install Quendra Programs";
constexpr wchar_t kInstallText[] =
    L"Orvi-Interact integrates with all Quendra Handlor databases.\n\n"
    L"To purchase programs visit https://www.quendra.example or download trials at "
    L"https://www.quendra.example/trials.";

// Displays of more dots per inch than this take the larger find picture.
constexpr int kStandardDpi = 96;

constexpr DWORD kInputPanelUp = SIPF_ON | SIPF_DOCKED;
constexpr DWORD kInputPanelDown = SIPF_DOCKED;

constexpr UINT kEmptyBoxImage = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kTickedBoxImage = INDEXTOSTATEIMAGEMASK(2);

// The one index screen, made at start-up and kept for the run.
struct IndexScreenState {
    ScreenWindows windows;
    ProgramState* program = nullptr;
    HWND list = nullptr;
    HWND searchBox = nullptr;
    HWND findPicture = nullptr;
    int infoZoneStart = 0;  // list client x from which a tap shows the item's name
    // Set when the remembered values were restored, cleared when they are
    // stored: they are stored once for each restore, so that the store at the
    // session's end is not overwritten by the one at the window's destruction,
    // and a session that ends before the index screen was made leaves them alone.
    bool storePending = false;
};

IndexScreenState g_index;

// The search box text as last read on a change.
wchar_t g_searchBuffer[kSearchLimit + 1];

// Where a control lies in the screen's client area.
struct Place {
    int x, y, width, height;
};

struct ControlPlaces {
    Place list;
    Place findPicture;
    Place searchBox;
};

// The list over the client area, and under it a line one caption high: the
// find picture, one small icon wide, and the search box beside it.
ControlPlaces PlacesIn(HWND screen)
{
    RECT client;
    GetClientRect(screen, &client);
    const int line = GetSystemMetrics(SM_CYCAPTION);
    const int picture = GetSystemMetrics(SM_CXSMICON);
    const int width = client.right - client.left;
    const int lineTop = client.bottom - line - client.top;
    return {{client.left, client.top, width, client.bottom - client.top - line},
            {client.left, lineTop, picture, line},
            {client.left + picture, lineTop, width - picture, line}};
}

// Screens opened later cover the controls as siblings: the controls must not
// draw over them.
HWND CreateControl(const wchar_t* className, const wchar_t* text, DWORD style, const Place& place, HWND screen,
                   int identifier)
{
    return CreateWindowExW(0, className, text, style | WS_CLIPSIBLINGS, place.x, place.y, place.width, place.height, screen,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(identifier)), GetModuleHandleW(nullptr),
                           nullptr);
}

void MoveControl(HWND control, const Place& place)
{
    SetWindowPos(control, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER);
}

// The list can hold more rows than the database has items (after the database
// was closed): only rows below ItemCount stand for an item.
bool IsIndexRow(uint64_t row)
{
    return row < g_index.program->View().ItemCount();
}

bool IsIndexRow(int row)
{
    return IsIndexRow(static_cast<uint64_t>(static_cast<uint32_t>(row)));
}

void SetFocusedAndSelected(HWND list, uint32_t row)
{
    LVITEMW state = {};
    state.stateMask = state.state = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
}

// Wine's list view, told to select a row while another one is selected,
// takes time that grows with the row's number to clear the other one (about
// 0.2 s at row 23,000); told to clear that one first, it takes next to nothing.
void DeselectOtherRow(HWND list, uint32_t row)
{
    const int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    if (selected < 0 || static_cast<uint32_t>(selected) == row)
        return;
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, selected, reinterpret_cast<LPARAM>(&state));
}

// Scrolls the list so that row is the top row, as far as the list scrolls: a
// report's rows have positions whether shown or not, so one scroll does it.
void ScrollToTop(HWND list, uint32_t row)
{
    POINT position = {};
    SendMessageW(list, LVM_GETITEMPOSITION, row, reinterpret_cast<LPARAM>(&position));
    SendMessageW(list, LVM_SCROLL, 0, position.y);
}

void EmptySearchBox()
{
    SetWindowTextW(g_index.searchBox, L"");
}

// EN_CHANGE: the list follows what the user types. A text the program set
// moves it only when there is one, so that emptying the box after a tap
// leaves the list where the tap put it.
void RunSearchStep()
{
    SendMessageW(g_index.searchBox, WM_GETTEXT, std::size(g_searchBuffer), reinterpret_cast<LPARAM>(g_searchBuffer));
    if (GetFocus() == g_index.searchBox || g_searchBuffer[0])
        PositionListOnText(g_searchBuffer);
}

// The search box's notifications, by code.
LRESULT OnSearchBoxNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (HIWORD(wParam)) {
    case EN_SETFOCUS:
        SipShowIM(kInputPanelUp);
        return 0;
    case EN_KILLFOCUS:
        SipShowIM(kInputPanelDown);
        return 0;
    case EN_CHANGE:
        RunSearchStep();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Clear Selected Items: every box emptied.
LRESULT OnClearSelected(HWND, UINT, WPARAM, LPARAM)
{
    SelectionSet& selection = g_index.program->selection;
    if (selection.Count() > 0) {
        selection.Clear();
        InvalidateRect(g_index.list, nullptr, TRUE);
        UpdateWindow(g_index.list);
    }
    return 0;
}

// Show Selected Items: the selections screen, when something is ticked.
LRESULT OnShowSelected(HWND window, UINT, WPARAM, LPARAM)
{
    if (g_index.program->selection.Count() == 0) {
        MessageBoxW(window, kNoSelectionText, kSelectionsCaption, MB_OK);
        return 0;
    }
    SipShowIM(kInputPanelDown);
    OpenSelectionsScreen(window, *g_index.program);
    return 0;
}

// Analyze Selected Items: the results screen, when there is a pair to analyse.
LRESULT OnAnalyzeSelected(HWND window, UINT, WPARAM, LPARAM)
{
    if (g_index.program->selection.Count() < 2) {
        MessageBoxW(window, kTooFewItemsText, kAnalysisCaption, MB_OK);
        return 0;
    }
    SipShowIM(kInputPanelDown);
    AnalyseSelectionOnScreen(window, *g_index.program);
    return 0;
}

// About: the About dialog, run from its template.
LRESULT OnAbout(HWND window, UINT, WPARAM, LPARAM)
{
    RunDialog(IDD_ABOUT, window, ShowAboutBox, g_index.program->View().DatabaseUpdateDay());
    return 0;
}

constexpr CommandMapEntry kCommandMap[] = {
    {ID_CLEAR_SELECTED, OnClearSelected},
    {ID_SHOW_SELECTED, OnShowSelected},
    {ID_ANALYZE_SELECTED, OnAnalyzeSelected},
    {IDC_SEARCH_BOX, OnSearchBoxNotification},
    {ID_ABOUT, OnAbout},
};

// WM_COMMAND: the menu bar's commands, the installed titles and the search box.
LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const UINT command = LOWORD(wParam);
    if (command >= ID_TITLE_FIRST && command <= ID_TITLE_LAST) {
        OpenInstalledTitle(g_index.program->titles, command - ID_TITLE_FIRST);
        return 0;
    }
    return DispatchCommandMap(kCommandMap, window, message, wParam, lParam);
}

// LVN_GETDISPINFOW: a row's name and check box, made when the list asks.
LRESULT OnGetDispInfo(HWND, UINT, WPARAM, LPARAM lParam)
{
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
    const bool inIndex = IsIndexRow(item.iItem);
    const uint32_t row = static_cast<uint32_t>(item.iItem);
    if (item.mask & LVIF_TEXT)
        WriteRowText(item.pszText, item.cchTextMax, inIndex ? g_index.program->View().ItemNameBytes(row) : nullptr);
    if (item.mask & LVIF_IMAGE) {
        item.mask |= LVIF_STATE;
        item.stateMask = LVIS_STATEIMAGEMASK;
        item.state = inIndex && g_index.program->selection.Contains(row) ? kTickedBoxImage : kEmptyBoxImage;
    }
    return 0;
}

// NM_CUSTOMDRAW: items with an interaction in bold, the most severe ones red.
LRESULT OnCustomDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    NMLVCUSTOMDRAW& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    const ItemRecord* record = draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && IsIndexRow(draw.nmcd.dwItemSpec)
                                   ? g_index.program->View().ItemRecordAt(static_cast<uint32_t>(draw.nmcd.dwItemSpec))
                                   : nullptr;
    if (!record)
        return DefWindowProcW(window, message, wParam, lParam);
    return EmphasiseRisk(draw, record->riskLevel);
}

// A tap on a check box: the item goes into the selection or out of it, and
// the search box is ready for the next name.
void ToggleItem(uint32_t row)
{
    SelectionSet& selection = g_index.program->selection;
    if (selection.Contains(row))
        selection.Remove(row);
    else
        selection.Add(row);
    SendMessageW(g_index.list, LVM_REDRAWITEMS, row, row);
    EmptySearchBox();
    SetFocus(g_index.searchBox);
}

// A tap on a name: the item's interacting categories, over the index standing on it.
void OpenItemCategories(HWND window, uint32_t row)
{
    ShowListRowAtTop(g_index.list, row);
    EmptySearchBox();
    UpdateWindow(g_index.list);
    SipShowIM(kInputPanelDown);
    OpenCategoriesScreen(window, *g_index.program, row);
}

// NM_CLICK: by where the row was tapped, its check box, its name or its info zone.
LRESULT OnTap(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const NMITEMACTIVATE& tap = *reinterpret_cast<NMITEMACTIVATE*>(lParam);
    if (!IsIndexRow(tap.iItem))
        return DefWindowProcW(window, message, wParam, lParam);
    const uint32_t row = static_cast<uint32_t>(tap.iItem);
    LVHITTESTINFO hit = {};
    hit.pt = tap.ptAction;
    SendMessageW(g_index.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.flags == LVHT_ONITEMSTATEICON)
        ToggleItem(row);
    else if (tap.ptAction.x < g_index.infoZoneStart)
        OpenItemCategories(window, row);
    else
        ShowItemNameBox(window, g_index.program->View(), row, L"");
    return 0;
}

// GN_CONTEXTMENU: offers to search the held item in the installed companions.
LRESULT OnTapAndHold(HWND window, UINT, WPARAM, LPARAM lParam)
{
    const NMRGINFO& hold = *reinterpret_cast<NMRGINFO*>(lParam);
    RECT screen;
    GetWindowRect(window, &screen);
    const POINT inList = {hold.ptAction.x - screen.left, hold.ptAction.y - screen.top};
    const bool readerInstalled = IsCompanionInstalled(kReaderProgram);
    const bool analyzeInstalled = IsCompanionInstalled(kAnalyzeProgram);
    if (!readerInstalled && !analyzeInstalled)
        return 0;

    // Menu identifiers count from 1: entry n searches in companions[n - 1].
    const CompanionProgram* companions[2] = {};
    UINT entries = 0;
    HMENU menu = CreatePopupMenu();
    if (analyzeInstalled) {
        companions[entries++] = &kAnalyzeProgram;
        AppendMenuW(menu, MF_STRING, entries, kSearchAnalyzeText);
    }
    if (readerInstalled) {
        companions[entries++] = &kReaderProgram;
        AppendMenuW(menu, MF_STRING, entries, kSearchReaderText);
    }
    const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTALIGN, hold.ptAction.x,
                                                           hold.ptAction.y, window, nullptr));
    DestroyMenu(menu);
    if (chosen == 0 || chosen > entries)
        return 0;

    LVHITTESTINFO hit = {};
    hit.pt = inList;
    const int row = static_cast<int>(SendMessageW(g_index.list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (!IsIndexRow(row))
        return 0;
    const WideString name = ItemName(g_index.program->View(), static_cast<uint32_t>(row));
    HandOffToCompanion(*companions[chosen - 1], name.get(), nullptr);
    return 0;
}

constexpr NotifyMapEntry kNotifyMap[] = {
    {LVN_GETDISPINFOW, OnGetDispInfo},
    {NM_CUSTOMDRAW, OnCustomDraw},
    {NM_CLICK, OnTap},
    {GN_CONTEXTMENU, OnTapAndHold},
};

// WM_NOTIFY: the list's notifications.
LRESULT OnNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_index.list || reinterpret_cast<NMHDR*>(lParam)->hwndFrom != g_index.list)
        return DefWindowProcW(window, message, wParam, lParam);
    return DispatchNotifyMap(kNotifyMap, window, message, wParam, lParam);
}

// WM_CREATE: the remembered selection, before the list first asks for a check box.
LRESULT OnCreate(HWND, UINT, WPARAM, LPARAM)
{
    g_index.storePending = true;
    RestoreRememberedSelection(*g_index.program);
    return 0;
}

// WM_DESTROY: the selection and the search text are kept for the next run.
LRESULT OnDestroy(HWND window, UINT, WPARAM, LPARAM)
{
    ForgetScreen(window);
    if (window != g_index.windows.screen)
        return 0;
    StoreRememberedValues();
    const bool classRegistered = g_index.windows.classRegistered;
    g_index = {};
    g_index.windows.classRegistered = classRegistered;
    return 0;
}

// WM_SIZE: the controls follow the screen; the column keeps its width.
LRESULT OnSize(HWND window, UINT, WPARAM, LPARAM)
{
    if (window != g_index.windows.screen || !g_index.findPicture)
        return 0;
    const ControlPlaces places = PlacesIn(window);
    MoveControl(g_index.list, places.list);
    MoveControl(g_index.findPicture, places.findPicture);
    MoveControl(g_index.searchBox, places.searchBox);
    HDC dc = GetDC(g_index.findPicture);
    SendMessageW(g_index.findPicture, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(g_index.findPicture, dc);
    return 0;
}

// The titles drop-down, emptied and filled with the installed titles, the
// entry at i with command ID_TITLE_FIRST + i. With none it is destroyed, so
// that no empty drop-down opens, and the user is told where to get titles;
// the menu bar makes it anew for the next opening.
void FillTitlesDropDown(HMENU menu, HWND window)
{
    while (DeleteMenu(menu, 0, MF_BYPOSITION))
        ;
    if (g_index.program->titles.empty()) {
        DestroyMenu(menu);
        MessageBoxW(window, kInstallText, kInstallCaption, MB_OK);
        return;
    }
    UINT command = ID_TITLE_FIRST;
    for (const InstalledTitle& entry : g_index.program->titles)
        InsertMenuW(menu, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, command++, entry.title.c_str());
}

// WM_INITMENUPOPUP: the titles drop-down lists the installed titles as it opens.
LRESULT OnInitMenuPopup(HWND window, UINT, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(lParam) == ID_TITLES)
        FillTitlesDropDown(reinterpret_cast<HMENU>(wParam), window);
    return 0;
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_COMMAND, OnCommand},
    {WM_NOTIFY, OnNotify},
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_PAINT, DefaultProcessing},
    {WM_SIZE, OnSize},
    {WM_INITMENUPOPUP, OnInitMenuPopup},
};

LRESULT CALLBACK IndexProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

// The owner-data list of the whole index, with check boxes, standing on row 0.
HWND CreateIndexList(HWND screen, const Place& place)
{
    HWND list = CreateControl(WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_NOCOLUMNHEADER | LVS_OWNERDATA |
                                  LVS_SINGLESEL | LVS_REPORT,
                              place, screen, 0);
    if (!list)
        return nullptr;
    const LRESULT extended = SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, extended | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<wchar_t*>(L"");
    column.cx = place.width - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    g_index.infoZoneStart = column.cx - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(list, LVM_SETITEMCOUNT, g_index.program->View().ItemCount(), LVSICF_NOSCROLL);
    EnableTapAndHold(list);
    return list;
}

// The remembered search text into the search box, and the index list on it.
void RestoreSearchText()
{
    const std::vector<uint8_t> value = ReadProgramValue(kSavedItemStringValue, REG_SZ);
    if (value.empty())
        return;
    const std::wstring text = DecodeSavedSearchText(value, kSearchLimit);
    SendMessageW(g_index.searchBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    PositionListOnText(text.c_str());
}

// The find picture's bitmap resource, by the display's dots per inch.
const wchar_t* FindPictureName(HWND mainWindow)
{
    HDC dc = GetDC(mainWindow);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(mainWindow, dc);
    return dpi <= kStandardDpi ? IDB_FIND_NAME : IDB_FIND2_NAME;
}

}  // namespace

// The row is scrolled to the top before it takes the focus: focused first, it
// would be scrolled into view, and the list painted, twice.
void ShowListRowAtTop(HWND list, uint32_t row)
{
    DeselectOtherRow(list, row);
    ScrollToTop(list, row);
    SetFocusedAndSelected(list, row);
}

uint32_t PositionListOnText(const wchar_t* text)
{
    uint32_t row = 0;
    if (const MultibyteString bytes = ToMultibyte(text))
        row = g_index.program->View().FindItemByName(bytes.get());
    ShowListRowAtTop(g_index.list, row);
    UpdateWindow(g_index.list);
    return row;
}

HWND CreateIndexScreen(HWND mainWindow, ProgramState& program)
{
    constexpr ScreenKind kIndexScreen = {kIndexClass, IndexProc, IDR_INDEX_MENU, IDC_INDEX_SCREEN};
    g_index.program = &program;
    return OpenScreen(kIndexScreen, mainWindow, program.screens, g_index.windows, [mainWindow](HWND screen) {
        const ControlPlaces places = PlacesIn(screen);
        g_index.list = CreateIndexList(screen, places.list);
        ShowListRowAtTop(g_index.list, 0);
        g_index.searchBox = CreateControl(L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, places.searchBox, screen,
                                          IDC_SEARCH_BOX);
        SendMessageW(g_index.searchBox, EM_LIMITTEXT, kSearchLimit, 0);
        g_index.findPicture = CreateControl(L"STATIC", FindPictureName(mainWindow),
                                            WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_BITMAP, places.findPicture,
                                            screen, 0);
        RestoreSearchText();
    });
}

void RestoreRememberedSelection(ProgramState& program)
{
    const std::vector<uint8_t> value = ReadProgramValue(kSavedItemArrayValue, REG_BINARY);
    for (const uint32_t item : DecodeSavedItems(program.View(), value, kMostRestoredItems))
        program.selection.Add(item);
}

ReopenOutcome TakeReopenedDatabase(ProgramState& program, ReopenOutcome outcome)
{
    if (outcome != ReopenOutcome::Same && outcome != ReopenOutcome::Another)
        return outcome;
    if (outcome == ReopenOutcome::Another) {
        // The item numbers name other drugs in another file: screens that show
        // them go, and the selection is found again by code, however many.
        ReturnToIndex(program);
        ClearResults(program);
        program.selection.Clear();
        for (const uint32_t item : DecodeSavedItems(program.View(), program.selectionGivenBack,
                                                    std::numeric_limits<size_t>::max()))
            program.selection.Add(item);
        if (g_index.list) {
            SendMessageW(g_index.list, LVM_SETITEMCOUNT, program.View().ItemCount(), 0);
            InvalidateRect(g_index.list, nullptr, TRUE);
        }
    }
    program.selectionGivenBack.clear();
    return outcome;
}

void StoreRememberedValues()
{
    if (!g_index.storePending)
        return;
    g_index.storePending = false;

    // A database given back for low memory is asked for once more: without
    // it the selection cannot be named, and what was stored stays.
    ProgramState& program = *g_index.program;
    TakeReopenedDatabase(program, ReopenDatabaseQuietly(program.database, program.mainWindow));
    if (IsDatabaseOpen(program.database)) {
        const std::vector<uint8_t> items = EncodeSavedItems(program.View(), program.selection);
        WriteProgramValue(kSavedItemArrayValue, REG_BINARY, items.data(), items.size());
    }
    program.selection.Clear();

    wchar_t text[kSearchLimit + 1] = L"";
    const int length = g_index.searchBox ? GetWindowTextW(g_index.searchBox, text, kSearchLimit + 1) : 0;
    WriteProgramValue(kSavedItemStringValue, REG_SZ, text, (length + 1) * sizeof(wchar_t));
}
