#pragma once
// A catalogue client that answers nothing by itself: it records what the weather-data service
// asks, and the test answers as the catalogue service would (or, when told, leaves the loads
// to the real tile and file store). With a clock the test moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QTimeZone>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Paths.h"
#include "streaming/MapGroupDescriptor.h"
#include "streaming/MapParameterDescriptor.h"
#include "streaming/MapService.h"
#include "streaming/WorldMapDataService.h"
#include "tests/support/QtApp.h"

namespace weatherdata_test {

using namespace streaming;
namespace fs = std::filesystem;

class FakeMapService : public MapService {
public:
    int menuRequests = 0, gribMenuRequests = 0;
    std::vector<std::pair<std::string, int32_t>> productionRequests;
    std::vector<bool> productionForced;  // one per production request
    std::vector<std::string> overlayProductionRequests;
    std::vector<std::shared_ptr<NGImageDescriptor>> loads;
    // The loads go on to the store, which fetches the files the class-wide catalogue names.
    bool realStore = false;

    void startMapParameterMenuDownload() override { ++menuRequests; }
    void startMapParameterGribMenuDownload() override { ++gribMenuRequests; }
    void startMapGribParameterProductionFeedDownload(const std::string& id, int32_t level,
                                                     bool force) override {
        productionRequests.emplace_back(id, level);
        productionForced.push_back(force);
    }
    void startMapParameterProductionFeedDownload(const std::string& id, bool) override {
        overlayProductionRequests.push_back(id);
    }
    void loadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d,
                                     bool async) override {
        loads.push_back(d);
        if (realStore) return MapService::loadImageForImageDescriptor(d, async);
        d->setIsLoading(true);
    }
};

inline std::shared_ptr<MapParameterDescriptor> product(const std::string& id,
                                                       std::vector<std::string> levels = {}) {
    auto p = std::make_shared<MapParameterDescriptor>();
    p->setParamID(id);
    p->setPressureLevels(std::move(levels));
    return p;
}

// A data catalogue with the products two group levels deep, as the service sends it.
inline MapMenu gribMenu(const std::vector<std::shared_ptr<MapParameterDescriptor>>& products) {
    auto inner = std::make_shared<MapGroupDescriptor>();
    for (const auto& p : products) inner->items().push_back(p);
    auto outer = std::make_shared<MapGroupDescriptor>();
    outer->items().push_back(inner);
    return {outer};
}

constexpr double kStart = 1700000000.0;  // 2023-11-14 22:13:20 UTC

inline QDateTime date(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), QTimeZone::utc());
}

// Time steps 3 hours apart from `first`, each file written at `made`.
inline std::vector<ProductionTime> files(int count, double first, double made,
                                         const std::string& prefix = "f") {
    std::vector<ProductionTime> list;
    for (int i = 0; i < count; ++i)
        list.push_back({date(first + 10800.0 * i), date(made), prefix + std::to_string(i)});
    return list;
}

// A data service on the fake client, its caches in a folder of the test's own.
class WeatherDataFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        dir = fs::temp_directory_path() /
              ("nubi_weatherdata_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        platform::paths::setCachesDirectory(dir.string());
        data = WorldMapDataService::create(
            fake, [this] { return clock; }, "http://weather.test");
    }
    void TearDown() override {
        data.reset();
        platform::paths::setCachesDirectory("");
        fs::remove_all(dir);
    }

    // Both catalogues in: the products, and every production answer they asked for.
    void loadCatalogues(const std::vector<std::shared_ptr<MapParameterDescriptor>>& products,
                        int steps = 4, double made = kStart) {
        data->checkConnectionHealth();
        data->serviceDidFinishDownloadWithResult(*fake, {});
        data->checkConnectionHealth();
        const size_t asked = fake->productionRequests.size();
        data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu(products));
        for (size_t i = asked; i < fake->productionRequests.size(); ++i) {
            const auto& [id, level] = fake->productionRequests[i];
            data->serviceDidFinishProductionDownloadWithDictsParameter(
                *fake, files(steps, kStart, made, id + std::to_string(level) + "_"),
                id + std::to_string(level));
        }
    }

    fs::path dir;
    double clock = kStart;
    std::shared_ptr<FakeMapService> fake = std::make_shared<FakeMapService>();
    std::shared_ptr<WorldMapDataService> data;
};

}  // namespace weatherdata_test
