// Prints how fast interact-screen screens 1,000,000 lists of 8 names on the
// 50,000-item synthetic database, with 1 and 2 threads, beside the I/O floor
// measured in the same run: reading the same input and writing as many
// output bytes, in the same pieces, to the same disk. Then the Windows build
// under Wine beside the native build for 100,000 lists, when given.
//   screen_bench [--lists N] [--wine-tool interact-screen.exe]
// The lists are a seeded mix: 70 % of names from 400 common items, 28 % from
// all items, 2 % names the database lacks, some in other letter case.
#include "database/DatabaseView.h"
#include "protocol/Windows1252.h"
#include "tools/dbwriter/DatabaseWriter.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Random {
    uint64_t state;
    uint32_t Below(uint32_t n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % n);
    }
};

void WriteFile(const fs::path& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "screen_bench: cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

// CSV lists: an id, then 8 names separated by ';'.
std::string MakeLists(const std::vector<std::string>& names, uint64_t count, uint64_t seed)
{
    Random random{seed};
    std::vector<uint32_t> common;
    for (int i = 0; i < 400; ++i)
        common.push_back(random.Below(static_cast<uint32_t>(names.size())));
    std::string out = "id,drugs\n";
    for (uint64_t list = 0; list < count; ++list) {
        out += "P";
        out += std::to_string(list);
        out += ',';
        for (int n = 0; n < 8; ++n) {
            if (n)
                out += ';';
            const uint32_t pick = random.Below(100);
            if (pick < 2) {
                out += "Unlisted drug " + std::to_string(random.Below(1000));
                continue;
            }
            std::string name = names[pick < 72 ? common[random.Below(400)] : random.Below(static_cast<uint32_t>(names.size()))];
            if (random.Below(10) == 0)
                for (char& c : name)
                    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c >= 'a' && c <= 'z' ? c - 32 : c);
            out += name;
        }
        out += '\n';
    }
    return out;
}

// Runs the command; its wall time in seconds, or stops the benchmark when it fails.
double Run(const std::string& command)
{
    const double start = Now();
    const int status = std::system(command.c_str());
    const double seconds = Now() - start;
    if (status != 0) {
        std::fprintf(stderr, "screen_bench: failed (%d): %s\n", status, command.c_str());
        std::exit(2);
    }
    return seconds;
}

// The I/O floor: the input read and as many output bytes written, in pieces
// of 1 MiB as the tool reads and writes them.
double IoFloor(const fs::path& input, const std::vector<char>& piece, uint64_t outputBytes, const fs::path& scratch)
{
    const double start = Now();
    const int in = open(input.c_str(), O_RDONLY);
    std::vector<char> buffer(1 << 20);
    while (read(in, buffer.data(), buffer.size()) > 0) {
    }
    close(in);
    const int out = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (uint64_t left = outputBytes; left > 0;) {
        const size_t size = left < piece.size() ? left : piece.size();
        if (write(out, piece.data(), size) != static_cast<ssize_t>(size))
            break;
        left -= size;
    }
    close(out);
    const double seconds = Now() - start;
    fs::remove(scratch);
    return seconds;
}

// A file's FNV-1a hash and its first MiB, read in pieces of 1 MiB.
struct FileDigest {
    uint64_t hash = 14695981039346656037ull;
    uint64_t size = 0;
    std::vector<char> start;

    bool operator==(const FileDigest& other) const { return hash == other.hash && size == other.size; }
};

FileDigest Digest(const fs::path& path)
{
    FileDigest digest;
    FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<char> piece(1 << 20);
    size_t got = 0;
    while (file && (got = std::fread(piece.data(), 1, piece.size(), file)) > 0) {
        if (digest.start.empty())
            digest.start.assign(piece.begin(), piece.begin() + static_cast<ptrdiff_t>(got));
        for (size_t i = 0; i < got; ++i)
            digest.hash = (digest.hash ^ static_cast<uint8_t>(piece[i])) * 1099511628211ull;
        digest.size += got;
    }
    if (file)
        std::fclose(file);
    digest.start.resize(1 << 20);
    return digest;
}

