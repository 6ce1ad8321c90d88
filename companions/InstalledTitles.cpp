/*
 * Turns what the companions keep in the registry into one linked list of titles, and acts on that
 * list. Rebuilding empties the list and pushes entries at its front, so the last group added comes
 * first. Opening walks to an index and hands that entry's file to the companion it points to. A
 * refresh request rebuilds first, then posts a message to one companion window, starting a program
 * if none is running.
 */
#include "companions/InstalledTitles.h"

#include "companions/RegistryValues.h"

#include <string>

namespace {

constexpr wchar_t kCalculatorTitle[] = L"Orvi-CALC";
// A title that stands for the absence of titles; choosing it does nothing.
constexpr wchar_t kNoTitlesTitle[] = L"No Quendra Titles Found";

// Puts the companion's titles at the front of the list, the highest number
// first, so that they end up in their own order.
void AddCompanionTitles(const CompanionProgram& companion, InstalledTitleList& titles)
{
    if (!IsCompanionInstalled(companion))
        return;
    const std::wstring keyName = std::wstring(kCompanionKeyPrefix) + companion.shortName + L"\\" + kInstalledBooksKey;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD count = 0;
    if (ReadRegistryNumber(key, kTitleCountValue, count)) {
        if (count > kMaxTitlesPerCompanion)
            count = kMaxTitlesPerCompanion;
        // With a count of 3, n runs 2, 1, 0 and the front pushes leave 0, 1, 2; a count of 0 makes
        // no pass.
        for (DWORD n = count; n-- > 0;) {
            InstalledTitle entry;
            entry.companion = &companion;
            // The results are ignored: an unreadable value leaves its text empty, but the entry
            // still takes its place in the list.
            ReadRegistryText(key, (kTitleValuePrefix + std::to_wstring(n)).c_str(), entry.title);
            ReadRegistryText(key, (kTitleFileValuePrefix + std::to_wstring(n)).c_str(), entry.file);
            titles.push_front(std::move(entry));
        }
    }
    RegCloseKey(key);
}

}  // namespace

void RebuildInstalledTitles(InstalledTitleList& titles)
{
    titles.clear();
    AddCompanionTitles(kReaderProgram, titles);
    AddCompanionTitles(kAnalyzeProgram, titles);
    if (IsCompanionInstalled(kCalculatorProgram))
        titles.push_front({kCalculatorTitle, L"", &kCalculatorProgram});
}

void OpenInstalledTitle(const InstalledTitleList& titles, size_t index)
{
    for (const InstalledTitle& entry : titles) {
        // Index 2 skips two entries and stops at the third.
        if (index-- != 0)
            continue;
        if (entry.title != kNoTitlesTitle)
            HandOffToCompanion(*entry.companion, nullptr, entry.file.c_str());
        return;
    }
}

HWND RequestCompanionTitleLists(HWND mainWindow, InstalledTitleList& titles)
{
    RebuildInstalledTitles(titles);
    HWND started = nullptr;
    const bool readerInstalled = IsCompanionInstalled(kReaderProgram);
    const bool analyzeInstalled = IsCompanionInstalled(kAnalyzeProgram);
    HWND companion = readerInstalled ? FindWindowW(kReaderProgram.windowClass, nullptr) : nullptr;
    if (!companion && analyzeInstalled)
        companion = FindWindowW(kAnalyzeProgram.windowClass, nullptr);
    if (!companion) {
        if (!readerInstalled && !analyzeInstalled)
            return nullptr;
        // When both are installed and neither is running, Analyze is the one started.
        companion = StartCompanion(analyzeInstalled ? kAnalyzeProgram : kReaderProgram, kHiddenSwitch);
        if (!companion)
            return nullptr;
        // StartCompanion launches the program with SW_HIDE, so its window is shown here.
        ShowWindow(companion, SW_SHOW);
        started = companion;
    }
    // Posting does not wait for the companion, so titles still holds what the registry said before
    // the request.
    PostMessageW(companion, RegisterWindowMessageW(kGetTitleListMessage), reinterpret_cast<WPARAM>(mainWindow), 0);
    return started;
}
