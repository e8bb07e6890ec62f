// standin --data DIR [--port N] [--fault PREFIX=KIND]... [--background hvg|png] [--fine DIR]
//         [--end-with-input] [--long-search N] [--many-webcams N] [--production-steps N]
//         [--many-levels N]
//
// The stand-in for the maker's web services on 127.0.0.1 (see StandinServer.h and feeds/).
// Prints the port it listens on as the first line of standard output (with --port 0, the
// default, a free one) and the token of its control requests as the second, then serves until
// it gets SIGINT or SIGTERM. Logs one line per request on standard error.
//
//   --fault PREFIX=KIND   answers to targets beginning with PREFIX fail: KIND is slow:SECONDS,
//                         cut, 500, 404, 410, malformed, empty (status 200 without a body),
//                         huge (the answer padded to 512 MiB), drip:SECONDS (a byte every
//                         SECONDS),
//                         endless (the answer, then blanks in chunks for ever) or deep (an
//                         XML document of 200,000 nested elements) (repeatable; also set by a POST
//                         to /_standin/fault with the printed token; a POST to /_standin/run
//                         with hours=N moves the forecast N hours on, as a new model run)
//   --background FORM     the form of the background tiles the map menu names (default hvg)
//   --fine DIR            the kept finer field files (FineFolder.h); default fine/ beside the
//                         executable, where the build makes them for the sample set
//   --end-with-input      ends, as on SIGTERM, once its standard input ends: given a pipe whose
//                         other end only its starter holds, it ends with its starter, also when
//                         that ends abruptly (a test program that a hang guard ends)
//   --long-search N       every name search of the place search is answered with N places,
//                         whatever its text and limit (feeds/SearchFeed.cpp)
//   --many-webcams N      the webcam directory lists N webcams made round the set's places in
//                         every answer, whatever it was asked (feeds/SampleWebCams.h)
//   --production-steps N  every production feed lists at least N time steps, made-up ones
//                         after its own (a long feed: 41,000 fill one of 4 MiB)
//   --many-levels N       the GRIB menu names N levels of the temperature, made-up ones
//                         (whose production feeds answer 404) after its own
#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "tools/standin/StandinServer.h"
#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/PlaceList.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: standin --data DIR [--port N] [--fault PREFIX=KIND]... "
                 "[--background hvg|png] [--fine DIR] [--end-with-input] [--long-search N] "
                 "[--many-webcams N] [--production-steps N] [--many-levels N]\n"
                 "  KIND: %s\n",
                 standin::kFaultKinds);
    return 2;
}

// The value of a count option: a whole number from `least` to ten million.
std::optional<std::string> countOption(const std::string& value, size_t least) {
    const auto n = standin::wholeNumber<size_t>(value);
    if (!n || *n < least || *n > 10'000'000) return std::nullopt;
    return std::to_string(*n);
}

}  // namespace

int main(int argc, char** argv) {
    // The finer field files are megabytes each: their buffers are mapped and given back when
    // freed. glibc would otherwise raise its threshold at the first such free and keep the
    // buffers of every answering thread in its heaps.
    mallopt(M_MMAP_THRESHOLD, 512 << 10);
    QCoreApplication app(argc, argv);  // image codecs for tiles made on request
    std::string data;
    std::string background = "hvg";
    std::string fine;
    int port = 0;
    // The server options of the counts given (--long-search N: "long-search" = N, ...).
    std::map<std::string, std::string> countOptions;
    std::vector<standin::Fault> faults;
    bool endWithInput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--end-with-input") {
            endWithInput = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--data") {
            data = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            const long p = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end || p < 0 || p > 65535) return usage();
            port = int(p);
        } else if (arg == "--fault") {
            const auto fault = standin::parseFaultRule(value);
            if (!fault) return usage();
            faults.push_back(*fault);
        } else if (arg == "--background") {
            if (value != "hvg" && value != "png") return usage();
            background = value;
        } else if (arg == "--fine") {
            if (!std::filesystem::is_directory(value)) {
                std::fprintf(stderr, "standin: %s is no folder\n", value.c_str());
                return 2;
            }
            fine = value;
        } else if (arg == "--long-search" || arg == "--many-webcams" ||
                   arg == "--production-steps" || arg == "--many-levels") {
            const auto n = countOption(value, arg == "--production-steps" ? 0 : 1);
            if (!n) return usage();
            countOptions[arg.substr(2)] = *n;
        } else {
            return usage();
        }
    }
    if (data.empty()) return usage();
    if (!std::filesystem::is_directory(data + "/catalogue")) {
        std::fprintf(stderr, "standin: %s holds no sample set (no catalogue folder)\n",
                     data.c_str());
        return 1;
    }

    // SIGINT and SIGTERM end the server; they are taken by a waiting thread, not a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    standin::StandinServer server(standin::DataSet(data, QDateTime::currentDateTimeUtc()));
    for (const auto& [name, value] : countOptions)
        server.setOption(name, value);  // read by the feeds
    standin::addAllFeeds(server);
    server.setOption("background", background);
    if (fine.empty()) {
        const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/fine";
        if (std::filesystem::is_directory(beside)) fine = beside;
    }
    if (fine.empty())
        std::fprintf(stderr,
                     "standin: no finer field files beside the executable (the build makes "
                     "them); each field file is made at its first request\n");
    else
        server.setOption("fine", fine);
    for (auto& f : faults)
        if (!server.faults().add(f)) {
            std::fprintf(stderr, "standin: at most %zu faults, each prefix at most %zu bytes\n",
                         standin::FaultTable::kMaxFaults,
                         standin::FaultTable::kMaxFaultPrefixLength);
            return 2;
        }
    const int bound = server.bind(port);
    if (bound <= 0) {
        std::fprintf(stderr, "standin: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%d\n%s\n", bound, server.controlToken().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "standin: serving %s on http://127.0.0.1:%d, forecast from %s\n",
                 server.data().root().c_str(), bound,
                 qPrintable(server.data().forecastStart().toString(Qt::ISODate)));

    std::thread waiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    if (endWithInput) {
        // Its end is a stop signal to the waiter. Detached: it may wait in read() at the end.
        std::thread([] {
            char buffer[256];
            for (;;) {
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n == 0 || (n < 0 && errno != EINTR)) break;
            }
            ::kill(::getpid(), SIGTERM);
        }).detach();
    }
    server.run();
    // run() also ends when listening fails; wake the waiter then.
    if (waiter.joinable()) {
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    }
    return 0;
}
