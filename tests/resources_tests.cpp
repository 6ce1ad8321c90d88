// The program's resources as the running module carries them: menu bars,
// menus, strings, dialogs, accelerators, pictures, the terms of use and the
// manifest. Expected numbers are the ones the screens and other programs rely
// on, written out rather than taken from resource.h.
#include "platform/ByteReader.h"
#include "platform/MenuBarResource.h"
#include "resources/resource.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a failed comparison shows a menu bar's button.
std::ostream& operator<<(std::ostream& out, const MenuBarButton& b)
{
    return out << "{" << b.command << ", " << b.image << ", " << b.captionString << ", " << b.tooltipString
               << ", " << b.dropDown << ", " << b.flags << "}";
}

namespace {

// Stands in a button's image or drop-down word for "has none". Zero cannot serve there, because
// image 0 and pop-up position 0 are both in use below; for the two string numbers it is 0 that
// means none.
constexpr uint16_t kNone = 0xFFFF;

HMODULE Module()
{
    // A null name gives the executable that started the process, so the resources must be linked
    // into the test program itself. The handle is not counted and must not be freed.
    return GetModuleHandleW(nullptr);
}

// The span points straight into the module's mapped image: nothing is copied, nothing has to be
// freed, and the bytes are read-only. A resource that is not there gives an empty span, which the
// callers have to expect.
std::span<const uint8_t> ResourceBytes(const wchar_t* type, const wchar_t* name)
{
    HRSRC found = FindResourceW(Module(), name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(Module(), found);
    if (!loaded)
        return {};
    // The size is asked of the handle FindResourceW returned, not of the loaded one; the two are
    // different kinds of handle.
    return {static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(Module(), found)};
}

std::wstring LoadedString(UINT id)
{
    const wchar_t* text = nullptr;
    // With a buffer length of 0, LoadStringW copies nothing and stores a pointer to the text
    // inside the resource instead, hence the cast. That text has no terminator, so the returned
    // length must bound the copy. A missing string and an empty one both come back as an empty
    // result.
    const int length = LoadStringW(Module(), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

// Strings ------------------------------------------------------------------

TEST(Strings, HoldTheirExactTexts)
{
    // These are the strings the menu bar table below refers to: 40018, 40021, 40024, 40032 and
    // 40035 as captions, the other five as tooltips.
    const struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {
        {108, L"Return to Previous Screen"},
        {112, L"Clear Selected Items"},
        {113, L"Show Selected Items"},
        {116, L"Analyze Selected Items"},
        {40018, L"Lookup"},
        {40021, L"Index"},
        {40024, L"Selections"},
        {40032, L"Mono"},
        {40035, L"Analysis"},
        {40039, L"Link"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadedString(c.id), c.text) << "string " << c.id;
}

// Menus and menu bars -------------------------------------------------------

struct MenuItem {
    const wchar_t* text;             // nullptr: a separator
    UINT command;                    // for a pop-up: 0
    // Empty for a plain command. ExpectMenu takes a non-empty list to mean that the item must open
    // a pop-up, and descends into it.
    std::vector<MenuItem> popup;
};

// One item as Windows reports it. The defaults are also the answer when the read fails: no
// separator and an empty text, which matches neither an expected separator nor a named item.
struct MenuItemRead {
    bool separator = false;
    bool popup = false;
    UINT command = 0;
    std::wstring text;
};

MenuItemRead ReadMenuItem(HMENU menu, int position)
{
    wchar_t text[64] = {};
    MENUITEMINFOW info{};
    // Both cbSize and cch have to be filled in before the call: the first tells Windows which form
    // of the structure this is, the second how many characters the buffer takes, terminator
    // included.
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 64;
    MenuItemRead read;
    // TRUE makes the number a position. With FALSE it would be taken as a command identifier, and
    // separators and pop-ups could not be reached reliably.
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info))
        return read;
    read.separator = (info.fType & MFT_SEPARATOR) != 0;
    read.popup = info.hSubMenu != nullptr;
    // The identifier Windows holds for a pop-up is not a command, so it is replaced by the 0 that
    // the expected tables use.
    read.command = read.popup ? 0 : info.wID;
    read.text = text;
    return read;
}

// Calls itself for each pop-up, extending the location text as it goes, as in "menu 109 item 0
// item 0". It returns void because the ASSERT macros leave the function with a plain return. A
// wrong item count therefore ends this level, while the calling level goes on with its next item.
void ExpectMenu(HMENU menu, const std::vector<MenuItem>& expected, const std::string& where)
{
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(expected.size())) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string at = where + " item " + std::to_string(i);
        const MenuItemRead read = ReadMenuItem(menu, static_cast<int>(i));
        const MenuItem& item = expected[i];
        // Text, command and pop-up mean nothing for a separator, so its kind is all that is
        // compared.
        if (!item.text) {
            EXPECT_TRUE(read.separator) << at;
            continue;
        }
        EXPECT_FALSE(read.separator) << at;
        EXPECT_EQ(read.text, item.text) << at;
        EXPECT_EQ(read.command, item.command) << at;
        EXPECT_EQ(read.popup, !item.popup.empty()) << at;
        // Descends when both sides have a pop-up. If just one has, the line above has already
        // reported it, and there would be no pair of menus to compare.
        if (read.popup && !item.popup.empty())
            ExpectMenu(GetSubMenu(menu, static_cast<int>(i)), item.popup, at);
    }
}

TEST(Menus, HoldTheScreensItems)
{
    // Positions matter in menu 109: buttons of menu bar 109 open its pop-ups by index, "Index"
    // being 0 and "Link" 1. The "Link" pop-up holds a lone separator, which also keeps its list
    // non-empty and so marks it as a pop-up.
    const struct {
        UINT id;
        std::vector<MenuItem> items;
    } cases[] = {
        {107, {{L"Selections", 40022, {}}}},
        {109, {{L"Index", 0, {{L"About", 40038, {}}}}, {L"Link", 0, {{nullptr, 0, {}}}}}},
        {110, {{L"Lookup", 40016, {}}}},
        {115, {{L"Mono", 40030, {}}}},
        {117, {{L"Analysis", 40033, {}}}},
    };
    for (const auto& c : cases) {
        HMENU menu = LoadMenuW(Module(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(menu, nullptr) << "menu " << c.id;
        ExpectMenu(menu, c.items, "menu " + std::to_string(c.id));
        // Destroys the pop-ups along with the menu, so the handles from GetSubMenu need no cleanup
        // of their own.
        DestroyMenu(menu);
    }
}

// A menu bar resource as the menu bars read it.
struct MenuBar {
    uint16_t version = 0;
    uint16_t menu = 0;
    std::vector<MenuBarButton> buttons;
    bool wellFormed = false;  // read whole, and nothing after the last button
};

MenuBar ReadMenuBar(UINT id)
{
    const std::span<const uint8_t> bytes = ResourceBytes(L"MENUBAR", MAKEINTRESOURCEW(id));
    MenuBar bar;
    // The version is read separately from the full parse, so it can be reported even when the
    // parse gives no result. In that case the menu stays 0, the button list empty and wellFormed
    // false.
    bar.version = ByteReader(bytes).Word();
    if (const std::optional<MenuBarResource> read = ReadMenuBarResource(bytes)) {
        bar.menu = read->menu;
        bar.buttons = read->buttons;
        // Three words, then six a button.
        bar.wellFormed = bytes.size() == sizeof(uint16_t) * (3 + 6 * read->buttons.size());
    }
    return bar;
}

// A button reads: command, image, caption string, tooltip string, drop-down, flags. So {40022,
// kNone, 40024, 0, kNone, 3} shows string 40024 as its caption and has no image, while {108, 0, 0,
// 108, kNone, 3} shows image 0 with string 108 as its tooltip.
const struct MenuBarCase {
    UINT id;
    uint16_t menu;
    std::vector<MenuBarButton> buttons;
} kMenuBars[] = {
    {107, 107, {{40022, kNone, 40024, 0, kNone, 3}, {108, 0, 0, 108, kNone, 3}, {116, 8, 0, 116, kNone, 3}}},
    {109, 109, {{40020, kNone, 40021, 0, 0, 3},
                {112, 4, 0, 112, kNone, 3},
                {113, 5, 0, 113, kNone, 3},
                {116, 8, 0, 116, kNone, 3},
                {40039, 7, 0, 40039, 1, 3}}},
    {110, 110, {{40016, kNone, 40018, 0, kNone, 3}, {108, 0, 0, 108, kNone, 3}}},
    {115, 115, {{40030, kNone, 40032, 0, kNone, 3}, {108, 0, 0, 108, kNone, 3}}},
    {117, 117, {{40033, kNone, 40035, 0, kNone, 3}, {108, 0, 0, 108, kNone, 3}}},
};

TEST(MenuBars, HoldTheScreensButtonsLeftToRight)
{
    for (const MenuBarCase& c : kMenuBars) {
        const MenuBar bar = ReadMenuBar(c.id);
        EXPECT_TRUE(bar.wellFormed) << "menu bar " << c.id;
        EXPECT_EQ(bar.version, 1) << "menu bar " << c.id;
        EXPECT_EQ(bar.menu, c.menu) << "menu bar " << c.id;
        EXPECT_EQ(bar.buttons, c.buttons) << "menu bar " << c.id;
    }
}

// What a button refers to must exist: its strings, its image in the nine of
// the button strip, its pop-up in the bar's menu.
TEST(MenuBars, ReferToStringsImagesAndPopupsThatExist)
{
    for (const MenuBarCase& c : kMenuBars) {
        const MenuBar bar = ReadMenuBar(c.id);
        HMENU menu = bar.menu ? LoadMenuW(Module(), MAKEINTRESOURCEW(bar.menu)) : nullptr;
        EXPECT_TRUE(bar.menu == 0 || menu) << "menu bar " << c.id;
        for (const MenuBarButton& button : bar.buttons) {
            const std::string at = "menu bar " + std::to_string(c.id) + " button " + std::to_string(button.command);
            if (button.captionString) {
                EXPECT_FALSE(LoadedString(button.captionString).empty()) << at;
            }
            if (button.tooltipString) {
                EXPECT_FALSE(LoadedString(button.tooltipString).empty()) << at;
            }
            // Comparing two conditions for inequality demands exactly one of them. Button 108 has
            // an image and caption 0, true against false, and passes; a button with both, or with
            // neither, fails.
            EXPECT_NE(button.image != kNone, button.captionString != 0) << at << ": an image or a caption";
            // The strip is 144 pixels wide and an image 16, so the valid numbers run from 0 to 8.
            EXPECT_TRUE(button.image == kNone || button.image < 9) << at;
            if (button.dropDown != kNone) {
                ASSERT_NE(menu, nullptr) << at;
                // The drop-down is a zero-based position in the bar's menu, not an identifier.
                // GetSubMenu gives null both for a position past the end and for an item that is a
                // plain command.
                EXPECT_NE(GetSubMenu(menu, button.dropDown), nullptr) << at;
            }
        }
        if (menu)
            DestroyMenu(menu);
    }
}

// Accelerators -------------------------------------------------------------

TEST(Accelerators, CtrlQIsTheOnlyEntryAndGivesQuit)
{
    HACCEL table = LoadAcceleratorsW(Module(), MAKEINTRESOURCEW(104));
    ASSERT_NE(table, nullptr);
    // Room for more than the expected entry, so that an additional one would be copied as well and
    // raise the count above 1.
    ACCEL entries[4] = {};
    ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 1);
    EXPECT_EQ(entries[0].key, 'Q');
    EXPECT_EQ(entries[0].cmd, 40001);
    // The top bit can mark the last entry of a table in its resource form and is no part of the
    // key combination, so it is masked off. Comparing all the remaining bits also rules out Shift
    // and Alt.
    EXPECT_EQ(entries[0].fVirt & 0x7F, FVIRTKEY | FCONTROL | FNOINVERT);
}

// Keeps the whole wParam in the window's user data. TranslateAcceleratorW sends the command
// instead of posting it, so the value is already there when the call returns and no message loop
// has to run.
LRESULT CALLBACK RecordCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

// The message loop's translation: Q with Ctrl held reaches the window as
// command 40001 from an accelerator; Q alone is left to the window.
TEST(Accelerators, TranslateCtrlQIntoTheQuitCommand)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordCommand;
    windowClass.hInstance = Module();
    windowClass.lpszClassName = L"AcceleratorTarget";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"AcceleratorTarget", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  Module(), nullptr);
    ASSERT_NE(window, nullptr);
    HACCEL table = LoadAcceleratorsW(Module(), MAKEINTRESOURCEW(104));

