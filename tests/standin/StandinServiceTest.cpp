// The stand-in service end to end: the project's own clients read every feed of the sample set
// and decode every file its catalogue names; requests for anything outside the data folder,
// bad requests and each provoked fault get the answers the clients must cope with.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QImage>
#include <QTimeZone>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "engine/PluviJP2Image.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/XmlParser.h"
#include "streaming/GRIBMessage.h"
#include "streaming/HVGReader.h"
#include "streaming/ImageDownloadData.h"
#include "streaming/MapService.h"
#include "streaming/MapServiceError.h"
#include "streaming/NGImageDescriptor.h"
#include "streaming/ProductionFeedParser.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/streaming/MapServiceStoreTestSupport.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"

using namespace streaming;
namespace fs = std::filesystem;

namespace {

// The answers of the weather-data service, as the app gives them: an empty path, so that the
// feed URLs hold "//MapService.php"; the menus are kept.
struct StandinDelegate : store_test::StoreDelegate {
    std::vector<MapMenu> menus, gribMenus;

    std::string pathForService(model::ServiceClient&) override { return ""; }
    std::optional<std::string> productIDForService(model::ServiceClient&) override {
        return "org.nubiglobe.test";
    }
    void serviceDidFinishDownloadWithResult(MapService& s, const MapMenu& result) override {
        menus.push_back(result);
        StoreDelegate::serviceDidFinishDownloadWithResult(s, result);
    }
    void serviceDidFinishGribMenuDownloadWithResult(MapService& s, const MapMenu& r) override {
        gribMenus.push_back(r);
        StoreDelegate::serviceDidFinishGribMenuDownloadWithResult(s, r);
    }
};

// A catalogue service on the stand-in with its own cache folder; the class-wide caches start
// empty.
struct Store {
    std::string dir;
    std::shared_ptr<MapService> service = std::make_shared<MapService>();
    std::shared_ptr<StandinDelegate> delegate = std::make_shared<StandinDelegate>();

    Store(const std::string& server, std::string folder) : dir(std::move(folder)) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        platform::paths::setCachesDirectory(dir + "/Caches");
        store_test::emptyClassWideCaches(*service);
        delegate->server = server;
        delegate->dir = dir;
        service->setServiceDelegate(delegate);
    }
    ~Store() {
        service->imageQueueMap().waitUntilAllOperationsAreFinished();
        service->imageQueueOverlay().waitUntilAllOperationsAreFinished();
        service.reset();
        platform::runMainLoopFor(0.02);  // queued reports run before the delegate goes
        platform::paths::setCachesDirectory("");
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Both menus, as the weather-data service asks for them.
    bool loadMenus() {
        service->startMapParameterMenuDownload();
        service->startMapParameterGribMenuDownload();
        return platform::runMainLoopUntil(
            [&] { return !delegate->menus.empty() && !delegate->gribMenus.empty(); }, 10);
    }
};

struct RawAnswer {
    int status = 0;
    std::string head;  // the status line and the headers
    std::string body;  // as sent, chunk sizes and all
};

// A request sent as it is written, without a client that tidies its path first. The answer is
// read to its end, or to `maxBytes` and then the connection hung up.
RawAnswer rawGet(int port, const std::string& target, size_t maxBytes = SIZE_MAX) {
    RawAnswer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    const std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    std::string response;
    char buffer[4096];
    for (ssize_t n; response.size() < maxBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        response.append(buffer, n);
    ::close(fd);
    if (response.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(response.c_str() + 9);
    const size_t bodyStart = response.find("\r\n\r\n");
    if (bodyStart != std::string::npos) {
        answer.head = response.substr(0, bodyStart);
        answer.body = response.substr(bodyStart + 4);
    }
    return answer;
}

platform::HttpResult get(const std::string& url, double timeout = 10) {
    platform::HttpOptions options;
    options.timeoutSeconds = timeout;
    return platform::httpGet(url, options);
}

// A request with this cap on the body fails for the body's size.
void expectTooLarge(const std::string& url, size_t maxBodyBytes) {
    platform::HttpOptions capped;
    capped.maxBodyBytes = maxBodyBytes;
    const auto result = platform::httpGet(url, capped);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->code, platform::URLErrorDataLengthExceedsMaximum);
}

QImage decodedImage(const void* bytes, size_t size) {
    return QImage::fromData(static_cast<const uchar*>(bytes), int(size));
}
QImage decodedImage(const std::string& bytes) { return decodedImage(bytes.data(), bytes.size()); }

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// A folder of this test program alone: the tests run as separate programs side by side.
fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

std::shared_ptr<MapParameterDescriptor> findProduct(const MapMenu& menu, const std::string& id) {
    for (const auto& p : MapService::ungroupParameterList(menu))
        if (p->paramID() == id) return p;
    return nullptr;
}

// The whole-hour UTC time stamps a stand-in started between `before` and `after` can use.
std::set<QDateTime> possibleStarts(const QDateTime& before, const QDateTime& after) {
    std::set<QDateTime> starts;
    for (QDateTime t = before.toUTC(); t <= after.toUTC().addSecs(3600); t = t.addSecs(3600))
        starts.insert(QDateTime(t.date(), QTime(t.time().hour(), 0), QTimeZone::utc()));
    return starts;
}

class StandinServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::ensureQtApp();
        started_ = new QDateTime(QDateTime::currentDateTimeUtc());
        standin_ = new testsupport::StandinProcess();
        running_ = new QDateTime(QDateTime::currentDateTimeUtc());
    }
    static void TearDownTestSuite() {
        delete standin_;
        delete started_;
        delete running_;
        standin_ = nullptr;
    }
    void TearDown() override { standin_->clearFaults(); }

    static testsupport::StandinProcess& standin() { return *standin_; }

    // Sets a fault by a control request.
    static void provoke(const std::string& prefix, const std::string& kind, int times = -1) {
        ASSERT_EQ(standin_->setFault(prefix, kind, times), 200);
    }

    // Both catalogues, read through the catalogue service.
    struct Catalogue {
        MapMenu menu, gribMenu;
        FeedConfig config;
    };
    static Catalogue loadCatalogue(const std::string& cacheDir) {
        Store store(standin_->base(), cacheDir);
        EXPECT_TRUE(store.loadMenus());
        EXPECT_TRUE(store.delegate->errors.empty());
        Catalogue c;
        if (!store.delegate->menus.empty()) c.menu = store.delegate->menus.front();
        if (!store.delegate->gribMenus.empty()) c.gribMenu = store.delegate->gribMenus.front();
        c.config = store.service->config();
        return c;
    }
    static const Catalogue& catalogue() {
        static const Catalogue c = loadCatalogue(scratch("nubi_standin_catalogue").string());
        return c;
    }

