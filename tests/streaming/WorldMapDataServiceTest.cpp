// The weather-data service against a catalogue client that the test answers, with a clock the
// test moves: the catalogue connection and its timers, the data catalogue, the load orders with
// their back-off, the overlay products, and the time and height questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "streaming/HeightLevel.h"
#include "streaming/MapGribMenuFeedParser.h"
#include "streaming/MapServiceError.h"
#include "tests/streaming/WeatherDataTestSupport.h"
#include "tests/support/HttpServer.h"

using namespace weatherdata_test;

// Before any catalogue every question has its empty answer and the driver asks for nothing;
// the map catalogue is asked for once, and asked again only after an answer.
TEST_F(WeatherDataFixture, BeforeAnyCatalogue) {
    for (int p = 0; p < kNumHeightLevelDataTypes; ++p) {
        EXPECT_EQ(data->GetNumTimeIndicesForDataType(p), 0) << p;
        EXPECT_EQ(data->GetDateAtFloatingTimeIndex(2.5, p), kStart) << p;
        EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(0, p), 0) << p;
        EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, 0, p)) << p;
    }
    EXPECT_NEAR(data->GetHeightInMAtFloatingHeightLevelIndex(0.5, 0), 44330.7607, 1e-3);
    EXPECT_FALSE(data->needConnectionUpdate());
    EXPECT_EQ(data->getNumTimeIndicesForCurrentMapEngineDataType(), 0);
    EXPECT_EQ(data->getCurrentMapEngineDateAtTimeIndex(3), kStart);
    EXPECT_FALSE(data->isCurrentMapEngineDataTypeTranslucent());
    EXPECT_FALSE(data->isConnectionLost());
    EXPECT_FALSE(data->tropicalStormData());

    data->checkConnectionHealth();
    data->checkConnectionHealth();
    EXPECT_EQ(fake->menuRequests, 1);
    EXPECT_TRUE(data->isMapServiceConnecting());
    EXPECT_EQ(fake->gribMenuRequests, 0);
}

// A failed catalogue request while nothing is loaded is a lost connection and waits 10 s; the
// map catalogue then loads, and the data catalogue is asked for. Once the map catalogue is in,
// a failure is no lost connection, but it waits too: each failure in a row twice as long, up
// to five minutes. Asking again at once made a storm of requests for a feed that kept failing.
TEST_F(WeatherDataFixture, CatalogueConnectionAndItsRetry) {
    data->checkConnectionHealth();
    const platform::Error refused{platform::kURLErrorDomain, platform::URLErrorCannotConnectToHost,
                                  "Could not connect to the server."};
    data->downloadFailedForService(*fake, refused);
    EXPECT_TRUE(data->connectionFailed());
    EXPECT_TRUE(data->isConnectionLost());
    EXPECT_FALSE(data->isMapServiceConnecting());
    EXPECT_DOUBLE_EQ(data->nextPermissibleServiceConnectionTime(), kStart + 10);

    clock = kStart + 9.9;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->menuRequests, 1);
    clock = kStart + 10;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->menuRequests, 2);

    // Another kind of client reporting a failure changes nothing here.
    struct Other : model::ServiceClient {
    } other;
    data->downloadFailedForService(other, refused);
    EXPECT_TRUE(data->isMapServiceConnecting());

    data->serviceDidFinishDownloadWithResult(*fake, {});
    EXPECT_TRUE(data->isMapServiceInfoLoaded());
    EXPECT_FALSE(data->connectionFailed());
    EXPECT_FALSE(data->isConnectionLost());
    data->checkConnectionHealth();
    EXPECT_EQ(fake->gribMenuRequests, 1);
    data->checkConnectionHealth();
    EXPECT_EQ(fake->gribMenuRequests, 1);  // one at a time

    const platform::Error broken{"MapParserDomain", 1, "broken"};
    const double waits[] = {20, 30, 30, 30};
    int asked = 1;
    for (double wait : waits) {
        data->downloadFailedForService(*fake, broken);
        EXPECT_FALSE(data->connectionFailed());
        EXPECT_TRUE(data->isMapServiceInfoLoaded());
        EXPECT_DOUBLE_EQ(data->nextPermissibleServiceConnectionTime(), clock + wait);
        clock += wait - 0.1;
        data->checkConnectionHealth();
        EXPECT_EQ(fake->gribMenuRequests, asked) << wait;
        clock += 0.1;
        data->checkConnectionHealth();
        EXPECT_EQ(fake->gribMenuRequests, ++asked) << wait;
    }
    EXPECT_EQ(fake->menuRequests, 2);
    // A complete catalogue ends the waiting: the next failure waits 10 s again.
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, {});
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(data->catalogueFailureCount(), 0);
}

// A data catalogue without products is complete at once with the bundle parameters alone.
TEST_F(WeatherDataFixture, DataCatalogueWithoutProducts) {
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, {});
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_FALSE(data->isGRIBServiceConnecting());
    EXPECT_EQ(data->numHeightLevels(), 1);
    EXPECT_EQ(data->numRemainingDataTypeProductRequests(), 0);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeDU), 13);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeTmax), 12);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 0);
    // Bundle files carry no dates.
    EXPECT_EQ(data->GetDateAtFloatingTimeIndex(3, HeightLevelDataTypeDU), kStart);
}

// Two production answers for "t" fill the file lists of its two levels; the catalogue is
// complete only after the last one. An answer twice for one level (a list from the cache,
// then the same list downloaded) counts once.
TEST_F(WeatherDataFixture, ProductionAnswersCompleteTheCatalogue) {
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(
        *fake, gribMenu({product("t", {"850", "500"}), product("other", {"1"})}));
    ASSERT_EQ(fake->productionRequests.size(), 2u);
    EXPECT_EQ(fake->productionRequests[0], std::make_pair(std::string("t"), 850));
    EXPECT_EQ(fake->productionRequests[1], std::make_pair(std::string("t"), 500));
    EXPECT_EQ(data->numHeightLevels(), 2);
    EXPECT_FALSE(data->isGRIBServiceInfoLoaded());

    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(5, kStart, kStart),
                                                               "t850");
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(5, kStart, kStart),
                                                               "t850");
    EXPECT_FALSE(data->isGRIBServiceInfoLoaded());
    EXPECT_TRUE(data->isGRIBServiceConnecting());
    // "tmax" at level "0" is not taken for "t", nor does it touch the bundle's level.
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(2, kStart, kStart),
                                                               "tmax0");
    EXPECT_EQ(data->heightLevels(HeightLevelDataTypeTmax)[0].files()->names.size(), 12u);
    EXPECT_FALSE(data->isGRIBServiceInfoLoaded());

    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(3, kStart, kStart),
                                                               "t500");
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_FALSE(data->isGRIBServiceConnecting());
    EXPECT_EQ(data->heightLevels(0)[0].files()->size(), 5u);
    EXPECT_EQ(data->heightLevels(0)[1].files()->size(), 3u);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 5);
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(1, HeightLevelDataTypeT), 500);
}

// A data catalogue that names a product's levels by the thousand (every valid level, twenty
// times over: some 360 KB of a catalogue's 4 MiB): the product keeps its first levels in the
// catalogue's order, and only they ask for their lists. Taken whole, the weather-layer engine
// was built with a slot for each level and time step on the main thread: 2 s for these 22,000
// levels, 21 s and 4 GB for the 260,000 that a full catalogue can name.
TEST_F(WeatherDataFixture, ACatalogueOfThousandsOfLevelsKeepsTheFirst) {
    std::string xml =
        "<GribMenu><MapGroup name=\"Forecast\"><MapGroup name=\"Wind\">"
        "<MapParameterDescriptor id=\"u\" baseURL=\"http://grib.test/u\" pattern=\"/$filename\">"
        "<PressureLevels>";
    for (int round = 0; round < 20; ++round)
        for (int level = 1100; level >= 1; --level)
            xml += "<Level>" + std::to_string(level) + "</Level>";
    xml += "</PressureLevels></MapParameterDescriptor></MapGroup></MapGroup></GribMenu>";
    std::optional<MapMenu> menu;
    MapGribMenuFeedParser::create()->parseData(xml, [&](const auto& m) { menu = m; });
    ASSERT_TRUE(menu);

    data->checkConnectionHealth();
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, *menu);

    constexpr size_t kept = WorldMapDataService::kMaxHeightLevelsPerParameter;
    EXPECT_EQ(data->numHeightLevels(), int32_t(kept));
    EXPECT_EQ(data->heightLevels(HeightLevelDataTypeU).size(), kept);
    ASSERT_EQ(fake->productionRequests.size(), kept);
    for (size_t i = 0; i < kept; ++i)
        EXPECT_EQ(fake->productionRequests[i], std::make_pair(std::string("u"), 1100 - int(i)));
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(int32_t(kept) - 1, HeightLevelDataTypeU),
              1100 - int32_t(kept) + 1);
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(int32_t(kept), HeightLevelDataTypeU), 0);

    // The kept levels load as any others.
    for (const auto& [id, level] : fake->productionRequests)
        data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(3, kStart, kStart),
                                                                   id + std::to_string(level));
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeU), 3);
}

