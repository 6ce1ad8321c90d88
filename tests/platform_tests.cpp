// The handheld layer: its dispatch tables, its reader of binary resources
// tested on bytes that end at an inaccessible page, and its menu bars, input
// panel, dialogs and tap-and-hold, driven as a person would.
#include "platform/ByteReader.h"
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"
#include "platform/MenuBarResource.h"
#include "platform/MessageMap.h"
#include "testing/GuardedBytes.h"
#include "testing/WindowTesting.h"
#include "tools/WholeFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// A small top-level window of a class of the test's own.
HWND CreateWindowOfClass(const wchar_t* className, WNDPROC procedure, DWORD style)
{
    // Registering a name a second time fails and the result is ignored, so a class keeps the
    // procedure it was first given. Each caller therefore uses a class name of its own.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"", style, 0, 0, 10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
}

// Dispatch tables ------------------------------------------------------------

std::vector<std::string> g_handled;

// First and Second differ both in their answer and in their log entry, so a test can tell which
// table entry ran and in what order.
LRESULT First(HWND, UINT, WPARAM, LPARAM)
{
    g_handled.push_back("first");
    return 1;
}

LRESULT Second(HWND, UINT, WPARAM, LPARAM)
{
    g_handled.push_back("second");
    return 2;
}

TEST(Dispatch, FirstMatchingEntryWinsAndOthersGoToDefault)
{
    // WM_USER stands twice with different handlers; an answer of 1 shows that the search stops at
    // the earlier entry.
    const MessageMapEntry messages[] = {{WM_USER, First}, {WM_USER + 1, Second}, {WM_USER, Second}};
    const NotifyMapEntry notifications[] = {{NM_CLICK, First}, {1000, Second}};
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_handled.clear();
    EXPECT_EQ(DispatchMessageMap(messages, window, WM_USER, 0, 0), 1);
    EXPECT_EQ(DispatchMessageMap(messages, window, WM_USER + 1, 0, 0), 2);
    EXPECT_EQ(DispatchMessageMap(messages, window, WM_USER + 2, 0, 0), 0);  // default processing
    // Notification codes such as NM_CLICK are negative numbers held in an unsigned field, hence
    // the cast here and wherever a code is compared.
    NMHDR header = {window, 0, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(DispatchNotifyMap(notifications, window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 1);
    header.code = 1000;
    EXPECT_EQ(DispatchNotifyMap(notifications, window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 2);
    header.code = static_cast<UINT>(NM_RCLICK);
    EXPECT_EQ(DispatchNotifyMap(notifications, window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 0);
    // Four entries for six dispatches: the two unmatched ones ran no handler at all.
    EXPECT_EQ(g_handled, (std::vector<std::string>{"first", "second", "first", "second"}));
    DestroyWindow(window);
}

// Differs from 1 and 2, the handlers' answers, and from 0, the default one, so the result alone
// shows who answered.
constexpr LRESULT kOriginalAnswer = 7;

// The subclassed window's own procedure: answers what reaches it.
LRESULT CALLBACK OriginalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 1 || message == WM_NOTIFY) {
        g_handled.push_back("original");
        return kOriginalAnswer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr NotifyMapEntry kSubclassNotifications[] = {{NM_CLICK, Second}};

LRESULT SubclassNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The last argument replaces default processing as the fallback. DefSubclassProc passes the
    // message down the subclass chain, which ends at OriginalProc here.
    return DispatchNotifyMap(kSubclassNotifications, window, message, wParam, lParam, DefSubclassProc);
}

// WM_NOTIFY leads to a second table: RoutingSubclass finds SubclassNotify, which then looks up the
// notification code. Both steps need the same fallback, or unmatched notifications would never
// reach the original procedure.
constexpr MessageMapEntry kSubclassMessages[] = {{WM_USER, First}, {WM_NOTIFY, SubclassNotify}};

LRESULT CALLBACK RoutingSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    return DispatchMessageMap(kSubclassMessages, window, message, wParam, lParam, DefSubclassProc);
}

// A subclass hands what its tables do not answer to the window's own procedure,
// not to the default one.
TEST(Dispatch, SubclassFallsBackToTheWindowsOwnProcedure)
{
    HWND window = CreateWindowOfClass(L"SubclassedWindow", OriginalProc, 0);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SetWindowSubclass(window, RoutingSubclass, 1, 0));
    // Creating the window has already sent messages through the procedures, so the log starts
    // empty from here.
    g_handled.clear();
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 1);
    EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), kOriginalAnswer);
    NMHDR header = {window, 0, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 2);
    // NM_RCLICK matches the outer table's WM_NOTIFY but nothing in the inner one, so it tests the
    // fallback of the nested dispatch.
    header.code = static_cast<UINT>(NM_RCLICK);
    EXPECT_EQ(SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), kOriginalAnswer);
    EXPECT_EQ(g_handled, (std::vector<std::string>{"first", "original", "second", "original"}));
    // A subclass is identified by its procedure and id together, so both must be the ones given to
    // SetWindowSubclass. It comes off before its window is destroyed.
    RemoveWindowSubclass(window, RoutingSubclass, 1);
    DestroyWindow(window);
}

