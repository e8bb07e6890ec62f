/*
 * Checks the three streaming feed parsers, for the map menu, the GRIB menu and the production
 * feed, against fixtures, generated documents and a local HTTP server. A parse reports by two
 * routes: the completion handler has run by the time the parse call returns, while the delegate,
 * held weakly, hears of a parsed document on a later turn of the main queue. Tests that read the
 * recorder therefore first run the main loop, except for fetch failures, which arrive directly on
 * the calling thread. The size tests build long documents from small string helpers and count what
 * the parsed tree kept, to pin both the bound of a single list and the budget of a whole menu.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/XmlParser.h"
#include "streaming/FeedText.h"
#include "streaming/MapGribMenuFeedParser.h"
#include "streaming/MapMenuFeedParser.h"
#include "streaming/MapService.h"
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

// Gives null when the item is of another kind, so asserting on the result checks the kind before
// the members are read.
template <class T>
std::shared_ptr<T> as(const MapMenuItemPtr& item) {
    return std::dynamic_pointer_cast<T>(item);
}

// Records what a parser reports and on which thread.
struct Recorder : MapParserDelegate, MapGribParserDelegate, ProductionParserDelegate {
    // One overload per parser type fills these lists, but both menu parsers share the menus list.
    // A test that used two menu parsers with one recorder could not tell their reports apart.
    std::vector<MapMenu> menus;
    std::vector<ProductionFeedResult> productions;
    std::vector<std::optional<platform::Error>> failures;
    // Holds one entry per report in order of arrival, successes and failures together. Index 0 is
    // thus the thread of the first report of whatever kind, and the index matches that of another
    // list only while a single kind of report has come in.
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
    // The three failure overloads end here. The error is stored as the optional it came as, so a
    // failure reported without an error still counts as a report, and tests assert that the entry
    // has a value before they read its domain.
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
    // Counts successes and failures alike, so a wait ends on the wrong kind of report too, and the
    // test then fails at once on its own assertion and not by running out the wait.
    size_t reports() const { return menus.size() + productions.size() + failures.size(); }
};

// The recorder is owned through a shared pointer because the parsers take their delegate as a weak
// one: the fixture is the owner that keeps it alive until the report is delivered.
class MapFeedParserTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureQtApp(); }
    // Runs the main loop, since a report queued for the main thread cannot arrive while the test
    // merely blocks. The condition is "at least n", so a caller that needs exactly n must also
    // check the sizes of the lists. It reads the recorder member on each turn and so must not be
    // called once that has been reset.
    bool waitForReports(size_t n) {
        return platform::runMainLoopUntil([&] { return recorder->reports() >= n; }, 5);
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace

// Follows one whole menu through both routes: the handler's copy is there as soon as parseData
// returns, the delegate's only after the main loop has run, and the two must be equal.
TEST_F(MapFeedParserTest, MapMenuBuildsTheTreeInDocumentOrder) {
    auto parser = MapMenuFeedParser::create();
    parser->setDelegate(std::weak_ptr<MapParserDelegate>(recorder));
    std::optional<MapMenu> handed;
    // Capturing a local by reference is sound here because the handler runs inside the call, as
    // the assertion right after it shows.
    parser->parseData(fixture("map_menu.xml"), [&](std::optional<MapMenu> m) { handed = m; });
    ASSERT_TRUE(handed);
    EXPECT_TRUE(recorder->menus.empty());  // the delegate hears on a later turn of the main queue
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->menus.size(), 1u);
    EXPECT_TRUE(recorder->failures.empty());
    EXPECT_TRUE(recorder->onMainThread[0]);
    const MapMenu& menu = recorder->menus[0];
    // Stops the test here if the count is off, because the checks below index the items 0 to 2
    // directly.
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu, *handed);

    // The configuration is not part of the menu: it stays with the parser and is read from there
    // after the parse.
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

    // A group nested in a group is an item like any other, so the tree is walked by casting each
    // item to the kind expected at that place: weather holds a group first and a product second,
    // in document order.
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

// The icon base is taken from the configuration read so far when a group is built. A group that
// precedes the configuration keeps an empty base and is not filled in afterwards, which is why the
// two groups of the same menu differ.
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
    // The alias stays unset and the service type 0 here, although the map menu parser reads 4 and
    // 1 from the same product of the same fixture in the next test. The GRIB parser leaves those
    // attributes alone, as it does the group id.
    EXPECT_FALSE(t->ngAlias());
    EXPECT_EQ(t->serviceType(), 0u);
    ASSERT_EQ(t->pressureLevels().size(), 3u);
    // Kept as written; compared and read as numbers without the white space around them.
    EXPECT_NE(t->pressureLevels()[0], "850");
    std::vector<std::string> trimmed;
    // The levels are trimmed in the test, not by the parser, so a user of pressureLevels() has to
    // trim or convert before comparing: the last level is still \" 300 \" with its spaces.
    for (const auto& level : t->pressureLevels()) trimmed.push_back(feedTrimmed(level));
    EXPECT_EQ(trimmed, (std::vector<std::string>{"850", "500", "300"}));
    EXPECT_EQ(feedIntegerValue(t->pressureLevels()[0]), 850);
    EXPECT_EQ(t->pressureLevels()[2], " 300 ");
    auto msl = as<MapParameterDescriptor>(surface->items()[1]);
    ASSERT_TRUE(msl);
    EXPECT_EQ(msl->pressureLevels(), (std::vector<std::string>{"0"}));
    EXPECT_EQ(parser->config().at("version"), "7");
}

// Gives the GRIB fixture to the other menu parser, as the counterpart of the test above: here the
// pressure levels are dropped, and the alias, the service type and the group id are read.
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

namespace {

// The entries of a menu by kind, and the longest list of each kind.
struct MenuTally {
    // The counters only grow, so each menu needs a fresh tally. An area is counted where a product
    // still holds it at the end, hence at most one per product, however many areas the document
    // gave that product.
    size_t groups = 0, products = 0, areas = 0, rectangles = 0, levels = 0;
    size_t longestGroup = 0, longestArea = 0, mostLevels = 0;

    // Calls itself for each group, so the counts cover the whole depth of the tree. The list
    // passed in first is the menu's top level, and its length counts towards longestGroup as well,
    // though it belongs to no group.
    void add(const MapMenu& items) {
        longestGroup = std::max(longestGroup, items.size());
        for (const auto& item : items) {
            if (auto group = std::dynamic_pointer_cast<MapGroupDescriptor>(item)) {
                ++groups;
                add(group->items());
            } else if (auto product = std::dynamic_pointer_cast<MapParameterDescriptor>(item)) {
                ++products;
                levels += product->pressureLevels().size();
                mostLevels = std::max(mostLevels, product->pressureLevels().size());
                if (const auto& area = product->mapArea()) {
                    ++areas;
                    rectangles += area->boundingRects().size();
                    longestArea = std::max(longestArea, area->boundingRects().size());
                }
            }
        }
    }
    // Adds up the five kinds, to be compared with the parser's bound on the entries of a whole
    // menu, which holds beside the budgets of the single kinds.
    size_t entries() const { return groups + products + areas + rectangles + levels; }
};

// Sets no delegate and relies on the handler running before parseData returns, so no main loop is
// needed. A malformed document can still hand over the part read before the error, so a value here
// does not prove that the document was read to its end.
std::optional<MapMenu> readMenu(const std::string& document, bool grib) {
    std::optional<MapMenu> menu;
    auto read = [&](std::optional<MapMenu> m) { menu = std::move(m); };
    if (grib)
        MapGribMenuFeedParser::create()->parseData(document, read);
    else
        MapMenuFeedParser::create()->parseData(document, read);
    return menu;
}

// Joins entry(0) to entry(times - 1) in that order and gives an empty string for zero times. The
// index lets an entry carry its own position, by which the tests recognise the entries that were
// kept.
std::string repeated(int times, const std::function<std::string(int)>& entry) {
    std::string s;
    for (int i = 0; i < times; ++i) s += entry(i);
    return s;
}

std::string levels(const std::vector<int>& values) {
    std::string s = "<PressureLevels>";
    for (int v : values) s += "<Level>" + std::to_string(v) + "</Level>";
    return s + "</PressureLevels>";
}

// The text for the inside is put in as it stands, without escaping, so it must be well-formed XML,
// such as the result of levels() or a MapArea element. It may be empty.
std::string gribProduct(const std::string& id, const std::string& inside) {
    return "<MapParameterDescriptor id='" + id + "' baseURL='http://grib.example/" + id +
           "' pattern='/$dtg/$pressurelevel/$filename'>" + inside + "</MapParameterDescriptor>";
}

std::string mapProduct(const std::string& id, const std::string& inside) {
    return "<MapParameterDescriptor id='" + id + "' baseURL='http://tiles.example/" + id +
           "' pattern='/$dtg/$lvl/$col/$row.png'>" + inside + "</MapParameterDescriptor>";
}

// The first latitude marks the rectangle by its index and wraps at 90 to stay a possible latitude:
// entry 89 gets 89, entry 90 gets 0 and entry 95 gets 5. The other three values are the same for
// each rectangle.
std::string rectangle(int i) {
    return "<BoundingRect latitude1='" + std::to_string(i % 90) + "' longitude1='-180' " +
           "latitude2='-90' longitude2='180'/>";
}

// The weather fields of the sample catalogue after the temperature, as the data service finds
// them: two group levels deep.
const char* const kFieldsAfterTheTemperature =
    "</MapGroup><MapGroup name='Surface'>"
    "<MapParameterDescriptor id='u' baseURL='http://grib.example/u'>"
    "<PressureLevels><Level>10</Level><Level>850</Level><Level>500</Level><Level>300</Level>"
    "</PressureLevels></MapParameterDescriptor>"
    "<MapParameterDescriptor id='v' baseURL='http://grib.example/v'>"
    "<PressureLevels><Level>10</Level><Level>850</Level><Level>500</Level><Level>300</Level>"
    "</PressureLevels></MapParameterDescriptor>"
    "<MapParameterDescriptor id='msl' baseURL='http://grib.example/msl'>"
    "<PressureLevels><Level>0</Level></PressureLevels></MapParameterDescriptor>"
    "<MapParameterDescriptor id='preca' baseURL='http://grib.example/preca'>"
    "<PressureLevels><Level>0</Level></PressureLevels></MapParameterDescriptor>"
    "</MapGroup><MapGroup name='Clouds'>"
    "<MapParameterDescriptor id='cloudsimc' baseURL='http://grib.example/cloudsimc'>"
    "<PressureLevels><Level>0</Level></PressureLevels></MapParameterDescriptor>";

// The ids of the products of a menu in document order.
std::vector<std::string> productIDs(const MapMenu& menu) {
    std::vector<std::string> ids;
    for (const auto& p : MapService::ungroupParameterList(menu)) ids.push_back(p->paramID());
    return ids;
}

}  // namespace

// One list of a hundred thousand entries (4 MiB name that many) keeps its first ones, up to its
// list's bound, and leaves every entry after it in the menu: the temperature's levels crowded
// the wind, the pressure, the precipitation and the clouds out of the data catalogue, and the
// weather never came.
TEST_F(MapFeedParserTest, OneLongListLeavesTheEntriesAfterItInTheMenu) {
    // Far above the bound of any list tested here, so that most of the list is refused and a
    // parser that charged the refused entries to the menu would have nothing left for what
    // follows.
    const int kLong = 100000;
    using Names = std::vector<std::string>;
    // Names the groups directly in this list, in order. Products are skipped and nested groups are
    // not entered.
    auto groupNames = [](const MapMenu& items) {
        Names names;
        for (const auto& item : items)
            if (auto g = as<MapGroupDescriptor>(item)) names.push_back(g->name());
        return names;
    };
    // Each case puts one overlong list at the front of a document and ordinary entries behind it.
    // The functions build the document and read the kept names back, so one loop can check every
    // case in the same way: the first entries of the list remain, and what comes after it is
    // whole.
    const struct {
        const char* what;
        bool grib;
        std::function<std::string(int)> entry;                    // entry i of the long list
        std::function<std::string(const std::string&)> document;  // around the long list
        std::function<Names(const MapMenu&)> longList;            // the names of its kept entries
        // Must agree with what entry(i) wrote, for the kept indexes only. The levels are written
        // as 1000 - i % 1000 but named 1000 - i, which is the same up to i = 999, so that case
        // needs a bound of at most 1000 levels.
        std::function<std::string(int)> name;                     // of entry i
        // The length of what longList returns, which is not always the parser's bound: a product
        // shows a single area in the end, so the areas case expects 1 whatever number of areas was
        // accepted.
        size_t kept;
        // Left empty where the long list itself consists of products. Those are compared one by
        // one through longList, and here only the last product, the one behind the list, is
        // checked.
        Names products;  // all of the menu
    } cases[] = {
        {"the levels of one product",
         true,
         [](int i) { return "<Level>" + std::to_string(1000 - i % 1000) + "</Level>"; },
         [](const std::string& list) {
             // The shared text begins by closing the Temperature group and ends with the Clouds
             // group still open. The two closing tags added after it therefore belong to Clouds
             // and Forecast, and the document is well formed only with both.
             return "<GribMenu><MapGroup name='Forecast'><MapGroup name='Temperature'>" +
                    gribProduct("t", "<PressureLevels>" + list + "</PressureLevels>") +
                    kFieldsAfterTheTemperature + "</MapGroup></MapGroup></GribMenu>";
         },
         [](const MapMenu& m) { return MapService::ungroupParameterList(m)[0]->pressureLevels(); },
         [](int i) { return std::to_string(1000 - i); },
         MenuFeedParser::kMaxLevelsPerProduct,
         {"t", "u", "v", "msl", "preca", "cloudsimc"}},
        {"the rectangles of one area",
         false,
         rectangle,
         [](const std::string& list) {
             return "<MapMenu><MapGroup name='Overlays'>" +
                    mapProduct("radar", "<MapArea name='all'>" + list + "</MapArea>") +
                    mapProduct("clouds", "<MapArea name='world'>" + rectangle(0) + "</MapArea>") +
                    "</MapGroup></MapMenu>";
         },
         [](const MapMenu& m) {
             // The index wrapped at 90 comes back through the latitude. The values are whole
             // numbers from 0 to 89, which a float holds exactly, so cutting to int loses nothing.
             Names latitudes;
             if (const auto& area = MapService::ungroupParameterList(m)[0]->mapArea())
                 for (const auto& r : area->boundingRects())
                     latitudes.push_back(std::to_string(int(r->latitude1())));
             return latitudes;
         },
         [](int i) { return std::to_string(i % 90); },
         MenuFeedParser::kMaxRectanglesPerArea,
         {"radar", "clouds"}},
        {"the areas of one product",
         false,
         [](int i) {
             // Each area has a name of its own and one rectangle, so the name of the area that is
             // left tells how far the parser went on accepting areas.
             return "<MapArea name='a" + std::to_string(i) + "'>" + rectangle(i) + "</MapArea>";
         },
         [](const std::string& list) {
             return "<MapMenu><MapGroup name='Overlays'>" + mapProduct("radar", list) +
                    mapProduct("clouds", "<MapArea name='world'>" + rectangle(0) + "</MapArea>") +
                    "</MapGroup></MapMenu>";
         },
         // A later area replaces the one before: the last one kept stays.
         [](const MapMenu& m) {
             // With a bound of n areas, those named a0 to a(n-1) are accepted in turn, each
             // replacing the one before. The rest are refused, so a(n-1) stays and not the last
             // area of the document.
             const auto& area = MapService::ungroupParameterList(m)[0]->mapArea();
             return area ? Names{area->name()} : Names{};
         },
         [](int) { return "a" + std::to_string(MenuFeedParser::kMaxAreasPerProduct - 1); },
         1,
         {"radar", "clouds"}},
        {"the products of one group",
         true,
         [](int i) { return gribProduct("x" + std::to_string(i), levels({850})); },
         [](const std::string& list) {
             return "<GribMenu><MapGroup name='Forecast'><MapGroup name='Many'>" + list +
                    "</MapGroup><MapGroup name='Wind'>" + gribProduct("u", levels({850})) +
                    "</MapGroup></MapGroup></GribMenu>";
         },
         [](const MapMenu& m) {
             // The last id belongs to the product behind the long list and is taken off. If that
             // product had been lost, this would remove a kept one instead, and the size check in
             // the loop would fail.
             Names ids = productIDs(m);
             ids.pop_back();
             return ids;
         },
         [](int i) { return "x" + std::to_string(i); },
         MenuFeedParser::kMaxItemsPerGroup,
         {}},
        {"the groups of one group",
         true,
         [](int i) { return "<MapGroup name='g" + std::to_string(i) + "'/>"; },
         [](const std::string& list) {
             // The long list fills the Forecast group with empty groups, and the product to be
             // found stands in a second top-level group. It survives only if the refused groups
             // neither use up the menu's budget nor upset the nesting of what follows them.
             return "<GribMenu><MapGroup name='Forecast'>" + list + "</MapGroup>" +
                    "<MapGroup name='Model'><MapGroup name='Wind'>" +
                    gribProduct("u", levels({850})) + "</MapGroup></MapGroup></GribMenu>";
         },
         [groupNames](const MapMenu& m) {
             return groupNames(as<MapGroupDescriptor>(m[0])->items());
         },
         [](int i) { return "g" + std::to_string(i); },
         MenuFeedParser::kMaxItemsPerGroup,
         {"u"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto menu = readMenu(c.document(repeated(kLong, c.entry)), c.grib);
        ASSERT_TRUE(menu);
        MenuTally tally;
        tally.add(*menu);
        // Holds for the menu as a whole, whereas the check of the list's size below is about the
        // one long list.
        EXPECT_LE(tally.entries(), MenuFeedParser::kMaxMenuEntries);
        const Names list = c.longList(*menu);
        ASSERT_EQ(list.size(), c.kept);
        for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], c.name(int(i))) << i;
        // Everything after the long list is there, whole.
        Names products = productIDs(*menu);
        // Reduces the ids to the last one for the case whose long list is made of products; that
        // one must be u. In the other cases the complete list of ids is compared.
        if (c.products.empty()) products.erase(products.begin(), products.end() - 1);
        EXPECT_EQ(products, c.products.empty() ? Names{"u"} : c.products);
        // Comparing ids shows that a product is there; these checks show that it also kept its
        // contents. A product that a case does not contain is simply passed over.
        for (const auto& p : MapService::ungroupParameterList(*menu)) {
            if (p->paramID() == "v")
                EXPECT_EQ(p->pressureLevels(), (Names{"10", "850", "500", "300"}));
            // Two kinds of document use the id u. The case with six products takes it from the
            // shared weather fields, where it has four levels, and the cases built around it give
            // it the single level 850.
            if (p->paramID() == "u")
                EXPECT_EQ(
                    p->pressureLevels(),
                    (c.products.size() > 2 ? Names{"10", "850", "500", "300"} : Names{"850"}));
            if (p->paramID() == "cloudsimc") EXPECT_EQ(p->pressureLevels(), Names{"0"});
            // The product behind the long list in the two map menu cases. Its area and rectangle
            // come after the list was cut and must not be charged for it.
            if (p->paramID() == "clouds") {
                ASSERT_TRUE(p->mapArea());
                EXPECT_EQ(p->mapArea()->name(), "world");
                EXPECT_EQ(p->mapArea()->boundingRects().size(), 1u);
            }
        }
    }
}

// Lists each within their bound, but so many of them that their kind of entry goes past its
// budget: the kind keeps its budget, the first entries in document order, so that the whole
// menu stays small. A group that opens past the budget is dropped with all it holds, and closes
// none of the kept groups. The budgets are written out as figures: the catalogue cache of a
// menu at all of them is some 200 KB, read in tens of milliseconds, and a larger budget would
// pass a test that only names the constants.
TEST_F(MapFeedParserTest, EachKindOfEntryKeepsItsBudget) {
    using P = MenuFeedParser;
    const int kItems = int(P::kMaxItemsPerGroup);
    // `count` products made by `product` in groups of `perGroup` inside one group.
    auto products = [](int count, int perGroup, const std::function<std::string(int)>& product) {
        // Opens a group at each multiple of perGroup and closes it at its last product or at the
        // last product of all. Five products in groups of two give p0 with products 0 and 1, p1
        // with 2 and 3, and p2 with 4 alone, which the second half of the closing condition ends.
        std::string s = "<GribMenu><MapGroup name='All'>";
        for (int i = 0; i < count; ++i) {
            if (i % perGroup == 0) s += "<MapGroup name='p" + std::to_string(i / perGroup) + "'>";
            s += product(i);
            if (i % perGroup == perGroup - 1 || i == count - 1) s += "</MapGroup>";
        }
        return s + "</MapGroup></GribMenu>";
    };
    // One list more than the budget holds, each of the longest kept length.
    auto lists = [](size_t budget, size_t length) { return int(budget / length) + 1; };
    // Exactly as many levels as one product may keep, so no single list is cut and a missing level
    // can come only from the budget of the menu. The values fall from 1000 and are distinct.
    std::vector<int> someLevels;
    for (size_t i = 0; i < P::kMaxLevelsPerProduct; ++i) someLevels.push_back(1000 - int(i));
    // One list more than the budget holds is enough to go past it: for a budget of 10 and lists of
    // 4, int(10 / 4) + 1 gives 3 lists with 12 entries.
    const struct {
        const char* what;
        std::string document;
        // A pointer to a member of the tally, so the loop can read the counter that belongs to the
        // case as tally.*c.kind.
        size_t MenuTally::*kind;
        size_t budget;
        // Whether product i is whole (true), or lost its entries of the kind (false).
        std::function<std::optional<bool>(const MapParameterDescriptor&)> whole;
        // The index of the first product that must have lost its entries: the budget divided by
        // the entries each product uses. The products case has no such entries, and there it is
        // the number of products the menu keeps.
        size_t wholeProducts;
    } cases[] = {
        {"levels",
         products(lists(P::kMaxMenuLevels, P::kMaxLevelsPerProduct), kItems,
                  [&](int i) { return gribProduct("x" + std::to_string(i), levels(someLevels)); }),
         &MenuTally::levels, 2048,
         [](const MapParameterDescriptor& p) {
             return std::optional<bool>(p.pressureLevels().size() == P::kMaxLevelsPerProduct);
         },
         P::kMaxMenuLevels / P::kMaxLevelsPerProduct},
        {"rectangles",
         products(lists(P::kMaxMenuRectangles, P::kMaxRectanglesPerArea), kItems,
                  [](int i) {
                      // The rectangles are given to the GRIB parser, which reads areas too, so one
                      // parser serves all the cases. Each area is as long as it may be, and again
                      // only the budget of the menu can shorten it.
                      return gribProduct("x" + std::to_string(i),
                                         "<MapArea name='r'>" +
                                             repeated(int(P::kMaxRectanglesPerArea), rectangle) +
                                             "</MapArea>");
                  }),
         &MenuTally::rectangles, 2048,
         [](const MapParameterDescriptor& p) {
             // A product past the budget can still have its area, only without rectangles, so both
             // the area and its full count are asked for.
             return std::optional<bool>(p.mapArea() && p.mapArea()->boundingRects().size() ==
                                                           P::kMaxRectanglesPerArea);
         },
         P::kMaxMenuRectangles / P::kMaxRectanglesPerArea},
        {"areas",
         products(lists(P::kMaxMenuAreas, P::kMaxAreasPerProduct), kItems / 2,
                  [](int i) {
                      // The budget counts the areas as they are read, the tally only those that
                      // remain. With 1024 areas read, four to a product, each product keeps its
                      // last one, and 1024 / 4 = 256 are left in the tree.
                      return gribProduct("x" + std::to_string(i),
                                         repeated(int(P::kMaxAreasPerProduct), [](int a) {
                                             return "<MapArea name='" + std::to_string(a) + "'/>";
                                         }));
                  }),
         // Each product keeps the last of its areas kept.
         &MenuTally::areas, 1024 / 4,
         [](const MapParameterDescriptor& p) {
             // The areas of a product are named 0, 1 and so on, so the highest name proves that
             // all of them were accepted. A product cut off earlier shows a lower name or has no
             // area.
             return std::optional<bool>(
                 p.mapArea() && p.mapArea()->name() == std::to_string(P::kMaxAreasPerProduct - 1));
         },
         P::kMaxMenuAreas / P::kMaxAreasPerProduct},
        {"products",
         products(lists(P::kMaxMenuProducts, P::kMaxItemsPerGroup) * kItems, kItems,
                  [](int i) { return gribProduct("x" + std::to_string(i), levels({850})); }),
         &MenuTally::products, 1024,
         [](const MapParameterDescriptor&) { return std::optional<bool>(); }, P::kMaxMenuProducts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto menu = readMenu(c.document, true);
        ASSERT_TRUE(menu);
        MenuTally tally;
        tally.add(*menu);
        // An exact comparison with the written figure: fewer would mean that entries were lost
        // before the budget was used up, more that the budget did not hold.
        EXPECT_EQ(tally.*c.kind, c.budget);
        EXPECT_LE(tally.longestGroup, P::kMaxItemsPerGroup);
        EXPECT_LE(tally.entries(), P::kMaxMenuEntries);
        // The first products are whole, those after the budget's end lost the kind's entries.
        const auto kept = MapService::ungroupParameterList(*menu);
        // The loop alone would pass on a menu with too few products, since it checks only those
        // that are there.
        ASSERT_GE(kept.size(), c.wholeProducts);
        for (size_t i = 0; i < kept.size(); ++i) {
            // Consecutive ids from x0 show that the kept products are the first of the document,
            // with none missing in between.
            EXPECT_EQ(kept[i]->paramID(), "x" + std::to_string(i));
            // The condition asks whether the case has an opinion on the product, not whether the
            // product is whole. The products case returns an empty optional and skips the
            // comparison.
            if (auto whole = c.whole(*kept[i])) EXPECT_EQ(*whole, i < c.wholeProducts) << i;
        }
    }

    // Groups: lists of a full group each, whose last group holds a product.
    std::string document = "<GribMenu>";
    // A list uses one group more than a group may hold: the outer group itself, kItems - 1 empty
    // ones and Inner. The division rounds down, so one further list goes past the budget.
    const int groupLists = lists(P::kMaxMenuGroups, P::kMaxItemsPerGroup + 1);
    for (int g = 0; g < groupLists; ++g)
        document += "<MapGroup name='g" + std::to_string(g) + "'>" +
                    repeated(kItems - 1, [](int) { return std::string("<MapGroup name='e'/>"); }) +
                    "<MapGroup name='Inner'>" +
                    gribProduct("p" + std::to_string(g), levels({850})) + "</MapGroup></MapGroup>";
    document += "</GribMenu>";
    const auto menu = readMenu(document, true);
    ASSERT_TRUE(menu);
    MenuTally tally;
    tally.add(*menu);
    EXPECT_EQ(tally.groups, 512u);
    // The first lists are whole; the group past the budget's end is dropped with its product,
    // and the groups after it are too.
    const size_t whole = P::kMaxMenuGroups / (P::kMaxItemsPerGroup + 1);
    // The outer group of the last list still fits and is kept, which accounts for the one beyond
    // the whole lists. The budget runs out among its children, before Inner.
    ASSERT_EQ(menu->size(), whole + 1);
    for (size_t g = 0; g < menu->size(); ++g)
        EXPECT_EQ(as<MapGroupDescriptor>((*menu)[g])->name(), "g" + std::to_string(g));
    // The product of the last list is absent from the expected ids because it stood in the dropped
    // Inner group. Had it been moved to a kept group instead, its id would turn up here.
    std::vector<std::string> ids;
    for (size_t g = 0; g < whole; ++g) ids.push_back("p" + std::to_string(g));
    EXPECT_EQ(productIDs(*menu), ids);
}

// The inner product ends first and is placed. The closing tag of the outer one must then add
// nothing, neither the outer product nor the inner one a second time, so the menu holds inner and
// next.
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

// The two routes differ on a broken document: the handler is given the items finished before the
// error, while the delegate gets the error and no menu.
TEST_F(MapFeedParserTest, MalformedDocumentFailsOnMainQueueWithWhatCameBefore) {
    auto parser = MapMenuFeedParser::create();
    parser->setDelegate(std::weak_ptr<MapParserDelegate>(recorder));
    std::optional<MapMenu> handed;
    parser->parseData(fixture("malformed.xml"), [&](std::optional<MapMenu> m) { handed = m; });
    ASSERT_TRUE(handed);
    ASSERT_EQ(handed->size(), 1u);
    EXPECT_EQ(as<MapParameterDescriptor>((*handed)[0])->paramID(), "first");
    ASSERT_TRUE(waitForReports(1));
    // Gives the main queue more time after the first report, so that a second one, such as a
    // success following the failure, would be seen by the checks below.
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
    // Taken before the reset, as the only way left to ask about the recorder afterwards. If the
    // queued report held the delegate strongly, the recorder would still be alive at the end and
    // the check would fail.
    auto watch = std::weak_ptr<Recorder>(recorder);
    recorder.reset();
    // Lets the queued report run with its delegate gone. waitForReports cannot be used here, since
    // it reads the recorder that was just released.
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
    // Handler and delegate get equal results, so the values below need checking on one of them
    // only.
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
    // A file name is optional in a record: an entry without one still gives a record with its
    // times.
    EXPECT_FALSE((*r.mtimes)[2].filename);

    // The dictionary form for the production cache gives the same result back.
    EXPECT_EQ(ProductionFeedResult::fromVariant(r.toVariant()), r);
    // A variant that is not a dictionary gives no result at all, so a damaged cache entry can be
    // told from an empty feed.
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
    // An absent height is an empty optional, not an empty string.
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
    // In the first document the dtg is a good date and only the mtime has the impossible year
    // 555555013. The entry may therefore add its time stamp, but it must not become a record.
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
        // Both lists are optional and are read without further checks below, so their presence is
        // settled first.
        ASSERT_TRUE(handed && handed->timestamps && handed->mtimes) << document;
        for (const QDateTime& d : *handed->timestamps) EXPECT_TRUE(d.isValid()) << document;
        EXPECT_TRUE(handed->mtimes->empty()) << document;
    }
}

// The feed's own form of date is read directly, at a small part of the date reader's cost (a
// long feed holds tens of thousands): every text gives what the date reader gives, or nothing
// where it gives nothing.
TEST_F(MapFeedParserTest, ProductionFeedDatesAreReadAsTheDateReaderReadsThem) {
    // The texts cover offsets at and beyond the usual limits, leap days (2000 has one, 1900 has
    // not), fields one past their range and years at both ends. The malformed ones include
    // \"2013-8-08T12:00:00+00000\", which has the same 24 characters as a good date, so the length
    // alone cannot decide.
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
        // The general date reader is the measure, so the test writes down no verdict of its own on
        // which texts are dates. If the reader's behaviour changes, the direct reading has to
        // follow it.
        const auto expected = parser->formatter().parse(text);
        const auto read = parser->parseDate(text);
        ASSERT_EQ(read.has_value(), expected.has_value()) << text;
        // Both gave nothing, as the assertion above has made sure, so there is no value to
        // compare.
        if (!read) continue;
        EXPECT_EQ(read->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch()) << text;
        // Compared separately because equal milliseconds only show the same instant, and two dates
        // can name one instant with different time specifications.
        EXPECT_EQ(read->timeSpec(), expected->timeSpec()) << text;
    }
}

// A well-formed feed without a parameter splits the two routes: the handler gets the result and no
// error, while the delegate is told of a failure.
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
    // The list is present but empty, because the document was read to its end. After a malformed
    // document it is absent altogether.
    EXPECT_EQ(handed->timestamps, std::vector<QDateTime>{});
    ASSERT_TRUE(waitForReports(1));
    ASSERT_EQ(recorder->failures.size(), 1u);
    ASSERT_TRUE(recorder->failures[0]);
    EXPECT_EQ(*recorder->failures[0],
              (platform::Error{kMapParserDomain, kMapFeedErrorCode, kParameterValueNotSetReason}));
}

// The Time element is still open when P closes, which breaks the document. The parameter was read
// from the start tag before that and so is in the result.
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
    // The delegate's error must be the one the handler was given, not one made up separately for
    // the report.
    EXPECT_EQ(recorder->failures[0], handedError);
    EXPECT_TRUE(recorder->productions.empty());
}

TEST_F(MapFeedParserTest, FetchFailuresAreReportedOnTheCallingThread) {
    testsupport::HttpServer server;
    server.on("/empty", reply(200, ""));
    // The reply takes 3.0 to come, well over the 0.5 the parser is told to wait below, so the time
    // limit strikes first.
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
        // A recorder for each case, so that the count of one failure and index 0 refer to this
        // fetch alone.
        auto local = std::make_shared<Recorder>();
        // Starts with an empty menu in place, so finding nothing afterwards proves that the
        // handler was called and given nothing. Had it started empty, a handler that was never
        // called would look the same.
        std::optional<MapMenu> handed{MapMenu{}};
        // The parser is created, used and released on the worker, which makes that the calling
        // thread. The locals captured by reference outlive it because the join comes before they
        // are read.
        std::thread worker([&] {
            auto parser = MapMenuFeedParser::create();
            parser->setTimeoutInterval(0.5);
            parser->setDelegate(std::weak_ptr<MapParserDelegate>(local));
            parser->parseURLWithCompletionHandler(c.url, [&](auto m) { handed = m; });
        });
        // The main loop is not run after this. The failure is already recorded, so it was
        // delivered within the call on the worker and did not pass through the main queue.
        worker.join();
        EXPECT_FALSE(handed) << c.url;
        ASSERT_EQ(local->failures.size(), 1u) << c.url;
        EXPECT_FALSE(local->onMainThread[0]);
        ASSERT_TRUE(local->failures[0]) << c.url;
        EXPECT_EQ(local->failures[0]->domain, c.domain) << c.url;
        EXPECT_EQ(local->failures[0]->code, c.code) << c.url;
    }
}

// The status code does not decide whether a reply is parsed. A menu sent with status 500 is read
// like any other and leaves no error behind.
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
    // The HTML page fails as XML, not as a failed fetch: the error comes from the XML parser's
    // domain, so the page did reach the parser despite its status.
    EXPECT_EQ(recorder->failures[0]->domain, platform::kXMLParserErrorDomain);
}