    // A production feed in the form the catalogue service asks for it.
    static std::optional<ProductionFeedResult> production(
        const std::string& parameter, std::optional<int> level,
        std::optional<platform::Error>* error = nullptr, double timeout = 10,
        const testsupport::StandinProcess* service = nullptr) {
        std::string url = (service ? service : standin_)->base() + "//MapService.php?method=" +
                          (level ? "getDtgsForGribParameter" : "getDtgsForParameter") +
                          "&parameter=" + parameter;
        if (level) url += "&pressurelevel=" + std::to_string(*level);
        url += "&productid=org.nubiglobe.test&version=1.3";
        auto parser = ProductionFeedParser::create();
        parser->setTimeoutInterval(timeout);
        std::optional<ProductionFeedResult> out;
        parser->parseURLWithCompletionHandler(
            url, [&](std::optional<ProductionFeedResult> r, std::optional<platform::Error> e) {
                out = std::move(r);
                if (error) *error = std::move(e);
            });
        return out;
    }

    static testsupport::StandinProcess* standin_;
    static QDateTime* started_;
    static QDateTime* running_;
};

testsupport::StandinProcess* StandinServiceTest::standin_ = nullptr;
QDateTime* StandinServiceTest::started_ = nullptr;
QDateTime* StandinServiceTest::running_ = nullptr;

TEST_F(StandinServiceTest, CatalogueServiceReadsBothMenus) {
    const Catalogue& c = catalogue();
    ASSERT_FALSE(c.menu.empty());
    ASSERT_FALSE(c.gribMenu.empty());
    EXPECT_EQ(c.config.at("backgroundBaseURL"), standin().base() + "/tiles/earth");
    EXPECT_EQ(c.config.at("ext"), ".hvg");
    EXPECT_EQ(c.config.at("version"), "1");

    // The weather-data service takes products exactly two groups deep.
    std::map<std::string, std::vector<std::string>> levels;
    for (const auto& top : c.gribMenu) {
        auto group = std::dynamic_pointer_cast<MapGroupDescriptor>(top);
        ASSERT_TRUE(group);
        for (const auto& inner : group->items()) {
            auto sub = std::dynamic_pointer_cast<MapGroupDescriptor>(inner);
            ASSERT_TRUE(sub);
            for (const auto& item : sub->items()) {
                auto p = std::dynamic_pointer_cast<MapParameterDescriptor>(item);
                ASSERT_TRUE(p);
                levels[p->paramID()] = p->pressureLevels();
            }
        }
    }
    const std::vector<std::string> t = {"2", "850", "500", "300"};
    const std::vector<std::string> wind = {"10", "850", "500", "300"};
    EXPECT_EQ(levels["t"], t);
    EXPECT_EQ(levels["u"], wind);
    EXPECT_EQ(levels["v"], wind);
    for (const char* id : {"msl", "preca", "cloudsimc"})
        EXPECT_EQ(levels[id], std::vector<std::string>{"0"}) << id;
    ASSERT_TRUE(levels.count("tc"));
    EXPECT_TRUE(levels["tc"].empty());  // the storm feed has no production requests

    const auto clouds = findProduct(c.menu, "clouds");
    ASSERT_TRUE(clouds);
    EXPECT_TRUE(clouds->transparent());
    EXPECT_EQ(clouds->mapArea()->maxZoom(), "6");
}

TEST_F(StandinServiceTest, ProductionFeedsStartAtTheHourOfTheStart) {
    const auto starts = possibleStarts(*started_, *running_);
    const auto check = [&](const std::string& id, std::optional<int> level, bool files) {
        SCOPED_TRACE(id);
        const auto feed = production(id, level);
        ASSERT_TRUE(feed && feed->timestamps && feed->mtimes);
        EXPECT_EQ(feed->parameter, id + (level ? std::to_string(*level) : ""));
        ASSERT_EQ(feed->timestamps->size(), 9u);
        EXPECT_TRUE(starts.count(feed->timestamps->front()));
        for (size_t i = 1; i < feed->timestamps->size(); ++i)
            EXPECT_EQ((*feed->timestamps)[i - 1].secsTo((*feed->timestamps)[i]), 3 * 3600);
        ASSERT_EQ(feed->mtimes->size(), 9u);
        for (const auto& m : *feed->mtimes) {
            EXPECT_EQ(m.filename.has_value(), files);
            // Written at the start: well inside the 12 hours after which data count as stale.
            EXPECT_LE(std::abs(m.mtime.secsTo(*started_)), 60);
        }
    };
    for (const auto& p : MapService::ungroupParameterList(catalogue().gribMenu))
        for (const auto& level : p->pressureLevels()) check(p->paramID(), std::stoi(level), true);
    check("clouds", std::nullopt, false);
}

// What each gridded-data product's files must be for the decoders of the streaming side. The
// set's rasters (256 x 128, the cloud simulation 128 x 64) and GRIB grids (2.5 degrees) are
// served eight and ten times finer.
void checkGreyImage(const std::string& body) {
    const QImage image = decodedImage(body);
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(image.size(), QSize(2048, 1024));
}

void checkPressure(const std::string& body) {
    PluviJP2ImageScope jp2;
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&jp2.image, body.data(), body.size()));
    ASSERT_TRUE(PluviJP2ImageDecode(&jp2.image));
    EXPECT_EQ(jp2.image.numComponents, 1u);
    EXPECT_EQ(jp2.image.precision, 16u);
    EXPECT_EQ(QSize(int(jp2.image.width), int(jp2.image.height)), QSize(2048, 1024));
}

