// The HTML viewer window, class DISPLAYCLASS: collects the source it is sent,
// shows its layout, scrolls it, and reports taps on links to its parent.
#include "htmlview/HtmlView.h"

#include "htmlview/HtmlLayout.h"
#include "platform/MessageMap.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr COLORREF kTextColour = RGB(0, 0, 0);
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

struct ViewState {
    std::wstring source;
    HtmlDocument document;
    HtmlLayout layout;
    std::unique_ptr<HtmlFonts> fonts;
    int scrollY = 0;
    int wheelRest = 0;          // wheel movement short of a notch
    std::wstring pressedLink;   // the link under the button's press, followed if it is still under its release
};

ViewState* StateOf(HWND window)
{
    return reinterpret_cast<ViewState*>(GetWindowLongPtrW(window, 0));
}

int ClientHeight(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return client.bottom;
}

int MaxScroll(HWND window, const ViewState& state)
{
    return std::max(0, state.layout.height - ClientHeight(window));
}

void UpdateScrollBar(HWND window, ViewState& state)
{
    state.scrollY = std::clamp(state.scrollY, 0, MaxScroll(window, state));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMax = std::max(0, state.layout.height - 1);
    info.nPage = static_cast<UINT>(ClientHeight(window));
    info.nPos = state.scrollY;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
}

void ScrollTo(HWND window, ViewState& state, int y)
{
    y = std::clamp(y, 0, MaxScroll(window, state));
    if (y == state.scrollY)
        return;
    ScrollWindowEx(window, 0, state.scrollY - y, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    state.scrollY = y;
    SetScrollPos(window, SB_VERT, y, TRUE);
}

// Lays the parsed document out at the window's width; the scroll position is
// kept as far as the new height allows.
void LayOut(HWND window, ViewState& state)
{
    RECT client{};
    GetClientRect(window, &client);
    // Measuring on a memory device context gives the same sizes as on the
    // window's and is several times faster under Wine.
    const HDC windowDc = GetDC(window);
    const HDC memory = CreateCompatibleDC(windowDc);
    state.layout = LayOutHtml(state.document, client.right, memory ? memory : windowDc, *state.fonts);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(window, windowDc);
    UpdateScrollBar(window, state);
    InvalidateRect(window, nullptr, TRUE);
}

void Clear(HWND window, ViewState& state)
{
    state.source.clear();
    state.document = HtmlDocument{};
    state.layout = HtmlLayout{};
    state.scrollY = 0;
    state.pressedLink.clear();
    UpdateScrollBar(window, state);
    InvalidateRect(window, nullptr, TRUE);
}

void DrawRuns(const ViewState& state, HDC dc, const RECT& area)
{
    SetBkMode(dc, TRANSPARENT);
    const std::wstring& text = state.layout.text;
    for (const HtmlRun& run : state.layout.runs) {
        const RECT shown = {run.rect.left, run.rect.top - state.scrollY, run.rect.right, run.rect.bottom - state.scrollY};
        if (shown.bottom <= area.top || shown.top >= area.bottom)
            continue;
        switch (run.kind) {
        case HtmlRunKind::Text:
            if (const HFONT font = state.fonts->Font(run.style, run.heading))
                SelectObject(dc, font);
            SetTextColor(dc, run.link >= 0 ? kLinkColour : kTextColour);
            ExtTextOutW(dc, shown.left, shown.top, 0, nullptr, text.data() + run.textStart, run.textLength, nullptr);
            break;
        case HtmlRunKind::Rule:
            FillRect(dc, &shown, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            break;
        case HtmlRunKind::CellBorder:
            FrameRect(dc, &shown, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
            break;
        }
    }
}

// Paints area of the client on dc through an off-screen bitmap, so that
// scrolling does not flicker; straight onto dc when no bitmap can be had.
void Paint(const ViewState& state, HDC dc, const RECT& area)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const HDC memory = CreateCompatibleDC(dc);
    const HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!bitmap) {
        if (memory)
            DeleteDC(memory);
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const int saved = SaveDC(dc);
        DrawRuns(state, dc, area);
        RestoreDC(dc, saved);
        return;
    }
    const HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
    const HGDIOBJ previousFont = GetCurrentObject(memory, OBJ_FONT);
    SetViewportOrgEx(memory, -area.left, -area.top, nullptr);
    FillRect(memory, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawRuns(state, memory, area);
    SetViewportOrgEx(memory, 0, 0, nullptr);
    BitBlt(dc, area.left, area.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previousFont);
    SelectObject(memory, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

POINT DocumentPoint(const ViewState& state, LPARAM lParam)
{
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) + state.scrollY};
}

// Tells the parent; unless it handles the link itself, a link to "#name"
// scrolls to that anchor.
void FollowLink(HWND window, const std::wstring& target)
{
    NMHOTSPOT hotspot{};
    hotspot.hdr.hwndFrom = window;
    hotspot.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
    hotspot.hdr.code = NM_HOTSPOT;
    hotspot.target = target.c_str();
    const LRESULT handled = SendMessageW(GetParent(window), WM_NOTIFY, hotspot.hdr.idFrom,
                                         reinterpret_cast<LPARAM>(&hotspot));
    // The parent may have cleared or destroyed the viewer meanwhile.
    ViewState* state = IsWindow(window) ? StateOf(window) : nullptr;
    if (handled != 0 || !state || target.empty() || target[0] != L'#')
        return;
    if (const std::optional<int> y = HtmlAnchorY(state->layout, std::wstring_view(target).substr(1)))
        ScrollTo(window, *state, *y);
}

// WM_CREATE: the viewer's state and fonts, and its scroll bar, empty.
LRESULT OnCreate(HWND window, UINT, WPARAM, LPARAM)
{
    std::unique_ptr<ViewState> state(new (std::nothrow) ViewState);
    if (!state)
        return -1;
    const HDC dc = GetDC(window);
    const LOGFONTW base = HtmlBaseFont(dc);
    ReleaseDC(window, dc);
    state->fonts.reset(new (std::nothrow) HtmlFonts(base));
    if (!state->fonts)
        return -1;
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(state.release()));
    // The bar stays, disabled while everything fits, so that the width to lay
    // out at does not change with the document's length.
    ShowScrollBar(window, SB_VERT, TRUE);
    UpdateScrollBar(window, *StateOf(window));
    return 0;
}

// WM_NCDESTROY: the state goes with the window.
LRESULT OnNcDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    delete StateOf(window);
    SetWindowLongPtrW(window, 0, 0);
    return DefWindowProcW(window, message, wParam, lParam);
}

