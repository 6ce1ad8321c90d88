// interact-screen: screens many medication lists at once for interacting
// pairs and drugs named twice, on as many threads as asked. Lists are read
// in batches; each batch is shared out to the threads in equal runs, and
// their outputs are written in input order while the next batch is read.
#include "protocol/RiskScale.h"
#include "protocol/Version.h"
#include "tools/dbwriter/DatabaseWriter.h"
#include "tools/interact-screen/ListReader.h"
#include "tools/interact-screen/Screening.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
// Windows spells both functions with a leading underscore. Run uses them to learn whether stderr
// is a terminal before it lets the progress line be drawn.
#define ISATTY _isatty
#define FILENO _fileno
#else
#include <unistd.h>
#define ISATTY isatty
#define FILENO fileno
#endif

namespace {

// Goes to standard output for --help, and to stderr after an unknown option, a missing value or a
// wrong number of operands. A bad value gets a message of its own without this text.
constexpr char kUsage[] =
    "usage: interact-screen DATABASE.orv LISTS [-o OUT] [--format jsonl|csv] [--threads N]\n"
    "                       [--minimum-rating X|D|C|B|A] [--strict] [--quiet] [--first-line N]\n"
    "       interact-screen --help | --version\n"
    "\n"
    "Screens every medication list of LISTS for interacting pairs and drugs named twice.\n"
    "LISTS is a CSV table whose header has the columns id and drugs (names separated by ';'),\n"
    "or JSON lines {\"id\": ..., \"drugs\": [...]}; - reads standard input.\n"
    "  -o OUT                the output file (written beside it, then renamed); else standard output\n"
    "  --format jsonl|csv    one JSON line per list (the default), or one CSV row per pair\n"
    "                        in OUT and the names not found in OUT.not-found.csv (needs -o)\n"
    "  --threads N           lists screened at once (default: the processors)\n"
    "  --minimum-rating R    only pairs rated R or more severe (the unlettered code always)\n"
    "  --strict              end at the first malformed line, with exit 1 and no output file\n"
    "  --quiet               no progress and no summary\n"
    "  --first-line N        LISTS starts at line N of a larger file (for messages)\n"
    "Exit: 0 done (malformed lines reported and skipped), 1 a malformed line with --strict,\n"
    "2 an error: a bad command line, a database that cannot be read or is damaged,\n"
    "lists that cannot be read, an output that cannot be written.\n";

// Size of one read, 262,144 bytes. A chunk can hold more, because it starts with the bytes the
// previous chunk left over and grows by further reads until it has a complete record.
constexpr size_t kChunkBytes = 256 << 10;
// Bounds what an unfinished record may take in memory, 16,777,216 bytes. It is tested after a read
// that completed no record, so a record slightly longer still passes if its end arrives with that
// same read.
constexpr size_t kLongestRecord = 16 << 20;

struct Options {
    std::string database;
    std::string lists;
    std::string output;
    ScreenFormat format = ScreenFormat::JsonLines;
    // 0 stands for not given; ReadOptions replaces it before Run starts the threads, so Run sees 1
    // to 256.
    unsigned threads = 0;
    uint32_t minimumRisk = kHighestRiskCode;
    bool strict = false;
    bool quiet = false;
    uint64_t firstLine = 1;
};

// Messages go to stderr, which keeps them out of results written to standard output.
void Say(const std::string& text)
{
    std::fprintf(stderr, "interact-screen: %s\n", text.c_str());
}

// Hands back exit code 2, so that an error path is a single return. In ReadOptions the number
// fills the optional, which makes Run end with it.
int Fail(const std::string& text)
{
    Say(text);
    return 2;
}

// Goes through a u8string so that the library converts from UTF-8. On Windows a plain narrow
// string would be read in the active code page, and names outside it would come out wrong.
std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Both modes are binary, so Windows translates no line ends. path.c_str() is a wide string there,
// which is why it needs _wfopen.
FILE* OpenFile(const std::filesystem::path& path, bool write)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

bool ParseNumber(const std::string& text, uint64_t low, uint64_t high, uint64_t& value)
{
    // Signs, spaces and an empty text are refused before stoull, which would accept the first two
    // and throw on the last. Twelve digits reach at most 999,999,999,999, so the conversion cannot
    // overflow.
    if (text.empty() || text.size() > 12 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoull(text);
    return value >= low && value <= high;
}

// The options, or an exit code: 0 after --help or --version, 2 for a bad command line.
std::optional<int> ReadOptions(const std::vector<std::string>& arguments, Options& options)
{
    // Collected apart from the options, so these may stand before, between or after the two
    // operands. A repeated option keeps its last value.
    std::vector<std::string> operands;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("interact-screen %s\n", kProgramVersion);
            return 0;
        }
        if (argument == "--strict") {
            options.strict = true;
            continue;
        }
        if (argument == "--quiet") {
            options.quiet = true;
            continue;
        }
        const bool takesValue = argument == "-o" || argument == "--format" || argument == "--threads" ||
                                argument == "--minimum-rating" || argument == "--first-line";
        if (!takesValue) {
            // A lone - is an operand, not an option: as LISTS it means standard input.
            if (argument.size() > 1 && argument[0] == '-')
                return Fail("unknown option " + argument + "\n" + kUsage);
            operands.push_back(argument);
            continue;
        }
        if (i + 1 >= arguments.size())
            return Fail(argument + " needs a value\n" + kUsage);
        // Steps over the value, so the loop does not look at it again. It is taken as it stands,
        // even when it begins with a dash.
        const std::string& value = arguments[++i];
        uint64_t number = 0;
        if (argument == "-o") {
            options.output = value;
        } else if (argument == "--format") {
            if (value != "jsonl" && value != "csv")
                return Fail("--format is jsonl or csv, not " + value);
            options.format = value == "csv" ? ScreenFormat::Csv : ScreenFormat::JsonLines;
        } else if (argument == "--threads") {
            if (!ParseNumber(value, 1, 256, number))
                return Fail("--threads needs a number from 1 to 256, not " + value);
            options.threads = static_cast<unsigned>(number);
        } else if (argument == "--first-line") {
            if (!ParseNumber(value, 1, uint64_t{1} << 40, number))
                return Fail("--first-line needs a line number, not " + value);
            options.firstLine = number;
        } else {
            uint32_t risk = 0;
            // Clearing bit 0x20 turns a lower-case letter into its capital: x is 0x78 and becomes
            // 0x58, X. A value that is not exactly one character becomes 0.
            const char letter = value.size() == 1 ? static_cast<char>(value[0] & ~0x20) : 0;
            if (!RiskOfLetter(letter, risk))
                return Fail("--minimum-rating is one of X, D, C, B, A, not " + value);
            options.minimumRisk = risk;
        }
    }
    if (operands.size() != 2)
        return Fail(std::string(operands.size() < 2 ? "DATABASE and LISTS are needed" : "one DATABASE and one LISTS") +
                    "\n" + kUsage);
    options.database = operands[0];
    options.lists = operands[1];
    // CSV output makes two files, and the second takes its name from OUT, so standard output
    // cannot serve.
    if (options.format == ScreenFormat::Csv && options.output.empty())
        return Fail("--format csv needs -o OUT");
    // hardware_concurrency may return 0 when the number is not known; the clamp then gives one
    // thread.
    if (options.threads == 0)
        options.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 256u);
    return std::nullopt;
}