void checkPrecipitation(const std::string& body) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    ASSERT_TRUE(validateHVG(bytes, body.size()));
    HVGReader reader;
    ASSERT_TRUE(HVGReaderInit(&reader, bytes, body.size()));
    ASSERT_GE(reader.entryCount, 2u);
    const uint8_t* blob = nullptr;
    uint32_t size = HVGReaderGetBlob(&reader, 0, 0, &blob);
    const QImage type = decodedImage(blob, size);
    EXPECT_EQ(type.format(), QImage::Format_Grayscale8);
    size = HVGReaderGetBlob(&reader, 1, 0, &blob);
    PluviJP2ImageScope amount;
    ASSERT_TRUE(PluviJP2ImageInitWithMemory(&amount.image, blob, size));
    ASSERT_TRUE(PluviJP2ImageDecode(&amount.image));
    EXPECT_EQ(amount.image.numComponents, 1u);
    EXPECT_EQ(amount.image.precision, 16u);
    EXPECT_EQ(QSize(int(amount.image.width), int(amount.image.height)), type.size());
    const auto* words = reinterpret_cast<const uint16_t*>(amount.image.pixels);
    for (uint32_t i = 0; i < amount.image.width * amount.image.height; ++i)
        ASSERT_LE(words[i], 0x3F00);  // the amount leaves the top two bits to the type
}

void checkCloudSimulation(const std::string& body) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    ASSERT_TRUE(validateHVG(bytes, body.size()));
    HVGReader reader;
    ASSERT_TRUE(HVGReaderInit(&reader, bytes, body.size()));
    std::map<int32_t, std::vector<int32_t>> typesByLevel;
    for (uint32_t i = 0; i < reader.entryCount; ++i) {
        HVGEntry entry;
        ASSERT_TRUE(HVGReaderGetEntry(&reader, int32_t(i), &entry));
        EXPECT_NE(HVGCT2IDDT(entry.contentType), 0);
        typesByLevel[entry.entryId].push_back(entry.contentType);
        QSize previous;
        for (int32_t j = 0; j < entry.subCount; ++j) {
            const uint8_t* blob = nullptr;
            const uint32_t size = HVGReaderGetBlob(&reader, int32_t(i), j, &blob);
            const QImage mip = decodedImage(blob, size);
            EXPECT_EQ(mip.format(), QImage::Format_Grayscale8);
            if (j == 0)
                EXPECT_EQ(mip.size(), QSize(1024, 512));
            else
                EXPECT_EQ(mip.size(), previous / 2);  // a chain, largest first
            previous = mip.size();
        }
    }
    // Per level the v wind and then its u partner, the cloud-layer field and the cover; the
    // thunderstorm field once.
    for (int32_t pressure : {850, 500, 300})
        EXPECT_EQ(typesByLevel[pressure], (std::vector<int32_t>{2, 1, 7, 3})) << pressure;
    EXPECT_EQ(typesByLevel[0], std::vector<int32_t>{8});
}

void checkGrib(const std::string& body) {
    GRIBMessage<uint8_t> message{};
    ASSERT_EQ(ReadGRIBMessage(body.data(), body.size(), &message, 1.0, 127.5, 0.0, 255.0), 0);
    EXPECT_EQ(message.Ni, 1440);
    EXPECT_EQ(message.Nj, 721);
    EXPECT_EQ(message.La1, -90);
    EXPECT_EQ(message.La2, 90);  // south to north
    EXPECT_EQ(message.Lo1, 0);
    EXPECT_FLOAT_EQ(message.Lo2, 359.75f);
    std::free(message.data);
}

TEST_F(StandinServiceTest, EveryDataFileTheCatalogueNamesDecodes) {
    const std::map<std::string, void (*)(const std::string&)> checks = {
        {"t", checkGreyImage},  {"u", checkGreyImage},         {"v", checkGreyImage},
        {"msl", checkPressure}, {"preca", checkPrecipitation}, {"cloudsimc", checkCloudSimulation},
        {"gfs_10u", checkGrib}, {"gfs_10v", checkGrib}};
    int files = 0;
    for (const auto& product : MapService::ungroupParameterList(catalogue().gribMenu)) {
        const std::string id = product->paramID();
        for (const auto& levelText : product->pressureLevels()) {
            const int level = std::stoi(levelText);
            const auto feed = production(id, level);
            ASSERT_TRUE(feed && feed->mtimes) << id;
            ASSERT_TRUE(checks.count(id)) << "no check for product " << id;
            for (const auto& time : *feed->mtimes) {
                // The load order the weather-data service makes for this file.
                NGImageDescriptor request;
                request.setParameter(id);
                request.setDtg(time.dtg);
                request.setMtime(time.mtime);
                request.setFilename(*time.filename);
                request.setName(*time.filename);
                request.setPressureLevel(level);
                const std::string url =
                    product->baseURL() + product->patternWithImageDescriptor(request).value();
                SCOPED_TRACE(url);
                const auto result = get(url);
                ASSERT_TRUE(result.ok());
                ASSERT_EQ(result.response.status, 200);
                checks.at(id)(result.response.body);
                if (files++ == 0) {
                    // The file of a step under another step's time stamp is not there.
                    request.setDtg(time.dtg.addSecs(3 * 3600));
                    EXPECT_EQ(get(product->baseURL() +
                                  product->patternWithImageDescriptor(request).value())
                                  .response.status,
                              404);
                }
            }
        }
    }
    EXPECT_EQ(files, 9 * (3 * 4 + 5));
}

