// Prints how fast interact-serve answers an order-sign call with 10 and with
// 20 medications on the 50,000-item synthetic database, under load from wrk:
// the median and 99th-percentile latency and the requests per second, beside
// the HTTP floor measured in the same run: a server of the same library and
// settings answering a fixed body of the same size to the same requests.
//   serve_bench                 the benchmark
//   serve_bench --answer FILE   the floor's server (started by the benchmark)
#include "database/DatabaseView.h"
#include "protocol/Windows1252.h"
#include "tools/dbwriter/DatabaseWriter.h"
#include "tools/interact-serve/HttpSettings.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string rather
// than an error, which lets Start poll a log that its child has not created yet.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content, unconverted, so the database image can go through it as well. The
// temporary stream closes at the end of the statement, so the bytes are written out before a
// server or wrk is started on the file.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The floor: every POST answered with the file's bytes.
int AnswerServer(const char* file)
{
    const std::string answer = ReadText(file);
    httplib::Server server;
    ConfigureHttpServer(server);
    // The pattern takes in the path that RunWrk posts to, so both servers receive identical
    // requests. The handler may hold the answer by reference because listen_after_bind blocks
    // until the server ends.
    server.Post(R"(/cds-services/([^/]+))", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer, "application/json");
    });
    // The system picks a free port, so it has to be announced. Start searches the log for this
    // address, and the line must come before listen_after_bind, which does not return while the
    // server runs.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::fprintf(stderr, "listening on http://127.0.0.1:%d\n", port);
    return server.listen_after_bind() ? 0 : 2;
}

// One Bundle entry: the resource wrapped in an object, with the medication given only as text,
// without a code.
json MedicationRequest(const std::string& id, const std::string& name)
{
    return {{"resource",
             {{"resourceType", "MedicationRequest"}, {"id", id}, {"medicationCodeableConcept", {{"text", name}}}}}};
}

// An order-sign call: the first name the draft order, the others active medications.
std::string OrderSignCall(const std::vector<std::string>& names)
{
    // Needs at least one name. Ten names give the draft d1 and the active medications a1 to a9.
    json drafts = json::array({MedicationRequest("d1", names[0])});
    json actives = json::array();
    for (size_t i = 1; i < names.size(); ++i)
        actives.push_back(MedicationRequest(std::string("a").append(std::to_string(i)), names[i]));
    // dump() throws on text that is not valid UTF-8, so names must be converted from the
    // database's Windows-1252 before they get here.
    return json{{"hook", "order-sign"},
                {"hookInstance", "0f4c2e6a-bench"},
                {"context",
                 {{"userId", "Practitioner/1"},
                  {"patientId", "1"},
                  {"draftOrders", {{"resourceType", "Bundle"}, {"entry", drafts}}}}},
                {"prefetch", {{"medications", {{"resourceType", "Bundle"}, {"entry", actives}}}}}}
        .dump();
}

// A server started from the command; its port from the line it prints on standard error.
struct Started {
    // Stays -1 when fork fails; Stop then does nothing.
    pid_t pid = -1;
    // 0 means that no listening line was seen in time; callers test this to tell a failed start.
    int port = 0;
};

// Forks and runs the command with its standard error sent to the log, then polls that log for the
// port. The first element must be a path to the executable, since execv does not search PATH.
Started Start(const std::vector<std::string>& command, const fs::path& log)
{
    Started started;
    started.pid = fork();
    if (started.pid == 0) {
        std::freopen(log.c_str(), "w", stderr);
        std::vector<char*> arguments;
        for (const std::string& argument : command)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        // Reached only when execv fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, so its pending output is not printed twice.
        _exit(127);
    }
    const std::regex listening("127\\.0\\.0\\.1:(\\d+)");
    // Up to 200 waits of 50 ms, about 10 seconds in all. A child that ends early is not noticed,
    // so its failure also takes the full wait.
    for (int wait = 0; wait < 200 && started.port == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::smatch match;
        const std::string text = ReadText(log);
        if (std::regex_search(text, match, listening))
            started.port = std::stoi(match[1]);
    }
    return started;
}

// Waiting after the signal reaps the child and makes sure it has ended before the next measurement
// or the removal of its files.
void Stop(const Started& started)
{
    // kill with -1 would signal every process the user may signal, so a failed fork must not get
    // through.
    if (started.pid > 0) {
        kill(started.pid, SIGTERM);
        waitpid(started.pid, nullptr, 0);
    }
}

// Latencies are in milliseconds. A figure not found in wrk's output stays 0.
struct Load {
    double p50 = 0;
    double p99 = 0;
    double perSecond = 0;
};

// wrk chooses the unit by magnitude: 850us becomes 0.85, 1.20s becomes 1200, and ms passes
// unchanged.
double Milliseconds(const std::string& value, const std::string& unit)
{
    const double number = std::stod(value);
    return unit == "us" ? number / 1000 : unit == "s" ? number * 1000 : number;
}

