/*
 * Runs a real MapService against a local HTTP server so that tests can check what the service
 * stores and what it reports. StoreFixture builds a fresh folder, points the delegate at the
 * server and at that folder, and hands the delegate to the service. A test then starts work and
 * calls waitFor, which turns the main loop until the delegate has recorded the expected event. The
 * delegate keeps both the event names in order and the values that came with them. TearDown drains
 * the service's queues before the folder is removed, because work still running there could write
 * into it.
 */
#pragma once
// A catalogue service against the in-process server, with a delegate that records every report
// of the tile store and of the production feeds in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/Dispatch.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

namespace store_test {

namespace fs = std::filesystem;
using namespace streaming;

struct StoreDelegate : MapServiceDelegate {
    std::string server, dir;
    // The answer to every visibility question of the service; a test sets it to false to act as if
    // the tiles had left the screen.
    bool tilesVisible = true;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<NGImageDescriptor>> loaded, failed;
    // Each entry pairs a reported list with the parameter it was reported for, so a test can tell
    // the answers for several parameters apart.
    std::vector<std::pair<std::vector<QDateTime>, std::string>> stamps;
    std::vector<std::pair<std::vector<ProductionTime>, std::string>> files;
    std::vector<platform::Error> errors;
    // Falls to false at the first report off the main thread and is not set back, so one check at
    // the end of a test covers each report before it.
    bool onMain = true;
    // Takes the failures of data products' lists by their keys, instead of as failed feeds.
    bool keyedListFailures = false;
    std::vector<std::string> failedLists;

    // The event lists have no lock of their own: they rely on reports and the test's checks
    // sharing the main thread, which onMain lets a test verify.
    void report(const std::string& e) {
        if (!platform::isMainThread()) onMain = false;
        events.push_back(e);
    }
    size_t count(const std::string& e) const {
        return size_t(std::count(events.begin(), events.end(), e));
    }

    std::string serverForService(model::ServiceClient&) override { return server; }
    std::string pathForService(model::ServiceClient&) override { return "api"; }
    std::optional<std::string> versionForService(model::ServiceClient&) override { return "1.3"; }
    void downloadStartedForService(model::ServiceClient&) override { report("started"); }
    void downloadCompleteForService(model::ServiceClient&) override { report("complete"); }
    void downloadFailedForService(model::ServiceClient&, const platform::Error& e) override {
        errors.push_back(e);
        report("feedFailed");
    }
    void serviceDidFailGribProductionDownloadWithErrorParameter(
        MapService& s, const platform::Error& e, const std::string& parameter) override {
        // By default the call goes on to the base class, so a test sees what a delegate without
        // this override would see. With the flag set, the error and its key are recorded here and
        // the base class is not called.
        if (!keyedListFailures)
            return MapServiceDelegate::serviceDidFailGribProductionDownloadWithErrorParameter(
                s, e, parameter);
        errors.push_back(e);
        failedLists.push_back(parameter);
        report("listFailed");
    }
    void serviceDidFinishDownloadWithResult(MapService&, const MapMenu&) override {
        report("menu");
    }
    void serviceDidFinishGribMenuDownloadWithResult(MapService&, const MapMenu&) override {
        report("gribMenu");
    }
    void serviceDidFinishProductionDownloadWithResultParameter(MapService&,
                                                               const std::vector<QDateTime>& list,
                                                               const std::string& p) override {
        stamps.push_back({list, p});
        report("stamps");
    }
    void serviceDidFinishProductionDownloadWithDictsParameter(
        MapService&, const std::vector<ProductionTime>& list, const std::string& p) override {
        files.push_back({list, p});
        report("files");
    }
    void didLoadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d) override {
        loaded.push_back(d);
        report("loaded");
    }
    void serviceDidFailLoadForImageDescriptor(
        MapService&, const std::shared_ptr<NGImageDescriptor>& d) override {
        failed.push_back(d);
        report("loadFailed");
    }
    bool serviceIsTileVisible(MapService&, NGImageDescriptor&) override { return tilesVisible; }

