#include <gtest/gtest.h>

#include <thread>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/XmlParser.h"
#include "streaming/FeedText.h"
#include "streaming/MapGribMenuFeedParser.h"
#include "streaming/MapMenuFeedParser.h"
#include "streaming/MapServiceError.h"
#include "streaming/ProductionFeedParser.h"
#include "tests/streaming/MapCatalogueFixtures.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtApp.h"

using namespace streaming;
using catalogue_test::fixture;
using catalogue_test::fuzzInput;
using catalogue_test::reply;
using catalogue_test::utc;

namespace {

template <class T>
std::shared_ptr<T> as(const MapMenuItemPtr& item) {
    return std::dynamic_pointer_cast<T>(item);
}

// Records what a parser reports and on which thread.
struct Recorder : MapParserDelegate, MapGribParserDelegate, ProductionParserDelegate {
    std::vector<MapMenu> menus;
    std::vector<ProductionFeedResult> productions;
    std::vector<std::optional<platform::Error>> failures;
    std::vector<bool> onMainThread;

    void parserDidFinishDownloadWithResult(MapMenuFeedParser&, const MapMenu& r) override {
        menus.push_back(r);
        onMainThread.push_back(platform::isMainThread());
    }
    void parserDidFinishDownloadWithResult(MapGribMenuFeedParser&, const MapMenu& r) override {
        menus.push_back(r);
        onMainThread.push_back(platform::isMainThread());
    }
    void parserDidFinishDownloadWithResult(ProductionFeedParser&,
                                           const ProductionFeedResult& r) override {
        productions.push_back(r);
        onMainThread.push_back(platform::isMainThread());
    }
    void failed(const std::optional<platform::Error>& e) {
        failures.push_back(e);
        onMainThread.push_back(platform::isMainThread());
    }
    void parserDidFailWithError(MapMenuFeedParser&,
                                const std::optional<platform::Error>& e) override {
        failed(e);
    }
    void parserDidFailWithError(MapGribMenuFeedParser&,
                                const std::optional<platform::Error>& e) override {
        failed(e);
    }
    void parserDidFailWithError(ProductionFeedParser&,
                                const std::optional<platform::Error>& e) override {
        failed(e);
    }
    size_t reports() const { return menus.size() + productions.size() + failures.size(); }
};

class MapFeedParserTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureQtApp(); }
    bool waitForReports(size_t n) {
        return platform::runMainLoopUntil([&] { return recorder->reports() >= n; }, 5);
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace

TEST_F(MapFeedParserTest, MapMenuBuildsTheTreeInDocumentOrder) {
    auto parser = MapMenuFeedParser::create();
    parser->setDelegate(std::weak_ptr<MapParserDelegate>(recorder));
    std::optional<MapMenu> handed;
    parser->parseData(fixture("map_menu.xml"), [&](std::optional<MapMenu> m) { handed = m; });
    ASSERT_TRUE(handed);
    EXPECT_TRUE(recorder->menus.empty());  // the delegate hears on a later turn of the main queue
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->menus.size(), 1u);
    EXPECT_TRUE(recorder->failures.empty());
    EXPECT_TRUE(recorder->onMainThread[0]);
    const MapMenu& menu = recorder->menus[0];
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu, *handed);

    EXPECT_EQ(parser->config().at("version"), "3");
    EXPECT_EQ(parser->config().at("backgroundBaseURL"), "http://tiles.example/earth");

    auto radar = as<MapParameterDescriptor>(menu[0]);
    ASSERT_TRUE(radar);
    EXPECT_EQ(radar->paramID(), "radar_eu");
    EXPECT_EQ(radar->desc(), "Rain radar");
    EXPECT_EQ(radar->transparent(), "1");
    EXPECT_TRUE(radar->preview());
    EXPECT_FALSE(radar->forecast());
    EXPECT_FLOAT_EQ(radar->opacity(), 1.0f);  // 0.05 is below the floor
    EXPECT_EQ(radar->ngAlias(), 12);
    EXPECT_EQ(radar->serviceType(), 0u);
    EXPECT_EQ(radar->dateFormat(), kDefaultDateFormat);
    ASSERT_TRUE(radar->mapArea());
    EXPECT_EQ(radar->mapArea()->name(), "europe");
    EXPECT_EQ(radar->mapArea()->minZoom(), "2");
    ASSERT_EQ(radar->mapArea()->boundingRects().size(), 1u);
    EXPECT_FLOAT_EQ(radar->mapArea()->boundingRects()[0]->longitude2(), 45.0f);

    auto weather = as<MapGroupDescriptor>(menu[1]);
    ASSERT_TRUE(weather);
    EXPECT_EQ(weather->groupID(), "g1");
    EXPECT_EQ(weather->iGroupType(), 3);
    EXPECT_EQ(weather->desc(), "Weather maps");
    EXPECT_EQ(weather->iconImgBaseURL(), "http://icons.example/");
    ASSERT_EQ(weather->items().size(), 2u);
    auto temperature = as<MapGroupDescriptor>(weather->items()[0]);
    ASSERT_TRUE(temperature);
    ASSERT_EQ(temperature->items().size(), 1u);
    auto t = as<MapParameterDescriptor>(temperature->items()[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->dateFormat(), "yyyyMMddHH");
    EXPECT_TRUE(t->preview());
    EXPECT_TRUE(t->forecast());
    EXPECT_FLOAT_EQ(t->opacity(), 0.5f);
    ASSERT_TRUE(t->mapArea());
    EXPECT_EQ(t->mapArea()->name(), "world");
    auto wms = as<MapParameterDescriptor>(weather->items()[1]);
    ASSERT_TRUE(wms);
    EXPECT_EQ(wms->serviceType(), 1u);
    EXPECT_FALSE(wms->preview());
    EXPECT_EQ(wms->pattern(), "?bbox=$minLon,$minLat,$maxLon,$maxLat&z=$lvl");

    // The stray area and rectangle between the products attach to nothing.
    auto tc = as<MapParameterDescriptor>(menu[2]);
    ASSERT_TRUE(tc);
    EXPECT_EQ(tc->paramID(), "tc");
    EXPECT_FALSE(tc->mapArea());
    EXPECT_FALSE(tc->transparent());
    EXPECT_EQ(tc->ngAlias(), 0);
    EXPECT_FLOAT_EQ(tc->opacity(), 1.0f);
}

