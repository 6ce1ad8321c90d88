// What happens at the program's start and end: the terms of use, the About
// box, and the selection and search text kept in the registry between runs.
// In-process where the logic is enough; end to end where the run matters.
#include "analysis/SelectionSet.h"
#include "database/InteractionDatabase.h"
#include "database/RecordLayout.h"
#include "platform/DeviceScreen.h"
#include "platform/Handheld.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/AboutBox.h"
#include "screens/IndexScreen.h"
#include "screens/RememberedSelection.h"
#include "screens/ScreenSupport.h"
#include "screens/TermsOfUse.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks what is written to and read from the program's registry values around a run. The
// in-process tests hook their own thread, prepare clicks for a modal dialog before calling the
// function that shows it, then look at the stored bytes and at the messages the owner window
// received. The tests on remembered values store raw bytes or change the selection, and let the
// making of the index screen read them and its destruction write them. The end-to-end tests start
// the program as a process of its own and reach it through posted or sent messages, with their
// waits for windows and exit bounded by kWait.
constexpr DWORD kWait = 15000;
// Compared letter for letter, with the caption of the dialog that comes up and in
// RefuseTermsDialog. If it differed from the dialog's real caption, the refusing hook would let
// the dialog through.
constexpr wchar_t kTermsCaption[] = L"License Aggreement";

// Coaguvel is warfarin under another name: its generic equivalent.
const char kDatabase[] = R"({"updated": "2008-01-22",
  "items": [
    {"name": "Abacavir", "code": "ABAC", "entity": "d"}, {"name": "Amiodarone", "code": "AMIODARO", "entity": "d"},
    {"name": "Atenolol", "code": "ATEN", "entity": "d"}, {"name": "Captopril", "code": "CAPT", "entity": "d"},
    {"name": "Coaguvel", "code": "COAG", "generic": "WARF", "entity": "d"},
    {"name": "Digoxin", "code": "DIGO", "entity": "d"}, {"name": "Ibuprofen", "code": "IBUP", "entity": "d"},
    {"name": "Simvastatin", "code": "SIMV", "entity": "d"}, {"name": "Warfarin", "code": "WARF", "entity": "d"}],
  "entities": [{"id": "d", "categories": []}], "categories": [], "monographs": []})";

// One "SavedItemArray" entry: a code and a generic code, each zero-padded to 8 bytes.
std::vector<uint8_t> Entry(const std::string& code, const std::string& generic)
{
    // The vector starts as zeros, which supplies the padding. Neither code may be longer than
    // kCodeSize, since the copies do not check; a code of exactly that length, such as "AMIODARO",
    // leaves no zero after it.
    std::vector<uint8_t> entry(2 * kCodeSize);
    std::memcpy(entry.data(), code.data(), code.size());
    std::memcpy(entry.data() + kCodeSize, generic.data(), generic.size());
    return entry;
}

// A "SavedItemArray" value: the count, then the entries as given.
std::vector<uint8_t> SavedArray(uint32_t count, const std::vector<std::vector<uint8_t>>& entries)
{
    // The count is written as given and not compared with entries, so that a test can claim four
    // entries and supply two. Two entries make 4 + 2 * 16 = 36 bytes.
    std::vector<uint8_t> value(sizeof count);
    std::memcpy(value.data(), &count, sizeof count);
    for (const std::vector<uint8_t>& entry : entries)
        value.insert(value.end(), entry.begin(), entry.end());
    return value;
}

// The text with its terminating zero, cut or zero-filled to size bytes. L"Dig" in 8 bytes is three
// characters and the zero; L"Simv" in 9 keeps only half of the zero. The length comes from
// text.size(), so characters after an embedded zero are copied too.
std::vector<uint8_t> WideBytes(const std::wstring& text, size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), text.c_str(), std::min(size, (text.size() + 1) * sizeof(wchar_t)));
    return bytes;
}

// Names come in the order the selection yields its items, which the tests expect to be ascending
// item order, not the order of adding. The items are looked up in the open database, so each must
// have a name there.
std::vector<std::string> SelectedNames()
{
    std::vector<std::string> names;
    for (const uint32_t item : TestProgram().selection)
        names.push_back(TestDatabase().view.ItemNameBytes(item));
    return names;
}

// The lookup can land on a neighbouring item when the name is absent, so the name found is
// compared with the one asked for. A mismatch fails the test but does not stop it; the item is
// still returned.
uint32_t ItemNamed(const char* name)
{
    const uint32_t item = TestDatabase().view.FindItemByName(name);
    EXPECT_STREQ(TestDatabase().view.ItemNameBytes(item), name);
    return item;
}

