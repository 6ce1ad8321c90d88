// A demonstration of the handheld layer with the program's real resources: a
// main window on the emulated device screen, an index-like screen with its
// menu bar, drop-downs and tap-and-hold, and a monograph screen stacked over it
// with the HTML viewer. Used for screenshots and for looking at the layer by hand.
//
//   platform_demo.exe            both screens, the monograph on top
//   platform_demo.exe /index     the index-like screen alone
//   platform_demo.exe /about     the About dialog over it
//   platform_demo.exe /terms     the terms-of-use dialog over it
//   platform_demo.exe /page FILE a UTF-8 HTML file alone in a 640 x 480 viewer (a report, say)
#include "htmlview/HtmlView.h"
#include "platform/Handheld.h"
#include "resources/resource.h"
#include "tools/WholeFile.h"

#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kMainClass[] = L"DemoMain";
constexpr wchar_t kIndexClass[] = L"DemoIndex";
constexpr wchar_t kMonographClass[] = L"DemoMonograph";
constexpr UINT kSearchCommand = 1;

// Positions in this array become the list's row numbers. OpenIndex ticks rows 2 and 14, which are
// Apixaban and Warfarin, so inserting or reordering names changes what appears selected.
constexpr const wchar_t* kItems[] = {
    L"Acetaminophen", L"Amiodarone", L"Apixaban", L"Aspirin", L"Atorvastatin", L"Bisoprolol", L"Clarithromycin",
    L"Clopidogrel", L"Digoxin", L"Fluconazole", L"Ibuprofen", L"Lithium", L"Methotrexate", L"Simvastatin",
    L"Warfarin",
};

// Exercises the viewer's headings, bold and italic text, a list, a table and a rule. The link to
// #note resolves inside this same text, to the anchor in the last paragraph, so the two names must
// stay equal.
constexpr wchar_t kMonograph[] =
    L"<html><body><h3>Oral anticoagulants + NSAIDs</h3>"
    L"<p><b>Effect:</b> taking the two together raises the risk of bleeding, above all from the stomach.</p>"
    L"<p><b>Mechanism:</b> the anticoagulant slows clotting while the NSAID weakens platelets and the gastric "
    L"lining.</p><p><b>Management:</b></p><ul><li>prefer another analgesic;</li><li>if an NSAID is needed, use "
    L"the lowest dose for the shortest time;</li><li>consider gastric protection.</li></ul>"
    L"<table border=1><tr><th>Rating</th><th>Evidence</th></tr><tr><td>D</td><td>good</td></tr></table>"
    L"<p>See also <a href=\"#note\">the note</a>.</p><hr><p><a name=\"note\"></a><i>Demonstration text, "
    L"not for clinical use.</i></p></body></html>";

// Handles shared by the window procedures and the opening functions. A null monograph means that
// no monograph screen is open, and IndexProc relies on that before opening one.
struct DemoState {
    HINSTANCE instance = nullptr;
    HWND main = nullptr;
    HWND index = nullptr;
    HWND list = nullptr;
    HWND monograph = nullptr;
    HWND monographBar = nullptr;
};

DemoState g_demo;

// Returns the bar's window, or null if the shell could not create it. OpenMonograph keeps the
// handle because the bar is closed separately from its screen.
HWND MakeMenuBar(HWND screen, UINT resource)
{
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = screen;
    info.nToolBarId = resource;
    info.hInstRes = g_demo.instance;
    if (!SHCreateMenuBar(&info))
        return nullptr;
    // The button images can be added only now, because hwndMB is filled in by SHCreateMenuBar.
    CommandBar_AddBitmap(info.hwndMB, g_demo.instance, IDB_BUTTONS, BUTTON_IMAGE_COUNT, BUTTON_IMAGE_SIZE,
                         BUTTON_IMAGE_SIZE);
    return info.hwndMB;
}

// Makes a child that covers the parent's client area as it is at this moment. A client rectangle
// starts at 0,0, so right and bottom serve directly as width and height. The class must already be
// registered.
HWND MakeScreen(const wchar_t* windowClass, HWND parent)
{
    RECT client;
    GetClientRect(parent, &client);
    return CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                           client.bottom, parent, nullptr, g_demo.instance, nullptr);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // The done button reports IDOK, which is the one command that ends this dialog below.
        SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
        SHInitDialog(&info);
        SetDlgItemTextW(dialog, IDC_ABOUT_DATES, L"Database updated:\r\nMar 16, 2026\r\n\r\nProgram updated:\r\nJan 22, 2007");
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        EndDialog(dialog, IDOK);
    return FALSE;
}