    const struct {
        bool control;
        bool translated;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        BYTE keys[256] = {};
        // The high bit of a key's byte means that it is down. The translation looks at the
        // thread's own key state, so setting that is enough and no real key press is needed.
        keys[VK_CONTROL] = keys[VK_LCONTROL] = c.control ? 0x80 : 0;
        SetKeyboardState(keys);
        // Cleared for each case; otherwise the case without Ctrl would find the command left by
        // the one before it.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        MSG message{window, WM_KEYDOWN, 'Q', 0x00100001, 0, {}};
        EXPECT_EQ(TranslateAcceleratorW(window, table, &message) != 0, c.translated) << "control " << c.control;
        const WPARAM command = static_cast<WPARAM>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The high word tells where a command came from: 1 for an accelerator, 0 for a menu. The
        // expected value is thus 40001 in the low word and 1 in the high word, 0x00019C41.
        EXPECT_EQ(command, c.translated ? MAKEWPARAM(40001, 1) : 0u) << "control " << c.control;
    }
    BYTE keys[256] = {};
    // Leaves all keys up for the tests that follow on this thread, whichever case ran last.
    SetKeyboardState(keys);
    DestroyWindow(window);
}

// Dialogs ------------------------------------------------------------------

constexpr uint32_t kNoIdentifier = 0xFFFFFFFF;