// The About box -------------------------------------------------------------

TEST(AboutBox, DatesTextIsTheTwoLinesAndNothingElse)
{
    // updateDay counts days from Jan 1, 1970, which is day 0. Day 59 is 31 days of January and 28
    // of February later, so Mar 1; day 20818 is the last day of 2026, with 14 leap days counted in
    // between.
    struct Case {
        uint32_t updateDay;
        const wchar_t* text;
    } cases[] = {
        {0, L"Database Updated: Jan 1, 1970\r\n\r\nProgram Updated: Jan 22, 2007"},
        {13900, L"Database Updated: Jan 22, 2008\r\n\r\nProgram Updated: Jan 22, 2007"},
        {59, L"Database Updated: Mar 1, 1970\r\n\r\nProgram Updated: Jan 22, 2007"},
        {20818, L"Database Updated: Dec 31, 2026\r\n\r\nProgram Updated: Jan 22, 2007"},
        // Beyond the platform's calendar (year 9999): no date, and no crash.
        {0xFFFFFFFF, L"Database Updated: \r\n\r\nProgram Updated: Jan 22, 2007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AboutDatesText(c.updateDay), c.text) << c.updateDay;
}

// Dialogs of this thread as they come up: their caption and the text of one
// control, then the clicks given, posted in order.
struct DialogVisit {
    std::wstring caption;
    std::wstring text;
};

// Not a control: the Done button in the dialog's title bar.
constexpr int kDoneButton = -2;

// What AnswerDialogs is to do and what it has seen. It is kept in a global because a hook
// procedure is handed no pointer of the caller's.
struct DialogScript {
    int textControl = 0;
    std::vector<int> clicks;  // control identifiers, each clicked (BM_CLICK), or kDoneButton
    // One entry for each activation, not for each dialog: a dialog activated a second time would
    // be recorded and clicked again. The tests' count of 1 therefore also says that it came up
    // just once.
    std::vector<DialogVisit> seen;
};

// There is one script and one hook handle, so only one DialogWatch may live at a time. A second
// would overwrite both, and the first hook could no longer be removed.
DialogScript g_script;
HHOOK g_dialogHook = nullptr;

// A thread's WH_CBT hook gets HCBT_ACTIVATE just before a window is activated, with its handle in
// wParam. Dialogs are told from other windows by their system class, #32770. The text is read at
// that moment, so the dialog must have filled its control by then.
LRESULT CALLBACK AnswerDialogs(int code, WPARAM wParam, LPARAM lParam)
{
    HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t className[32] = L"";
    if (code == HCBT_ACTIVATE && GetClassNameW(window, className, 32) && std::wcscmp(className, L"#32770") == 0) {
        wchar_t caption[64] = L"";
        GetWindowTextW(window, caption, 64);
        HWND control = GetDlgItem(window, g_script.textControl);
        // The string is sized without the terminator, and GetWindowTextW is given one character
        // more. The zero it writes lands on the string's own terminator, so text holds exactly the
        // control's characters and can be compared with ==.
        std::wstring text(control ? GetWindowTextLengthW(control) : 0, L'\0');
        if (control)
            GetWindowTextW(control, text.data(), static_cast<int>(text.size() + 1));
        g_script.seen.push_back({caption, text});
        // Posted, not sent: the dialog is still coming up and the hook has to return first. Its
        // modal loop then takes the clicks from the queue in the order given, so a box is ticked
        // before the button that ends the dialog is pressed.
        for (const int click : g_script.clicks) {
            if (click == kDoneButton)
                PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                PostMessageW(GetDlgItem(window, click), BM_CLICK, 0, 0);
        }
    }
    // A nonzero result would forbid the activation, so the answer is left to the next hook.
    return CallNextHookEx(g_dialogHook, code, wParam, lParam);
}

// Scripts the dialogs of the current thread for as long as it lives. Make it before the call that
// shows the dialog, since that call does not return until the dialog has been answered. Dialogs of
// a program started as another process are out of its reach.
class DialogWatch {
public:
    DialogWatch(int textControl, std::vector<int> clicks)
    {
        // Replaces the whole script, which also empties what an earlier watch saw, before the hook
        // can fire.
        g_script = {textControl, std::move(clicks), {}};
        g_dialogHook = SetWindowsHookExW(WH_CBT, AnswerDialogs, nullptr, GetCurrentThreadId());
    }
    ~DialogWatch() { UnhookWindowsHookEx(g_dialogHook); }
    // Refers to the global script, so the result is to be read before another DialogWatch is made.
    const std::vector<DialogVisit>& Seen() const { return g_script.seen; }
};

// The date runs the whole way here: "2008-01-22" in the fixture becomes day 13900 in the image,
// which ShowAboutBox receives as the dialog's parameter and shows as Jan 22, 2008.
TEST(AboutBox, ShowsTheDatabaseDateAndEndsWithDone)
{
    GuardedDatabaseImage image(BuildTestDatabase(kDatabase));
    DialogWatch watch(IDC_ABOUT_DATES, {kDoneButton});
    EXPECT_EQ(RunDialog(IDD_ABOUT, nullptr, ShowAboutBox, image.View().DatabaseUpdateDay()), IDOK);
    ASSERT_EQ(watch.Seen().size(), 1u);
    EXPECT_EQ(watch.Seen()[0].caption, L"About");
    EXPECT_EQ(watch.Seen()[0].text, L"Database Updated: Jan 22, 2008\r\n\r\nProgram Updated: Jan 22, 2007");
}

// The terms of use, in-process ----------------------------------------------

// A window that records the messages the terms step sends its owner: the
// activation changes that name the owner itself (those of the dialog coming
// and going name the dialog), and WM_CLOSE.
std::vector<std::string> g_ownerMessages;

// In WM_ACTIVATE lParam names the other window involved, and the low word of wParam is 0 when the
// receiver is being deactivated. "activate 0 self" thus means that the owner was told it lost the
// activation to itself. WM_CLOSE is recorded but not passed on, because the default handling would
// destroy the window while the test still needs it.
LRESULT CALLBACK RecordingOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE && reinterpret_cast<HWND>(lParam) == window)
        g_ownerMessages.push_back("activate " + std::to_string(LOWORD(wParam)) + " self");
    if (message == WM_CLOSE)
        g_ownerMessages.push_back("close");
    return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a visible owner window and begins with the terms not accepted. The class is
// registered again for each test; from the second time on the call fails because the class exists,
// which does no harm, so its result is not looked at.
class TermsOfUse : public ::testing::Test {
protected:
    TermsOfUse() : values_(false)
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = RecordingOwner;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TermsOwner";
        RegisterClassW(&windowClass);
        owner_ = CreateWindowExW(0, L"TermsOwner", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
        // Drops messages from the window's own creation and from earlier tests, so that a test
        // sees only what ShowTermsOfUse causes.
        g_ownerMessages.clear();
    }
    ~TermsOfUse() override { DestroyWindow(owner_); }

    ProgramValues values_;
    HWND owner_ = nullptr;
};

// Ticks the box and accepts, then asks again. The inner block ends the first watch before the
// second is made, as both use the same global script.
TEST_F(TermsOfUse, AcceptingWithTheBoxTickedStoresOneByteForGood)
{
    {
        DialogWatch watch(IDC_TERMS_TEXT, {IDC_DONT_ASK_AGAIN, IDC_ACCEPT});
        ShowTermsOfUse(owner_);
        ASSERT_EQ(watch.Seen().size(), 1u);
        EXPECT_EQ(watch.Seen()[0].caption, kTermsCaption);
        // The whole terms text, as the resource holds it, without a terminating zero.
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_TERMS), RT_TERMS_TEXT_NAME);
        ASSERT_NE(found, nullptr);
        const std::wstring resource(static_cast<const wchar_t*>(LockResource(LoadResource(nullptr, found))),
                                    SizeofResource(nullptr, found) / sizeof(wchar_t));
        EXPECT_FALSE(resource.empty());
        EXPECT_EQ(watch.Seen()[0].text, resource);
    }
    EXPECT_EQ(ReadProgramBytes(kDisclaimerSeenValue), std::vector<uint8_t>{0x01});
    EXPECT_TRUE(g_ownerMessages.empty());

    // No dialog is expected, yet the script holds a click on Decline. Should one appear, it would
    // be closed instead of blocking the test, and both the visit and the owner's messages would
    // show it.
    DialogWatch again(IDC_TERMS_TEXT, {IDC_DECLINE});
    ShowTermsOfUse(owner_);
    EXPECT_TRUE(again.Seen().empty());
    EXPECT_TRUE(g_ownerMessages.empty());
}

