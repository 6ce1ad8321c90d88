// The analysis results and monograph screens, driven in-process as a person would.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "database/InteractionDatabase.h"
#include "database/RecordLayout.h"
#include "platform/Handheld.h"
#include "resources/resource.h"
#include "screens/AnalysisScreen.h"
#include "screens/MonographScreen.h"
#include "screens/ScreenSupport.h"
#include "testing/DatabaseFixture.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Warfarin interacts with Ibuprofen (D, both ways) and Fluconazole (unlettered,
// both ways); Coaguvel is warfarin under another name; Saline interacts with nothing.
const char kDatabase[] = R"({"updated": "2026-01-01",
  "items": [
    {"name": "Warfarin", "code": "WARF", "entity": "warfarin"},
    {"name": "Coaguvel", "code": "COAG", "generic": "WARF", "entity": "warfarin"},
    {"name": "Ibuprofen", "code": "IBU", "entity": "ibuprofen"},
    {"name": "Fluconazole", "code": "FLUC", "entity": "fluconazole"},
    {"name": "Saline", "code": "SALN", "entity": "saline"}
  ],
  "entities": [
    {"id": "warfarin", "categories": ["Anticoagulants"]},
    {"id": "ibuprofen", "categories": ["NSAIDs"]},
    {"id": "fluconazole", "categories": ["Azoles"]},
    {"id": "saline", "categories": []}
  ],
  "categories": [
    {"name": "Anticoagulants", "interactions": [
      {"with": "NSAIDs", "monograph": "nsaid", "risk": "D"},
      {"with": "Azoles", "monograph": "azole", "risk": 0}]},
    {"name": "NSAIDs", "interactions": [{"with": "Anticoagulants", "monograph": "nsaid", "risk": "D"}]},
    {"name": "Azoles", "interactions": [{"with": "Anticoagulants", "monograph": "azole", "risk": 0}]}
  ],
  "monographs": [{"id": "nsaid", "text": "<p><b>Bleeding</b> &amp; bruising</p>"}, {"id": "azole", "text": ""}]
})";

// A stand-in for the HTML viewer that records what the screen sends it.
std::vector<std::wstring> g_viewerReceived;

// Keeps what the viewer is sent in g_viewerReceived, in order of arrival. WM_SETTEXT gets a
// "settext:" prefix, so setting an empty text is recorded as L"settext:" and can't be mistaken for
// an added piece. Every message still goes on to DefWindowProcW, which window creation and
// destruction depend on.
LRESULT CALLBACK RecordingViewer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT)
        g_viewerReceived.push_back(L"settext:" + std::wstring(reinterpret_cast<const wchar_t*>(lParam)));
    else if (message == DTM_ADDTEXTW)
        g_viewerReceived.push_back(reinterpret_cast<const wchar_t*>(lParam));
    else if (message == DTM_ENDOFSOURCE)
        g_viewerReceived.push_back(L"end");
    return DefWindowProcW(window, message, wParam, lParam);
}

// The selection, the results and g_viewerReceived outlive a single test, so the constructor resets
// all three and the destructor clears the first two again. Tests open their screens over index_
// and drive them through window messages.
class Screens : public ::testing::Test {
protected:
    // The recorder must be registered under DISPLAYCLASS before a screen creates its viewer. A
    // window class belongs to the process, so once for the suite is enough.
    static void SetUpTestSuite()
    {
        WNDCLASSW viewer = {};
        viewer.lpfnWndProc = RecordingViewer;
        viewer.hInstance = GetModuleHandleW(nullptr);
        viewer.lpszClassName = DISPLAYCLASS;
        RegisterClassW(&viewer);
    }