// One control as the template stores it. Position and size are in dialog units, which depend on
// the dialog's font, and not in pixels.
struct DialogControl {
    uint32_t id = 0;
    std::wstring className;  // the predefined classes' ordinals by their names
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::wstring text;
    uint16_t textOrdinal = 0;  // an icon's resource number
    uint32_t style = 0;
};

struct DialogTemplate {
    bool wellFormed = false;
    uint32_t style = 0;
    int16_t cx = 0, cy = 0;
    std::wstring caption;
    uint16_t pointSize = 0;
    std::wstring typeface;
    std::vector<DialogControl> controls;
};

// Walks the extended dialog template from front to back. The fields have no fixed offsets after
// the first string, so the values of no interest must be read too, in their order, or everything
// behind them shifts. A template of another kind, or one that ends early, comes back with
// wellFormed false.
DialogTemplate ReadDialog(UINT id)
{
    ByteReader reader(ResourceBytes(RT_DIALOG, MAKEINTRESOURCEW(id)));
    DialogTemplate dialog;
    const uint16_t version = reader.Word();
    const uint16_t signature = reader.Word();
    if (version != 1 || signature != 0xFFFF)
        return dialog;  // not an extended template
    reader.Dword();     // help identifier
    reader.Dword();     // extended style
    dialog.style = reader.Dword();
    const uint16_t count = reader.Word();
    reader.Word();      // x
    reader.Word();      // y
    dialog.cx = static_cast<int16_t>(reader.Word());
    dialog.cy = static_cast<int16_t>(reader.Word());
    std::wstring ignored;
    reader.NameOrOrdinal(ignored);  // menu
    reader.NameOrOrdinal(ignored);  // class
    dialog.caption = reader.String();
    // The font fields are present just when this style bit is set. Reading them without it would
    // consume the beginning of the first control.
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = reader.Word();
        reader.Word();  // weight
        reader.Byte();  // italic
        reader.Byte();  // character set
        dialog.typeface = reader.String();
    }
    for (uint16_t i = 0; i < count && !reader.Failed(); ++i) {
        // Each control starts on a four-byte boundary, but the strings and creation data before it
        // may end in between.
        reader.AlignToDword();
        DialogControl control;
        reader.Dword();  // help identifier
        reader.Dword();  // extended style
        control.style = reader.Dword();
        control.x = static_cast<int16_t>(reader.Word());
        control.y = static_cast<int16_t>(reader.Word());
        control.cx = static_cast<int16_t>(reader.Word());
        control.cy = static_cast<int16_t>(reader.Word());
        control.id = reader.Dword();
        // The class is stored either as a name or as a number. The numbers of the three classes
        // used here are turned into names, so that both forms compare alike with the expected
        // tables.
        switch (reader.NameOrOrdinal(control.className)) {
        case 0x0080: control.className = L"Button"; break;
        case 0x0081: control.className = L"Edit"; break;
        case 0x0082: control.className = L"Static"; break;
        }
        control.textOrdinal = reader.NameOrOrdinal(control.text);
        // The inner call takes the length word, and the outer one then passes over that many
        // bytes.
        reader.Skip(reader.Word());  // creation data
        dialog.controls.push_back(control);
    }
    // Both conditions count: the loop stops at the first failed read, yet the control being read
    // at that moment has already been added to the list.
    dialog.wellFormed = !reader.Failed() && dialog.controls.size() == count;
    return dialog;
}

