// interact-serve: the drug-interaction analysis as a CDS Hooks service, for
// electronic health records. It holds nothing but the read-only database:
// any number may run side by side behind a load balancer.
#include "protocol/RiskScale.h"
#include "protocol/Version.h"
#include "tools/interact-serve/CdsService.h"
#include "tools/interact-serve/HttpSettings.h"
#include "tools/interact-serve/ServiceDatabase.h"

#include <csignal>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: interact-serve DATABASE.orv [--listen HOST:PORT] [--names FILE] [--token-file FILE]\n"
    "                      [--minimum-rating X|D|C|B|A]\n"
    "       interact-serve --help | --version\n"
    "\n"
    "Answers CDS Hooks calls (order-select, order-sign) with drug-interaction cards.\n"
    "  --listen HOST:PORT     where to listen (default 127.0.0.1:8080; port 0: any free port)\n"
    "  --names FILE           CSV table system,code,text,item: an order's coding or text to a\n"
    "                         database item; a coding or text found there wins over its name\n"
    "  --token-file FILE      calls must carry \"Authorization: Bearer <the file's token>\"\n"
    "  --minimum-rating R     no cards for pairs rated below R (the unlettered code always)\n"
    "SIGHUP loads DATABASE.orv again (a new file arrives by rename); a file that fails its\n"
    "check is refused and the one in use kept. SIGTERM and SIGINT stop the service.\n";

struct Options {
    std::string database;
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string names;
    std::string tokenFile;
    // Handed to AnswerCall as the most lenient risk to show. Codes grow as severity falls, from 0
    // for the most severe.
    uint32_t minimumRisk = kHighestRiskCode;
};

// Messages go to stderr, as the request log does; stdout carries only the output of --help and
// --version.
void Say(const std::string& text)
{
    std::fprintf(stderr, "interact-serve: %s\n", text.c_str());
    std::fflush(stderr);
}

// Returns an exit code when the program should end at once, 0 after --help or --version and 2
// after a usage error, or nullopt when options is filled and the service can start. A repeated
// option overwrites its earlier value.
std::optional<int> ReadOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("interact-serve %s\n", kProgramVersion);
            return 0;
        }
        // A lone "-" is not taken for an option and becomes an operand.
        if (argument.size() > 1 && argument[0] == '-') {
            if (argument != "--listen" && argument != "--names" && argument != "--token-file" &&
                argument != "--minimum-rating") {
                Say("unknown option " + argument + "\n" + kUsage);
                return 2;
            }
            if (i + 1 >= argc) {
                Say(argument + " needs a value");
                return 2;
            }
            const std::string value = argv[++i];
            if (argument == "--listen") {
                // The last colon divides host from port, so an IPv6 host may contain colons
                // itself: "[::1]:8080" gives the host "[::1]" and the port "8080".
                const size_t colon = value.rfind(':');
                const std::string port = colon == std::string::npos ? "" : value.substr(colon + 1);
                // The limit of five digits comes before std::stoi, which therefore sees at most
                // 99999 and cannot throw for range. A leading colon, meaning an empty host, is
                // refused, and so is a value without a colon, as its port is then empty.
                if (colon == 0 || port.empty() || port.size() > 5 ||
                    port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
                    Say("--listen needs HOST:PORT, not " + value);
                    return 2;
                }
                options.host = value.substr(0, colon);
                // Brackets only mark off an IPv6 address in the option; the host is kept without
                // them, "[::1]" becoming "::1".
                if (options.host.size() > 2 && options.host.front() == '[' && options.host.back() == ']')
                    options.host = options.host.substr(1, options.host.size() - 2);
                options.port = std::stoi(port);
            } else if (argument == "--names") {
                options.names = value;
            } else if (argument == "--token-file") {
                options.tokenFile = value;
            } else {
                uint32_t risk = 0;
                // Clearing bit 0x20 turns a lower-case letter into its capital: 'd' (0x64) becomes
                // 'D' (0x44). A value of any other length than one becomes 0.
                const char letter = value.size() == 1 ? static_cast<char>(value[0] & ~0x20) : 0;
                if (!RiskOfLetter(letter, risk)) {
                    Say("--minimum-rating is one of X, D, C, B, A, not " + value);
                    return 2;
                }
                options.minimumRisk = risk;
            }
            continue;
        }
        operands.push_back(argument);
    }
    if (operands.size() != 1) {
        Say(std::string(operands.empty() ? "DATABASE is needed" : "one DATABASE only") + "\n" + kUsage);
        return 2;
    }
    options.database = operands[0];
    return std::nullopt;
}

// The token: the file's text without the blanks and line end around it.
bool ReadToken(const std::string& path, std::string& token)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    token.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const size_t start = token.find_first_not_of(" \t\r\n");
    const size_t end = token.find_last_not_of(" \t\r\n");
    // Blanks inside the token are kept. A file of nothing but blanks gives an empty token and so
    // counts as a failure, because an empty token would switch the authorization check off.
    token = start == std::string::npos ? std::string() : token.substr(start, end - start + 1);
    return !token.empty();
}

// Compares in a time that does not tell how much of a guess was right.
bool SameSecret(const std::string& given, const std::string& secret)
{
    unsigned char difference = given.size() == secret.size() ? 0 : 1;
    for (size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i % secret.size()]);
    return difference == 0;
}

// UTC time for a log line. Requests are logged from several threads, hence gmtime_r with a local
// buffer instead of gmtime's shared one.
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Set by the pre-routing handler and read by the logger. Both run on the thread that handles the
// request, so each thread needs just one start time and no lock.
thread_local std::chrono::steady_clock::time_point t_requestStart;

}  // namespace

