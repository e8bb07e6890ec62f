#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "model/HVLocationManager.h"
#include "model/NmeaLineBuffer.h"
#include "model/NmeaPositionSource.h"
#include "platform/Dispatch.h"
#include "tests/support/QtApp.h"

using model::HVLocationManager;
using model::NmeaLineBuffer;

namespace {

// Reykjavik: 64 degrees 8.796 minutes north, 21 degrees 56.556 minutes west.
constexpr double kReykjavikLatitude = 64.1466;
constexpr double kReykjavikLongitude = -21.9426;

QDateTime utcOn(QDate date, int hour, int minute, int second) {
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

// An NMEA sentence: `body` between "$" and "*", with its checksum (the exclusive or of the
// body's bytes) and line end.
std::string nmeaSentence(const std::string& body) {
    unsigned char sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// A GGA and RMC pair at hh:mm:ss on 21 June 2024; `fix` false gives a receiver's sentences
// without a fix (quality 0, status V) that still carry a position.
std::string nmeaPair(const char* hhmmss, const char* latitude, const char* longitude,
                     bool fix = true) {
    const std::string time = std::string(hhmmss) + ".00";
    return nmeaSentence("GPGGA," + time + "," + latitude + "," + longitude + "," +
                        (fix ? "1,09" : "0,00") + ",0.9,15.0,M,66.0,M,,") +
           nmeaSentence("GPRMC," + time + "," + (fix ? "A" : "V") + "," + latitude + "," +
                        longitude + ",0.0,0.0,210624,,,A");
}

struct NmeaPositionSourceTest : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        token = center.addObserver(
            model::kHVLocationManagerDidUpdateLocation, nullptr,
            [this](const platform::Notification& n) { notifications.push_back(n); });
    }
    void TearDown() override { qunsetenv("NUBI_NMEA_SOURCE"); }

    // A manager over the source the app would make for NUBI_NMEA_SOURCE = `path`.
    std::unique_ptr<HVLocationManager> managerFor(const QString& path) {
        qputenv("NUBI_NMEA_SOURCE", QFile::encodeName(path));
        auto source = HVLocationManager::makeDefaultSource();
        if (!source) return nullptr;
        return std::make_unique<HVLocationManager>(
            std::move(source), [this] { return now; }, &center);
    }
    QGeoPositionInfo notified(std::size_t index) const {
        return notifications.at(index)
            .userInfo.value(model::kNewLocationKey)
            .value<QGeoPositionInfo>();
    }

    QDateTime now;
    platform::NotificationCenter center;
    platform::ObserverToken token;
    std::vector<platform::Notification> notifications;
};

}  // namespace

// A regular file is a recorded track, replayed from its first fix.
TEST_F(NmeaPositionSourceTest, AFileGivesThePosition) {
    now = utcOn(QDate(2024, 6, 21), 12, 0, 30);
    auto manager =
        managerFor(QStringLiteral(NUBI_SOURCE_DIR "/tests/fixtures/nmea/reykjavik.nmea"));
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->currentLocation(), std::nullopt);
    // The answer comes later, as a platform's does: the locate button waits for it only once
    // its request has returned, and an answer inside the request would not end the wait.
    EXPECT_TRUE(notifications.empty());
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !notifications.empty(); }, 10.0));
    const QGeoPositionInfo position = notified(0);
    EXPECT_NEAR(position.coordinate().latitude(), kReykjavikLatitude, 1e-6);
    EXPECT_NEAR(position.coordinate().longitude(), kReykjavikLongitude, 1e-6);
    EXPECT_EQ(position.timestamp(), utcOn(QDate(2024, 6, 21), 12, 0, 0));
    EXPECT_EQ(manager->currentLocationOrNil(), position);
}

// The track plays on after the first fix and ends; a later request, once the first fix has
// aged out, gets the track's last fix, which is still fresh.
TEST_F(NmeaPositionSourceTest, TheLastFixOfAnEndedTrackStaysThePosition) {
    const QDate day(2024, 3, 1);  // the Berlin track: fixes at 12:00:00, :01 and :02
    now = utcOn(day, 12, 0, 5);
    qputenv("NUBI_NMEA_SOURCE", NUBI_SOURCE_DIR "/tests/fixtures/nmea/berlin.nmea");
    auto owned = HVLocationManager::makeDefaultSource();
    ASSERT_TRUE(owned);
    QGeoPositionInfoSource* source = owned.get();
    HVLocationManager manager(
        std::move(owned), [this] { return now; }, &center);
    EXPECT_EQ(manager.currentLocation(), std::nullopt);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !notifications.empty(); }, 10.0));
    EXPECT_EQ(notified(0).timestamp(), utcOn(day, 12, 0, 0));
    EXPECT_FALSE(manager.isUpdating());

    // The track reaches its end while nobody asks.
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return source->lastKnownPosition().timestamp() == utcOn(day, 12, 0, 2); }, 10.0));
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(notifications.size(), 1u);

    now = utcOn(day, 12, 10, 1);  // the first fix is 601 s old, the last 599 s
    EXPECT_EQ(manager.currentLocation(), std::nullopt);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return notifications.size() == 2; }, 10.0));
    const QGeoPositionInfo last = notified(1);
    EXPECT_EQ(last.timestamp(), utcOn(day, 12, 0, 2));
    EXPECT_NEAR(last.coordinate().latitude(), 52.52, 1e-6);
    EXPECT_NEAR(last.coordinate().longitude(), 13.40, 1e-6);
    EXPECT_EQ(manager.currentLocationOrNil(), last);
}