// The two style masks together can pin a field of several bits to one value. For the check box,
// BS_AUTOCHECKBOX (3) must be set and the rest of BS_TYPEMASK (0xF), that is 0xC, must be clear.
// With 0 and the full mask the type must be 0: left-aligned text for a static, a plain push button
// for a button.
struct ExpectedControl {
    uint32_t id;
    const wchar_t* className;
    int16_t x, y, cx, cy;
    const wchar_t* text;  // nullptr: the icon 101
    uint32_t styleSet;    // bits that must be set
    uint32_t styleClear;  // bits that must be clear
};

struct ExpectedDialog {
    UINT id;
    const wchar_t* caption;
    std::vector<ExpectedControl> controls;
};

// The controls stand in template order, since they are compared by index. The same order decides
// the tab order and which control a search of the finished dialog finds first.
const ExpectedDialog kDialogs[] = {
    {122,
     L"About",
     {
         {kNoIdentifier, L"Static", 12, 22, 20, 20, nullptr, SS_ICON, SS_TYPEMASK & ~SS_ICON},
         {kNoIdentifier, L"Static", 49, 7, 42, 8, L"Orvi-Interact", 0, SS_TYPEMASK},
         {kNoIdentifier, L"Static", 49, 21, 61, 8, L"Copyright \u00A9 2007", 0, SS_TYPEMASK},
         {kNoIdentifier, L"Static", 49, 35, 63, 8, L"All rights reserved", 0, SS_TYPEMASK},
         {kNoIdentifier, L"Static", 49, 48, 49, 8, L"Quendra, Inc.", 0, SS_TYPEMASK},
         {1013, L"Edit", 8, 69, 120, 72, L"", ES_READONLY | ES_MULTILINE, WS_BORDER},
     }},
    {123,
     L"License Aggreement",
     {
         {1003, L"Button", 9, 127, 50, 14, L"I Accept", 0, BS_TYPEMASK},  // a plain push button
         {1004, L"Button", 73, 128, 50, 14, L"I Decline", 0, BS_TYPEMASK},
         {1005, L"Button", 5, 114, 65, 10, L"Don't ask again", BS_AUTOCHECKBOX, BS_TYPEMASK & ~BS_AUTOCHECKBOX},
         {1006, L"Edit", 5, 4, 126, 105, L"", ES_READONLY | ES_MULTILINE | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 0},
     }},
};