TEST(Dispatch, RegisteredMessagesAreAnsweredOnlyOnceRegistered)
{
    constexpr UINT kCommand = 108;
    // Not const, unlike the fixed maps: RegisterMessageEntries writes the message number into the
    // entry.
    RegisteredMessageEntry registered[] = {{L"InteractDispatchTestMessage", First}};
    const MessageMapEntry messages[] = {{WM_NULL, Second}};
    const CommandMapEntry commands[] = {{kCommand, First}};
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Windows gives the same number for the same string, so the test knows the number while the
    // table entry is still unregistered.
    const UINT number = RegisterWindowMessageW(registered[0].name);
    g_handled.clear();
    // Unregistered, the entry is no placeholder for any message: WM_NULL finds the fixed map's entry.
    EXPECT_EQ(DispatchMessageMap(messages, registered, window, number, 0, 0), 0);
    EXPECT_EQ(DispatchMessageMap(messages, registered, window, WM_NULL, 0, 0), 2);
    RegisterMessageEntries(registered);
    // The entry now holds the number that Windows gave for its name, and the same dispatch that
    // answered 0 above finds First.
    EXPECT_EQ(registered[0].message, number);
    EXPECT_EQ(DispatchMessageMap(messages, registered, window, number, 0, 0), 1);
    // Commands go by the low word of wParam; the high word is the notification code.
    EXPECT_EQ(DispatchCommandMap(commands, window, WM_COMMAND, MAKEWPARAM(kCommand, 1), 0), 1);
    EXPECT_EQ(DispatchCommandMap(commands, window, WM_COMMAND, kCommand + 1, 0), 0);
    // "second" came from WM_NULL, the first "first" from the registered message and the other from
    // the command. The unregistered message and the unknown command left no trace.
    EXPECT_EQ(g_handled, (std::vector<std::string>{"second", "first", "first"}));
    DestroyWindow(window);
}

// Binary readers ---------------------------------------------------------------

std::vector<uint8_t> Words(std::initializer_list<uint16_t> words)
{
    // Writes each word low byte first, the order ByteReader expects: 0x1234 becomes 0x34, 0x12.
    std::vector<uint8_t> bytes;
    for (const uint16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    return bytes;
}

TEST(ByteReader, ReadsLittleEndianValuesNamesAndOrdinals)
{
    const std::vector<uint8_t> bytes = {
        0x01,                                  // byte
        0x34, 0x12,                            // word
        0x78, 0x56, 0x34, 0x12,                // dword
        'H', 0, 'i', 0, 0, 0,                  // string
        0xFF, 0xFF, 0x2A, 0x00,                // ordinal 42
        'n', 0, 0, 0,                          // name "n"
        0xAA, 0xBB, 0xCC,                      // skipped up to the next dword
        0x0D, 0xF0, 0xAD, 0xDE,                // dword at offset 28
    };
    // The bytes end right at the inaccessible page, so the valid reads below also prove that no
    // read touches more than it returns.
    const GuardedBytes guarded(bytes);
    ByteReader reader(guarded.Bytes());
    EXPECT_EQ(reader.Byte(), 0x01);
    EXPECT_EQ(reader.Word(), 0x1234);
    EXPECT_EQ(reader.Dword(), 0x12345678u);
    EXPECT_EQ(reader.String(), L"Hi");
    // Starts with old text to show that reading an ordinal clears the name instead of leaving what
    // the caller had in it.
    std::wstring name = L"stale";
    EXPECT_EQ(reader.NameOrOrdinal(name), 42);
    EXPECT_EQ(name, L"");
    // A name gives ordinal 0 and fills the string; an ordinal gives its number and an empty
    // string. Callers can tell the two apart by either.
    EXPECT_EQ(reader.NameOrOrdinal(name), 0);
    EXPECT_EQ(name, L"n");
    // This byte is at offset 21, so the reader stands at 22. Aligning moves it to 24, the next
    // multiple of four, past 0xBB and 0xCC, with 4 of the 28 bytes left.
    reader.Byte();
    reader.AlignToDword();
    EXPECT_EQ(reader.Remaining(), 4u);
    EXPECT_EQ(reader.Dword(), 0xDEADF00Du);
    // Using up exactly the last byte is no failure; only asking for more than remains is.
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.Remaining(), 0u);
}

// Every read that runs into the end stops there and fails; the bytes lie right
// before an inaccessible page, so a read beyond them would crash the test.
TEST(ByteReader, ReadsPastTheEndStopThereAndFail)
{
    // Each lambda reads once and says whether the partial result is right. Bytes that are missing
    // count as zero: the dword of {1, 2, 3} is 0x030201, its top byte 0.
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool (*read)(ByteReader& reader);
    } cases[] = {
        {"byte of nothing", {}, [](ByteReader& r) { return r.Byte() == 0; }},
        {"word of one byte", {0x34}, [](ByteReader& r) { return r.Word() == 0x34; }},
        {"dword of three bytes", {1, 2, 3}, [](ByteReader& r) { return r.Dword() == 0x030201; }},
        {"string without its terminator", {'a', 0, 'b', 0}, [](ByteReader& r) { return r.String() == L"ab"; }},
        {"string ending inside a unit", {'a', 0, 'b'}, [](ByteReader& r) { return r.String() == L"a"; }},
        {"ordinal missing after its marker", {0xFF, 0xFF}, [](ByteReader& r) {
             // The marker 0xFFFF announces an ordinal, but no word follows it. The answer is 0
             // with an empty name, so only Failed() tells this from an empty name.
             std::wstring name;
             return r.NameOrOrdinal(name) == 0 && name.empty();
         }},
        {"skip beyond the end", {1, 2, 3}, [](ByteReader& r) {
             // Skip returns nothing to compare, so this case relies on the checks in the loop:
             // failed, and nothing remaining, although three bytes were there.
             r.Skip(4);
             return true;
         }},
    };
    for (const Case& c : cases) {
        const GuardedBytes guarded(c.bytes);
        ByteReader reader(guarded.Bytes());
        EXPECT_TRUE(c.read(reader)) << c.name;
        EXPECT_TRUE(reader.Failed()) << c.name;
        EXPECT_EQ(reader.Remaining(), 0u) << c.name;
        // Failure is lasting. A caller can make a whole series of reads and ask Failed() once at
        // the end, since later reads give zeros.
        EXPECT_EQ(reader.Dword(), 0u) << c.name << ": a failed reader reads nothing more";
    }
}