// The way the app takes: production feeds and loads through the catalogue service's store,
// then the background decoding into the engine's rasters.
TEST_F(StandinServiceTest, TheStoreLoadsAndTheBackgroundDecodingConvertsEveryKind) {
    Store store(standin().base(), scratch("nubi_standin_store").string());
    ASSERT_TRUE(store.loadMenus());
    StandinDelegate& d = *store.delegate;
    const std::map<std::string, int32_t> requestTypes = {
        {"t", ImageDownloadDataTypeTemperature},
        {"u", ImageDownloadDataTypeWindU},
        {"v", ImageDownloadDataTypeWindV},
        {"msl", ImageDownloadDataTypePressure},
        {"preca", ImageDownloadDataTypePrecipitation},
        {"cloudsimc", ImageDownloadDataTypeCloudSim}};

    // The production feed of every level, as the weather-data service asks for them.
    std::map<std::string, std::pair<std::string, int32_t>> keys;  // "t850" -> ("t", 850)
    for (const auto& p : MapService::ungroupParameterList(d.gribMenus.front())) {
        if (!requestTypes.count(p->paramID())) continue;
        for (const auto& level : p->pressureLevels()) {
            keys[p->paramID() + level] = {p->paramID(), std::stoi(level)};
            store.service->startMapGribParameterProductionFeedDownload(p->paramID(),
                                                                       std::stoi(level), false);
        }
    }
    store.service->startMapParameterProductionFeedDownload("clouds");
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return d.files.size() == keys.size() + 1; }, 20));

    // Every file of every level; the request records the driver would make for them.
    struct Load {
        std::shared_ptr<NGImageDescriptor> descriptor;
        std::shared_ptr<ImageDownloadData> request;
    };
    std::vector<Load> loads;
    for (const auto& [files, parameter] : d.files) {
        if (parameter == "clouds") {
            // Map-engine overlay tiles of the last step: stored, and made from a coarser one.
            for (auto [zoom, col, row] : {std::tuple{0, 1, 0}, std::tuple{2, 5, 1}}) {
                auto tile = std::make_shared<NGImageDescriptor>();
                tile->setParameter("clouds");
                tile->setDtg(files.back().dtg);
                tile->setMtime(files.back().mtime);
                tile->setZoomLevel(zoom);
                tile->setCol(col);
                tile->setRow(row);
                tile->setName("tile_" + std::to_string(row));
                loads.push_back(
                    {tile, ImageDownloadData::initMapEngineDataWithLevel(zoom, col, row)});
            }
            continue;
        }
        ASSERT_TRUE(keys.count(parameter)) << parameter;
        const auto& [id, level] = keys.at(parameter);
        for (size_t t = 0; t < files.size(); ++t) {
            auto file = std::make_shared<NGImageDescriptor>();
            file->setParameter(id);
            file->setDtg(files[t].dtg);
            file->setMtime(files[t].mtime);
            file->setFilename(*files[t].filename);
            file->setName(*files[t].filename);
            file->setPressureLevel(level);
            loads.push_back(
                {file, ImageDownloadData::initGRIBDataType(requestTypes.at(id), int32_t(t), 0)});
        }
    }
    // Background tiles in the form the menu names, stored and made on request.
    for (auto [zoom, col, row] : {std::tuple{0, 0, 0}, std::tuple{1, 3, 1}, std::tuple{5, 40, 9}}) {
        auto tile = std::make_shared<NGImageDescriptor>();
        tile->setZoomLevel(zoom);
        tile->setCol(col);
        tile->setRow(row);
        tile->setName("tile_" + std::to_string(row));
        loads.push_back({tile, ImageDownloadData::initWithLevel(zoom, col, row)});
    }
    for (auto& load : loads) store.service->loadImageForImageDescriptor(load.descriptor, true);
    // A hang guard only: every field file is made finer on its first request, which under the
    // sanitizers on two busy cores takes more than a minute for the whole set.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return d.loaded.size() == loads.size(); }, 240));
    EXPECT_TRUE(d.failed.empty());

    WorldMapStreamingService decoder;  // without GL: tiles keep texture 0
    std::map<int32_t, int> converted;
    for (auto& load : loads) {
        ImageDownloadData& r = *load.request;
        const int32_t type = r.type();
        SCOPED_TRACE(load.descriptor->description());
        r.setImageDesc(load.descriptor);
        decoder.convert(r);
        ASSERT_EQ(r.type(), type);  // a failed conversion leaves type 0
        ASSERT_TRUE(r.isAsyncConvertingComplete());
        ASSERT_GE(r.numImages(), 1);
        const ImageDataMipmapped& first = r.images()[0];
        ASSERT_TRUE(first.mipmaps && first.mipmaps[0]);
        EXPECT_TRUE(isPowerOfTwo(first.width) && isPowerOfTwo(first.height));
        if (type == ImageDownloadDataTypeWorldMapTile ||
            type == ImageDownloadDataTypeMapEngineTile) {
            EXPECT_EQ(QSize(first.width, first.height), QSize(512, 512));
        }
        if (type == ImageDownloadDataTypeCloudSim) {
            ASSERT_EQ(r.numImages(), 13);
            for (int i = 0; i < r.numImages(); ++i) {
                const ImageDataMipmapped& entry = r.images()[i];
                EXPECT_EQ(entry.numMipmaps, 3);
                EXPECT_TRUE(entry.level == 0 || entry.level == 850 || entry.level == 500 ||
                            entry.level == 300);
            }
        }
        ++converted[type];
        r.shutdown();
    }
    EXPECT_EQ(converted, (std::map<int32_t, int>{{ImageDownloadDataTypeWorldMapTile, 3},
                                                 {ImageDownloadDataTypeMapEngineTile, 2},
                                                 {ImageDownloadDataTypeTemperature, 36},
                                                 {ImageDownloadDataTypeWindU, 36},
                                                 {ImageDownloadDataTypeWindV, 36},
                                                 {ImageDownloadDataTypePressure, 9},
                                                 {ImageDownloadDataTypePrecipitation, 9},
                                                 {ImageDownloadDataTypeCloudSim, 9}}));
}

TEST_F(StandinServiceTest, StormFeedIsTheProductsAddressWithItsTimesFilledIn) {
    const auto tc = findProduct(catalogue().gribMenu, "tc");
    ASSERT_TRUE(tc);
    const auto result = get(tc->baseURL() + tc->pattern());
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.response.status, 200);
    const std::string& xml = result.response.body;
    EXPECT_EQ(xml.find("${"), std::string::npos);

    struct Reader : platform::XmlParserDelegate {
        int storms = 0, forecasts = 0;
        std::string advdate;
        void didStartElement(const std::string& name, const platform::XmlAttributes& a) override {
            if (name == "stormdata") ++storms, advdate = a.at("advdate");
            if (name == "fcst_hour") ++forecasts;
        }
    } reader;
    platform::XmlParser parser(reader);
    ASSERT_TRUE(parser.parse(xml));
    EXPECT_EQ(reader.storms, 3);  // "Sample" and two fixed test cases
    EXPECT_GE(reader.forecasts, 2);
    const QDateTime advisory =
        QDateTime::fromString(QString::fromStdString(reader.advdate), "yyyy-MM-dd HH:mm:ss");
    const QDateTime utc(advisory.date(), advisory.time(), QTimeZone::utc());
    EXPECT_TRUE(possibleStarts(*started_, *running_).count(utc)) << reader.advdate;
}

