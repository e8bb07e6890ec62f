#pragma once
// What the weather store's tests share: a temporary home for the process (documents, standard
// user defaults), a clock the test sets, a delegate that records its reports, an observer of
// the merge announcements, places, and small feeds written in the feed's format.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/LocationResult.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "services/WeatherService.h"
#include "tests/support/QtApp.h"

namespace weathertest {

// The process's own folder; documents (and so the standard user defaults) live in it.
inline const QTemporaryDir& processHome() {
    static const QTemporaryDir home = [] {
        QTemporaryDir dir;
        platform::paths::setDocumentsDirectory(dir.filePath("Documents").toStdString());
        return dir;
    }();
    return home;
}

inline std::string freshStorePath(const std::string& name) {
    static int counter = 0;
    return processHome()
        .filePath(QString::fromStdString(name) + QString::number(++counter) + ".sqlite")
        .toStdString();
}

struct FakeClock {
    QDateTime now = QDateTime(QDate(2013, 5, 1), QTime(12, 0), Qt::UTC);
    services::WeatherService::Clock clock() {
        return [this] { return now; };
    }
};

// Berlin, with the id of the stand-in's place list.
inline model::LocationResult berlin(int32_t uid = 4900001) {
    model::LocationResult place;
    place.setUid(uid);
    place.setName(QStringLiteral("Berlin"));
    place.setLatitude(52.52437);
    place.setLongitude(13.41053);
    place.setTimezone(QStringLiteral("Europe/Berlin"));
    return place;
}

struct Report {
    std::string kind;  // "started", "complete", "notNeeded", "failed"
    int64_t uid = 0;
    std::optional<platform::Error> error;
};

// Answers the endpoint and records every report, which must come on the main thread.
struct RecordingDelegate : services::WeatherServiceDelegate {
    std::string server = "http://127.0.0.1:1", path = "/ombrelo";
    std::vector<Report> reports;
    std::vector<QVariantMap> startedInfo;

    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return path; }
    void note(const char* kind, int64_t uid, std::optional<platform::Error> error = {}) {
        EXPECT_TRUE(platform::isMainThread()) << kind;
        reports.push_back({kind, uid, std::move(error)});
    }
    void downloadStartedForServiceLocationID(services::WeatherService&, int64_t uid) override {
        note("started", uid);
    }
    void downloadStartedForServiceUserInfo(services::WeatherService&,
                                           const QVariantMap& info) override {
        startedInfo.push_back(info);
    }
    void downloadCompleteForServiceLocationID(services::WeatherService&, int64_t uid) override {
        note("complete", uid);
    }
    void downloadNotNeededForServiceLocationID(services::WeatherService&, int64_t uid) override {
        note("notNeeded", uid);
    }
    void downloadFailedForServiceWithErrorLocationID(services::WeatherService&,
                                                     const std::optional<platform::Error>& error,
                                                     int64_t uid) override {
        note("failed", uid, error);
    }
    int count(const std::string& kind) const {
        int n = 0;
        for (const Report& r : reports) n += r.kind == kind;
        return n;
    }
};

// Records a notification's posts as (uid, type).
struct Announcements {
    struct Post {
        int64_t uid;
        std::string type;
        const void* object;
        bool operator==(const Post& other) const { return uid == other.uid && type == other.type; }
    };
    std::vector<Post> posts;
    platform::ObserverToken token;

    explicit Announcements(const char* name) {
        token = platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this](const platform::Notification& n) {
                EXPECT_TRUE(platform::isMainThread());
                posts.push_back(
                    {n.userInfo.value(services::kWeatherUidKey).toLongLong(),
                     n.userInfo.value(services::kHVPluviUpdatedTypeKey).toString().toStdString(),
                     n.object});
            });
    }
};

// Holds the download queue's two workers until released, so that queued downloads wait.
class QueueGate {
public:
    explicit QueueGate(platform::OperationQueue& queue) : state_(std::make_shared<State>()) {
        for (int i = 0; i < 2; ++i)
            queue.addOperationWithBlock([state = state_] {
                std::unique_lock lock(state->mutex);
                ++state->waiting;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->open; });
            });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [this] { return state_->waiting == 2; });
    }
    ~QueueGate() { open(); }
    void open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    // Shared with the waiting operations, which may wake after the gate has gone.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_;
};

// Feeds in the weather feed's format.
inline std::string feed(const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<weather>\n" + elements + "</weather>\n";
}

// "2013-05-01T14:00:00+02:00" of a UTC time, in an offset of `hours`.
inline std::string isoTime(const QDateTime& utc, int hours = 2, bool colon = true) {
    const QDateTime local = utc.toOffsetFromUtc(hours * 3600);
    char zone[8];
    std::snprintf(zone, sizeof zone, colon ? "%c%02d:00" : "%c%02d00", hours < 0 ? '-' : '+',
                  std::abs(hours));
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + zone;
}

inline std::string obsElement(const QDateTime& time, const std::string& values = "tt=\"12.5\"") {
    return "  <lastObs datetime=\"" + isoTime(time) + "\" " + values + "/>\n";
}
inline std::string dayElement(const QDateTime& time, const std::string& values = "tx=\"20\"") {
    return "  <day date=\"" + isoTime(time) + "\" " + values + "/>\n";
}
inline std::string hourElement(const QDateTime& time,
                               const std::string& values = "tt=\"10\" sun=\"30\"") {
    return "  <hour time=\"" + isoTime(time, 2, false) + "\" " + values + "/>\n";
}
inline std::string intervalElement(const QDateTime& time,
                                   const std::string& values = "tt=\"10\" interval=\"21600\"") {
    return "  <interval datetime=\"" + isoTime(time) + "\" " + values + "/>\n";
}

// A comment that brings a feed to `size` bytes (the hours are reused from 2001 on).
inline std::string paddedTo(std::string document, size_t size) {
    const std::string open = "<!--", close = "-->";
    if (document.size() + open.size() + close.size() > size) return document;
    const size_t fill = size - document.size() - open.size() - close.size();
    return document + open + std::string(fill, ' ') + close;
}

}  // namespace weathertest
