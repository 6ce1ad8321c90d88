// Mutated and random copies of every binary input the program parses, driven
// through the program's own readers: the database file (read, gathered,
// analysed and written as a results file), "DrugList", "SavedItemArray",
// WM_COPYDATA blocks and menu bar resources. Where the reader takes the bytes
// in place, they end right before an inaccessible page. A copy must be
// refused or give a bounded result: never a crash, a hang or a read past its end.
//
// The suite runs fixed seeds. INTERACT_FUZZ_SEEDS="first:count" runs other
// ones instead (scripts/fuzz.sh); every seed that fails is printed as
// "fuzz failed: <suite> seed <n>", a crash or a hang too, before the program ends.
#include "analysis/InteractionAnalysis.h"
#include "analysis/SelectionSet.h"
#include "database/DatabaseFile.h"
#include "database/InteractionDatabase.h"
#include "database/NameMatching.h"
#include "platform/Handheld.h"
#include "platform/MenuBarResource.h"
#include "protocol/NameList.h"
#include "protocol/Protocol.h"
#include "protocol/ResultsFile.h"
#include "requests/Requests.h"
#include "requests/ResultsExport.h"
#include "resources/resource.h"
#include "screens/IndexScreen.h"
#include "screens/RememberedSelection.h"
#include "screens/ScreenSupport.h"
#include "shell/MainWindow.h"
#include "testing/DatabaseFixture.h"
#include "testing/ProgramDriver.h"
#include "testing/TestProgram.h"
#include "testing/WindowTesting.h"
#include "tools/WholeFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// splitmix64: the same numbers for a seed on every system and library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t Next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to bound - 1; 0 for a bound of 0.
    uint64_t Below(uint64_t bound) { return bound ? Next() % bound : 0; }
    bool OneIn(uint64_t n) { return Below(n) == 0; }

private:
    uint64_t state_;
};

// --- Running seeds -------------------------------------------------------

// The mutant being run, for the reports of a crash or a hang.
struct CurrentMutant {
    const char* input = "";
    std::atomic<uint64_t> seed{0};
    std::atomic<uint64_t> started{0};  // counts mutants begun, so that the watchdog sees progress
    std::atomic<bool> running{false};
};

CurrentMutant g_current;

// A mutant that runs this long is taken for a hang: the program says so and ends.
constexpr DWORD kHangSeconds = 120;