TEST(MenuBarResource, ReadsTheBarAndRefusesEveryTruncation)
{
    // Three header words, for version, menu and button count, then six words per button: command,
    // image, caption string, tooltip string, drop-down and flags. Two buttons make 3 + 2 * 6 = 15
    // words, 30 bytes.
    const std::vector<uint8_t> whole = Words({MENUBAR_VERSION, 201, 2,
                                              301, MENUBAR_NO_IMAGE, 401, 0, 0, MENUBAR_ENABLED,
                                              302, 4, 0, 402, MENUBAR_NO_DROPDOWN, MENUBAR_ENABLED | MENUBAR_AUTOSIZE});
    const GuardedBytes guarded(whole);
    const std::optional<MenuBarResource> bar = ReadMenuBarResource(guarded.Bytes());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->menu, 201);
    // Stops the test here if the count is wrong, because the references below index both buttons.
    ASSERT_EQ(bar->buttons.size(), 2u);
    const MenuBarButton& first = bar->buttons[0];
    const MenuBarButton& second = bar->buttons[1];
    EXPECT_EQ(first.command, 301);
    EXPECT_EQ(first.image, MENUBAR_NO_IMAGE);
    EXPECT_EQ(first.captionString, 401);
    EXPECT_EQ(first.dropDown, 0);
    EXPECT_EQ(first.flags, MENUBAR_ENABLED);
    EXPECT_EQ(second.command, 302);
    EXPECT_EQ(second.image, 4);
    EXPECT_EQ(second.tooltipString, 402);
    EXPECT_EQ(second.dropDown, MENUBAR_NO_DROPDOWN);
    EXPECT_EQ(second.flags, MENUBAR_ENABLED | MENUBAR_AUTOSIZE);

    // Cuts at every length from 0 to 29 bytes, odd ones included, so that each field in turn is
    // the one missing. A bar must be refused whole, never returned with fewer buttons.
    for (size_t size = 0; size < whole.size(); ++size) {
        const GuardedBytes cut(std::span<const uint8_t>(whole).first(size));
        EXPECT_FALSE(ReadMenuBarResource(cut.Bytes())) << "cut to " << size << " bytes";
    }
}

TEST(MenuBarResource, RefusesOtherVersionsAndCountsBeyondItsSize)
{
    constexpr uint16_t kFlags = MENUBAR_ENABLED | MENUBAR_AUTOSIZE;
    // The version 2 case is otherwise well formed, so only its version can be the cause of
    // refusal. A count of 0xFFFF claims 65535 * 12 = 786420 bytes of buttons where 12 are present.
    // Extra data after the last button is accepted.
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
    } cases[] = {
        {"no buttons", Words({MENUBAR_VERSION, 0, 0}), true},
        {"a word after the last button", Words({MENUBAR_VERSION, 0, 1, 304, 0, 0, 0, MENUBAR_NO_DROPDOWN, kFlags, 9}),
         true},
        {"version 2", Words({2, 0, 1, 304, 0, 0, 0, MENUBAR_NO_DROPDOWN, kFlags}), false},
        {"version 0", Words({0, 0, 0}), false},
        {"the largest count with one button", Words({MENUBAR_VERSION, 0, 0xFFFF, 304, 0, 0, 0, 0, kFlags}), false},
    };
    for (const Case& c : cases) {
        const GuardedBytes guarded(c.bytes);
        EXPECT_EQ(ReadMenuBarResource(guarded.Bytes()).has_value(), c.read) << c.name;
    }
}

// Menu bars -------------------------------------------------------------------

constexpr UINT kMenuBar = 201;
constexpr UINT kOneButtonBar = 202;
// A bar resource that SHCreateMenuBar has to refuse.
constexpr UINT kShortBar = 203;
constexpr UINT kIndexButton = 301, kReturnButton = 302, kLinkButton = 303, kOnlyButton = 304;
constexpr UINT kAboutItem = 311;

// What a test screen received, in order.
struct Received {
    // Commands and menu announcements share one list of texts, so a test can compare their order
    // as well as their content. Holds keep the whole record, since tests check its point and item.
    std::vector<std::string> events;
    std::vector<NMRGINFO> holds;
    int clicks = 0;
};

Received g_received;

std::string MenuOpenState()
{
    // "#32768" is the window class Windows uses for pop-up menus.
    HWND popup = FindWindowW(L"#32768", nullptr);
    return popup && IsWindowVisible(popup) ? "open" : "closed";
}