    Screens() : image_(BuildTestDatabase(kDatabase))
    {
        TestProgram().selection.Clear();
        TestProgram().results.clear();
        g_viewerReceived.clear();
        index_ = CreateWindowExW(0, L"STATIC", L"index", WS_POPUP | WS_VISIBLE, 0, 0, 240, 268, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    ~Screens() override
    {
        // The window goes first, taking with it any child or owned windows that a test left open,
        // for instance after a failed ASSERT. image_ is a member and is destroyed only after this
        // body has run.
        DestroyWindow(index_);
        TestProgram().selection.Clear();
        TestProgram().results.clear();
    }

    // Looks names up in the current database, so each must exist there: the result goes to Add
    // unchecked. The order given doesn't set the row order, as the screen lists items by name.
    static void Select(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            TestProgram().selection.Add(TestDatabase().view.FindItemByName(name));
    }

    static HWND ListOf(HWND screen) { return FindWindowExW(screen, nullptr, WC_LISTVIEWW, nullptr); }

    // Reads the rows through the list's own messages, as the control would show them. The buffer
    // starts empty for each row, so a row that supplies no text can't repeat the one before it.
    // Text is cut at 255 characters.
    static std::vector<std::wstring> RowTexts(HWND list)
    {
        std::vector<std::wstring> texts;
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            wchar_t text[256] = L"";
            LVITEMW item = {};
            item.pszText = text;
            item.cchTextMax = 256;
            SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            texts.push_back(text);
        }
        return texts;
    }

    // A tap on a row at x, as the mouse gives it.
    static void Tap(HWND list, int row, int x)
    {
        RECT rect = {};
        // LVM_GETITEMRECT takes the wanted part of the row in rect.left and then overwrites it
        // with the result, so this must be set before the message is sent.
        rect.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
        const LPARAM at = MAKELPARAM(x, (rect.top + rect.bottom) / 2);
        // Both messages are posted before any is handled. A list view can wait inside its
        // button-down handling for the next mouse message, so the button-up must already be in the
        // queue.
        PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(list, WM_LBUTTONUP, 0, at);
        PumpFor(100);
    }

    // The middle of a strip one scroll bar wide, lying one scroll bar width in from the right
    // edge. With a client width of 240 and a scroll bar of 17, x is 240 - 17 - 8 = 215.
    static int InfoZoneX(HWND list)
    {
        RECT client;
        GetClientRect(list, &client);
        return client.right - GetSystemMetrics(SM_CXVSCROLL) - GetSystemMetrics(SM_CXVSCROLL) / 2;
    }

    GuardedDatabaseImage image_;
    HWND index_ = nullptr;
};

// Each selected item has a heading row followed by its indented partners, so a pair shows up
// twice, once under each item. An unlettered risk adds no bracketed label. In the second case
// Ibuprofen has no partner because only interactions within the selection count, and Warfarin
// isn't selected.
TEST_F(Screens, AnalysisRowsShowNamesLabelsAndIndentation)
{
    struct Case {
        std::initializer_list<const char*> selection;
        std::vector<std::wstring> rows;
    } cases[] = {
        {{"Warfarin", "Ibuprofen", "Fluconazole"},
         {L"Fluconazole", L"   Warfarin", L"Ibuprofen", L"   Warfarin [D]", L"Warfarin", L"   Fluconazole",
          L"   Ibuprofen [D]"}},
        {{"Saline", "Ibuprofen"},
         {L"Ibuprofen", L"   No Interactions Identified", L"Saline", L"   No Interactions Identified"}},
    };
    for (const Case& c : cases) {
        TestProgram().selection.Clear();
        Select(c.selection);
        HWND screen = AnalyseSelectionOnScreen(index_, TestProgram());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(RowTexts(ListOf(screen)), c.rows);
        // Sent rather than posted, so the screen has handled it by the time the next line checks
        // the window.
        SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
        EXPECT_FALSE(IsWindow(screen));
        EXPECT_EQ(TestProgram().results.size(), 0u);  // the screen empties the result list when it closes
    }
}

TEST_F(Screens, AnOlderAnalysisScreenDestroyedLateLeavesTheNewerOnesRows)
{
    Select({"Warfarin", "Ibuprofen"});
    HWND older = AnalyseSelectionOnScreen(index_, TestProgram());
    // The older screen is still open and hasn't emptied the shared list, so its rows are removed
    // by hand before the second analysis.
    TestProgram().results.clear();
    HWND newer = AnalyseSelectionOnScreen(index_, TestProgram());
    const uint32_t rows = TestProgram().results.size();
    // With no rows here, the comparison after the older screen is destroyed would hold even if
    // that screen had cleared the list.
    ASSERT_GT(rows, 0u);
    DestroyWindow(older);
    EXPECT_EQ(TestProgram().results.size(), rows);
    DestroyWindow(newer);
    EXPECT_EQ(TestProgram().results.size(), 0u);
}

TEST_F(Screens, ARowWhoseNameCannotBeMadeShowsNoStaleText)
{
    // Saline's name lies beyond the end of the file.
    std::vector<uint8_t> bytes = BuildTestDatabase(kDatabase);
    DatabaseHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // So near the top of the 32-bit range that adding 0x100 wraps to 0, which also tries a bounds
    // check that adds before it compares.
    const uint32_t beyond = 0xFFFFFF00u;
    // Item 3 is Saline because the table is in name order: Coaguvel 0, Fluconazole 1, Ibuprofen 2,
    // Saline 3, Warfarin 4.
    std::memcpy(bytes.data() + header.itemTableOffset + 3 * sizeof(ItemRecord) + offsetof(ItemRecord, nameOffset),
                &beyond, sizeof beyond);
    // From here TestDatabase() views the damaged bytes instead of the fixture's image, which the
    // next line confirms.
    GuardedDatabaseImage damaged(bytes);
    ASSERT_EQ(ItemName(TestDatabase().view, 3), nullptr);

    Select({"Ibuprofen"});
    // Added by number, since its name can no longer be read for Select to find.
    TestProgram().selection.Add(3);
    HWND list = ListOf(AnalyseSelectionOnScreen(index_, TestProgram()));
    // Filled beforehand so that a screen which leaves the buffer untouched fails the test.
    wchar_t text[64] = L"stale";
    LVITEMW item = {};
    item.pszText = text;
    item.cchTextMax = 64;
    // Row 2 is the damaged item's heading, after Ibuprofen and its "No Interactions" row.
    SendMessageW(list, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, L"");
}

TEST_F(Screens, InteractionRowsAreBoldAndTheSevereOnesRed)
{
    Select({"Warfarin", "Ibuprofen", "Fluconazole"});
    HWND screen = AnalyseSelectionOnScreen(index_, TestProgram());
    HWND list = ListOf(screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ original = GetCurrentObject(dc, OBJ_FONT);
    struct Case {
        int row;
        LRESULT result;
        bool red;
    } cases[] = {
        {0, CDRF_DODEFAULT, false},  // header
        {1, CDRF_NEWFONT, true},     // unlettered: as severe as X
        {3, CDRF_NEWFONT, false},    // D
        {7, CDRF_DODEFAULT, false},  // past the last row
    };
    for (const Case& c : cases) {
        // A bold font selected by the previous case would otherwise stay in the DC and make a
        // heading row look bold.
        SelectObject(dc, original);
        NMLVCUSTOMDRAW draw = {};
        draw.nmcd.hdr = {list, 0, static_cast<UINT>(NM_CUSTOMDRAW)};
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(c.row);
        draw.nmcd.hdc = dc;
        // A colour no row uses, so red can only come from the screen's handler.
        draw.clrText = RGB(1, 2, 3);
        EXPECT_EQ(SendMessageW(screen, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw)), c.result) << c.row;
        EXPECT_EQ(draw.clrText == RGB(255, 0, 0), c.red) << c.row;
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT) == BoldSystemFont(), c.result == CDRF_NEWFONT) << c.row;
    }
    // The list view sends item notifications only if this first stage asks for them. Without that
    // answer the row styling tested above would never be reached in real painting.
    NMLVCUSTOMDRAW whole = {};
    whole.nmcd.hdr = {list, 0, static_cast<UINT>(NM_CUSTOMDRAW)};
    whole.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(SendMessageW(screen, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&whole)), CDRF_NOTIFYITEMDRAW);
    // The last case selects no font, so the DC has its original font back when it is deleted.
    DeleteDC(dc);
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
}