void ReportAndEnd(const char* what, UINT exitCode)
{
    std::printf("fuzz failed: %s seed %llu: %s\n", g_current.input,
                static_cast<unsigned long long>(g_current.seed.load()), what);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), exitCode);
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception)
{
    char what[64];
    std::snprintf(what, sizeof what, "exception 0x%08lX",
                  static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
    ReportAndEnd(what, 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI WatchForHangs(void*)
{
    uint64_t seen = g_current.started.load();
    for (DWORD still = 0;; Sleep(1000)) {
        const uint64_t now = g_current.started.load();
        still = now == seen && g_current.running ? still + 1 : 0;
        seen = now;
        if (still >= kHangSeconds)
            ReportAndEnd("still running after two minutes", 4);
    }
}

struct SeedRange {
    uint64_t first = 0;
    uint64_t count = 0;
};

// The suite's seeds 1 to suiteCount, or those INTERACT_FUZZ_SEEDS names.
SeedRange SeedsToRun(uint64_t suiteCount)
{
    const char* asked = std::getenv("INTERACT_FUZZ_SEEDS");
    unsigned long long first = 0;
    unsigned long long count = 0;
    if (asked && std::sscanf(asked, "%llu:%llu", &first, &count) == 2)
        return {first, count};
    return {1, suiteCount};
}

// Runs one mutant for each seed; prints the seeds that failed and a count.
void RunSeeds(const char* input, uint64_t suiteCount, const std::function<void(uint64_t)>& run)
{
    static const bool watching = [] {
        SetUnhandledExceptionFilter(ReportCrash);
        CloseHandle(CreateThread(nullptr, 0, WatchForHangs, nullptr, 0, nullptr));
        return true;
    }();
    (void)watching;

    const SeedRange range = SeedsToRun(suiteCount);

    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    g_current.input = input;
    g_current.running = true;
    uint64_t failed = 0;
    for (uint64_t seed = range.first; seed - range.first < range.count; ++seed) {
        g_current.seed = seed;
        ++g_current.started;
        const int before = result.total_part_count();
        try {
            run(seed);
        } catch (const std::exception& exception) {
            ADD_FAILURE() << "exception: " << exception.what();
        }
        if (result.total_part_count() != before) {
            ++failed;
            std::printf("fuzz failed: %s seed %llu\n", input, static_cast<unsigned long long>(seed));
        }
    }
    g_current.running = false;
    std::printf("fuzz: %s: %llu mutants from seed %llu, %llu failed\n", input,
                static_cast<unsigned long long>(range.count), static_cast<unsigned long long>(range.first),
                static_cast<unsigned long long>(failed));
    std::fflush(stdout);
}

// A few bits of bytes turned over.
void FlipBits(std::vector<uint8_t>& bytes, Random& random, uint64_t most)
{
    for (uint64_t n = 1 + random.Below(most); n > 0 && !bytes.empty(); --n)
        bytes[random.Below(bytes.size())] ^= static_cast<uint8_t>(1u << random.Below(8));
}

std::vector<uint8_t> RandomBytes(Random& random, uint64_t most)
{
    std::vector<uint8_t> bytes(random.Below(most + 1));
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random.Next());
    return bytes;
}

std::vector<uint8_t> BytesOf(const std::wstring& text)
{
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    return {data, data + text.size() * sizeof(wchar_t)};
}

std::wstring CharactersOf(std::span<const uint8_t> bytes)
{
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

// Whether size bytes at data lie inside bytes.
bool Inside(std::span<const uint8_t> bytes, const void* data, size_t size)
{
    const auto* start = static_cast<const uint8_t*>(data);
    return start >= bytes.data() && size <= bytes.size() &&
           static_cast<size_t>(start - bytes.data()) <= bytes.size() - size;
}

template <class T>
void ExpectInside(std::span<const uint8_t> bytes, std::span<const T> records, const char* what)
{
    if (!records.empty()) {
        EXPECT_TRUE(Inside(bytes, records.data(), records.size_bytes())) << what;
    }
}

template <class T>
const T* ExpectRecordInside(std::span<const uint8_t> bytes, const T* record, const char* what)
{
    if (record) {
        EXPECT_TRUE(Inside(bytes, record, sizeof(T))) << what;
    }
    return record;
}

// strlen would run into the inaccessible page if the text's end lay beyond the file.
void ExpectTextInside(std::span<const uint8_t> bytes, const char* text, const char* what)
{
    if (text) {
        EXPECT_TRUE(Inside(bytes, text, std::strlen(text) + 1)) << what;
    }
}

std::wstring HostPath(const char* path)
{
    std::wstring converted = L"Z:";
    for (const char* c = path; *c; ++c)
        converted += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return converted;
}

// The file's bytes; none when it cannot be read.
std::vector<uint8_t> FileBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// The demonstration database that the build makes.
const std::vector<uint8_t>& DemoDatabase()
{
    static const std::vector<uint8_t> bytes = FileBytes(HostPath(DEMO_DATABASE_PATH));
    return bytes;
}

// --- The database file ---------------------------------------------------

// The header's tables in their order, each an offset word followed by a
// count word (a size in bytes for the three text areas): the size of one of
// its records, 1 for a text area.
static_assert(offsetof(DatabaseHeader, codeIndexOffset) == 8 && offsetof(DatabaseHeader, monographTextAreaSize) == 100);
constexpr size_t kFirstTableWord = 2;
constexpr uint64_t kTableRecordSizes[] = {
    sizeof(CodeIndexEntry), sizeof(ItemRecord),      sizeof(EntityRecord),    sizeof(uint32_t),
    sizeof(CategoryRecord), sizeof(InteractionEntry), sizeof(MonographRecord), sizeof(uint32_t),
    sizeof(ExcludedPair),   1,                        1,                       1,
};
constexpr size_t kHeaderWords = sizeof(DatabaseHeader) / sizeof(uint32_t);

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

void SetWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word)
{
    std::memcpy(bytes.data() + offset, &word, sizeof word);
}

// Where each table of the file begins and ends, by its header: the places a truncation cuts.
std::vector<uint64_t> TableBoundaries(const std::vector<uint8_t>& file)
{
    std::vector<uint64_t> boundaries = {0, sizeof(DatabaseHeader), file.size()};
    for (size_t table = 0; table < std::size(kTableRecordSizes); ++table) {
        const uint64_t offset = WordAt(file, (kFirstTableWord + 2 * table) * sizeof(uint32_t));
        const uint64_t count = WordAt(file, (kFirstTableWord + 2 * table + 1) * sizeof(uint32_t));
        boundaries.push_back(offset);
        boundaries.push_back(offset + count * kTableRecordSizes[table]);
    }
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    return boundaries;
}

// The values a damaged word most likely takes: none, all ones, and the file's size and its neighbours.
std::vector<uint32_t> EdgeValues(uint64_t fileSize)
{
    const auto size = static_cast<uint32_t>(fileSize);
    return {0, 1, 0xFFFFFFFF, 0x80000000, size - 4, size - 1, size, size + 1, size + 4};
}

// The offset of a word of a table's record: of the first, a middle or the last record.
size_t TableWordOffset(const std::vector<uint8_t>& file, Random& random)
{
    const size_t table = random.Below(std::size(kTableRecordSizes) - 3);  // not the text areas
    const uint64_t offset = WordAt(file, (kFirstTableWord + 2 * table) * sizeof(uint32_t));
    const uint64_t count = WordAt(file, (kFirstTableWord + 2 * table + 1) * sizeof(uint32_t));
    const uint64_t record = count ? random.Below(3) * (count - 1) / 2 : 0;
    const uint64_t word = random.Below(kTableRecordSizes[table] / sizeof(uint32_t));
    const uint64_t at = offset + record * kTableRecordSizes[table] + word * sizeof(uint32_t);
    return at + sizeof(uint32_t) <= file.size() ? static_cast<size_t>(at) : 0;
}

void MutateDatabaseOnce(std::vector<uint8_t>& file, Random& random)
{
    switch (random.Below(6)) {
    case 0:  // bits anywhere
        FlipBits(file, random, 8);
        break;
    case 1: {  // bits in the header and the record tables, where they lead elsewhere
        const uint64_t tablesEnd = std::min<uint64_t>(WordAt(file, offsetof(DatabaseHeader, itemNameAreaOffset)),
                                                      file.size());
        for (uint64_t n = 1 + random.Below(4); n > 0; --n)
            file[random.Below(tablesEnd)] ^= static_cast<uint8_t>(1u << random.Below(8));
        break;
    }
    case 2: {  // a header word
        const std::vector<uint32_t> values = EdgeValues(file.size());
        const size_t word = random.Below(kHeaderWords);
        if (file.size() >= sizeof(DatabaseHeader))
            SetWord(file, word * sizeof(uint32_t),
                    random.OneIn(4) ? static_cast<uint32_t>(random.Next()) : values[random.Below(values.size())]);
        break;
    }
    case 3: {  // a table word
        const std::vector<uint32_t> values = EdgeValues(file.size());
        const size_t at = file.size() >= sizeof(DatabaseHeader) ? TableWordOffset(file, random) : 0;
        if (at)
            SetWord(file, at,
                    random.OneIn(4) ? static_cast<uint32_t>(random.Next()) : values[random.Below(values.size())]);
        break;
    }
    case 4: {  // cut at a table's boundary, or next to it
        const std::vector<uint64_t> boundaries = TableBoundaries(file);
        const uint64_t cut = boundaries[random.Below(boundaries.size())] + random.Below(3) - 1;
        if (cut < file.size())
            file.resize(static_cast<size_t>(cut));
        break;
    }
    default:  // cut anywhere
        file.resize(static_cast<size_t>(random.Below(file.size() + 1)));
        break;
    }
}

std::vector<uint8_t> DatabaseMutant(uint64_t seed)
{
    Random random(seed);
    std::vector<uint8_t> file = DemoDatabase();
    const uint64_t mutations = random.OneIn(4) ? 2 + random.Below(3) : 1;
    for (uint64_t n = 0; n < mutations && file.size() >= sizeof(DatabaseHeader); ++n)
        MutateDatabaseOnce(file, random);
    return file;
}

// Every record the view will give, each table probed from its first record
// to the first one it refuses, and every list and text they lead to; the
// texts also converted as the screens show them, through the program's open database.
void ReadEveryRecord(const DatabaseView& view)
{
    const std::span<const uint8_t> bytes = view.Bytes();
    const DatabaseHeader* header = ExpectRecordInside(bytes, view.Header(), "header");
    EXPECT_EQ(header != nullptr, bytes.size() >= sizeof(DatabaseHeader));
    EXPECT_LE(uint64_t{view.ItemCount()} * sizeof(ItemRecord), bytes.size());
    EXPECT_EQ(view.DatabaseUpdateDay(), header ? header->lastUpdateDay : 0);

    const std::span<const CodeIndexEntry> index = view.CodeIndex();
    ExpectInside(bytes, index, "code index");
    for (size_t entry = 0; entry < index.size() && entry < 64; ++entry) {
        uint32_t item = 0;
        if (view.FindItemByCode(index[entry].code, &item)) {
            EXPECT_TRUE(std::any_of(index.begin(), index.end(), [&](const CodeIndexEntry& other) {
                return other.itemNumber == item && std::memcmp(other.code, index[entry].code, kCodeSize) == 0;
            }));
        }
    }

    uint32_t item = 0;
    for (; const ItemRecord* record = ExpectRecordInside(bytes, view.ItemRecordAt(item), "item"); ++item) {
        const char* name = view.ItemNameBytes(item);
        ExpectTextInside(bytes, name, "item name");
        if (name) {
            EXPECT_LT(view.FindItemByName(name), view.ItemCount());
        }
        uint32_t generic = 0;
        view.FindGenericEquivalent(item, &generic);
        uint32_t found = 0;
        view.FindItemByCode(record->code, &found);
    }
    EXPECT_EQ(item, view.ItemCount());
    EXPECT_EQ(view.ItemNameBytes(item), nullptr);
    for (const char* text : {"", "a", "zzzz", "\xFF"})
        EXPECT_LE(view.FindItemByName(text), std::max(view.ItemCount(), 1u) - 1) << text;

    uint32_t entity = 0;
    for (; const EntityRecord* record = ExpectRecordInside(bytes, view.EntityRecordAt(entity), "entity"); ++entity)
        ExpectInside(bytes, view.EntityCategories(*record), "entity's categories");

    uint32_t category = 0;
    for (; const CategoryRecord* record = ExpectRecordInside(bytes, view.CategoryRecordAt(category), "category");
         ++category) {
        ExpectInside(bytes, view.CategoryEntries(*record), "category's entries");
        ExpectTextInside(bytes, view.CategoryNameBytes(category), "category name");
        CategoryName(TestDatabase().view, category);
    }

    uint32_t monograph = 0;
    for (; const MonographRecord* record = ExpectRecordInside(bytes, view.MonographRecordAt(monograph), "monograph");
         ++monograph) {
        ExpectInside(bytes, view.MonographExclusions(*record), "monograph's exclusions");
        ExpectInside(bytes, view.MonographExcludedPairs(*record), "monograph's excluded pairs");
        ExpectTextInside(bytes, view.MonographTextBytes(monograph), "monograph text");
        MonographText(TestDatabase().view, monograph);
    }
    EXPECT_EQ(view.MonographTextBytes(UINT32_MAX), nullptr);

    if (header) {
        ExpectInside(bytes, view.Table<CodeIndexEntry>(header->codeIndexOffset, header->codeIndexCount), "table");
        ExpectInside(bytes, view.Table<ItemRecord>(header->itemTableOffset, header->itemCount), "table");
        ExpectInside(bytes, view.Table<EntityRecord>(header->entityTableOffset, header->entityCount), "table");
        ExpectInside(bytes, view.Table<uint32_t>(header->categoryRefOffset, header->categoryRefCount), "table");
        ExpectInside(bytes, view.Table<CategoryRecord>(header->categoryTableOffset, header->categoryCount), "table");
        ExpectInside(bytes, view.Table<InteractionEntry>(header->entryTableOffset, header->entryCount), "table");
        ExpectInside(bytes, view.Table<MonographRecord>(header->monographTableOffset, header->monographCount),
                     "table");
        ExpectInside(bytes, view.Table<uint32_t>(header->exclusionOffset, header->exclusionCount), "table");
        ExpectInside(bytes, view.Table<ExcludedPair>(header->excludedPairOffset, header->excludedPairCount), "table");
        for (const uint32_t area : {header->itemNameAreaOffset, header->categoryNameAreaOffset,
                                    header->monographTextAreaOffset})
            ExpectTextInside(bytes, TextIn(bytes, area), "text area");
    }
}

void ExpectAscendingAndUnique(const EntryList& list, const char* what)
{
    const std::span<const EntryTriple> triples = list.Triples();
    for (size_t n = 1; n < triples.size(); ++n) {
        const EntryTriple& x = triples[n - 1];
        const EntryTriple& y = triples[n];
        EXPECT_TRUE(std::tie(x.a, x.c, x.b) < std::tie(y.a, y.c, y.b)) << what << " at " << n;
    }
}

// Each item's categories and interaction entries, one past the last item too.
void GatherEveryItem(const DatabaseView& view)
{
    for (uint32_t item = 0; item <= view.ItemCount(); ++item) {
        EntryList categories;
        EntryList entries;
        GatherItemInteractions(view, item, &categories, entries);
        ExpectAscendingAndUnique(categories, "categories");
        ExpectAscendingAndUnique(entries, "entries");
        for (const EntryTriple& entry : entries.Triples())
            EXPECT_LE(entry.c, kRiskA) << "a risk code beyond A";
    }
}

// A few items, now and then one beyond the database, or every item.
SelectionSet RandomSelection(const DatabaseView& view, Random& random)
{
    SelectionSet selection;
    if (random.OneIn(8)) {
        for (uint32_t item = 0; item < view.ItemCount(); ++item)
            selection.Add(item);
        return selection;
    }
    for (uint64_t n = 2 + random.Below(6); n > 0; --n)
        selection.Add(static_cast<uint32_t>(random.Below(view.ItemCount() + 2)));
    return selection;
}

// One section per selected item, in order: its header, then "no interactions"
// or rows that each name another selected item, at a risk of A or above, none twice.
void ExpectSections(const std::vector<ResultRow>& rows, const SelectionSet& selection)
{
    size_t at = 0;
    for (const uint32_t item : selection) {
        ASSERT_LT(at, rows.size()) << "no section for item " << item;
        EXPECT_EQ(rows[at], (ResultRow{item, kRowHeader, 0}));
        ++at;
        ASSERT_LT(at, rows.size()) << "an empty section for item " << item;
        if (rows[at].kind == kRowNoInteractions) {
            ++at;
            continue;
        }
        const auto first = rows.begin() + static_cast<ptrdiff_t>(at);
        for (; at < rows.size() && rows[at].kind != kRowHeader; ++at) {
            EXPECT_LE(rows[at].kind, kRiskA);
            EXPECT_TRUE(selection.Contains(rows[at].itemNumber) && rows[at].itemNumber != item)
                << "partner " << rows[at].itemNumber << " of item " << item;
            const auto row = rows.begin() + static_cast<ptrdiff_t>(at);
            EXPECT_TRUE(std::find(first, row, *row) == row) << "a row twice in the section of item " << item;
        }
    }
    EXPECT_EQ(at, rows.size());
}

bool HoldsLineFeed(const std::wstring& text)
{
    return text.find(L'\n') != std::wstring::npos;
}

std::wstring NameOrEmpty(uint32_t item)
{
    const WideString name = ItemName(TestDatabase().view, item);
    return name ? name.get() : L"";
}

// The program's results file for the selection, from the program's own
// analysis of its open database: it reads back as an answer to every name,
// with as many interactions for each as the rows give. A name holding a line
// feed breaks the file's lines: the reader then refuses it.
void ExpectResultsFile(const SelectionSet& selection, const std::vector<ResultRow>& rows)
{
    TestProgram().selection = selection;
    TestProgram().results.clear();
    const bool analysed = RunAnalysis(TestProgram());
    std::vector<RequestedName> names;
    std::vector<std::wstring> asked;
    bool lineFeed = false;
    for (const uint32_t item : selection) {
        names.push_back({NameOrEmpty(item), true, true, item});
        asked.push_back(names.back().name);
        lineFeed = lineFeed || HoldsLineFeed(names.back().name);
    }
    names.push_back({L"no such item", true, false, 0});
    asked.push_back(names.back().name);
    const wchar_t* const path = L"\\formatted-results.xml";
    const bool written = WriteRequestResults(path, names, TestDatabase().view, TestProgram().results);
    const std::vector<uint8_t> bytes = FileBytes(path);
    DeleteFileW(path);
    TestProgram().results.clear();
    TestProgram().selection.Clear();
    ASSERT_TRUE(analysed);
    ASSERT_TRUE(written);

    for (const ResultRow& row : rows)
        lineFeed = lineFeed || (row.kind <= kRiskA && HoldsLineFeed(NameOrEmpty(row.itemNumber)));
    std::vector<DrugResult> drugs;
    std::string error;
    if (!ParseResults(bytes, drugs, error)) {
        EXPECT_TRUE(lineFeed) << error;
        return;
    }
    EXPECT_TRUE(ResultsAnswerNames(drugs, asked, error)) << error;
    std::vector<size_t> interactionRows;
    for (const ResultRow& row : rows) {
        if (row.kind == kRowHeader)
            interactionRows.push_back(0);
        else if (row.kind <= kRiskA)
            ++interactionRows.back();
    }
    ASSERT_EQ(drugs.size(), interactionRows.size() + 1);
    for (size_t n = 0; n < interactionRows.size(); ++n) {
        EXPECT_TRUE(drugs[n].found);
        EXPECT_EQ(drugs[n].interactions.size(), interactionRows[n]) << "drug " << n;
    }
    EXPECT_FALSE(drugs.back().found);
}

// The selection analysed in a database copy, and written as a results file,
// while the copy is the program's database; the rows it gave.
std::vector<ResultRow> AnalyseAndWrite(const DatabaseView& view, const SelectionSet& selection)
{
    std::vector<ResultRow> rows;
    EXPECT_TRUE(AnalyseSelection(view, selection, rows));
    ExpectSections(rows, selection);
    ExpectResultsFile(selection, rows);
    return rows;
}

// A database copy read, gathered, analysed and written as a results file.
void RunDatabaseMutant(const std::vector<uint8_t>& file, uint64_t seed)
{
    const GuardedDatabaseImage image(file);
    const DatabaseView& view = image.View();
    ReadEveryRecord(view);
    GatherEveryItem(view);
    Random random(seed ^ 0x5E1EC7ED);
    AnalyseAndWrite(view, RandomSelection(view, random));
}

class DatabaseFuzz : public ::testing::Test {
protected:
    DatabaseFuzz() { TestProgram().selection.Clear(); }
    ~DatabaseFuzz() override
    {
        CloseDatabase(TestDatabase());
        TestProgram().selection.Clear();
        TestProgram().results.clear();
    }
    void SetUp() override { ASSERT_GE(DemoDatabase().size(), sizeof(DatabaseHeader)) << DEMO_DATABASE_PATH; }
};

// The checks themselves, on the sound file: every item analysed gives interactions.
TEST_F(DatabaseFuzz, TheDemonstrationDatabaseItself)
{
    const GuardedDatabaseImage image(DemoDatabase());
    const DatabaseView& view = image.View();
    ReadEveryRecord(view);
    GatherEveryItem(view);
    SelectionSet everything;
    for (uint32_t item = 0; item < view.ItemCount(); ++item)
        everything.Add(item);
    const std::vector<ResultRow> rows = AnalyseAndWrite(view, everything);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const ResultRow& row) { return row.kind <= kRiskA; }));
}

