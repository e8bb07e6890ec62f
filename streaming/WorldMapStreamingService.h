#pragma once
// The per-frame link between the globe's engines and the download side. Every update step it
// lets its weather-data service keep the catalogue connection alive, asks the weather-layer
// engine and the world map which maps and tiles they still lack and turns each into a request
// (while fewer than three queued requests hold a place: a load that hangs gives its place up,
// and a map of the shown time and height counts only the places of such maps),
// starts the background conversion of every request whose bytes have arrived, and hands every
// converted request to the engine input of its type.
//
// The conversion side turns downloaded or bundled bytes into the decoded rasters of a request
// on the global queue; base-map and overlay tiles become textures on a context that shares the
// main one's objects. Also the conversion tables between the request, parameter, slot, facade
// and container numbering schemes.
//
// Everything but the conversion runs on the main thread, with the GL context current.
#include <QDateTime>
#include <QImage>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/WorldMapStreaming.h"
#include "streaming/ImageDownloadData.h"
#include "streaming/TextureUploader.h"
#include "streaming/WorldMapDataService.h"
#include "streaming/WorldMapMercatorService.h"

namespace streaming {

class WorldMapStreamingService : public WorldMapStreaming {
public:
    // `concurrentContext` makes the tile textures; without one, tiles keep texture 0 (their
    // pixels still arrive), which is how tests without GL run. Without a data service, one
    // with its own catalogue client is made (it asks nothing until the first update step).
    explicit WorldMapStreamingService(std::shared_ptr<TextureUploader> concurrentContext = nullptr,
                                      std::shared_ptr<WorldMapDataService> dataService = nullptr);
    ~WorldMapStreamingService() override;
    WorldMapStreamingService(const WorldMapStreamingService&) = delete;
    WorldMapStreamingService& operator=(const WorldMapStreamingService&) = delete;

    // The driver of the globe: its upload context shares the objects of the GL context current
    // on the calling thread; `clock` (seconds since 1970) replaces the system clock.
    static std::unique_ptr<WorldMapStreamingService> create(WorldMapDataService::Clock clock = {});

    std::shared_ptr<TextureUploader> concurrentContext() const { return concurrentContext_; }
    const std::shared_ptr<WorldMapDataService>& worldMapDataService();
    // The request queue, oldest first.
    const std::vector<std::shared_ptr<ImageDownloadData>>& textureMapsToLoad() const {
        return textureMapsToLoad_;
    }
    int32_t maxNumConcurrentTextureLoads() const { return maxNumConcurrentTextureLoads_; }
    // Nothing by default. When set, the world map gets three levels more than the catalogue
    // has, and their base-map tiles come from this service.
    static constexpr int32_t kMercatorExtraLevels = 3;
    const std::shared_ptr<WorldMapMercatorService>& worldMapMercatorService() const {
        return worldMapMercatorService_;
    }
    void setWorldMapMercatorService(std::shared_ptr<WorldMapMercatorService> service) {
        worldMapMercatorService_ = std::move(service);
    }

    // MARK: per-frame step

    // Either engine may be null.
    void updateStreamingForWorldMap(_WorldMapGL* worldMap, _JetStreamGL* jetStream) override;
    // Queues the request unless an equal one is queued; false only for a map-engine tile whose
    // load order could not be made (the caller closes that tile).
    bool startDownload(std::shared_ptr<ImageDownloadData> request);
    // The catalogue's counts, and the indices of the 850, 500 and 300 hPa levels.
    void updateDataParameters();
    // The number of maps handed to the engine.
    int32_t ApplyCloudSimData(ImageDownloadData& request, _JetStreamGL* jetStream);
    // Queued map-engine tiles are dropped at their hand-over instead of reaching the world map.
    void discardMapEngenDataLoadRequests();

    // A load open this long without an answer no longer holds one of the queue's places, so
    // that a slow map never keeps the others from being asked. It stays queued: it is not
    // asked for twice, and what it brings late is handed over.
    static constexpr double kStalledLoadSeconds = 2;
    // The most loads open at once, stalled ones included, for any map but a shown one.
    static constexpr int32_t kMaxOpenLoads = 12;
    // The most loads open at once while loads of maps no longer shown hold places: a shown map
    // is asked for beside them, and they go on loading (what they bring is handed over), so
    // that what the user passes over is asked once and scrubbing back finds it on its way. The
    // data service's loader of data files runs as many at once, so that each starts at once.
    static constexpr int32_t kMaxOpenLoadsForShown = 2 * kMaxOpenLoads;

    // MARK: facade queries