// Wind detail named by the catalogue with levels of its own: the bundle's level takes their
// place, so no answer is awaited for them and the catalogue completes.
TEST_F(WeatherDataFixture, BundleParameterInTheCatalogueDoesNotHangIt) {
    loadCatalogues({product("t", {"850"}), product("du", {"10"}), product("dv", {"10"})});
    EXPECT_EQ(fake->productionRequests.size(), 1u);
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(data->heightLevels(HeightLevelDataTypeDU)[0].serverPressureStr(), "0");
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeDV), 13);
}

// A failed load is not started again within 10 s; after that the next wish loads it anew and
// the issue is gone. A load of the same file that succeeds clears its failure at once.
TEST_F(WeatherDataFixture, FailedTileIsLoadedAgainAfterTenSeconds) {
    loadCatalogues({product("t", {"850"})});
    auto tile = data->downloadNewMapTileAtLevel(2, 5, 3);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name(), "tile_3");
    EXPECT_EQ(tile->row(), 3);
    EXPECT_EQ(tile->col(), 5);
    EXPECT_EQ(tile->zoomLevel(), 2);
    EXPECT_TRUE(tile->parameter().empty());
    tile->setDownloadFailedCount(1);
    tile->setFailedWithoutAnswer(true);
    data->serviceDidFailLoadForImageDescriptor(*fake, tile);
    EXPECT_TRUE(data->hasConnectionIssues());

    clock += 5;
    data->checkConnectionHealth();
    EXPECT_FALSE(data->downloadNewMapTileAtLevel(2, 5, 3));
    EXPECT_TRUE(data->downloadNewMapTileAtLevel(2, 5, 4));  // another tile loads
    EXPECT_TRUE(data->hasConnectionIssues());

    clock += 6;
    data->checkConnectionHealth();
    EXPECT_FALSE(data->hasConnectionIssues());
    auto again = data->downloadNewMapTileAtLevel(2, 5, 3);
    ASSERT_TRUE(again);
    EXPECT_EQ(fake->loads.back(), again);

    // A data file that failed, then loaded by another request of the same file.
    auto file = data->downloadNewGRIBDataAtTimeIndex(1, 0, HeightLevelDataTypeT);
    ASSERT_TRUE(file);
    file->setDownloadFailedCount(1);
    data->serviceDidFailLoadForImageDescriptor(*fake, file);
    EXPECT_TRUE(data->downloadFailedDateTimeForImageDesc(*file));
    auto same = std::make_shared<NGImageDescriptor>();
    same->setParameter(file->parameter());
    same->setName(file->name());
    same->setDtg(file->dtg());
    same->setPressureLevel(file->pressureLevel());
    same->setImageData(std::vector<uint8_t>{1, 2, 3});
    data->didLoadImageForImageDescriptor(same);
    EXPECT_FALSE(data->downloadFailedDateTimeForImageDesc(*file));
}

// A load order names the file of its time step and level; indices outside the tables give
// none, never a read past them.
TEST_F(WeatherDataFixture, LoadOrdersAndIndicesOutsideTheTables) {
    loadCatalogues({product("t", {"2", "850"}), product("u", {"850"})}, 3);
    auto d = data->downloadNewGRIBDataAtTimeIndex(2, 1, HeightLevelDataTypeT);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->parameter(), "t");
    EXPECT_EQ(d->filename(), "t850_2");
    EXPECT_EQ(d->name(), "t850_2");
    EXPECT_EQ(d->pressureLevel(), 850);
    EXPECT_EQ(d->dtg(), date(kStart + 2 * 10800));
    EXPECT_EQ(d->mtime(), date(kStart));
    EXPECT_EQ(d->row(), 0);
    EXPECT_EQ(d->col(), 0);

    const size_t loads = fake->loads.size();
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(3, 0, HeightLevelDataTypeT));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(-1, 0, HeightLevelDataTypeT));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, 2, HeightLevelDataTypeT));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, -1, HeightLevelDataTypeT));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, 1, HeightLevelDataTypeU));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, 0, 15));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, 0, -3));
    EXPECT_EQ(fake->loads.size(), loads);
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(2, HeightLevelDataTypeT), 0);
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(-1, HeightLevelDataTypeT), 0);
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(0, 99), 0);
}

// Dates between time steps and pressures between levels are interpolated; indices beyond the
// ends are clamped to them.
TEST_F(WeatherDataFixture, FloatingTimeAndHeightIndices) {
    loadCatalogues({product("t", {"850", "500", "300"})}, 3);
    const struct {
        double index, date;
    } dates[] = {{0, kStart},          {0.5, kStart + 5400},  {1.25, kStart + 13500},
                 {2, kStart + 21600},  {2.5, kStart + 21600}, {7, kStart + 21600},
                 {-3, kStart - 32400}, {NAN, kStart}};
    for (const auto& c : dates)
        EXPECT_DOUBLE_EQ(data->GetDateAtFloatingTimeIndex(c.index, HeightLevelDataTypeT), c.date)
            << c.index;
    const struct {
        double index, pressure;
    } pressures[] = {{0, 850}, {0.5, 675}, {1.5, 400}, {2, 300}, {5, 300}, {-1, 1200}};
    for (const auto& c : pressures)
        EXPECT_DOUBLE_EQ(data->GetPressureInhPaAtFloatingHeightLevelIndex(c.index, 0), c.pressure)
            << c.index;
    EXPECT_NEAR(data->GetHeightInMAtFloatingHeightLevelIndex(1, 0), 5574, 1);
    EXPECT_EQ(data->GetPressureInhPaAtFloatingHeightLevelIndex(1, HeightLevelDataTypeMsl), 0);
}

// An overlay of two products with 3 and 4 time stamps has 7 steps; step 5 is step 2 of the
// second product. The same products in the same order change nothing; another order does.
TEST_F(WeatherDataFixture, OverlayProducts) {
    auto clouds = product("clouds");
    auto radar = product("radar");
    radar->setTransparent("0");
    EXPECT_TRUE(data->setMapEngineDataTypes(std::vector{clouds, radar}));
    EXPECT_EQ(fake->overlayProductionRequests, (std::vector<std::string>{"clouds", "radar"}));
    EXPECT_EQ(data->getNumTimeIndicesForCurrentMapEngineDataType(), 0);
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(3, kStart, kStart),
                                                               "clouds");
    EXPECT_EQ(data->getNumTimeIndicesForCurrentMapEngineDataType(), 0);  // radar has none yet
    data->serviceDidFinishProductionDownloadWithDictsParameter(
        *fake, files(4, kStart + 86400, kStart), "radar");
    EXPECT_EQ(data->getNumTimeIndicesForCurrentMapEngineDataType(), 7);

    data->setCurrentMapEngineTimeIndex(5);
    uint32_t step = 99;
    EXPECT_EQ(data->getMapEngineDataIndex(&step), std::optional<size_t>(1));
    EXPECT_EQ(step, 2u);
    EXPECT_DOUBLE_EQ(data->getCurrentMapEngineDateAtTimeIndex(5), kStart + 86400 + 2 * 10800);
    EXPECT_DOUBLE_EQ(data->getCurrentMapEngineDateAtTimeIndex(7), kStart);  // past the end
    EXPECT_TRUE(data->isCurrentMapEngineDataTypeTranslucent());  // present, whatever it says
    data->setCurrentMapEngineTimeIndex(1);
    EXPECT_FALSE(data->isCurrentMapEngineDataTypeTranslucent());
    data->setCurrentMapEngineTimeIndex(7);
    EXPECT_FALSE(data->getMapEngineDataIndex(&step));

    EXPECT_FALSE(data->setMapEngineDataTypes(std::vector{product("clouds"), product("radar")}));
    EXPECT_EQ(data->getNumTimeIndicesForCurrentMapEngineDataType(), 7);
    EXPECT_TRUE(data->setMapEngineDataTypes(std::vector{radar, clouds}));
    EXPECT_EQ(data->getNumTimeIndicesForCurrentMapEngineDataType(), 0);
    EXPECT_TRUE(data->setMapEngineDataTypes(std::nullopt));
    EXPECT_TRUE(
        data->setMapEngineDataTypes(std::vector<std::shared_ptr<MapParameterDescriptor>>{}));
    EXPECT_FALSE(
        data->setMapEngineDataTypes(std::vector<std::shared_ptr<MapParameterDescriptor>>{}));
}

