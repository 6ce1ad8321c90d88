#include "screens/AboutBox.h"

#include "platform/Handheld.h"
#include "platform/MessageMap.h"
#include "resources/resource.h"

#include <oleauto.h>

#include <iterator>

namespace {

constexpr wchar_t kDatabaseLineStart[] = L"Database Updated: ";
constexpr wchar_t kLineBreaks[] = L"\r\n\r\n";
constexpr wchar_t kProgramLineStart[] = L"Program Updated: ";
constexpr wchar_t kProgramDate[] = L"Jan 22, 2007";

// By month number; month 0 does not occur.
constexpr const wchar_t* kMonthAbbreviations[] = {L"",    L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                  L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

constexpr DWORD kAboutDialogFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;

// The calendar date updateDay days after 1 January 1970, through the
// platform's floating-point dates; false when it cannot be had.
bool DateAfterEpoch(uint32_t updateDay, SYSTEMTIME& date)
{
    SYSTEMTIME epoch = {};
    epoch.wYear = 1970;
    epoch.wMonth = 1;
    epoch.wDay = 1;
    double days = 0;
    return SystemTimeToVariantTime(&epoch, &days) && VariantTimeToSystemTime(days + updateDay, &date);
}

// WM_INITDIALOG: full screen with a Done button, the dates in their box; the
// database's update day comes as the dialog's parameter.
LRESULT OnInitDialog(HWND dialog, UINT, WPARAM, LPARAM lParam)
{
    SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, kAboutDialogFlags};
    SHInitDialog(&info);
    SetDlgItemTextW(dialog, IDC_ABOUT_DATES, AboutDatesText(static_cast<uint32_t>(lParam)).c_str());
    return FALSE;
}

// IDOK, from the Done button: the dialog ends.
LRESULT OnDone(HWND dialog, UINT, WPARAM, LPARAM)
{
    EndDialog(dialog, IDOK);
    return FALSE;
}

constexpr CommandMapEntry kCommandMap[] = {
    {IDOK, OnDone},
};

// WM_COMMAND: only the Done button is the dialog's.
LRESULT OnCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchCommandMap(kCommandMap, dialog, message, wParam, lParam, LeaveToDialogManager);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_INITDIALOG, OnInitDialog},
    {WM_COMMAND, OnCommand},
};

}  // namespace

std::wstring AboutDatesText(uint32_t updateDay)
{
    // "Database Updated: Jan 22, 2008": the month's abbreviation, day and year
    // without leading zeros; a day beyond the platform's calendar shows no date.
    std::wstring text = kDatabaseLineStart;
    SYSTEMTIME date = {};
    if (DateAfterEpoch(updateDay, date) && date.wMonth < std::size(kMonthAbbreviations))
        text.append(kMonthAbbreviations[date.wMonth])
            .append(L" ")
            .append(std::to_wstring(date.wDay))
            .append(L", ")
            .append(std::to_wstring(date.wYear));
    return text.append(kLineBreaks).append(kProgramLineStart).append(kProgramDate);
}

// The dialog manager does the rest: every message is answered "not handled".
INT_PTR CALLBACK ShowAboutBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, dialog, message, wParam, lParam, LeaveToDialogManager);
}