TEST_F(MapFeedParserTest, GroupsBeforeConfigHaveNoIconBase) {
    auto parser = MapMenuFeedParser::create();
    std::optional<MapMenu> menu;
    parser->parseData(fixture("map_menu_config_late.xml"),
                      [&](std::optional<MapMenu> m) { menu = m; });
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->size(), 2u);
    EXPECT_EQ(as<MapGroupDescriptor>((*menu)[0])->iconImgBaseURL(), "");
    EXPECT_EQ(as<MapGroupDescriptor>((*menu)[1])->iconImgBaseURL(), "http://icons.example/");
}

TEST_F(MapFeedParserTest, GribMenuKeepsPressureLevelsInOrder) {
    auto parser = MapGribMenuFeedParser::create();
    parser->setDelegate(std::weak_ptr<MapGribParserDelegate>(recorder));
    parser->parseData(fixture("grib_menu.xml"));
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->menus.size(), 1u);
    const MapMenu& menu = recorder->menus[0];
    ASSERT_EQ(menu.size(), 1u);
    auto model = as<MapGroupDescriptor>(menu[0]);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->groupID(), "");  // the GRIB menu has no group ids
    ASSERT_EQ(model->items().size(), 1u);
    auto surface = as<MapGroupDescriptor>(model->items()[0]);
    ASSERT_TRUE(surface);
    ASSERT_EQ(surface->items().size(), 2u);
    auto t = as<MapParameterDescriptor>(surface->items()[0]);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->ngAlias());
    EXPECT_EQ(t->serviceType(), 0u);
    ASSERT_EQ(t->pressureLevels().size(), 3u);
    // Kept as written; compared and read as numbers without the white space around them.
    EXPECT_NE(t->pressureLevels()[0], "850");
    std::vector<std::string> trimmed;
    for (const auto& level : t->pressureLevels()) trimmed.push_back(feedTrimmed(level));
    EXPECT_EQ(trimmed, (std::vector<std::string>{"850", "500", "300"}));
    EXPECT_EQ(feedIntegerValue(t->pressureLevels()[0]), 850);
    EXPECT_EQ(t->pressureLevels()[2], " 300 ");
    auto msl = as<MapParameterDescriptor>(surface->items()[1]);
    ASSERT_TRUE(msl);
    EXPECT_EQ(msl->pressureLevels(), (std::vector<std::string>{"0"}));
    EXPECT_EQ(parser->config().at("version"), "7");
}