// An overlay tile's load order carries its product's time stamp of the current step; a tile
// outside the product or without time stamps gives none.
TEST_F(WeatherDataFixture, OverlayTileLoadOrders) {
    auto clouds = product("clouds");
    auto area = std::make_shared<MapArea>();
    area->setMinZoom("0");
    area->setMaxZoom("2");
    clouds->setMapArea(area);
    EXPECT_FALSE(data->downloadNewDataMapTileAtLevel(0, 0, 0));
    data->setMapEngineDataTypes(std::vector{clouds});
    EXPECT_FALSE(data->downloadNewDataMapTileAtLevel(0, 0, 0));
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(3, kStart, kStart + 60),
                                                               "clouds");
    data->setCurrentMapEngineTimeIndex(2);
    auto d = data->downloadNewDataMapTileAtLevel(1, 3, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->parameter(), "clouds");
    EXPECT_EQ(d->dtg(), date(kStart + 2 * 10800));
    EXPECT_EQ(d->mtime(), date(kStart + 60));
    EXPECT_EQ(d->name(), "tile_1");
    EXPECT_FALSE(data->downloadNewDataMapTileAtLevel(3, 0, 0));  // beyond the product's zoom
}

// A data catalogue whose first temperature file was made 13 hours ago answers YES once and
// is loaded anew in the next step; 11 hours is not stale.
TEST_F(WeatherDataFixture, TwelveHourRefresh) {
    loadCatalogues({product("t", {"850"})}, 4, kStart - 11 * 3600);
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_FALSE(data->needConnectionUpdate());
    clock = kStart + 2 * 3600;
    EXPECT_TRUE(data->needConnectionUpdate());
    EXPECT_FALSE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 0);
    const int asked = fake->gribMenuRequests;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->gribMenuRequests, asked + 1);
    data->checkConnectionHealth();
    EXPECT_EQ(fake->gribMenuRequests, asked + 1);
}

// Once the catalogue is in, a service that gives no answer at all to the loads of 10 s shows
// as lost; answers that are errors (a missing file) are neither issues of the connection nor a
// lost one: the service answered. Any answer ends it, and so do 20 s without a load that went
// unanswered.
TEST_F(WeatherDataFixture, UnansweredLoadsLoseTheConnection) {
    loadCatalogues({product("t", {"850"})});
    auto fail = [this](int row, bool answered) {
        auto d = data->downloadNewMapTileAtLevel(1, 0, row);
        EXPECT_TRUE(d);
        if (!d) return;
        d->setFailedWithoutAnswer(!answered);
        d->setDownloadFailedCount(1);
        data->serviceDidFailLoadForImageDescriptor(*fake, d);
    };
    for (int i = 0; i < 4; ++i) {
        fail(i, true);
        clock += 6;
        data->checkConnectionHealth();
    }
    EXPECT_FALSE(data->hasConnectionIssues());
    EXPECT_FALSE(data->isConnectionLost());

    const double first = clock;
    fail(10, false);
    EXPECT_TRUE(data->hasConnectionIssues());
    EXPECT_FALSE(data->isConnectionLost());
    clock = first + 9;
    fail(11, false);
    EXPECT_FALSE(data->isConnectionLost());
    clock = first + 10;
    EXPECT_TRUE(data->isConnectionLost());
    clock = first + 28.9;
    EXPECT_TRUE(data->isConnectionLost());
    clock = first + 29;  // 20 s since the last unanswered load
    EXPECT_FALSE(data->isConnectionLost());

    fail(12, false);
    clock += 10;
    fail(13, false);
    EXPECT_TRUE(data->isConnectionLost());
    // An answer, even an error page, ends both.
    fail(14, true);
    EXPECT_FALSE(data->isConnectionLost());
    EXPECT_FALSE(data->hasConnectionIssues());
    fail(15, false);
    EXPECT_TRUE(data->hasConnectionIssues());
    auto ok = data->downloadNewMapTileAtLevel(1, 0, 20);
    ok->setImageData(std::vector<uint8_t>{1});
    data->didLoadImageForImageDescriptor(ok);
    EXPECT_FALSE(data->isConnectionLost());
    EXPECT_FALSE(data->hasConnectionIssues());
}

// The connection screen says "check your network connection" for a lost connection: a
// catalogue request that got no answer while nothing is loaded. One the service answered with
// an error page or a broken feed is the service's fault: the request waits and is asked again,
// and the connection is not called lost.
TEST_F(WeatherDataFixture, OnlyUnansweredCatalogueRequestsLoseTheConnection) {
    const struct {
        platform::Error error;
        bool lost;
    } cases[] = {
        {{platform::kURLErrorDomain, platform::URLErrorCannotConnectToHost, "refused"}, true},
        {{platform::kURLErrorDomain, platform::URLErrorTimedOut, "timed out"}, true},
        {{"MapParserDomain", 1, "an error page"}, false},
        {{"MapInvalidFeedDomain", 1313, "invalid feed data retrieved"}, false},
        {{platform::kURLErrorDomain, platform::URLErrorBadServerResponse, "bad answer"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.description);
        clock = kStart;
        auto client = std::make_shared<FakeMapService>();
        auto service = WorldMapDataService::create(
            client, [this] { return clock; }, "http://weather.test");
        service->checkConnectionHealth();
        service->downloadFailedForService(*client, c.error);
        EXPECT_EQ(service->connectionFailed(), c.lost);
        EXPECT_EQ(service->isConnectionLost(), c.lost);
        EXPECT_EQ(service->isCatalogueRefused(), !c.lost);
        EXPECT_TRUE(service->hasCatalogueFailed());
        EXPECT_FALSE(service->isMapServiceConnecting());
        clock += 10;
        service->checkConnectionHealth();
        EXPECT_EQ(client->menuRequests, 2);
    }
}

// A catalogue request that failed is known as failed until a catalogue comes: the retry under
// way after its pause changes nothing, so that the globe says there is no weather for the
// whole outage instead of "loading". The last failure says whose fault it is while nothing is
// loaded: no answer blames the network, any answer (an error page, a broken feed) the service.
// Once the map catalogue is in, the world shows and neither is blamed; the data catalogue's
// failures still leave the weather missing. A catalogue that comes, or the data catalogue
// asked anew for its age, is on its way again.
TEST_F(WeatherDataFixture, AFailedCatalogueRequestIsKnownUntilACatalogueComes) {
    const platform::Error noAnswer{platform::kURLErrorDomain, platform::URLErrorTimedOut,
                                   "timed out"};
    const platform::Error errorPage{"MapParserDomain", 1, "an error page"};
    auto expectState = [this](bool failed, bool refused, bool lost) {
        EXPECT_EQ(data->hasCatalogueFailed(), failed);
        EXPECT_EQ(data->isCatalogueRefused(), refused);
        EXPECT_EQ(data->connectionFailed(), lost);
    };
    // The request after the pause, whatever the pause has grown to.
    auto askAgain = [this] {
        clock = data->nextPermissibleServiceConnectionTime();
        data->checkConnectionHealth();
    };

    data->checkConnectionHealth();
    expectState(false, false, false);
    data->downloadFailedForService(*fake, errorPage);
    expectState(true, true, false);
    askAgain();
    EXPECT_EQ(fake->menuRequests, 2);
    expectState(true, true, false);
    data->downloadFailedForService(*fake, noAnswer);
    expectState(true, false, true);
    askAgain();
    data->downloadFailedForService(*fake, errorPage);  // reachable again, if only refusing
    expectState(true, true, false);
    askAgain();
    EXPECT_EQ(fake->menuRequests, 4);
    data->serviceDidFinishDownloadWithResult(*fake, {});
    expectState(false, false, false);

    data->checkConnectionHealth();
    ASSERT_EQ(fake->gribMenuRequests, 1);
    for (const platform::Error& error : {errorPage, noAnswer}) {
        SCOPED_TRACE(error.description);
        data->downloadFailedForService(*fake, error);
        expectState(true, false, false);
        askAgain();
        expectState(true, false, false);
    }
    EXPECT_EQ(fake->gribMenuRequests, 3);
    // The catalogue comes: its levels' lists are on their way; no list by the walk's deadline
    // is a failed catalogue again.
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu({product("t", {"850"})}));
    expectState(false, false, false);
    clock += WorldMapDataService::kCatalogueWalkSeconds;
    data->checkConnectionHealth();
    expectState(true, false, false);
    askAgain();
    ASSERT_EQ(fake->gribMenuRequests, 4);
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu({product("t", {"850"})}));
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(2, clock, clock),
                                                               "t850");
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    expectState(false, false, false);

    // Half a day later the data catalogue is asked anew: on its way, until that fails.
    clock += 43201;
    ASSERT_TRUE(data->needConnectionUpdate());
    expectState(false, false, false);
    data->checkConnectionHealth();
    ASSERT_EQ(fake->gribMenuRequests, 5);
    data->downloadFailedForService(*fake, errorPage);
    expectState(true, false, false);
}