LRESULT CALLBACK ScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        g_received.events.push_back("command " + std::to_string(LOWORD(wParam)));
        return 0;
    // The low word of lParam is the command of the button that opens the menu, as the expected
    // "initmenupopup 301" shows. Whether a menu is visible and how many items it has are noted at
    // this very moment, before a test's own procedure changes the menu.
    case WM_INITMENUPOPUP:
        g_received.events.push_back("initmenupopup " + std::to_string(LOWORD(lParam)) + " menu " + MenuOpenState() +
                                    " items " + std::to_string(GetMenuItemCount(reinterpret_cast<HMENU>(wParam))));
        return 0;
    case WM_NOTIFY: {
        // Each notification record begins with an NMHDR. Its code must be looked at first, because
        // only GN_CONTEXTMENU carries the larger NMRGINFO.
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == GN_CONTEXTMENU)
            g_received.holds.push_back(*reinterpret_cast<const NMRGINFO*>(lParam));
        if (header->code == static_cast<UINT>(NM_CLICK))
            ++g_received.clicks;
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A main window on the device screen with a child screen, as the program makes them.
class Screens : public ::testing::Test {
protected:
    Screens()
    {
        // The record and the input panel are shared by all tests in the process, so both are put
        // into a known state before a window exists.
        g_received = {};
        SipShowIM(SIPF_DOCKED);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = ScreenProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"TestScreen";
        // Registration succeeds for the first test only; later ones find the class already there
        // with the same procedure.
        RegisterClassW(&windowClass);
        // The main window fills the device desktop except for one menu height at the bottom, the
        // strip where the menu bar goes.
        const RECT desktop = DeviceDesktopRect();
        main_ = CreateWindowExW(0, L"TestScreen", L"Main", WS_POPUP | WS_VISIBLE, desktop.left, desktop.top,
                                desktop.right - desktop.left, desktop.bottom - desktop.top - GetSystemMetrics(SM_CYMENU),
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~Screens() override
    {
        // Destroying the main window takes its child screens and the windows it owns with it, so
        // tests need not close what they opened.
        DestroyWindow(main_);
        SipShowIM(SIPF_DOCKED);
    }

    HWND OpenScreen(HWND parent)
    {
        // The child covers the whole client area of its parent. The parent may itself be a screen,
        // which is how one screen is stacked on another.
        RECT client;
        GetClientRect(parent, &client);
        return CreateWindowExW(0, L"TestScreen", L"Screen", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                               parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    }

    // Gives null when the bar is refused. The resources come from the test program's own module.
    static HWND MakeBar(HWND screen, UINT resource)
    {
        SHMENUBARINFO info = {};
        info.cbSize = sizeof info;
        info.hwndParent = screen;
        info.nToolBarId = resource;
        info.hInstRes = GetModuleHandleW(nullptr);
        return SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
    }

    // The bar is a frame around a toolbar child. Button messages such as TB_BUTTONCOUNT go to that
    // child, not to the bar.
    static HWND ToolbarOf(HWND bar) { return FindWindowExW(bar, nullptr, TOOLBARCLASSNAMEW, nullptr); }

    // A tap on the button with this command, as the mouse would give it.
    static void Tap(HWND bar, UINT command) { ASSERT_TRUE(TapMenuBarButton(bar, command)); }

    HWND main_ = nullptr;
};

TEST_F(Screens, MenuBarLiesAtTheBottomOfTheDeviceScreen)
{
    HWND screen = OpenScreen(main_);
    HWND bar = MakeBar(screen, kMenuBar);
    ASSERT_NE(bar, nullptr);
    RECT place, mainPlace;
    GetWindowRect(bar, &place);
    GetWindowRect(main_, &mainPlace);
    const RECT device = DeviceScreenRect();
    EXPECT_EQ(place.bottom, device.bottom);
    EXPECT_EQ(place.top, mainPlace.bottom);  // directly under the main window
    EXPECT_EQ(place.right - place.left, device.right - device.left);
    EXPECT_EQ(SendMessageW(ToolbarOf(bar), TB_BUTTONCOUNT, 0, 0), 3);
    wchar_t caption[32] = L"";
    // This message takes the button's command, not its position, and copies without knowing the
    // buffer's size, so the buffer must be large enough for the caption.
    SendMessageW(ToolbarOf(bar), TB_GETBUTTONTEXTW, kIndexButton, reinterpret_cast<LPARAM>(caption));
    EXPECT_STREQ(caption, L"Index");
    // The bar was requested by a child screen, but a child window cannot own another window, so
    // the owner is the top-level window.
    EXPECT_EQ(GetWindow(bar, GW_OWNER), main_);
}

TEST_F(Screens, ButtonCommandReachesTheScreen)
{
    HWND screen = OpenScreen(main_);
    HWND bar = MakeBar(screen, kMenuBar);
    ASSERT_NE(bar, nullptr);
    Tap(bar, kReturnButton);
    // The command may arrive after the tap has returned, so messages are pumped until something is
    // recorded. The assertion ends the test if nothing comes.
    ASSERT_TRUE(PumpUntil([] { return !g_received.events.empty(); }));
    EXPECT_EQ(g_received.events, std::vector<std::string>{"command 302"});
}

TEST_F(Screens, TooltipComesFromTheStringTable)
{
    HWND bar = MakeBar(OpenScreen(main_), kMenuBar);
    ASSERT_NE(bar, nullptr);
    // Asks for the text the way a tooltip control does, with the button's command as idFrom. The
    // text pointer starts as null, so a value in it afterwards was set by the bar.
    NMTTDISPINFOW tip = {};
    tip.hdr.hwndFrom = reinterpret_cast<HWND>(SendMessageW(ToolbarOf(bar), TB_GETTOOLTIPS, 0, 0));
    tip.hdr.idFrom = kReturnButton;
    tip.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(bar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip.lpszText, nullptr);
    EXPECT_STREQ(tip.lpszText, L"Return to Previous Screen");
}

// Chooses the first item of the pop-up once it shows.
VOID CALLBACK ChooseFirstItem(HWND, UINT, UINT_PTR timer, DWORD)
{
    // An open menu runs its own message loop and holds up the test's code, but that loop still
    // dispatches timers. The timer repeats, so returning early just means another look 50
    // milliseconds later.
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup))
        return;
    // Stops the timer before the keys are posted, so the choice is made once. Down marks the first
    // item that can be chosen and Return chooses it.
    KillTimer(nullptr, timer);
    g_received.events.push_back("menu open");
    PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(Screens, DropDownAnnouncesItsMenuBeforeOpening)
{
    HWND screen = OpenScreen(main_);
    HWND bar = MakeBar(screen, kMenuBar);
    ASSERT_NE(bar, nullptr);
    // The timer must run before the tap, since the test may not get control back until the menu
    // closes.
    SetTimer(nullptr, 0, 50, ChooseFirstItem);
    Tap(bar, kIndexButton);
    ASSERT_TRUE(PumpUntil([] { return g_received.events.size() >= 3; }, 5000));
    // The screen hears of the menu while it is still closed, with its two items in place. This
    // order lets a screen fill or change the menu before anyone sees it.
    const std::vector<std::string> expected = {"initmenupopup 301 menu closed items 2", "menu open", "command 311"};
    EXPECT_EQ(g_received.events, expected);
}

TEST_F(Screens, EmptiedDropDownDoesNotOpen)
{
    HWND screen = OpenScreen(main_);
    HWND bar = MakeBar(screen, kMenuBar);
    ASSERT_NE(bar, nullptr);
    // The screen empties the titles menu while it is announced.
    SetWindowLongPtrW(screen, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // ScreenProc goes first, so the record says "items 1", the count before the item is
        // deleted.
        const LRESULT result = ScreenProc(w, m, wp, lp);
        if (m == WM_INITMENUPOPUP)
            DeleteMenu(reinterpret_cast<HMENU>(wp), 0, MF_BYPOSITION);
        return result;
    }));
    Tap(bar, kLinkButton);
    ASSERT_TRUE(PumpUntil([] { return !g_received.events.empty(); }));
    // The announcement alone does not show that the menu stays shut. The extra 200 milliseconds
    // give it time to appear if it were going to.
    PumpFor(200);
    EXPECT_EQ(MenuOpenState(), "closed");
    EXPECT_EQ(g_received.events, std::vector<std::string>{"initmenupopup 303 menu closed items 1"});
}

