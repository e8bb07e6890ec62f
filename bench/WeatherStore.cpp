// The weather store with the stand-in's 14-day forecast of Berlin (about 27 KB: the observation,
// 14 days, 88 hours, 56 intervals):
//  - ParseAndSaveForecast: a download's work on its own thread, parsing the feed into the
//    writer and committing it; Arg 0 a location new to the store (every record inserted),
//    Arg 1 the next forecast of a stored location (records updated, hours reused);
//  - MergeOnMainThread: the main thread's share of that save, the merge (the main context lets
//    go of the location's objects) and its announcement to three observers, which must stay
//    well under one frame (33 ms at 30 frames a second).
// Run by hand: bench_WeatherStore.
#include "services/WeatherStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "services/WeatherService.h"
#include "services/WeatherServiceParser.h"
#include "tests/support/StandinProcess.h"

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_WeatherStore";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

const std::string& forecastFeed() {
    static const std::string feed = [] {
        setenv("NUBI_STANDIN_EXE", NUBI_STANDIN_EXE_PATH, 0);
        testsupport::StandinProcess standin;
        return platform::httpGet(standin.url("/ombrelo/WeatherFeed.php?lid=4900001")).response.body;
    }();
    return feed;
}

model::LocationResult berlin(int32_t uid) {
    model::LocationResult place;
    place.setUid(uid);
    place.setName(QStringLiteral("Berlin"));
    place.setLatitude(52.52);
    place.setLongitude(13.41);
    place.setTimezone(QStringLiteral("Europe/Berlin"));
    return place;
}

void store(services::WeatherService& service, const model::Location& place,
           const std::string& feed) {
    services::WeatherServiceParser parser([&service] { return service.now(); });
    auto& writer = service.saveMoc();
    std::lock_guard lock(writer.mutex());
    parser.getWeatherForSearchResultWithDataInContextAutosave(place, feed, writer, true);
}

void runMainQueue() { QCoreApplication::processEvents(); }

std::shared_ptr<services::WeatherService> serviceIn(const QTemporaryDir& dir) {
    return services::WeatherService::create(dir.filePath("CDpluvi.sqlite").toStdString());
}

}  // namespace

static void ParseAndSaveForecast(benchmark::State& state) {
    application();
    const std::string& feed = forecastFeed();
    QTemporaryDir dir;
    const auto service = serviceIn(dir);
    const bool update = state.range(0) == 1;
    int32_t uid = 1;
    if (update) store(*service, berlin(uid), feed);
    for (auto _ : state) {
        store(*service, berlin(update ? uid : ++uid), feed);
        state.PauseTiming();
        runMainQueue();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed.size()));
}
BENCHMARK(ParseAndSaveForecast)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void MergeOnMainThread(benchmark::State& state) {
    application();
    const std::string& feed = forecastFeed();
    QTemporaryDir dir;
    const auto service = serviceIn(dir);
    const auto place = berlin(4900001);
    // The root controller, the favourites screen and the point weather panel.
    int heard = 0;
    std::vector<platform::ObserverToken> observers;
    for (int i = 0; i < 3; ++i)
        observers.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            services::kHVPluviContentDidMergeNotification, nullptr,
            [&](const platform::Notification& n) {
                heard += n.userInfo.value(services::kWeatherUidKey).toLongLong() == 4900001;
            }));
    store(*service, place, feed);
    runMainQueue();
    for (auto _ : state) {
        // What a screen holds: the week's hours and the observation.
        const auto hours = service->weatherDataHoursForRange(
            model::HVTimeRange::timeRangeFromDay(0, 7, QTimeZone::systemTimeZone()), &place);
        const auto obs = service->weatherLastObsForLocationObsOnlyAutoupdate(&place, true, false);
        store(*service, place, feed);
        const auto start = std::chrono::steady_clock::now();
        runMainQueue();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(hours.size() + obs.size());
    }
    if (heard != 3 * int(state.iterations() + 1)) state.SkipWithError("announcements missing");
}
BENCHMARK(MergeOnMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);