TEST_F(StandinServiceTest, BackgroundTilesInBothFormsAtEveryLevel) {
    const std::string base = catalogue().config.at("backgroundBaseURL");
    // Stored levels whole, and the corners of every finer level (made on request).
    std::vector<std::tuple<int, int, int>> tiles;
    for (int level = 0; level <= 1; ++level)
        for (int x = 0; x < (2 << level); ++x)
            for (int y = 0; y < (1 << level); ++y) tiles.emplace_back(level, x, y);
    tiles.emplace_back(2, 5, 1);
    tiles.emplace_back(6, 127, 63);
    for (const auto& [level, x, y] : tiles) {
        for (const std::string ext : {".hvg", ".png"}) {
            // The tile store's form of the address.
            char path[64];
            std::snprintf(path, sizeof path, "/level%d/%04d/tile_%04d%s", level, x, y, ext.c_str());
            SCOPED_TRACE(path);
            if (ext == ".png" && level == 1 && x + y > 0) continue;  // one of each suffices
            const auto result = get(base + path);
            ASSERT_TRUE(result.ok());
            ASSERT_EQ(result.response.status, 200);
            const std::string& body = result.response.body;
            if (ext == ".png") {
                const QImage image = decodedImage(body);
                EXPECT_EQ(image.size(), QSize(512, 512));
                EXPECT_TRUE(image.hasAlphaChannel());
                continue;
            }
            const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
            ASSERT_TRUE(validateHVG(bytes, body.size()));
            HVGReader reader;
            ASSERT_TRUE(HVGReaderInit(&reader, bytes, body.size()));
            ASSERT_EQ(reader.entryCount, 4u);  // red, green, blue, alpha
            for (int c = 0; c < 4; ++c) {
                const uint8_t* blob = nullptr;
                const uint32_t size = HVGReaderGetBlob(&reader, c, 0, &blob);
                const QImage plane = decodedImage(blob, size);
                EXPECT_EQ(plane.format(), QImage::Format_Grayscale8);
                EXPECT_EQ(plane.size(), QSize(512, 512));
            }
        }
    }
    for (const char* outside : {"/level0/0002/tile_0000.hvg", "/level1/0000/tile_0002.hvg",
                                "/level7/0000/tile_0000.hvg", "/level0/0000/tile_0000.jpg"})
        EXPECT_EQ(get(base + outside).response.status, 404) << outside;
}

TEST_F(StandinServiceTest, ProductTilesFollowTheirProductionFeed) {
    const auto clouds = findProduct(catalogue().menu, "clouds");
    ASSERT_TRUE(clouds);
    const auto feed = production("clouds", std::nullopt);
    ASSERT_TRUE(feed && feed->timestamps);
    for (auto [zoom, col, row] : {std::tuple{0, 1, 0}, std::tuple{3, 9, 2}}) {
        NGImageDescriptor request;
        request.setParameter("clouds");
        request.setDtg(feed->timestamps->back());
        request.setZoomLevel(zoom);
        request.setCol(col);
        request.setRow(row);
        ASSERT_TRUE(MapService::isTileValidAtRow(row, col, *clouds, zoom));
        const auto result = get(clouds->baseURL() + *clouds->patternWithImageDescriptor(request));
        ASSERT_TRUE(result.ok());
        ASSERT_EQ(result.response.status, 200);
        const QImage tile = decodedImage(result.response.body);
        EXPECT_EQ(tile.size(), QSize(512, 512));
        EXPECT_TRUE(tile.hasAlphaChannel());
    }
    // A time stamp the feed does not hold names no tile.
    NGImageDescriptor stale;
    stale.setParameter("clouds");
    stale.setDtg(feed->timestamps->front().addSecs(-3600));
    EXPECT_EQ(get(clouds->baseURL() + *clouds->patternWithImageDescriptor(stale)).response.status,
              404);
}

TEST_F(StandinServiceTest, NothingOutsideTheDataFolderIsServed) {
    // The helper reaches the server as it should.
    ASSERT_EQ(rawGet(standin().port(), "/storms/tc.xml").status, 200);
    ASSERT_EQ(rawGet(standin().port(), "/pictures/radar/radar_de_0.png").status, 200);
    for (const char* target : {
             "/../../../../../../etc/passwd",
             "/storms/../../../../../../etc/passwd",
             "/storms/../catalogue/getParameters.xml",
             "/grib/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
             "/storms/..%2f..%2f..%2f..%2f..%2fetc%2fpasswd",
             "/storms/%2e%2e%2fcatalogue%2fgetParameters.xml",
             "/storms/%252e%252e%252fcatalogue%252fgetParameters.xml",
             "/storms/tc.xml%00.png",
             "/storms/./tc.xml",
             "/tiles/earth/level0/0000/../../../catalogue/getParameters.xml",
             "/tiles/earth/%2e%2e/%2e%2e/catalogue/getParameters.xml",
             "/catalogue/getParameters.xml",
             "/etc/passwd",
             "//etc/passwd",
             "/pictures/../catalogue/getParameters.xml",
             "/pictures/radar/../../catalogue/getParameters.xml",
             "/pictures/radar/%2e%2e%2f%2e%2e%2fcatalogue%2fgetParameters.xml",
             "/pictures/../../../../../../etc/passwd",
             "/pictures/..%2f..%2f..%2f..%2f..%2fetc%2fpasswd",
             "/pictures/catalogue/getParameters.xml",
             "/pictures/radar/radar_de_0.png/../../../catalogue/getParameters.xml",
         }) {
        SCOPED_TRACE(target);
        const RawAnswer answer = rawGet(standin().port(), target);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body.find("root:"), std::string::npos);
        EXPECT_EQ(answer.body.find("<MapMenu>"), std::string::npos);
    }
}

TEST_F(StandinServiceTest, LinksOutOfTheDataFolderAreNotFollowed) {
    const fs::path dir = scratch("nubi_standin_links");
    fs::remove_all(dir);
    fs::create_directories(dir / "catalogue");
    fs::create_directories(dir / "storms");
    std::ofstream(dir / "outside.xml") << "<secret/>";
    fs::create_directories(dir / "set");
    fs::rename(dir / "catalogue", dir / "set" / "catalogue");
    fs::rename(dir / "storms", dir / "set" / "storms");
    fs::create_symlink(dir / "outside.xml", dir / "set" / "storms" / "away.xml");
    fs::create_symlink(dir, dir / "set" / "storms" / "up");
    std::ofstream(dir / "set" / "storms" / "home.xml") << "<home/>";
    testsupport::StandinProcess linked({}, (dir / "set").string());
    EXPECT_EQ(get(linked.url("/storms/home.xml")).response.body, "<home/>");
    EXPECT_EQ(get(linked.url("/storms/away.xml")).response.status, 404);
    EXPECT_EQ(rawGet(linked.port(), "/storms/up/outside.xml").status, 404);
    fs::remove_all(dir);
}