// A screen destroys a drop-down that would open empty (the titles drop-down
// with no titles); once it has entries, the button opens a new one.
TEST_F(Screens, DestroyedDropDownOpensAnewOnceItHasEntries)
{
    HWND screen = OpenScreen(main_);
    HWND bar = MakeBar(screen, kMenuBar);
    ASSERT_NE(bar, nullptr);
    SetWindowLongPtrW(screen, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        const LRESULT result = ScreenProc(w, m, wp, lp);
        // ScreenProc has just recorded the announcement, so a list of one event means the first
        // tap: the menu is destroyed. At the second tap the list is longer and a title is appended
        // instead.
        if (m == WM_INITMENUPOPUP && g_received.events.size() == 1)
            DestroyMenu(reinterpret_cast<HMENU>(wp));
        else if (m == WM_INITMENUPOPUP)
            AppendMenuW(reinterpret_cast<HMENU>(wp), MF_STRING, 2300, L"Title");
        return result;
    }));
    Tap(bar, kLinkButton);
    ASSERT_TRUE(PumpUntil([] { return !g_received.events.empty(); }));
    PumpFor(200);
    EXPECT_EQ(MenuOpenState(), "closed");
    // Started only now, because the first tap must open nothing. The id is kept so that the timer
    // can also be stopped when no menu ever shows.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ChooseFirstItem);
    Tap(bar, kLinkButton);
    EXPECT_TRUE(PumpUntil([] { return g_received.events.size() >= 4; }, 5000));
    KillTimer(nullptr, timer);
    // Both announcements say one item because the count is taken before "Title" is appended. The
    // second also shows that the bar made a new menu after the first was destroyed. Command 2300
    // is the appended title.
    const std::vector<std::string> expected = {"initmenupopup 303 menu closed items 1",
                                               "initmenupopup 303 menu closed items 1", "menu open", "command 2300"};
    EXPECT_EQ(g_received.events, expected);
}

TEST_F(Screens, NewestBarCoversTheOthersUntilClosed)
{
    HWND first = OpenScreen(main_);
    HWND firstBar = MakeBar(first, kMenuBar);
    HWND second = OpenScreen(first);
    HWND secondBar = MakeBar(second, kOneButtonBar);
    ASSERT_TRUE(firstBar && secondBar);
    RECT place;
    GetWindowRect(secondBar, &place);
    // Both bars lie in the same place, so the window found at this point tells which one is on
    // top.
    const POINT middle = {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    PumpFor(50);
    // The point may hit the toolbar inside the bar; GA_ROOT climbs from there to the bar itself.
    EXPECT_EQ(GetAncestor(WindowFromPoint(middle), GA_ROOT), secondBar);

    // The screen's default handling of WM_CLOSE destroys it. The bar is owned by the main window
    // and not by this screen, so it gets a WM_CLOSE of its own.
    SendMessageW(second, WM_CLOSE, 0, 0);
    SendMessageW(secondBar, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(secondBar));
    PumpFor(50);
    EXPECT_EQ(GetAncestor(WindowFromPoint(middle), GA_ROOT), firstBar);
}

TEST_F(Screens, MalformedOrMissingMenuBarIsRefused)
{
    HWND screen = OpenScreen(main_);
    EXPECT_EQ(MakeBar(screen, kShortBar), nullptr);
    EXPECT_EQ(MakeBar(screen, 999), nullptr);
    // Everything but the size is valid here, one byte short of the real one, so a refusal can only
    // come from the size check.
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info - 1;
    info.hwndParent = screen;
    info.nToolBarId = kMenuBar;
    info.hInstRes = GetModuleHandleW(nullptr);
    EXPECT_FALSE(SHCreateMenuBar(&info));
}

// Menu bar pictures at the display's density ----------------------------------

constexpr int kButtonStrip = 210;  // the program's strip of nine 16 x 16 pictures
constexpr int kStripImages = 9;
constexpr int kStripImageSize = 16;
// Set for a copy of this program started to measure its menu bar: the file
// that receives the measures.
constexpr wchar_t kMeasureReportVariable[] = L"INTERACT_MENUBAR_REPORT";

// A picture button of a menu bar as drawn at a display's dots per inch.
struct BarMeasures {
    // Passed between two processes as the raw bytes of this struct. Both run the same program, so
    // the layouts agree, but the members must stay plain values: a pointer or a string would mean
    // nothing to the other side.
    int dpi = 0;
    int imageWidth = 0, imageHeight = 0;
    int buttonWidth = 0, buttonHeight = 0;
    int barHeight = 0;
};

// Measures the one picture button of a bar made in this process.
BarMeasures MeasureMenuBar()
{
    BarMeasures measures;
    HDC display = GetDC(nullptr);
    // Gives the display's density only to a process that has declared itself DPI aware; Windows
    // tells others 96. The caller must therefore make that declaration before measuring.
    measures.dpi = GetDeviceCaps(display, LOGPIXELSX);
    ReleaseDC(nullptr, display);
    HWND screen = CreateWindowOfClass(L"MeasuredScreen", DefWindowProcW, WS_POPUP | WS_VISIBLE);
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = screen;
    info.nToolBarId = kOneButtonBar;
    info.hInstRes = GetModuleHandleW(nullptr);
    // If the bar is refused, or the pictures do not start at index 0, the sizes stay zero and the
    // comparisons in KeepTheirSizeOnTheDeviceScreen fail.
    if (SHCreateMenuBar(&info) &&
        CommandBar_AddBitmap(info.hwndMB, info.hInstRes, kButtonStrip, kStripImages, kStripImageSize,
                             kStripImageSize) == 0) {
        HWND toolbar = FindWindowExW(info.hwndMB, nullptr, TOOLBARCLASSNAMEW, nullptr);
        ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0)),
                              &measures.imageWidth, &measures.imageHeight);
        RECT button = {}, bar = {};
        // Index 0 is enough, as this bar has a single button.
        SendMessageW(toolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&button));
        GetClientRect(info.hwndMB, &bar);
        measures.buttonWidth = button.right - button.left;
        measures.buttonHeight = button.bottom - button.top;
        // A client rectangle starts at 0, 0, so its bottom is the height.
        measures.barHeight = bar.bottom;
    }
    DestroyWindow(screen);
    return measures;
}