TEST_F(DatabaseFuzz, EveryHeaderWordAtEachEdgeValue)
{
    const std::vector<uint32_t> values = EdgeValues(DemoDatabase().size());
    for (size_t word = 0; word < kHeaderWords; ++word)
        for (const uint32_t value : values) {
            std::vector<uint8_t> file = DemoDatabase();
            SetWord(file, word * sizeof(uint32_t), value);
            SCOPED_TRACE("header word " + std::to_string(word) + " = " + std::to_string(value));
            RunDatabaseMutant(file, word * values.size() + value);
        }
}

TEST_F(DatabaseFuzz, TruncatedAtEveryTableBoundary)
{
    for (const uint64_t boundary : TableBoundaries(DemoDatabase()))
        for (const uint64_t cut : {boundary - 1, boundary, boundary + 1}) {
            if (cut > DemoDatabase().size())
                continue;
            std::vector<uint8_t> file = DemoDatabase();
            file.resize(static_cast<size_t>(cut));
            SCOPED_TRACE("cut at " + std::to_string(cut));
            RunDatabaseMutant(file, cut);
        }
}

TEST_F(DatabaseFuzz, Seeds)
{
    RunSeeds("DatabaseFuzz", 300, [](uint64_t seed) { RunDatabaseMutant(DatabaseMutant(seed), seed); });
}