    // The cache files sit in a MapService folder below the test's own folder, outside the Caches
    // directory the fixture sets, and go with the test's folder in TearDown.
    std::string file(const char* name) const { return dir + "/MapService/" + name; }
    std::optional<std::string> urlForMenuCacheOfService(MapService&) override {
        return file("urlForMenuCacheOfService.plist");
    }
    std::optional<std::string> urlForGribMenuCacheOfService(MapService&) override {
        return file("urlForGribMenuCacheOfService.plist");
    }
    std::optional<std::string> urlForProductionCacheOfService(MapService&) override {
        return file("urlForProductionCacheOfService.plist");
    }
};

// Encodes in memory, so no image file is needed; the format parameter lets a test ask for a PNG
// from another pixel layout. The buffer writes into out, which is complete once save returns.
inline std::string png(int w, int h, QImage::Format format = QImage::Format_RGBA8888) {
    QImage image(w, h, format);
    image.fill(Qt::darkGreen);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out.toStdString();
}

// Fractions count down to the millisecond: utcAgo(1.5) adds -1500 ms to now. A negative argument
// gives a time in the future.
inline QDateTime utcAgo(double seconds) {
    return QDateTime::currentDateTimeUtc().addMSecs(qint64(-seconds * 1000));
}

// Backdates a file so that a test of ages need not wait. The time passes through system_clock
// because the file clock may count from another epoch; from_sys converts between the two. The file
// must exist, or last_write_time throws.
inline void setModified(const fs::path& path, const QDateTime& when) {
    const auto sys =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(when.toMSecsSinceEpoch()));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

// Empties the catalogue service's class-wide caches, so that a test starts from nothing.
inline void emptyClassWideCaches(MapService& service) {
    // Each cache is cleared under its own mutex, released at the end of the turn, so no two of
    // these locks are held together. The stamp goes along with the content: a null insertdtg is
    // what the tests use for a stale cache.
    for (MenuCache* c : {&service.mapParameterMenuCache(), &service.mapGribParameterMenuCache()}) {
        std::lock_guard lock(c->mutex);
        c->insertdtg = QDateTime();
        c->content.reset();
    }
    MapService::ProductionCache& production = service.mapParameterProductionCache();
    std::lock_guard lock(production.mutex);
    production.entries.clear();
}

// A fresh cache folder, the server and a service with the recording delegate; the class-wide
// caches start empty.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders.
        dir = (fs::temp_directory_path() /
               ("nubi_store_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        platform::paths::setCachesDirectory(dir + "/Caches");
        delegate->server = server.url("");
        delegate->dir = dir;
        service->setServiceDelegate(delegate);
        service->setFeedTimeoutInterval(3.0);
        // The caches belong to the class, so a new service object alone would still see what an
        // earlier test left in them.
        emptyClassWideCaches(*service);
    }
    void TearDown() override {
        // The order matters: first the workers finish, then the cache file is written, then the
        // service goes, and a short turn of the main loop runs reports still queued there. Only
        // after that are the directory setting and the folder taken away.
        service->imageQueueMap().waitUntilAllOperationsAreFinished();
        service->imageQueueOverlay().waitUntilAllOperationsAreFinished();
        service->productionLoadingQueue().waitUntilAllOperationsAreFinished();
        // The production cache file is written on a worker: written before its folder goes.
        MapService::waitUntilProductionCacheFileWritten();
        service.reset();
        platform::runMainLoopFor(0.02);
        platform::paths::setCachesDirectory("");
        fs::remove_all(dir);
    }

    // Counts from the start of the test, not from this call: after one "loaded", waiting for the
    // next needs n = 2, since n = 1 is met already. Returns false if the time runs out first.
    bool waitFor(const std::string& event, size_t n = 1, double seconds = 8) {
        return platform::runMainLoopUntil([&] { return delegate->count(event) >= n; }, seconds);
    }

    std::string dir;
    testsupport::HttpServer server;
    std::shared_ptr<StoreDelegate> delegate = std::make_shared<StoreDelegate>();
    std::shared_ptr<MapService> service = std::make_shared<MapService>();
};

}  // namespace store_test