// The second round shows that the first acceptance left nothing behind: the dialog comes up once
// in each.
TEST_F(TermsOfUse, AcceptingWithoutTheBoxStoresNothingAndAsksAgain)
{
    for (int time = 0; time < 2; ++time) {
        DialogWatch watch(IDC_TERMS_TEXT, {IDC_ACCEPT});
        ShowTermsOfUse(owner_);
        EXPECT_EQ(watch.Seen().size(), 1u) << time;
        EXPECT_TRUE(ReadProgramBytes(kDisclaimerSeenValue).empty());
    }
    EXPECT_TRUE(g_ownerMessages.empty());
}

// The box is ticked here too, to show that the tick alone stores nothing. The comparison covers
// the order of the messages: the deactivation has to come before the close.
TEST_F(TermsOfUse, DecliningTellsTheOwnerItIsLeftThenClosesIt)
{
    DialogWatch watch(IDC_TERMS_TEXT, {IDC_DONT_ASK_AGAIN, IDC_DECLINE});
    ShowTermsOfUse(owner_);
    EXPECT_EQ(watch.Seen().size(), 1u);
    EXPECT_EQ(g_ownerMessages, (std::vector<std::string>{"activate 0 self", "close"}));
    EXPECT_TRUE(ReadProgramBytes(kDisclaimerSeenValue).empty());
}