TEST_F(MapFeedParserTest, MapMenuIgnoresPressureLevels) {
    auto parser = MapMenuFeedParser::create();
    std::optional<MapMenu> menu;
    parser->parseData(fixture("grib_menu.xml"), [&](std::optional<MapMenu> m) { menu = m; });
    ASSERT_TRUE(menu);
    auto surface = as<MapGroupDescriptor>(as<MapGroupDescriptor>((*menu)[0])->items()[0]);
    auto t = as<MapParameterDescriptor>(surface->items()[0]);
    EXPECT_TRUE(t->pressureLevels().empty());
    EXPECT_EQ(t->ngAlias(), 4);
    EXPECT_EQ(t->serviceType(), 1u);
    EXPECT_EQ(as<MapGroupDescriptor>((*menu)[0])->groupID(), "ignored");
}

// The entries of a menu (groups, products, areas, rectangles, levels), counted.
size_t menuEntries(const MapMenu& items) {
    size_t n = 0;
    for (const auto& item : items) {
        if (auto group = std::dynamic_pointer_cast<MapGroupDescriptor>(item)) {
            n += 1 + menuEntries(group->items());
        } else if (auto product = std::dynamic_pointer_cast<MapParameterDescriptor>(item)) {
            n += 1 + product->pressureLevels().size();
            if (product->mapArea()) n += 1 + product->mapArea()->boundingRects().size();
        }
    }
    return n;
}

// A menu of more entries than any catalogue names (4 MiB name a hundred thousand) keeps its
// first ones: the menu, its cache file and their reading stay small. A group that opens after
// the bound is dropped with all it holds, and closes none of the kept groups.
TEST_F(MapFeedParserTest, ALongMenuKeepsItsFirstEntries) {
    const struct {
        const char* what;
        bool grib;
        const char* product;  // one extra product of many
    } cases[] = {
        {"GRIB menu", true,
         "<MapParameterDescriptor id='x' baseURL='http://grib.example/x'>"
         "<PressureLevels><Level>850</Level><Level>500</Level></PressureLevels>"
         "</MapParameterDescriptor>"},
        {"map menu", false,
         "<MapParameterDescriptor id='x' baseURL='http://tiles.example/x'>"
         "<MapArea name='a'><BoundingRect latitude1='1'/><BoundingRect latitude1='2'/></MapArea>"
         "</MapParameterDescriptor>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string document =
            "<Menu><MapGroup name='Model'><MapGroup name='Surface'>"
            "<MapParameterDescriptor id='t' baseURL='http://example/t'/>";
        for (int i = 0; i < 3000; ++i) document += c.product;
        document +=
            "</MapGroup></MapGroup><MapGroup name='Late'><MapGroup name='Inner'>"
            "<MapParameterDescriptor id='u' baseURL='http://example/u'/></MapGroup></MapGroup>"
            "</Menu>";
        std::optional<MapMenu> menu;
        auto read = [&](std::optional<MapMenu> m) { menu = m; };
        if (c.grib)
            MapGribMenuFeedParser::create()->parseData(document, read);
        else
            MapMenuFeedParser::create()->parseData(document, read);
        ASSERT_TRUE(menu);
        EXPECT_LE(menuEntries(*menu), MenuFeedParser::kMaxMenuEntries);
        EXPECT_GT(menuEntries(*menu), MenuFeedParser::kMaxMenuEntries - 8);
        ASSERT_EQ(menu->size(), 1u);  // "Late" is past the bound
        auto model = as<MapGroupDescriptor>((*menu)[0]);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->name(), "Model");
        ASSERT_EQ(model->items().size(), 1u);
        auto surface = as<MapGroupDescriptor>(model->items()[0]);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->name(), "Surface");
        EXPECT_EQ(as<MapParameterDescriptor>(surface->items()[0])->paramID(), "t");
        EXPECT_GT(surface->items().size(), 1000u);
        EXPECT_LT(surface->items().size(), 3001u);
    }
}