TEST(Dialogs, TemplatesHoldTheirCaptionFontAndControls)
{
    for (const ExpectedDialog& expected : kDialogs) {
        const std::string where = "dialog " + std::to_string(expected.id);
        const DialogTemplate dialog = ReadDialog(expected.id);
        ASSERT_TRUE(dialog.wellFormed) << where;
        // WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_MODALFRAME and DS_SETFONT. WS_VISIBLE is not among
        // them, so creating the dialog does not show it.
        EXPECT_EQ(dialog.style, 0x80C800C0u) << where;
        EXPECT_EQ(dialog.cx, 137) << where;
        EXPECT_EQ(dialog.cy, 151) << where;
        EXPECT_EQ(dialog.caption, expected.caption) << where;
        EXPECT_EQ(dialog.pointSize, 8) << where;
        EXPECT_EQ(dialog.typeface, L"System") << where;
        ASSERT_EQ(dialog.controls.size(), expected.controls.size()) << where;
        for (size_t i = 0; i < expected.controls.size(); ++i) {
            const DialogControl& control = dialog.controls[i];
            const ExpectedControl& want = expected.controls[i];
            const std::string at = where + " control " + std::to_string(i);
            EXPECT_EQ(control.id, want.id) << at;
            // Window class names ignore case in Windows, so the comparison does too.
            EXPECT_EQ(CompareStringOrdinal(control.className.c_str(), -1, want.className, -1, TRUE), CSTR_EQUAL)
                << at;
            EXPECT_EQ(control.x, want.x) << at;
            EXPECT_EQ(control.y, want.y) << at;
            EXPECT_EQ(control.cx, want.cx) << at;
            EXPECT_EQ(control.cy, want.cy) << at;
            if (want.text) {
                EXPECT_EQ(control.text, want.text) << at;
            } else {
                EXPECT_EQ(control.textOrdinal, 101) << at;
            }
            EXPECT_EQ(control.style & (WS_CHILD | WS_VISIBLE), static_cast<uint32_t>(WS_CHILD | WS_VISIBLE)) << at;
            EXPECT_EQ(control.style & want.styleSet, want.styleSet) << at;
            EXPECT_EQ(control.style & want.styleClear, 0u) << at;
        }
    }
}