// --- "DrugList" ----------------------------------------------------------

// The demonstration database opened from the test device as the program opens it, with the program's values clean.
class DemoDatabaseOpen : public ::testing::Test {
protected:
    DemoDatabaseOpen()
    {
        device_.WriteFile(kDatabaseFileName, DemoDatabase());
        EXPECT_TRUE(OpenDatabase(TestDatabase(), nullptr, DatabaseFailures::Silent));
        TestProgram().selection.Clear();
        TestProgram().results.clear();
    }
    ~DemoDatabaseOpen() override
    {
        CloseDatabase(TestDatabase());
        TestProgram().selection.Clear();
        TestProgram().results.clear();
    }

    TestDevice device_;
    ProgramValues values_;
};

// A demonstration item's name, now and then in capitals or cut short.
std::wstring DemoName(Random& random)
{
    std::wstring name = NameOrEmpty(static_cast<uint32_t>(random.Below(TestDatabase().view.ItemCount())));
    if (random.OneIn(4))
        std::transform(name.begin(), name.end(), name.begin(),
                       [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; });
    else if (random.OneIn(4))
        name.resize(static_cast<size_t>(random.Below(name.size() + 1)));
    return name;
}

// A list of names as a requester leaves it, damaged, or random bytes.
std::vector<uint8_t> DrugListMutant(Random& random)
{
    if (random.OneIn(8))
        return RandomBytes(random, 600);
    std::wstring list;
    for (uint64_t n = random.Below(7); n > 0; --n)
        list.append(DemoName(random)).append(1, L'\0');
    if (random.OneIn(8))
        list.append(10000, L'x').append(1, L'\0');
    list.append(1, L'\0');
    std::vector<uint8_t> bytes = BytesOf(list);
    switch (random.Below(6)) {
    case 0:
        FlipBits(bytes, random, 8);
        break;
    case 1:  // cut anywhere, to an odd size too
        bytes.resize(static_cast<size_t>(random.Below(bytes.size() + 1)));
        break;
    case 2:  // no terminators
        bytes.resize(bytes.size() - std::min<size_t>(bytes.size(), 2 * sizeof(wchar_t)));
        break;
    case 3: {  // a NUL inside
        const size_t at = static_cast<size_t>(random.Below(bytes.size() / 2 + 1)) * 2;
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), 2, 0);
        break;
    }
    case 4: {  // bytes after the list
        const std::vector<uint8_t> after = RandomBytes(random, 40);
        bytes.insert(bytes.end(), after.begin(), after.end());
        break;
    }
    default:
        break;
    }
    return bytes;
}

