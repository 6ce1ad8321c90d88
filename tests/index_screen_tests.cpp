// The index screen, created in-process over a small database and driven as a
// person would: typing into the search box, taps on rows, the menu bar's commands.
#include "analysis/SelectionSet.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "database/RecordLayout.h"
#include "platform/Handheld.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "screens/RememberedSelection.h"
#include "testing/DatabaseFixture.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An item name as long as the search box takes.
const std::string kLongName(80, 'M');

struct FixtureItem {
    std::string name;
    const char* code;
    const char* generic;  // the generic equivalent's code, or empty
    const char* risk;     // the item's riskLevel
};

// Enough items that the list scrolls. Coaguvel is warfarin under another name;
// the risk levels cover each kind of emphasis.
const std::vector<FixtureItem> kItems = {
    {"Abacavir", "ABAC", "", "0"},      {"Acarbose", "ACAR", "", "6"},      {"Allopurinol", "ALLO", "", "6"},
    {"Amiodarone", "AMIO", "", "X"},    {"Amlodipine", "AMLO", "", "C"},    {"Atenolol", "ATEN", "", "D"},
    {"Azithromycin", "AZIT", "", "6"},  {"Baclofen", "BACL", "", "7"},      {"Captopril", "CAPT", "", "A"},
    {"Carbamazepine", "CARB", "", "6"}, {"Celecoxib", "CELE", "", "B"},     {"Cimetidine", "CIME", "", "6"},
    {"Ciprofloxacin", "CIPR", "", "6"}, {"Clopidogrel", "CLOP", "", "6"},   {"Coaguvel", "COAG", "WARF", "D"},
    {"Digoxin", "DIGO", "", "6"},       {"Diltiazem", "DILT", "", "6"},     {"Enalapril", "ENAL", "", "6"},
    {"Fluconazole", "FLUC", "", "6"},   {"Ibuprofen", "IBUP", "", "6"},     {"Lisinopril", "LISI", "", "6"},
    {"Metformin", "METF", "", "6"},     {kLongName, "LONG", "", "6"},       {"Naproxen", "NAPR", "", "6"},
    {"Omeprazole", "OMEP", "", "6"},    {"Phenytoin", "PHEN", "", "6"},     {"Simvastatin", "SIMV", "", "6"},
    {"Verapamil", "VERA", "", "6"},     {"Warfarin", "WARF", "", "D"},      {"Zolpidem", "ZOLP", "", "6"},
};

std::string FixtureSource()
{
    std::string json = R"({"updated": "2026-01-01", "items": [)";
    for (const FixtureItem& item : kItems) {
        if (&item != &kItems.front())
            json.append(",");
        json.append(R"({"name": ")").append(item.name).append(R"(", "code": ")").append(item.code);
        if (*item.generic)
            json.append(R"(", "generic": ")").append(item.generic);
        json.append(R"(", "entity": "drug", "risk": ")").append(item.risk).append(R"("})");
    }
    json.append(R"(], "entities": [{"id": "drug", "categories": []}], "categories": [], "monographs": []})");
    return json;
}

std::string NameOf(int row)
{
    const char* name = row >= 0 ? TestDatabase().view.ItemNameBytes(static_cast<uint32_t>(row)) : nullptr;
    return name ? name : "(none)";
}

int RowOf(const std::string& name)
{
    const uint32_t row = TestDatabase().view.FindItemByName(name.c_str());
    EXPECT_EQ(NameOf(static_cast<int>(row)), name);
    return static_cast<int>(row);
}

// Watches for a menu opened by the index screen and closes it at once.
HHOOK g_menuHook = nullptr;
int g_menusOpened = 0;
int g_holdsNotified = 0;  // tap-and-hold notifications that reached a window

LRESULT CALLBACK WatchMenus(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_NOTIFY &&
        reinterpret_cast<const NMHDR*>(call->lParam)->code == GN_CONTEXTMENU)
        ++g_holdsNotified;
    if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lParam)->message == WM_ENTERMENULOOP) {
        ++g_menusOpened;
        PostMessageW(reinterpret_cast<const CWPSTRUCT*>(lParam)->hwnd, WM_CANCELMODE, 0, 0);
        EndMenu();
    }
    return CallNextHookEx(g_menuHook, code, wParam, lParam);
}