TEST_F(MapFeedParserTest, NestedProductIsPlacedOnce) {
    auto parser = MapMenuFeedParser::create();
    std::optional<MapMenu> menu;
    parser->parseData(
        "<m><MapParameterDescriptor id='outer'><MapParameterDescriptor id='inner'/>"
        "</MapParameterDescriptor><MapParameterDescriptor id='next'/></m>",
        [&](std::optional<MapMenu> m) { menu = m; });
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->size(), 2u);
    EXPECT_EQ(as<MapParameterDescriptor>((*menu)[0])->paramID(), "inner");
    EXPECT_EQ(as<MapParameterDescriptor>((*menu)[1])->paramID(), "next");
}

TEST_F(MapFeedParserTest, MalformedDocumentFailsOnMainQueueWithWhatCameBefore) {
    auto parser = MapMenuFeedParser::create();
    parser->setDelegate(std::weak_ptr<MapParserDelegate>(recorder));
    std::optional<MapMenu> handed;
    parser->parseData(fixture("malformed.xml"), [&](std::optional<MapMenu> m) { handed = m; });
    ASSERT_TRUE(handed);
    ASSERT_EQ(handed->size(), 1u);
    EXPECT_EQ(as<MapParameterDescriptor>((*handed)[0])->paramID(), "first");
    ASSERT_TRUE(waitForReports(1));
    platform::runMainLoopFor(0.05);
    EXPECT_TRUE(recorder->menus.empty());
    ASSERT_EQ(recorder->failures.size(), 1u);
    ASSERT_TRUE(recorder->failures[0]);
    EXPECT_EQ(recorder->failures[0]->domain, platform::kXMLParserErrorDomain);
    EXPECT_EQ(recorder->failures[0]->code, 7);  // mismatched tag
    EXPECT_TRUE(recorder->onMainThread[0]);
    ASSERT_TRUE(parser->lastError());
}

TEST_F(MapFeedParserTest, DelegateGoneBeforeTheReportHearsNothing) {
    auto parser = MapMenuFeedParser::create();
    parser->setDelegate(std::weak_ptr<MapParserDelegate>(recorder));
    parser->parseData(fixture("map_menu.xml"));
    auto watch = std::weak_ptr<Recorder>(recorder);
    recorder.reset();
    platform::runMainLoopFor(0.05);
    EXPECT_TRUE(watch.expired());
}

TEST_F(MapFeedParserTest, ProductionFeedWithHeight) {
    auto parser = ProductionFeedParser::create();
    parser->setDelegate(std::weak_ptr<ProductionParserDelegate>(recorder));
    std::optional<ProductionFeedResult> handed;
    std::optional<platform::Error> handedError;
    parser->parseData(fixture("production_t850.xml"),
                      [&](auto r, auto e) { handed = r, handedError = e; });
    ASSERT_TRUE(handed);
    EXPECT_FALSE(handedError);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->productions.size(), 1u);
    EXPECT_TRUE(recorder->onMainThread[0]);
    const ProductionFeedResult& r = recorder->productions[0];
    EXPECT_EQ(r, *handed);
    EXPECT_EQ(r.parameter, "t850");
    EXPECT_EQ(r.height, "850");
    ASSERT_TRUE(r.timestamps);
    EXPECT_EQ(*r.timestamps, (std::vector<QDateTime>{utc(2013, 8, 8, 12, 0), utc(2013, 8, 8, 15, 0),
                                                     utc(2013, 8, 8, 16, 0)}));
    ASSERT_TRUE(r.mtimes);
    ASSERT_EQ(r.mtimes->size(), 3u);
    EXPECT_EQ((*r.mtimes)[0].filename, "t_850_12.jp2");
    EXPECT_EQ((*r.mtimes)[1].mtime, utc(2013, 8, 8, 9, 31));
    EXPECT_FALSE((*r.mtimes)[2].filename);

    // The dictionary form for the production cache gives the same result back.
    EXPECT_EQ(ProductionFeedResult::fromVariant(r.toVariant()), r);
    EXPECT_FALSE(ProductionFeedResult::fromVariant(QVariant(QString("x"))));
}