// The names of a value as its reader promises them: whole characters, none
// empty, each ended by a NUL or the end, the list by an empty name or the end.
void ExpectNamesOf(std::span<const uint8_t> value, const std::vector<std::wstring>& names)
{
    const std::wstring characters = CharactersOf(value);
    size_t at = 0;
    for (const std::wstring& name : names) {
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.find(L'\0'), std::wstring::npos);
        ASSERT_LE(at + name.size(), characters.size());
        EXPECT_EQ(characters.compare(at, name.size(), name), 0);
        at += name.size();
        EXPECT_TRUE(at == characters.size() || characters[at] == L'\0');
        ++at;
    }
    EXPECT_TRUE(at >= characters.size() || characters[at] == L'\0') << "names left unread";
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

class DrugListFuzz : public DemoDatabaseOpen {
protected:

    // The value stored and asked for by an analysis request without user
    // interface, which is answered once; the results file it leaves.
    std::vector<uint8_t> Request(const void* value, size_t size, DWORD type)
    {
        StoreProgramValue(kDrugListValue, type, value, size);
        DeleteFileW(L"\\results.xml");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kProgramKey, kDocFileNameValue);
        requester_.Reset();
        HandleAnalyzeRequestNoUI(TestRequests(), nullptr, 0, requester_.AsRequester(), 0);
        EXPECT_EQ(requester_.Received(), 1);
        return FileBytes(L"\\results.xml");
    }

    // The value read in place, then asked for: a results file that answers its names.
    void Run(const std::vector<uint8_t>& value, DWORD type)
    {
        {
            const GuardedBytes guarded(value);
            ExpectNamesOf(value, ReadNameList(guarded.Bytes().data(), guarded.Bytes().size()));
        }
        const std::vector<uint8_t> file = Request(value.data(), value.size(), type);
        const std::vector<uint8_t> stored = ReadProgramBytes(kDrugListValue);
        const std::vector<std::wstring> asked = ReadNameList(stored.data(), stored.size());
        ASSERT_FALSE(file.empty()) << "no results file";
        EXPECT_NE(ReadProgramString(kDocFileNameValue).find(kResultsFileName), std::wstring::npos);
        std::vector<DrugResult> drugs;
        std::string error;
        ASSERT_TRUE(ParseResults(file, drugs, error)) << error;
        EXPECT_TRUE(ResultsAnswerNames(drugs, asked, error)) << error;
        for (const DrugResult& drug : drugs) {
            uint32_t item = 0;
            EXPECT_EQ(drug.found, (MatchItemWide(TestDatabase().view, drug.name, &item) == NameMatch::Matched)) << Quoted(drug.name);
            for (const InteractionResult& interaction : drug.interactions)
                EXPECT_TRUE(std::any_of(drugs.begin(), drugs.end(), [&](const DrugResult& other) {
                    return other.found && SameNameIgnoringCase(other.name, interaction.partner);
                })) << "partner " << Quoted(interaction.partner) << " was not asked for";
        }
    }

    ReturnCounter requester_;
};

