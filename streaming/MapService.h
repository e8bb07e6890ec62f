#pragma once
// Client of the map-product catalogue service: downloads the map menu and the GRIB menu,
// keeps each in a class-wide cache mirrored to a keyed-archive file and reused for a day,
// answers product lookups, and holds the tile-grid maths of the products.
//
// A MapService lives in a shared pointer: its queued operations and main-queue reports keep
// it alive until they have run. Every delegate report arrives on the main queue.
#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QVariantList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/HVServiceDelegate.h"
#include "streaming/BoundingRect.h"
#include "streaming/ImageDownloadData.h"
#include "streaming/MapGribMenuFeedParser.h"
#include "streaming/MapGroupDescriptor.h"
#include "streaming/MapMenuFeedParser.h"
#include "streaming/MapParameterDescriptor.h"
#include "streaming/MapServiceDelegate.h"
#include "streaming/ProductionFeedParser.h"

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
                   public ProductionParserDelegate,
                   public std::enable_shared_from_this<MapService> {
public:
    using MenuCompletionHandler = std::function<void(std::optional<MapMenu>)>;
    enum class Menu { Map, Grib };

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

    // How long and how large a tile, a data file or a feed may be, in all: an endless or
    // dripping answer fails instead of holding memory or a queue slot for ever. The largest
    // real answers are well below these (a 512-pixel tile, a cloud container of every level).
    struct DownloadLimits {
        std::size_t maxTileBytes = std::size_t(8) << 20;
        std::size_t maxDataFileBytes = std::size_t(32) << 20;
        double tileSeconds = 60;
        double dataFileSeconds = 120;
        double feedSeconds = kDefaultFeedDeadlineSeconds;
    };
    DownloadLimits downloadLimits() const;
    void setDownloadLimits(const DownloadLimits& limits);
    // The pause before a load of a shown map that hears nothing may be asked again, on the
    // evidence platform::AskAgainRule names (the pause after a failed load): a connection
    // opened while the server hung may stay silent after it answers again, until the idle
    // timeout.
    static constexpr double kAskAgainSeconds = 10;

    // The class-wide caches; an empty one is first reloaded from its file.
    MenuCache& mapParameterMenuCache();
    MenuCache& mapGribParameterMenuCache();
    // The class-wide configurations; the map one is reloaded from its file when missing.
    FeedConfig config();
    FeedConfig gribConfig();

    // Serves the menu from a fresh cache or queues its download; a request while one is
    // queued or running is dropped (the running one will report). The requests that the
    // weather-data service makes are virtual, so that its tests can answer them themselves.
    virtual void startMapParameterMenuDownload();
    virtual void startMapParameterGribMenuDownload();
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

    // MARK: production time stamps
    //
    // Each product's production feed (by parameter id; GRIB products by id and pressure level)
    // is kept in a class-wide cache mirrored to the delegate's property-list file. Image
    // products are served for 6 minutes; GRIB products for 5 days and downloaded anew after
    // 6 minutes. A key is fetched once at a time, whichever service asks (every globe has its
    // own): a request for a key being fetched asks again when that fetch ends, so that every
    // service hears the answer. Any feed failure frees every key.

    struct ProductionCacheEntry {
        QDateTime insertdtg;
        ProductionFeedResult content;
    };
    struct ProductionCache {
        std::mutex mutex;
        std::map<std::string, ProductionCacheEntry> entries;
    };
    using ProductionCompletionHandler = std::function<void(
        std::optional<std::vector<ProductionTime>>, std::optional<platform::Error>)>;

    // The class-wide cache; an empty one is first reloaded from its file. A file that gives no
    // answer (damaged, refused as too large or too deep, of no known form) is read once: the
    // cache then starts empty, as without a file, until the file is another or the cache is
    // emptied.
    ProductionCache& mapParameterProductionCache();
    // How many times the cache file was read since the program started.
    static size_t productionCacheFileReads();
    // Keys whose feed is queued or being fetched.
    static std::set<std::string> productionDownloadsInProgress();

    virtual void startMapParameterProductionFeedDownload(const std::string& parameterID,
                                                         bool forceDownload = false);
    virtual void startMapGribParameterProductionFeedDownload(const std::string& parameterID,
                                                             std::int32_t pressureLevel,
                                                             bool forceDownload);
    // The file list of an entry younger than 6 minutes, else nothing.
    std::optional<std::vector<ProductionTime>> fetchMapParameterProductionFromCacheForParameter(
        const std::string& parameterID);
    // Throws HVMapDownloadAlreadyInProgressException when the id is still being fetched after
    // the running feeds ended.
    void startMapParameterProductionFeedDownloadWithCompletionHandler(
        const std::string& parameterID, ProductionCompletionHandler handler);

    std::string productionFeedURL(const std::string& parameterID);
    std::string gribProductionFeedURL(const std::string& parameterID, std::int32_t pressureLevel);

    // The time steps of a feed result, sorted, at most the 40 latest; and for every time step
    // (all of them) the first file record of an equal date.
    static std::vector<QDateTime> productionTimeStampList(const ProductionFeedResult& result);
    static std::vector<ProductionTime> productionFileList(const ProductionFeedResult& result);

    // A feed may list as many steps as 4 MiB hold (some 41,000), and the cache holds an answer
    // for every product and level; what the app uses of a list are its ends: the earliest files
    // of a data product's level, the latest of an image product, the latest time stamps. So an
    // answer is kept with the steps of its kProductionStepsKeptAtEachEnd earliest and latest
    // time stamps and files (at most 4 times as many stamps and 2 times as many records), and
    // the cache keeps the kMaxProductionEntries answers stored last (more than a catalogue has
    // levels): the lists of a long feed cost what a real one's do, in memory, on the main thread
    // and in the cache file. The fullest cache is some 8 MB, and its file half the objects that
    // a property list may hold to be read.
    static constexpr size_t kProductionStepsKeptAtEachEnd = 200;
    static constexpr size_t kMaxProductionEntries = 256;
    // The result with the steps that are kept: its time-stamp list is the result's, and its file
    // list the first and last kProductionStepsKeptAtEachEnd entries of the result's.
    static ProductionFeedResult keptProductionSteps(const ProductionFeedResult& result);
    // The cache file is written on a worker, once what the cache holds changed (or an hour
    // after it was last written, so that its dates stay near the truth); this waits until it
    // holds every answer stored so far.
    static void waitUntilProductionCacheFileWritten();

    void parserDidFinishDownloadWithResult(ProductionFeedParser& parser,
                                           const ProductionFeedResult& result) override;
    void parserDidFailWithError(ProductionFeedParser& parser,
                                const std::optional<platform::Error>& error) override;
    // A data product's feed asked under `key` failed (`received`: an answer came that is no
    // feed): told to the delegate with that key, after every production key is freed as with
    // any failed feed.
    void gribProductionFeedFailed(const std::string& key,
                                  const std::optional<platform::Error>& error,
                                  bool received = false);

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

    // The app's bundle identifier: the application's name ("nubiglobe" when it has none).
    static std::string bundleIdentifier();
    // Empties the class-wide menus, configurations and production time stamps (not their
    // files): they are reloaded from the files or downloaded anew.
    static void emptyClassWideCaches();
    // Drops one cached menu (with the map menu its configuration) from memory and from its
    // files, so that the next request downloads it; what the delegate already has stays.
    void forgetMenu(Menu menu);
    // Whether a menu may be kept: it names a product with an address, and every address in
    // it (the products' base addresses, the background tiles' address and extension of the
    // configuration) is one a request can be made to.
    static bool isUsableMenu(const MapMenu& menu, const FeedConfig* config);
    // The background tiles' address and extension are usable.
    static bool isUsableConfig(const FeedConfig& config);
    // Whether a catalogue address is an http or https URL with a host, of a sane length.
    static bool isUsableURL(const std::string& url);

    // The disk cache root (Caches, then the bundle identifier), and its background tiles.
    std::string getRootDirectory();
    // Removes the background tiles; true when they are gone.
    bool clearBackground();
    static bool createCacheDirIfNeccessary(const std::string& path);

    // MARK: tile and data-file store
    //
    // Every tile and data file is served from the disk cache under the root or downloaded on a
    // tile queue (background tiles on imageQueueMap, product tiles and data files on
    // imageQueueOverlay), stored and reported on the main queue in this order:
    // downloadStarted, didFailLoad (on failure), downloadComplete, didLoadImage. A load that
    // ends without bytes always carries a grown failure count, so a requester polling the
    // descriptor sees its end. Names from the server (product, file and cache names) that could
    // leave the cache root or change a URL's path are refused as failures.

    // Serves the descriptor from the disk cache or the network. With `async` off the disk is
    // looked at first on the calling thread: a hit ends there without any report.
    virtual void loadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& descriptor,
                                             bool async);
    // Disk, then the network, on the calling thread; the image or a null image.
    QImage syncLoadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& descriptor,
                                           bool decompress);
    // Fills `image` and `imageData` from the cache, applying the expiry rules. A file that is
    // not what the descriptor asks for (see NGImageDescriptor::Content) is removed.
    void loadImageFromDisk(NGImageDescriptor& descriptor, bool decompress);
    // Removes the descriptor's file from the cache (a file whose data did not convert).
    void removeImageFromDisk(const NGImageDescriptor& descriptor);
    void saveImageToDisk(const std::vector<std::uint8_t>& data,
                         const NGImageDescriptor& descriptor);
    // Downloads the descriptor's file (40 s without progress, a longer answer or one longer
    // than its kind's deadline fails it) and stores it. A request for a file that is being
    // downloaded waits for that download and then reads the file it stored.
    void downloadImage(const std::shared_ptr<NGImageDescriptor>& descriptor, bool decompress);
    // The largest answer and the longest time that a download of this descriptor may take.
    std::size_t maxBodyBytesForImageDescriptor(const NGImageDescriptor& descriptor) const;
    double totalTimeoutForImageDescriptor(const NGImageDescriptor& descriptor) const;
    // Creates the folder with its parents and writes folder/name through a temporary file
    // renamed into place: a failed write leaves the old file or none, never part of one.
    static bool writeData(const std::vector<std::uint8_t>& data, const std::string& folder,
                          const std::string& name);
    // Whether the bytes (and the image decoded from them) are what the descriptor asks for.
    static bool isAcceptableContent(const NGImageDescriptor& descriptor, const QImage& image,
                                    const std::vector<std::uint8_t>& bytes);
    // The composed-image folder: Caches, then "img".
    static std::string getCacheDirectory();
    static std::optional<std::vector<std::uint8_t>> dataImmediateLoadWithContentsOfFile(
        const std::string& path);
    static QImage imageImmediateLoadWithContentsOfFile(const std::string& path, bool decompress);
    static QImage imageImmediateLoadWithData(const std::vector<std::uint8_t>& data,
                                             bool decompress);
    static QImage imagePreLoad(QImage image) { return image; }
    bool hasPendingDownloads();
    void cancelAllPendingDownloads();
    // Ends the tile loading for good, before the application object goes (the image decoders
    // need it): queued tiles are dropped, running downloads are cut short, and it returns once
    // no tile is being loaded. Main thread.
    void stopLoadingTiles();
    // Bytes of every tile and file response since the process started.
    static std::uint64_t downloadedBytesCount();
    // Removes product time steps older than two days and the composed images; background tiles
    // stay. `backgroundTimeRemaining`, when given, is asked after each removal: under 30 s the
    // current product folder is left for the next one.
    void clearCache(const std::function<double()>& backgroundTimeRemaining = {});

    // The RGB image of a container of 4 to 6 entries whose first four hold the grey planes.
    static QImage createImageFromHVG(const std::vector<std::uint8_t>& data);
    static ImageData createImageDataFromImage(const QImage& image, bool loadAsGrayscale);

    // Where the descriptor's file lies in the cache; nothing when the root is unknown or a
    // name would lead out of it.
    std::optional<std::string> filePathForImageDescriptor(const NGImageDescriptor& descriptor);
    // The product's time-step folder; nothing as above.
    std::optional<std::string> timeStepFolderForImageDescriptor(
        const NGImageDescriptor& descriptor);
    // The download URL of the descriptor; nothing for a product the catalogue does not know or
    // a server file name that would change the URL's path.
    std::optional<std::string> urlForImageDescriptor(const NGImageDescriptor& descriptor);
    // Whether a name from outside may be one folder or file name: not empty, not "." or "..",
    // without "/", "\\", NUL or other control characters.
    static bool isSafePathComponent(const std::string& name);
    // The stable text of a time stamp in cache paths ("2013-08-08 12:00:00 +0000").
    static std::string pathTextForDate(const QDateTime& date);

    // MARK: region images
    //
    // A flat picture of a region (x the western longitude, y the northern latitude, extending
    // width degrees east and height degrees south) for one product and time step, composed
    // from the product's tiles at its highest zoom level and cached as a PNG file in the
    // composed-image folder. The tiles are loaded synchronously: the call blocks until they
    // are there. Missing tiles become filled squares; only tiles that reach the picture are
    // loaded.

    // `size` in points times `screenScale` gives the picture in pixels; the region is first
    // widened to the picture's aspect ratio, about its centre. `locations` (location
    // dictionaries with "longitude" and "latitude" as numbers or texts) are marked as red
    // dots. Products whose `transparent` reads true are laid over the background map.
    QImage imageForParameterDtgInRegionSizeScreenScaleLocations(
        const MapParameterDescriptor& product, const QDateTime& dtg, const GeoRect& region,
        QSizeF size, float screenScale, const QVariantList* locations);
    QImage imageForParameterDtgInRegionSize(const MapParameterDescriptor& product,
                                            const QDateTime& dtg, const GeoRect& region,
                                            QSizeF size);
    // The product's tiles alone over black, without aspect fit, background or locations.
    QImage overlayImageForParameter(const MapParameterDescriptor& product, const QDateTime& dtg,
                                    const GeoRect& region, QSizeF size, float screenScale);
    // One 512-pixel tile: the background map with the encoded overlay over it, stored as JPEG
    // for the request, which also gets the decoded image. Answers the JPEG bytes.
    std::vector<std::uint8_t> composeImageForDescriptor(
        const std::shared_ptr<NGImageDescriptor>& descriptor,
        const std::vector<std::uint8_t>& overlay);
    // Whether a picture of a region starting at this corner was composed in the last 10 minutes.
    static bool haveCacheForArea(const GeoRect& region);