// Changes the dots per inch that programs started from now on in the prefix
// see; the setting is put back when the guard goes.
class DisplayDensity {
public:
    explicit DisplayDensity(DWORD dpi)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                        nullptr);
        DWORD size = sizeof previous_;
        // Remembers whether the value existed at all, since an absent value has to be restored by
        // deletion and not by writing a zero.
        hadValue_ = RegQueryValueExW(key_, kLogPixels, nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_), &size) ==
                    ERROR_SUCCESS;
        RegSetValueExW(key_, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    ~DisplayDensity()
    {
        // Writes the old number back, or removes the value if there was none. This must run before
        // the key is closed.
        if (hadValue_)
            RegSetValueExW(key_, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
        else
            RegDeleteValueW(key_, kLogPixels);
        RegCloseKey(key_);
    }

private:
    static constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
    static constexpr wchar_t kLogPixels[] = L"LogPixels";
    HKEY key_ = nullptr;
    DWORD previous_ = 0;
    bool hadValue_ = false;
};

// Starts a copy of this program at dpi to measure its menu bar there; the
// display's setting is back as it was before this returns.
BarMeasures MeasureInAnotherProcessAt(DWORD dpi)
{
    wchar_t folder[MAX_PATH] = L"", report[MAX_PATH] = L"", program[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    // Creates an empty file with a name not yet in use. If the copy never writes its measures, the
    // file still has zero bytes and the size check below reports it.
    GetTempFileNameW(folder, L"bar", 0, report);
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The quotes keep a path with spaces in one piece. The filter makes the copy run just the
    // measuring test; without it the copy would run the whole suite.
    std::wstring commandLine = std::wstring(L"\"") + program +
                               L"\" --gtest_filter=MenuBarPictures.MeasuredWhenAsked";
    // Set before the start, because the copy inherits the environment as it is at that moment.
    SetEnvironmentVariableW(kMeasureReportVariable, report);
    BarMeasures measures;
    {
        // The guard lives until the end of this block, which includes the wait, so the density
        // stays in force for as long as the copy is being waited for.
        DisplayDensity density(dpi);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // A start refused by a busy machine is tried once more before it counts.
        bool started = false;
        DWORD failure = 0;
        // At most two attempts. The error is read right after the failure, since the calls that
        // follow could replace it.
        for (int attempt = 0; attempt < 2 && !started; ++attempt) {
            // CreateProcessW may write into the command line, so it gets the string's own buffer
            // and not a literal.
            started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &process) != 0;
            if (!started) {
                failure = GetLastError();
                Sleep(500);
            }
        }
        if (started) {
            // Waits up to a minute. A timeout is recorded without leaving the function, so the
            // handles are still closed and the settings put back.
            EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            ADD_FAILURE() << "the measuring copy did not start: error " << failure;
        }
    }
    // Removed again so that MeasuredWhenAsked is skipped when this process comes to run it.
    SetEnvironmentVariableW(kMeasureReportVariable, nullptr);
    std::string bytes;
    ReadWholeFile(report, bytes);
    DeleteFileW(report);
    EXPECT_EQ(bytes.size(), sizeof measures) << "no measures at " << dpi << " dpi";
    // Copies only a complete record of 24 bytes. Otherwise the measures stay zero, and the
    // caller's check of dpi stops its test.
    if (bytes.size() == sizeof measures)
        std::memcpy(&measures, bytes.data(), sizeof measures);
    return measures;
}

// Run by MeasureInAnotherProcessAt in a copy of this program started at
// another density; skipped otherwise.
TEST(MenuBarPictures, MeasuredWhenAsked)
{
    wchar_t report[MAX_PATH] = L"";
    // The variable is both the request and the file name; when it is not set the call gives 0 and
    // the test is skipped.
    if (!GetEnvironmentVariableW(kMeasureReportVariable, report, MAX_PATH))
        GTEST_SKIP() << "measures for KeepTheirSizeOnTheDeviceScreen";
    // As the program's manifest declares it, so that the density is the display's.
    SetProcessDPIAware();
    const BarMeasures measures = MeasureMenuBar();
    // Replaces the empty file that the starting process made.
    HANDLE file = CreateFileW(report, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, &measures, sizeof measures, &written, nullptr);
    CloseHandle(file);
}

// At 144 and 192 dots per inch a picture button keeps its size on the device
// screen: its picture grows with the text, as the display's density asks,
// inside the toolbar's own frame of a few pixels, and still fits in the bar.
TEST(MenuBarPictures, KeepTheirSizeOnTheDeviceScreen)
{
    // The size at 96 dots per inch is the reference: one picture pixel is one screen pixel, so the
    // image measures 16 by 16.
    const BarMeasures standard = MeasureInAnotherProcessAt(96);
    ASSERT_EQ(standard.dpi, 96);
    EXPECT_EQ(standard.imageWidth, kStripImageSize);
    EXPECT_EQ(standard.imageHeight, kStripImageSize);
    // What the button adds around its picture. It is a fixed number of pixels, so it is measured
    // once here and expected unchanged at the higher densities.
    const int frameWidth = standard.buttonWidth - standard.imageWidth;
    const int frameHeight = standard.buttonHeight - standard.imageHeight;
    for (const int dpi : {144, 192}) {
        const BarMeasures measures = MeasureInAnotherProcessAt(dpi);
        ASSERT_EQ(measures.dpi, dpi) << "the copy did not see the density";
        // The picture grows in proportion: 16 * 144 / 96 = 24 pixels at 144 dots per inch, and 32
        // at 192.
        EXPECT_EQ(measures.imageWidth, MulDiv(kStripImageSize, dpi, 96)) << dpi;
        EXPECT_EQ(measures.imageHeight, MulDiv(kStripImageSize, dpi, 96)) << dpi;
        EXPECT_EQ(measures.buttonWidth, measures.imageWidth + frameWidth) << dpi;
        EXPECT_EQ(measures.buttonHeight, measures.imageHeight + frameHeight) << dpi;
        EXPECT_LE(measures.imageHeight, measures.barHeight) << dpi;
    }
}

TEST(InputPanel, VisibleDesktopFollowsThePanel)
{
    SipShowIM(SIPF_DOCKED);
    SIPINFO sip = {};
    sip.cbSize = sizeof sip;
    ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
    const RECT device = DeviceScreenRect();
    EXPECT_EQ(sip.fdwFlags, SIPF_DOCKED);
    // With the panel down the visible desktop runs from below the task bar to the very bottom of
    // the device screen, the menu bar's strip included.
    EXPECT_EQ(sip.rcVisibleDesktop.top, device.top + DeviceScaled(kTaskBarHeight));
    EXPECT_EQ(sip.rcVisibleDesktop.bottom, device.bottom);
    EXPECT_EQ(sip.rcVisibleDesktop.right - sip.rcVisibleDesktop.left, DeviceScaled(kDeviceWidth));
    EXPECT_EQ(device.bottom - device.top, DeviceScaled(kDeviceHeight));

    SipShowIM(SIPF_ON | SIPF_DOCKED);
    ASSERT_TRUE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
    EXPECT_EQ(sip.fdwFlags, SIPF_ON | SIPF_DOCKED);
    // With the panel up the visible desktop ends where the panel begins, and the panel itself
    // stands on top of the menu bar's strip.
    EXPECT_EQ(sip.rcVisibleDesktop.bottom, sip.rcSipRect.top);
    EXPECT_EQ(sip.rcSipRect.bottom, device.bottom - GetSystemMetrics(SM_CYMENU));
    // Lowers the panel again, because its state outlives this test.
    SipShowIM(SIPF_DOCKED);

    sip.cbSize = 48;  // a record of another size is not filled
    EXPECT_FALSE(SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0));
}

