// The production time stamps of a long feed (41,000 steps, what 4 MiB of feed can list):
//  - ProductionFeedParse: the feed read into its result (on a production queue's thread);
//  - ProductionMatch: the time-stamp list and the file list of one feed's result;
//  - ProductionKeptSteps: the steps kept of that result, with their lists (on the production
//    queue), and ProductionKeptLists: the lists alone (on the main thread when served);
//  - ProductionFeedAnswer: a finished feed handled by the catalogue service (stored, matched and
//    its cache file written) with `entries` feeds of that length in the cache, the last feed's
//    of a start;
//  - ProductionCacheRead: the cache file of `entries` such feeds read back, as at a start.
// Run by hand: bench_ProductionCache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimeZone>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Dispatch.h"
#include "streaming/MapService.h"
#include "streaming/MapServiceDelegate.h"

namespace {

using namespace streaming;
namespace fs = std::filesystem;

constexpr int kSteps = 41000;

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A feed's result of `steps` hourly steps, newest first as the service writes them.
ProductionFeedResult longResult(const std::string& parameter, int steps) {
    const QDateTime start(QDate(2013, 8, 8), QTime(0, 0), QTimeZone::utc());
    ProductionFeedResult result;
    result.parameter = parameter;
    result.height = "850";
    result.timestamps.emplace();
    result.mtimes.emplace();
    for (int i = steps - 1; i >= 0; --i) {
        const QDateTime dtg = start.addSecs(qint64(i) * 3600);
        result.timestamps->push_back(dtg);
        result.mtimes->push_back({dtg, start.addSecs(-600), std::to_string(i) + ".png"});
    }
    return result;
}

struct CacheDelegate : MapServiceDelegate {
    std::string path;
    std::string serverForService(model::ServiceClient&) override { return "http://127.0.0.1:9"; }
    std::string pathForService(model::ServiceClient&) override { return ""; }
    void serviceDidFinishDownloadWithResult(MapService&, const MapMenu&) override {}
    std::optional<std::string> urlForProductionCacheOfService(MapService&) override { return path; }
};

struct CacheFolder {
    CacheFolder() {
        ensureApp();
        dir = fs::temp_directory_path() / ("nubi_bench_production_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        delegate->path = (dir / "MapService" / "urlForProductionCacheOfService.plist").string();
        service->setServiceDelegate(delegate);
        emptyCache();
    }
    ~CacheFolder() {
        emptyCache();
        platform::runMainLoopFor(0.01);
        fs::remove_all(dir);
    }
    void emptyCache() {
        MapService::ProductionCache& cache = service->mapParameterProductionCache();
        std::lock_guard lock(cache.mutex);
        cache.entries.clear();
    }
    // The first `entries` - 1 feeds of a start, stored as their answers were.
    void fill(int entries, int steps) {
        auto parser = ProductionFeedParser::create();
        for (int i = 1; i < entries; ++i)
            service->parserDidFinishDownloadWithResult(*parser,
                                                       longResult("p" + std::to_string(i), steps));
        MapService::waitUntilProductionCacheFileWritten();
        platform::runMainLoopFor(0.01);
    }

    fs::path dir;
    std::shared_ptr<CacheDelegate> delegate = std::make_shared<CacheDelegate>();
    std::shared_ptr<MapService> service = std::make_shared<MapService>();
};

// The time-stamp list and the file list of a result, as the service reports them.
void makeLists(const ProductionFeedResult& result) {
    auto stamps = MapService::productionTimeStampList(result);
    auto files = MapService::productionFileList(result);
    benchmark::DoNotOptimize(stamps.data());
    benchmark::DoNotOptimize(files.data());
}

void ProductionFeedParse(benchmark::State& state) {
    ensureApp();
    const QDateTime start(QDate(2013, 8, 8), QTime(0, 0), QTimeZone::utc());
    auto text = [](const QDateTime& d) {
        return d.toString("yyyy-MM-dd'T'HH:mm:ss").toStdString() + "+0000";
    };
    std::string xml =
        "<MapParameterProduction><MapParameterProductionFeed parameter=\"t\" "
        "height=\"850\">\n";
    for (int i = 0; i < int(state.range(0)); ++i)
        xml += "<Time dtg=\"" + text(start.addSecs(qint64(i) * 3600)) + "\" mtime=\"" +
               text(start) + "\" filename=\"" + std::to_string(i) + ".png\"/>\n";
    xml += "</MapParameterProductionFeed></MapParameterProduction>\n";
    for (auto _ : state) {
        auto parser = ProductionFeedParser::create();
        size_t steps = 0;
        parser->parseData(xml, [&steps](auto result, auto) {
            if (result && result->mtimes) steps = result->mtimes->size();
        });
        benchmark::DoNotOptimize(steps);
        state.PauseTiming();
        platform::runMainLoopFor(0);
        state.ResumeTiming();
    }
    state.counters["feed_MB"] = double(xml.size()) / 1e6;
}
BENCHMARK(ProductionFeedParse)->Arg(kSteps)->Unit(benchmark::kMillisecond);

void ProductionMatch(benchmark::State& state) {
    const ProductionFeedResult result = longResult("t", int(state.range(0)));
    for (auto _ : state) {
        makeLists(result);
    }
}
BENCHMARK(ProductionMatch)->Arg(kSteps)->Unit(benchmark::kMillisecond);

// What the catalogue client does with a long answer now: its kept steps, and their lists (which
// the main thread makes when it serves the answer from the cache).
void ProductionKeptSteps(benchmark::State& state) {
    const ProductionFeedResult result = longResult("t", int(state.range(0)));
    for (auto _ : state) {
        const ProductionFeedResult kept = MapService::keptProductionSteps(result);
        makeLists(kept);
    }
}
BENCHMARK(ProductionKeptSteps)->Arg(kSteps)->Unit(benchmark::kMillisecond);

void ProductionKeptLists(benchmark::State& state) {
    const ProductionFeedResult kept =
        MapService::keptProductionSteps(longResult("t", int(state.range(0))));
    for (auto _ : state) {
        makeLists(kept);
    }
}
BENCHMARK(ProductionKeptLists)->Arg(kSteps)->Unit(benchmark::kMicrosecond);

void ProductionFeedAnswer(benchmark::State& state) {
    CacheFolder folder;
    const int steps = int(state.range(0));
    folder.fill(int(state.range(1)), steps);
    const ProductionFeedResult last = longResult("t", steps);
    auto parser = ProductionFeedParser::create();
    for (auto _ : state) {
        folder.service->parserDidFinishDownloadWithResult(*parser, last);
        MapService::waitUntilProductionCacheFileWritten();
        platform::runMainLoopFor(0);
    }
    state.counters["file_MB"] = double(fs::file_size(folder.delegate->path)) / 1e6;
}
BENCHMARK(ProductionFeedAnswer)
    ->Args({kSteps, 1})
    ->Args({kSteps, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void ProductionCacheRead(benchmark::State& state) {
    CacheFolder folder;
    folder.fill(int(state.range(1)) + 1, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        folder.emptyCache();
        state.ResumeTiming();
        MapService::ProductionCache& cache = folder.service->mapParameterProductionCache();
        std::lock_guard lock(cache.mutex);
        benchmark::DoNotOptimize(cache.entries.size());
    }
    state.counters["file_MB"] = double(fs::file_size(folder.delegate->path)) / 1e6;
}
BENCHMARK(ProductionCacheRead)
    ->Args({kSteps, 1})
    ->Args({kSteps, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
