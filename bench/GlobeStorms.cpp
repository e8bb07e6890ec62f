// The storms of the stand-in's feed, and of the longest feeds the reader keeps whole or bounds:
// reading the feed (once per data connection, on a worker that the globe's update step starts),
// showing the storms (on the main thread when a read ends), and the update step's storm work
// every frame with all storms shown (each marker moved along its tracks, five shapes eased). The
// "allocs" counter is the number of heap allocations per iteration: the frame's share must stay at
// 0.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "app/globe/MapViewController.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

std::atomic<long> allocations{0};

// The stand-in's feed with its times put around `start`, as the stand-in serves it.
std::string standinFeed(const QDateTime& start) {
    QFile file(QStringLiteral(NUBI_SOURCE_DIR "/tools/standin/sample/storms/tc.xml"));
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression time(QStringLiteral("\\$\\{TIME([+-]\\d+)\\}"));
    QString out;
    qsizetype from = 0;
    for (auto it = time.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        out += start.addSecs(m.captured(1).toLongLong() * 3600)
                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return out.toStdString();
}

// The most a feed can make the globe keep and draw: HVStormReader::kMaxStorms storms that
// share the feed's bounds of track and cone points, their tracks in a zigzag (the smooth
// curve's costliest shape). Made here rather than read, to leave the reading out.
std::vector<app::HVStorm> boundedStorms(const QDateTime& start) {
    using app::HVStormReader;
    const auto sample = [&](double lon, double lat, double hours) {
        app::HVStormSample s;
        s.setLongitude(lon);
        s.setLatitude(lat);
        s.setWind_kt(70);
        s.setGust_kt(80);
        s.setValidDateTime(start.addSecs(qint64(hours * 3600)));
        return s;
    };
    std::vector<app::HVStorm> storms(HVStormReader::kMaxStorms);
    const size_t n = HVStormReader::kMaxFeedTrackSamples / storms.size() / 2;
    const size_t c = HVStormReader::kMaxFeedConePoints / storms.size();
    for (size_t k = 0; k < storms.size(); ++k) {
        const double lon0 = -180.0 + 5.5 * double(k), lat0 = -40.0 + double(k % 8) * 10.0;
        std::vector<app::HVStormSample> obs, forecast;
        for (size_t i = 0; i < n; ++i) {
            const double f = double(i) / double(n);
            obs.push_back(sample(lon0 + double(i % 2), lat0 + 4.0 * f, -double(n - i)));
            forecast.push_back(sample(lon0 + 2.0 + double(i % 2), lat0 + 4.0 + 4.0 * f, double(i)));
        }
        std::vector<app::StormConePoint> cone;
        for (size_t i = 0; i < c; ++i) {
            const double a = 6.283185307 * double(i) / double(c);
            cone.push_back({float(lon0 + 3 + 2 * std::cos(a)), float(lat0 + 6 + 4 * std::sin(a))});
        }
        app::HVStorm& storm = storms[k];
        storm.setName("S" + QString::number(k));
        storm.setLongitude(forecast.front().longitude());
        storm.setLatitude(forecast.front().latitude());
        storm.setObs(std::move(obs));
        storm.setForecast(std::move(forecast));
        storm.setCone10(std::move(cone));
    }
    return storms;
}

// The stand-in's storms, read.
std::vector<app::HVStorm> standinStorms(const QDateTime& start) {
    auto storms = app::HVStormReader::parseStormData(standinFeed(start), start);
    if (!storms) std::abort();
    return std::move(storms).value();
}

// As many small storms as the data service takes (4 MiB), each of three forecast points.
std::string manyStormsFeed(const QDateTime& start) {
    const std::string when = start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    std::string feed = "<tropicalstorms>";
    for (int k = 0; feed.size() < (size_t(4) << 20) - 1000; ++k) {
        feed += "<stormdata name=\"S" + std::to_string(k) + "\"><fcst_track>";
        for (int i = 0; i < 3; ++i)
            feed += "<fcst_hour><lon>" + std::to_string(k % 360 - 180 + i) + "</lon><lat>" +
                    std::to_string(k % 120 - 60) + "</lat><validtime>" + when +
                    "</validtime></fcst_hour>";
        feed += "</fcst_track></stormdata>";
    }
    return feed + "</tropicalstorms>";
}

QDateTime thisHour() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
}

using Feed = std::string (*)(const QDateTime&);
using Storms = std::vector<app::HVStorm> (*)(const QDateTime&);

void BM_ReadStormFeed(benchmark::State& state, Feed makeFeed) {
    const std::string feed = makeFeed(thisHour());
    app::HVStormReader reader;
    for (auto _ : state) {
        if (!reader.readStormData(feed, QDateTime::currentDateTimeUtc()).ok()) std::abort();
        benchmark::DoNotOptimize(reader.storms().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed.size()));
}
BENCHMARK_CAPTURE(BM_ReadStormFeed, sample, &standinFeed);
BENCHMARK_CAPTURE(BM_ReadStormFeed, many_4MiB, &manyStormsFeed);

// A globe screen over a fake engine whose reader holds `storms`, read at `start`.
struct StormScreen {
    StormScreen(Storms makeStorms, const QDateTime& start)
        : path(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
               "/bench_globestorms_" + std::to_string(::getpid()) + ".plist"),
          defaults(path),
          map(defaults, [this] { return clock; }) {
        auto made = std::make_unique<testsupport::FakeGlobeEngine>();
        engine = made.get();
        engine->date = double(start.toSecsSinceEpoch());
        map.viewDidLoad(std::move(made));
        map.storms().setStormReader(reader);
        // Taken here rather than from the update step's worker: this measures what follows.
        if (!reader->takeStormData(makeStorms(start)).ok()) std::abort();
        map.storms().updateStorms();
    }
    ~StormScreen() { std::remove(path.c_str()); }

    std::string path;
    platform::UserDefaults defaults;
    double clock = 0;
    app::MapViewController map;
    testsupport::FakeGlobeEngine* engine = nullptr;
    std::shared_ptr<app::HVStormReader> reader = std::make_shared<app::HVStormReader>();
};

void BM_UpdateStormsPerFrame(benchmark::State& state, Storms makeStorms) {
    StormScreen screen(makeStorms, thisHour());
    screen.map.storms().setStormEnabled(true);
    if (!screen.map.storms().isStormEnabled()) std::abort();

    long allocated = 0;
    for (auto _ : state) {
        screen.engine->date += 60;  // a minute of data per frame: the markers move
        const long before = allocations.load(std::memory_order_relaxed);
        screen.map.storms().updateStorms();
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs"] =
        benchmark::Counter(double(allocated), benchmark::Counter::kAvgIterations);
    state.counters["storms"] = double(screen.reader->storms().size());
}
BENCHMARK_CAPTURE(BM_UpdateStormsPerFrame, sample, &standinStorms);
BENCHMARK_CAPTURE(BM_UpdateStormsPerFrame, bounded, &boundedStorms);

// The main thread's work when a read ends with storms shown: every storm's five shapes made
// anew (and taken away again).
void BM_ShowStorms(benchmark::State& state, Storms makeStorms) {
    StormScreen screen(makeStorms, thisHour());
    for (auto _ : state) {
        screen.map.storms().setStormEnabled(true);
        screen.map.storms().setStormEnabled(false);
    }
    state.counters["storms"] = double(screen.reader->storms().size());
}
BENCHMARK_CAPTURE(BM_ShowStorms, sample, &standinStorms);
BENCHMARK_CAPTURE(BM_ShowStorms, bounded, &boundedStorms);

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