LRESULT CALLBACK FollowingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Static, so that the same record is handed over at each settings change. Its first member is
    // its own size.
    static SHACTIVATEINFO activation = {sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};
    if (message == WM_SETTINGCHANGE)
        return SHHandleWMSettingChange(window, wParam, lParam, &activation);
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(InputPanel, MainWindowFollowsThePanel)
{
    HWND window = CreateWindowOfClass(L"FollowingWindow", FollowingWindowProc, WS_POPUP | WS_VISIBLE);
    const RECT desktop = DeviceDesktopRect();
    const int menu = GetSystemMetrics(SM_CYMENU);
    // The panel goes up and then down, so the second case shows that the window grows back to its
    // full height and does not merely shrink.
    struct Case {
        DWORD panel;
        int expectedHeight;
    } cases[] = {
        {SIPF_ON | SIPF_DOCKED, desktop.bottom - desktop.top - menu - DeviceScaled(kInputPanelHeight)},
        {SIPF_DOCKED, desktop.bottom - desktop.top - menu},
    };
    for (const Case& c : cases) {
        // The window's place is read straight afterwards without pumping messages, so the window
        // must have been told and resized before SipShowIM returns.
        SipShowIM(c.panel);
        RECT place;
        GetWindowRect(window, &place);
        EXPECT_EQ(place.top, desktop.top) << c.panel;
        EXPECT_EQ(place.bottom - place.top, c.expectedHeight) << c.panel;
    }
    DestroyWindow(window);
}

INT_PTR CALLBACK RecordingDialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND)
        g_received.events.push_back("command " + std::to_string(LOWORD(wParam)));
    // True for WM_INITDIALOG lets Windows set the focus. For anything else false leaves the
    // message to the dialog's default handling, even when a command has been recorded.
    return message == WM_INITDIALOG;
}