// The service publishes new model runs and drops the old run's files. A data file its lists
// named that it says is gone (404) brings every level's list anew, downloaded whatever the
// cache holds, at most once in 30 s: a file that stays gone does not multiply the lists'
// requests, and a second run soon after the first is followed within seconds (the lists' own
// refresh, six minutes, kept the weather away that long). The new lists replace the levels'
// time steps. Lists it then refuses too bring the data catalogue anew, whose levels' lists are
// downloaded as well; lists that got no answer do not (the service is away, not changed).
TEST_F(WeatherDataFixture, AGoneFileBringsTheListsAndThenTheCatalogueAnew) {
    loadCatalogues({product("t", {"850", "500"})});
    const uint64_t revision = data->filesRevision();
    auto gone = [this](int step, int status) {
        auto d = data->downloadNewGRIBDataAtTimeIndex(step, 0, HeightLevelDataTypeT);
        EXPECT_TRUE(d);
        if (!d) return;
        d->setResponseStatus(status);
        d->setDownloadFailedCount(1);
        data->serviceDidFailLoadForImageDescriptor(*fake, d);
    };
    const size_t asked = fake->productionRequests.size();
    gone(1, 500);  // an error page: the file may come back, the lists are not asked
    EXPECT_EQ(fake->productionRequests.size(), asked);
    gone(2, 404);
    ASSERT_EQ(fake->productionRequests.size(), asked + 2);
    EXPECT_EQ(fake->productionRequests[asked], std::make_pair(std::string("t"), 850));
    EXPECT_EQ(fake->productionRequests[asked + 1], std::make_pair(std::string("t"), 500));
    EXPECT_TRUE(fake->productionForced[asked] && fake->productionForced[asked + 1]);
    EXPECT_FALSE(data->hasConnectionIssues());
    clock += 29;
    gone(3, 404);
    EXPECT_EQ(fake->productionRequests.size(), asked + 2);

    // The new run dates from an hour later.
    const double run = kStart + 3600;
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, run, run), "t850");
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, run, run), "t500");
    EXPECT_GT(data->filesRevision(), revision);
    EXPECT_DOUBLE_EQ(data->GetDateAtFloatingTimeIndex(0, HeightLevelDataTypeT), run);
    const auto next = data->downloadNewGRIBDataAtTimeIndex(2, 0, HeightLevelDataTypeT);
    ASSERT_TRUE(next);  // another time stamp: no back-off from the old run's failure
    EXPECT_EQ(next->dtg(), date(run + 2 * 10800));
    // The same lists again change nothing.
    const uint64_t moved = data->filesRevision();
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, run, run), "t850");
    EXPECT_EQ(data->filesRevision(), moved);

    // Gone again after the wait, and the lists go unanswered: the catalogue stays.
    clock += 1;
    gone(0, 404);
    ASSERT_EQ(fake->productionRequests.size(), asked + 4);
    const int menus = fake->gribMenuRequests;
    data->serviceDidFailGribProductionDownloadWithErrorParameter(
        *fake, {platform::kURLErrorDomain, platform::URLErrorTimedOut, "timed out"}, "t850");
    EXPECT_EQ(fake->gribMenuRequests, menus);

    // Gone again, and the service refuses the lists: the data catalogue comes anew.
    clock += 30;
    gone(1, 404);
    ASSERT_EQ(fake->productionRequests.size(), asked + 6);
    data->serviceDidFailGribProductionDownloadWithErrorParameter(
        *fake, {"MapParserDomain", 1, "an error page"}, "t500");
    EXPECT_EQ(fake->gribMenuRequests, menus + 1);
    EXPECT_TRUE(data->isGRIBServiceConnecting());
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu({product("t", {"850"})}));
    ASSERT_EQ(fake->productionRequests.size(), asked + 7);
    EXPECT_TRUE(fake->productionForced.back());
    data->serviceDidFinishProductionDownloadWithDictsParameter(
        *fake, files(4, run + 3600, run + 3600), "t850");
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_FALSE(data->isGRIBServiceConnecting());
    EXPECT_EQ(data->heightLevels(HeightLevelDataTypeT).size(), 1u);
    EXPECT_DOUBLE_EQ(data->GetDateAtFloatingTimeIndex(0, HeightLevelDataTypeT), run + 3600);
    // Later walks take the lists from the cache again.
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu({product("t", {"850"})}));
    EXPECT_FALSE(fake->productionForced.back());
}

// A long-running app follows the service's runs: the levels' lists are asked for again once
// the catalogue client's copies (fresh for six minutes) are stale, six minutes and ten seconds
// after the last list came (asked any earlier, the client only hands back its copy); a changed
// list replaces the level's time steps.
TEST_F(WeatherDataFixture, TheListsAreAskedForAgainEverySixMinutes) {
    loadCatalogues({product("t", {"850"}), product("u", {"850"})});
    const size_t asked = fake->productionRequests.size();
    const uint64_t revision = data->filesRevision();
    clock += 369;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.size(), asked);
    clock += 1;
    data->checkConnectionHealth();
    ASSERT_EQ(fake->productionRequests.size(), asked + 2);
    EXPECT_FALSE(fake->productionForced.back());
    data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.size(), asked + 2);

    // The answers come five seconds later; the next round counts from the last of them.
    clock += 5;
    const double run = kStart + 6 * 3600;
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, kStart, kStart),
                                                               "t850");
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(5, run, run), "u850");
    EXPECT_GT(data->filesRevision(), revision);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeU), 5);
    EXPECT_DOUBLE_EQ(data->GetDateAtFloatingTimeIndex(0, HeightLevelDataTypeU), run);
    EXPECT_DOUBLE_EQ(data->GetDateAtFloatingTimeIndex(0, HeightLevelDataTypeT), kStart);

    clock += 369;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.size(), asked + 2);
    clock += 1;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.size(), asked + 4);
}

// A load that ended without bytes and without a failure (nothing was loaded) is marked
// failed, so that its requester does not wait for it forever, and waits out the pause like a
// failed load, so that it is not asked for at every step; a conversion failure is remembered
// like a failed load.
TEST_F(WeatherDataFixture, EndedLoadsAndConversionFailures) {
    loadCatalogues({product("t", {"850"})});
    auto empty = data->downloadNewMapTileAtLevel(0, 0, 0);
    data->didLoadImageForImageDescriptor(empty);
    EXPECT_EQ(empty->downloadFailedCount(), 1);
    EXPECT_FALSE(data->hasConnectionIssues());
    EXPECT_FALSE(data->downloadNewMapTileAtLevel(0, 0, 0));
    auto nothing = data->downloadNewGRIBDataAtTimeIndex(2, 0, HeightLevelDataTypeT);
    ASSERT_TRUE(nothing);
    data->didLoadImageForImageDescriptor(nothing);
    EXPECT_FALSE(data->canLoadGRIBDataAtTimeIndex(2, 0, HeightLevelDataTypeT));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(2, 0, HeightLevelDataTypeT));
    EXPECT_FALSE(data->hasConnectionIssues());

    auto broken = data->downloadNewMapTileAtLevel(0, 1, 0);
    broken->setImageData(std::vector<uint8_t>{' ', 'H', 'V', 'G'});
    data->didLoadImageForImageDescriptor(broken);
    EXPECT_EQ(broken->downloadFailedCount(), 0);
    data->conversionFailedForImageDescriptor(broken);
    // The service answered: no connection issue, but the same load waits like a failed one.
    EXPECT_FALSE(data->hasConnectionIssues());
    EXPECT_FALSE(data->downloadNewMapTileAtLevel(0, 1, 0));
    EXPECT_FALSE(data->isConnectionLost());
    clock += 10;
    data->checkConnectionHealth();
    EXPECT_TRUE(data->downloadNewMapTileAtLevel(0, 1, 0));
    EXPECT_TRUE(data->canLoadGRIBDataAtTimeIndex(2, 0, HeightLevelDataTypeT));

    // A cached file that did not convert is downloaded at the next request, at once, instead
    // of being read again; once a download has succeeded the cache is read again.
    auto file = data->downloadNewGRIBDataAtTimeIndex(1, 0, HeightLevelDataTypeT);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->needDownload());
    file->setIsFromCache(true);
    file->setImageData(std::vector<uint8_t>{'x'});
    data->conversionFailedForImageDescriptor(file);
    EXPECT_FALSE(data->hasConnectionIssues());
    auto again = data->downloadNewGRIBDataAtTimeIndex(1, 0, HeightLevelDataTypeT);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->needDownload());
    again->setImageData(std::vector<uint8_t>{'y'});
    data->didLoadImageForImageDescriptor(again);
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(1, 0, HeightLevelDataTypeT)->needDownload());
}