INT_PTR CALLBACK IgnoreEverything(HWND, UINT, WPARAM, LPARAM)
{
    // FALSE leaves each message to the dialog manager's default handling.
    return FALSE;
}

// The dialog manager builds each template into a window with its controls,
// the About box's icon included.
TEST(Dialogs, TemplatesBuildIntoDialogs)
{
    for (const ExpectedDialog& expected : kDialogs) {
        const std::string where = "dialog " + std::to_string(expected.id);
        const auto bytes = ResourceBytes(RT_DIALOG, MAKEINTRESOURCEW(expected.id));
        ASSERT_FALSE(bytes.empty()) << where;
        // Extended templates are passed through the same pointer type as the older ones; Windows
        // tells them apart by their first words. The dialog is modeless, so the call returns at
        // once and the test has to destroy the window itself.
        HWND dialog = CreateDialogIndirectParamW(Module(), reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                                 nullptr, IgnoreEverything, 0);
        ASSERT_NE(dialog, nullptr) << where;
        wchar_t text[64] = {};
        GetWindowTextW(dialog, text, 64);
        EXPECT_STREQ(text, expected.caption) << where;
        for (const ExpectedControl& control : expected.controls) {
            // Several controls share this value, so GetDlgItem could not pick out a particular
            // one.
            if (control.id == kNoIdentifier)
                continue;
            HWND child = GetDlgItem(dialog, static_cast<int>(control.id));
            ASSERT_NE(child, nullptr) << where << " control " << control.id;
            wchar_t className[32] = {};
            GetClassNameW(child, className, 32);
            EXPECT_EQ(CompareStringOrdinal(className, -1, control.className, -1, TRUE), CSTR_EQUAL)
                << where << " control " << control.id;
        }
        if (expected.id == 122) {
            // Finds the first static control in the dialog, which is the icon because it comes
            // first in the template.
            HWND icon = FindWindowExW(dialog, nullptr, L"Static", nullptr);
            ASSERT_NE(icon, nullptr);
            EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0) << "the About box shows icon 101";
        }
        DestroyWindow(dialog);
    }
}

// Pictures -----------------------------------------------------------------

struct LoadedBitmap {
    // Owned by this object and deleted with it. LoadBitmap fills in an existing object by
    // reference, because a copy would delete the same bitmap a second time.
    HBITMAP handle = nullptr;
    DIBSECTION section{};
    ~LoadedBitmap()
    {
        if (handle)
            DeleteObject(handle);
    }
};

void LoadBitmap(const wchar_t* name, LoadedBitmap& bitmap)
{
    // LR_CREATEDIBSECTION keeps the colour depth stored in the resource. Without it the bitmap
    // would be converted to suit the display, and the depth checked by the tests would be that of
    // the screen. Width and height 0 ask for the stored size.
    bitmap.handle = static_cast<HBITMAP>(LoadImageW(Module(), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap.handle)
        GetObjectW(bitmap.handle, sizeof bitmap.section, &bitmap.section);
}

TEST(Pictures, BitmapsHaveTheirSizesAndColours)
{
    const struct {
        const wchar_t* name;
        const char* what;
        int width, height, bitsPerPixel;
    } cases[] = {
        {MAKEINTRESOURCEW(130), "button strip", 144, 16, 4},
        {L"IDB_FIND", "IDB_FIND", 32, 32, 4},
        {L"IDB_FIND2", "IDB_FIND2", 50, 49, 4},
    };
    for (const auto& c : cases) {
        LoadedBitmap bitmap;
        LoadBitmap(c.name, bitmap);
        ASSERT_NE(bitmap.handle, nullptr) << c.what;
        EXPECT_EQ(bitmap.section.dsBm.bmWidth, c.width) << c.what;
        EXPECT_EQ(bitmap.section.dsBm.bmHeight, c.height) << c.what;
        EXPECT_EQ(bitmap.section.dsBmih.biBitCount, c.bitsPerPixel) << c.what;
    }
}

// The strip's background is silver, drawn as the button face: every image
// starts on it and draws something on it. Image 0 is the red square with the
// white cross of the return buttons.
TEST(Pictures, ButtonImagesStandOnTheBackground)
{
    LoadedBitmap strip;
    LoadBitmap(MAKEINTRESOURCEW(130), strip);
    ASSERT_NE(strip.handle, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, strip.handle);
    const COLORREF background = RGB(192, 192, 192);
    for (int image = 0; image < 9; ++image) {
        const int left = image * 16;
        EXPECT_EQ(GetPixel(dc, left, 0), background) << "image " << image;
        EXPECT_EQ(GetPixel(dc, left + 15, 15), background) << "image " << image;
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += GetPixel(dc, left + x, y) != background;
        EXPECT_GT(drawn, 40) << "image " << image;
    }
    EXPECT_EQ(GetPixel(dc, 8, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 8), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 7, 7), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 11, 11), RGB(255, 255, 255));
    // A bitmap should not be deleted while it is selected into a device context, and strip deletes
    // its own at the end of the test, so the previous one goes back first.
    SelectObject(dc, previous);
    DeleteDC(dc);
}