// WM_SETTEXT: the text replaces the source and shows at once; an empty text clears the viewer.
LRESULT OnSetText(HWND window, UINT, WPARAM, LPARAM lParam)
{
    ViewState* state = StateOf(window);
    if (!state)
        return FALSE;
    Clear(window, *state);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
    if (!text || !*text)
        return TRUE;
    try {
        state->source = text;
        state->document = ParseHtml(state->source);
        LayOut(window, *state);
    } catch (const std::bad_alloc&) {
        Clear(window, *state);
        return FALSE;
    }
    return TRUE;
}

// DTM_ADDTEXTW: HTML (wParam 0) or plain text appended to the source.
LRESULT OnAddText(HWND window, UINT, WPARAM wParam, LPARAM lParam)
{
    ViewState* state = StateOf(window);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
    if (!state || !text)
        return FALSE;
    try {
        if (wParam == 0) {
            state->source.append(text);
        } else {
            for (; *text; ++text) {
                if (*text == L'&')
                    state->source.append(L"&amp;");
                else if (*text == L'<')
                    state->source.append(L"&lt;");
                else
                    state->source.push_back(*text);
            }
        }
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

// DTM_ENDOFSOURCE: the source collected so far, parsed and shown from its top.
LRESULT OnEndOfSource(HWND window, UINT, WPARAM, LPARAM)
{
    ViewState* state = StateOf(window);
    if (!state)
        return FALSE;
    try {
        state->document = ParseHtml(state->source);
        state->scrollY = 0;
        LayOut(window, *state);
    } catch (const std::bad_alloc&) {
        Clear(window, *state);
        return FALSE;
    }
    return TRUE;
}

// WM_SIZE: a new width lays the document out again; a new height only moves the scroll bar.
LRESULT OnSize(HWND window, UINT, WPARAM, LPARAM lParam)
{
    ViewState* state = StateOf(window);
    if (!state)
        return 0;
    if (state->layout.width != 0 && state->layout.width != GET_X_LPARAM(lParam)) {
        try {
            LayOut(window, *state);
        } catch (const std::bad_alloc&) {
            Clear(window, *state);
        }
    } else {
        UpdateScrollBar(window, *state);
    }
    return 0;
}

// WM_PAINT: the visible part of the document.
LRESULT OnPaint(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const ViewState* state = StateOf(window);
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    if (!IsRectEmpty(&paint.rcPaint))
        Paint(*state, dc, paint.rcPaint);
    EndPaint(window, &paint);
    return 0;
}

// WM_PRINTCLIENT: the visible part of the document, into the given device context.
LRESULT OnPrintClient(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const ViewState* state = StateOf(window);
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);
    RECT client{};
    GetClientRect(window, &client);
    Paint(*state, reinterpret_cast<HDC>(wParam), client);
    return 0;
}

// WM_ERASEBKGND: left to painting, which covers all of the client.
LRESULT OnEraseBackground(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

// WM_VSCROLL: the document follows the scroll bar.
LRESULT OnVScroll(HWND window, UINT, WPARAM wParam, LPARAM)
{
    ViewState* state = StateOf(window);
    if (!state)
        return 0;
    const int line = state->layout.lineHeight;
    const int page = std::max(line, ClientHeight(window) - line);
    int y = state->scrollY;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: y -= line; break;
    case SB_LINEDOWN: y += line; break;
    case SB_PAGEUP: y -= page; break;
    case SB_PAGEDOWN: y += page; break;
    case SB_TOP: y = 0; break;
    case SB_BOTTOM: y = state->layout.height; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The message's own position has only 16 bits; long documents need more.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(window, SB_VERT, &info);
        y = info.nTrackPos;
        break;
    }
    default: break;
    }
    ScrollTo(window, *state, y);
    return 0;
}