// The delegate's answers: endpoint, empty path, version, product id and the cache files.
TEST_F(WeatherDataFixture, DelegateAnswers) {
    EXPECT_EQ(data->serverForService(*fake), "http://weather.test");
    EXPECT_EQ(data->pathForService(*fake), "");
    EXPECT_EQ(data->versionForService(*fake), std::optional<std::string>("1.3"));
    EXPECT_EQ(data->productIDForService(*fake), MapService::bundleIdentifier());
    const std::string folder = dir.string() + "/MapService/";
    EXPECT_EQ(data->urlForMenuConfigCacheOfService(*fake), folder + "urlForMenuConfigCache.plist");
    EXPECT_EQ(data->urlForMenuCacheOfService(*fake), folder + "urlForMenuCacheOfService.plist");
    EXPECT_EQ(data->urlForProductionCacheOfService(*fake),
              folder + "urlForProductionCacheOfService.plist");
    EXPECT_EQ(data->urlForGribMenuCacheOfService(*fake),
              folder + "urlForGribMenuCacheOfService.plist");
    EXPECT_EQ(data->urlForGribMenuConfigCacheOfService(*fake),
              folder + "urlForGribMenuConfigCacheOfService.plist");
    NGImageDescriptor any;
    EXPECT_TRUE(data->serviceIsTileVisible(*fake, any));
    EXPECT_EQ(fake->serviceDelegate().lock(), data);

    // The endpoint setting: the environment overrides the built-in one.
    const char* saved = std::getenv(kMapServiceURLEnvironment);
    const std::string previous = saved ? saved : "";
    ::unsetenv(kMapServiceURLEnvironment);
    EXPECT_EQ(WorldMapDataService::mapServiceEndpoint(), kDefaultMapServiceEndpoint);
    ::setenv(kMapServiceURLEnvironment, "http://127.0.0.1:5123/", 1);
    EXPECT_EQ(WorldMapDataService::mapServiceEndpoint(), "http://127.0.0.1:5123");
    if (saved)
        ::setenv(kMapServiceURLEnvironment, previous.c_str(), 1);
    else
        ::unsetenv(kMapServiceURLEnvironment);
}

// Cached catalogues name the addresses of the endpoint they came from: a service for another
// endpoint drops them; one for the same endpoint keeps them.
TEST_F(WeatherDataFixture, CachesOfAnotherEndpointAreDropped) {
    const auto menu = data->urlForMenuCacheOfService(*fake);
    const auto production = data->urlForProductionCacheOfService(*fake);
    std::ofstream(*menu) << "menu";
    std::ofstream(*production) << "production";
    data = WorldMapDataService::create(
        fake, [this] { return clock; }, "http://weather.test/");
    EXPECT_TRUE(fs::exists(*menu));
    data = WorldMapDataService::create(
        fake, [this] { return clock; }, "http://elsewhere.test");
    EXPECT_FALSE(fs::exists(*menu));
    EXPECT_FALSE(fs::exists(*production));
    std::ifstream stamp(dir / "MapService" / "endpoint.txt");
    std::string line;
    std::getline(stamp, line);
    EXPECT_EQ(line, "http://elsewhere.test");
}

// Production answers find their level by value: the feed may write a level otherwise than the
// catalogue (which is not trimmed). A level that matched by text only stalled the catalogue
// for the whole session.
TEST_F(WeatherDataFixture, ProductionAnswersMatchLevelsByValue) {
    const struct {
        const char* catalogue;
        const char* answer;
    } cases[] = {{"850", "t0850"}, {"850", "t850.0"}, {" 850", "t850"}, {"850 ", "t 850"}};
    for (const auto& c : cases) {
        loadCatalogues({});  // the menu, with nothing waiting
        data->serviceDidFinishGribMenuDownloadWithResult(*fake,
                                                         gribMenu({product("t", {c.catalogue})}));
        ASSERT_EQ(data->numRemainingDataTypeProductRequests(), 1) << c.catalogue;
        data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(3, kStart, kStart),
                                                                   c.answer);
        EXPECT_EQ(data->numRemainingDataTypeProductRequests(), 0)
            << c.catalogue << " / " << c.answer;
        EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
        EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 3) << c.answer;
    }
    // Texts that are no whole number of that value fill nothing.
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu({product("t", {"850"})}));
    for (const char* answer : {"t8500", "t85", "t850.5", "t850x", "t-850", "t"})
        data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(3, kStart, kStart),
                                                                   answer);
    EXPECT_EQ(data->numRemainingDataTypeProductRequests(), 1);
}

// A product listed twice asks once per level (the second request finds the first in
// progress) and waits for the levels of the list it keeps, not for a count of requests that
// the answers can never bring down.
TEST_F(WeatherDataFixture, ProductListedTwiceStillCompletes) {
    loadCatalogues({product("t", {"850", "500"}), product("t", {"850", "500"})}, 4);
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(data->numRemainingDataTypeProductRequests(), 0);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 4);
}

// Levels outside the atmosphere are refused: they overflowed the pressure conversion and no
// answer could be meant for them.
TEST_F(WeatherDataFixture, LevelsOutsideTheAtmosphereAreRefused) {
    loadCatalogues({product("t", {"-700000", "850", "5000", "2147483648"})});
    ASSERT_EQ(data->heightLevels(HeightLevelDataTypeT).size(), 1u);
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(0, HeightLevelDataTypeT), 850);
    EXPECT_EQ(fake->productionRequests.size(), 1u);
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
}

// A feed of thousands of time steps keeps the first ones: it made a slider of years and an
// engine sized for as many maps. Overlay products keep the latest steps of their product.
TEST_F(WeatherDataFixture, TimeStepsAreCapped) {
    loadCatalogues({product("t", {"850"})}, 20000);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT),
              int32_t(WorldMapDataService::kMaxTimeStepsPerLevel));
    EXPECT_DOUBLE_EQ(data->GetDateAtFloatingTimeIndex(0, HeightLevelDataTypeT), kStart);

    auto clouds = product("clouds");
    data->setMapEngineDataTypes(std::vector{clouds});
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(500, kStart, kStart),
                                                               "clouds");
    EXPECT_EQ(data->getNumTimeIndicesForCurrentMapEngineDataType(),
              int32_t(WorldMapDataService::kMaxProductTimeStamps));
    EXPECT_DOUBLE_EQ(data->getCurrentMapEngineDateAtTimeIndex(0), kStart + 460 * 10800.0);
}

// Levels' lists failing (an error page) while the others answer: the catalogue is used at
// once with the levels that answered; a failed level keeps its place (level indices keep their
// heights) without time steps. Each failed list alone is asked for again, 10 s after its own
// failure, again and again while it fails, whatever the catalogue requests wait for; it fills
// its level when it answers. The data catalogue is not asked for again meanwhile.
TEST_F(WeatherDataFixture, AFailingLevelDoesNotHoldUpTheOthers) {
    data->checkConnectionHealth();
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(
        *fake, gribMenu({product("t", {"2", "850", "500"}), product("u", {"850"}),
                         product("msl", {"0"})}));
    ASSERT_EQ(fake->productionRequests.size(), 5u);
    const platform::Error serverError{platform::kXMLParserErrorDomain, 5, "not XML"};
    data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, serverError, "t2");
    EXPECT_FALSE(data->isGRIBServiceInfoLoaded());
    for (const char* answer : {"t850", "t500", "u850"})
        data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, kStart, kStart),
                                                                   answer);
    EXPECT_FALSE(data->isGRIBServiceInfoLoaded());  // the pressure's list is on its way
    clock += 3;
    data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, serverError, "msl0");
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_FALSE(data->isGRIBServiceConnecting());
    ASSERT_EQ(data->heightLevels(HeightLevelDataTypeT).size(), 3u);
    EXPECT_EQ(data->GetPressureInhPaAtHeightLevelIndex(1, HeightLevelDataTypeT), 850);
    // The time steps come from the first level that has files; the pressure has none.
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 4);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeU), 4);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeMsl), 0);
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, 0, HeightLevelDataTypeT));
    EXPECT_TRUE(data->downloadNewGRIBDataAtTimeIndex(0, 1, HeightLevelDataTypeT));
    EXPECT_FALSE(data->downloadNewGRIBDataAtTimeIndex(0, 0, HeightLevelDataTypeMsl));
    EXPECT_DOUBLE_EQ(*data->nextListRequestTime("t2"), kStart + 10);
    EXPECT_DOUBLE_EQ(*data->nextListRequestTime("msl0"), kStart + 13);
    EXPECT_FALSE(data->nextListRequestTime("t850"));

    // A catalogue request failing meanwhile waits, and holds back no list.
    data->downloadFailedForService(*fake, serverError);
    data->downloadFailedForService(*fake, serverError);
    EXPECT_DOUBLE_EQ(data->nextPermissibleServiceConnectionTime(), kStart + 23);
    const int menus = fake->gribMenuRequests;
    for (int i = 0; i < 50; ++i) data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.size(), 5u);
    const struct {
        double at;
        std::vector<std::pair<std::string, int32_t>> asked;
    } rounds[] = {
        {kStart + 9.9, {}},
        {kStart + 10, {{"t", 2}}},
        {kStart + 12.9, {}},
        {kStart + 13, {{"msl", 0}}},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.at - kStart);
        const size_t before = fake->productionRequests.size();
        clock = round.at;
        data->checkConnectionHealth();
        data->checkConnectionHealth();  // once until its answer
        const std::vector<std::pair<std::string, int32_t>> asked(
            fake->productionRequests.begin() + long(before), fake->productionRequests.end());
        EXPECT_EQ(asked, round.asked);
        for (size_t i = before; i < fake->productionForced.size(); ++i)
            EXPECT_TRUE(fake->productionForced[i]);
    }
    // Failing again, the temperature's list waits 10 s again, not longer.
    clock = kStart + 15;
    data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, serverError, "t2");
    EXPECT_DOUBLE_EQ(*data->nextListRequestTime("t2"), kStart + 25);
    clock = kStart + 25;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.back(), std::make_pair(std::string("t"), 2));
    EXPECT_EQ(fake->productionRequests.size(), 8u);
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, kStart, kStart),
                                                               "t2");
    EXPECT_TRUE(data->downloadNewGRIBDataAtTimeIndex(0, 0, HeightLevelDataTypeT));
    EXPECT_FALSE(data->nextListRequestTime("t2"));
    // The pressure's list comes: its field has time steps; nothing is asked again.
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, kStart, kStart),
                                                               "msl0");
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeMsl), 4);
    EXPECT_TRUE(data->downloadNewGRIBDataAtTimeIndex(0, 0, HeightLevelDataTypeMsl));
    clock += 60;
    for (int i = 0; i < 5; ++i) data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.size(), 8u);
    EXPECT_EQ(fake->gribMenuRequests, menus);
}

