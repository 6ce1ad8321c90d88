// The selections and interacting categories screens, opened from the index
// screen and driven in-process as a person would.
#include "analysis/SelectionSet.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "screens/RememberedSelection.h"
#include "screens/ScreenSupport.h"
#include "shell/MainWindow.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Warfarin's category meets NSAIDs through three monographs (two rated X, one
// C, listed out of order), Azoles unlettered and Antiarrhythmics at D.
// Coaguvel is warfarin under another name; Saline interacts with nothing.
const char kDatabase[] = R"({"updated": "2026-01-01",
  "items": [
    {"name": "Amiodarone", "code": "AMIO", "entity": "amiodarone"},
    {"name": "Coaguvel", "code": "COAG", "generic": "WARF", "entity": "warfarin"},
    {"name": "Fluconazole", "code": "FLUC", "entity": "fluconazole"},
    {"name": "Ibuprofen", "code": "IBU", "entity": "ibuprofen"},
    {"name": "Saline", "code": "SALN", "entity": "saline"},
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"}
  ],
  "entities": [
    {"id": "amiodarone", "categories": ["Antiarrhythmics"]},
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "fluconazole", "categories": ["Azoles"]},
    {"id": "ibuprofen", "categories": ["NSAIDs"]},
    {"id": "saline", "categories": []}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [
      {"with": "NSAIDs", "monograph": "renal", "risk": "C"},
      {"with": "NSAIDs", "monograph": "bleeding", "risk": "X"},
      {"with": "NSAIDs", "monograph": "platelets", "risk": "X"},
      {"with": "Azoles", "monograph": "azole", "risk": 0},
      {"with": "Antiarrhythmics", "monograph": "rhythm", "risk": "D"}]},
    {"name": "NSAIDs", "interactions": [
      {"with": "Anticoagulants", "monograph": "renal", "risk": "C"},
      {"with": "Anticoagulants", "monograph": "bleeding", "risk": "X"},
      {"with": "Anticoagulants", "monograph": "platelets", "risk": "X"}]},
    {"name": "Azoles", "interactions": [{"with": "Anticoagulants", "monograph": "azole", "risk": 0}]},
    {"name": "Antiarrhythmics", "interactions": [{"with": "Anticoagulants", "monograph": "rhythm", "risk": "D"}]}
  ],
  "monographs": [
    {"id": "azole", "text": "azole"}, {"id": "platelets", "text": "platelets"},
    {"id": "bleeding", "text": "bleeding"}, {"id": "renal", "text": "renal"}, {"id": "rhythm", "text": "rhythm"}]
})";

// Warfarin's rows, as its categories screen lists them.
const std::vector<std::wstring> kWarfarinRows = {L"NSAIDs [X]", L"NSAIDs [X]", L"NSAIDs [C]", L"Azoles",
                                                 L"Antiarrhythmics [D]"};

// A stand-in for the HTML viewer that records the monograph it is given.
std::vector<std::wstring> g_viewerTexts;