TEST(Dialog, FullScreenWithDoneButtonAndPanelDown)
{
    g_received = {};
    // Starts with the panel up, so that SHIDIF_SIPDOWN has something to lower.
    SipShowIM(SIPF_ON | SIPF_DOCKED);
    // A dialog template built in memory: the header with no controls, then a zero word each for no
    // menu and the standard class, then the title with its NUL. The members must follow one
    // another without gaps, as Windows reads them as one run of words.
    struct {
        DLGTEMPLATE header;
        WORD menu, windowClass, title[6];
    } dialogTemplate = {{WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 100, 80}, 0, 0, {'A', 'b', 'o', 'u', 't', 0}};
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &dialogTemplate.header, nullptr,
                                             RecordingDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
    ASSERT_TRUE(SHInitDialog(&info));

    RECT place;
    GetWindowRect(dialog, &place);
    const RECT desktop = DeviceDesktopRect();
    // The template asks for 100 by 80 dialog units, so covering exactly the device desktop is the
    // work of SHInitDialog.
    EXPECT_TRUE(EqualRect(&place, &desktop));
    SIPINFO sip = {};
    sip.cbSize = sizeof sip;
    SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
    EXPECT_EQ(sip.fdwFlags & SIPF_ON, 0u);

    // The Done button is the title bar's close button.
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Command 1 is IDOK. Closing by the title bar would ordinarily give IDCANCEL, which is 2.
    EXPECT_EQ(g_received.events, std::vector<std::string>{"command 1"});
    DestroyWindow(dialog);
}

// A list view of five rows with tap-and-hold, on a screen that records notifications.
class TapAndHold : public Screens {
protected:
    TapAndHold()
    {
        // The base constructor has already made main_ and cleared the record, so the screen can be
        // opened here.
        screen_ = OpenScreen(main_);
        // For a child window the menu argument carries the control's id. The 7 comes back as
        // idFrom in the notifications.
        list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 200, 200,
                                screen_, reinterpret_cast<HMENU>(7), GetModuleHandleW(nullptr), nullptr);
        // A list in report view shows its rows only when it has a column.
        LVCOLUMNW column = {};
        column.mask = LVCF_WIDTH;
        column.cx = 180;
        SendMessageW(list_, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        for (int row = 0; row < 5; ++row) {
            wchar_t text[] = L"row";
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = text;
            SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        // Done to the finished list; the tests below rely on it for presses and right clicks
        // alike.
        EnableTapAndHold(list_);
    }

    LPARAM RowPoint(int row)
    {
        RECT rect = {};
        // The message reads which part of the row is wanted from the left member and then
        // overwrites it with the result.
        rect.left = LVIR_LABEL;
        SendMessageW(list_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
        // A point in the list's client coordinates, 10 pixels into the label and halfway down the
        // row, packed as mouse messages carry it.
        return MAKELPARAM(rect.left + 10, (rect.top + rect.bottom) / 2);
    }

    HWND screen_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(TapAndHold, RightClickGivesTheScreenPoint)
{
    const LPARAM at = RowPoint(2);
    PostMessageW(list_, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(list_, WM_RBUTTONUP, 0, at);
    ASSERT_TRUE(PumpUntil([] { return !g_received.holds.empty(); }));
    const NMRGINFO& hold = g_received.holds[0];
    POINT expected = {LOWORD(at), HIWORD(at)};
    // The mouse message gives client coordinates but the hold reports screen coordinates, so the
    // expected point has to be converted before comparing.
    ClientToScreen(list_, &expected);
    EXPECT_EQ(hold.hdr.hwndFrom, list_);
    EXPECT_EQ(hold.hdr.idFrom, 7u);
    EXPECT_EQ(hold.ptAction.x, expected.x);
    EXPECT_EQ(hold.ptAction.y, expected.y);
    // The item is the row's index counted from zero, as it was given to RowPoint.
    EXPECT_EQ(hold.dwItemSpec, 2u);
}

TEST_F(TapAndHold, APressReturnsAtOnceAndHoldsWhileTheScreenGoesOn)
{
    const LPARAM at = RowPoint(3);
    // Sent and not posted: the call comes back only when the list has finished with the message,
    // so a wait inside the press would show as a hold already recorded.
    SendMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The press's message came back before the hold: nothing waited inside it.
    EXPECT_TRUE(g_received.holds.empty());
    // The list keeps the mouse while the button is down, so that it also gets a release that
    // happens outside it.
    EXPECT_EQ(GetCapture(), list_);
    PostMessageW(screen_, WM_COMMAND, 42, 0);
    ASSERT_TRUE(PumpUntil([] { return !g_received.holds.empty(); }));
    EXPECT_EQ(g_received.events, std::vector<std::string>{"command 42"});  // answered during the press
    PostMessageW(list_, WM_LBUTTONUP, 0, at);
    // Time for late effects of the release: the capture must be gone, and neither a second hold
    // nor a click may follow.
    PumpFor(100);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(g_received.holds.size(), 1u);
    EXPECT_EQ(g_received.holds[0].dwItemSpec, 3u);
    EXPECT_EQ(g_received.clicks, 0);
}

TEST_F(TapAndHold, LongPressHoldsAndShortPressTaps)
{
    const LPARAM at = RowPoint(1);
    PostMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The release is not posted until the hold has come, which makes the press long however slow
    // the machine is.
    ASSERT_TRUE(PumpUntil([] { return !g_received.holds.empty(); }));
    PostMessageW(list_, WM_LBUTTONUP, 0, at);
    PumpFor(100);
    EXPECT_EQ(g_received.holds.size(), 1u);
    EXPECT_EQ(g_received.holds[0].dwItemSpec, 1u);
    EXPECT_EQ(g_received.clicks, 0);  // the press that held is no tap

    // Press and release are queued together, so the release is handled before the hold time can
    // run out.
    PostMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list_, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(PumpUntil([] { return g_received.clicks > 0; }));
    // Still the one hold from the long press; the short one added a click and nothing else.
    EXPECT_EQ(g_received.holds.size(), 1u);
}

}  // namespace