TEST_F(StandinServiceTest, BadRequestsGetAPlainReason) {
    struct Case {
        const char* target;
        int status;
        const char* reason;
    };
    for (const Case& c : std::vector<Case>{
             {"/MapService.php", 400, "missing parameter: method"},
             {"/MapService.php?method=getEverything", 400, "unknown method: getEverything"},
             {"/MapService.php?method=getDtgsForParameter", 400, "missing parameter: parameter"},
             {"/MapService.php?method=getDtgsForGribParameter&parameter=t", 400,
              "missing parameter: pressurelevel"},
             {"/MapService.php?method=getDtgsForGribParameter&parameter=t&pressurelevel=high", 400,
              "pressurelevel is not an integer: high"},
             {"/MapService.php?method=getDtgsForGribParameter&parameter=t&pressurelevel=925", 404,
              "not found"},
             {"/MapService.php?method=getDtgsForParameter&parameter=radar", 404, "not found"},
             {"/MapService.php?method=getDtgsForParameter&parameter=..%2Fgrib", 404, "not found"},
             {"/nothing/here", 404, "not found"},
         }) {
        SCOPED_TRACE(c.target);
        const auto result = get(standin().url(c.target));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.response.status, c.status);
        EXPECT_EQ(result.response.body.rfind(c.reason, 0), 0u) << result.response.body;
        EXPECT_EQ(result.response.header("content-type").rfind("text/plain", 0), 0u);
    }
    const auto post =
        platform::httpPostForm(standin().url("/MapService.php"), {{"method", "getParameters"}});
    ASSERT_TRUE(post.ok());
    EXPECT_EQ(post.response.status, 405);
}

TEST_F(StandinServiceTest, ProvokedServerErrorFailsTheCatalogueDownload) {
    provoke("//MapService.php?method=getGribParameters", "500");
    const auto result = get(standin().url("//MapService.php?method=getGribParameters"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response.status, 500);
    // Other targets are untouched.
    EXPECT_EQ(get(standin().url("//MapService.php?method=getParameters")).response.status, 200);

    // The catalogue service reads the error page as a feed and reports it as failed.
    Store store(standin().base(), scratch("nubi_standin_500").string());
    store.service->startMapParameterGribMenuDownload();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return !store.delegate->errors.empty(); }, 10));
    EXPECT_TRUE(store.delegate->gribMenus.empty());
}

// A list the service says it has not (404) or no longer has (410): the feed's reader reports
// that the service lacks it, with the status, while other lists answer.
TEST_F(StandinServiceTest, ProvokedNotFoundAndGoneListsAreLacking) {
    const std::string lists = "//MapService.php?method=getDtgsForGribParameter&parameter=";
    for (const auto& [kind, status] : {std::pair{"404", 404}, std::pair{"410", 410}}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(standin().clearFaults(), 200);
        provoke(lists + "msl&", kind);
        std::optional<platform::Error> error;
        const auto feed = production("msl", 0, &error);
        ASSERT_TRUE(error);
        EXPECT_TRUE(isFeedGoneError(*error)) << error->domain;
        EXPECT_EQ(error->code, status);
        EXPECT_FALSE(feed && feed->timestamps);
        EXPECT_TRUE(production("preca", 0) && production("preca", 0)->timestamps);
        const auto page = get(standin().url(lists + "msl&pressurelevel=0"));
        ASSERT_TRUE(page.ok());
        EXPECT_EQ(page.response.status, status);
    }
}

TEST_F(StandinServiceTest, ProvokedMalformedFeedIsAParseError) {
    provoke("//MapService.php?method=getDtgsForGribParameter&parameter=msl", "malformed");
    std::optional<platform::Error> error;
    const auto feed = production("msl", 0, &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, platform::kXMLParserErrorDomain);
    EXPECT_FALSE(feed && feed->timestamps);  // the lists come only with the document's end
    EXPECT_TRUE(production("preca", 0) && production("preca", 0)->timestamps);
}

// An empty answer is a success without a body, whatever the answer would have been; the
// catalogue service's store counts it as a failed load and keeps nothing of it.
TEST_F(StandinServiceTest, ProvokedEmptyAnswerHasNoBody) {
    const std::string target = "/tiles/earth/level0/0000/tile_0000.hvg";
    const auto whole = get(standin().url(target));
    ASSERT_EQ(whole.response.status, 200);
    ASSERT_FALSE(whole.response.body.empty());
    provoke("/tiles/", "empty");
    for (const std::string& t : {target, std::string("/tiles/nothing/here")}) {
        const auto result = get(standin().url(t));
        ASSERT_TRUE(result.ok()) << t;
        EXPECT_EQ(result.response.status, 200) << t;
        EXPECT_TRUE(result.response.body.empty()) << t;
    }

    Store store(standin().base(), scratch("nubi_standin_empty").string());
    ASSERT_TRUE(store.loadMenus());
    auto tile = std::make_shared<NGImageDescriptor>();
    tile->setName("tile_0");
    store.service->loadImageForImageDescriptor(tile, true);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !store.delegate->loaded.empty(); }, 10));
    EXPECT_EQ(tile->downloadFailedCount(), 1);
    EXPECT_FALSE(tile->hasResult());
    ASSERT_EQ(store.delegate->failed.size(), 1u);
    const auto file = store.service->filePathForImageDescriptor(*tile);
    ASSERT_TRUE(file);
    EXPECT_FALSE(fs::exists(*file));
}

TEST_F(StandinServiceTest, ProvokedCutOffLosesTheConnection) {
    provoke("/storms/", "cut");
    const auto result = get(standin().url("/storms/tc.xml"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, platform::kURLErrorDomain);
}

TEST_F(StandinServiceTest, ProvokedSlowAnswerTimesTheClientOut) {
    provoke("//MapService.php?method=getDtgsForGribParameter&parameter=t&", "slow:3", 1);
    std::optional<platform::Error> error;
    EXPECT_FALSE(production("t", 850, &error, 0.3));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::URLErrorTimedOut);
    // Only once: the next request is answered at once.
    EXPECT_TRUE(production("t", 850, nullptr, 2));
}