LRESULT CALLBACK RecordingViewer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == DTM_ADDTEXTW)
        g_viewerTexts.push_back(reinterpret_cast<const wchar_t*>(lParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

uint32_t Item(const char* name)
{
    const uint32_t item = TestDatabase().view.FindItemByName(name);
    EXPECT_STREQ(TestDatabase().view.ItemNameBytes(item), name);
    return item;
}

HWND ListOf(HWND screen)
{
    return FindWindowExW(screen, nullptr, WC_LISTVIEWW, nullptr);
}

// The screen of a class opened over parent, if any.
HWND ScreenOver(HWND parent, const wchar_t* className)
{
    return FindWindowExW(parent, nullptr, className, nullptr);
}

std::wstring RowText(HWND list, int row)
{
    wchar_t text[128] = L"unchanged";
    LVITEMW item = {};
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<std::wstring> RowTexts(HWND list)
{
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        texts.push_back(RowText(list, row));
    return texts;
}

// The check box the list shows for row: 1 empty, 2 ticked.
UINT CheckBoxImage(HWND list, int row)
{
    LVITEMW item = {};
    item.mask = LVIF_STATE | LVIF_IMAGE;
    item.iItem = row;
    item.stateMask = LVIS_STATEIMAGEMASK;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return (item.state & LVIS_STATEIMAGEMASK) >> 12;
}

int TopRow(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
}

int FocusedRow(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
}

int SelectedRow(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
}

RECT RowBounds(HWND list, int row)
{
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    return bounds;
}

// The range of x on row where the list's hit test gives flags.
std::pair<int, int> SpanOf(HWND list, int row, UINT flags)
{
    const RECT bounds = RowBounds(list, row);
    const int y = (bounds.top + bounds.bottom) / 2;
    int first = -1, last = -1;
    for (int x = bounds.left; x < bounds.right; ++x) {
        LVHITTESTINFO hit = {};
        hit.pt = {x, y};
        if (SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == row && hit.flags == flags) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

// A point inside the part of row where the hit test gives flags.
POINT PointOn(HWND list, int row, UINT flags)
{
    const auto [first, last] = SpanOf(list, row, flags);
    const RECT bounds = RowBounds(list, row);
    EXPECT_GE(first, 0) << "no point of row " << row << " hit-tests as " << flags;
    return {(first + last) / 2, (bounds.top + bounds.bottom) / 2};
}

// In the info zone of row: one scroll bar wide, ending at the column's end.
POINT InfoZonePoint(HWND list, int row)
{
    const RECT bounds = RowBounds(list, row);
    const int columnWidth = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    return {columnWidth - GetSystemMetrics(SM_CXVSCROLL) / 2, (bounds.top + bounds.bottom) / 2};
}

// A press and release at point, as the mouse gives them, then a pause for their effect.
void Tap(HWND list, POINT point)
{
    const LPARAM at = MAKELPARAM(point.x, point.y);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    PumpFor(150);
}

// The list's custom draw of row at the item stage, asked of the screen.
struct RowDrawing {
    LRESULT result;
    COLORREF colour;
    bool bold;
};

RowDrawing DrawRow(HWND screen, int row)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ original = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    NMLVCUSTOMDRAW draw = {};
    draw.nmcd.hdr.hwndFrom = ListOf(screen);
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.nmcd.hdc = dc;
    draw.clrText = CLR_DEFAULT;
    const LRESULT result = SendMessageW(screen, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
    LOGFONTW font = {};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
    SelectObject(dc, original);
    DeleteDC(dc);
    return {result, draw.clrText, font.lfWeight >= FW_BOLD};
}

// The pixels of row's check box as the list last painted them on the display.
std::vector<COLORREF> CheckBoxPixels(HWND list, int row)
{
    const auto [first, last] = SpanOf(list, row, LVHT_ONITEMSTATEICON);
    const RECT bounds = RowBounds(list, row);
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(list);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = first; x <= last; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(list, dc);
    return pixels;
}

// The menu bar in front: the one under the middle of the bars' place.
HWND FrontMenuBar()
{
    const RECT place = MenuBarRect();
    return GetAncestor(WindowFromPoint({(place.left + place.right) / 2, (place.top + place.bottom) / 2}), GA_ROOT);
}

// A main window on the device screen with the index screen in it, over the
// fixture database, as the program makes them.
class ReviewScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSW viewer = {};
        viewer.lpfnWndProc = RecordingViewer;
        viewer.hInstance = GetModuleHandleW(nullptr);
        viewer.lpszClassName = DISPLAYCLASS;
        RegisterClassW(&viewer);
    }

    ReviewScreens() : image_(BuildTestDatabase(kDatabase))
    {
        TestProgram().selection.Clear();
        RemoveRememberedValues();
        g_viewerTexts.clear();
        const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        main_ = CreateDeviceMainWindow();
        index_ = CreateIndexScreen(main_, TestProgram());
        indexList_ = ListOf(index_);
        PumpFor(50);
    }
    ~ReviewScreens() override
    {
        TestProgram().mainWindow = nullptr;
        DestroyWindow(main_);
        SipShowIM(SIPF_DOCKED);
        TestProgram().selection.Clear();
        RemoveRememberedValues();
    }

    void SetUp() override
    {
        ASSERT_NE(index_, nullptr);
        ASSERT_NE(indexList_, nullptr);
    }

    // The selections screen, opened with the index screen's Show Selected Items.
    HWND ShowSelected(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            TestProgram().selection.Add(Item(name));
        SendMessageW(index_, WM_COMMAND, ID_SHOW_SELECTED, 0);
        PumpFor(50);
        return ScreenOver(index_, L"selections");
    }

    // The categories screen, opened by a tap on the item's name in the index.
    HWND TapName(const char* name)
    {
        Tap(indexList_, PointOn(indexList_, static_cast<int>(Item(name)), LVHT_ONITEMLABEL));
        return ScreenOver(index_, L"lookup");
    }

    // The windows opened over the index screen: its children beyond its own three controls.
    int ScreensOverIndex()
    {
        int children = 0;
        for (HWND child = GetWindow(index_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            ++children;
        return children - 3;
    }

    std::vector<uint32_t> Selection()
    {
        return {TestProgram().selection.begin(), TestProgram().selection.end()};
    }

    GuardedDatabaseImage image_;
    HWND main_ = nullptr;
    HWND index_ = nullptr;
    HWND indexList_ = nullptr;
};

// Selections screen ----------------------------------------------------------

TEST_F(ReviewScreens, SelectionsListTheSelectedItemsTickedFromTheFirstRow)
{
    HWND indexBar = FrontMenuBar();
    HWND screen = ShowSelected({"Warfarin", "Coaguvel", "Ibuprofen"});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetWindowLongW(screen, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
    HWND list = ListOf(screen);
    EXPECT_EQ(RowTexts(list), (std::vector<std::wstring>{L"Coaguvel", L"Ibuprofen", L"Warfarin"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(CheckBoxImage(list, row), 2u) << row;
    EXPECT_EQ(FocusedRow(list), 0);
    EXPECT_EQ(SelectedRow(list), 0);
    EXPECT_EQ(TopRow(list), 0);
    EXPECT_NE(FrontMenuBar(), indexBar);
}

TEST_F(ReviewScreens, AnalysingOneItemShowsTheTwoOrMoreMessage)
{
    HWND screen = ShowSelected({"Warfarin"});
    ASSERT_NE(screen, nullptr);
    MessageBoxWatch boxes;
    SendMessageW(screen, WM_COMMAND, ID_ANALYZE_SELECTED, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"Analysis");
    EXPECT_EQ(boxes.Shown()[0].text, kTooFewItemsText);
    EXPECT_EQ(ScreenOver(screen, L"analysis"), nullptr);
}

TEST_F(ReviewScreens, AnalysisOpensOverTheSelectionsAndUncoversThemWhenClosed)
{
    HWND screen = ShowSelected({"Warfarin", "Ibuprofen"});
    ASSERT_NE(screen, nullptr);
    HWND selectionsBar = FrontMenuBar();
    SendMessageW(screen, WM_COMMAND, ID_ANALYZE_SELECTED, 0);
    HWND analysis = ScreenOver(screen, L"analysis");
    ASSERT_NE(analysis, nullptr);
    PumpFor(50);
    EXPECT_NE(FrontMenuBar(), selectionsBar);
    SendMessageW(analysis, WM_COMMAND, ID_RETURN, 0);
    PumpFor(50);
    EXPECT_FALSE(IsWindow(analysis));
    EXPECT_TRUE(IsWindow(screen));
    EXPECT_EQ(FrontMenuBar(), selectionsBar);
}

TEST_F(ReviewScreens, ClearingTheOnlyRowClosesTheScreenAndUnticksTheIndex)
{
    HWND indexBar = FrontMenuBar();
    HWND screen = ShowSelected({"Warfarin"});
    ASSERT_NE(screen, nullptr);
    HWND selectionsBar = FrontMenuBar();
    HWND list = ListOf(screen);
    Tap(list, PointOn(list, 0, LVHT_ONITEMSTATEICON));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(screen); }));
    EXPECT_FALSE(IsWindow(selectionsBar));
    EXPECT_EQ(TestProgram().selection.Count(), 0u);
    EXPECT_EQ(ScreensOverIndex(), 0);
    EXPECT_EQ(FrontMenuBar(), indexBar);
    EXPECT_EQ(CheckBoxImage(indexList_, static_cast<int>(Item("Warfarin"))), 1u);
}

TEST_F(ReviewScreens, ClearingAMiddleRowMovesTheRowsBelowUp)
{
    HWND screen = ShowSelected({"Amiodarone", "Coaguvel", "Ibuprofen", "Warfarin"});
    ASSERT_NE(screen, nullptr);
    HWND list = ListOf(screen);
    Tap(list, PointOn(list, 1, LVHT_ONITEMSTATEICON));
    EXPECT_TRUE(IsWindow(screen));
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{Item("Amiodarone"), Item("Ibuprofen"), Item("Warfarin")}));
    EXPECT_EQ(RowTexts(list), (std::vector<std::wstring>{L"Amiodarone", L"Ibuprofen", L"Warfarin"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(CheckBoxImage(list, row), 2u) << row;
}

// The index, uncovered, paints the removed item's box empty and the others ticked.
TEST_F(ReviewScreens, TheIndexShowsRemovalsWhenUncovered)
{
    const int removed = static_cast<int>(Item("Coaguvel")), kept = static_cast<int>(Item("Warfarin"));
    const int neverTicked = static_cast<int>(Item("Saline"));
    const std::vector<COLORREF> emptyBox = CheckBoxPixels(indexList_, neverTicked);
    HWND screen = ShowSelected({"Coaguvel", "Warfarin"});
    ASSERT_NE(screen, nullptr);
    HWND list = ListOf(screen);
    Tap(list, PointOn(list, 0, LVHT_ONITEMSTATEICON));
    ASSERT_EQ(Selection(), std::vector<uint32_t>{static_cast<uint32_t>(kept)});
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
    PumpFor(100);
    EXPECT_FALSE(IsWindow(screen));
    EXPECT_EQ(CheckBoxPixels(indexList_, removed), emptyBox);
    EXPECT_NE(CheckBoxPixels(indexList_, kept), emptyBox);
}

struct SelectionsTapCase {
    const char* what;
    const char* item;      // the item of the tapped row
    bool inInfoZone;       // else on the row's text
    const wchar_t* shown;  // the name box's text, or null for no box
};

class SelectionsTap : public ReviewScreens, public ::testing::WithParamInterface<SelectionsTapCase> {};

TEST_P(SelectionsTap, ShowsTheNameBoxOnlyInTheInfoZone)
{
    HWND screen = ShowSelected({"Coaguvel", "Warfarin"});
    ASSERT_NE(screen, nullptr);
    HWND list = ListOf(screen);
    const int row = GetParam().item == std::string("Coaguvel") ? 0 : 1;
    MessageBoxWatch boxes;
    Tap(list, GetParam().inInfoZone ? InfoZonePoint(list, row) : PointOn(list, row, LVHT_ONITEMLABEL));
    if (GetParam().shown) {
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, L"Item Name");
        EXPECT_EQ(boxes.Shown()[0].text, GetParam().shown);
    } else {
        EXPECT_TRUE(boxes.Shown().empty());
    }
    EXPECT_EQ(TestProgram().selection.Count(), 2u);
    EXPECT_EQ(SelectedRow(list), row);
    EXPECT_EQ(ScreensOverIndex(), 1);
    EXPECT_EQ(GetWindow(screen, GW_CHILD), list);
    EXPECT_EQ(GetWindow(list, GW_HWNDNEXT), nullptr);  // nothing opened over the selections
}

INSTANTIATE_TEST_SUITE_P(
    ReviewScreens, SelectionsTap,
    ::testing::Values(SelectionsTapCase{"text", "Coaguvel", false, nullptr},
                      SelectionsTapCase{"generic", "Coaguvel", true, L"Coaguvel\n\nGeneric Equivalent:\nWarfarin"},
                      SelectionsTapCase{"itself", "Warfarin", true, L"Warfarin"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ReviewScreens, TapBelowTheLastRowDoesNothing)
{
    HWND screen = ShowSelected({"Coaguvel", "Warfarin"});
    ASSERT_NE(screen, nullptr);
    HWND list = ListOf(screen);
    const RECT last = RowBounds(list, 1);
    MessageBoxWatch boxes;
    for (const int x : {PointOn(list, 1, LVHT_ONITEMSTATEICON).x, InfoZonePoint(list, 1).x})
        Tap(list, {x, last.bottom + (last.bottom - last.top) * 2});
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(TestProgram().selection.Count(), 2u);
    EXPECT_TRUE(IsWindow(screen));
    EXPECT_EQ(RowTexts(list), (std::vector<std::wstring>{L"Coaguvel", L"Warfarin"}));
}

struct EmphasisCase {
    const char* item;
    LRESULT result;
    COLORREF colour;
    bool bold;
};

class SelectionsEmphasis : public ReviewScreens, public ::testing::WithParamInterface<EmphasisCase> {};

TEST_P(SelectionsEmphasis, FollowsTheItemsRiskLevel)
{
    HWND screen = ShowSelected({GetParam().item});
    ASSERT_NE(screen, nullptr);
    const RowDrawing drawn = DrawRow(screen, 0);
    EXPECT_EQ(drawn.result, GetParam().result);
    EXPECT_EQ(drawn.colour, GetParam().colour);
    EXPECT_EQ(drawn.bold, GetParam().bold);
}

INSTANTIATE_TEST_SUITE_P(ReviewScreens, SelectionsEmphasis,
                         ::testing::Values(EmphasisCase{"Fluconazole", CDRF_NEWFONT, RGB(255, 0, 0), true},
                                           EmphasisCase{"Warfarin", CDRF_NEWFONT, RGB(255, 0, 0), true},
                                           EmphasisCase{"Amiodarone", CDRF_NEWFONT, CLR_DEFAULT, true},
                                           EmphasisCase{"Saline", CDRF_DODEFAULT, CLR_DEFAULT, false}));

// Rows whose names cannot be made (the database closed under the screen) are
// empty, never the text the list had in its buffer.
TEST_F(ReviewScreens, RowsWithoutANameAreEmpty)
{
    HWND selections = ShowSelected({"Warfarin"});
    ASSERT_NE(selections, nullptr);
    SendMessageW(selections, WM_COMMAND, ID_RETURN, 0);
    HWND categories = TapName("Warfarin");
    ASSERT_NE(categories, nullptr);
    CloseDatabase(TestDatabase());
    EXPECT_EQ(RowText(ListOf(categories), 0), L"");
    SendMessageW(categories, WM_COMMAND, ID_RETURN, 0);
    selections = ShowSelected({});
    ASSERT_NE(selections, nullptr);
    EXPECT_EQ(RowText(ListOf(selections), 0), L"");
}

// Categories screen ----------------------------------------------------------

TEST_F(ReviewScreens, AnItemWithoutInteractionsGivesTheBoxAndNoScreen)
{
    MessageBoxWatch boxes;
    EXPECT_EQ(TapName("Saline"), nullptr);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"Interacting Categories");
    EXPECT_EQ(boxes.Shown()[0].text, L"No interactions identified");
    EXPECT_EQ(ScreensOverIndex(), 0);
}

// One row per monograph, a category's rows together, by risk code and then monograph.
TEST_F(ReviewScreens, CategoriesListEachInteractionUnderTheItemsName)
{
    HWND indexBar = FrontMenuBar();
    HWND screen = TapName("Warfarin");
    ASSERT_NE(screen, nullptr);
    HWND heading = FindWindowExW(screen, nullptr, L"Edit", nullptr);
    ASSERT_NE(heading, nullptr);
    wchar_t name[64] = L"";
    GetWindowTextW(heading, name, 64);
    EXPECT_STREQ(name, L"Warfarin");
    EXPECT_NE(GetWindowLongW(heading, GWL_STYLE) & ES_READONLY, 0);
    HWND list = ListOf(screen);
    EXPECT_EQ(RowTexts(list), kWarfarinRows);
    EXPECT_EQ(FocusedRow(list), 0);
    EXPECT_EQ(SelectedRow(list), 0);
    EXPECT_EQ(TopRow(list), 0);
    EXPECT_NE(FrontMenuBar(), indexBar);

    const std::vector<std::wstring> monographs = {L"platelets", L"bleeding", L"renal", L"azole", L"rhythm"};
    for (int row = 0; row < static_cast<int>(monographs.size()); ++row) {
        g_viewerTexts.clear();
        Tap(list, PointOn(list, row, LVHT_ONITEMLABEL));
        HWND monograph = ScreenOver(screen, L"mono");
        ASSERT_NE(monograph, nullptr) << row;
        EXPECT_EQ(std::count(g_viewerTexts.begin(), g_viewerTexts.end(), monographs[row]), 1) << row;
        SendMessageW(monograph, WM_COMMAND, ID_RETURN, 0);
    }
}

TEST_F(ReviewScreens, CategoryRowsAreBoldAndTheSevereOnesRed)
{
    HWND screen = TapName("Warfarin");
    ASSERT_NE(screen, nullptr);
    const struct {
        int row;
        COLORREF colour;
    } cases[] = {{0, RGB(255, 0, 0)}, {2, CLR_DEFAULT}, {3, RGB(255, 0, 0)}, {4, CLR_DEFAULT}};
    for (const auto& c : cases) {
        const RowDrawing drawn = DrawRow(screen, c.row);
        EXPECT_EQ(drawn.result, CDRF_NEWFONT) << c.row;
        EXPECT_EQ(drawn.colour, c.colour) << c.row;
        EXPECT_TRUE(drawn.bold) << c.row;
    }
    EXPECT_EQ(DrawRow(screen, 5).result, CDRF_DODEFAULT);  // past the last row
}

TEST_F(ReviewScreens, TheInfoZoneShowsTheCategorysNameAndLabelOnly)
{
    HWND screen = TapName("Coaguvel");
    ASSERT_NE(screen, nullptr);
    HWND list = ListOf(screen);
    for (const int row : {0, 3}) {
        MessageBoxWatch boxes;
        Tap(list, InfoZonePoint(list, row));
        ASSERT_EQ(boxes.Shown().size(), 1u) << row;
        EXPECT_EQ(boxes.Shown()[0].caption, L"Category Name");
        EXPECT_EQ(boxes.Shown()[0].text, kWarfarinRows[row]);
    }
    EXPECT_EQ(ScreenOver(screen, L"mono"), nullptr);
}

TEST_F(ReviewScreens, ReopenedForAnotherItemShowsOnlyItsCategories)
{
    HWND screen = TapName("Warfarin");
    ASSERT_NE(screen, nullptr);
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
    EXPECT_FALSE(IsWindow(screen));
    EXPECT_EQ(ScreensOverIndex(), 0);
    screen = TapName("Ibuprofen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(RowTexts(ListOf(screen)),
              (std::vector<std::wstring>{L"Anticoagulants [X]", L"Anticoagulants [X]", L"Anticoagulants [C]"}));
}

// Only taps act: the keys move the list's selection, the action key opens nothing.
TEST_F(ReviewScreens, TheActionKeyDoesNothingBeyondTheListsSelection)
{
    HWND screen = TapName("Warfarin");
    ASSERT_NE(screen, nullptr);
    HWND list = ListOf(screen);
    SetFocus(list);
    MessageBoxWatch boxes;
    for (const WPARAM key : {VK_DOWN, VK_RETURN}) {
        SendMessageW(list, WM_KEYDOWN, key, 0);
        SendMessageW(list, WM_KEYUP, key, 0);
    }
    PumpFor(100);
    EXPECT_EQ(SelectedRow(list), 1);
    EXPECT_EQ(ScreenOver(screen, L"mono"), nullptr);
    EXPECT_TRUE(boxes.Shown().empty());
}

// A request's return to the index closes the categories and the monograph over them.
TEST_F(ReviewScreens, ReturnToIndexClosesTheCategoriesAndTheirMonograph)
{
    TestProgram().mainWindow = main_;
    HWND indexBar = FrontMenuBar();
    HWND screen = TapName("Warfarin");
    ASSERT_NE(screen, nullptr);
    HWND list = ListOf(screen);
    Tap(list, PointOn(list, 0, LVHT_ONITEMLABEL));
    ASSERT_NE(ScreenOver(screen, L"mono"), nullptr);
    EXPECT_EQ(ReturnToIndex(TestProgram()), index_);
    PumpFor(50);
    EXPECT_FALSE(IsWindow(screen));
    EXPECT_EQ(ScreensOverIndex(), 0);
    EXPECT_EQ(FrontMenuBar(), indexBar);
    // The next one opens afresh.
    ASSERT_NE(TapName("Fluconazole"), nullptr);
    EXPECT_EQ(RowTexts(ListOf(ScreenOver(index_, L"lookup"))), std::vector<std::wstring>{L"Anticoagulants"});
}

// The way back ----------------------------------------------------------------

// The same drugs in another release of the database: other item numbers, a
// new item, Coaguvel and Saline gone.
const char kOtherDatabase[] = R"({"updated": "2026-02-01",
  "items": [
    {"name": "Aspirin", "code": "ASA", "entity": "aspirin"},
    {"name": "Ibuprofen", "code": "IBU", "entity": "ibuprofen"},
    {"name": "Naproxen", "code": "NAP", "entity": "ibuprofen"},
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"}
  ],
  "entities": [
    {"id": "aspirin", "categories": []},
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "ibuprofen", "categories": ["NSAIDs"]}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [{"with": "NSAIDs", "monograph": "bleeding", "risk": "X"}]},
    {"name": "NSAIDs", "interactions": [{"with": "Anticoagulants", "monograph": "bleeding", "risk": "X"}]}
  ],
  "monographs": [{"id": "bleeding", "text": "bleeding"}]
})";

std::vector<uint32_t> ItemsOf(const SelectionSet& selection)
{
    return {selection.begin(), selection.end()};
}

SelectionSet SelectionOf(std::initializer_list<uint32_t> items)
{
    SelectionSet selection;
    for (const uint32_t item : items)
        selection.Add(item);
    return selection;
}

// The program's own main window and index screen, as start-up makes them,
// over a database file in the test device.
class WaysBack : public ::testing::Test {
public:  // the ways back reach the window and the reopen
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterMainWindowClass(GetModuleHandleW(nullptr))); }

    WaysBack()
    {
        ResetTestProgram();
        RemoveRememberedValues();
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kDatabase));
        main_ = CreateTestMainWindow(WS_VISIBLE);
        OpenDatabase(TestDatabase(), main_);
        index_ = CreateIndexScreen(main_, TestProgram());
        PumpFor(50);
        indexBar_ = FrontMenuBar();
    }
    ~WaysBack() override
    {
        if (IsWindow(main_))
            DestroyWindow(main_);
        SipShowIM(SIPF_DOCKED);
        CloseDatabase(TestDatabase());
        ResetTestProgram();
        RemoveRememberedValues();
    }

    void SetUp() override
    {
        ASSERT_NE(main_, nullptr);
        ASSERT_TRUE(IsDatabaseOpen(TestDatabase()));
        ASSERT_NE(index_, nullptr);
    }

    // The main window destroyed, as at the program's end; the quit message it posts is not this test's to act on.
    void EndProgram()
    {
        DestroyWindow(main_);
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // Index, selections, analysis results and monograph, as a person opens
    // them; the screens and their menu bars from the bottom.
    struct Opened {
        std::vector<HWND> screens;
        std::vector<HWND> bars;
    };
    Opened ThreeDeep()
    {
        TestProgram().selection.Add(Item("Warfarin"));
        TestProgram().selection.Add(Item("Ibuprofen"));
        SendMessageW(index_, WM_COMMAND, ID_SHOW_SELECTED, 0);
        HWND selections = ScreenOver(index_, L"selections");
        SendMessageW(selections, WM_COMMAND, ID_ANALYZE_SELECTED, 0);
        HWND analysis = ScreenOver(selections, L"analysis");
        HWND list = ListOf(analysis);
        Tap(list, PointOn(list, 1, LVHT_ONITEMLABEL));  // Ibuprofen's interaction with Warfarin
        Opened opened{{index_, selections, analysis, ScreenOver(analysis, L"mono")}, {}};
        const ScreenStack& stack = TestProgram().screens;
        for (size_t position = 0; position < stack.Depth(); ++position)
            opened.bars.push_back(stack.MenuBarAt(position));
        return opened;
    }

    // Low memory takes the database; the next activation finds the file that lies there then.
    void GiveBackAndReopen(const char* database)
    {
        SendMessageW(main_, WM_HIBERNATE, 0, 0);
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(database));
        SendMessageW(main_, WM_ACTIVATE, WA_ACTIVE, 0);
        PumpFor(50);
    }

    ProgramValues values_;  // with the terms accepted, an activation shows nothing
    TestDevice device_;
    HWND main_ = nullptr;
    HWND index_ = nullptr;
    HWND indexBar_ = nullptr;
};