namespace {

// The write end of the pipe `name`, opened without waiting: a reader that is there (or waits in
// its own open) takes it at once; without one, tries again for up to 30 s, then -1.
int openWriteEnd(const QByteArray& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// A named pipe opens at once, without a writer; it is read as it comes, also after a writer
// went away and the next came, and in pieces that end inside a sentence; the wait for a writer
// never holds the main loop. Sentences without a fix are no position.
TEST_F(NmeaPositionSourceTest, APipeGivesThePosition) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("receiver"));
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    now = utcOn(QDate(2024, 6, 21), 12, 0, 10);

    // Nothing here waits without a bound, whatever the reader does: the writer never waits in
    // an open or a write, and is gone at the latest three minutes after it starts. Its
    // bounds are far above what the steps take on a loaded machine: they only end a reader's
    // wait, and then the test fails.
    std::atomic<bool> go{false}, writing{false}, releasing{false}, done{false};
    std::atomic<int> writersTaken{0};
    std::thread writer([&] {
        // Waits for the go; past 30 s it writes anyway, so that a reader whose open waits for a
        // writer is let go (and seen to have waited).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!go && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        writing = true;
        // An hour old: not the position, nor the end of the stream.
        int fd = openWriteEnd(name);
        if (fd < 0) return;
        ++writersTaken;
        const std::string old = nmeaPair("110000", "5955.000,N", "01045.000,E");
        (void)!::write(fd, old.data(), old.size());
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The next writer: a reader that did not open the pipe again is not there for it.
        fd = openWriteEnd(name);
        if (fd < 0) return;
        ++writersTaken;
        const std::string noFix = nmeaPair("120003", "4851.000,N", "00221.000,E", false);
        const std::string fix = nmeaPair("120004", "6408.796,N", "02156.556,W");
        (void)!::write(fd, noFix.data(), noFix.size());
        (void)!::write(fd, fix.data(), 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)!::write(fd, fix.data() + 30, fix.size() - 30);
        ::close(fd);
        // No writer for a while: the reader waits for the next one without holding its thread.
        const auto quiet = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < quiet)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Then, until the test ends, writers come and go without a word: a reader that waits in
        // its open or its read for the next writer would otherwise hold the test for ever.
        releasing = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < end) {
            fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Join() {
            done = true;
            if (thread.joinable()) thread.join();
        }
    } join{done, writer};

    auto manager = managerFor(path);
    EXPECT_FALSE(writing) << "the open waited for a writer";
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->currentLocation(), std::nullopt);
    go = true;
    const bool located = platform::runMainLoopUntil([&] { return !notifications.empty(); }, 60.0);
    // The writer goes away, and no other comes.
    if (located) platform::runMainLoopFor(1.0);
    EXPECT_FALSE(releasing) << "the wait for the next writer held the main loop";
    done = true;
    writer.join();
    EXPECT_EQ(writersTaken, 2) << "the pipe was not opened again for its next writer";
    ASSERT_TRUE(located);
    ASSERT_EQ(notifications.size(), 1u);
    const QGeoPositionInfo position = notified(0);
    EXPECT_NEAR(position.coordinate().latitude(), kReykjavikLatitude, 1e-6);
    EXPECT_NEAR(position.coordinate().longitude(), kReykjavikLongitude, 1e-6);
    EXPECT_EQ(position.timestamp(), utcOn(QDate(2024, 6, 21), 12, 0, 4));
    EXPECT_FALSE(manager->isUpdating());
}

TEST_F(NmeaPositionSourceTest, WithoutAStreamThereIsNoNmeaSource) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& path : {dir.filePath(QStringLiteral("absent")), dir.path()})
        EXPECT_EQ(model::NmeaPositionSource::open(path), nullptr) << path.toStdString();
}

// MARK: the line buffer of a live stream

namespace {

std::string takeAll(NmeaLineBuffer& buffer, std::size_t step = 7) {
    std::string out;
    char chunk[64];
    while (std::size_t n = buffer.take(chunk, std::min(step, sizeof chunk))) out.append(chunk, n);
    return out;
}

}  // namespace

