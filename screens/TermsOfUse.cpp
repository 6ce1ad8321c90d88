#include "screens/TermsOfUse.h"

#include "platform/Handheld.h"
#include "platform/MessageMap.h"
#include "protocol/ProgramValues.h"
#include "protocol/Protocol.h"
#include "resources/resource.h"
#include "screens/ScreenSupport.h"

#include <string>
#include <vector>

namespace {

constexpr DWORD kTermsDialogFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
constexpr BYTE kAcceptedForGood = 0x01;
constexpr wchar_t kErrorCaption[] = L"Error";
constexpr wchar_t kTermsNotShownText[] = L"The terms of use could not be shown. Orvi-Interact will close.";

// The terms text, loaded from the resources at the dialog's first opening and
// kept for the run, and the dialog while it shows.
struct TermsState {
    std::wstring text;
    bool loaded = false;
    bool showing = false;     // from the dialog's start to its end
    HWND dialog = nullptr;    // once it exists
};

TermsState g_terms;

const std::wstring& LoadedTermsText()
{
    if (g_terms.loaded)
        return g_terms.text;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDR_TERMS), RT_TERMS_TEXT_NAME);
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const wchar_t* text = loaded ? static_cast<const wchar_t*>(LockResource(loaded)) : nullptr;
    // The resource has no terminating zero: its size is the text's.
    if (text)
        g_terms.text.assign(text, SizeofResource(instance, found) / sizeof(wchar_t));
    g_terms.loaded = true;
    return g_terms.text;
}

// "DisclaimerSeen" read into one byte: a value that fits it and is not 0 means
// accepted for good, whatever its type; a missing or longer value does not.
bool AcceptedForGood()
{
    const std::vector<uint8_t> seen = ReadProgramValue(kDisclaimerSeenValue);
    return seen.size() == 1 && seen[0] != 0;
}

// WM_INITDIALOG: full screen without a Done button, the terms in their box.
LRESULT OnInitDialog(HWND dialog, UINT, WPARAM, LPARAM)
{
    SHINITDLGINFO info = {SHIDIM_FLAGS, dialog, kTermsDialogFlags};
    SHInitDialog(&info);
    g_terms.dialog = dialog;
    SetDlgItemTextW(dialog, IDC_TERMS_TEXT, LoadedTermsText().c_str());
    return TRUE;
}

// "I Accept": with "Don't ask again" ticked, the dialog is not shown again.
LRESULT OnAccept(HWND dialog, UINT, WPARAM, LPARAM)
{
    // Not reported when it fails: the dialog simply comes back next time.
    if (IsDlgButtonChecked(dialog, IDC_DONT_ASK_AGAIN) == BST_CHECKED)
        WriteProgramValue(kDisclaimerSeenValue, REG_BINARY, &kAcceptedForGood, sizeof kAcceptedForGood);
    EndDialog(dialog, IDC_ACCEPT);
    return TRUE;
}

// "I Decline": the caller ends the program.
LRESULT OnDecline(HWND dialog, UINT, WPARAM, LPARAM)
{
    EndDialog(dialog, IDC_DECLINE);
    return TRUE;
}

constexpr CommandMapEntry kCommandMap[] = {
    {IDC_ACCEPT, OnAccept},
    {IDC_DECLINE, OnDecline},
};

// WM_COMMAND: the two buttons, the only ways out of the dialog.
LRESULT OnCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchCommandMap(kCommandMap, dialog, message, wParam, lParam, LeaveToDialogManager);
}

constexpr MessageMapEntry kMessageMap[] = {
    {WM_INITDIALOG, OnInitDialog},
    {WM_COMMAND, OnCommand},
};

INT_PTR CALLBACK TermsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessageMap(kMessageMap, dialog, message, wParam, lParam, LeaveToDialogManager);
}

}  // namespace

void ShowTermsOfUse(HWND mainWindow)
{
    // Asked again while they show (an activation meanwhile), the terms are
    // brought forward, not shown twice.
    if (g_terms.showing) {
        BringTermsOfUseForward();
        return;
    }
    if (AcceptedForGood())
        return;
    g_terms.showing = true;
    const INT_PTR answer = RunDialog(IDD_TERMS, mainWindow, TermsDialogProc);
    g_terms.showing = false;
    g_terms.dialog = nullptr;
    if (answer == IDC_ACCEPT)
        return;
    // Terms that could not be shown were not accepted either.
    if (answer != IDC_DECLINE)
        MessageBoxW(mainWindow, kTermsNotShownText, kErrorCaption, MB_OK);
    // As when the user leaves the program: the main window is told it loses
    // activation to itself, then closed, which ends the program.
    SendMessageW(mainWindow, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(mainWindow));
    SendMessageW(mainWindow, WM_CLOSE, 0, 0);
}

bool TermsOfUseShowing()
{
    return g_terms.showing;
}

void BringTermsOfUseForward()
{
    if (g_terms.dialog && IsWindow(g_terms.dialog))
        SetForegroundWindow(g_terms.dialog);
}