// A huge answer is the answer followed by blanks (512 MiB in all), a dripping one the answer
// itself, a byte at a time.
TEST_F(StandinServiceTest, ProvokedHugeAndDrippingAnswers) {
    const std::string target = "/storms/tc.xml";
    const std::string whole = get(standin().url(target)).response.body;
    ASSERT_GT(whole.size(), 1000u);
    provoke("/storms/", "huge", 1);
    expectTooLarge(standin().url(target), 8 << 20);

    provoke("/storms/", "drip:0.2", 1);
    platform::HttpOptions briefly;
    briefly.totalTimeoutSeconds = 1;
    const auto dripping = platform::httpGet(standin().url(target), briefly);
    ASSERT_FALSE(dripping.ok());
    EXPECT_EQ(dripping.error->code, platform::URLErrorTimedOut);
    provoke("/storms/", "drip:0", 1);
    EXPECT_EQ(get(standin().url(target)).response.body, whole) << "a byte at a time, all of it";
}

// An endless answer is the answer, then blanks in chunks with no length, until the client hangs
// up (here at its cap); a deep one an XML document nested 200,000 deep, which the parser refuses.
TEST_F(StandinServiceTest, ProvokedEndlessAndDeepAnswers) {
    const std::string target = "/storms/tc.xml";
    const std::string whole = get(standin().url(target)).response.body;
    ASSERT_GT(whole.size(), 1000u);
    provoke("/storms/", "endless", 2);
    // The cap counts the head too: read a little past 8 MiB of body.
    const RawAnswer raw = rawGet(standin().port(), target, (8 << 20) + (64 << 10));
    EXPECT_EQ(raw.status, 200);
    EXPECT_NE(raw.head.find("Transfer-Encoding: chunked"), std::string::npos) << raw.head;
    EXPECT_EQ(raw.head.find("Content-Length"), std::string::npos) << raw.head;
    EXPECT_NE(raw.body.find(whole), std::string::npos) << "the answer comes first";
    EXPECT_GE(raw.body.size(), size_t(8) << 20);
    expectTooLarge(standin().url(target), 16 << 20);

    provoke("/storms/", "deep", 1);
    const auto deep = get(standin().url(target));
    ASSERT_TRUE(deep.ok());
    EXPECT_EQ(deep.response.status, 200);
    EXPECT_EQ(deep.response.body.size(), 200000u * 7);
    platform::XmlParserDelegate reader;
    platform::XmlParser parser(reader);
    EXPECT_FALSE(parser.parse(deep.response.body));
    ASSERT_TRUE(parser.parserError());
    EXPECT_EQ(parser.parserError()->code, platform::kXMLParserInternalError);
    EXPECT_EQ(get(standin().url(target)).response.body, whole) << "once only";
}

TEST_F(StandinServiceTest, ControlRequestsRefuseUnknownFaults) {
    using Form = std::vector<std::pair<std::string, std::string>>;
    const Form forms[] = {{{"prefix", "/storms/"}},
                          {{"kind", "500"}},
                          {{"prefix", "/storms/"}, {"kind", "slower"}},
                          {{"prefix", "/storms/"}, {"kind", "slow:forever"}},
                          {{"prefix", "storms"}, {"kind", "500"}},
                          {{"prefix", "/storms/"}, {"kind", "500"}, {"times", "0"}}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.front().first + "=" + form.front().second);
        EXPECT_EQ(standin().control("/_standin/fault", form), 400);
    }
    EXPECT_EQ(get(standin().url("/storms/tc.xml")).response.status, 200);
}

// A fault switch is a POST that carries the token printed at start: a GET (which any web
// page can make the browser send) or a POST without the right token changes nothing.
TEST_F(StandinServiceTest, ControlRequestsNeedAPostWithTheToken) {
    const std::string target = "/_standin/fault?prefix=%2Fstorms%2F&kind=500";
    EXPECT_EQ(get(standin().url(target)).response.status, 405);
    EXPECT_EQ(get(standin().url("/_standin/clear")).response.status, 405);
    const auto post = [&](const platform::QueryItems& form) {
        return platform::httpPostForm(standin().url("/_standin/fault"), form).response.status;
    };
    EXPECT_EQ(post({{"prefix", "/storms/"}, {"kind", "500"}}), 403);
    EXPECT_EQ(post({{"prefix", "/storms/"}, {"kind", "500"}, {"token", "guess"}}), 403);
    EXPECT_EQ(post({{"prefix", "/storms/"}, {"kind", "500"}, {"token", ""}}), 403);
    EXPECT_EQ(get(standin().url("/storms/tc.xml")).response.status, 200);
    EXPECT_EQ(post({{"prefix", "/storms/"}, {"kind", "500"}, {"token", standin().token()}}), 200);
    EXPECT_EQ(get(standin().url("/storms/tc.xml")).response.status, 500);
    // Feeds are not posted to.
    EXPECT_EQ(platform::httpPostForm(standin().url("/storms/tc.xml"), {}).response.status, 405);
}

// A new model run without a restart: a control request moves the forecast start. The
// production feeds date their steps from it and count the files as written anew, the old run's
// time stamps name no file any more, and the new ones do. Counts it cannot take are refused and
// move nothing; without the token nothing moves either.
TEST_F(StandinServiceTest, AControlRequestMovesTheRun) {
    testsupport::StandinProcess service;
    const auto feed = [&] {
        auto f = production("t", 850, nullptr, 10, &service);
        EXPECT_TRUE(f && f->timestamps && f->mtimes && !f->mtimes->empty());
        return f;
    };
    const auto fileURL = [&](const ProductionTime& step) {
        return service.url("/grib/t/" + step.dtg.toString("yyyyMMdd_HHmm").toStdString() + "/850/" +
                           step.filename.value_or(""));
    };
    const auto before = feed();
    ASSERT_TRUE(before);
    const ProductionTime oldStep = before->mtimes->front();
    EXPECT_EQ(get(fileURL(oldStep)).response.status, 200);

    EXPECT_EQ(service.control("/_standin/run", {{"hours", "3"}}), 200);
    const auto after = feed();
    ASSERT_TRUE(after);
    ASSERT_EQ(after->timestamps->size(), before->timestamps->size());
    EXPECT_EQ(after->timestamps->front(), before->timestamps->front().addSecs(3 * 3600));
    const ProductionTime newStep = after->mtimes->front();
    EXPECT_EQ(newStep.filename, oldStep.filename);
    EXPECT_GE(newStep.mtime, oldStep.mtime);
    EXPECT_EQ(get(fileURL(oldStep)).response.status, 404);
    EXPECT_EQ(get(fileURL(newStep)).response.status, 200);

    using Form = std::vector<std::pair<std::string, std::string>>;
    for (const Form& form :
         {Form{}, Form{{"hours", "0"}}, Form{{"hours", ""}}, Form{{"hours", "3h"}},
          Form{{"hours", "9000"}}, Form{{"hours", "-9000"}}}) {
        SCOPED_TRACE(form.empty() ? "no hours" : form.front().second);
        EXPECT_EQ(service.control("/_standin/run", form), 400);
    }
    EXPECT_EQ(
        platform::httpPostForm(service.url("/_standin/run"), {{"hours", "1"}}).response.status,
        403);
    EXPECT_EQ(get(service.url("/_standin/run?hours=1")).response.status, 405);
    const auto unmoved = feed();
    ASSERT_TRUE(unmoved);
    EXPECT_EQ(unmoved->timestamps->front(), after->timestamps->front());
    // Back by as much: the first run's files again.
    EXPECT_EQ(service.control("/_standin/run", {{"hours", "-3"}}), 200);
    EXPECT_EQ(get(fileURL(oldStep)).response.status, 200);
}