// wrk with two threads and eight connections for eight seconds, posting the body.
Load RunWrk(int port, const fs::path& body, const fs::path& work)
{
    const fs::path script = work / "post.lua";
    // The script reads the body once as it loads, so no file access falls into the individual
    // requests.
    WriteText(script, "wrk.method = \"POST\"\nwrk.headers[\"Content-Type\"] = \"application/json\"\n"
                      "local file = io.open(\"" + body.string() + "\", \"rb\")\nwrk.body = file:read(\"*a\")\nfile:close()\n");
    // Standard error is merged in, so that wrk's own complaint, or the shell's when wrk is absent,
    // shows up in the output printed below.
    const std::string command = "wrk -t2 -c8 -d8s --latency -s '" + script.string() + "' http://127.0.0.1:" +
                                std::to_string(port) + "/cds-services/interact-order-sign 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pipe)
        pclose(pipe);
    Load load;
    std::smatch match;
    // The unit must follow the number, which keeps other percentages in wrk's report from
    // matching.
    if (std::regex_search(output, match, std::regex(R"(50%\s+([\d.]+)(us|ms|s)\b)")))
        load.p50 = Milliseconds(match[1], match[2]);
    if (std::regex_search(output, match, std::regex(R"(99%\s+([\d.]+)(us|ms|s)\b)")))
        load.p99 = Milliseconds(match[1], match[2]);
    if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([\d.]+))")))
        load.perSecond = std::stod(match[1]);
    if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses: (\d+))")))
        std::printf("  wrk saw %s answers that were not 200\n", match[1].str().c_str());
    // No rate means that the run failed or printed something unexpected, so the raw output is
    // shown for diagnosis.
    if (load.perSecond == 0)
        std::printf("  wrk said:\n%s\n", output.c_str());
    return load;
}

}  // namespace

int main(int argc, char** argv)
{
    // The benchmark starts its own executable again in this mode, so this must be decided before
    // any files or servers are made.
    if (argc == 3 && std::strcmp(argv[1], "--answer") == 0)
        return AnswerServer(argv[2]);
    const fs::path work = fs::absolute("bench-serve");
    fs::create_directories(work);
    std::vector<uint8_t> file;
    std::string error;
    if (!BuildDatabase(SynthesizeDatabase(SynthParameters()), file, error)) {
        std::fprintf(stderr, "serve_bench: %s\n", error.c_str());
        return 2;
    }
    const fs::path database = work / "synthetic.orv";
    WriteText(database, std::string(file.begin(), file.end()));
    const DatabaseView view(file);

    // Port 0 lets the system choose a free port; Start learns the real one from the log.
    const Started service = Start({INTERACT_SERVE_PATH, database.string(), "--listen", "127.0.0.1:0"}, work / "serve.log");
    if (service.port == 0) {
        std::fprintf(stderr, "serve_bench: interact-serve did not start\n");
        return 2;
    }
    std::printf("interact-serve, order-sign calls on the 50,000-item synthetic database; wrk: 2 threads, 8 connections, 8 s\n");
    std::printf("  %-34s %9s %9s %12s\n", "", "p50 ms", "p99 ms", "requests/s");
    // A fixed seed makes each run ask for the same names. The sequence carries on from 10 to 20
    // names, so the second list does not extend the first.
    uint64_t state = 7;
    for (const size_t count : {size_t{10}, size_t{20}}) {
        std::vector<std::string> names;
        while (names.size() < count) {
            // The upper bits are used because the low bits of a generator modulo a power of two
            // repeat quickly. Draws are independent, so a name can occur twice.
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            names.push_back(Windows1252ToUtf8(view.ItemNameBytes(static_cast<uint32_t>((state >> 33) % view.ItemCount()))));
        }
        const fs::path body = work / ("call-" + std::to_string(count) + ".json");
        WriteText(body, OrderSignCall(names));
        // The answer, for the floor to give back, and to count its cards.
        httplib::Client client("127.0.0.1", service.port);
        // One call before the load also proves that the service answers; otherwise wrk would be
        // timing errors.
        const auto answer = client.Post("/cds-services/interact-order-sign", ReadText(body), "application/json");
        if (!answer || answer->status != 200) {
            std::fprintf(stderr, "serve_bench: the call was not answered\n");
            Stop(service);
            return 2;
        }
        const fs::path fixed = work / ("answer-" + std::to_string(count) + ".json");
        WriteText(fixed, answer->body);
        const Load served = RunWrk(service.port, body, work);
        // The link is resolved to this executable's real path before the fork. The service stays
        // up but idle while the floor is measured.
        const Started floor = Start({fs::canonical("/proc/self/exe").string(), "--answer", fixed.string()},
                                    work / "floor.log");
        const Load floorLoad = RunWrk(floor.port, body, work);
        Stop(floor);
        char label[80];
        std::snprintf(label, sizeof label, "%zu medications (%zu cards, %zu bytes)", count,
                      json::parse(answer->body)["cards"].size(), answer->body.size());
        std::printf("  %-34s %9.2f %9.2f %12.0f   p99 target <= 5 ms\n", label, served.p50, served.p99,
                    served.perSecond);
        // At 12,000 requests per second against a floor of 20,000, this prints 60 %. A floor
        // without a rate prints 0 instead of dividing by zero.
        std::printf("  %-34s %9.2f %9.2f %12.0f   service at %.0f %% of it (target >= 50 %%)\n",
                    "  HTTP floor: the same answer fixed", floorLoad.p50, floorLoad.p99, floorLoad.perSecond,
                    floorLoad.perSecond > 0 ? 100 * served.perSecond / floorLoad.perSecond : 0.0);
    }
    // The service is stopped before the folder with its database and log is removed.
    Stop(service);
    fs::remove_all(work);
    return 0;
}
