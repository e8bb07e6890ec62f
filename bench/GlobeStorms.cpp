// The storms of the stand-in's feed: reading the feed (once per data connection, on a worker
// that the globe's update step starts) and the update step's storm work every frame with all storms
// shown (each marker moved along its tracks, five shapes eased). The "allocs" counter is the number
// of heap allocations per iteration: the frame's share must stay at 0.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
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

QDateTime thisHour() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
}

void BM_ReadStormFeed(benchmark::State& state) {
    const std::string feed = standinFeed(thisHour());
    app::HVStormReader reader;
    for (auto _ : state) {
        if (!reader.readStormData(feed, QDateTime::currentDateTimeUtc()).ok()) std::abort();
        benchmark::DoNotOptimize(reader.storms().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feed.size()));
}
BENCHMARK(BM_ReadStormFeed);

void BM_UpdateStormsPerFrame(benchmark::State& state) {
    const QDateTime start = thisHour();
    const std::string feed = standinFeed(start);
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/bench_globestorms_" + std::to_string(::getpid()) + ".plist";
    platform::UserDefaults defaults(dir);
    double clock = 0;
    app::MapViewController map(defaults, [&] { return clock; });
    auto engine = std::make_unique<testsupport::FakeGlobeEngine>();
    testsupport::FakeGlobeEngine* e = engine.get();
    e->stormData = std::vector<uint8_t>(feed.begin(), feed.end());
    e->date = double(start.toSecsSinceEpoch());
    map.viewDidLoad(std::move(engine));
    auto reader = std::make_shared<app::HVStormReader>();
    map.storms().setStormReader(reader);
    // Read here rather than on the update step's worker: this measures the frames after it.
    if (!reader->readStormData(feed, QDateTime::currentDateTimeUtc()).ok()) std::abort();
    map.storms().updateStorms();
    map.storms().setStormEnabled(true);
    if (!map.storms().isStormEnabled()) std::abort();

    long allocated = 0;
    for (auto _ : state) {
        e->date += 60;  // a minute of data per frame: the markers move
        const long before = allocations.load(std::memory_order_relaxed);
        map.storms().updateStorms();
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs"] =
        benchmark::Counter(double(allocated), benchmark::Counter::kAvgIterations);
    state.counters["storms"] = double(reader->storms().size());
    std::remove(dir.c_str());
}
BENCHMARK(BM_UpdateStormsPerFrame);

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