// Refuses to make the terms dialog, as a system short of resources would.
HHOOK g_refusingHook = nullptr;

// A nonzero answer to HCBT_CREATEWND makes the creation of the window fail.
LRESULT CALLBACK RefuseTermsDialog(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW& creation = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        // A window name may be a small number or null instead of a text. IS_INTRESOURCE is true
        // for both, so only real pointers reach the comparison.
        if (!IS_INTRESOURCE(creation.lpszName) && std::wcscmp(creation.lpszName, kTermsCaption) == 0)
            return 1;
    }
    return CallNextHookEx(g_refusingHook, code, wParam, lParam);
}

// Terms that were never shown were never accepted: the user is told, and the
// program ends as when they are declined.
TEST_F(TermsOfUse, TermsThatCannotBeShownSaySo)
{
    MessageBoxWatch boxes;
    // Only a window with the terms caption is refused, so the box that reports the failure can
    // still be created while the hook is in place.
    g_refusingHook = SetWindowsHookExW(WH_CBT, RefuseTermsDialog, nullptr, GetCurrentThreadId());
    ShowTermsOfUse(owner_);
    UnhookWindowsHookEx(g_refusingHook);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, L"Error");
    EXPECT_EQ(boxes.Shown()[0].text, L"The terms of use could not be shown. Orvi-Interact will close.");
    EXPECT_EQ(g_ownerMessages, (std::vector<std::string>{"activate 0 self", "close"}));
    EXPECT_TRUE(ReadProgramBytes(kDisclaimerSeenValue).empty());
}

// "DisclaimerSeen" is read into one byte: a value that fits and is not 0
// counts as accepted whatever its type; a longer one cannot be read.
TEST_F(TermsOfUse, StoredValueIsReadAsOneByte)
{
    // Each case stores the value in its own type and size and says whether the terms should then
    // be shown. The text "1" takes 4 bytes, the character and its zero at two bytes each, so it is
    // too long although it looks like a 1.
    const BYTE zero = 0, one = 1, two = 2;
    const DWORD dwordOne = 1;
    struct Case {
        const char* name;
        DWORD type;
        const void* bytes;
        size_t size;
        bool shown;
    } cases[] = {
        {"missing", REG_NONE, nullptr, 0, true},
        {"the byte 0", REG_BINARY, &zero, 1, true},
        {"the byte 1", REG_BINARY, &one, 1, false},
        {"the byte 2", REG_BINARY, &two, 1, false},
        {"one byte of another type", REG_SZ, &one, 1, false},
        {"empty", REG_BINARY, &one, 0, true},
        {"a DWORD 1: too long to read", REG_DWORD, &dwordOne, sizeof dwordOne, true},
        {"a text \"1\": too long to read", REG_SZ, L"1", 4, true},
    };
    for (const Case& c : cases) {
        // Removes the previous case's value; the "missing" case stores nothing and depends on
        // this.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kProgramKey, kDisclaimerSeenValue);
        if (c.type != REG_NONE)
            StoreProgramValue(kDisclaimerSeenValue, c.type, c.bytes, c.size);
        // Accepts without ticking the box, so a dialog that does come up ends without changing the
        // stored value.
        DialogWatch watch(IDC_TERMS_TEXT, {IDC_ACCEPT});
        ShowTermsOfUse(owner_);
        EXPECT_EQ(watch.Seen().size(), c.shown ? 1u : 0u) << c.name;
    }
}

// The remembered selection and search text, in-process ----------------------