// The menu bar shows the strip through an image list masked by the
// background colour: each image must come out as drawn, its background
// transparent. A colour table out of the standard order shows wrong colours
// here although the bitmap itself is right.
TEST(Pictures, ButtonImagesDrawThroughAMaskedImageList)
{
    const COLORREF background = RGB(192, 192, 192);
    // The list cuts the bitmap into images 16 pixels wide, which makes 144 / 16 = 9, and turns the
    // pixels of the given colour into its transparency mask.
    HIMAGELIST list = ImageList_LoadImageW(Module(), MAKEINTRESOURCEW(130), 16, 0, background, IMAGE_BITMAP,
                                           LR_CREATEDIBSECTION);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ImageList_GetImageCount(list), 9);
    LoadedBitmap strip;
    LoadBitmap(MAKEINTRESOURCEW(130), strip);
    ASSERT_NE(strip.handle, nullptr);

    HDC stripDc = CreateCompatibleDC(nullptr);
    HGDIOBJ previousStrip = SelectObject(stripDc, strip.handle);
    BITMAPINFO canvasInfo{};
    // At 24 bits a pixel the canvas holds colours exactly, so they can be compared for equality
    // whatever the depth of the display.
    canvasInfo.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* canvasBits = nullptr;
    HBITMAP canvas = CreateDIBSection(nullptr, &canvasInfo, DIB_RGB_COLORS, &canvasBits, nullptr, 0);
    ASSERT_NE(canvas, nullptr);
    HDC canvasDc = CreateCompatibleDC(nullptr);
    HGDIOBJ previousCanvas = SelectObject(canvasDc, canvas);
    const COLORREF underneath = RGB(10, 200, 30);
    HBRUSH fill = CreateSolidBrush(underneath);
    const RECT all{0, 0, 16, 16};
    for (int image = 0; image < 9; ++image) {
        // Painted afresh for each image, so that nothing of the previous one shows through the
        // transparent parts.
        FillRect(canvasDc, &all, fill);
        ASSERT_TRUE(ImageList_Draw(list, image, canvasDc, 0, 0, ILD_NORMAL)) << "image " << image;
        int wrong = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const COLORREF drawn = GetPixel(stripDc, image * 16 + x, y);
                // A silver pixel in the strip must leave the canvas at (10, 200, 30); any other
                // must arrive unchanged, as red (255, 0, 0) does.
                wrong += GetPixel(canvasDc, x, y) != (drawn == background ? underneath : drawn);
            }
        }
        EXPECT_EQ(wrong, 0) << "image " << image;
    }
    DeleteObject(fill);
    SelectObject(canvasDc, previousCanvas);
    DeleteDC(canvasDc);
    DeleteObject(canvas);
    SelectObject(stripDc, previousStrip);
    DeleteDC(stripDc);
    ImageList_Destroy(list);
}