TEST_F(Screens, TapsOpenMonographsOnlyFromInteractionRows)
{
    Select({"Warfarin", "Ibuprofen", "Saline"});
    HWND screen = AnalyseSelectionOnScreen(index_, TestProgram());
    HWND list = ListOf(screen);
    // Rows: Ibuprofen, "   Warfarin [D]", Saline, "   No Interactions...", Warfarin, "   Ibuprofen [D]".
    for (const int row : {0, 2, 3}) {
        // An x of 20 is at the left of the row, well away from the info zone that InfoZoneX finds.
        Tap(list, row, 20);
        EXPECT_EQ(FindWindowExW(screen, nullptr, L"mono", nullptr), nullptr) << row;
    }
    Tap(list, 1, 20);
    HWND monograph = FindWindowExW(screen, nullptr, L"mono", nullptr);
    ASSERT_NE(monograph, nullptr);
    // The text is reset first, then the page arrives in pieces and is closed by the end message.
    // The monograph's markup passes through unchanged, with &amp; still undecoded.
    const std::vector<std::wstring> document = {L"settext:", L"<html><body>", L"<p><b>Bleeding</b> &amp; bruising</p>",
                                                L"</body></html>", L"end"};
    EXPECT_EQ(g_viewerReceived, document);

    // Closing the monograph uncovers the results as they were.
    const LRESULT top = SendMessageW(list, LVM_GETTOPINDEX, 0, 0);
    SendMessageW(monograph, WM_COMMAND, ID_RETURN, 0);
    EXPECT_FALSE(IsWindow(monograph));
    EXPECT_TRUE(IsWindow(screen));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 6);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), top);
    EXPECT_EQ(TestProgram().results.size(), 6u);
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
}