TEST_F(DrugListFuzz, Seeds)
{
    RunSeeds("DrugListFuzz", 200, [&](uint64_t seed) {
        Random random(seed);
        const std::vector<uint8_t> value = DrugListMutant(random);
        constexpr DWORD kTypes[] = {REG_MULTI_SZ, REG_MULTI_SZ, REG_BINARY, REG_SZ};
        Run(value, kTypes[random.Below(std::size(kTypes))]);
    });
}

// A name holding a line feed would break the file's lines: it gets no
// element, and the names around it are answered.
TEST_F(DrugListFuzz, ANameHoldingALineFeedIsLeftOut)
{
    const std::wstring list(L"Aspirin\0Aspi\nrin\0Warfarin\0\0", 28);
    const std::vector<uint8_t> file = Request(list.data(), list.size() * sizeof(wchar_t), REG_MULTI_SZ);
    std::vector<DrugResult> drugs;
    std::string error;
    ASSERT_TRUE(ParseResults(file, drugs, error)) << error;
    ASSERT_EQ(drugs.size(), 2u);
    EXPECT_EQ(drugs[0].name, L"Aspirin");
    EXPECT_EQ(drugs[1].name, L"Warfarin");
    EXPECT_TRUE(drugs[0].found && drugs[1].found);
    EXPECT_TRUE(ResultsAnswerNames(drugs, {L"Aspirin", L"Aspi\nrin", L"Warfarin"}, error)) << error;
}

