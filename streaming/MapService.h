#pragma once
// Client of the map-product catalogue service: downloads the map menu and the GRIB menu,
// keeps each in a class-wide cache mirrored to a keyed-archive file and reused for a day,
// answers product lookups, and holds the tile-grid maths of the products.
//
// A MapService lives in a shared pointer: its queued operations and main-queue reports keep
// it alive until they have run. Every delegate report arrives on the main queue.
#include <QDateTime>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/HVServiceDelegate.h"
#include "streaming/BoundingRect.h"
#include "streaming/MapGribMenuFeedParser.h"
#include "streaming/MapGroupDescriptor.h"
#include "streaming/MapMenuFeedParser.h"
#include "streaming/MapParameterDescriptor.h"
#include "streaming/MapServiceDelegate.h"

namespace platform {
class OperationQueue;
}

namespace streaming {

inline constexpr double kMenuCacheLifetimeSeconds = 86400;
inline constexpr double kMenuCacheStaleLimitSeconds = 432000;  // five days

// One catalogue cache: when it was downloaded and what. The mutex guards both fields.
struct MenuCache {
    std::mutex mutex;
    QDateTime insertdtg;  // null when never downloaded
    std::optional<MapMenu> content;

    bool isEmpty() const { return !insertdtg.isValid() && !content; }
    // Downloaded within `seconds` before now; call with the mutex held.
    bool isFresh(double seconds = kMenuCacheLifetimeSeconds) const;
};

struct GeoPoint {
    float x = 0, y = 0;
    bool operator==(const GeoPoint&) const = default;
};

class MapService : public model::ServiceClient,
                   public MapParserDelegate,
                   public MapGribParserDelegate,
                   public std::enable_shared_from_this<MapService> {
public:
    using MenuCompletionHandler = std::function<void(std::optional<MapMenu>)>;

    MapService();
    ~MapService() override;
    MapService(const MapService&) = delete;
    MapService& operator=(const MapService&) = delete;

    std::weak_ptr<MapServiceDelegate> serviceDelegate() const;
    void setServiceDelegate(std::weak_ptr<MapServiceDelegate> delegate);

    platform::OperationQueue& imageQueueMap() { return *imageQueueMap_; }
    platform::OperationQueue& imageQueueOverlay() { return *imageQueueOverlay_; }
    platform::OperationQueue& productionLoadingQueue() { return *productionLoadingQueue_; }
    platform::OperationQueue& menuLoadingQueue() { return *menuLoadingQueue_; }
    platform::OperationQueue& menuGribLoadingQueue() { return *menuGribLoadingQueue_; }

    // Seconds a feed request may go without progress (20 by default).
    double feedTimeoutInterval() const { return feedTimeout_; }
    void setFeedTimeoutInterval(double seconds) { feedTimeout_ = seconds; }

    // The class-wide caches; an empty one is first reloaded from its file.
    MenuCache& mapParameterMenuCache();
    MenuCache& mapGribParameterMenuCache();
    // The class-wide configurations; the map one is reloaded from its file when missing.
    FeedConfig config();
    FeedConfig gribConfig();

    // Serves the menu from a fresh cache or queues its download; a request while one is
    // queued or running is dropped (the running one will report).
    void startMapParameterMenuDownload();
    void startMapParameterGribMenuDownload();
    void startMapParameterMenuDownloadWithCompletionHandler(MenuCompletionHandler handler);
    void startMapParameterGribMenuDownloadWithCompletionHandler(MenuCompletionHandler handler);

    // The feed URLs, built from the delegate's answers (asks the delegate).
    std::string mapMenuURL();
    std::string gribMenuURL();

    // Parser reports.
    void parserDidFinishDownloadWithResult(MapMenuFeedParser& parser,
                                           const MapMenu& result) override;
    void parserDidFinishDownloadWithResult(MapGribMenuFeedParser& parser,
                                           const MapMenu& result) override;
    void parserDidFailWithError(MapMenuFeedParser& parser,
                                const std::optional<platform::Error>& error) override;
    void parserDidFailWithError(MapGribMenuFeedParser& parser,
                                const std::optional<platform::Error>& error) override;

    // Product lookup in the cached menus; a stale or missing menu gives nothing and starts
    // its download.
    std::shared_ptr<MapParameterDescriptor> parameterDescriptorForParameterID(
        const std::string& parameterID);
    std::shared_ptr<MapParameterDescriptor> parameterGribDescriptorForParameterID(
        const std::string& parameterID);

    // Catalogue lists.
    static std::vector<std::shared_ptr<MapParameterDescriptor>> ungroupParameterList(
        const MapMenu& list);
    static MapMenu groupArrayForParameterInArray(const MapMenuItemPtr& parameter,
                                                 const MapMenu& array);
    static MapMenu groupArrayForParameterInArrayParent(const MapMenuItemPtr& parameter,
                                                       const MapMenu& array,
                                                       const MapMenuItemPtr& parent);
    static std::vector<std::shared_ptr<MapGroupDescriptor>> filterParameterList(
        const MapMenu& list, long long groupType);

    // Area selection over products' coverage.
    using ProductList = std::vector<std::shared_ptr<MapParameterDescriptor>>;
    static std::shared_ptr<MapParameterDescriptor> descriptorWithSmallerArea(
        const ProductList& list);
    static long descriptorIntersection(const MapParameterDescriptor& product, const GeoRect& rect);
    static std::shared_ptr<MapParameterDescriptor> descriptorWithLargestIntersection(
        const ProductList& list, const GeoRect& rect);
    static std::shared_ptr<MapParameterDescriptor> testFit(const ProductList& list,
                                                           const GeoRect& rect);
    static ProductList filterDoubleParamsFromArrayRectWithPrefix(const ProductList& list,
                                                                 const GeoRect& rect,
                                                                 const std::string& prefix);
    static ProductList filterDoubleParamsFromArrayRect(const ProductList& list,
                                                       const GeoRect& rect);

    // Whether the product has a tile at this address.
    static bool isTileValidAtRow(std::int32_t row, std::int32_t col,
                                 const MapParameterDescriptor& product, std::int32_t zoom);

    // The equirectangular tile grid: 2^z rows and 2^(z+1) columns of 512-pixel tiles,
    // row 0 at the north edge, column 0 at longitude -180. Nothing is clamped to the grid.
    static std::int32_t columnForLongitude(float longitude, unsigned zoom);
    static std::int32_t rowForLatitude(float latitude, unsigned zoom);
    static double xForLongitude(float longitude, unsigned zoom);
    static double yForLatitude(float latitude, unsigned zoom);
    static double longitudeForX(float x, float zoom);
    static double latitudeForY(float y, float zoom);
    static float degPerTileInZoom(unsigned zoom);
    static GeoPoint calculateScaledPosition(GeoPoint position, unsigned zoom);

    // The disk cache root (Caches, then the application's name), and its background tiles.
    std::string getRootDirectory();
    // Removes the background tiles; true when they are gone.
    bool clearBackground();
    static bool createCacheDirIfNeccessary(const std::string& path);

private:
    enum class Menu { Map, Grib };

    MenuCache& menuCache(Menu menu);
    void startMenuDownload(Menu menu);
    void startMapMenuDownloadWithHandler(MenuCompletionHandler handler);
    void startGribMenuDownloadWithHandler(MenuCompletionHandler handler);
    std::shared_ptr<MapParameterDescriptor> lookup(Menu menu, const std::string& parameterID);
    std::string feedURL(const std::string& method, bool withLanguage);

    // Store a downloaded menu: configuration (with the background-tile check) and cache.
    void storeMapConfig(const FeedConfig& config);
    void storeGribConfig(const FeedConfig& config);
    void storeMenu(Menu menu, const MapMenu& result);
    void reportFailure(const std::optional<platform::Error>& error);

    void addOperation(platform::OperationQueue& queue, std::function<void(MapService&)> work);
    // Runs `call` with the delegate on the main queue; the delegate is read when it runs.
    void onMain(std::function<void(MapServiceDelegate&, MapService&)> call);

    std::unique_ptr<platform::OperationQueue> imageQueueMap_, imageQueueOverlay_,
        productionLoadingQueue_, menuLoadingQueue_, menuGribLoadingQueue_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<MapServiceDelegate> serviceDelegate_;
    // A menu download is under way from its queuing until its parser has reported to this
    // service, so a request made in answer to that report is never taken for a duplicate.
    bool beginMenuDownload(Menu menu);
    void endMenuDownload(Menu menu);
    std::atomic<bool> mapMenuInFlight_{false}, gribMenuInFlight_{false};
    std::mutex rootDirMutex_;
    std::string rootDir_;
    std::atomic<double> feedTimeout_{kDefaultFeedTimeoutSeconds};
};

}  // namespace streaming