// A level's list that neither answers nor fails (its answer lost) is asked for again once the
// time an answer takes at most is past.
TEST_F(WeatherDataFixture, AListWithoutAnswerIsAskedForAgain) {
    data->checkConnectionHealth();
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(
        *fake, gribMenu({product("t", {"850"}), product("msl", {"0"})}));
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(4, kStart, kStart),
                                                               "t850");
    data->serviceDidFailGribProductionDownloadWithErrorParameter(
        *fake, {platform::kURLErrorDomain, platform::URLErrorTimedOut, "timed out"}, "msl0");
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    clock += 10;
    data->checkConnectionHealth();
    ASSERT_EQ(fake->productionRequests.size(), 3u);
    clock += WorldMapDataService::kCatalogueWalkSeconds - 0.1;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->productionRequests.size(), 3u);
    clock += 0.1;
    data->checkConnectionHealth();
    ASSERT_EQ(fake->productionRequests.size(), 4u);
    EXPECT_EQ(fake->productionRequests.back(), std::make_pair(std::string("msl"), 0));
}

// A level's list that the service says it does not have (404, 410) is asked for again after a
// pause that starts at 10 s and doubles with each such answer in a row, up to the lists' own
// refresh: a list the service lacks for good is asked about once a refresh, and one that lacked
// it for a minute comes back within seconds. Any other answer starts the pause from the bottom
// again: an error page (whose pause stays 10 s), or the list itself (here an empty one, so that
// the level has no time steps and its next failure has a pause). No answer at all says nothing
// of the list and keeps the row; a new catalogue starts every row anew.
TEST_F(WeatherDataFixture, ALackingListWaitsLongerEachTimeUntilAnAnswer) {
    const std::vector<std::shared_ptr<MapParameterDescriptor>> products = {
        product("t", {"850"}), product("msl", {"0"})};
    // The catalogue comes; the temperature's list answers, the pressure's is asked for.
    auto walk = [&] {
        data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu(products));
        data->serviceDidFinishProductionDownloadWithDictsParameter(
            *fake, files(4, kStart, kStart, "t850_"), "t850");
    };
    data->checkConnectionHealth();
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    walk();
    const auto pressure = std::make_pair(std::string("msl"), 0);
    auto pressureAsked = [&] {
        return std::count(fake->productionRequests.begin(), fake->productionRequests.end(),
                          pressure);
    };
    ASSERT_EQ(pressureAsked(), 1);
    const platform::Error timedOut{platform::kURLErrorDomain, platform::URLErrorTimedOut,
                                   "timed out"};
    const platform::Error errorPage{platform::kXMLParserErrorDomain, 5, "not XML"};
    enum class Answer { Gone404, Gone410, ErrorPage, NoAnswer, EmptyList };
    // Each answer of the pressure's list in turn, and the pause before it is asked for again.
    const struct {
        Answer answer;
        double pause;
    } answers[] = {
        {Answer::Gone404, 10},   {Answer::Gone404, 20},   {Answer::Gone410, 40},
        {Answer::Gone404, 80},   {Answer::Gone404, 160},  {Answer::Gone404, 320},
        {Answer::Gone404, 370},  {Answer::Gone404, 370},  {Answer::ErrorPage, 10},
        {Answer::Gone404, 10},   {Answer::Gone404, 20},   {Answer::NoAnswer, 10},
        {Answer::Gone410, 40},   {Answer::EmptyList, WorldMapDataService::kListRefreshSeconds},
        {Answer::Gone404, 10},   {Answer::Gone404, 20},
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        const auto& a = answers[i];
        SCOPED_TRACE(i);
        switch (a.answer) {
            case Answer::Gone404:
            case Answer::Gone410:
                data->serviceDidFailGribProductionDownloadWithErrorParameter(
                    *fake, feedGoneError(a.answer == Answer::Gone404 ? 404 : 410), "msl0");
                break;
            case Answer::ErrorPage:
                data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, errorPage,
                                                                             "msl0");
                break;
            case Answer::NoAnswer:
                data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, timedOut,
                                                                             "msl0");
                break;
            case Answer::EmptyList:
                data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, {}, "msl0");
                break;
        }
        ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
        const auto asked = pressureAsked();
        const double answered = clock;
        clock = answered + a.pause - 0.1;
        data->checkConnectionHealth();
        EXPECT_EQ(pressureAsked(), asked);
        clock = answered + a.pause;
        data->checkConnectionHealth();
        ASSERT_EQ(pressureAsked(), asked + 1);
    }
    // Lacking once more: the row goes on. A new catalogue asks for every level's list, and
    // starts the row anew.
    data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, feedGoneError(404),
                                                                 "msl0");
    EXPECT_DOUBLE_EQ(*data->nextListRequestTime("msl0"), clock + 40);
    walk();
    EXPECT_EQ(fake->productionRequests.back(), pressure);
    data->serviceDidFailGribProductionDownloadWithErrorParameter(*fake, feedGoneError(404),
                                                                 "msl0");
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_DOUBLE_EQ(*data->nextListRequestTime("msl0"), clock + 10);
}

// A data catalogue naming sixty levels of the temperature that the service lacks (their lists
// answer 404) besides its own four and the other fields. Twenty minutes of steps follow, every
// list answered at once. Each lacking level's list is asked for again after a pause that
// doubles from 10 s up to the lists' own refresh, and then only once a refresh: it was every
// 10 s, six requests a second in all. A list that fails otherwise (an error page) is still asked
// for again after 10 s, and the lists that answer follow their refresh. A gone file then brings
// anew the lists of the levels with time steps only: the lacking levels' lists failing in that
// round brought the whole data catalogue anew each time.
TEST_F(WeatherDataFixture, ListsTheServiceLacksAreAskedForAsOftenAsTheListsRefresh) {
    std::vector<std::string> temperature = {"2", "850", "500", "300"};
    std::set<std::string> lacking;
    for (int level = 1000; temperature.size() < WorldMapDataService::kMaxHeightLevelsPerParameter;
         --level) {
        if (level == 850 || level == 500 || level == 300) continue;
        temperature.push_back(std::to_string(level));
        lacking.insert("t" + std::to_string(level));
    }
    const std::vector<std::string> wind = {"10", "850", "500", "300"};
    const std::string refused = "preca0";  // an error page at every try
    // The times each list was asked for, and the answers given at once.
    std::map<std::string, std::vector<double>> asked;
    size_t answered = 0;
    auto answer = [&] {
        for (; answered < fake->productionRequests.size(); ++answered) {
            const auto& [id, level] = fake->productionRequests[answered];
            const std::string key = id + std::to_string(level);
            asked[key].push_back(clock);
            if (lacking.count(key))
                data->serviceDidFailGribProductionDownloadWithErrorParameter(
                    *fake, feedGoneError(404), key);
            else if (key == refused)
                data->serviceDidFailGribProductionDownloadWithErrorParameter(
                    *fake, {platform::kXMLParserErrorDomain, 5, "not XML"}, key);
            else
                data->serviceDidFinishProductionDownloadWithDictsParameter(
                    *fake, files(4, kStart, kStart, key + "_"), key);
        }
    };
    data->checkConnectionHealth();
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(
        *fake,
        gribMenu({product("t", temperature), product("u", wind), product("v", wind),
                  product("msl", {"0"}), product("preca", {"0"}), product("cloudsimc", {"0"})}));
    answer();
    ASSERT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeU), 4);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 4);
    EXPECT_EQ(asked.size(), temperature.size() + 2 * wind.size() + 3);

    const double start = clock;
    const double kMinutes = 20;
    for (; clock < start + kMinutes * 60; clock += 0.5) {
        data->checkConnectionHealth();
        answer();
    }
    // The lacking lists' requests in the last ten minutes, once their pause has grown.
    size_t lateLackingRequests = 0;
    for (const auto& [key, times] : asked) {
        SCOPED_TRACE(key);
        // Each list was asked for again within the twenty minutes.
        ASSERT_GE(times.size(), 2u);
        for (size_t i = 1; i < times.size(); ++i) {
            const double pause =
                key == refused ? data->downloadRetryTimeInterval()
                : lacking.count(key)
                    ? std::min(10 * std::ldexp(1.0, int(i) - 1),
                               WorldMapDataService::kListRefreshSeconds)
                    : WorldMapDataService::kListRefreshSeconds;
            EXPECT_GE(times[i] - times[i - 1], pause) << i;
            EXPECT_LE(times[i] - times[i - 1], pause + 1) << i;
            if (lacking.count(key) && times[i] >= start + kMinutes * 30) ++lateLackingRequests;
        }
    }
    // Then no more often than the lists' refresh: at most two in ten minutes each.
    EXPECT_LE(lateLackingRequests, 2 * lacking.size());
    EXPECT_GE(lateLackingRequests, lacking.size());

    // A file gone: the levels with time steps are asked for anew, once, and the catalogue stays.
    const int menus = fake->gribMenuRequests;
    auto file = data->downloadNewGRIBDataAtTimeIndex(1, 1, HeightLevelDataTypeT);
    ASSERT_TRUE(file);
    file->setResponseStatus(404);
    file->setDownloadFailedCount(1);
    const size_t before = fake->productionRequests.size();
    data->serviceDidFailLoadForImageDescriptor(*fake, file);
    std::set<std::string> round;
    for (size_t i = before; i < fake->productionRequests.size(); ++i)
        round.insert(fake->productionRequests[i].first +
                     std::to_string(fake->productionRequests[i].second));
    EXPECT_EQ(fake->productionRequests.size() - before, round.size());
    EXPECT_EQ(round.size(), 4 + 2 * wind.size() + 2);  // not the lacking nor the refused lists
    for (const std::string& key : round) EXPECT_FALSE(lacking.count(key) || key == refused) << key;
    answer();
    for (clock += 0.5; clock < start + kMinutes * 60 + 20; clock += 0.5) {
        data->checkConnectionHealth();
        answer();
    }
    EXPECT_EQ(fake->gribMenuRequests, menus);
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeV), 4);
}