    // Loading while each map the shown layers lack is on its way (queued) or can be loaded
    // (it is asked for as soon as the driver's own limits let it); Missing once one has no
    // file in the service's lists or waits out the pause after a failed load, and while the
    // catalogue's request has failed.
    WeatherDataState stateOfMissingWeatherData(_JetStreamGL* jetStream) override;
    bool isConnectionLost() override;
    bool hasConnectionIssues() override;
    bool isCatalogueRefused() override { return data().isCatalogueRefused(); }
    bool needConnectionUpdate() override;
    int GetNumTimeIndicesForDataType(int dataType) override;
    double GetDateAtFloatingTimeIndex(double timeIndex, int dataType) override;
    double GetHeightInMAtFloatingHeightLevelIndex(double heightLevelIndex) override;
    double GetPressureInhPaAtFloatingHeightLevelIndex(double heightLevelIndex);
    bool setMapEngineDataTypes(
        std::optional<std::vector<std::shared_ptr<MapParameterDescriptor>>> types);
    void setCurrentMapEngineTimeIndex(int timeIndex) override;
    int getNumTimeIndicesForCurrentMapEngineDataType() override;
    double getCurrentMapEngineDateAtTimeIndex(int timeIndex) override;
    bool isCurrentMapEngineDataTypeTranslucent() override;
    const std::optional<std::vector<uint8_t>>& tropicalStormData() override;
    uint64_t tropicalStormDataRevision() override;
    void tropicalStormDataUnreadable(uint64_t revision) override;
    int numWorldMapLODs() override { return numWorldMapLODs_; }
    int numHeightLevels() override { return numHeightLevels_; }
    int cloudLowHeightLevelIndex() override { return cloudLowHeightLevelIndex_; }
    int cloudMediumHeightLevelIndex() override { return cloudMediumHeightLevelIndex_; }
    int cloudHighHeightLevelIndex() override { return cloudHighHeightLevelIndex_; }

    // MARK: conversion tables

    // Request type to parameter index; NotImplementedException for a type without parameter.
    static int32_t IDDT2HLDT(int32_t requestType);
    // Engine slot type to request type; 0 outside 1 to 14.
    static int32_t JSDMT2IDDT(int32_t slotType);
    // Request type to engine slot type; 0 outside 3 to 18 and for the second of a wind pair.
    static int32_t IDDT2JSDMT(int32_t requestType);
    // HVG content type to request type; NotImplementedException outside 1 to 8.
    static int32_t HVGCT2IDDT(int32_t contentType);
    // Facade data type to parameter index; NotImplementedException outside 1 to 6.
    static int32_t WMSSDT2HLDT(int32_t dataType);

    // MARK: conversion

    // Queues the conversion of the request on the global queue and returns at once. The
    // request's `isAsyncConvertingComplete` is set last, whether or not it succeeded; a failure
    // leaves type 0.
    void loadTextureData(std::shared_ptr<ImageDownloadData> request);
    // The conversion itself, on the calling thread.
    void convert(ImageDownloadData& request);
    static void convert(ImageDownloadData& request, TextureUploader* concurrentContext);

    static ImageData createImageDataFromImage(const QImage& image, bool loadAsGrayscale);
    static ImageData createImageDataFromHVG(const std::vector<uint8_t>* bytes);

    // Each fills the request's image records or sets its type to 0.
    static void load16BitData(ImageDownloadData& request);
    static void loadPrecipitationData(ImageDownloadData& request);
    static void loadCloudSimData(ImageDownloadData& request);
    static void loadGRIBData(ImageDownloadData& request);

private:
    static void loadImage(ImageDownloadData& request, TextureUploader* concurrentContext);
    WorldMapDataService& data();
    void requestMissingData(_WorldMapGL* worldMap, _JetStreamGL* jetStream);
    void handOver(_WorldMapGL* worldMap, _JetStreamGL* jetStream);
    bool isQueued(const ImageDownloadData& request) const;
    // A request of that type, step and level is queued (for a wind pair, of both halves: a
    // half alone is dropped).
    bool isMapQueued(int32_t type, int32_t timeIndex, int32_t level, bool pair) const;
    bool isMercatorTile(const ImageDownloadData& request);
    // The queued request of `partnerType` with the same time step and height level.
    ImageDownloadData* windPartner(const ImageDownloadData& request, int32_t partnerType) const;
    // The other half of a wind pair's request, when it is queued.
    ImageDownloadData* windPartnerOf(const ImageDownloadData& request) const;
    // Each whether the engine (or world map) got the request's data.
    bool handOverWindPair(ImageDownloadData& u, ImageDownloadData& v, _JetStreamGL* jetStream);
    bool handOverOne(ImageDownloadData& request, _WorldMapGL* worldMap, _JetStreamGL* jetStream);
    // Frees the request's rasters (and tile textures no world map took) and unqueues it.
    void remove(ImageDownloadData& request);
    static void deleteTextures(ImageDownloadData& request);

    // Where a map the engine lacks stands: asked for (queued), able to be asked, or unable to
    // come for now (no file, a step past the lists, a failed load's pause).
    enum class MapProgress { OnItsWay, CanBeAsked, CannotCome };
    MapProgress progressOfMap(int32_t slotType, int32_t level, int32_t timeStep);

