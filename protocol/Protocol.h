// What other programs see of interact: its command line's switches and exit
// codes, its main window, the registered messages it answers and sends, the
// registry values it and the companion programs share, the names of its files
// and the tags of its results file. The program, its request client, the
// demonstration companion and the tests read these names from here alone.
#pragma once

// The command line's switches, honoured only exactly so: start, or turn the
// running instance, hidden ("/H", which the companion programs take too), and
// close the running instance ("/Q").
inline constexpr wchar_t kHiddenSwitch[] = L"/H";
inline constexpr wchar_t kQuitSwitch[] = L"/Q";

// The program's exit codes.
enum ProgramExitCode : int {
    kExitNormal = 0,  // the message loop ended, or the terms of use were declined
    kExitHandedOver = -1,  // the start went to the instance running ("/Q" also when none runs)
    kExitClassNotRegistered = 1,
    kExitStartFailed = 16,  // no main window, or no database and the user was told so
};

// The main window: class and title alike. A second start, a companion program
// and the request client find the running program by this class.
inline constexpr wchar_t kMainWindowClass[] = L"Orvi-Interact\u2122";
inline constexpr wchar_t kMainWindowTitle[] = L"Orvi-Interact\u2122";

// Requests the program answers: wParam names the requester's window.
inline constexpr wchar_t kSearchMessage[] = L"QuendraInteractSearch";
inline constexpr wchar_t kAnalyzeNoUIMessage[] = L"QuendraInteractAnalyzeNoUI";
inline constexpr wchar_t kAnalyzeUIMessage[] = L"QuendraInteractAnalyzeUI";
inline constexpr wchar_t kDetailMessage[] = L"QuendraInteractDetail";  // lParam: the monograph number
// Sent to the requester once an analysis or monograph request is done.
inline constexpr wchar_t kReturnMessage[] = L"QuendraInteractReturn";
// Why a request was not served. The return message's wParam is 0 when the
// request was served; a search request's result is 1 when it was. While the
// terms of use wait in the program's window to be accepted, no request is
// served: an analysis request leaves no "DocFileName" and no results file.
inline constexpr int kRefusedTermsPending = 2;
// The monograph screen's window class, a descendant of the main window: a
// requester of a monograph sees it open while the user reads.
inline constexpr wchar_t kMonographScreenClass[] = L"mono";
// The companion programs' answers: their lists of installed titles have changed.
inline constexpr wchar_t kReaderReturnMessage[] = L"QuendraReaderReturn";
inline constexpr wchar_t kAnalyzeReturnMessage[] = L"QuendraAnalyzeReturn";

// What the program asks of a companion program (the Reader or the Analyze
// program) through its window: refresh the list of installed titles (wParam:
// the program's main window), or search as its hand-off values say (0, 0).
inline constexpr wchar_t kGetTitleListMessage[] = L"QuendraReaderGetDBList";
inline constexpr wchar_t kCompanionSearchMessage[] = L"QuendraReaderSearch";
// A companion's values, under HKEY_CURRENT_USER\Software\Quendra\ + its short
// name: the hand-off ("SearchString" as above), and its installed titles
// under InstalledBooks: "Count", then "Title0", "File0", "Title1", ...
inline constexpr wchar_t kCompanionKeyPrefix[] = L"Software\\Quendra\\";
inline constexpr wchar_t kInstalledBooksKey[] = L"InstalledBooks";
inline constexpr wchar_t kTitleCountValue[] = L"Count";
inline constexpr wchar_t kTitleValuePrefix[] = L"Title";
inline constexpr wchar_t kTitleFileValuePrefix[] = L"File";
inline constexpr wchar_t kDatabaseFileValue[] = L"DBFileName";
// The database file a companion opened last, under its own key: what a search
// hand-off opens when the companion is given no file.
inline constexpr wchar_t kLastFileValue[] = L"Last File";
// Every companion's installation, under HKEY_LOCAL_MACHINE: SOFTWARE\Apps\ +
// its display name holds "Instl" (a 32-bit 1 when installed) and "InstallDir";
// the calculator's program file name is "Remote" under its own key.
inline constexpr wchar_t kAppsKeyPrefix[] = L"SOFTWARE\\Apps\\";
inline constexpr wchar_t kInstalledValue[] = L"Instl";
inline constexpr wchar_t kInstallDirValue[] = L"InstallDir";
inline constexpr wchar_t kCalculatorKey[] = L"SOFTWARE\\Quendra, Inc.\\Orvi-CALC";
inline constexpr wchar_t kCalculatorFileValue[] = L"Remote";

// The program's own values, under HKEY_CURRENT_USER.
inline constexpr wchar_t kProgramKey[] = L"Software\\Quendra\\Interact";
inline constexpr wchar_t kSearchStringValue[] = L"SearchString";  // a search request's text
inline constexpr wchar_t kDrugListValue[] = L"DrugList";          // an analysis request's names
inline constexpr wchar_t kDocFileNameValue[] = L"DocFileName";    // the results file written for it
inline constexpr wchar_t kSavedItemArrayValue[] = L"SavedItemArray";
inline constexpr wchar_t kSavedItemStringValue[] = L"SavedItemString";
inline constexpr wchar_t kDisclaimerSeenValue[] = L"DisclaimerSeen";
// A desktop's stand-in for the device's root: the full path of the folder where
// the database search starts (REG_SZ or REG_EXPAND_SZ), under the same key of
// HKEY_CURRENT_USER, else of HKEY_LOCAL_MACHINE. Set by the Windows installer;
// without it the search starts at the root of the current drive.
inline constexpr wchar_t kDeviceFolderValue[] = L"DeviceFolder";

// The database file, found anywhere in the device's file system, and the
// results file of an analysis request, written beside it (ResultsPathBeside in
// protocol/ResultsFile.h), with the results file's tags.
inline constexpr wchar_t kDatabaseFileName[] = L"QuendraInteractCEDatabase.orv";
inline constexpr wchar_t kResultsFileName[] = L"results.xml";
// The results file is written under this name beside it, then renamed over
// it: a requester never finds half a file. One left by a program that ended
// midway is removed at the next start.
inline constexpr wchar_t kResultsTempFileName[] = L"results.xml.new";
// The previous results file is moved aside under this name, and removed once
// the requester has its answer: freeing a large file takes long. One left by
// a program that ended midway is removed at the next start.
inline constexpr wchar_t kResultsAsideFileName[] = L"results.xml.old";
inline constexpr wchar_t kDrugListOpen[] = L"<DrugList>";
inline constexpr wchar_t kDrugListClose[] = L"</DrugList>";
inline constexpr wchar_t kDrugOpen[] = L"<drug>";
inline constexpr wchar_t kDrugClose[] = L"</drug>";
inline constexpr wchar_t kNameOpen[] = L"<name>";
inline constexpr wchar_t kNameClose[] = L"</name>";
inline constexpr wchar_t kFoundOpen[] = L"<found>";
inline constexpr wchar_t kFoundClose[] = L"</found>";
inline constexpr wchar_t kInteractionsOpen[] = L"<interactions>";
inline constexpr wchar_t kInteractionsClose[] = L"</interactions>";
inline constexpr wchar_t kRiskOpen[] = L"<risk>";
inline constexpr wchar_t kRiskClose[] = L"</risk>";
inline constexpr wchar_t kMonographOpen[] = L"<monoID>";
inline constexpr wchar_t kMonographClose[] = L"</monoID>";
