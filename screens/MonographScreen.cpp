/*
 * Shows one interaction monograph as an HTML page in a viewer control that fills its own screen.
 * OpenMonographScreen gives OpenScreen the window class and a callback that creates the viewer,
 * fetches the text and feeds it in through LoadDocument. Messages to the screen are then
 * dispatched through constant tables. A single file-wide record holds the windows and the text, so
 * opening another monograph overwrites what the last one left there.
 */
#include "screens/MonographScreen.h"

#include "protocol/Protocol.h"

#include "database/InteractionDatabase.h"
#include "htmlview/HtmlView.h"
#include "platform/Handheld.h"
#include "platform/MessageMap.h"
#include "resources/resource.h"
#include "screens/ScreenSupport.h"

namespace {

constexpr const wchar_t* kMonographClass = kMonographScreenClass;

// The one monograph screen; the next opening replaces it.
struct MonographScreenState {
    ScreenWindows windows;
    ProgramState* program = nullptr;
    HWND viewer = nullptr;
    WideString text;
};

MonographScreenState g_monograph;

constexpr CommandMapEntry kCommandMap[] = {
    {ID_RETURN, OnReturnCommand},
};

// WM_COMMAND: the return button closes the screen; other commands do nothing.
LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchCommandMap(kCommandMap, window, message, wParam, lParam);
}

// WM_DESTROY: free the text; the screen leaves the stack.
LRESULT OnDestroy(HWND window, UINT, WPARAM, LPARAM)
{
    // A window that is no longer the recorded screen must not free the text, which may by then
    // belong to its successor.
    if (window == g_monograph.windows.screen)
        g_monograph.text.reset();
    ForgetScreen(window);
    return 0;
}

// Links are the viewer's own business.
constexpr NotifyMapEntry kNotifyMap[] = {
    {NM_HOTSPOT, DefaultProcessing},
};

LRESULT OnNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchNotifyMap(kNotifyMap, window, message, wParam, lParam);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_COMMAND, OnCommand},
    {WM_NOTIFY, OnNotify},
    {WM_DESTROY, OnDestroy},
    {WM_PAINT, DefaultProcessing},
};

LRESULT CALLBACK MonographProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

// Replaces the viewer's page, wrapping text in the html and body tags; a null or empty text leaves
// the body empty.
void LoadDocument(HWND viewer, const wchar_t* text)
{
    // DTM_ADDTEXTW appends, so the old content has to be cleared first.
    SendMessageW(viewer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    SendMessageW(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(L"<html><body>"));
    if (text && *text)
        SendMessageW(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(viewer, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(L"</body></html>"));
    // Tells the control that the source is complete, so it must follow the last piece of text.
    SendMessageW(viewer, DTM_ENDOFSOURCE, 0, 0);
}

}  // namespace

HWND OpenMonographScreen(HWND parent, ProgramState& program, uint32_t monograph)
{
    constexpr ScreenKind kMonographScreen = {kMonographClass, MonographProc, IDR_MONO_MENU};
    g_monograph.program = &program;
    return OpenScreen(kMonographScreen, parent, program.screens, g_monograph.windows, [&program, monograph](HWND screen) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        // Registers DISPLAYCLASS; without it the CreateWindowExW below would find no such class.
        InitHTMLControl(instance);
        RECT client;
        GetClientRect(screen, &client);
        g_monograph.viewer = CreateWindowExW(0, DISPLAYCLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                             client.right, client.bottom, screen, nullptr, instance, nullptr);
        // A closed database or a number outside it gives no text: an empty page.
        g_monograph.text = MonographText(program.View(), monograph);
        LoadDocument(g_monograph.viewer, g_monograph.text.get());
    });
}
