// Prints how long the program takes from its start to the index screen being
// shown, on the demonstration database and on a 50,000-item synthetic one, and
// how long one keystroke in the search box takes to move the list on the large one.
//
// Runs with the root of the current drive as the device folder: the database
// is written there and the program started in it.
#include "analysis/SelectionSet.h"
#include "bench/BenchTimer.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "database/RecordLayout.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "testing/TestProgram.h"
#include "tools/WholeFile.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kIndexClass[] = L"index";
constexpr int kStarts = 5;

std::wstring HostPath(const char* path)
{
    std::wstring converted = L"Z:";
    for (const char* c = path; *c; ++c)
        converted += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return converted;
}

bool WriteDatabase(const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileW(kDatabaseFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// Seconds from the program's start until its index screen is visible, or a negative value.
double TimeStartToIndex()
{
    const std::wstring program = HostPath(INTERACT_EXE_PATH);
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const double start = Seconds();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    double shown = -1;
    while (Seconds() - start < 30) {
        HWND main = FindWindowW(kMainWindowClass, nullptr);
        HWND index = main ? FindWindowExW(main, nullptr, kIndexClass, nullptr) : nullptr;
        if (index && IsWindowVisible(index)) {
            shown = Seconds() - start;
            PostMessageW(main, WM_CLOSE, 0, 0);
            break;
        }
        Sleep(1);
    }
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return shown;
}

double MedianStart()
{
    std::vector<double> samples;
    for (int run = 0; run < kStarts; ++run)
        samples.push_back(TimeStartToIndex());
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

constexpr wchar_t kTyped[] = L"mqzbk";
constexpr int kRounds = 20;

HWND CreateBenchWindow(const wchar_t* className, WNDPROC procedure, const RECT& place)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"", WS_POPUP | WS_VISIBLE, place.left, place.top, place.right - place.left,
                           place.bottom - place.top, nullptr, nullptr, windowClass.hInstance, nullptr);
}

// Types the letters into an emptied search box, each keystroke timed until
// the paints it leaves are done.
void TypeRound(HWND search, std::vector<double>& samples)
{
    SetFocus(search);
    SetWindowTextW(search, L"");
    Pump();
    for (const wchar_t* c = kTyped; *c; ++c) {
        const double start = Seconds();
        SendMessageW(search, WM_CHAR, *c, 1);
        Pump();
        samples.push_back(Seconds() - start);
    }
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The calls that move the list, each timed on its own (medians over the typed rows).
struct MoveSteps {
    double deselect = 0, setState = 0, ensureVisible = 0, scroll = 0, setStateAgain = 0, update = 0;
};

struct KeystrokeTiming {
    double keystroke = -1;  // median, one typed character in the index screen
    double lookup = 0;      // median, the text turned into the item
    double bareList = -1;   // median, a bare owner-data list moved to the same rows by the same calls
    double bareKeystroke = -1;  // median, the same keystroke in a bare edit box that moves that list
    MoveSteps literal;      // the index's list moved as it was first written, call by call
    MoveSteps program;      // and as the program moves it now
    double rowText = 0;     // median, one row's LVN_GETDISPINFOW answered by the screen
    double rowDraw = 0;     // median, one row's NM_CUSTOMDRAW answered by the screen
    int rowsPerPage = 0;
};

// The rows that the typed letters lead to, in typing order.
std::vector<uint32_t> TypedRows(double& lookup)
{
    std::vector<uint32_t> rows;
    std::vector<double> samples;
    for (int round = 0; round < kRounds; ++round) {
        std::wstring text;
        for (const wchar_t* c = kTyped; *c; ++c) {
            text += *c;
            const double start = Seconds();
            uint32_t row = 0;
            if (const MultibyteString bytes = ToMultibyte(text.c_str()))
                row = TestDatabase().view.FindItemByName(bytes.get());
            samples.push_back(Seconds() - start);
            rows.push_back(row);
        }
    }
    std::sort(samples.begin(), samples.end());
    lookup = samples[samples.size() / 2];
    return rows;
}

void SetRowState(HWND list, uint32_t row, UINT state, UINT mask)
{
    LVITEMW item = {};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

// Moves the list to each row twice over, call by call: as first written
// (focus and selection, make visible, scroll to the top, focus and selection
// again, update) and as the program does now (the old selection cleared,
// scrolled to the top, focus and selection, update).
void TimeMoveSteps(HWND list, const std::vector<uint32_t>& rows, KeystrokeTiming& timing)
{
    constexpr UINT kFocusedSelected = LVIS_FOCUSED | LVIS_SELECTED;
    std::vector<double> samples[2][6];
    for (int way = 0; way < 2; ++way) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i % (std::size(kTyped) - 1) == 0) {
                ShowListRowAtTop(list, 0);
                UpdateWindow(list);
                Pump();
            }
            const uint32_t row = rows[i];
            double at = Seconds();
            const auto lap = [&](int step) {
                const double now = Seconds();
                samples[way][step].push_back(now - at);
                at = now;
            };
            POINT position = {};
            if (way == 0) {
                SetRowState(list, row, kFocusedSelected, kFocusedSelected);
                lap(1);
                SendMessageW(list, LVM_ENSUREVISIBLE, row, FALSE);
                lap(2);
                SendMessageW(list, LVM_GETITEMPOSITION, row, reinterpret_cast<LPARAM>(&position));
                SendMessageW(list, LVM_SCROLL, 0, position.y);
                lap(3);
                SetRowState(list, row, kFocusedSelected, kFocusedSelected);
                lap(4);
            } else {
                const int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
                if (selected >= 0 && static_cast<uint32_t>(selected) != row)
                    SetRowState(list, static_cast<uint32_t>(selected), 0, LVIS_SELECTED);
                lap(0);
                SendMessageW(list, LVM_GETITEMPOSITION, row, reinterpret_cast<LPARAM>(&position));
                SendMessageW(list, LVM_SCROLL, 0, position.y);
                lap(3);
                SetRowState(list, row, kFocusedSelected, kFocusedSelected);
                lap(1);
            }
            UpdateWindow(list);
            Pump();
            lap(5);
        }
    }
    const auto median = [](std::vector<double>& values) {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    MoveSteps* steps[2] = {&timing.literal, &timing.program};
    for (int way = 0; way < 2; ++way) {
        steps[way]->deselect = median(samples[way][0]);
        steps[way]->setState = median(samples[way][1]);
        steps[way]->ensureVisible = median(samples[way][2]);
        steps[way]->scroll = median(samples[way][3]);
        steps[way]->setStateAgain = median(samples[way][4]);
        steps[way]->update = median(samples[way][5]);
    }
}

// The screen's answers to the list for one row: its text and check box, its emphasis.
void TimeRowAnswers(HWND screen, HWND list, KeystrokeTiming& timing)
{
    std::vector<double> texts, draws;
    HDC dc = GetDC(list);
    const HGDIOBJ original = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (uint32_t row = 0; row < TestDatabase().view.ItemCount(); row += 97) {
        wchar_t text[260];
        NMLVDISPINFOW info = {};
        info.hdr.hwndFrom = list;
        info.hdr.code = LVN_GETDISPINFOW;
        info.item.mask = LVIF_TEXT | LVIF_IMAGE;
        info.item.iItem = static_cast<int>(row);
        info.item.pszText = text;
        info.item.cchTextMax = 260;
        double start = Seconds();
        SendMessageW(screen, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
        texts.push_back(Seconds() - start);
        NMLVCUSTOMDRAW draw = {};
        draw.nmcd.hdr.hwndFrom = list;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = row;
        draw.nmcd.hdc = dc;
        start = Seconds();
        SendMessageW(screen, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
        draws.push_back(Seconds() - start);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    }
    SelectObject(dc, original);
    ReleaseDC(list, dc);
    std::sort(texts.begin(), texts.end());
    std::sort(draws.begin(), draws.end());
    timing.rowText = texts[texts.size() / 2];
    timing.rowDraw = draws[draws.size() / 2];
}


// The bare list's rows: names made once, copied when asked, no emphasis.
std::vector<std::wstring> g_bareNames;

HWND g_bareList = nullptr;

LRESULT CALLBACK BareParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE && GetFocus() == reinterpret_cast<HWND>(lParam)) {
        wchar_t text[kSearchLimit + 1];
        GetWindowTextW(reinterpret_cast<HWND>(lParam), text, kSearchLimit + 1);
        uint32_t row = 0;
        if (const MultibyteString bytes = ToMultibyte(text))
            row = TestDatabase().view.FindItemByName(bytes.get());
        ShowListRowAtTop(g_bareList, row);
        UpdateWindow(g_bareList);
        return 0;
    }
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOW) {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
        const size_t row = static_cast<size_t>(item.iItem);
        if ((item.mask & LVIF_TEXT) && item.cchTextMax > 0)
            lstrcpynW(item.pszText, row < g_bareNames.size() ? g_bareNames[row].c_str() : L"", item.cchTextMax);
        if (item.mask & LVIF_IMAGE) {
            item.mask |= LVIF_STATE;
            item.stateMask = LVIS_STATEIMAGEMASK;
            item.state = INDEXTOSTATEIMAGEMASK(1);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct BareWindows {
    HWND parent = nullptr;
    HWND list = nullptr;
    HWND search = nullptr;
};

// An owner-data list of the index list's size, styles and rows, whose parent
// only copies prepared names, and under it an edit box whose every change
// moves the list by the index's calls; beside the index screen, not over it.
BareWindows MakeBareWindows(const RECT& listPlace)
{
    g_bareNames.clear();
    for (uint32_t item = 0; item < TestDatabase().view.ItemCount(); ++item) {
        const WideString name = ItemName(TestDatabase().view, item);
        g_bareNames.emplace_back(name ? name.get() : L"");
    }
    const int line = GetSystemMetrics(SM_CYCAPTION);
    RECT place = listPlace;
    OffsetRect(&place, listPlace.right + 20, 0);
    place.bottom += line;
    BareWindows bare;
    bare.parent = CreateBenchWindow(L"BenchBareParent", BareParentProc, place);
    RECT client;
    GetClientRect(bare.parent, &client);
    bare.list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_NOCOLUMNHEADER | LVS_OWNERDATA |
                                    LVS_SINGLESEL | LVS_REPORT,
                                0, 0, client.right, client.bottom - line, bare.parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    g_bareList = bare.list;
    SendMessageW(bare.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(L"");
    column.cx = client.right - GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(bare.list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    SendMessageW(bare.list, LVM_SETITEMCOUNT, g_bareNames.size(), LVSICF_NOSCROLL);
    ShowListRowAtTop(bare.list, 0);
    bare.search = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, client.bottom - line,
                                  client.right, line, bare.parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    Pump();
    return bare;
}

// The bare list alone moved to the typed rows by the index's calls.
double TimeBareMoves(HWND list, const std::vector<uint32_t>& rows)
{
    std::vector<double> samples;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i % (std::size(kTyped) - 1) == 0) {  // each round starts from an emptied box: row 0
            ShowListRowAtTop(list, 0);
            UpdateWindow(list);
            Pump();
        }
        const double start = Seconds();
        ShowListRowAtTop(list, rows[i]);
        UpdateWindow(list);
        Pump();
        samples.push_back(Seconds() - start);
    }
    return Median(samples);
}

bool TimeIndexKeystroke(const std::vector<uint32_t>& rows, KeystrokeTiming& timing)
{
    const RECT place = {0, 0, 240, 268};
    HWND main = CreateBenchWindow(L"BenchMain", DefWindowProcW, place);
    HWND index = CreateIndexScreen(main, TestProgram());
    HWND search = index ? GetDlgItem(index, IDC_SEARCH_BOX) : nullptr;
    HWND list = index ? FindWindowExW(index, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
    if (!search || !list) {
        DestroyWindow(main);
        return false;
    }
    RECT listPlace;
    GetWindowRect(list, &listPlace);
    const BareWindows bare = MakeBareWindows(listPlace);
    // Round by round in turn, so that the machine's changing load falls on both alike.
    std::vector<double> indexSamples, bareSamples;
    for (int round = 0; round < kRounds; ++round) {
        TypeRound(search, indexSamples);
        TypeRound(bare.search, bareSamples);
    }
    timing.keystroke = Median(indexSamples);
    timing.bareKeystroke = Median(bareSamples);

    timing.rowsPerPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    TimeMoveSteps(list, rows, timing);
    TimeRowAnswers(index, list, timing);
    DestroyWindow(main);
    Pump();
    timing.bareList = TimeBareMoves(bare.list, rows);
    DestroyWindow(bare.parent);
    Pump();
    return true;
}

void PrintKeystroke(const KeystrokeTiming& timing)
{
    std::printf("One search-box keystroke on the synthetic database (typing \"%ls\" from an empty box, %d rounds;\n"
                "medians, until the paints it leaves are done)\n",
                kTyped, kRounds);
    std::printf("  index screen                                %9.3f ms\n", timing.keystroke * 1e3);
    std::printf("  bare edit box and owner-data list, the same keystroke, size and calls\n"
                "                                              %9.3f ms   (index / bare %.2fx)\n",
                timing.bareKeystroke * 1e3, timing.keystroke / timing.bareKeystroke);
    std::printf("  the bare list alone, moved by the same calls  %9.3f ms\n", timing.bareList * 1e3);
    std::printf("  its parts, on the index's list (ms):         as first written  deselect first\n");
    const auto line = [](const char* name, double literal, double program, bool inLiteral, bool inProgram) {
        std::printf("    %-40s", name);
        if (inLiteral)
            std::printf(" %12.3f", literal * 1e3);
        else
            std::printf(" %12s", "-");
        if (inProgram)
            std::printf(" %12.3f\n", program * 1e3);
        else
            std::printf(" %12s\n", "-");
    };
    const MoveSteps& a = timing.literal;
    const MoveSteps& b = timing.program;
    std::printf("    %-40s %12.4f %12.4f\n", "lookup (ToMultibyte, FindItemByName)", timing.lookup * 1e3,
                timing.lookup * 1e3);
    line("LVM_SETITEMSTATE, the old row deselected", a.deselect, b.deselect, false, true);
    line("LVM_SETITEMSTATE, focused and selected", a.setState, b.setState, true, true);
    line("LVM_ENSUREVISIBLE", a.ensureVisible, b.ensureVisible, true, false);
    line("LVM_GETITEMPOSITION, LVM_SCROLL", a.scroll, b.scroll, true, true);
    line("LVM_SETITEMSTATE again", a.setStateAgain, b.setStateAgain, true, false);
    line("UpdateWindow and the paints left", a.update, b.update, true, true);
    std::printf("  the screen's answers while the list paints, per row (%d rows a page):\n", timing.rowsPerPage);
    std::printf("    row text and check box (LVN_GETDISPINFOW)  %9.4f ms\n", timing.rowText * 1e3);
    std::printf("    row emphasis (NM_CUSTOMDRAW)               %9.4f ms\n", timing.rowDraw * 1e3);
}

}  // namespace

int main()
{
    std::vector<uint8_t> demo;
    if (!ReadWholeFile(HostPath(DEMO_DATABASE_PATH), demo)) {
        std::fprintf(stderr, "the demonstration database is not built\n");
        return 1;
    }
    std::vector<uint8_t> large;
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(SynthParameters{}), large, error)) {
        std::fprintf(stderr, "synthetic database: %s\n", error.c_str());
        return 1;
    }

    std::printf("Start to index screen shown (median of %d starts)\n", kStarts);
    struct Database {
        const char* name;
        const std::vector<uint8_t>* bytes;
    } databases[] = {{"demonstration", &demo}, {"synthetic", &large}};
    KeystrokeTiming keystroke;
    bool keystrokeTimed = false;
    for (const Database& database : databases) {
        if (!WriteDatabase(*database.bytes))
            return 1;
        const double start = MedianStart();
        std::printf("  %-14s %8zu bytes  %8.1f ms\n", database.name, database.bytes->size(), start * 1e3);
        if (database.bytes == &large && OpenDatabase(TestDatabase(), nullptr)) {
            const std::vector<uint32_t> rows = TypedRows(keystroke.lookup);
            keystrokeTimed = TimeIndexKeystroke(rows, keystroke);
            CloseDatabase(TestDatabase());
        }
    }
    DeleteFileW(kDatabaseFileName);
    if (!keystrokeTimed) {
        std::fprintf(stderr, "the index screen could not be made over the synthetic database\n");
        return 1;
    }
    PrintKeystroke(keystroke);
    return 0;
}