INT_PTR CALLBACK TermsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Unlike the About dialog, this one asks for no done button, so it ends only through the
        // accept or decline command, and the identifier chosen becomes the dialog's result.
        SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
        SHInitDialog(&info);
        HRSRC found = FindResourceW(g_demo.instance, MAKEINTRESOURCEW(IDR_TERMS), RT_TERMS_TEXT_NAME);
        HGLOBAL loaded = found ? LoadResource(g_demo.instance, found) : nullptr;
        const wchar_t* text = loaded ? static_cast<const wchar_t*>(LockResource(loaded)) : nullptr;
        // The resource's size is in bytes, so it is divided by the size of a wchar_t: 200 bytes
        // give 100 characters where wchar_t is two bytes. The copy into a wstring supplies the
        // terminating null that SetDlgItemTextW needs, without relying on one in the resource.
        if (text)
            SetDlgItemTextW(dialog, IDC_TERMS_TEXT,
                            std::wstring(text, SizeofResource(g_demo.instance, found) / sizeof(wchar_t)).c_str());
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDC_ACCEPT || LOWORD(wParam) == IDC_DECLINE))
        EndDialog(dialog, LOWORD(wParam));
    return FALSE;
}

// Loads the template itself and runs the dialog modally, so the call returns only after the
// procedure has called EndDialog. The index screen is passed as owner and must exist by then. If
// the template is not found, nothing is shown. The dialog's result is dropped, so accepting and
// declining the terms lead to the same place.
void RunDialog(UINT id, DLGPROC procedure)
{
    HRSRC found = FindResourceW(g_demo.instance, MAKEINTRESOURCEW(id), RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(g_demo.instance, found) : nullptr;
    if (loaded)
        DialogBoxIndirectParamW(g_demo.instance, static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)), g_demo.index,
                                procedure, 0);
}

// A viewer over the whole client area of parent, showing this HTML.
void ShowHtml(HWND parent, const wchar_t* html)
{
    RECT client;
    GetClientRect(parent, &client);
    // DISPLAYCLASS is available only after InitHTMLControl has run, which wWinMain does before
    // opening any window.
    HWND viewer = CreateWindowExW(0, DISPLAYCLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, client.right,
                                  client.bottom, parent, nullptr, g_demo.instance, nullptr);
    SendMessageW(viewer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SendMessageW(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(html));
    // Must follow the last piece of text, since it tells the control that the document is
    // complete. Here the whole document goes in as one piece.
    SendMessageW(viewer, DTM_ENDOFSOURCE, 0, 0);
}

// Callers open this only while g_demo.monograph is null; a second call would overwrite the handles
// of the first screen and its bar. The new screen is a child of the index, so destroying the index
// destroys it too.
void OpenMonograph()
{
    g_demo.monograph = MakeScreen(kMonographClass, g_demo.index);
    ShowHtml(g_demo.monograph, kMonograph);
    g_demo.monographBar = MakeMenuBar(g_demo.monograph, IDR_MONO_MENU);
}

// The file's UTF-8 text in a top-level window of its own.
void OpenPage(const wchar_t* path)
{
    std::string text;
    ReadWholeFile(path, text);
    // UTF-8 never needs more UTF-16 units than it has bytes: a two-byte letter becomes one unit
    // and a four-byte character two. A buffer of the byte count is therefore enough, and the
    // resize then trims it to the units written. With no text the conversion returns 0 and the
    // page is empty.
    std::wstring html(text.size() + 1, L'\0');
    html.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), html.data(),
                                    static_cast<int>(html.size())));
    g_demo.main = CreateWindowExW(0, kMainClass, path, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480,
                                  nullptr, nullptr, g_demo.instance, nullptr);
    ShowHtml(g_demo.main, html.c_str());
}

void ShowTapAndHoldMenu(const NMRGINFO& hold)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kSearchCommand, L"Search Quendra Reader");
    // Blocks until the menu is dismissed, so it can be destroyed straight afterwards. The menu
    // belongs to no window, which is why it must be destroyed here.
    TrackPopupMenuEx(menu, TPM_LEFTALIGN, hold.ptAction.x, hold.ptAction.y, g_demo.index, nullptr);
    DestroyMenu(menu);
}