// A main window on the device screen, as the program makes it, with the index
// screen in it over the fixture database.
class IndexScreen : public ::testing::Test {
protected:
    IndexScreen() : image_(BuildTestDatabase(FixtureSource()))
    {
        TestProgram().selection.Clear();
        RemoveRememberedValues();
        const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        main_ = CreateDeviceMainWindow();
        screen_ = CreateIndexScreen(main_, TestProgram());
        list_ = FindWindowExW(screen_, nullptr, WC_LISTVIEWW, nullptr);
        searchBox_ = GetDlgItem(screen_, IDC_SEARCH_BOX);
        PumpFor(50);
    }
    ~IndexScreen() override
    {
        DestroyWindow(main_);
        SipShowIM(SIPF_DOCKED);
        TestProgram().selection.Clear();
        RemoveRememberedValues();
    }

    void SetUp() override
    {
        ASSERT_NE(screen_, nullptr);
        ASSERT_NE(list_, nullptr);
        ASSERT_NE(searchBox_, nullptr);
    }

    void Type(const std::wstring& keys)
    {
        for (wchar_t key : keys)
            SendMessageW(searchBox_, WM_CHAR, key, 1);
    }

    void TypeInSearchBox(const std::wstring& keys)
    {
        SetFocus(searchBox_);
        Type(keys);
    }

    std::wstring SearchText()
    {
        wchar_t text[256] = L"";
        GetWindowTextW(searchBox_, text, 256);
        return text;
    }