// --- "SavedItemArray" ----------------------------------------------------

constexpr size_t kSavedCountSize = sizeof(uint32_t);
constexpr size_t kSavedEntrySize = 2 * kCodeSize;
constexpr uint32_t kMostRestored = 5;

// A remembered selection of demonstration items (now and then a code no item
// has), damaged, or random bytes.
std::vector<uint8_t> SavedItemArrayMutant(Random& random)
{
    if (random.OneIn(8))
        return RandomBytes(random, 120);
    const uint32_t entries = static_cast<uint32_t>(random.Below(8));
    std::vector<uint8_t> value(kSavedCountSize + entries * kSavedEntrySize);
    SetWord(value, 0, entries);
    for (uint32_t entry = 0; entry < entries; ++entry) {
        uint8_t* code = value.data() + kSavedCountSize + entry * kSavedEntrySize;
        const ItemRecord* record = TestDatabase().view.ItemRecordAt(static_cast<uint32_t>(random.Below(TestDatabase().view.ItemCount())));
        std::memcpy(code, record->code, kCodeSize);
        std::memcpy(code + kCodeSize, record->genericCode, kCodeSize);
        if (random.OneIn(4))
            code[random.Below(kCodeSize)] ^= 0x20;
    }
    switch (random.Below(5)) {
    case 0:
        FlipBits(value, random, 6);
        break;
    case 1: {
        constexpr uint32_t kCounts[] = {0, 1, kMostRestored, kMostRestored + 1, 0x80000000, 0xFFFFFFFF};
        SetWord(value, 0, kCounts[random.Below(std::size(kCounts))]);
        break;
    }
    case 2:
        value.resize(static_cast<size_t>(random.Below(value.size() + 1)));
        break;
    case 3: {
        const std::vector<uint8_t> after = RandomBytes(random, 20);
        value.insert(value.end(), after.begin(), after.end());
        break;
    }
    default:
        break;
    }
    return value;
}

using Code = std::array<uint8_t, kCodeSize>;

Code CodeAt(const uint8_t* bytes)
{
    Code code;
    std::memcpy(code.data(), bytes, kCodeSize);
    return code;
}

// The selection a value stands for, as its format says: the first whole
// entries, at most as many as the count and kMostRestored; each the item of
// its code, else of its generic code, else none.
std::vector<uint32_t> RememberedItems(const std::vector<uint8_t>& value, DWORD type)
{
    std::map<Code, uint32_t> items;
    for (const CodeIndexEntry& entry : TestDatabase().view.CodeIndex())
        items.emplace(CodeAt(entry.code), entry.itemNumber);
    if (type != REG_BINARY || value.size() < kSavedCountSize)
        return {};
    SelectionSet selection;
    const uint64_t whole = (value.size() - kSavedCountSize) / kSavedEntrySize;
    const uint64_t restored = std::min<uint64_t>({WordAt(value, 0), kMostRestored, whole});
    for (uint64_t entry = 0; entry < restored; ++entry) {
        const uint8_t* code = value.data() + kSavedCountSize + entry * kSavedEntrySize;
        auto found = items.find(CodeAt(code));
        if (found == items.end())
            found = items.find(CodeAt(code + kCodeSize));
        if (found != items.end())
            selection.Add(found->second);
    }
    return {selection.begin(), selection.end()};
}

using SavedItemArrayFuzz = DemoDatabaseOpen;

TEST_F(SavedItemArrayFuzz, Seeds)
{
    RunSeeds("SavedItemArrayFuzz", 300, [](uint64_t seed) {
        Random random(seed);
        const std::vector<uint8_t> value = SavedItemArrayMutant(random);
        constexpr DWORD kTypes[] = {REG_BINARY, REG_BINARY, REG_BINARY, REG_BINARY, REG_BINARY, REG_SZ, REG_DWORD};
        const DWORD type = kTypes[random.Below(std::size(kTypes))];
        StoreProgramValue(kSavedItemArrayValue, type, value.data(), value.size());
        TestProgram().selection.Clear();
        RestoreRememberedSelection(TestProgram());
        const SelectionSet& restored = TestProgram().selection;
        EXPECT_EQ(std::vector<uint32_t>(restored.begin(), restored.end()), RememberedItems(value, type));
        TestProgram().selection.Clear();
    });
}

// --- WM_COPYDATA ---------------------------------------------------------

// The program's main window, made in the test's own process.
class CopyDataFuzz : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(RegisterMainWindowClass(GetModuleHandleW(nullptr))); }

    CopyDataFuzz()
    {
        main_ = CreateTestMainWindow();
    }
    ~CopyDataFuzz() override
    {
        TestProgram().mainWindow = nullptr;
        DestroyWindow(main_);
        SipShowIM(SIPF_DOCKED);
    }

    void SetUp() override { ASSERT_NE(main_, nullptr); }

    ProgramValues values_;
    HWND main_ = nullptr;
};