// Three screens deep, every way back leaves the index screen with its own
// menu bar in front, and no screen or bar of those above it.
TEST_F(WaysBack, EveryWayBackClosesEachScreenWithItsBar)
{
    struct Case {
        const char* way;
        std::function<void(WaysBack&, const Opened&)> goBack;
    } cases[] = {
        {"return command, top down",
         [](WaysBack&, const Opened& opened) {
             for (size_t position = 3; position > 0; --position)
                 SendMessageW(opened.screens[position], WM_COMMAND, ID_RETURN, 0);
         }},
        {"return command of a screen with two above it",
         [](WaysBack&, const Opened& opened) { SendMessageW(opened.screens[1], WM_COMMAND, ID_RETURN, 0); }},
        {"search request",
         [](WaysBack& test, const Opened&) { SendMessageW(test.main_, RegisterWindowMessageW(kSearchMessage), 0, 0); }},
        {"second start",
         [](WaysBack& test, const Opened&) {
             const wchar_t term[] = L"war";
             COPYDATASTRUCT data = {0, sizeof term, const_cast<wchar_t*>(term)};
             SendMessageW(test.main_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
         }},
        {"another database after low memory", [](WaysBack& test, const Opened&) { test.GiveBackAndReopen(kOtherDatabase); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        const Opened opened = ThreeDeep();
        ASSERT_EQ(opened.bars.size(), 4u);
        for (HWND screen : opened.screens)
            ASSERT_NE(screen, nullptr);
        PumpFor(50);
        EXPECT_EQ(FrontMenuBar(), opened.bars[3]);
        c.goBack(*this, opened);
        PumpFor(50);
        for (size_t position = 1; position < 4; ++position) {
            EXPECT_FALSE(IsWindow(opened.screens[position])) << position;
            EXPECT_FALSE(IsWindow(opened.bars[position])) << position;
        }
        EXPECT_EQ(TestProgram().screens.Depth(), 1u);
        EXPECT_EQ(FrontMenuBar(), indexBar_);
        GiveBackAndReopen(kDatabase);
        TestProgram().selection.Clear();
    }

    // The program's end closes them all, the index screen and its bar too.
    const Opened opened = ThreeDeep();
    EndProgram();
    for (size_t position = 0; position < 4; ++position) {
        EXPECT_FALSE(IsWindow(opened.screens[position])) << position;
        EXPECT_FALSE(IsWindow(opened.bars[position])) << position;
    }
    EXPECT_EQ(TestProgram().screens.Depth(), 0u);
}

// After low memory, the same file leaves everything as it was; another one
// gets the selection found again by code, else by its generic's code, and
// the index shows the new file's items.
TEST_F(WaysBack, ADatabaseThatDiffersAfterAReopenKeepsTheSelectionByCode)
{
    const Opened opened = ThreeDeep();
    GiveBackAndReopen(kDatabase);
    EXPECT_TRUE(IsWindow(opened.screens[3]));  // low memory alone closes no screen
    EXPECT_EQ(TestProgram().screens.Depth(), 4u);

    ReturnToIndex(TestProgram());
    TestProgram().selection.Clear();
    for (const char* name : {"Coaguvel", "Ibuprofen", "Saline"})
        TestProgram().selection.Add(Item(name));
    GiveBackAndReopen(kOtherDatabase);
    const DatabaseView& view = TestDatabase().view;
    ASSERT_EQ(view.ItemCount(), 4u);
    EXPECT_EQ(ItemsOf(TestProgram().selection), (std::vector<uint32_t>{1, 3}));  // Ibuprofen, Warfarin
    HWND list = ListOf(index_);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(RowText(list, 0), L"Aspirin");
    EXPECT_EQ(CheckBoxImage(list, 3), 2u);
    EXPECT_EQ(CheckBoxImage(list, 0), 1u);
}

// The program's end with the database given back: it is asked for once more;
// when it is not to be had, the remembered selection stays as it was, and the
// search text is stored all the same.
TEST_F(WaysBack, EndingWithTheDatabaseGivenBack)
{
    struct Case {
        const char* name;
        bool fileThere;
        std::vector<uint8_t> stored;
    } cases[] = {
        {"file still there", true, EncodeSavedItems(TestDatabase().view, SelectionOf({Item("Warfarin")}))},
        {"file gone", false, EncodeSavedItems(TestDatabase().view, SelectionOf({Item("Saline")}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!IsWindow(main_)) {
            CloseDatabase(TestDatabase());
            device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kDatabase));
            main_ = CreateTestMainWindow(WS_VISIBLE);
            OpenDatabase(TestDatabase(), main_);
            index_ = CreateIndexScreen(main_, TestProgram());
        }
        const std::vector<uint8_t> before = EncodeSavedItems(TestDatabase().view, SelectionOf({Item("Saline")}));
        WriteProgramValue(kSavedItemArrayValue, REG_BINARY, before.data(), before.size());
        TestProgram().selection.Clear();
        TestProgram().selection.Add(Item("Warfarin"));
        SetDlgItemTextW(index_, IDC_SEARCH_BOX, L"amio");
        MessageBoxWatch boxes;  // the window's deactivation as it goes asks for the file too
        SendMessageW(main_, WM_HIBERNATE, 0, 0);
        if (!c.fileThere)
            DeleteFileW(kDatabaseFileName);
        EndProgram();
        EXPECT_EQ(ReadProgramValue(kSavedItemArrayValue), c.stored);
        const std::vector<uint8_t> text = ReadProgramValue(kSavedItemStringValue);
        EXPECT_EQ(DecodeSavedSearchText(text, kSearchLimit), L"amio");
    }
}

}  // namespace