    int TopRow() { return static_cast<int>(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0)); }
    int FocusedRow() { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_FOCUSED)); }

    // The top row the list can show for row: the row itself, unless the list
    // cannot scroll that far.
    int ExpectedTop(int row)
    {
        const int perPage = static_cast<int>(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0));
        const int lastTop = static_cast<int>(kItems.size()) - perPage;
        return row < lastTop ? row : lastTop;
    }

    std::wstring RowText(int row)
    {
        wchar_t text[128] = L"unchanged";
        LVITEMW item = {};
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(list_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }

    // The check box the list shows for row: 1 empty, 2 ticked.
    UINT CheckBoxImage(int row)
    {
        LVITEMW item = {};
        item.mask = LVIF_STATE | LVIF_IMAGE;
        item.iItem = row;
        item.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        return (item.state & LVIS_STATEIMAGEMASK) >> 12;
    }

    // A point of row where the list's hit test gives flags.
    POINT PointOn(int row, UINT flags)
    {
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        SendMessageW(list_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
        const int y = (bounds.top + bounds.bottom) / 2;
        for (int x = bounds.left; x < bounds.right; ++x) {
            LVHITTESTINFO hit = {};
            hit.pt = {x, y};
            if (SendMessageW(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row && hit.flags == flags)
                return {x + 2, y};  // inside, not on the edge
        }
        ADD_FAILURE() << "no point of row " << row << " hit-tests as " << flags;
        return {bounds.left, y};
    }

    POINT CheckBoxPoint(int row) { return PointOn(row, LVHT_ONITEMSTATEICON); }
    POINT NamePoint(int row) { return PointOn(row, LVHT_ONITEMLABEL); }

    // In the rightmost zone of the row, one scroll bar wide, at the column's end.
    POINT InfoZonePoint(int row)
    {
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        SendMessageW(list_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
        const int columnWidth = static_cast<int>(SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0));
        return {columnWidth - GetSystemMetrics(SM_CXVSCROLL) / 2, (bounds.top + bounds.bottom) / 2};
    }

    // A press and release at point, as the mouse gives them; pumped until done.
    bool Tap(POINT point, const std::function<bool()>& done)
    {
        const LPARAM at = MAKELPARAM(point.x, point.y);
        PostMessageW(list_, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(list_, WM_LBUTTONUP, 0, at);
        return PumpUntil(done);
    }

    // A tap whose effect is that nothing happens: pumped for a while.
    void TapAndWait(POINT point)
    {
        Tap(point, [] { return false; });
    }

    LRESULT Command(UINT command)
    {
        return SendMessageW(screen_, WM_COMMAND, command, 0);
    }

    // The list's custom draw of row at the item stage: the answer, the text
    // colour and the weight of the font selected into the row's device context.
    struct RowDrawing {
        LRESULT result;
        COLORREF colour;
        LONG weight;
    };

    RowDrawing DrawRow(int row)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ original = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        NMLVCUSTOMDRAW draw = {};
        draw.nmcd.hdr.hwndFrom = list_;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
        draw.nmcd.hdc = dc;
        draw.clrText = CLR_DEFAULT;
        const LRESULT result = SendMessageW(screen_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
        LOGFONTW font = {};
        GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
        SelectObject(dc, original);
        DeleteDC(dc);
        return {result, draw.clrText, font.lfWeight};
    }

    // The windows opened over the index screen: its children beyond its own three controls.
    int ScreensOpenedOver()
    {
        int children = 0;
        for (HWND child = GetWindow(screen_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            ++children;
        return children - 3;
    }

    GuardedDatabaseImage image_;
    HWND main_ = nullptr;
    HWND screen_ = nullptr;
    HWND list_ = nullptr;
    HWND searchBox_ = nullptr;
};

TEST_F(IndexScreen, ShowsTheWholeIndexFromTheFirstRow)
{
    EXPECT_EQ(GetDlgItem(main_, IDC_INDEX_SCREEN), screen_);
    wchar_t className[32] = L"";
    GetClassNameW(screen_, className, 32);
    EXPECT_STREQ(className, L"index");
    ASSERT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(kItems.size()));
    EXPECT_EQ(RowText(0), L"Abacavir");
    EXPECT_EQ(RowText(14), L"Coaguvel");
    EXPECT_EQ(RowText(29), L"Zolpidem");
    EXPECT_EQ(TopRow(), 0);
    EXPECT_EQ(FocusedRow(), 0);
    EXPECT_EQ(CheckBoxImage(0), 1u);
    EXPECT_EQ(SendMessageW(searchBox_, EM_GETLIMITTEXT, 0, 0), 80);

    // The find picture shows the bitmap for the display's dots per inch.
    HWND picture = FindWindowExW(screen_, nullptr, L"Static", nullptr);
    ASSERT_NE(picture, nullptr);
    HDC dc = GetDC(main_);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(main_, dc);
    wchar_t pictureName[32] = L"";
    GetWindowTextW(picture, pictureName, 32);
    EXPECT_STREQ(pictureName, dpi <= 96 ? L"IDB_FIND" : L"IDB_FIND2");
    EXPECT_NE(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
}

// The list over the screen, under it the find picture and the search box in
// a line one caption high, after every change of size.
TEST_F(IndexScreen, LaysItsControlsOutWhenResized)
{
    HWND picture = FindWindowExW(screen_, nullptr, L"Static", nullptr);
    const int line = GetSystemMetrics(SM_CYCAPTION), icon = GetSystemMetrics(SM_CXSMICON);
    auto placeOf = [&](HWND control) {
        RECT place;
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, screen_, reinterpret_cast<POINT*>(&place), 2);
        return place;
    };
    for (const SIZE size : {SIZE{200, 150}, SIZE{320, 400}}) {
        SetWindowPos(screen_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        GetClientRect(screen_, &client);
        const RECT expected[] = {{0, 0, client.right, client.bottom - line},
                                 {0, client.bottom - line, icon, client.bottom},
                                 {icon, client.bottom - line, client.right, client.bottom}};
        const HWND controls[] = {list_, picture, searchBox_};
        for (size_t i = 0; i < std::size(controls); ++i) {
            const RECT place = placeOf(controls[i]);
            EXPECT_TRUE(EqualRect(&place, &expected[i]))
                << "control " << i << " at " << place.left << "," << place.top << "-" << place.right << ","
                << place.bottom << " in " << size.cx << "x" << size.cy;
        }
    }
}

struct SearchCase {
    const wchar_t* typed;
    const char* found;
};

class Typing : public IndexScreen, public ::testing::WithParamInterface<SearchCase> {};

// Typing moves the list to the first item at or after the text, ignoring ASCII case.
TEST_P(Typing, MovesTheListToTheFirstItemAtOrAfterTheText)
{
    TypeInSearchBox(GetParam().typed);
    EXPECT_EQ(SearchText(), GetParam().typed);
    const int row = RowOf(GetParam().found);
    EXPECT_EQ(FocusedRow(), row);
    EXPECT_EQ(TopRow(), ExpectedTop(row));
    EXPECT_EQ(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_SELECTED), row);
}

INSTANTIATE_TEST_SUITE_P(IndexScreen, Typing,
                         ::testing::Values(SearchCase{L"cip", "Ciprofloxacin"}, SearchCase{L"CIP", "Ciprofloxacin"},
                                           SearchCase{L"dIl", "Diltiazem"}, SearchCase{L"cla", "Clopidogrel"},
                                           SearchCase{L"Coaguvel", "Coaguvel"}, SearchCase{L"lisinopril", "Lisinopril"},
                                           SearchCase{L"zzz", "Zolpidem"}, SearchCase{L"a", "Abacavir"}));

struct EmptyingCase {
    bool searchBoxFocused;
    const char* shown;  // the item the list then stands on
};

class Emptying : public IndexScreen, public ::testing::WithParamInterface<EmptyingCase> {};

// The user deleting the text takes the list back to the first row; the program
// emptying the box leaves the list where it is.
TEST_P(Emptying, MovesTheListOnlyWhenTheUserEmptiesTheBox)
{
    TypeInSearchBox(L"cIm");
    ASSERT_EQ(FocusedRow(), RowOf("Cimetidine"));
    if (GetParam().searchBoxFocused) {
        Type(L"\b\b\b");
    } else {
        SetFocus(list_);
        SetWindowTextW(searchBox_, L"");
    }
    EXPECT_EQ(SearchText(), L"");
    const int row = RowOf(GetParam().shown);
    EXPECT_EQ(FocusedRow(), row);
    EXPECT_EQ(TopRow(), row);
}

INSTANTIATE_TEST_SUITE_P(IndexScreen, Emptying,
                         ::testing::Values(EmptyingCase{true, "Abacavir"}, EmptyingCase{false, "Cimetidine"}));

TEST_F(IndexScreen, TakesNoMoreThanEightyTypedCharacters)
{
    // The box refuses what does not fit its width; widened, only the limit counts.
    SetWindowPos(searchBox_, nullptr, 0, 0, 4000, 20, SWP_NOMOVE | SWP_NOZORDER);
    TypeInSearchBox(std::wstring(90, L'w'));
    EXPECT_EQ(SearchText(), std::wstring(80, L'w'));
}

TEST_F(IndexScreen, ReadsALongerTextSetByTheProgramAsItsFirstEightyCharacters)
{
    // The whole text would sort after the long name, on Naproxen.
    const std::wstring longName(kLongName.begin(), kLongName.end());
    SetWindowTextW(searchBox_, (longName + L"zzz").c_str());
    EXPECT_EQ(FocusedRow(), RowOf(kLongName));
}

struct TickCase {
    bool searchBoxFocused;  // before the tap; else the list has the focus
    const char* shown;      // the item the list then stands on
};

class Tick : public IndexScreen, public ::testing::WithParamInterface<TickCase> {};

// A tick toggles the item, empties the search box and gives it the focus,
// which raises the input panel. Emptied while it has the focus, the box takes
// the list back to the first row.
TEST_P(Tick, TogglesTheItemAndReturnsToTheSearchBox)
{
    const int row = RowOf("Clopidogrel");
    for (const bool ticked : {true, false}) {
        if (GetParam().searchBoxFocused) {
            TypeInSearchBox(L"cim");
        } else {
            SetFocus(list_);
            SetWindowTextW(searchBox_, L"cim");
        }
        ASSERT_EQ(TopRow(), RowOf("Cimetidine"));
        ASSERT_TRUE(Tap(CheckBoxPoint(row), [&] { return TestProgram().selection.Contains(row) == ticked; }))
            << "ticked " << ticked;
        EXPECT_EQ(TestProgram().selection.Count(), ticked ? 1u : 0u);
        EXPECT_EQ(CheckBoxImage(row), ticked ? 2u : 1u);
        EXPECT_EQ(SearchText(), L"");
        EXPECT_EQ(GetFocus(), searchBox_);
        SIPINFO sip = {};
        sip.cbSize = sizeof sip;
        SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0);
        EXPECT_NE(sip.fdwFlags & SIPF_ON, 0u);
        EXPECT_EQ(TopRow(), RowOf(GetParam().shown));
    }
}

INSTANTIATE_TEST_SUITE_P(IndexScreen, Tick,
                         ::testing::Values(TickCase{true, "Abacavir"}, TickCase{false, "Cimetidine"}));

// A tap on a name brings the row to the top and asks for the item's
// categories; the fixture's items interact with nothing, which a box says.
TEST_F(IndexScreen, TapOnANameBringsTheRowToTheTop)
{
    TypeInSearchBox(L"ab");
    const int row = RowOf("Atenolol");
    MessageBoxWatch boxes;
    ASSERT_TRUE(Tap(NamePoint(row), [&] { return TopRow() == row; }));
    EXPECT_EQ(FocusedRow(), row);
    EXPECT_EQ(SearchText(), L"");
    EXPECT_EQ(TestProgram().selection.Count(), 0u);
    PumpFor(100);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"Interacting Categories");
    EXPECT_EQ(ScreensOpenedOver(), 0);
}

struct NameBoxCase {
    const char* item;
    const wchar_t* text;
};

class InfoZone : public IndexScreen, public ::testing::WithParamInterface<NameBoxCase> {};

TEST_P(InfoZone, TapShowsTheItemNameBox)
{
    const int row = RowOf(GetParam().item);
    SetWindowTextW(searchBox_, ToWide(GetParam().item).get());
    ASSERT_EQ(FocusedRow(), row);
    MessageBoxWatch boxes;
    ASSERT_TRUE(Tap(InfoZonePoint(row), [&] { return !boxes.Shown().empty(); }));
    EXPECT_EQ(boxes.Shown()[0].caption, L"Item Name");
    EXPECT_EQ(boxes.Shown()[0].text, GetParam().text);
    EXPECT_EQ(TestProgram().selection.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(IndexScreen, InfoZone,
                         ::testing::Values(NameBoxCase{"Coaguvel", L"Coaguvel\n\nGeneric Equivalent:\nWarfarin"},
                                           NameBoxCase{"Warfarin", L"Warfarin"}));

struct CommandCase {
    UINT command;
    std::vector<const char*> ticked;
    const wchar_t* caption;  // of the message box shown, or null for none
    const wchar_t* text;
};

class Commands : public IndexScreen, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, AnswerByTheSizeOfTheSelection)
{
    for (const char* name : GetParam().ticked)
        TestProgram().selection.Add(static_cast<uint32_t>(RowOf(name)));
    MessageBoxWatch boxes;
    EXPECT_EQ(Command(GetParam().command), 0);
    PumpFor(50);
    if (!GetParam().caption) {
        EXPECT_TRUE(boxes.Shown().empty());
        return;
    }
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, GetParam().caption);
    EXPECT_EQ(boxes.Shown()[0].text, GetParam().text);
    EXPECT_EQ(ScreensOpenedOver(), 0);
}

const wchar_t kTooFew[] = L"Two or more items need to be selected in order to perform analysis";

INSTANTIATE_TEST_SUITE_P(
    IndexScreen, Commands,
    ::testing::Values(CommandCase{ID_SHOW_SELECTED, {}, L"Selections", L"No Items Selected"},
                      CommandCase{ID_SHOW_SELECTED, {"Warfarin"}, nullptr, nullptr},
                      CommandCase{ID_ANALYZE_SELECTED, {}, L"Analysis", kTooFew},
                      CommandCase{ID_ANALYZE_SELECTED, {"Warfarin"}, L"Analysis", kTooFew}));

TEST_F(IndexScreen, AnalysesTwoItemsOverTheIndex)
{
    TestProgram().selection.Add(static_cast<uint32_t>(RowOf("Warfarin")));
    TestProgram().selection.Add(static_cast<uint32_t>(RowOf("Ibuprofen")));
    MessageBoxWatch boxes;
    Command(ID_ANALYZE_SELECTED);
    PumpFor(50);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_NE(FindWindowExW(screen_, nullptr, L"analysis", nullptr), nullptr);
}

TEST_F(IndexScreen, ClearEmptiesTheSelection)
{
    Command(ID_CLEAR_SELECTED);
    EXPECT_EQ(TestProgram().selection.Count(), 0u);
    for (const char* name : {"Abacavir", "Acarbose"})
        TestProgram().selection.Add(static_cast<uint32_t>(RowOf(name)));
    EXPECT_EQ(CheckBoxImage(1), 2u);
    Command(ID_CLEAR_SELECTED);
    EXPECT_EQ(TestProgram().selection.Count(), 0u);
    EXPECT_EQ(CheckBoxImage(1), 1u);
}

TEST_F(IndexScreen, AboutOpensTheAboutDialog)
{
    MessageBoxWatch boxes;
    Command(ID_ABOUT);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"About");
}

TEST_F(IndexScreen, TapAndHoldWithoutCompanionsOpensNoMenu)
{
    g_menusOpened = 0;
    g_holdsNotified = 0;
    g_menuHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchMenus, nullptr, GetCurrentThreadId());
    RECT bounds = {};
    bounds.left = LVIR_LABEL;
    SendMessageW(list_, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&bounds));
    const LPARAM at = MAKELPARAM(bounds.left + 5, (bounds.top + bounds.bottom) / 2);
    PostMessageW(list_, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(list_, WM_RBUTTONUP, 0, at);
    PumpFor(200);
    UnhookWindowsHookEx(g_menuHook);
    EXPECT_EQ(g_holdsNotified, 1);  // the screen was asked
    EXPECT_EQ(g_menusOpened, 0);
}