// A level that never answers holds the catalogue only until the walk's deadline; a walk in
// which no level answered starts again after the wait.
TEST_F(WeatherDataFixture, TheCatalogueWalkHasADeadline) {
    data->checkConnectionHealth();
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, gribMenu({product("t", {"850"})}));
    const double walked = clock;
    clock = walked + WorldMapDataService::kCatalogueWalkSeconds - 1;
    data->checkConnectionHealth();
    EXPECT_TRUE(data->isGRIBServiceConnecting());
    clock = walked + WorldMapDataService::kCatalogueWalkSeconds;
    data->checkConnectionHealth();
    EXPECT_FALSE(data->isGRIBServiceConnecting());
    EXPECT_FALSE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(fake->gribMenuRequests, 1);
    clock += 10;
    data->checkConnectionHealth();
    EXPECT_EQ(fake->gribMenuRequests, 2);

    // This time one of two levels answers: at the deadline the catalogue is used with it.
    data->serviceDidFinishGribMenuDownloadWithResult(*fake,
                                                     gribMenu({product("t", {"850", "500"})}));
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(2, kStart, kStart),
                                                               "t500");
    clock += WorldMapDataService::kCatalogueWalkSeconds;
    data->checkConnectionHealth();
    EXPECT_TRUE(data->isGRIBServiceInfoLoaded());
    EXPECT_EQ(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT), 2);
    // An answer after the deadline still fills its level.
    data->serviceDidFinishProductionDownloadWithDictsParameter(*fake, files(2, kStart, kStart),
                                                               "t850");
    EXPECT_TRUE(data->downloadNewGRIBDataAtTimeIndex(1, 0, HeightLevelDataTypeT));
}

// A catalogue served from the cache whose data keep failing (its addresses lead nowhere) is
// dropped and downloaded anew; one just downloaded is not, nor one whose loads succeed now and
// then.
TEST_F(WeatherDataFixture, ACachedCatalogueWhoseDataKeepFailingIsDownloadedAnew) {
    auto failTiles = [this](int count, int row) {
        for (int i = 0; i < count; ++i) {
            auto d = data->downloadNewMapTileAtLevel(3, i, row);
            ASSERT_TRUE(d);
            d->setDownloadFailedCount(1);
            data->serviceDidFailLoadForImageDescriptor(*fake, d);
        }
    };
    data->checkConnectionHealth();
    data->downloadNotNeededForService(*fake);  // the menu came from the cache
    data->serviceDidFinishDownloadWithResult(*fake, {});
    ASSERT_EQ(fake->menuRequests, 1);
    failTiles(WorldMapDataService::kCachedCatalogueFailureLimit - 1, 0);
    auto ok = data->downloadNewMapTileAtLevel(3, 0, 7);
    ok->setImageData(std::vector<uint8_t>{1});
    data->didLoadImageForImageDescriptor(ok);
    failTiles(WorldMapDataService::kCachedCatalogueFailureLimit - 1, 1);
    EXPECT_EQ(fake->menuRequests, 1);
    failTiles(1, 2);
    EXPECT_EQ(fake->menuRequests, 2);
    EXPECT_TRUE(data->isMapServiceInfoLoaded());  // the old one stays in use meanwhile

    // The menu now comes from the service: its failures are what the service says.
    data->downloadCompleteForService(*fake);
    data->serviceDidFinishDownloadWithResult(*fake, {});
    failTiles(2 * WorldMapDataService::kCachedCatalogueFailureLimit, 3);
    EXPECT_EQ(fake->menuRequests, 2);
}

// The storm feed is taken whole up to its cap; a longer answer (an endless body) is none.
TEST_F(WeatherDataFixture, StormFeedHasASizeCap) {
    testsupport::HttpServer server;
    server.on("/tc.xml", testsupport::HttpServerReply(200, "<storms/>"));
    testsupport::HttpServerReply endless(
        200, std::string(WorldMapDataService::kMaxStormFeedBytes + 1, ' '));
    endless.chunked = true;
    server.on("/big.xml", endless);
    data->loadStormDataAsyncForUrl(server.url("/tc.xml"));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return data->tropicalStormData().has_value(); }, 5));
    EXPECT_EQ(data->tropicalStormData()->size(), 9u);
    data->loadStormDataAsyncForUrl(server.url("/big.xml"));
    EXPECT_FALSE(data->tropicalStormData());
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return server.requestCount("/big.xml") == 1; }, 5));
    platform::runMainLoopFor(0.5);
    EXPECT_FALSE(data->tropicalStormData());
}