std::string Quoted(const fs::path& path)
{
    std::string quoted(1, '\'');
    quoted.append(path.string()).push_back('\'');
    return quoted;
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t lists = 1000000;
    std::string wineTool;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lists") == 0)
            lists = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--wine-tool") == 0)
            wineTool = argv[i + 1];
    }
    const fs::path work = fs::absolute("bench-screen");
    fs::create_directories(work);
    const fs::path database = work / "synthetic.orv";
    std::vector<uint8_t> file;
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(SynthParameters()), file, error)) {
        std::fprintf(stderr, "screen_bench: %s\n", error.c_str());
        return 2;
    }
    WriteFile(database, std::string(file.begin(), file.end()));
    const DatabaseView view(file);
    std::vector<std::string> names;
    for (uint32_t item = 0; item < view.ItemCount(); ++item)
        names.push_back(Windows1252ToUtf8(view.ItemNameBytes(item)));

    const fs::path input = work / "lists.csv";
    WriteFile(input, MakeLists(names, lists, 42));
    const std::string tool = Quoted(fs::path(INTERACT_SCREEN_PATH));
    std::printf("interact-screen, %llu lists of 8 names, 50,000-item synthetic database (%.1f MB of lists)\n",
                static_cast<unsigned long long>(lists), fs::file_size(input) / 1e6);

    // Each run, and the floor, writes into a page cache that holds no other
    // large file: each output is digested and removed before the next.
    double seconds[3] = {};
    FileDigest digests[3];
    for (const int threads : {1, 2}) {
        const fs::path out = work / "out.jsonl";
        seconds[threads] = Run(tool + " " + Quoted(database) + " " + Quoted(input) + " -o " + Quoted(out) +
                               " --quiet --threads " + std::to_string(threads));
        digests[threads] = Digest(out);
        fs::remove(out);
    }
    const uint64_t outputBytes = digests[1].size;
    const bool same = digests[1] == digests[2];
    const double floor = IoFloor(input, digests[1].start, outputBytes, work / "floor.out");
    std::printf("  output: %.1f MB of JSON lines; 1 and 2 threads give %s\n", outputBytes / 1e6,
                same ? "the same bytes" : "DIFFERENT BYTES");
    std::printf("  %-44s %9.2f s %12.0f lists/s\n", "1 thread", seconds[1], lists / seconds[1]);
    std::printf("  %-44s %9.2f s %12.0f lists/s   %.2fx 1 thread (target >= 1.8)\n", "2 threads", seconds[2],
                lists / seconds[2], seconds[1] / seconds[2]);
    std::printf("  %-44s %9.2f s %12.0f lists/s   2 threads at %.1fx the floor (target <= 2)\n",
                "I/O floor: read the input, write the output", floor, lists / floor, seconds[2] / floor);

    if (!wineTool.empty()) {
        const uint64_t few = lists < 100000 ? lists : 100000;
        const fs::path fewInput = work / "lists-100k.csv";
        WriteFile(fewInput, MakeLists(names, few, 42));
        const fs::path nativeOut = work / "native-100k.jsonl";
        const fs::path wineOut = work / "wine-100k.jsonl";
        const double native = Run(tool + " " + Quoted(database) + " " + Quoted(fewInput) + " -o " +
                                  Quoted(nativeOut) + " --quiet --threads 2");
        Run("wine " + Quoted(wineTool) + " --version >/dev/null");  // Wine's server and services up
        const double wine = Run("wine " + Quoted(wineTool) + " " + Quoted("Z:" + database.string()) + " " +
                                Quoted("Z:" + fewInput.string()) + " -o " + Quoted("Z:" + wineOut.string()) +
                                " --quiet --threads 2");
        std::printf("  %llu lists, 2 threads: native %.2f s, Windows build under Wine %.2f s (%.2fx); %s\n",
                    static_cast<unsigned long long>(few), native, wine, wine / native,
                    Digest(nativeOut) == Digest(wineOut) ? "the same bytes" : "DIFFERENT BYTES");
    }
    fs::remove_all(work);
    return 0;
}
