#include "streaming/WorldMapStreamingService.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/JetStream.h"
#include "engine/PixelRoutines.h"
#include "engine/WorldMap.h"
#include "platform/Dispatch.h"
#include "platform/OperationQueue.h"
#include "streaming/GRIBMessage.h"
#include "streaming/HVGReader.h"
#include "streaming/MapService.h"
#include "streaming/PluviJP2Image.h"
#include "streaming/StreamedImage.h"
#include "streaming/StreamingExceptions.h"

namespace streaming {
namespace {

// Decodes a whole JPEG 2000 field and checks that it is one 16-bit component.
bool decode16BitField(const uint8_t* bytes, size_t size, PluviJP2Image* jp2) {
    if (!PluviJP2ImageInitWithMemory(jp2, bytes, size)) return false;
    return PluviJP2ImageDecode(jp2) && jp2->pixels && jp2->numComponents == 1 &&
           jp2->precision == 16 && jp2->width > 0 && jp2->height > 0 &&
           jp2->pixelBytes == size_t(jp2->width) * jp2->height * 2;
}

bool isFirstOfWindPair(int32_t type) {
    return type == ImageDownloadDataTypeWindU || type == ImageDownloadDataTypeWindDetailU;
}

bool isSecondOfWindPair(int32_t type) {
    return type == ImageDownloadDataTypeWindV || type == ImageDownloadDataTypeWindDetailV;
}

bool hasBytes(const std::shared_ptr<const std::vector<uint8_t>>& data) {
    return data && !data->empty();
}

// Data files and overlay tiles load on the catalogue client's overlay queue: as many at once as
// the driver keeps open, or loads asked beside stalled ones would wait behind them.
void widenDataLoader(WorldMapDataService& data) {
    if (const auto& mapService = data.mapService())
        mapService->imageQueueOverlay().setMaxConcurrentOperationCount(
            WorldMapStreamingService::kMaxOpenLoadsForShown);
}

}  // namespace

WorldMapStreamingService::WorldMapStreamingService(std::shared_ptr<TextureUploader> context,
                                                   std::shared_ptr<WorldMapDataService> data)
    : concurrentContext_(std::move(context)), worldMapDataService_(std::move(data)) {
    // A wind pair may take the queue one past its limit.
    textureMapsToLoad_.reserve(size_t(kMaxOpenLoadsForShown) + 1);
    handOverScratch_.reserve(size_t(kMaxOpenLoadsForShown) + 1);
    askedAt_.reserve(size_t(kMaxOpenLoadsForShown) + 1);
    if (worldMapDataService_) widenDataLoader(*worldMapDataService_);
}

WorldMapStreamingService::~WorldMapStreamingService() {
    // The globe goes before the application object, which the tile decoders need: none may
    // still run after it (the tile operations keep the map service alive on their own).
    if (worldMapDataService_)
        if (const auto& mapService = worldMapDataService_->mapService())
            mapService->stopLoadingTiles();
    // The time-step lists stored so far are in their cache file for the next start.
    MapService::waitUntilProductionCacheFileWritten();
    // Textures made for tiles that were never handed over: the world map does not know them.
    // Conversions still running finish on their own; their requests go with their blocks.
    for (const auto& request : textureMapsToLoad_)
        if (request->isAsyncConvertingComplete()) deleteTextures(*request);
}

std::unique_ptr<WorldMapStreamingService> WorldMapStreamingService::create(
    WorldMapDataService::Clock clock) {
    std::shared_ptr<TextureUploader> context = createSharedEGLTextureUploader();
    if (!context)
        std::fprintf(stderr,
                     "WorldMapStreamingService: no shared upload context; tiles are uploaded on "
                     "the main thread\n");
    return std::make_unique<WorldMapStreamingService>(
        std::move(context), WorldMapDataService::create(nullptr, std::move(clock)));
}

WorldMapDataService& WorldMapStreamingService::data() {
    // Made on first use: a driver that only converts never talks to the catalogue.
    if (!worldMapDataService_) {
        worldMapDataService_ = WorldMapDataService::create();
        widenDataLoader(*worldMapDataService_);
    }
    return *worldMapDataService_;
}

const std::shared_ptr<WorldMapDataService>& WorldMapStreamingService::worldMapDataService() {
    data();
    return worldMapDataService_;
}

// MARK: per-frame step

void WorldMapStreamingService::updateStreamingForWorldMap(_WorldMapGL* worldMap,
                                                          _JetStreamGL* jetStream) {
    data().checkConnectionHealth();
    updateDataParameters();
    if (jetStream != rememberedFor_) {
        // Another engine (or none): it holds none of the maps handed to the last one.
        handedOver_.clear();
        reloads_.clear();
        rememberedFor_ = jetStream;
    }
    if (data().filesRevision() != seenFilesRevision_) {
        seenFilesRevision_ = data().filesRevision();
        findMapsToReload();
    }
    requestMissingData(worldMap, jetStream);
    handOver(worldMap, jetStream);
}

void WorldMapStreamingService::updateDataParameters() {
    WorldMapDataService& d = data();
    if (!d.isMapServiceInfoLoaded()) return;
    numWorldMapLODs_ = d.numWorldMapLODs() + (worldMapMercatorService_ ? kMercatorExtraLevels : 0);
    if (!d.isGRIBServiceInfoLoaded()) return;
    numHeightLevels_ = d.numHeightLevels();
    if (cloudLowHeightLevelIndex_ != 0 || cloudMediumHeightLevelIndex_ != 0 ||
        cloudHighHeightLevelIndex_ != 0)
        return;
    for (int32_t i = 0; i < numHeightLevels_; ++i) {
        switch (d.GetPressureInhPaAtHeightLevelIndex(i, HeightLevelDataTypeU)) {
            case 300:
                cloudHighHeightLevelIndex_ = i;
                break;
            case 500:
                cloudMediumHeightLevelIndex_ = i;
                break;
            case 850:
                cloudLowHeightLevelIndex_ = i;
                break;
            default:
                break;
        }
    }
}

bool WorldMapStreamingService::isStalled(const ImageDownloadData& r, double now) const {
    const auto descriptor = r.imageDesc();
    if (descriptor && descriptor->hasResult()) return false;  // converting or to hand over
    for (const AskedAt& a : askedAt_)
        if (a.request == &r) return now - a.when >= kStalledLoadSeconds;
    return false;
}

bool WorldMapStreamingService::isShown(const ImageDownloadData& r) const {
    for (const AskedAt& a : askedAt_)
        if (a.request == &r) return a.shown;
    return false;
}

bool WorldMapStreamingService::isRequestShown(const ImageDownloadData& r, _JetStreamGL* jetStream) {
    if (!jetStream) return false;
    const int32_t t = r.timeIndex(), level = r.heightLevelIndex();
    switch (r.requestedType()) {
        case ImageDownloadDataTypeWindU:
        case ImageDownloadDataTypeWindV:
            return JetStreamIsMapShown(jetStream, JetStreamDataMapTypeWind, level, t);
        case ImageDownloadDataTypeWindDetailU:
        case ImageDownloadDataTypeWindDetailV:
            return JetStreamIsMapShown(jetStream, JetStreamDataMapTypeWindDetail, level, t);
        case ImageDownloadDataTypeCloudSim:
            // One container a step holds every cloud level and the thunderstorms.
            return JetStreamIsMapShown(jetStream, JetStreamDataMapTypeCloudSim, -1, t) ||
                   JetStreamIsMapShown(jetStream, JetStreamDataMapTypeCloudLayer, -1, t) ||
                   JetStreamIsMapShown(jetStream, JetStreamDataMapTypeThunderstorm, -1, t);
        default: {
            const int32_t slot = IDDT2JSDMT(r.requestedType());
            return slot != 0 && JetStreamIsMapShown(jetStream, slot, level, t);
        }
    }
}

void WorldMapStreamingService::noteShownRequests(_JetStreamGL* jetStream) {
    for (AskedAt& a : askedAt_) {
        a.shown = isRequestShown(*a.request, jetStream);
        if (const auto descriptor = a.request->imageDesc()) descriptor->setIsForShownMap(a.shown);
    }
}

bool WorldMapStreamingService::isFieldStalled(int32_t requestType, int32_t level, bool forShown,
                                              double now) const {
    const int32_t parameter = IDDT2HLDT(requestType);
    int32_t stalled = 0;
    for (const auto& r : textureMapsToLoad_) {
        const int32_t type = r->requestedType();
        if (type < ImageDownloadDataTypeTemperature || type == ImageDownloadDataTypeCloudSimLevel ||
            type == ImageDownloadDataTypeCloudSimSingleLevel)
            continue;
        if (forShown && !isShown(*r)) continue;
        if (IDDT2HLDT(type) == parameter && r->heightLevelIndex() == level && isStalled(*r, now))
            ++stalled;
    }
    return stalled >= kStalledLoadsOfAStalledField;
}

bool WorldMapStreamingService::isLoadLeft(const ImageDownloadData& r) const {
    // Data maps only: the tiles in view are asked for in a later step when they are still
    // wanted, and a request that converts is written into.
    if (r.requestedType() < ImageDownloadDataTypeTemperature || isShown(r) || r.isAsyncConverting())
        return false;
    const auto descriptor = r.imageDesc();
    return descriptor && !descriptor->hasResult();
}

void WorldMapStreamingService::cancelLoad(ImageDownloadData& r) {
    if (const auto descriptor = r.imageDesc()) descriptor->cancelLoad();
    remove(r);
}

ImageDownloadData* WorldMapStreamingService::windPartnerOf(const ImageDownloadData& r) const {
    const int32_t type = r.requestedType();
    return isFirstOfWindPair(type)    ? windPartner(r, type + 1)
           : isSecondOfWindPair(type) ? windPartner(r, type - 1)
                                      : nullptr;
}

bool WorldMapStreamingService::mayCloseLoad(const ImageDownloadData& r, double now) const {
    auto silentLeft = [this, now](const ImageDownloadData& load) {
        if (!isLoadLeft(load) || load.imageDesc()->hasHeardAnswer()) return false;
        for (const AskedAt& a : askedAt_)
            if (a.request == &load) return now - a.when >= MapService::kAskAgainSeconds;
        return false;
    };
    if (!silentLeft(r)) return false;
    // A wind pair goes whole: its other half may be closed too, or be no longer loading.
    const ImageDownloadData* partner = windPartnerOf(r);
    return !partner || !isLoadLeft(*partner) || silentLeft(*partner);
}

bool WorldMapStreamingService::makeRoomForShownMap() {
    const double now = data().now();
    while (textureMapsToLoad_.size() >= size_t(kMaxOpenLoadsForShown)) {
        // The youngest first (the queue is in the order asked): with a slow server the oldest
        // is nearest its answer, and with a dead connection nearest its timeout.
        const auto youngest =
            std::find_if(textureMapsToLoad_.rbegin(), textureMapsToLoad_.rend(),
                         [this, now](const auto& r) { return mayCloseLoad(*r, now); });
        if (youngest == textureMapsToLoad_.rend()) return false;
        ImageDownloadData* left = youngest->get();
        // A half alone would be dropped at its hand-over.
        ImageDownloadData* partner = windPartnerOf(*left);
        cancelLoad(*left);
        if (partner && isLoadLeft(*partner)) cancelLoad(*partner);
    }
    return true;
}

bool WorldMapStreamingService::hasRoom(bool forShown, bool* tileStalled) {
    const double now = data().now();
    size_t holding = 0, left = 0;
    bool tile = false;
    for (const auto& r : textureMapsToLoad_) {
        // For a shown map the loads of maps no longer shown make room (makeRoomForShownMap).
        if (forShown && isLoadLeft(*r)) ++left;
        if (!isStalled(*r, now)) {
            if (!forShown || isShown(*r)) ++holding;
        } else if (r->requestedType() == ImageDownloadDataTypeWorldMapTile ||
                   r->requestedType() == ImageDownloadDataTypeMapEngineTile) {
            tile = true;
        }
    }
    if (tileStalled) *tileStalled = tile;
    return holding < size_t(maxNumConcurrentTextureLoads_) &&
           textureMapsToLoad_.size() - left < size_t(kMaxOpenLoads);
}

void WorldMapStreamingService::requestMissingData(_WorldMapGL* worldMap, _JetStreamGL* jetStream) {
    noteShownRequests(jetStream);
    bool tileStalled = false;
    // The room for a shown map is never less than for any other.
    if (!hasRoom(true, &tileStalled)) return;
    WorldMapDataService& d = data();
    int32_t dataMaps = 0, baseTiles = 0, overlayTiles = 0;
    do {
        int32_t a = 0, b = 0, c = 0;
        if (jetStream && d.isGRIBServiceInfoLoaded() &&
            JetStreamGetNextDataMapToLoad(jetStream, &a, &b, &c, dataMaps)) {
            ++dataMaps;
            // The engine names the shown maps before all others: once one that is not shown
            // finds no room, neither do the rest, nor the tiles.
            const bool shown = JetStreamIsMapShown(jetStream, a, b, c) != 0;
            if (!shown && !hasRoom(false)) return;
            int32_t level = b, type = JSDMT2IDDT(a);
            const int32_t timeIndex = c;
            // The cloud layers and the thunderstorms come inside the cloud simulation, one
            // container a step for every level: a wish for any of them loads the container,
            // of the one level it has in the catalogue (the engine's cloud levels are the
            // wind's). Passed over, such a wish would come back first at every step.
            if (type == ImageDownloadDataTypeCloudSimLevel ||
                type == ImageDownloadDataTypeCloudSimSingleLevel ||
                type == ImageDownloadDataTypeCloudSim) {
                type = ImageDownloadDataTypeCloudSim;
                level = 0;
            }
            if (timeIndex >= 0 && type != ImageDownloadDataTypeNone &&
                timeIndex < d.GetNumTimeIndicesForDataType(IDDT2HLDT(type))) {
                const bool pair =
                    type == ImageDownloadDataTypeWindU || type == ImageDownloadDataTypeWindDetailU;
                // Every missing map comes by once a step: one on its way, one whose field
                // hangs, or one waiting out the pause after a failed load, is passed over
                // without a request being made. A wind pair is asked for only when both halves
                // can be loaded: a half alone would be loaded and converted for nothing.
                if (!isMapQueued(type, timeIndex, level, pair) &&
                    !isFieldStalled(type, level, shown, d.now()) &&
                    (!pair || !isFieldStalled(type + 1, level, shown, d.now())) &&
                    d.canLoadGRIBDataAtTimeIndex(timeIndex, level, IDDT2HLDT(type)) &&
                    (!pair ||
                     d.canLoadGRIBDataAtTimeIndex(timeIndex, level, IDDT2HLDT(type + 1)))) {
                    if (shown && !makeRoomForShownMap()) return;
                    const size_t before = askedAt_.size();
                    startDownload(ImageDownloadData::initGRIBDataType(type, timeIndex, level));
                    // The second of a wind pair follows its first at once.
                    if (pair)
                        startDownload(
                            ImageDownloadData::initGRIBDataType(type + 1, timeIndex, level));
                    for (size_t i = before; i < askedAt_.size(); ++i) {
                        askedAt_[i].shown = shown;
                        if (const auto descriptor = askedAt_[i].request->imageDesc())
                            descriptor->setIsForShownMap(shown);
                    }
                }
            }
            continue;
        }
        // What follows is no shown map.
        if (!hasRoom(false, &tileStalled)) return;
        // Then the maps the engine has from files the lists no longer name.
        if (jetStream && !reloads_.empty() && requestNextReload()) continue;
        // While a tile's load hangs no more tiles are asked: they would queue behind it.
        if (!worldMap || tileStalled) return;
        const bool mapCatalogue = d.isMapServiceInfoLoaded();
        if (mapCatalogue && WorldMapGetNextTileToLoad(worldMap, &a, &b, &c, baseTiles, 0)) {
            startDownload(ImageDownloadData::initWithLevel(a, b, c));
            ++baseTiles;
            continue;
        }
        if (!mapCatalogue || !WorldMapGetNextTileToLoad(worldMap, &a, &b, &c, overlayTiles, 1))
            return;
        if (startDownload(ImageDownloadData::initMapEngineDataWithLevel(a, b, c)))
            ++overlayTiles;
        else
            WorldMapSetTile(worldMap, 0, 0, nullptr, a, b, c, 1, 0);  // no data for it
    } while (hasRoom(true, &tileStalled));
}

bool WorldMapStreamingService::startDownload(std::shared_ptr<ImageDownloadData> r) {
    if (!r) return true;
    for (const auto& e : textureMapsToLoad_)
        if (e->type() == r->type() && e->level() == r->level() && e->x() == r->x() &&
            e->y() == r->y() && e->timeIndex() == r->timeIndex() &&
            e->heightLevelIndex() == r->heightLevelIndex())
            return true;
    // A queued base-map tile whose conversion failed has lost its type until its hand-over
    // (which tells the data service to wait before loading it again): its file is not loaded a
    // second time meanwhile.
    if (r->type() == ImageDownloadDataTypeWorldMapTile)
        for (const auto& e : textureMapsToLoad_)
            if (const auto queued = e->imageDesc();
                e->type() == ImageDownloadDataTypeNone && !discarded_.count(e.get()) && queued &&
                queued->parameter().empty() && queued->filename().empty() &&
                e->level() == r->level() && e->x() == r->x() && e->y() == r->y())
                return true;
    WorldMapDataService& d = data();
    std::shared_ptr<NGImageDescriptor> descriptor;
    switch (r->type()) {
        case ImageDownloadDataTypeWorldMapTile:
            if (!isMercatorTile(*r)) {
                descriptor = d.downloadNewMapTileAtLevel(r->level(), r->x(), r->y());
                break;
            }
            {
                // A tile that failed is not asked for again within the back-off, as with the
                // catalogue's tiles.
                NGImageDescriptor probe;
                probe.setCol(r->x());
                probe.setRow(r->y());
                probe.setZoomLevel(r->level());
                if (!d.downloadFailedDateTimeForImageDesc(probe))
                    descriptor = worldMapMercatorService_->downloadMapTileAtLevel(r->level(),
                                                                                  r->x(), r->y());
            }
            break;
        case ImageDownloadDataTypeMapEngineTile:
            // Without time stamps yet the tile is asked for again in a later step.
            if (d.getNumTimeIndicesForCurrentMapEngineDataType() < 1) return true;
            descriptor = d.downloadNewDataMapTileAtLevel(r->level(), r->x(), r->y());
            if (!descriptor) return false;
            break;
        default: {
            const int32_t parameter = IDDT2HLDT(r->type());
            // A queued request whose conversion failed has lost its type, and its failure is
            // known only at its hand-over: the file it holds is not loaded a second time.
            if (const auto order =
                    d.gribLoadOrder(r->timeIndex(), r->heightLevelIndex(), parameter))
                for (const auto& e : textureMapsToLoad_)
                    if (const auto queued = e->imageDesc();
                        queued && WorldMapDataService::isSameLoad(*queued, *order) &&
                        queued->filename() == order->filename())
                        return true;
            descriptor =
                d.downloadNewGRIBDataAtTimeIndex(r->timeIndex(), r->heightLevelIndex(), parameter);
            break;
        }
    }
    r->setImageDesc(descriptor);
    if (descriptor) {
        askedAt_.push_back({r.get(), d.now()});
        textureMapsToLoad_.push_back(std::move(r));
    }
    return true;
}

void WorldMapStreamingService::discardMapEngenDataLoadRequests() {
    for (const auto& r : textureMapsToLoad_) {
        if (r->type() != ImageDownloadDataTypeMapEngineTile) continue;
        r->setType(ImageDownloadDataTypeNone);
        discarded_.insert(r.get());
    }
}

// MARK: hand-over

namespace {

// The first raster of a converted request, with its pixels; null when it has none.
ImageDataMipmapped* firstRaster(const ImageDownloadData& r) {
    ImageDataMipmapped* image = r.numImages() > 0 ? r.images() : nullptr;
    if (!image || image->numMipmaps < 1 || !image->mipmaps || !image->mipmaps[0]) return nullptr;
    return image;
}

}  // namespace

void WorldMapStreamingService::handOver(_WorldMapGL* worldMap, _JetStreamGL* jetStream) {
    if (textureMapsToLoad_.empty()) return;
    // Walked from the newest entry to the oldest over a copy, so that removals (a pair takes
    // two) never shift what is still to be visited.
    handOverScratch_.assign(textureMapsToLoad_.rbegin(), textureMapsToLoad_.rend());
    for (const auto& e : handOverScratch_) {
        if (!isQueued(*e)) continue;  // handed over with its partner
        const auto descriptor = e->imageDesc();
        if (!descriptor || !descriptor->hasResult()) {
            // Still loading, unless the load ended in a failure (or without anything): it
            // waits out the pause before it is asked again.
            if (!descriptor || descriptor->downloadFailedCount() >= 1) {
                if (descriptor && isMercatorTile(*e))
                    data().loadFailedForImageDescriptor(descriptor);
                else if (descriptor)
                    data().loadEndedWithoutResult(descriptor);
                remove(*e);
            }
            continue;
        }
        if (!e->isAsyncConverting()) {
            e->setIsAsyncConverting(true);
            loadTextureData(e);
        }
        if (!e->isAsyncConvertingComplete()) continue;
        const int32_t type = e->type();
        if (isFirstOfWindPair(type)) {
            // Handed over with its second half; a first half whose second is gone is dropped.
            if (!windPartner(*e, type + 1)) remove(*e);
            continue;
        }
        if (isSecondOfWindPair(type)) {
            ImageDownloadData* first = windPartner(*e, type - 1);
            if (!first) {
                remove(*e);  // its first half failed or was never queued
                continue;
            }
            if (!first->isAsyncConvertingComplete()) continue;
            if (!jetStream) {
                // Dropped: the next engine asks for it again.
            } else if (handOverWindPair(*first, *e, jetStream)) {
                rememberHandOver(*first);
                rememberHandOver(*e);
            } else {
                // Halves that do not go together give the engine nothing: loaded at once
                // again, they would give it nothing at every step.
                data().conversionFailedForImageDescriptor(first->imageDesc());
                data().conversionFailedForImageDescriptor(e->imageDesc());
            }
            remove(*first);
            remove(*e);
            continue;
        }
        if (handOverOne(*e, worldMap, jetStream) && jetStream) rememberHandOver(*e);
        remove(*e);
    }
    handOverScratch_.clear();
}

// MARK: weather of the shown time

namespace {

// The request types of data maps (not tiles).
bool isDataMapRequest(int32_t type) {
    return type >= ImageDownloadDataTypeTemperature && type != ImageDownloadDataTypeCloudSimLevel &&
           type != ImageDownloadDataTypeCloudSimSingleLevel;
}

}  // namespace

WorldMapStreamingService::MapProgress WorldMapStreamingService::progressOfMap(int32_t slotType,
                                                                              int32_t level,
                                                                              int32_t timeStep) {
    WorldMapDataService& d = data();
    int32_t type = JSDMT2IDDT(slotType);
    // The cloud layers and thunderstorms come inside the one-level cloud simulation.
    if (type == ImageDownloadDataTypeCloudSimLevel ||
        type == ImageDownloadDataTypeCloudSimSingleLevel || type == ImageDownloadDataTypeCloudSim) {
        type = ImageDownloadDataTypeCloudSim;
        level = 0;
    }
    if (!isDataMapRequest(type)) return MapProgress::OnItsWay;
    const bool pair =
        type == ImageDownloadDataTypeWindU || type == ImageDownloadDataTypeWindDetailU;
    if (isMapQueued(type, timeStep, level, pair)) return MapProgress::OnItsWay;
    for (int32_t t = type; t <= (pair ? type + 1 : type); ++t) {
        const int32_t parameter = IDDT2HLDT(t);
        // The driver loads no step past the first level's.
        if (timeStep >= d.GetNumTimeIndicesForDataType(parameter) ||
            !d.canLoadGRIBDataAtTimeIndex(timeStep, level, parameter))
            return MapProgress::CannotCome;
    }
    return MapProgress::CanBeAsked;
}

WeatherDataState WorldMapStreamingService::stateOfMissingWeatherData(_JetStreamGL* jetStream) {
    // The weather-layer engine is made once the catalogue is in and a field has steps: until
    // then it is on its way, unless the catalogue's request failed (it is asked again after its
    // pause) or every list of the catalogue failed, when no weather can come until they do.
    const WorldMapDataService& d = data();
    if (!jetStream)
        return d.hasCatalogueFailed() || d.hasNoTimeSteps() ? WeatherDataState::Missing
                                                            : WeatherDataState::Loading;
    // Without the catalogue nothing is known of the steps: on its way, unless its request
    // failed.
    if (!d.isGRIBServiceInfoLoaded())
        return d.hasCatalogueFailed() ? WeatherDataState::Missing : WeatherDataState::Loading;
    bool lacking = false;
    int32_t slotType = 0, level = 0, timeStep = 0;
    for (int32_t i = 0; JetStreamGetMissingDataMap(jetStream, i, &slotType, &level, &timeStep);
         ++i) {
        lacking = true;
        // A map that can be asked is asked at once unless the driver's own limits hold it
        // back (a place, the open loads, its field's hanging loads): on its way all the same.
        if (progressOfMap(slotType, level, timeStep) == MapProgress::CannotCome)
            return WeatherDataState::Missing;
    }
    return lacking ? WeatherDataState::Loading : WeatherDataState::Available;
}

// MARK: maps of a new run

namespace {

// The request types of the service's data files (not tiles, not the bundle's files).
bool isServerDataRequest(int32_t type) {
    switch (type) {
        case ImageDownloadDataTypeTemperature:
        case ImageDownloadDataTypeWindU:
        case ImageDownloadDataTypeWindV:
        case ImageDownloadDataTypePressure:
        case ImageDownloadDataTypePrecipitation:
        case ImageDownloadDataTypeCloudSim:
            return true;
        default:
            return false;
    }
}

// A wind pair is loaded again as a pair, under its first half.
int32_t reloadType(int32_t type) {
    return type == ImageDownloadDataTypeWindV ? ImageDownloadDataTypeWindU : type;
}

}  // namespace

void WorldMapStreamingService::rememberHandOver(const ImageDownloadData& r) {
    const auto d = r.imageDesc();
    if (!isServerDataRequest(r.type()) || !d || d->filename().empty() || d->parameter().empty())
        return;
    std::erase_if(handedOver_, [&r](const HandedOverMap& m) {
        return m.type == r.type() && m.timeIndex == r.timeIndex() &&
               m.heightLevelIndex == r.heightLevelIndex();
    });
    if (handedOver_.size() >= kMaxRememberedMaps) handedOver_.erase(handedOver_.begin());
    handedOver_.push_back(
        {r.type(), r.timeIndex(), r.heightLevelIndex(), d->filename(), d->dtg(), d->mtime()});
}

void WorldMapStreamingService::findMapsToReload() {
    WorldMapDataService& d = data();
    for (auto it = handedOver_.rbegin(); it != handedOver_.rend(); ++it) {
        const auto order =
            d.gribLoadOrder(it->timeIndex, it->heightLevelIndex, IDDT2HLDT(it->type));
        // A step the lists no longer have keeps its map: there is nothing to replace it with.
        if (!order || (order->filename() == it->filename && order->dtg() == it->dtg &&
                       order->mtime() == it->mtime))
            continue;
        const int32_t type = reloadType(it->type);
        const bool listed = std::any_of(reloads_.begin(), reloads_.end(), [&](const Reload& r) {
            return r.type == type && r.timeIndex == it->timeIndex &&
                   r.heightLevelIndex == it->heightLevelIndex;
        });
        if (!listed) reloads_.push_back({type, it->timeIndex, it->heightLevelIndex, 0});
    }
}

bool WorldMapStreamingService::isStale(const Reload& reload) {
    WorldMapDataService& d = data();
    for (const HandedOverMap& m : handedOver_) {
        if (reloadType(m.type) != reload.type || m.timeIndex != reload.timeIndex ||
            m.heightLevelIndex != reload.heightLevelIndex)
            continue;
        const auto order = d.gribLoadOrder(m.timeIndex, m.heightLevelIndex, IDDT2HLDT(m.type));
        if (order &&
            (order->filename() != m.filename || order->dtg() != m.dtg || order->mtime() != m.mtime))
            return true;
    }
    return false;
}

bool WorldMapStreamingService::requestNextReload() {
    WorldMapDataService& d = data();
    for (auto it = reloads_.begin(); it != reloads_.end();) {
        // Loaded again (or handed over from the new files by the engine's own wish), or tried
        // often enough: the map stays as it is.
        if (!isStale(*it) || it->tries >= kMaxReloadTries) {
            it = reloads_.erase(it);
            continue;
        }
        const int32_t type = it->type, t = it->timeIndex, h = it->heightLevelIndex;
        const bool pair = type == ImageDownloadDataTypeWindU;
        const bool queued =
            std::any_of(textureMapsToLoad_.begin(), textureMapsToLoad_.end(), [&](const auto& e) {
                return e->type() == type && e->timeIndex() == t && e->heightLevelIndex() == h;
            });
        if (queued || !d.canLoadGRIBDataAtTimeIndex(t, h, IDDT2HLDT(type)) ||
            (pair && !d.canLoadGRIBDataAtTimeIndex(t, h, IDDT2HLDT(type + 1)))) {
            ++it;  // loading, or waiting out a failure
            continue;
        }
        ++it->tries;
        const size_t before = textureMapsToLoad_.size();
        startDownload(ImageDownloadData::initGRIBDataType(type, t, h));
        if (pair) startDownload(ImageDownloadData::initGRIBDataType(type + 1, t, h));
        if (textureMapsToLoad_.size() > before) return true;
        ++it;
    }
    return false;
}

bool WorldMapStreamingService::isMercatorTile(const ImageDownloadData& r) {
    return worldMapMercatorService_ && r.type() == ImageDownloadDataTypeWorldMapTile &&
           r.level() >= data().numWorldMapLODs();
}

bool WorldMapStreamingService::isMapQueued(int32_t type, int32_t timeIndex, int32_t level,
                                           bool pair) const {
    for (int32_t t = type; t <= (pair ? type + 1 : type); ++t)
        if (std::none_of(textureMapsToLoad_.begin(), textureMapsToLoad_.end(), [&](const auto& e) {
                return e->type() == t && e->timeIndex() == timeIndex &&
                       e->heightLevelIndex() == level;
            }))
            return false;
    return true;
}

bool WorldMapStreamingService::isQueued(const ImageDownloadData& r) const {
    for (const auto& e : textureMapsToLoad_)
        if (e.get() == &r) return true;
    return false;
}

ImageDownloadData* WorldMapStreamingService::windPartner(const ImageDownloadData& r,
                                                         int32_t partnerType) const {
    for (const auto& e : textureMapsToLoad_)
        if (e.get() != &r && e->type() == partnerType && e->timeIndex() == r.timeIndex() &&
            e->heightLevelIndex() == r.heightLevelIndex())
            return e.get();
    return nullptr;
}

bool WorldMapStreamingService::handOverWindPair(ImageDownloadData& u, ImageDownloadData& v,
                                                _JetStreamGL* jetStream) {
    const ImageDataMipmapped* uImage = firstRaster(u);
    const ImageDataMipmapped* vImage = firstRaster(v);
    // The engine reads width x height bytes from both planes: they must be of one size.
    if (!jetStream || !uImage || !vImage || uImage->width != vImage->width ||
        uImage->height != vImage->height)
        return false;
    if (v.type() == ImageDownloadDataTypeWindDetailV) {
        JetStreamSetWindDetailBounds(jetStream, v.longW(), v.latS(), v.longE(), v.latN());
        JetStreamSetWindDetailData(jetStream, vImage->width, vImage->height, uImage->mipmaps[0],
                                   vImage->mipmaps[0], v.timeIndex(), v.heightLevelIndex());
    } else {
        JetStreamSetWindData(jetStream, vImage->width, vImage->height, uImage->mipmaps[0],
                             vImage->mipmaps[0], v.timeIndex(), v.heightLevelIndex());
    }
    return true;
}

bool WorldMapStreamingService::handOverOne(ImageDownloadData& r, _WorldMapGL* worldMap,
                                           _JetStreamGL* jetStream) {
    const int32_t type = r.type();
    ImageDataMipmapped* image = firstRaster(r);
    // Bytes that converted but give the engine nothing count as bytes that did not convert:
    // the engine would go on lacking the map, and it would be loaded again at every step.
    auto givesNothing = [this, &r] {
        data().conversionFailedForImageDescriptor(r.imageDesc());
        return false;
    };
    switch (type) {
        case ImageDownloadDataTypeNone:
            // A conversion that failed (not a map-engine tile taken back): the same load is not
            // asked for again at once, or a broken file in the cache would be loaded each step.
            if (!discarded_.count(&r)) data().conversionFailedForImageDescriptor(r.imageDesc());
            return false;
        case ImageDownloadDataTypeWorldMapTile:
        case ImageDownloadDataTypeMapEngineTile:
            if (!worldMap || !image) return false;
            WorldMapSetTile(worldMap, image->width, image->height, image->mipmaps[0], r.level(),
                            r.x(), r.y(), type == ImageDownloadDataTypeMapEngineTile,
                            image->texture);
            image->texture = 0;  // the world map owns it now
            return true;
        case ImageDownloadDataTypeCloudSim:
            if (!jetStream) return false;
            return ApplyCloudSimData(r, jetStream) > 0 || givesNothing();
        default:
            break;
    }
    // The data maps need an engine: without one (it is being rebuilt) the map is dropped and
    // asked for again by the next engine.
    const bool known = type == ImageDownloadDataTypeTemperature ||
                       (type >= ImageDownloadDataTypeSeaSurfaceTemperature &&
                        type <= ImageDownloadDataTypeSunshine) ||
                       type == ImageDownloadDataTypePressure ||
                       type == ImageDownloadDataTypePrecipitation;
    if (!known) throw NotImplementedException(kNewDataTypeReason);
    if (!jetStream) return false;
    if (!image) return givesNothing();
    const int32_t w = image->width, h = image->height, t = r.timeIndex();
    const uint8_t* pixels = image->mipmaps[0];
    switch (type) {
        case ImageDownloadDataTypePressure:
            JetStreamSetPressureData(jetStream, w, h, reinterpret_cast<const uint16_t*>(pixels), t);
            break;
        case ImageDownloadDataTypePrecipitation:
            JetStreamSetPrecipitationData(jetStream, w, h,
                                          reinterpret_cast<const uint16_t*>(pixels), t);
            break;
        case ImageDownloadDataTypePrecipitationDays:
        case ImageDownloadDataTypePrecipitationAmount:
        case ImageDownloadDataTypeSunshine:
            JetStreamSetClimateData(jetStream, type - ImageDownloadDataTypePrecipitationDays, w, h,
                                    pixels, t);
            break;
        default:  // temperature, sea-surface temperature, monthly minimum and maximum
            JetStreamSetDataMap(jetStream, IDDT2JSDMT(type), w, h, pixels, t, r.heightLevelIndex());
            break;
    }
    return true;
}

int32_t WorldMapStreamingService::ApplyCloudSimData(ImageDownloadData& r, _JetStreamGL* jetStream) {
    if (!jetStream) return 0;
    const int32_t count = r.numImages();
    ImageDataMipmapped* records = r.images();
    if (!records) return 0;
    const int32_t t = r.timeIndex();
    int32_t given = 0;
    for (int32_t k = 0; k < count; ++k) {
        const ImageDataMipmapped& e = records[k];
        if (e.type < ImageDownloadDataTypeWindV || e.type > ImageDownloadDataTypeCloudSim) continue;
        const int32_t level = e.level == 500   ? cloudMediumHeightLevelIndex_.load()
                              : e.level == 300 ? cloudHighHeightLevelIndex_.load()
                                               : cloudLowHeightLevelIndex_.load();
        const uint8_t* pixels = e.numMipmaps > 0 && e.mipmaps ? e.mipmaps[0] : nullptr;
        if (!pixels) continue;
        switch (e.type) {
            case ImageDownloadDataTypeWindV: {
                // The u entry follows its v entry and goes with it; it must cover as many
                // pixels, since the engine reads both planes over this entry's size.
                if (k + 1 >= count) break;
                const ImageDataMipmapped& u = records[k + 1];
                if (u.type != ImageDownloadDataTypeWindU) break;
                ++k;
                const uint8_t* uPixels = u.numMipmaps > 0 && u.mipmaps ? u.mipmaps[0] : nullptr;
                if (uPixels && u.width == e.width && u.height == e.height) {
                    JetStreamSetWindData(jetStream, e.width, e.height, uPixels, pixels, t, level);
                    ++given;
                }
                break;
            }
            case ImageDownloadDataTypeCloudSimLevel:
                JetStreamSetCloudLayerData(jetStream, e.width, e.height, pixels, t, level);
                ++given;
                break;
            case ImageDownloadDataTypeCloudSimSingleLevel:
                JetStreamSetTSPData(jetStream, e.width, e.height, pixels, t);
                ++given;
                break;
            case ImageDownloadDataTypeCloudSim:
                JetStreamSetCloudSimData(jetStream, e.width, e.height, pixels, t, level);
                ++given;
                break;
            default:  // 6, 7, 9, 10
                break;
        }
    }
    return given;
}

void WorldMapStreamingService::deleteTextures(ImageDownloadData& r) {
    ImageDataMipmapped* records = r.images();
    for (int32_t i = 0; records && i < r.numImages(); ++i) {
        if (!records[i].texture) continue;
        const GLuint name = records[i].texture;
        glDeleteTextures(1, &name);
        records[i].texture = 0;
    }
}

void WorldMapStreamingService::remove(ImageDownloadData& r) {
    // Converting requests are never removed: the conversion still writes into them.
    if (r.isAsyncConvertingComplete()) deleteTextures(r);
    r.shutdown();
    discarded_.erase(&r);
    std::erase_if(askedAt_, [&r](const AskedAt& a) { return a.request == &r; });
    std::erase_if(textureMapsToLoad_, [&r](const auto& e) { return e.get() == &r; });
}

// MARK: facade queries

bool WorldMapStreamingService::isConnectionLost() { return data().isConnectionLost(); }
bool WorldMapStreamingService::hasConnectionIssues() { return data().hasConnectionIssues(); }
bool WorldMapStreamingService::needConnectionUpdate() { return data().needConnectionUpdate(); }

int WorldMapStreamingService::GetNumTimeIndicesForDataType(int dataType) {
    // A query: a data type the facade does not know has no time steps.
    if (dataType < WorldMapStreamingDataTypeWind || dataType > WorldMapStreamingDataTypePressure)
        return 0;
    return data().GetNumTimeIndicesForDataType(WMSSDT2HLDT(dataType));
}

double WorldMapStreamingService::GetDateAtFloatingTimeIndex(double timeIndex, int dataType) {
    if (dataType < WorldMapStreamingDataTypeWind || dataType > WorldMapStreamingDataTypePressure)
        return data().now();
    return data().GetDateAtFloatingTimeIndex(timeIndex, WMSSDT2HLDT(dataType));
}

double WorldMapStreamingService::GetHeightInMAtFloatingHeightLevelIndex(double index) {
    return data().GetHeightInMAtFloatingHeightLevelIndex(index, HeightLevelDataTypeT);
}

double WorldMapStreamingService::GetPressureInhPaAtFloatingHeightLevelIndex(double index) {
    return data().GetPressureInhPaAtFloatingHeightLevelIndex(index, HeightLevelDataTypeT);
}

bool WorldMapStreamingService::setMapEngineDataTypes(
    std::optional<std::vector<std::shared_ptr<MapParameterDescriptor>>> types) {
    const bool changed = data().setMapEngineDataTypes(std::move(types));
    if (changed) discardMapEngenDataLoadRequests();
    return changed;
}

void WorldMapStreamingService::setCurrentMapEngineTimeIndex(int timeIndex) {
    discardMapEngenDataLoadRequests();
    data().setCurrentMapEngineTimeIndex(timeIndex);
}

int WorldMapStreamingService::getNumTimeIndicesForCurrentMapEngineDataType() {
    return data().getNumTimeIndicesForCurrentMapEngineDataType();
}

double WorldMapStreamingService::getCurrentMapEngineDateAtTimeIndex(int timeIndex) {
    return data().getCurrentMapEngineDateAtTimeIndex(timeIndex);
}

bool WorldMapStreamingService::isCurrentMapEngineDataTypeTranslucent() {
    return data().isCurrentMapEngineDataTypeTranslucent();
}

const std::optional<std::vector<uint8_t>>& WorldMapStreamingService::tropicalStormData() {
    return data().tropicalStormData();
}

uint64_t WorldMapStreamingService::tropicalStormDataRevision() {
    return data().tropicalStormDataRevision();
}

void WorldMapStreamingService::tropicalStormDataUnreadable(uint64_t revision) {
    data().tropicalStormDataUnreadable(revision);
}

// MARK: conversion tables

int32_t WorldMapStreamingService::IDDT2HLDT(int32_t requestType) {
    switch (requestType) {
        case ImageDownloadDataTypeTemperature:
            return HeightLevelDataTypeT;
        case ImageDownloadDataTypeWindU:
            return HeightLevelDataTypeU;
        case ImageDownloadDataTypeWindV:
            return HeightLevelDataTypeV;
        case ImageDownloadDataTypeWindDetailU:
            return HeightLevelDataTypeDU;
        case ImageDownloadDataTypeWindDetailV:
            return HeightLevelDataTypeDV;
        case ImageDownloadDataTypePressure:
            return HeightLevelDataTypeMsl;
        case ImageDownloadDataTypePrecipitation:
            return HeightLevelDataTypePreca;
        case ImageDownloadDataTypeCloudSim:
            return HeightLevelDataTypeCloudSimC;
        case ImageDownloadDataTypeSeaSurfaceTemperature:
            return HeightLevelDataTypeSst;
        case ImageDownloadDataTypeTemperatureMin:
            return HeightLevelDataTypeTmin;
        case ImageDownloadDataTypeTemperatureMax:
            return HeightLevelDataTypeTmax;
        case ImageDownloadDataTypePrecipitationDays:
            return HeightLevelDataTypePrecDays;
        case ImageDownloadDataTypePrecipitationAmount:
            return HeightLevelDataTypePrecAmount;
        case ImageDownloadDataTypeSunshine:
            return HeightLevelDataTypeMds;
        default:
            throw NotImplementedException(kNewImageDownloadDataTypeReason);
    }
}

int32_t WorldMapStreamingService::JSDMT2IDDT(int32_t slotType) {
    static constexpr int32_t kRequestType[14] = {4, 6, 8, 3, 9, 12, 10, 11, 13, 14, 15, 16, 17, 18};
    return slotType >= 1 && slotType <= 14 ? kRequestType[slotType - 1] : 0;
}

int32_t WorldMapStreamingService::IDDT2JSDMT(int32_t requestType) {
    static constexpr int32_t kSlotType[16] = {4, 1, 0, 2, 0, 3, 5, 7, 8, 6, 9, 10, 11, 12, 13, 14};
    return requestType >= 3 && requestType <= 18 ? kSlotType[requestType - 3] : 0;
}

int32_t WorldMapStreamingService::HVGCT2IDDT(int32_t contentType) {
    if (contentType < HVGCTypeWindU || contentType > HVGCTypeCloudSimSingleLevel)
        throw NotImplementedException(kNewHVGCTypeReason);
    return ::HVGCT2IDDT(contentType);
}

int32_t WorldMapStreamingService::WMSSDT2HLDT(int32_t dataType) {
    switch (dataType) {
        case WorldMapStreamingDataTypeWind:
            return HeightLevelDataTypeU;
        case WorldMapStreamingDataTypeWindDetail:
            return HeightLevelDataTypeDU;
        case WorldMapStreamingDataTypeTemperature:
            return HeightLevelDataTypeT;
        case WorldMapStreamingDataTypePrecipitation:
            return HeightLevelDataTypePreca;
        case WorldMapStreamingDataTypeClouds:
            return HeightLevelDataTypeCloudSimC;
        case WorldMapStreamingDataTypePressure:
            return HeightLevelDataTypeMsl;
        default:
            throw NotImplementedException(kNewDataTypeReason);
    }
}

// MARK: conversion

void WorldMapStreamingService::loadTextureData(std::shared_ptr<ImageDownloadData> request) {
    if (!request) return;
    // The block holds the request and the upload context, so neither goes away under it.
    platform::dispatchGlobal(
        [request, context = concurrentContext_] { convert(*request, context.get()); });
}

void WorldMapStreamingService::convert(ImageDownloadData& request) {
    convert(request, concurrentContext_.get());
}

void WorldMapStreamingService::convert(ImageDownloadData& request, TextureUploader* context) {
    switch (request.type()) {
        case ImageDownloadDataTypePressure:
            load16BitData(request);
            break;
        case ImageDownloadDataTypePrecipitation:
            loadPrecipitationData(request);
            break;
        case ImageDownloadDataTypeCloudSim:
            loadCloudSimData(request);
            break;
        case ImageDownloadDataTypeWindDetailU:
        case ImageDownloadDataTypeWindDetailV:
            loadGRIBData(request);
            break;
        default:
            loadImage(request, context);
            break;
    }
    request.setIsAsyncConvertingComplete(true);
}

void WorldMapStreamingService::loadImage(ImageDownloadData& request, TextureUploader* context) {
    const std::shared_ptr<NGImageDescriptor> desc = request.imageDesc();
    const int32_t type = request.type();
    ImageData pixels{0, 0, nullptr};
    if (desc) {
        const QImage image = desc->image();
        if (type == ImageDownloadDataTypeWorldMapTile && image.isNull()) {
            const auto data = desc->imageData();
            pixels = createImageDataFromHVG(data.get());
        } else {
            pixels = createImageDataFromImage(image, request.loadAsGrayscale());
        }
    }
    if (!pixels.data) {
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    ImageDataMipmapped* record = request.createOneImageWithNumMipmaps(1);
    if (!record || !record->mipmaps) {
        std::free(pixels.data);
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    record->width = pixels.width;
    record->height = pixels.height;
    record->mipmaps[0] = pixels.data;
    if ((type == ImageDownloadDataTypeWorldMapTile || type == ImageDownloadDataTypeMapEngineTile) &&
        context)
        record->texture = context->uploadRGBA(pixels.width, pixels.height, pixels.data);
}

ImageData WorldMapStreamingService::createImageDataFromImage(const QImage& image,
                                                             bool loadAsGrayscale) {
    return imageDataFromImage(image, loadAsGrayscale);
}

ImageData WorldMapStreamingService::createImageDataFromHVG(const std::vector<uint8_t>* bytes) {
    if (!bytes || bytes->empty()) return {0, 0, nullptr};
    return imageDataFromHVGPlanes(bytes->data(), bytes->size());
}

void WorldMapStreamingService::load16BitData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    PluviJP2ImageScope jp2;
    if (!hasBytes(data) || !decode16BitField(data->data(), data->size(), &jp2.image)) {
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    auto* samples = static_cast<uint8_t*>(std::malloc(jp2.image.pixelBytes));
    ImageDataMipmapped* record = samples ? request.createOneImageWithNumMipmaps(1) : nullptr;
    if (!record || !record->mipmaps) {
        std::free(samples);
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    std::memcpy(samples, jp2.image.pixels, jp2.image.pixelBytes);
    record->type = request.type();
    record->width = int32_t(jp2.image.width);
    record->height = int32_t(jp2.image.height);
    record->mipmaps[0] = samples;
}

void WorldMapStreamingService::loadPrecipitationData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    auto fail = [&request] { request.setType(ImageDownloadDataTypeNone); };
    // The container is checked whole before any offset in it is followed.
    if (!hasBytes(data) || !validateHVG(data->data(), data->size())) return fail();
    HVGReader reader;
    if (!HVGReaderInit(&reader, data->data(), data->size()) || reader.magic != kHVGMagic ||
        reader.entryCount <= 1)
        return fail();
    const uint8_t* amountsBlob = nullptr;
    const uint32_t amountsSize = HVGReaderGetBlob(&reader, 1, 0, &amountsBlob);
    if (amountsSize == 0) return fail();
    PluviJP2ImageScope jp2;
    if (!decode16BitField(amountsBlob, amountsSize, &jp2.image)) return fail();

    const uint8_t* typesBlob = nullptr;
    const uint32_t typesSize = HVGReaderGetBlob(&reader, 0, 0, &typesBlob);
    const QImage typeImage = decodeStreamedImage(typesBlob, typesSize);
    ImageData types = createImageDataFromImage(typeImage, true);
    // The packing reads one amount and one type byte per pixel and writes one 16-bit value:
    // both images must cover the same pixels, and the buffer is sized from them.
    const bool sameSize = types.data && typeImage.format() == QImage::Format_Grayscale8 &&
                          uint32_t(types.width) == jp2.image.width &&
                          uint32_t(types.height) == jp2.image.height;
    const size_t count = size_t(jp2.image.width) * jp2.image.height;
    auto* packed = sameSize ? static_cast<uint16_t*>(std::malloc(count * 2)) : nullptr;
    ImageDataMipmapped* record = packed ? request.createOneImageWithNumMipmaps(1) : nullptr;
    if (!record || !record->mipmaps) {
        std::free(types.data);
        std::free(packed);
        return fail();
    }
    PackPrecipitationValueAndType(packed, reinterpret_cast<const uint16_t*>(jp2.image.pixels),
                                  types.data, count);
    std::free(types.data);
    record->type = ImageDownloadDataTypePrecipitation;
    record->width = types.width;
    record->height = types.height;
    record->mipmaps[0] = reinterpret_cast<uint8_t*>(packed);
}

void WorldMapStreamingService::loadCloudSimData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    auto fail = [&request] { request.setType(ImageDownloadDataTypeNone); };
    if (!hasBytes(data) || !validateHVG(data->data(), data->size())) return fail();
    HVGReader reader;
    if (!HVGReaderInit(&reader, data->data(), data->size()) || reader.magic != kHVGMagic)
        return fail();
    const int32_t count = int32_t(reader.entryCount);
    ImageDataMipmapped* records = request.createNumImages(count);
    if (count > 0 && !records) return fail();
    bool failed = false;
    for (int32_t i = 0; i < count; ++i) {
        HVGEntry entry;
        HVGReaderGetEntry(&reader, i, &entry);
        ImageDataMipmapped& record = records[i];
        record.level = entry.entryId;
        try {
            record.type = HVGCT2IDDT(entry.contentType);
        } catch (const NotImplementedException& e) {
            // A content type this build does not know came with the file: the whole
            // container is refused, never the application.
            std::fprintf(stderr, "%s (content type %d)\n", e.what(), int(entry.contentType));
            record.type = ImageDownloadDataTypeNone;
            failed = true;
        }
        if (entry.subCount <= 0) continue;
        record.mipmaps =
            static_cast<uint8_t**>(std::calloc(size_t(entry.subCount), sizeof(uint8_t*)));
        if (!record.mipmaps) {
            failed = true;
            continue;
        }
        record.numMipmaps = entry.subCount;
        for (int32_t v = 0; v < entry.subCount; ++v) {
            const uint8_t* blob = nullptr;
            const uint32_t size = HVGReaderGetBlob(&reader, i, v, &blob);
            const ImageData image = createImageDataFromImage(decodeStreamedImage(blob, size), true);
            if (!image.data) {
                failed = true;  // the other entries are still decoded: shutdown frees them all
                continue;
            }
            record.mipmaps[v] = image.data;
            if (v == 0) {
                record.width = image.width;
                record.height = image.height;
            }
        }
    }
    if (failed) fail();
}

void WorldMapStreamingService::loadGRIBData(ImageDownloadData& request) {
    const auto desc = request.imageDesc();
    const auto data = desc ? desc->imageData() : nullptr;
    GRIBMessage<uint8_t> message{};
    if (!hasBytes(data) ||
        ReadGRIBMessage(data->data(), data->size(), &message, 1.0, 127.5, 0.0, 255.0) != 0) {
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    ImageDataMipmapped* record = request.createOneImageWithNumMipmaps(1);
    if (!record || !record->mipmaps) {
        std::free(message.data);
        request.setType(ImageDownloadDataTypeNone);
        return;
    }
    record->type = request.type();
    record->width = message.Ni;
    record->height = message.Nj;
    record->mipmaps[0] = message.data;  // the record takes the samples over
    request.setLatS(message.La1);
    request.setLatN(message.La2);
    request.setLongW(message.Lo1);
    request.setLongE(message.Lo2);
}

}  // namespace streaming