// Reads the whole file into bytes and has it checked, so Run builds its DatabaseView only on bytes
// in which CheckDatabase found no fault. Of several faults the first is reported.
bool ReadDatabase(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* file = OpenFile(PathOf(path), false);
    if (!file) {
        error = "cannot open the database " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t block[1 << 16];
    size_t read = 0;
    while ((read = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + read);
    // fread returns 0 at the end of the file and on an error alike. ferror tells them apart and
    // has to be asked before the stream is closed.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        error = "cannot read the database " + path;
        return false;
    }
    const std::vector<std::string> faults = CheckDatabase(bytes);
    if (!faults.empty()) {
        error = "the database " + path + " is damaged: " + faults.front();
        return false;
    }
    return true;
}

// An output file written beside its place and moved there when complete.
class OutputFile {
public:
    OutputFile() = default;
    // Covers the returns of Run that come before Finish: the temporary file is removed, and a file
    // already at the destination stays as it was.
    ~OutputFile() { Discard(); }
    // Two copies would close the same stream and remove the same temporary file.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, std::string& error)
    {
        path_ = PathOf(path);
        // The temporary name is the destination with a suffix, so both lie in one directory and
        // the later rename need not move data between file systems. The clock count makes it
        // unlikely that two runs pick the same name.
        temporary_ = path_;
        temporary_ += ".screening-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                      ".tmp";
        file_ = OpenFile(temporary_, true);
        if (!file_) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        // Has to come before the first write to the stream; a 1 MiB buffer then gathers the
        // output.
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return true;
    }
    FILE* Stream() const { return file_; }
    bool Finish(std::string& error)
    {
        // Flushing and closing are tested one after the other, not in one condition, so the stream
        // is closed even when the flush failed. A full disk may show itself at either step.
        const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        std::error_code failure;
        // The destination is touched here for the first time, once all bytes are written. rename
        // puts the new file in the place of an existing one.
        if (written && closed)
            std::filesystem::rename(temporary_, path_, failure);
        if (!written || !closed || failure) {
            error = "cannot write " + Utf8(path_) + (failure ? ": " + failure.message() : "");
            std::filesystem::remove(temporary_, failure);
            return false;
        }
        // An empty name tells Discard that nothing is left to remove; otherwise the destructor
        // would go looking for the file just moved.
        temporary_.clear();
        return true;
    }
    // May be called again or after Finish, since it resets both members. The stream is closed
    // first because Windows normally refuses to remove an open file.
    void Discard()
    {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
        std::error_code ignored;
        if (!temporary_.empty())
            std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }

private:
    static std::string Utf8(const std::filesystem::path& path)
    {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    FILE* file_ = nullptr;
};

// What one thread made of its run of a batch.
struct WorkerResult {
    std::string out;
    std::string notFoundOut;
    ScreenCounts counts;
    std::vector<std::pair<uint64_t, std::string>> malformed;  // line, reason
};

// A piece of the input: its records, and what screening them gave.
struct Chunk {
    std::string bytes;
    std::vector<RawRecord> records;
    size_t consumed = 0;  // bytes up to the end of the last complete record
    uint64_t start = 0;   // where bytes start in the input
    WorkerResult result;
    // Set under the mutex of ChunkLine once result is complete; the writing worker waits for it at
    // the head of the line. It is reset before the chunk is used again.
    bool screened = false;
};

// The chunks in flight, in input order, and what the threads share of them.
struct ChunkLine {
    // Once the workers run, the fields below change only under this lock. A worker lets go of it
    // while it screens or writes, which is what allows the others to go on.
    std::mutex mutex;
    // One condition serves workers waiting for a chunk and the reader waiting for room. That is
    // why the code uses notify_all: notify_one could wake a thread whose own condition does not
    // hold.
    std::condition_variable changed;
    std::deque<std::unique_ptr<Chunk>> chunks;  // read; being screened; screened, waiting to be written
    std::vector<std::unique_ptr<Chunk>> spare;   // written: their buffers serve again
    uint64_t firstNumber = 0;                    // the input-order number of chunks.front()
    uint64_t nextToScreen = 0;
    bool inputDone = false;
    bool writing = false;  // a worker is writing chunks out
    int status = 0;        // not 0: the run ends with it

    // Call with the mutex held. Numbers count chunks from the start of the input: with firstNumber
    // 5 and three chunks, the line holds 5, 6 and 7. If nextToScreen is 7, chunks[2] is still to
    // be taken; if it is 8, nothing is.
    bool Unscreened() const { return nextToScreen < firstNumber + chunks.size(); }
};

class ListInput {
public:
    bool Open(const std::string& path, std::string& error)
    {
        path_ = path;
        if (path == "-") {
#ifdef _WIN32
            // In text mode Windows would turn CR LF into LF and take a Ctrl-Z byte for the end of
            // the input.
            _setmode(_fileno(stdin), _O_BINARY);
#endif
            file_ = stdin;
            return true;
        }
        file_ = OpenFile(PathOf(path), false);
        if (!file_) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        // The size serves the progress bar alone, so failing to get it is no error. With 0, as for
        // standard input, Progress shows counts without a bar.
        std::error_code failure;
        const uintmax_t size = std::filesystem::file_size(PathOf(path), failure);
        size_ = failure ? 0 : size;
        return true;
    }
    ~ListInput()
    {
        if (file_ && file_ != stdin)
            std::fclose(file_);
    }

    // Appends the next piece to bytes; false at the end or on an error (Failed()).
    bool ReadMore(std::string& bytes)
    {
        if (ended_)
            return false;
        const size_t before = bytes.size();
        bytes.resize(before + kChunkBytes);
        const size_t read = std::fread(bytes.data() + before, 1, kChunkBytes, file_);
        bytes.resize(before + read);
        // fread returns a short count only at the end or on an error, so the next call can answer
        // without reading. This call still returns true if it got some bytes, which means Ended()
        // can be true while bytes wait to be split.
        if (read < kChunkBytes) {
            ended_ = true;
            failed_ = std::ferror(file_);
        }
        return read > 0;
    }
    bool Ended() const { return ended_; }
    bool Failed() const { return failed_; }
    uint64_t Size() const { return size_; }

private:
    std::string path_;
    FILE* file_ = nullptr;
    uint64_t size_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// A status line on stderr, redrawn in place by a carriage return. It has no lock of its own:
// deliver is its user while the workers run, and one worker at a time delivers.
class Progress {
public:
    explicit Progress(bool shown) : shown_(shown), start_(std::chrono::steady_clock::now()) {}

    void Show(uint64_t lists, uint64_t bytesDone, uint64_t bytesInAll)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Limits drawing to about five times a second, however fast the chunks are finished.
        if (now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        char line[160];
        int length = std::snprintf(line, sizeof line, "\r%llu lists, %.0f lists/s", static_cast<unsigned long long>(lists),
                                   seconds > 0 ? lists / seconds : 0.0);
        if (bytesInAll > 0) {
            const double done = std::min(1.0, static_cast<double>(bytesDone) / bytesInAll);
            char bar[31];
            // One mark stands for a thirtieth of the input: at 0.5 done, 15 of the 30 places are
            // filled. The min above keeps the index within the bar.
            const int filled = static_cast<int>(done * 30);
            for (int i = 0; i < 30; ++i)
                bar[i] = i < filled ? '#' : '.';
            bar[30] = 0;
            length += std::snprintf(line + length, sizeof line - length, " [%s] %3.0f%%", bar, done * 100);
        }
        std::fputs(line, stderr);
        std::fflush(stderr);
        drawn_ = true;
    }
    void Clear()
    {
        // Returns to the first column and erases the line, so that a message does not run into the
        // remains of the progress text.
        if (drawn_)
            std::fputs("\r\x1b[K", stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

// Screens the records of one chunk into result without any lock, using a workspace that belongs to
// the calling thread. With strict it stops at the first malformed record, since deliver ends the
// run there and later output would be dropped.
void ScreenRun(ScreenWorkspace& workspace, ListFormat format, const CsvColumns& columns,
               ScreenFormat outputFormat, bool strict, const std::vector<RawRecord>& records, WorkerResult& result)
{
    // The result may come from a chunk used before. Clearing it here usually keeps the memory of
    // its strings for the new output.
    result.out.clear();
    result.notFoundOut.clear();
    result.counts = ScreenCounts();
    result.malformed.clear();
    MedicationList list;
    std::string error;
    for (const RawRecord& record : records) {
        if (!ParseListRecord(format, columns, record.text, list, error)) {
            ++result.counts.malformed;
            result.malformed.emplace_back(record.line, error);
            if (strict)
                return;
            continue;
        }
        workspace.Screen(list, outputFormat, result.out, result.notFoundOut, result.counts);
    }
}

// Empty output counts as written, so a chunk that gave nothing causes no call.
bool WriteAll(FILE* stream, const std::string& bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

// Returns the exit code. The calling thread sets everything up, then reads chunks while the
// workers screen and write them; after joining them it moves the output files into place. A return
// before that leaves the temporary files to the destructors of OutputFile.
int Run(const std::vector<std::string>& arguments)
{
    Options options;
    if (const std::optional<int> ended = ReadOptions(arguments, options))
        return *ended;

    std::vector<uint8_t> databaseBytes;
    std::string error;
    if (!ReadDatabase(options.database, databaseBytes, error))
        return Fail(error);
    const DatabaseView view(databaseBytes);
    const Screener screener(view, options.minimumRisk);

    ListInput input;
    if (!input.Open(options.lists, error))
        return Fail(error);

    OutputFile output;
    OutputFile notFoundOutput;
    FILE* out = stdout;
    FILE* notFoundOut = nullptr;
    if (!options.output.empty()) {
        if (!output.Open(options.output, error))
            return Fail(error);
        out = output.Stream();
        if (options.format == ScreenFormat::Csv) {
            if (!notFoundOutput.Open(options.output + ".not-found.csv", error))
                return Fail(error);
            notFoundOut = notFoundOutput.Stream();
        }
    } else {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        // Must come before anything is written to standard output; ReadOptions prints there only
        // when it ends the run.
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    }
    if (options.format == ScreenFormat::Csv &&
        (!WriteAll(out, kPairsCsvHeader) || !WriteAll(notFoundOut, kNotFoundCsvHeader)))
        return Fail("cannot write " + options.output);

    const unsigned threads = options.threads;
    // Each thread gets a workspace of its own, so screening needs no lock; the workspaces are
    // built from one const Screener.
    std::vector<std::unique_ptr<ScreenWorkspace>> workspaces;
    for (unsigned t = 0; t < threads; ++t)
        workspaces.push_back(std::make_unique<ScreenWorkspace>(screener));
    // Drawn only on a terminal, so a stderr sent to a file gets no carriage returns.
    Progress progress(!options.quiet && ISATTY(FILENO(stderr)));
    ScreenCounts total;

    // Reads the records of the next chunk: the bytes the last one left after
    // its last complete record (carry), then more of the input.
    std::optional<ListFormat> format;
    std::optional<ListSplitter> splitter;
    CsvColumns columns;
    bool headerRead = false;
    std::string carry;
    uint64_t carryStart = 0;
    auto readChunk = [&](Chunk& chunk) -> bool {
        // Gives the chunk the leftover bytes without copying them, and leaves its old buffer to
        // carry for the next leftover.
        chunk.bytes.swap(carry);
        carry.clear();
        chunk.records.clear();
        chunk.start = carryStart;
        size_t from = 0;
        for (;;) {
            const bool more = input.ReadMore(chunk.bytes);
            if (input.Failed()) {
                error = "cannot read " + options.lists;
                return false;
            }
            // Decided once, from the first piece of the input, and kept for the rest. The splitter
            // is made here too and lives through all chunks, as it counts the lines for the
            // messages.
            if (!format) {
                format = DetectListFormat(chunk.bytes);
                splitter.emplace(*format, options.firstLine);
            }
            // Goes on from the end of the last complete record. When there is no more input, the
            // third argument says so, and the last record need not have a line end.
            from = splitter->Split(chunk.bytes, from, !more, chunk.records);
            chunk.consumed = from;
            if (!chunk.records.empty() || !more)
                break;
            // Reached only when no record was completed. With nothing carried over, 64 full reads
            // make exactly 16 MiB and are still allowed; the 65th ends the run instead of letting
            // an open quote draw in the whole input.
            if (chunk.bytes.size() - from > kLongestRecord) {
                error = "a record longer than 16 MiB at line " + std::to_string(splitter->NextLine()) +
                        " of " + options.lists + ": is a quote left open?";
                return false;
            }
        }
        carry.assign(chunk.bytes, chunk.consumed);
        carryStart = chunk.start + chunk.consumed;
        // The first record of a CSV input names the columns and is taken off, so it is not
        // screened as a list. A chunk left without records still passes through the line like the
        // others.
        if (*format == ListFormat::Csv && !headerRead && !chunk.records.empty()) {
            const RawRecord header = chunk.records.front();
            if (!ReadCsvHeader(header.text, columns, error)) {
                error = options.lists + ": line " + std::to_string(header.line) + ": " + error;
                return false;
            }
            chunk.records.erase(chunk.records.begin());
            headerRead = true;
        }
        return true;
    };

    // Delivers a chunk's result in input order: its messages, its counts, its output.
    const auto deliver = [&](const Chunk& chunk) -> int {
        // Run by one worker at a time, without the mutex; the writing flag is what protects total,
        // progress and the output streams. Because chunks arrive in input order, the line reported
        // under strict is the first malformed one of the input.
        const WorkerResult& result = chunk.result;
        for (const auto& [line, reason] : result.malformed) {
            progress.Clear();
            Say("line " + std::to_string(line) + ": " + reason);
            if (options.strict)
                return 1;  // the output files, unfinished, are removed
        }
        total += result.counts;
        if (!WriteAll(out, result.out) || (notFoundOut && !WriteAll(notFoundOut, result.notFoundOut))) {
            Say("cannot write " + (options.output.empty() ? std::string("the output") : options.output));
            return 2;
        }
        progress.Show(total.lists, chunk.start + chunk.consumed, input.Size());
        return 0;
    };

    // Read before the threads start, because this chunk settles the format and, for CSV, the
    // columns. The workers read both without a lock, and later chunks change neither.
    auto first = std::make_unique<Chunk>();
    if (!readChunk(*first))
        return Fail(error);
    if (*format == ListFormat::Csv && !headerRead)
        return Fail(options.lists + " has no header line");

    // This thread reads chunks; each worker takes the next chunk read,
    // screens it, and then, if no other worker is writing, writes every
    // chunk screened at the head of the line, in input order. A bounded
    // number of chunks is in flight.
    ChunkLine line;
    line.chunks.push_back(std::move(first));
    // The end of the file alone is not enough: a last record without a line end may still be in
    // carry, and one more call of readChunk has to bring it out.
    line.inputDone = input.Ended() && carry.empty();
    // Leaves each thread a chunk to screen and another waiting, and two more besides: 4 threads
    // give 10. When the line is full the reader waits, which bounds the memory if writing is slow.
    const size_t mostInFlight = 2 * threads + 2;
    const auto work = [&](ScreenWorkspace& workspace) {
        std::unique_lock lock(line.mutex);
        for (;;) {
            line.changed.wait(lock, [&] { return line.status != 0 || line.Unscreened() || line.inputDone; });
            if (line.status != 0 || !line.Unscreened())
                return;
            // The reference stays good without the lock: the deque holds pointers, and a chunk is
            // not taken out before it is marked screened. Raising nextToScreen under the lock
            // keeps two workers from taking the same chunk.
            Chunk& chunk = *line.chunks[line.nextToScreen++ - line.firstNumber];
            lock.unlock();
            ScreenRun(workspace, *format, columns, options.format, options.strict, chunk.records, chunk.result);
            lock.lock();
            chunk.screened = true;
            // The writing worker looks at the head again under the lock before it stops, so a
            // chunk marked screened just now is not left behind.
            if (line.writing)
                continue;
            line.writing = true;
            // Only the head may be written. If chunk 4 is ready before chunk 3, it waits, and the
            // worker that finishes 3 or is then writing delivers both.
            while (line.status == 0 && !line.chunks.empty() && line.chunks.front()->screened) {
                std::unique_ptr<Chunk> done = std::move(line.chunks.front());
                line.chunks.pop_front();
                // Goes with pop_front under the same lock, so that nextToScreen minus firstNumber
                // still points at the right chunk.
                ++line.firstNumber;
                lock.unlock();
                const int status = deliver(*done);
                lock.lock();
                line.status = status;
                done->screened = false;
                line.spare.push_back(std::move(done));
                line.changed.notify_all();
            }
            line.writing = false;
            line.changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(work, std::ref(*workspaces[t]));
    // Read without the lock, which works because this thread alone sets inputDone once the workers
    // run.
    while (!line.inputDone) {
        std::unique_ptr<Chunk> chunk;
        {
            std::lock_guard lock(line.mutex);
            if (!line.spare.empty()) {
                chunk = std::move(line.spare.back());
                line.spare.pop_back();
            }
        }
        if (!chunk)
            chunk = std::make_unique<Chunk>();
        // Done outside the lock, so the workers go on while this thread waits for the input.
        const bool read = readChunk(*chunk);
        std::unique_lock lock(line.mutex);
        if (!read) {
            line.status = 2;
            line.changed.notify_all();
            break;
        }
        line.changed.wait(lock, [&] { return line.status != 0 || line.chunks.size() < mostInFlight; });
        if (line.status != 0)
            break;
        line.chunks.push_back(std::move(chunk));
        line.inputDone = input.Ended() && carry.empty();
        line.changed.notify_all();
    }
    // A worker returns when the run has a status or when the input is done and no chunk is left to
    // take; one that is writing first empties the head of the line.
    for (std::thread& worker : workers)
        worker.join();
    if (line.status != 0) {
        // Holds a message when reading failed. deliver has already reported its own failures, so
        // the text is empty then.
        if (!error.empty())
            Say(error);
        return line.status;
    }
    progress.Clear();

    if (options.output.empty()) {
        // Output may still sit in the 1 MiB buffer, so a failed write can come to light as late as
        // here.
        if (std::fflush(stdout) != 0)
            return Fail("cannot write the output");
    } else if ((notFoundOut && !notFoundOutput.Finish(error)) || !output.Finish(error)) {
        return Fail(error);
    }
    if (!options.quiet)
        Say(std::to_string(total.lists) + " lists, " + std::to_string(total.pairs) + " pairs, " +
            std::to_string(total.notFound) + " names not found, " + std::to_string(total.malformed) +
            " malformed lines");
    return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // With length -1 the size counts the closing zero: -o gives 3, and the string gets 2
        // characters. A failed conversion gives 0 and leaves an empty argument.
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(size > 0 ? size - 1 : 0, '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, argument.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(argument));
    }
    return Run(arguments);
}
#else
int main(int argc, char** argv)
{
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