TEST_F(Screens, EmptyMonographIsAnEmptyDocument)
{
    // Monograph 1 is "azole", whose text is empty. Nothing is sent between the opening and closing
    // tags, not even an empty piece.
    HWND screen = OpenMonographScreen(index_, TestProgram(), 1);
    ASSERT_NE(screen, nullptr);
    const std::vector<std::wstring> document = {L"settext:", L"<html><body>", L"</body></html>", L"end"};
    EXPECT_EQ(g_viewerReceived, document);
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);

    // A number outside the database gives the same empty page.
    g_viewerReceived.clear();
    screen = OpenMonographScreen(index_, TestProgram(), 0x7FFFFFFF);
    EXPECT_EQ(g_viewerReceived, document);
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
}

// The box drops the row's indentation but keeps its risk label. The generic part appears only for
// an item that has one: Coaguvel names Warfarin, while Ibuprofen gets its name alone.
TEST_F(Screens, InfoZoneShowsTheItemNameWithItsGeneric)
{
    Select({"Coaguvel", "Ibuprofen", "Saline"});
    HWND screen = AnalyseSelectionOnScreen(index_, TestProgram());
    HWND list = ListOf(screen);
    // Rows: Coaguvel, "   Ibuprofen [D]", Ibuprofen, "   Coaguvel [D]", Saline, "   No Interactions...".
    struct Case {
        int row;
        const wchar_t* text;  // null: no box
    } cases[] = {
        {0, L"Coaguvel\n\nGeneric Equivalent:\nWarfarin"},
        {1, L"Ibuprofen [D]"},
        {3, L"Coaguvel [D]\n\nGeneric Equivalent:\nWarfarin"},
        {5, nullptr},
    };
    for (const Case& c : cases) {
        // A new watch for each case, so the count covers this tap only.
        MessageBoxWatch boxes;
        Tap(list, c.row, InfoZoneX(list));
        if (!c.text) {
            EXPECT_TRUE(boxes.Shown().empty()) << c.row;
            continue;
        }
        // Stops the test here unless there is exactly one box, because the next lines index the
        // first.
        ASSERT_EQ(boxes.Shown().size(), 1u) << c.row;
        EXPECT_EQ(boxes.Shown()[0].caption, L"Item Name");
        EXPECT_EQ(boxes.Shown()[0].text, c.text);
    }
    SendMessageW(screen, WM_COMMAND, ID_RETURN, 0);
}

}  // namespace