private:
    // `gribProduct`: the id and level a GRIB product's feed was asked for.
    void queueProductionDownload(
        const std::string& key, const std::string& url, bool freeKeyAtEnd,
        std::optional<std::pair<std::string, std::int32_t>> gribProduct = std::nullopt);
    // The answer of a feed asked under `key`, read on the production queue: stored and reported
    // there, the main thread hears only its lists.
    void productionFeedAnswered(
        const std::string& key,
        const std::optional<std::pair<std::string, std::int32_t>>& gribProduct,
        std::optional<ProductionFeedResult> result, const std::optional<platform::Error>& error);
    // Stores a feed's answer under its "parameter" and reports its lists; any thread.
    void finishProductionFeed(const ProductionFeedResult& result);
    // Stores the kept steps of an answer under its "parameter" and has the cache file written
    // when that changed; any thread. Answers what was stored.
    ProductionFeedResult storeProductionResult(const ProductionFeedResult& result);
    // Runs `call` with the delegate at once on the main thread, else on the main queue.
    void deliver(std::function<void(MapServiceDelegate&, MapService&)> call);
    static void clearProductionDownloadsInProgress();
    static void emptyProductionCache();

    void addTileOperation(const std::shared_ptr<NGImageDescriptor>& descriptor);
    void failLoad(const std::shared_ptr<NGImageDescriptor>& descriptor, bool report);
    // The creation date of a time-step folder, read once from the file system.
    QDateTime folderCreationDate(const std::string& folder);

    MenuCache& menuCache(Menu menu);
    void startMenuDownload(Menu menu);
    void startMapMenuDownloadWithHandler(MenuCompletionHandler handler);
    void startGribMenuDownloadWithHandler(MenuCompletionHandler handler);
    std::shared_ptr<MapParameterDescriptor> lookup(Menu menu, const std::string& parameterID);
    // The feed URL with `items` (escaped) right after the method, then product id and version.
    std::string feedURL(const std::string& method, bool withLanguage,
                        const std::vector<std::pair<std::string, std::string>>& items = {});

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
    std::atomic<bool> tilesStopped_{false};
    mutable std::mutex delegateMutex_;
    std::weak_ptr<MapServiceDelegate> serviceDelegate_;
    // A menu download is under way from its queuing until its parser has reported to this
    // service, so a request made in answer to that report is never taken for a duplicate.
    bool beginMenuDownload(Menu menu);
    void endMenuDownload(Menu menu);
    std::atomic<bool> mapMenuInFlight_{false}, gribMenuInFlight_{false};
    // The class-wide caches' generation when this service last began each menu's download;
    // its answer is stored only while the caches are still of that generation.
    bool isCurrentGeneration(Menu menu) const;
    std::atomic<std::uint64_t> mapGeneration_{0}, gribGeneration_{0};
    std::mutex rootDirMutex_;
    std::string rootDir_;
    std::atomic<double> feedTimeout_{kDefaultFeedTimeoutSeconds};
    mutable std::mutex limitsMutex_;
    DownloadLimits limits_;
};

}  // namespace streaming