// A storm feed that fails (an error page) is asked for again while the
// app runs, 10 s after the first failure, then 20 s and 30 s at most after each further one,
// never sooner: it comes within half a minute of the service answering again. A feed that came
// is asked for again with the lists, six minutes and ten seconds later; a changed answer
// replaces it and moves the revision, an equal one or a failed renewal keeps it.
TEST_F(WeatherDataFixture, AFailedStormFeedIsAskedAgainWithABoundedBackOff) {
    testsupport::HttpServer server;
    std::atomic<int> status{500};
    std::string feed = "<storms/>";
    std::mutex feedMutex;
    server.on("/tc.xml", [&](const testsupport::HttpServerRequest&) {
        std::lock_guard lock(feedMutex);
        return testsupport::HttpServerReply(status.load(), status.load() == 200 ? feed : "down");
    });
    // Nothing is asked before the catalogue names the feed.
    data->checkConnectionHealth();
    EXPECT_FALSE(data->nextStormFeedRequestTime());
    EXPECT_EQ(server.requestCount("/tc.xml"), 0);

    data->loadStormDataAsyncForUrl(server.url("/tc.xml"));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return data->stormFeedFailureCount() == 1; }, 5));
    EXPECT_FALSE(data->tropicalStormData());
    const uint64_t empty = data->tropicalStormDataRevision();
    int asked = 1;
    for (double wait : {10.0, 20.0, 30.0, 30.0}) {
        EXPECT_DOUBLE_EQ(*data->nextStormFeedRequestTime(), clock + wait);
        clock += wait - 0.5;
        data->checkConnectionHealth();
        platform::runMainLoopFor(0.2);
        EXPECT_EQ(server.requestCount("/tc.xml"), asked) << "asked before the wait of " << wait;
        clock += 0.5;
        data->checkConnectionHealth();
        data->checkConnectionHealth();  // one request at a time
        ++asked;
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return data->stormFeedFailureCount() == asked; }, 5))
            << wait;
        EXPECT_EQ(server.requestCount("/tc.xml"), asked);
    }
    EXPECT_FALSE(data->tropicalStormData());
    EXPECT_EQ(data->tropicalStormDataRevision(), empty);

    // The service is back: the next request, at most 30 s later, brings the feed.
    status = 200;
    clock += 30;
    data->checkConnectionHealth();
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return data->tropicalStormData().has_value(); }, 5));
    EXPECT_EQ(data->stormFeedFailureCount(), 0);
    EXPECT_EQ(std::string(data->tropicalStormData()->begin(), data->tropicalStormData()->end()),
              "<storms/>");
    const uint64_t first = data->tropicalStormDataRevision();
    EXPECT_NE(first, empty);
    ++asked;

    // Renewed with the lists: the same feed keeps its revision, a new one replaces it.
    EXPECT_DOUBLE_EQ(*data->nextStormFeedRequestTime(), clock + 370);
    clock += 369;
    data->checkConnectionHealth();
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(server.requestCount("/tc.xml"), asked);
    clock += 1;
    data->checkConnectionHealth();
    ++asked;
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return *data->nextStormFeedRequestTime() == clock + 370; }, 5));
    EXPECT_EQ(server.requestCount("/tc.xml"), asked);
    EXPECT_EQ(data->tropicalStormDataRevision(), first);
    {
        std::lock_guard lock(feedMutex);
        feed = "<storms><stormdata name=\"A\"/></storms>";
    }
    clock += 370;
    data->checkConnectionHealth();
    ++asked;
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return data->tropicalStormDataRevision() != first; }, 5));
    EXPECT_EQ(data->tropicalStormData()->size(), feed.size());

    // A failed renewal keeps the feed at hand and is asked again after 10 s.
    const uint64_t second = data->tropicalStormDataRevision();
    status = 500;
    clock += 370;
    data->checkConnectionHealth();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return data->stormFeedFailureCount() == 1; }, 5));
    EXPECT_TRUE(data->tropicalStormData());
    EXPECT_EQ(data->tropicalStormDataRevision(), second);
    EXPECT_DOUBLE_EQ(*data->nextStormFeedRequestTime(), clock + 10);
}

// The data catalogue comes again (its walk heard nothing of its lists by the deadline, its data
// grew stale, the lists of a gone file were refused) and names the storm feed at hand: the feed
// is not asked for again with it and the storms held stay, with their revision and the time of
// their renewal; a feed waiting out its pause after a failure keeps that pause. A catalogue that
// names another feed drops the storms held and asks for that one.
TEST_F(WeatherDataFixture, ACatalogueNamingTheStormFeedAtHandKeepsIt) {
    testsupport::HttpServer server;
    std::atomic<int> status{200};
    server.on("/tc.xml", [&](const testsupport::HttpServerRequest&) {
        return testsupport::HttpServerReply(status.load(), status.load() == 200 ? "<storms/>" : "");
    });
    const std::string other = "<storms><stormdata name=\"B\"/></storms>";
    server.on("/other.xml", testsupport::HttpServerReply(200, other));
    auto catalogue = [&](const char* feed) {
        auto storms = product("tc");
        storms->setBaseURL(server.url("/"));
        storms->setPattern(feed);
        return gribMenu({product("t", {"850"}), std::move(storms)});
    };
    data->checkConnectionHealth();
    data->serviceDidFinishDownloadWithResult(*fake, {});
    data->checkConnectionHealth();
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, catalogue("tc.xml"));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return data->tropicalStormData().has_value(); }, 5));
    const uint64_t held = data->tropicalStormDataRevision();
    const double renewal = *data->nextStormFeedRequestTime();

    // No list answers by the deadline: the catalogue is asked for again, and comes.
    clock += WorldMapDataService::kCatalogueWalkSeconds;
    data->checkConnectionHealth();
    clock += 10;
    data->checkConnectionHealth();
    ASSERT_EQ(fake->gribMenuRequests, 2);
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, catalogue("tc.xml"));
    platform::runMainLoopFor(0.2);  // a request would have been sent by now
    EXPECT_EQ(server.requestCount("/tc.xml"), 1);
    ASSERT_TRUE(data->tropicalStormData());
    EXPECT_EQ(data->tropicalStormDataRevision(), held);
    EXPECT_DOUBLE_EQ(*data->nextStormFeedRequestTime(), renewal);

    // The renewal fails: the catalogue coming meanwhile leaves the pause and the storms held.
    status = 500;
    clock = renewal;
    data->checkConnectionHealth();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return data->stormFeedFailureCount() == 1; }, 5));
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, catalogue("tc.xml"));
    platform::runMainLoopFor(0.2);
    EXPECT_EQ(server.requestCount("/tc.xml"), 2);
    EXPECT_EQ(data->stormFeedFailureCount(), 1);
    EXPECT_DOUBLE_EQ(*data->nextStormFeedRequestTime(), renewal + 10);
    ASSERT_TRUE(data->tropicalStormData());
    EXPECT_EQ(data->tropicalStormDataRevision(), held);

    // Another feed named: the storms held go, and that feed is asked for at once.
    data->serviceDidFinishGribMenuDownloadWithResult(*fake, catalogue("other.xml"));
    EXPECT_FALSE(data->tropicalStormData());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return data->tropicalStormData() && data->tropicalStormData()->size() == other.size();
        },
        5));
    EXPECT_EQ(server.requestCount("/other.xml"), 1);
    EXPECT_EQ(data->stormFeedFailureCount(), 0);
}

// A storm feed answer that cannot be read (nothing at all, cut short, no XML) is a failed
// answer: the feed at hand stays with its revision, and the feed is asked for again after the
// pause of a failed answer, growing with each failure in a row. A feed that its reader could
// not read is told back: the feed before it is at hand again, under a new revision, and the
// feed is asked for again after the pause; a report for a revision no longer current changes
// nothing.
TEST_F(WeatherDataFixture, AnUnreadableStormFeedIsAFailedAnswer) {
    testsupport::HttpServer server;
    const std::string good = "<storms><stormdata name=\"A\"/></storms>";
    std::string feed = good;
    std::mutex feedMutex;
    server.on("/tc.xml", [&](const testsupport::HttpServerRequest&) {
        std::lock_guard lock(feedMutex);
        return testsupport::HttpServerReply(200, feed);
    });
    auto serve = [&](const std::string& body) {
        std::lock_guard lock(feedMutex);
        feed = body;
    };
    auto held = [&] {
        const auto& data = *this->data->tropicalStormData();
        return std::string(data.begin(), data.end());
    };
    data->loadStormDataAsyncForUrl(server.url("/tc.xml"));
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return data->tropicalStormData().has_value(); }, 5));
    const uint64_t first = data->tropicalStormDataRevision();
    int asked = 1;

    const struct {
        const char* what;
        std::string body;
        double wait;
    } answers[] = {{"nothing", "", 10}, {"cut short", good.substr(0, 20), 20},
                   {"no XML", "storms: none", 30}};
    clock += 370;  // the renewal is due
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.what);
        serve(answer.body);
        data->checkConnectionHealth();
        ++asked;
        const int failures = data->stormFeedFailureCount() + 1;
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return data->stormFeedFailureCount() == failures; }, 5));
        EXPECT_EQ(server.requestCount("/tc.xml"), asked);
        EXPECT_EQ(held(), good);
        EXPECT_EQ(data->tropicalStormDataRevision(), first);
        EXPECT_DOUBLE_EQ(*data->nextStormFeedRequestTime(), clock + answer.wait);
        clock += answer.wait;
    }
    // Readable again: the same feed, which keeps its revision.
    serve(good);
    data->checkConnectionHealth();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return data->stormFeedFailureCount() == 0; }, 5));
    EXPECT_EQ(data->tropicalStormDataRevision(), first);

    // A new feed, which its reader then cannot read.
    const std::string other = "<storms><stormdata>no storm</stormdata></storms>";
    serve(other);
    clock += 370;
    data->checkConnectionHealth();
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return data->tropicalStormDataRevision() != first; }, 5));
    const uint64_t second = data->tropicalStormDataRevision();
    EXPECT_EQ(held(), other);
    data->tropicalStormDataUnreadable(first);
    EXPECT_EQ(data->tropicalStormDataRevision(), second);
    EXPECT_EQ(data->stormFeedFailureCount(), 0);
    data->tropicalStormDataUnreadable(second);
    EXPECT_EQ(held(), good);
    EXPECT_NE(data->tropicalStormDataRevision(), second);
    EXPECT_EQ(data->stormFeedFailureCount(), 1);
    EXPECT_DOUBLE_EQ(*data->nextStormFeedRequestTime(), clock + 10);
    const int requests = server.requestCount("/tc.xml");
    clock += 10;
    data->checkConnectionHealth();
    EXPECT_TRUE(platform::runMainLoopUntil(
        [&] { return server.requestCount("/tc.xml") == requests + 1; }, 5));
}