    // When each queued request was made (a load open for long without an answer is stalled),
    // and whether its map is shown: wanted by the engine's last binding for the shown time and
    // height, not a step ahead nor a time or height the user has left.
    struct AskedAt {
        const ImageDownloadData* request = nullptr;
        double when = 0;
        bool shown = false;
    };
    std::vector<AskedAt> askedAt_;
    bool isStalled(const ImageDownloadData& request, double now) const;
    bool isShown(const ImageDownloadData& request) const;
    // Notes anew which queued requests are for shown maps (the engine's last binding decides).
    void noteShownRequests(_JetStreamGL* jetStream);
    static bool isRequestShown(const ImageDownloadData& request, _JetStreamGL* jetStream);
    // Loads of the same field (the parameter of the request type, at the same height level)
    // are stalled: no more of its maps are asked meanwhile, so that a field that hangs holds a
    // few loads, never all that may be open. One file that hangs does not hold its field. For
    // a shown map only the field's loads of shown maps count: a load of a time or height no
    // longer shown never holds back one that is.
    bool isFieldStalled(int32_t requestType, int32_t level, bool forShown, double now) const;
    static constexpr int32_t kStalledLoadsOfAStalledField = 2;
    // Whether the request step may make another request: fewer than the limit hold a place
    // (stalled loads hold none; for a shown map only loads of shown maps do) and fewer than
    // kMaxOpenLoads are open. `tileStalled` tells whether a tile's load is stalled: no more
    // tiles are asked while one is.
    bool hasRoom(bool forShown, bool* tileStalled = nullptr);
    // A load of a data map no longer shown, not yet converting.
    bool isLoadLeft(const ImageDownloadData& request) const;
    // A left load that has heard nothing for the pause of asking again
    // (MapService::kAskAgainSeconds): a shown map that finds kMaxOpenLoadsForShown open closes
    // it. So a file is asked at most once in that pause however the user scrubs, and an answer
    // that is coming is never thrown away. A wind pair is closed whole, or not at all.
    bool mayCloseLoad(const ImageDownloadData& request, double now) const;
    // Cancels the load (its connection closes within 50 ms) and drops it from the queue.
    void cancelLoad(ImageDownloadData& request);
    // Closes the youngest loads that may be closed until fewer than kMaxOpenLoadsForShown are
    // open; false when too few may be closed, and the shown map waits.
    bool makeRoomForShownMap();

    // A data map handed to the weather-layer engine and the server file it came from. When the
    // service's lists name another file for its step (a new model run), the map is loaded
    // again: the engine keeps a map it has, and would show the old run's for ever.
    struct HandedOverMap {
        int32_t type = 0, timeIndex = 0, heightLevelIndex = 0;
        std::string filename;
        QDateTime dtg, mtime;
    };
    // More than the maps an engine keeps at once.
    static constexpr size_t kMaxRememberedMaps = 256;
    // Tries of a map to load again before the old one is left in place.
    static constexpr int32_t kMaxReloadTries = 3;
    struct Reload {
        int32_t type = 0, timeIndex = 0, heightLevelIndex = 0;
        int32_t tries = 0;
    };
    void rememberHandOver(const ImageDownloadData& request);
    // The remembered maps whose step the lists now give another file, newest first.
    void findMapsToReload();
    bool isStale(const Reload& reload);
    // Queues the next map to load again; false when none could be queued.
    bool requestNextReload();

    std::shared_ptr<TextureUploader> concurrentContext_;
    std::vector<std::shared_ptr<ImageDownloadData>> textureMapsToLoad_;
    const int32_t maxNumConcurrentTextureLoads_ = 3;
    std::atomic<int32_t> numWorldMapLODs_{0};
    std::atomic<int32_t> numHeightLevels_{0};
    std::atomic<int32_t> cloudLowHeightLevelIndex_{0};
    std::atomic<int32_t> cloudMediumHeightLevelIndex_{0};
    std::atomic<int32_t> cloudHighHeightLevelIndex_{0};
    std::shared_ptr<WorldMapDataService> worldMapDataService_;
    std::shared_ptr<WorldMapMercatorService> worldMapMercatorService_;
    // Map-engine tiles taken back while they were loading: dropped, but not as failures.
    std::unordered_set<const ImageDownloadData*> discarded_;
    // The queue as the hand-over walks it, kept so that the walk allocates nothing.
    std::vector<std::shared_ptr<ImageDownloadData>> handOverScratch_;
    // The maps handed to the engine below (oldest first), those to load again, and the data
    // service's files revision they were compared at.
    std::vector<HandedOverMap> handedOver_;
    std::vector<Reload> reloads_;
    uint64_t seenFilesRevision_ = 0;
    const _JetStreamGL* rememberedFor_ = nullptr;
};

}  // namespace streaming
