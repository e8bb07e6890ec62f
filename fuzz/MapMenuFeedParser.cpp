// Feeds arbitrary documents to the two catalogue menu readers (the first byte picks which)
// and walks the tree they build, so every record reached must be whole, checking each list and
// each kind of entry against its bound; then judges whether
// the menu and its configuration may be kept, as the catalogue client does before storing.
// A data catalogue then goes to the weather-data service, which takes its products' height
// levels (at most its bound of them each) and asks for their lists of a client that only
// counts them.
#include "streaming/MapMenuFeedParser.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "platform/Paths.h"
#include "streaming/MapGribMenuFeedParser.h"
#include "streaming/MapService.h"
#include "streaming/NGImageDescriptor.h"
#include "streaming/WorldMapDataService.h"

namespace {

// A catalogue client that makes no request: the weather-data service's askings are counted.
class CountingMapService : public streaming::MapService {
public:
    size_t lists = 0;
    void startMapParameterMenuDownload() override {}
    void startMapParameterGribMenuDownload() override {}
    void startMapParameterProductionFeedDownload(const std::string&, bool) override {}
    void startMapGribParameterProductionFeedDownload(const std::string&, int32_t, bool) override {
        ++lists;
    }
    void loadImageForImageDescriptor(const std::shared_ptr<streaming::NGImageDescriptor>&,
                                     bool) override {}
};

// The storm product's feed is fetched from the address the catalogue names: renamed, so that
// no input makes a request.
void withoutStormFeed(const streaming::MapMenu& menu) {
    for (const auto& item : menu) {
        if (auto g = std::dynamic_pointer_cast<streaming::MapGroupDescriptor>(item))
            withoutStormFeed(g->items());
        else if (auto p = std::dynamic_pointer_cast<streaming::MapParameterDescriptor>(item))
            if (p->paramID() == "tc") p->setParamID("tc-not-fetched");
    }
}

void takeDataCatalogue(const streaming::MapMenu& menu) {
    using streaming::WorldMapDataService;
    constexpr size_t kBound = WorldMapDataService::kMaxHeightLevelsPerParameter;
    withoutStormFeed(menu);
    auto client = std::make_shared<CountingMapService>();
    auto data = WorldMapDataService::create(
        client, [] { return 1.7e9; }, "http://fuzz.invalid");
    data->serviceDidFinishDownloadWithResult(*client, {});
    data->serviceDidFinishGribMenuDownloadWithResult(*client, menu);
    size_t levels = 0;
    for (int32_t p = 0; p < streaming::kNumHeightLevelDataTypes; ++p) {
        if (data->heightLevels(p).size() > kBound) std::abort();
        levels += data->heightLevels(p).size();
    }
    if (data->numHeightLevels() < 1 || size_t(data->numHeightLevels()) > kBound) std::abort();
    // One list a level of each product at most; a product listed twice asks for both lists,
    // and the second one's levels stay.
    const size_t products = streaming::MapService::ungroupParameterList(menu).size();
    if (levels > products * kBound + streaming::kNumHeightLevelDataTypes ||
        client->lists > products * kBound)
        std::abort();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {-1.0, 0.5, 3.0, 1e300, nan}) {
        if (!std::isfinite(data->GetPressureInhPaAtFloatingHeightLevelIndex(x, 0))) std::abort();
        (void)data->GetHeightInMAtFloatingHeightLevelIndex(x, 1);
    }
    data->shutdown();
}

// The entries of a menu by kind.
struct Tally {
    size_t groups = 0, products = 0, areas = 0, rectangles = 0, levels = 0;
};

// Walks the tree, so that every record reached must be whole, and checks each list against its
// bound: the items of a group (or of the top), the rectangles of an area, the levels of a product.
void walk(const streaming::MapMenu& menu, int depth, Tally& tally) {
    using streaming::MenuFeedParser;
    if (depth > 10000 || menu.size() > MenuFeedParser::kMaxItemsPerGroup) std::abort();
    streaming::NGImageDescriptor request;
    request.setDtg(QDateTime::fromSecsSinceEpoch(1375963200));
    for (const auto& item : menu) {
        if (!item) std::abort();
        if (auto g = std::dynamic_pointer_cast<streaming::MapGroupDescriptor>(item)) {
            (void)g->iGroupType();
            ++tally.groups;
            walk(g->items(), depth + 1, tally);
        } else if (auto p = std::dynamic_pointer_cast<streaming::MapParameterDescriptor>(item)) {
            (void)p->patternWithImageDescriptor(request);
            (void)p->opacity();
            ++tally.products;
            if (p->pressureLevels().size() > MenuFeedParser::kMaxLevelsPerProduct) std::abort();
            tally.levels += p->pressureLevels().size();
            if (const auto& area = p->mapArea()) {
                if (area->boundingRects().size() > MenuFeedParser::kMaxRectanglesPerArea)
                    std::abort();
                ++tally.areas;
                tally.rectangles += area->boundingRects().size();
            }
        }
    }
}

// However long the document, each kind keeps no more than its budget, and the menu no more
// than their sum.
void checkBounds(const streaming::MapMenu& menu) {
    using streaming::MenuFeedParser;
    Tally t;
    walk(menu, 0, t);
    if (t.groups > MenuFeedParser::kMaxMenuGroups ||
        t.products > MenuFeedParser::kMaxMenuProducts || t.areas > MenuFeedParser::kMaxMenuAreas ||
        t.rectangles > MenuFeedParser::kMaxMenuRectangles ||
        t.levels > MenuFeedParser::kMaxMenuLevels ||
        t.groups + t.products + t.areas + t.rectangles + t.levels > MenuFeedParser::kMaxMenuEntries)
        std::abort();
}

}  // namespace

// The readers report on the main queue: an application object takes the reports, and each run
// hands them out, as the app's loop would.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);  // kept for the whole run
    // The weather-data service keeps its endpoint's stamp among the caches: a folder of the
    // run's own, not the user's.
    static char folder[] = "/tmp/fuzz_MapMenuFeedParser_XXXXXX";
    if (::mkdtemp(folder)) {
        platform::paths::setCachesDirectory(folder);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::shared_ptr<streaming::MenuFeedParser> parser;
    const bool grib = data[0] & 1;
    if (grib) {
        parser = streaming::MapGribMenuFeedParser::create();
    } else {
        parser = streaming::MapMenuFeedParser::create();
    }
    parser->parseData(document, [&parser, grib](std::optional<streaming::MapMenu> menu) {
        if (!menu) std::abort();  // a document at hand always gives a list
        checkBounds(*menu);
        const bool usable = streaming::MapService::isUsableMenu(*menu, &parser->config());
        // A usable menu names a product with an address a request can be made to.
        if (usable && streaming::MapService::ungroupParameterList(*menu).empty()) std::abort();
        if (grib) takeDataCatalogue(*menu);
    });
    QCoreApplication::sendPostedEvents();
    return 0;
}