struct EmphasisCase {
    const char* item;
    LRESULT result;
    COLORREF colour;
    LONG weight;
};

class RowEmphasis : public IndexScreen, public ::testing::WithParamInterface<EmphasisCase> {};

TEST_P(RowEmphasis, FollowsTheItemsRiskLevel)
{
    const RowDrawing drawn = DrawRow(RowOf(GetParam().item));
    EXPECT_EQ(drawn.result, GetParam().result);
    EXPECT_EQ(drawn.colour, GetParam().colour);
    EXPECT_EQ(drawn.weight >= FW_BOLD, GetParam().weight >= FW_BOLD);
}

INSTANTIATE_TEST_SUITE_P(IndexScreen, RowEmphasis,
                         ::testing::Values(EmphasisCase{"Abacavir", CDRF_NEWFONT, RGB(255, 0, 0), FW_BOLD},
                                           EmphasisCase{"Amiodarone", CDRF_NEWFONT, RGB(255, 0, 0), FW_BOLD},
                                           EmphasisCase{"Warfarin", CDRF_NEWFONT, CLR_DEFAULT, FW_BOLD},
                                           EmphasisCase{"Captopril", CDRF_NEWFONT, CLR_DEFAULT, FW_BOLD},
                                           EmphasisCase{"Acarbose", CDRF_DODEFAULT, CLR_DEFAULT, FW_NORMAL},
                                           EmphasisCase{"Baclofen", CDRF_DODEFAULT, CLR_DEFAULT, FW_NORMAL}));