TEST_F(MapFeedParserTest, ProductionFeedDropsBadTimes) {
    auto parser = ProductionFeedParser::create();
    parser->setDelegate(std::weak_ptr<ProductionParserDelegate>(recorder));
    parser->parseData(fixture("production_preca.xml"));
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->productions.size(), 1u);
    const ProductionFeedResult& r = recorder->productions[0];
    EXPECT_EQ(r.parameter, "preca");
    EXPECT_FALSE(r.height);
    // "tomorrow" and the missing dtg add nothing; good dates without a good mtime add a
    // time stamp but no record.
    EXPECT_EQ(*r.timestamps, (std::vector<QDateTime>{utc(2013, 8, 8, 12, 0), utc(2013, 8, 8, 15, 0),
                                                     utc(2013, 8, 8, 18, 0)}));
    ASSERT_EQ(r.mtimes->size(), 1u);
    EXPECT_EQ((*r.mtimes)[0].dtg, utc(2013, 8, 8, 12, 0));
}

// A time stamp past the calendar's end is no date: it adds no record, and nothing invalid
// reaches the result. The second document is the production-feed fuzz target's finding.
TEST_F(MapFeedParserTest, ProductionFeedRefusesDatesBeyondTheCalendar) {
    const std::string documents[] = {
        "<MapParameterProductionFeed parameter=\"t\">"
        "<Time dtg=\"2013-08-08T12:00:00+0000\" mtime=\"555555013-08-08T00:03:00+0000\"/>"
        "</MapParameterProductionFeed>",
        fuzzInput("ProductionFeedParser", "year-555555013"),
    };
    for (const std::string& document : documents) {
        auto parser = ProductionFeedParser::create();
        std::optional<ProductionFeedResult> handed;
        parser->parseData(document, [&](auto r, auto) { handed = r; });
        ASSERT_TRUE(handed && handed->timestamps && handed->mtimes) << document;
        for (const QDateTime& d : *handed->timestamps) EXPECT_TRUE(d.isValid()) << document;
        EXPECT_TRUE(handed->mtimes->empty()) << document;
    }
}

// The feed's own form of date is read directly, at a small part of the date reader's cost (a
// long feed holds tens of thousands): every text gives what the date reader gives, or nothing
// where it gives nothing.
TEST_F(MapFeedParserTest, ProductionFeedDatesAreReadAsTheDateReaderReadsThem) {
    const char* texts[] = {
        "2013-08-08T12:00:00+0000",  "2013-08-08T12:00:00-0000",  "2013-08-08T23:59:59+0530",
        "2013-08-08T00:00:00-1200",  "2013-08-08T00:00:00+1400",  "2013-08-08T00:00:00+1500",
        "2013-08-08T00:00:00+0060",  "2012-02-29T00:00:00+0000",  "2013-02-29T00:00:00+0000",
        "2000-02-29T06:00:00+0000",  "1900-02-29T06:00:00+0000",  "2013-04-31T00:00:00+0000",
        "2013-12-31T24:00:00+0000",  "2013-12-31T23:60:00+0000",  "2013-12-31T23:59:60+0000",
        "2013-13-01T00:00:00+0000",  "2013-00-01T00:00:00+0000",  "2013-01-00T00:00:00+0000",
        "1600-01-01T00:00:00+0000",  "1582-10-04T00:00:00+0000",  "0001-01-01T00:00:00+0000",
        "9999-12-31T23:59:59+0000",  "2013-08-08 12:00:00+0000",  "2013-08-08T12:00:00Z",
        "2013-08-08T12:00:00+00:00", "2013-8-08T12:00:00+00000",  "2013-08-08T12:00:0a+0000",
        "+013-08-08T12:00:00+0000",  "2013-08-08T12:00:00+0000 ", "tomorrow",
    };
    auto parser = ProductionFeedParser::create();
    for (const char* text : texts) {
        const auto expected = parser->formatter().parse(text);
        const auto read = parser->parseDate(text);
        ASSERT_EQ(read.has_value(), expected.has_value()) << text;
        if (!read) continue;
        EXPECT_EQ(read->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch()) << text;
        EXPECT_EQ(read->timeSpec(), expected->timeSpec()) << text;
    }
}