TEST(Pictures, ProgramIconHoldsBothSizes)
{
    ByteReader reader(ResourceBytes(RT_GROUP_ICON, MAKEINTRESOURCEW(101)));
    reader.Word();  // reserved
    EXPECT_EQ(reader.Word(), 1);  // an icon
    const uint16_t count = reader.Word();
    std::vector<int> sizes;
    for (uint16_t i = 0; i < count && !reader.Failed(); ++i) {
        const uint8_t width = reader.Byte();
        const uint8_t height = reader.Byte();
        EXPECT_EQ(width, height);
        // A directory entry has 14 bytes, of which width and height are the first two.
        reader.Skip(12);
        sizes.push_back(width);
    }
    EXPECT_FALSE(reader.Failed());
    // The order of the images in the directory does not matter, just which sizes there are.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32}));

    for (const int size : {16, 32}) {
        // LoadImageW would scale another image if the wanted size were missing, so this shows that
        // the icon loads, while the directory check above shows that both sizes are really stored.
        HICON icon = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        // GetIconInfo makes new copies of both bitmaps, which the caller has to delete apart from
        // the icon itself.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// The terms of use ------------------------------------------------------------

size_t CountWords(std::wstring_view text)
{
    size_t words = 0;
    bool inWord = false;
    for (const wchar_t c : text) {
        const bool blank = c == L' ' || c == L'\r' || c == L'\n' || c == L'\t';
        // Counts a word at its first character, where a non-blank follows a blank or the start of
        // the text. Runs of blanks therefore add nothing: "I  agree" gives 2.
        words += !blank && !inWord;
        inWord = !blank;
    }
    return words;
}

// Found the way the terms dialog looks for it: type "Text", number 125.
TEST(TermsText, IsWholeParagraphsOfUtf16WithoutATerminator)
{
    const auto bytes = ResourceBytes(L"Text", MAKEINTRESOURCEW(125));
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.size() % 2, 0u);
    std::wstring text;
    // Puts the low byte first, as the resource stores it: 0x41 0x00 becomes the letter A. The even
    // size checked above keeps the second index within the data.
    for (size_t i = 0; i < bytes.size(); i += 2)
        text += static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);

    EXPECT_NE(text.front(), L'\xFEFF') << "no byte order mark";
    EXPECT_EQ(text.find(L'\0'), std::wstring::npos) << "no terminating or embedded zero";
    // Starts at 1 because the last paragraph has no line break after it: four breaks make five
    // paragraphs.
    size_t paragraphs = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            // Also guards the next line, which looks one character ahead.
            ASSERT_LT(i + 1, text.size()) << "the text ends with a line break";
            EXPECT_EQ(text[i + 1], L'\n') << "at " << i;
            ++paragraphs;
        } else if (c == L'\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == L'\r') << "a bare line feed at " << i;
        } else {
            EXPECT_GE(c, L' ') << "a control character at " << i;
        }
    }
    EXPECT_EQ(text.find(L"\r\n\r\n"), std::wstring::npos) << "no empty paragraph";
    EXPECT_NE(text.front(), L'\r');
    EXPECT_NE(text.front(), L' ');
    EXPECT_GE(paragraphs, 5u);
    const size_t words = CountWords(text);
    EXPECT_GE(words, 400u);
    EXPECT_LE(words, 480u);
}

// Platform markers and the manifest ----------------------------------------------

TEST(HighResolutionMarker, IsTheWordOne)
{
    const auto bytes = ResourceBytes(L"CEUX", L"HI_RES_AWARE");
    // Must hold before the two bytes are looked at. The low byte comes first, so 1 followed by 0
    // is the word 1.
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
}

// The manifest takes effect: comctl32 resolves to the version 6 common
// controls, and the process is DPI-aware, so the screens read the true dots
// per inch.
TEST(Manifest, BringsCommonControlsSixAndDpiAwareness)
{
    ACTCTX_SECTION_KEYED_DATA redirection{};
    redirection.cbSize = sizeof redirection;
    // Looks in the active context for a redirection of this DLL, which is there when a manifest
    // names an assembly that supplies it.
    EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll",
                                         &redirection));
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(comctl, path, MAX_PATH);
    // The case of the path can vary, while the search below is exact and written in lower case.
    CharLowerW(path);
    const std::wstring_view loaded = path;
    // The folder name joins assembly name, key token and version. The search stops after "6." and
    // so accepts any build of version 6.
    EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring_view::npos)
        << "comctl32 loaded from " << std::string(loaded.begin(), loaded.end());
    EXPECT_TRUE(IsProcessDPIAware());
}

}  // namespace