// Everything that can fail is done before the signal thread starts: options, database, names,
// token and port. Each of these failures can thus simply return 2, with no thread to stop first.
int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> ended = ReadOptions(argc, argv, options))
        return *ended;

    std::string error;
    std::shared_ptr<const ServiceDatabase> loaded = ServiceDatabase::Load(options.database, error);
    if (!loaded) {
        Say(error);
        return 2;
    }
    CurrentDatabase current(loaded);
    // Without this, main's own reference would keep the first database mapped until exit, even
    // after a reload had replaced it.
    loaded.reset();
    NameTable names;
    // The names are loaded once and not on SIGHUP. Requests share the table without a lock, since
    // nothing changes it once the server runs.
    if (!options.names.empty() && !names.Load(options.names, error)) {
        Say(error);
        return 2;
    }
    std::string token;
    if (!options.tokenFile.empty() && !ReadToken(options.tokenFile, token)) {
        Say("cannot read a token from " + options.tokenFile);
        return 2;
    }

    // The signals are taken by a thread of their own, with every other thread blocking them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Must come before any thread is started, because threads inherit the mask. A thread that left
    // SIGHUP unblocked could receive it, and its default action would end the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    httplib::Server server;
    ConfigureHttpServer(server);
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        t_requestStart = std::chrono::steady_clock::now();
        // An empty token means that no token file was given. OPTIONS passes without a token
        // because a browser's preflight request carries no Authorization header.
        if (token.empty() || request.method == "OPTIONS")
            return httplib::Server::HandlerResponse::Unhandled;
        const std::string authorization = request.get_header_value("Authorization");
        // rfind from position 0 tests for the prefix only, and 7 is the length of "Bearer " with
        // its blank.
        if (authorization.rfind("Bearer ", 0) == 0 && SameSecret(authorization.substr(7), token))
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 401;
        response.set_header("WWW-Authenticate", "Bearer");
        response.set_content(ErrorBody("this service needs \"Authorization: Bearer\" with its token"),
                             "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/cds-services", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(DiscoveryDocument(), "application/json");
    });
    server.Post(R"(/cds-services/([^/]+))", [&](const httplib::Request& request, httplib::Response& response) {
        // This reference is held for the whole call, so a reload in the meantime cannot unmap the
        // database being read.
        const std::shared_ptr<const ServiceDatabase> database = current.Get();
        const CdsReply reply = AnswerCall(*database, names, request.matches[1].str(), request.body, options.minimumRisk);
        response.status = reply.status;
        response.set_content(reply.body, "application/json");
    });
    server.Options(R"(/.*)", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    // Gives a JSON body to errors raised by the server itself, such as an unknown path or an
    // oversized body. Replies that already have one, from AnswerCall, the token check or the
    // exception handler, are left as they are.
    server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
        if (!response.body.empty())
            return;
        const std::string message = response.status == 413   ? "the body is over 1 MB"
                                    : response.status == 404 ? "no such path: " + request.path
                                                             : "the request cannot be answered";
        response.set_content(ErrorBody(message), "application/json");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content(ErrorBody("the call could not be answered"), "application/json");
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart).count();
        const size_t slash = request.path.rfind('/');
        // Logs only the last part of the path: "/cds-services/interact-order-sign" gives
        // "interact-order-sign". For "/" that part is empty, and the slash is logged instead.
        const std::string service = request.path == "/cds-services" ? "discovery" : request.path.substr(slash + 1);
        std::fprintf(stderr, "%s %s %s %d %.2f ms\n", Now().c_str(), request.method.c_str(),
                     service.empty() ? "/" : service.c_str(), response.status, milliseconds);
    });

    // Port 0 yields the port the system chose, while a fixed port is returned as given once bound;
    // -1 stands for failure in both cases.
    const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                       : (server.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port < 0) {
        Say("cannot listen on " + options.host + ":" + std::to_string(options.port));
        return 2;
    }

    // Reloads run on this thread while the server goes on answering from the old database. A
    // signal that arrives during a load stays pending until the next sigwait, so SIGTERM then
    // takes effect after the load.
    std::thread signalThread([&] {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0)
                continue;
            if (signal != SIGHUP) {
                // Makes listen_after_bind return in main, which then joins this thread.
                server.stop();
                return;
            }
            std::string reloadError;
            std::shared_ptr<const ServiceDatabase> fresh = ServiceDatabase::Load(options.database, reloadError);
            if (fresh) {
                // The old database is unmapped when the last request using it lets go. fresh is
                // empty after the move, so the label is read through current.
                current.Set(std::move(fresh));
                Say("loaded " + options.database + " again: " + current.Get()->Label());
            } else {
                Say("kept the database in use: " + reloadError);
            }
        }
    });
    // Prints the port really bound, which matters when 0 was asked for, and puts back the brackets
    // an IPv6 host needs in a URL.
    Say("listening on http://" + (options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host) +
        ":" + std::to_string(port) + " with " + current.Get()->Label());
    const bool served = server.listen_after_bind();
    if (signalThread.joinable()) {
        if (served) {
            signalThread.join();
        } else {
            // When listening failed, no signal has ended the thread and it still waits in sigwait.
            // A SIGTERM sent to it alone takes the normal stopping path; a join without it would
            // wait forever.
            pthread_kill(signalThread.native_handle(), SIGTERM);
            signalThread.join();
        }
    }
    return served ? 0 : 2;
}