// A long production feed, as a broken or hostile server sends one: the feed's own steps, then
// made-up ones an hour apart, naming files that are not there. 41,168 stay below 4 MiB.
TEST_F(StandinServiceTest, ProductionFeedsOfManyStepsOnRequest) {
    testsupport::StandinProcess longFeeds({"--production-steps", "41168"});
    for (const std::optional<int> level : {std::optional<int>(850), std::optional<int>()}) {
        SCOPED_TRACE(level ? "data product" : "tile product");
        const std::string id = level ? "t" : "clouds";
        std::optional<platform::Error> error;
        const auto feed = production(id, level, &error, 30, &longFeeds);
        ASSERT_TRUE(feed && feed->timestamps && feed->mtimes) << (error ? error->description : "");
        ASSERT_EQ(feed->timestamps->size(), 41168u);
        ASSERT_EQ(feed->mtimes->size(), 41168u);
        for (size_t i = 9; i < feed->timestamps->size(); ++i)
            ASSERT_EQ((*feed->timestamps)[i - 1].secsTo((*feed->timestamps)[i]), 3600) << i;
        EXPECT_EQ(feed->mtimes->back().filename.has_value(), level.has_value());
        if (level) {
            EXPECT_EQ((*feed->mtimes)[0].filename, "t_850_000.png");
            const auto last = get(longFeeds.url(
                "/grib/t/" + feed->mtimes->back().dtg.toString("yyyyMMdd_HHmm").toStdString() +
                "/850/" + *feed->mtimes->back().filename));
            EXPECT_EQ(last.response.status, 404);
        }
    }
    EXPECT_EQ(production("t", 850)->timestamps->size(), 9u);  // without the option
}

// A data catalogue naming a hundred thousand levels of the temperature, as a broken or hostile
// one might: its own four first, then made-up pressure levels, whose time-step lists the service
// does not have (404). The other products follow as in the sample.
TEST_F(StandinServiceTest, ADataCatalogueOfManyTemperatureLevelsOnRequest) {
    testsupport::StandinProcess manyLevels({"--many-levels", "100000"});
    const auto answer =
        get(manyLevels.url("//MapService.php?method=getGribParameters&version=1.3"), 30);
    ASSERT_EQ(answer.response.status, 200);
    const std::string& text = answer.response.body;
    EXPECT_LT(text.size(), kMaxFeedBytes);
    const size_t t = text.find("<MapParameterDescriptor id=\"t\"");
    const size_t end = text.find("</PressureLevels>", t);
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> levels;
    for (size_t at = text.find("<Level>", t); at < end; at = text.find("<Level>", at + 1))
        levels.push_back(text.substr(at + 7, text.find('<', at + 7) - at - 7));
    ASSERT_EQ(levels.size(), 100000u);
    const std::vector<std::string> first = {"2", "850", "500", "300", "1000", "999"};
    EXPECT_EQ(std::vector<std::string>(levels.begin(), levels.begin() + 6), first);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), "850"), 1);
    // Every product of the sample is still named after the temperature.
    for (const char* id : {"u", "v", "msl", "preca", "cloudsimc", "tc"})
        EXPECT_NE(text.find("id=\"" + std::string(id) + "\"", end), std::string::npos) << id;

    std::optional<platform::Error> error;
    const auto own = production("t", 850, &error, 10, &manyLevels);
    EXPECT_TRUE(own && own->parameter && !error) << (error ? error->description : "");
    const auto madeUp = production("t", 999, &error, 10, &manyLevels);
    EXPECT_FALSE(madeUp && madeUp->parameter);
    ASSERT_TRUE(error);
    EXPECT_TRUE(isFeedGoneError(*error)) << error->domain;
    EXPECT_EQ(error->code, 404);
    // Without the option the temperature names its own levels.
    const auto plain = get(standin().url("//MapService.php?method=getGribParameters"));
    EXPECT_EQ(plain.response.body.find("<Level>1000</Level>"), std::string::npos);
}

TEST_F(StandinServiceTest, FaultsFromTheCommandLineAndOneLogLinePerRequest) {
    testsupport::StandinProcess faulty(
        {"--fault", "/MapService.php?method=getParameters=500", "--fault", "/storms/=malformed"});
    EXPECT_EQ(get(faulty.url("/MapService.php?method=getParameters")).response.status, 500);
    EXPECT_EQ(get(faulty.url("/MapService.php?method=getGribParameters")).response.status, 200);
    const auto storm = get(faulty.url("/storms/tc.xml"));
    EXPECT_EQ(storm.response.status, 200);
    EXPECT_NE(storm.response.body.find("<tropicalstorms>"), std::string::npos);
    EXPECT_EQ(storm.response.body.find("</tropicalstorms>"), std::string::npos);
    EXPECT_EQ(get(faulty.url("/nothing")).response.status, 404);

    // Each line is written after its answer, by the thread that answered: not necessarily in
    // the order of the requests. The deadline only guards against a hang.
    for (const char* line : {"GET /MapService.php?method=getParameters 500 ",
                             "GET /MapService.php?method=getGribParameters 200 ",
                             "GET /storms/tc.xml 200 ", "GET /nothing 404 "})
        EXPECT_TRUE(faulty.waitForLog(line, 1, 0, 120)) << line << " in\n" << faulty.log();
    EXPECT_NE(faulty.log().find("ms\n"), std::string::npos);  // each line ends with its time
}

}  // namespace