// A main window on the device screen with the index screen in it, over the
// fixture database; Restart destroys it (the store) and makes it again (the restore).
class Remembered : public ::testing::Test {
protected:
    Remembered() : image_(BuildTestDatabase(kDatabase))
    {
        TestProgram().selection.Clear();
        const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"RememberedMain";
        RegisterClassW(&windowClass);
    }
    // Close runs before the members are destroyed, so the store made by the dying index screen
    // still finds the database open. The selection belongs to the shared test program and is
    // cleared for the next test.
    ~Remembered() override
    {
        Close();
        SipShowIM(SIPF_DOCKED);
        TestProgram().selection.Clear();
    }

    // Making the index screen is what restores the values, so a test must store its registry bytes
    // before this call. After an earlier Open, call Close first, or the handle of the first window
    // is lost. The assertion leaves only this function, not the test that called it.
    void Open()
    {
        const RECT desktop = DeviceDesktopRect();
        main_ = CreateWindowExW(0, L"RememberedMain", L"", WS_POPUP | WS_VISIBLE, desktop.left, desktop.top,
                                desktop.right - desktop.left, desktop.bottom - desktop.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        HWND screen = CreateIndexScreen(main_, TestProgram());
        ASSERT_NE(screen, nullptr);
        list_ = FindWindowExW(screen, nullptr, WC_LISTVIEWW, nullptr);
        searchBox_ = GetDlgItem(screen, IDC_SEARCH_BOX);
        PumpFor(30);
    }

    // Destroying the main window takes the index screen with it, which triggers the store. The
    // handle is set to null so that the destructor can call this again after a test has already
    // closed.
    void Close()
    {
        if (main_)
            DestroyWindow(main_);
        main_ = nullptr;
    }

    std::wstring SearchText()
    {
        wchar_t text[256] = L"";
        GetWindowTextW(searchBox_, text, 256);
        return text;
    }

    // The result is -1 when no row has the focus.
    int FocusedRow() { return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_FOCUSED)); }

    ProgramValues values_;
    GuardedDatabaseImage image_;
    HWND main_ = nullptr;
    HWND list_ = nullptr;
    HWND searchBox_ = nullptr;
};

// The names are added out of order to show that the saved entries are sorted by item. All seven
// are written but only five are read back, so Simvastatin and Warfarin, the last two in item
// order, are missing after the restart.
TEST_F(Remembered, SevenSelectedComeBackAsTheFirstFive)
{
    Open();
    const char* names[] = {"Warfarin", "Abacavir", "Coaguvel", "Amiodarone", "Simvastatin", "Atenolol", "Digoxin"};
    for (const char* name : names)
        TestProgram().selection.Add(ItemNamed(name));
    SetWindowTextW(searchBox_, L"Dig");
    Close();
    EXPECT_EQ(TestProgram().selection.Count(), 0u);  // the store empties the selection

    // Seven entries in ascending item order; an eight-byte code has no zero after it.
    EXPECT_EQ(ReadProgramBytes(kSavedItemArrayValue),
              SavedArray(7, {Entry("ABAC", "ABAC"), Entry("AMIODARO", "AMIODARO"), Entry("ATEN", "ATEN"),
                             Entry("COAG", "WARF"), Entry("DIGO", "DIGO"), Entry("SIMV", "SIMV"),
                             Entry("WARF", "WARF")}));
    // Three characters and the terminating zero, two bytes each, make 8 bytes.
    EXPECT_EQ(ReadProgramBytes(kSavedItemStringValue), WideBytes(L"Dig", 8));

    Open();
    EXPECT_EQ(SelectedNames(),
              (std::vector<std::string>{"Abacavir", "Amiodarone", "Atenolol", "Coaguvel", "Digoxin"}));
    // The list shows them ticked.
    for (const char* name : {"Abacavir", "Digoxin", "Simvastatin"}) {
        LVITEMW item = {};
        item.mask = LVIF_STATE | LVIF_IMAGE;
        item.iItem = static_cast<int>(ItemNamed(name));
        item.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The list keeps the check box picture's index in bits 12 to 15 of the state: 0x2000
        // shifted down gives 2.
        const UINT checkBox = (item.state & LVIS_STATEIMAGEMASK) >> 12;  // 1 empty, 2 ticked
        EXPECT_EQ(checkBox, std::string(name) == "Simvastatin" ? 1u : 2u) << name;
    }
    EXPECT_EQ(SearchText(), L"Dig");
    EXPECT_EQ(FocusedRow(), static_cast<int>(ItemNamed("Digoxin")));
}