TEST_F(IndexScreen, AsksForEachRowOfThePaint)
{
    NMLVCUSTOMDRAW draw = {};
    draw.nmcd.hdr.hwndFrom = list_;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(SendMessageW(screen_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)), CDRF_NOTIFYITEMDRAW);
}

TEST_F(IndexScreen, ARowWhoseNameCannotBeMadeShowsNoStaleText)
{
    // Row 3's name lies beyond the end of the file.
    std::vector<uint8_t> bytes = BuildTestDatabase(FixtureSource());
    DatabaseHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const uint32_t beyond = 0xFFFFFF00u;
    std::memcpy(bytes.data() + header.itemTableOffset + 3 * sizeof(ItemRecord) + offsetof(ItemRecord, nameOffset),
                &beyond, sizeof beyond);
    GuardedDatabaseImage damaged(bytes);
    ASSERT_EQ(ItemName(TestDatabase().view, 3), nullptr);
    EXPECT_EQ(RowText(3), L"");
    EXPECT_EQ(RowText(2), L"Allopurinol");
}

// After the database was closed (low memory) the list keeps its count, but
// shows no names and acts on no row.
TEST_F(IndexScreen, ShowsNothingOfAClosedDatabase)
{
    TestProgram().selection.Add(3);
    CloseDatabase(TestDatabase());
    ASSERT_EQ(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(kItems.size()));
    EXPECT_EQ(RowText(0), L"");
    EXPECT_EQ(RowText(3), L"");
    EXPECT_EQ(CheckBoxImage(3), 1u);
    const RowDrawing drawn = DrawRow(0);
    EXPECT_EQ(drawn.result, CDRF_DODEFAULT);
    EXPECT_EQ(drawn.colour, CLR_DEFAULT);

    MessageBoxWatch boxes;
    TapAndWait(InfoZonePoint(1));
    TapAndWait(CheckBoxPoint(2));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(TestProgram().selection.Count(), 1u);
    TypeInSearchBox(L"war");
    EXPECT_EQ(FocusedRow(), 0);
}

}  // namespace