TEST(NmeaLineBufferTest, HandsOnWholeLinesHoweverTheBytesCome) {
    const std::string stream = "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GPGSA*00\r\n";
    // Every cut of the stream into two pieces, and a byte at a time.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        NmeaLineBuffer buffer;
        std::string out;
        buffer.append(std::string_view(stream).substr(0, cut));
        out += takeAll(buffer);
        // What was handed on ends at a line end: a started line waits.
        EXPECT_TRUE(out.empty() || out.back() == '\n') << cut;
        buffer.append(std::string_view(stream).substr(cut));
        out += takeAll(buffer);
        EXPECT_EQ(out, stream) << cut;
    }
    NmeaLineBuffer bytewise;
    std::string out;
    for (const char c : stream) {
        bytewise.append(std::string_view(&c, 1));
        out += takeAll(bytewise, 1);
    }
    EXPECT_EQ(out, stream);
}

TEST(NmeaLineBufferTest, AStartedLineWaitsUntilItsEndOrTheStreamsEnd) {
    NmeaLineBuffer buffer;
    buffer.append("$GPGGA,1*00\r\n$GPRMC");
    EXPECT_EQ(buffer.wholeBytes(), 13u);
    EXPECT_EQ(takeAll(buffer), "$GPGGA,1*00\r\n");
    EXPECT_FALSE(buffer.hasLine());
    buffer.endLine();  // the writer went away
    EXPECT_EQ(takeAll(buffer), "$GPRMC\n");
    buffer.endLine();  // nothing started: nothing to end
    EXPECT_FALSE(buffer.hasLine());
}

TEST(NmeaLineBufferTest, AnOverlongLineIsDroppedWhole) {
    const std::string longLine(NmeaLineBuffer::kMaxLine + 10, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"in one piece", {"$A*00\n" + longLine + "\n$B*00\n"}},
        {"in pieces", {"$A*00\n", longLine.substr(0, 600), longLine.substr(600), "\n$B*00\n"}},
        {"its end alone", {"$A*00\n" + longLine, "\n", "$B*00\n"}},
    };
    for (const Case& c : cases) {
        NmeaLineBuffer buffer;
        for (const std::string& piece : c.pieces) buffer.append(piece);
        EXPECT_EQ(takeAll(buffer), "$A*00\n$B*00\n") << c.name;
    }
    // A line of the longest length kept is kept.
    NmeaLineBuffer buffer;
    const std::string longest = std::string(NmeaLineBuffer::kMaxLine - 1, 'y') + "\n";
    buffer.append(longest.substr(0, 500));
    buffer.append(longest.substr(500));
    EXPECT_EQ(takeAll(buffer, 64), longest);
    // An over-long started line that the stream's end cuts off is dropped too.
    buffer.append(longLine);
    buffer.endLine();
    buffer.append("$C*00\n");
    EXPECT_EQ(takeAll(buffer), "$C*00\n");
}

TEST(NmeaLineBufferTest, PastItsBoundTheOldestLinesGo) {
    NmeaLineBuffer buffer;
    // 50-byte numbered lines, far more than the bound holds.
    const int count = 5000;
    for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "$%08d%040d\n", i, 0);
        buffer.append(line);
        ASSERT_LE(buffer.wholeBytes(), NmeaLineBuffer::kCapacity) << i;
    }
    const std::string kept = takeAll(buffer, 64);
    ASSERT_FALSE(kept.empty());
    EXPECT_GT(kept.size(), NmeaLineBuffer::kCapacity - 50);
    // Whole lines, the newest last, in order.
    EXPECT_EQ(kept.size() % 50, 0u);
    EXPECT_EQ(kept.substr(kept.size() - 50, 9), "$00004999");
    for (std::size_t at = 50; at < kept.size(); at += 50)
        EXPECT_EQ(std::stoi(kept.substr(at + 1, 8)), std::stoi(kept.substr(at - 49, 8)) + 1);
}

TEST(NmeaLineBufferTest, ALineBegunIsHandedOnWholeThoughTheOldestGo) {
    NmeaLineBuffer buffer;
    buffer.append("$GPGGA,first*00\n");
    char begun[7];
    ASSERT_EQ(buffer.take(begun, sizeof begun), sizeof begun);
    // Far more than the bound holds after it.
    const std::string line = "$GPRMC," + std::string(41, '0') + "\n";
    for (std::size_t i = 0; i < 2 * NmeaLineBuffer::kCapacity / line.size(); ++i)
        buffer.append(line);
    const std::string rest = takeAll(buffer, 64);
    EXPECT_EQ(std::string(begun, sizeof begun) + rest.substr(0, 9), "$GPGGA,first*00\n");
    EXPECT_EQ((rest.size() - 9) % line.size(), 0u);
    EXPECT_LE(rest.size() - 9, NmeaLineBuffer::kCapacity);
}