// An older value with one entry is stored first, 4 + 16 = 20 bytes, so that the empty selection
// has to overwrite something. An empty selection is still a value, a count of 0 alone, and an
// empty text is its terminating zero alone.
TEST_F(Remembered, EmptySelectionAndTextAreStoredAsSuch)
{
    StoreProgramValue(kSavedItemArrayValue, REG_BINARY, SavedArray(1, {Entry("WARF", "WARF")}).data(), 20);
    Open();
    TestProgram().selection.Clear();
    Close();
    EXPECT_EQ(ReadProgramBytes(kSavedItemArrayValue), SavedArray(0, {}));
    EXPECT_EQ(ReadProgramBytes(kSavedItemStringValue), WideBytes(L"", 2));
    Open();
    EXPECT_EQ(TestProgram().selection.Count(), 0u);
    EXPECT_EQ(FocusedRow(), 0);
}

// The values are stored once for each restore: the index screen destroyed
// after the session's end leaves what was stored then.
TEST_F(Remembered, StoresOnceForEachRestore)
{
    // Captopril is added after the explicit store, so a second store on Close would show up as a
    // changed value. Only another restore, made by Open, would allow one.
    Open();
    TestProgram().selection.Add(ItemNamed("Ibuprofen"));
    StoreRememberedValues();
    const std::vector<uint8_t> stored = SavedArray(1, {Entry("IBUP", "IBUP")});
    EXPECT_EQ(ReadProgramBytes(kSavedItemArrayValue), stored);
    TestProgram().selection.Add(ItemNamed("Captopril"));
    Close();
    EXPECT_EQ(ReadProgramBytes(kSavedItemArrayValue), stored);
}

// A parameterised test's name from its case's name: letters and digits kept, the rest '_'.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    // GoogleTest accepts only letters, digits and underscores in these names and wants them
    // unique, so two cases of a suite must differ in more than punctuation. "count only" becomes
    // "count_only". The cast is needed because isalnum is undefined for negative characters.
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

struct ArrayCase {
    const char* name;
    DWORD type;
    std::vector<uint8_t> value;
    // In ascending item order, as SelectedNames gives them, whatever their order in value.
    std::vector<std::string> restored;
};

class SavedItemArray : public Remembered, public ::testing::WithParamInterface<ArrayCase> {};

// Whatever the value holds, only whole entries inside it are read, at most five.
TEST_P(SavedItemArray, RestoresOnlyWholeEntriesInsideTheValue)
{
    const std::vector<uint8_t>& value = GetParam().value;
    // Stored before Open, since the value is read while the index screen is being made.
    StoreProgramValue(kSavedItemArrayValue, GetParam().type, value.data(), value.size());
    Open();
    EXPECT_EQ(SelectedNames(), GetParam().restored);
}

// Despite its name it can lengthen as well: resize fills with zeros. Two entries take 36 bytes; 4
// + 16 + 15 = 35 drops the last one, and 4 + 32 + 7 = 43 adds seven zero bytes.
std::vector<uint8_t> Cut(std::vector<uint8_t> value, size_t size)
{
    value.resize(size);
    return value;
}

// Warfarin comes first although it is the later item, so cutting the end of the value loses
// Ibuprofen, and a full restore shows the two in the opposite order.
const std::vector<std::vector<uint8_t>> kTwoEntries = {Entry("WARF", ""), Entry("IBUP", "")};

// The size of the value, not its count, limits what is restored: 36 bytes hold (36 - 4) / 16 = 2
// entries, whether the count says 2, 4 or 0xFFFFFFFF. An entry whose own code is unknown falls
// back on its generic code, and is skipped when that is unknown too, without stopping the entries
// after it.
INSTANTIATE_TEST_SUITE_P(
    Remembered, SavedItemArray,
    ::testing::Values(
        ArrayCase{"vanished code, its generic found", REG_BINARY, SavedArray(1, {Entry("GONE", "WARF")}),
                  {"Warfarin"}},
        ArrayCase{"neither code found", REG_BINARY, SavedArray(2, {Entry("GONE", "LOST"), Entry("IBUP", "")}),
                  {"Ibuprofen"}},
        ArrayCase{"shorter than its count", REG_BINARY, SavedArray(4, kTwoEntries), {"Ibuprofen", "Warfarin"}},
        ArrayCase{"count 0xFFFFFFFF", REG_BINARY, SavedArray(0xFFFFFFFF, kTwoEntries), {"Ibuprofen", "Warfarin"}},
        ArrayCase{"a cut entry is not read", REG_BINARY, Cut(SavedArray(2, kTwoEntries), 4 + 16 + 15),
                  {"Warfarin"}},
        ArrayCase{"bytes after the entries", REG_BINARY, Cut(SavedArray(2, kTwoEntries), 4 + 32 + 7),
                  {"Ibuprofen", "Warfarin"}},
        ArrayCase{"count only", REG_BINARY, SavedArray(2, {}), {}},
        ArrayCase{"shorter than a count", REG_BINARY, {2, 0, 0}, {}},
        ArrayCase{"empty", REG_BINARY, {}, {}},
        ArrayCase{"another type", REG_SZ, SavedArray(2, kTwoEntries), {}}),
    CaseName<ArrayCase>);