// A text as a second start sends it, around the longest kept, damaged, or random bytes.
std::vector<uint8_t> CopyDataMutant(Random& random)
{
    if (random.OneIn(6))
        return RandomBytes(random, 3000);
    const uint64_t length = random.OneIn(3) ? kCopyDataTextLimit - 2 + random.Below(5) : random.Below(40);
    std::wstring text(static_cast<size_t>(length), L'\0');
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(L'a' + random.Below(26));
    if (!text.empty() && random.OneIn(4))
        text[static_cast<size_t>(random.Below(text.size()))] = L'\0';
    if (!random.OneIn(4))
        text.append(1, L'\0');
    std::vector<uint8_t> bytes = BytesOf(text);
    if (random.OneIn(3))
        bytes.resize(static_cast<size_t>(random.Below(bytes.size() + 1)));
    if (random.OneIn(4))
        FlipBits(bytes, random, 4);
    return bytes;
}

// The search text a block stands for: whole characters up to the first NUL, at most kCopyDataTextLimit.
std::wstring SearchTextOf(std::span<const uint8_t> block)
{
    const std::wstring characters = CharactersOf(block);
    return characters.substr(0, std::min(characters.find(L'\0'), kCopyDataTextLimit));
}

TEST_F(CopyDataFuzz, Seeds)
{
    RunSeeds("CopyDataFuzz", 200, [&](uint64_t seed) {
        Random random(seed);
        const std::vector<uint8_t> block = CopyDataMutant(random);
        const GuardedBytes guarded(block);
        const bool withData = !random.OneIn(16);
        COPYDATASTRUCT data = {static_cast<ULONG_PTR>(random.Next()), static_cast<DWORD>(block.size()),
                               withData ? const_cast<uint8_t*>(guarded.Bytes().data()) : nullptr};
        SendMessageW(main_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        EXPECT_EQ(ReadProgramString(kSearchStringValue), withData ? SearchTextOf(block) : L"");
    });
}

TEST_F(CopyDataFuzz, NoBlockAtAllGivesAnEmptySearchText)
{
    StoreProgramValue(kSearchStringValue, REG_SZ, L"warfarin", sizeof L"warfarin");
    SendMessageW(main_, WM_COPYDATA, 0, 0);
    EXPECT_EQ(ReadProgramString(kSearchStringValue), L"");
}

// --- Menu bar resources --------------------------------------------------

constexpr UINT kMenuBarIds[] = {IDR_SELECTIONS_MENU, IDR_INDEX_MENU, IDR_LOOKUP_MENU, IDR_MONO_MENU,
                                IDR_ANALYSIS_MENU};

std::vector<uint8_t> MenuBarBytes(UINT id)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_MENUBAR_NAME);
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    return bytes ? std::vector<uint8_t>(bytes, bytes + SizeofResource(nullptr, found)) : std::vector<uint8_t>();
}

// One of the program's bars, damaged, or random words.
std::vector<uint8_t> MenuBarMutant(Random& random)
{
    if (random.OneIn(8)) {
        std::vector<uint8_t> bytes = RandomBytes(random, 80);
        if (bytes.size() >= 2 && random.OneIn(2)) {
            bytes[0] = MENUBAR_VERSION;
            bytes[1] = 0;
        }
        return bytes;
    }
    std::vector<uint8_t> bytes = MenuBarBytes(kMenuBarIds[random.Below(std::size(kMenuBarIds))]);
    switch (random.Below(4)) {
    case 0:
        FlipBits(bytes, random, 4);
        break;
    case 1: {
        constexpr uint16_t kWords[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFF};
        const uint16_t word = random.OneIn(4) ? static_cast<uint16_t>(random.Next()) : kWords[random.Below(6)];
        std::memcpy(bytes.data() + random.Below(bytes.size() / 2) * 2, &word, sizeof word);
        break;
    }
    case 2:
        bytes.resize(static_cast<size_t>(random.Below(bytes.size() + 1)));
        break;
    default: {
        const std::vector<uint8_t> after = RandomBytes(random, 30);
        bytes.insert(bytes.end(), after.begin(), after.end());
        break;
    }
    }
    return bytes;
}

// The bar as its format describes it: the version, the menu, the count, six words a button.
std::optional<MenuBarResource> DescribedBar(std::span<const uint8_t> bytes)
{
    const size_t words = bytes.size() / sizeof(uint16_t);
    auto word = [&](size_t n) {
        uint16_t value = 0;
        std::memcpy(&value, bytes.data() + n * sizeof value, sizeof value);
        return value;
    };
    if (words < 3 || word(0) != MENUBAR_VERSION || words < 3 + 6 * size_t{word(2)})
        return std::nullopt;
    MenuBarResource bar;
    bar.menu = word(1);
    for (size_t button = 0; button < word(2); ++button) {
        const size_t at = 3 + 6 * button;
        bar.buttons.push_back({word(at), word(at + 1), word(at + 2), word(at + 3), word(at + 4), word(at + 5)});
    }
    return bar;
}

TEST(MenuBarFuzz, Seeds)
{
    for (const UINT id : kMenuBarIds)
        ASSERT_FALSE(MenuBarBytes(id).empty()) << "menu bar " << id;
    RunSeeds("MenuBarFuzz", 1000, [](uint64_t seed) {
        Random random(seed);
        const std::vector<uint8_t> bytes = MenuBarMutant(random);
        const GuardedBytes guarded(bytes);
        const std::optional<MenuBarResource> read = ReadMenuBarResource(guarded.Bytes());
        const std::optional<MenuBarResource> described = DescribedBar(bytes);
        ASSERT_EQ(read.has_value(), described.has_value());
        if (read) {
            EXPECT_EQ(read->menu, described->menu);
            EXPECT_EQ(read->buttons, described->buttons);
        }
    });
}

}  // namespace