LRESULT CALLBACK IndexProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // The analyse command is ignored while a monograph is open, so repeated commands do not
        // stack screens. MonographProc clears the handle on return, which makes the command work
        // again.
        if (LOWORD(wParam) == ID_ABOUT)
            RunDialog(IDD_ABOUT, AboutProc);
        else if (LOWORD(wParam) == ID_ANALYZE_SELECTED && !g_demo.monograph)
            OpenMonograph();
        return 0;
    case WM_INITMENUPOPUP:
        // Fills the titles menu the first time it opens. A count of 1 means it still holds its
        // single initial entry; that is replaced by two, so later openings fail the test and leave
        // the menu alone.
        if (LOWORD(lParam) == ID_TITLES && GetMenuItemCount(reinterpret_cast<HMENU>(wParam)) == 1) {
            HMENU titles = reinterpret_cast<HMENU>(wParam);
            DeleteMenu(titles, 0, MF_BYPOSITION);
            AppendMenuW(titles, MF_STRING, ID_TITLE_FIRST, L"Reference Handbook 2026");
            AppendMenuW(titles, MF_STRING, ID_TITLE_FIRST + 1, L"Calculator");
        }
        return 0;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->code == GN_CONTEXTMENU)
            ShowTapAndHoldMenu(*reinterpret_cast<NMRGINFO*>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK MonographProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == ID_RETURN) {
        // The default handling of WM_CLOSE destroys this screen and the viewer inside it before
        // SendMessageW returns, so window must not be used after this line. The menu bar is closed
        // through its own handle, and both handles are then cleared for the next opening.
        SendMessageW(window, WM_CLOSE, 0, 0);
        SendMessageW(g_demo.monographBar, WM_CLOSE, 0, 0);
        g_demo.monograph = g_demo.monographBar = nullptr;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Static because the shell helpers keep state in it between messages; activation and setting
    // changes must be given the same structure.
    static SHACTIVATEINFO activation = {sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};
    switch (message) {
    case WM_SETTINGCHANGE:
        return SHHandleWMSettingChange(window, wParam, lParam, &activation);
    case WM_ACTIVATE:
        SHHandleWMActivate(window, wParam, lParam, &activation, 0);
        return 0;
    case WM_COMMAND:
        // Destroying the window leads to WM_DESTROY, whose quit message ends the loop in wWinMain.
        // Closing the window reaches the same point through the default procedure.
        if (LOWORD(wParam) == ID_QUIT)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterScreenClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = g_demo.instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

void OpenIndex()
{
    g_demo.index = MakeScreen(kIndexClass, g_demo.main);
    RECT client;
    GetClientRect(g_demo.index, &client);
    g_demo.list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                  WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, 0,
                                  client.right, client.bottom, g_demo.index, nullptr, g_demo.instance, nullptr);
    // A mask of 0 applies the whole style value. The check boxes must be enabled before the check
    // states are set further down.
    SendMessageW(g_demo.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    // Leaves room for a vertical scroll bar, so that the column still fits when one appears: a
    // client 240 wide with a 17-wide bar gives a column of 223.
    column.cx = client.right - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(g_demo.list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int row = 0; row < static_cast<int>(std::size(kItems)); ++row) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(kItems[row]);
        SendMessageW(g_demo.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    ListView_SetCheckState(g_demo.list, 2, TRUE);
    ListView_SetCheckState(g_demo.list, 14, TRUE);
    EnableTapAndHold(g_demo.list);
    MakeMenuBar(g_demo.index, IDR_INDEX_MENU);
}

// The main window on the device screen with the index-like screen, and what the command line asks over it.
void OpenDevice(const wchar_t* commandLine)
{
    SIPINFO sip = {};
    sip.cbSize = sizeof sip;
    SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
    const RECT& desktop = sip.rcVisibleDesktop;
    // The height is reduced by one menu height to leave a strip for the menu bar. A visible
    // desktop from 26 to 320 with a menu height of 20 gives a window 274 high.
    g_demo.main = CreateWindowExW(0, kMainClass, L"Handheld layer", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                  desktop.left, desktop.top, desktop.right - desktop.left,
                                  desktop.bottom - desktop.top - GetSystemMetrics(SM_CYMENU), nullptr, nullptr,
                                  g_demo.instance, nullptr);
    OpenIndex();
    // The first match wins, so /about takes precedence over /terms. The About command is posted
    // and handled once the main loop runs, whereas the terms dialog runs its own modal loop right
    // here and delays the rest of startup until it is closed.
    if (std::wcsstr(commandLine, L"/about"))
        PostMessageW(g_demo.index, WM_COMMAND, ID_ABOUT, 0);
    else if (std::wcsstr(commandLine, L"/terms"))
        RunDialog(IDD_TERMS, TermsProc);
    else if (!std::wcsstr(commandLine, L"/index"))
        OpenMonograph();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t* commandLine, int)
{
    // Must come first: class registration, window creation and resource loading all read the
    // instance from g_demo.
    g_demo.instance = instance;
    const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    InitHTMLControl(instance);
    RegisterScreenClass(kMainClass, MainProc);
    RegisterScreenClass(kIndexClass, IndexProc);
    RegisterScreenClass(kMonographClass, MonographProc);

    // The trailing space is part of the match, so /page without a file falls through to the device
    // screens. Everything after the space is taken as the path, spaces and quotation marks
    // included.
    if (const wchar_t* page = std::wcsstr(commandLine, L"/page "))
        OpenPage(page + std::wcslen(L"/page "));
    else
        OpenDevice(commandLine);

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    MSG message;
    // Stops on WM_QUIT, which gives 0, and also on an error, which gives -1. Accelerators are
    // turned into commands for the main window, whichever child has the focus.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!TranslateAcceleratorW(g_demo.main, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