// WM_MOUSEWHEEL: the system's lines per wheel notch.
LRESULT OnMouseWheel(HWND window, UINT, WPARAM wParam, LPARAM)
{
    ViewState* state = StateOf(window);
    if (!state)
        return 0;
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    if (lines == WHEEL_PAGESCROLL)
        lines = static_cast<UINT>(std::max(1, ClientHeight(window) / std::max(1, state->layout.lineHeight)));
    state->wheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = state->wheelRest / WHEEL_DELTA;
    state->wheelRest -= notches * WHEEL_DELTA;
    ScrollTo(window, *state, state->scrollY - notches * static_cast<int>(lines) * state->layout.lineHeight);
    return 0;
}

// WM_KEYDOWN: Up and Down move a line, Page Up and Page Down a page, Home and End to the ends.
LRESULT OnKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WORD request;
    switch (wParam) {
    case VK_UP: request = SB_LINEUP; break;
    case VK_DOWN: request = SB_LINEDOWN; break;
    case VK_PRIOR: request = SB_PAGEUP; break;
    case VK_NEXT: request = SB_PAGEDOWN; break;
    case VK_HOME: request = SB_TOP; break;
    case VK_END: request = SB_BOTTOM; break;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
    return OnVScroll(window, WM_VSCROLL, MAKEWPARAM(request, 0), 0);
}

// WM_GETDLGCODE: the arrow keys stay with the viewer in a dialog, for scrolling.
LRESULT OnGetDlgCode(HWND, UINT, WPARAM, LPARAM)
{
    return DLGC_WANTARROWS;
}

// WM_LBUTTONDOWN: the focus, for the keys, and the link pressed, remembered.
LRESULT OnLButtonDown(HWND window, UINT, WPARAM, LPARAM lParam)
{
    SetFocus(window);
    ViewState* state = StateOf(window);
    if (!state)
        return 0;
    const wchar_t* link = HtmlLinkAt(state->layout, DocumentPoint(*state, lParam));
    state->pressedLink = link ? link : L"";
    if (link)
        SetCapture(window);
    return 0;
}

// WM_LBUTTONUP: the pressed link is followed when the button comes up over it.
LRESULT OnLButtonUp(HWND window, UINT, WPARAM, LPARAM lParam)
{
    if (GetCapture() == window)
        ReleaseCapture();
    ViewState* state = StateOf(window);
    if (!state || state->pressedLink.empty())
        return 0;
    const std::wstring pressed = std::move(state->pressedLink);
    state->pressedLink.clear();
    const wchar_t* link = HtmlLinkAt(state->layout, DocumentPoint(*state, lParam));
    if (link && pressed == link)
        FollowLink(window, pressed);
    return 0;
}

// WM_SETCURSOR: a hand over links.
LRESULT OnSetCursor(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const ViewState* state = StateOf(window);
    if (state && LOWORD(lParam) == HTCLIENT) {
        POINT point{};
        GetCursorPos(&point);
        ScreenToClient(window, &point);
        point.y += state->scrollY;
        if (HtmlLinkAt(state->layout, point)) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_CREATE, OnCreate},
    {WM_NCDESTROY, OnNcDestroy},
    {WM_SETTEXT, OnSetText},
    {DTM_ADDTEXTW, OnAddText},
    {DTM_ENDOFSOURCE, OnEndOfSource},
    {WM_SIZE, OnSize},
    {WM_PAINT, OnPaint},
    {WM_PRINTCLIENT, OnPrintClient},
    {WM_ERASEBKGND, OnEraseBackground},
    {WM_VSCROLL, OnVScroll},
    {WM_MOUSEWHEEL, OnMouseWheel},
    {WM_KEYDOWN, OnKeyDown},
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_SETCURSOR, OnSetCursor},
};

LRESULT CALLBACK HtmlViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, window, message, wParam, lParam);
}

}  // namespace

BOOL InitHTMLControl(HINSTANCE instance)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, DISPLAYCLASS, &existing))
        return TRUE;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = HtmlViewProc;
    windowClass.cbWndExtra = sizeof(ViewState*);
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = DISPLAYCLASS;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