struct StringCase {
    const char* name;
    DWORD type;
    std::vector<uint8_t> value;
    std::wstring text;
};

class SavedItemString : public Remembered, public ::testing::WithParamInterface<StringCase> {};

TEST_P(SavedItemString, IsReadWithinItsSize)
{
    const std::vector<uint8_t>& value = GetParam().value;
    StoreProgramValue(kSavedItemStringValue, GetParam().type, value.data(), value.size());
    Open();
    EXPECT_EQ(SearchText(), GetParam().text);
}

const std::wstring kLongText(100, L'w');

// "Simv" with its zero is 10 bytes, so 9 leaves half of the zero and 8 none, and the text must
// still end at the value's size. The 100 letters take 202 bytes with their zero and are cut to the
// search box's 80 characters.
INSTANTIATE_TEST_SUITE_P(
    Remembered, SavedItemString,
    ::testing::Values(StringCase{"whole", REG_SZ, WideBytes(L"Simv", 10), L"Simv"},
                      StringCase{"odd size", REG_SZ, WideBytes(L"Simv", 9), L"Simv"},
                      StringCase{"no terminating zero", REG_SZ, WideBytes(L"Simv", 8), L"Simv"},
                      StringCase{"half a character", REG_SZ, WideBytes(L"S", 1), L""},
                      StringCase{"up to the first zero", REG_SZ, WideBytes(std::wstring(L"Ab\0cd", 5), 12), L"Ab"},
                      StringCase{"longer than the box", REG_SZ, WideBytes(kLongText, 202), kLongText.substr(0, 80)},
                      StringCase{"another type", REG_BINARY, WideBytes(L"Simv", 10), L""}),
    CaseName<StringCase>);

// End to end --------------------------------------------------------------

// The program started in the test device folder over the fixture database.
class Run : public ::testing::Test {
protected:
    // The database file has to be in the device folder before the program starts, so it is written
    // here and not in Start.
    explicit Run(bool termsAccepted = false) : values_(termsAccepted)
    {
        device_.WriteFile(kDatabaseFileName, BuildTestDatabase(kDatabase));
    }

    HWND Start()
    {
        EXPECT_TRUE(program_.Start(L""));
        return program_.WaitForMainWindow();
    }

    // Null while no terms dialog is up. The dialog belongs to another process, so it is looked for
    // among that program's windows instead of being caught by a hook.
    HWND TermsDialog() const
    {
        const std::vector<HWND> dialogs = program_.TermsDialogs();
        return dialogs.empty() ? nullptr : dialogs.front();
    }

    bool WaitForTerms() { return PumpUntil([&] { return TermsDialog() != nullptr; }, kWait); }
    bool WaitForIndex() { return PumpUntil([&] { return program_.FindOwnChild(L"index") != nullptr; }, kWait); }

    // Clicks the dialog's buttons, as a person would, in order.
    void Click(HWND dialog, std::initializer_list<int> controls)
    {
        // The last control must be one that ends the dialog, because the wait is for its window to
        // be gone. Wait for the dialog before calling: a null handle counts as already gone.
        for (const int control : controls)
            PostMessageW(GetDlgItem(dialog, control), BM_CLICK, 0, 0);
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }, kWait));
    }

    int Close(HWND main)
    {
        PostMessageW(main, WM_CLOSE, 0, 0);
        // Starts at a value the tests do not expect, so that an exit code never filled in cannot
        // pass for 0.
        int exitCode = -2;
        EXPECT_TRUE(program_.WaitForExit(kWait, exitCode));
        return exitCode;
    }

    ProgramValues values_;
    TestDevice device_;
    ProgramDriver program_;
};