TEST_F(MapFeedParserTest, ProductionFeedWithoutParameterFails) {
    auto parser = ProductionFeedParser::create();
    parser->setDelegate(std::weak_ptr<ProductionParserDelegate>(recorder));
    std::optional<ProductionFeedResult> handed;
    std::optional<platform::Error> handedError;
    parser->parseData(fixture("production_empty.xml"),
                      [&](auto r, auto e) { handed = r, handedError = e; });
    ASSERT_TRUE(handed);
    EXPECT_FALSE(handedError);
    EXPECT_FALSE(handed->parameter);
    EXPECT_EQ(handed->timestamps, std::vector<QDateTime>{});
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->failures.size(), 1u);
    ASSERT_TRUE(recorder->failures[0]);
    EXPECT_EQ(*recorder->failures[0],
              (platform::Error{kMapParserDomain, kMapFeedErrorCode, kParameterValueNotSetReason}));
}

TEST_F(MapFeedParserTest, ProductionFeedMalformed) {
    auto parser = ProductionFeedParser::create();
    parser->setDelegate(std::weak_ptr<ProductionParserDelegate>(recorder));
    std::optional<ProductionFeedResult> handed;
    std::optional<platform::Error> handedError;
    parser->parseData("<P><MapParameterProductionFeed parameter='t'><Time></P>",
                      [&](auto r, auto e) { handed = r, handedError = e; });
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->parameter, "t");
    EXPECT_FALSE(handed->timestamps);  // stored only at the end of a whole document
    ASSERT_TRUE(handedError);
    EXPECT_EQ(handedError->domain, platform::kXMLParserErrorDomain);
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->failures[0], handedError);
    EXPECT_TRUE(recorder->productions.empty());
}

TEST_F(MapFeedParserTest, FetchFailuresAreReportedOnTheCallingThread) {
    testsupport::HttpServer server;
    server.on("/empty", reply(200, ""));
    server.on("/slow", reply(200, fixture("map_menu.xml"), "text/xml", 3.0));
    server.on("/cut", reply(200, fixture("map_menu.xml"), "text/xml", 0, 300));
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort()) + "/x";
    struct Case {
        std::string url;
        const char* domain;
        long code;
    } cases[] = {
        {server.url("/empty"), kMapInvalidFeedDomain, kMapFeedErrorCode},
        {server.url("/slow"), platform::kURLErrorDomain, platform::URLErrorTimedOut},
        {server.url("/cut"), platform::kURLErrorDomain, platform::URLErrorNetworkConnectionLost},
        {refused, platform::kURLErrorDomain, platform::URLErrorCannotConnectToHost},
    };
    for (const Case& c : cases) {
        auto local = std::make_shared<Recorder>();
        std::optional<MapMenu> handed{MapMenu{}};
        std::thread worker([&] {
            auto parser = MapMenuFeedParser::create();
            parser->setTimeoutInterval(0.5);
            parser->setDelegate(std::weak_ptr<MapParserDelegate>(local));
            parser->parseURLWithCompletionHandler(c.url, [&](auto m) { handed = m; });
        });
        worker.join();
        EXPECT_FALSE(handed) << c.url;
        ASSERT_EQ(local->failures.size(), 1u) << c.url;
        EXPECT_FALSE(local->onMainThread[0]);
        ASSERT_TRUE(local->failures[0]) << c.url;
        EXPECT_EQ(local->failures[0]->domain, c.domain) << c.url;
        EXPECT_EQ(local->failures[0]->code, c.code) << c.url;
    }
}

TEST_F(MapFeedParserTest, AnyStatusWithABodyIsParsed) {
    testsupport::HttpServer server;
    server.on("/menu", reply(500, fixture("map_menu.xml")));
    server.on("/page", reply(500, fixture("error500.html"), "text/html"));
    auto parser = MapMenuFeedParser::create();
    std::optional<MapMenu> menu;
    parser->parseURLWithCompletionHandler(server.url("/menu"), [&](auto m) { menu = m; });
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->size(), 3u);
    EXPECT_FALSE(parser->lastError());

    auto production = ProductionFeedParser::create();
    production->setDelegate(std::weak_ptr<ProductionParserDelegate>(recorder));
    production->parseURL(server.url("/page"));
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->failures.size(), 1u);
    ASSERT_TRUE(recorder->failures[0]);
    EXPECT_EQ(recorder->failures[0]->domain, platform::kXMLParserErrorDomain);
}