// The registry values outlive each run within the test, so the second start sees just what the
// first one left: no acceptance.
TEST_F(Run, AcceptedWithoutTheBoxTheTermsComeBackAfterAVisitAndAtTheNextStart)
{
    HWND main = Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForTerms());
    EXPECT_EQ(program_.FindOwnChild(L"index"), nullptr);  // the index waits for the terms
    Click(TermsDialog(), {IDC_ACCEPT});
    ASSERT_TRUE(WaitForIndex());
    EXPECT_TRUE(ReadProgramBytes(kDisclaimerSeenValue).empty());

    VisitAnotherProgram(main);
    ASSERT_TRUE(WaitForTerms()) << "not asked again after a visit to another program";
    Click(TermsDialog(), {IDC_ACCEPT});
    EXPECT_EQ(Close(main), 0);

    main = Start();
    ASSERT_TRUE(WaitForTerms()) << "not asked again at the next start";
    Click(TermsDialog(), {IDC_ACCEPT});
    EXPECT_EQ(Close(main), 0);
}

TEST_F(Run, AcceptedWithTheBoxTheTermsNeverComeBack)
{
    HWND main = Start();
    ASSERT_TRUE(WaitForTerms());
    Click(TermsDialog(), {IDC_DONT_ASK_AGAIN, IDC_ACCEPT});
    ASSERT_TRUE(WaitForIndex());
    EXPECT_EQ(ReadProgramBytes(kDisclaimerSeenValue), std::vector<uint8_t>{0x01});

    VisitAnotherProgram(main);
    // Nothing marks the moment at which a dialog has failed to appear, so the test allows some
    // time before it looks.
    PumpFor(500);
    EXPECT_EQ(TermsDialog(), nullptr);
    EXPECT_EQ(Close(main), 0);

    main = Start();
    ASSERT_TRUE(WaitForIndex());
    PumpFor(300);
    EXPECT_EQ(TermsDialog(), nullptr);
    EXPECT_EQ(Close(main), 0);
}

// No WM_CLOSE is posted here; the program has to end by itself. The empty selection value is
// evidence because an index screen stores at least a count, even with nothing selected.
TEST_F(Run, DecliningEndsTheProgramBeforeTheIndexIsBuilt)
{
    Start();
    ASSERT_TRUE(WaitForTerms());
    Click(TermsDialog(), {IDC_DECLINE});
    int exitCode = -2;
    ASSERT_TRUE(program_.WaitForExit(kWait, exitCode));
    EXPECT_EQ(exitCode, 0);
    // An index screen, once built, stores the selection when it goes.
    EXPECT_TRUE(ReadProgramBytes(kSavedItemArrayValue).empty());
    EXPECT_TRUE(ReadProgramBytes(kDisclaimerSeenValue).empty());
}

// Starts with the terms already accepted, so the index appears without a dialog to answer.
class Session : public Run {
protected:
    Session() : Run(true) {}
};

// At log-off Windows ends the program without destroying its windows: the
// selection and search text are stored at the session's end, and not again.
TEST_F(Session, LogOffStoresTheSelectionAndSearchText)
{
    // The entries are stored with empty generic codes, while the program writes an item's own code
    // there when it has no generic equivalent. The bytes expected later therefore differ from
    // these and can only come from the program's store.
    const std::vector<uint8_t> selection = SavedArray(2, {Entry("IBUP", ""), Entry("WARF", "")});
    StoreProgramValue(kSavedItemArrayValue, REG_BINARY, selection.data(), selection.size());
    const std::vector<uint8_t> text = WideBytes(L"Sim", 8);
    StoreProgramValue(kSavedItemStringValue, REG_SZ, text.data(), text.size());
    HWND main = Start();
    ASSERT_TRUE(WaitForIndex());
    PumpFor(200);
    const std::vector<uint8_t> stored = SavedArray(2, {Entry("IBUP", "IBUP"), Entry("WARF", "WARF")});
    // Both values are deleted once the program has restored them, so anything found from here on
    // was written by the program.
    for (const wchar_t* value : {kSavedItemArrayValue, kSavedItemStringValue})
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kProgramKey, value);

    // A log-off that another program cancelled stores nothing.
    EXPECT_NE(SendMessageW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
    SendMessageW(main, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(ReadProgramBytes(kSavedItemArrayValue).empty());

    EXPECT_NE(SendMessageW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
    // TRUE says that the session really ends. SendMessageW returns only after the program has
    // handled the message, so the values can be read at once without waiting.
    SendMessageW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(ReadProgramBytes(kSavedItemArrayValue), stored);
    EXPECT_EQ(ReadProgramBytes(kSavedItemStringValue), text);

    // Destroyed afterwards, the emptied selection is not stored over it.
    EXPECT_EQ(Close(main), 0);
    EXPECT_EQ(ReadProgramBytes(kSavedItemArrayValue), stored);
}

}  // namespace
