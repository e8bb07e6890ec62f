#include "streaming/WorldMapDataService.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/NGCore.h"
#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/XmlDictionary.h"
#include "streaming/MapGroupDescriptor.h"
#include "streaming/MapService.h"
#include "streaming/MapServiceError.h"
#include "streaming/MenuFeedParser.h"
#include "streaming/StreamedImage.h"

namespace streaming {
namespace {

namespace fs = std::filesystem;

// Bit i set: parameter index i is shipped with the app.
constexpr uint32_t kLocalDataTypes = 0x3F18;
constexpr double kStaleDataSeconds = 43200;  // 12 hours
constexpr double kStormFeedTimeoutSeconds = 40;
constexpr double kStormFeedDeadlineSeconds = 60;
constexpr const char* kProtocolVersion = "1.3";
// The catalogue client keeps the ends of a long list: the steps taken here are among them.
static_assert(WorldMapDataService::kMaxTimeStepsPerLevel <=
              MapService::kProductionStepsKeptAtEachEnd);
static_assert(WorldMapDataService::kMaxProductTimeStamps <=
              MapService::kProductionStepsKeptAtEachEnd);
// The catalogue keeps as many levels of a product as a parameter takes.
static_assert(WorldMapDataService::kMaxHeightLevelsPerParameter <=
              MenuFeedParser::kMaxLevelsPerProduct);

// The catalogue cache files, in the caches folder "MapService".
constexpr const char* kMenuConfigCacheFile = "urlForMenuConfigCache.plist";
constexpr const char* kMenuCacheFile = "urlForMenuCacheOfService.plist";
constexpr const char* kProductionCacheFile = "urlForProductionCacheOfService.plist";
constexpr const char* kGribMenuCacheFile = "urlForGribMenuCacheOfService.plist";
constexpr const char* kGribMenuConfigCacheFile = "urlForGribMenuConfigCacheOfService.plist";

bool nameEndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double seconds(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

// The integer part of a floating index clamped to 0 .. n - 1 (n > 0), and the index after it.
std::pair<int32_t, int32_t> bracket(double x, size_t n) {
    const double last = double(n - 1);
    const double clamped = std::isfinite(x) ? std::clamp(std::trunc(x), 0.0, last) : 0.0;
    const auto i = int32_t(clamped);
    return {i, i < int32_t(n) - 1 ? i + 1 : i};
}

// A tile of the grid, named by its row as the tile store expects.
std::shared_ptr<NGImageDescriptor> tileLoadOrder(int32_t level, int32_t x, int32_t y) {
    auto d = std::make_shared<NGImageDescriptor>();
    d->setRow(y);
    d->setCol(x);
    d->setZoomLevel(level);
    d->setName("tile_" + std::to_string(y));
    d->setContent(NGImageDescriptor::Content::BackgroundTile);
    return d;
}

// What the store accepts as the file of a parameter: the precipitation and the cloud
// simulation come as containers, every other parameter as an image.
NGImageDescriptor::Content contentOfDataType(int32_t dataType) {
    switch (dataType) {
        case HeightLevelDataTypePreca:
            return NGImageDescriptor::Content::PrecipitationContainer;
        case HeightLevelDataTypeCloudSimC:
            return NGImageDescriptor::Content::CloudSimContainer;
        default:
            return NGImageDescriptor::Content::Image;
    }
}

std::string withoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

// MARK: life cycle

WorldMapDataService::WorldMapDataService() : WorldMapDataService(nullptr, {}, std::string()) {}

WorldMapDataService::WorldMapDataService(std::shared_ptr<MapService> mapService, Clock clock,
                                         std::string endpoint)
    : mapService_(std::move(mapService)),
      clock_(std::move(clock)),
      endpoint_(std::move(endpoint)),
      heightLevelsPerParam_(kNumHeightLevelDataTypes) {
    nextPermissibleConnection_ = now();
}

WorldMapDataService::~WorldMapDataService() = default;

std::shared_ptr<WorldMapDataService> WorldMapDataService::create(
    std::shared_ptr<MapService> mapService, Clock clock, std::optional<std::string> endpoint) {
    if (!mapService) mapService = std::make_shared<MapService>();
    std::shared_ptr<WorldMapDataService> service(
        new WorldMapDataService(std::move(mapService), std::move(clock),
                                withoutTrailingSlash(endpoint.value_or(mapServiceEndpoint()))));
    service->forgetCachesOfOtherEndpoints();
    service->mapService_->setServiceDelegate(service);
    return service;
}

std::string WorldMapDataService::mapServiceEndpoint() {
    const char* value = std::getenv(kMapServiceURLEnvironment);
    return withoutTrailingSlash(value && *value ? value : kDefaultMapServiceEndpoint);
}

void WorldMapDataService::shutdown() { mapService_.reset(); }

double WorldMapDataService::now() const { return clock_ ? clock_() : systemNow(); }

std::optional<std::string> WorldMapDataService::cacheFilePath(const char* name) const {
    const std::string caches = platform::paths::cachesDirectory();
    if (caches.empty()) return std::nullopt;
    return caches + "/" + kMapServiceCacheFolder + "/" + name;
}

void WorldMapDataService::forgetCachesOfOtherEndpoints() {
    const auto stamp = cacheFilePath(kMapServiceEndpointFile);
    if (!stamp) return;
    std::string recorded;
    {
        std::ifstream in(*stamp);
        std::getline(in, recorded);
    }
    if (recorded == endpoint_) return;
    // The cached catalogues name the addresses of the endpoint they came from (and are reused
    // for a day): with another endpoint they would lead there.
    // Emptied first: a production cache file being written lands before the files go.
    MapService::emptyClassWideCaches();
    std::error_code ec;
    for (const char* name : {kMenuConfigCacheFile, kMenuCacheFile, kProductionCacheFile,
                             kGribMenuCacheFile, kGribMenuConfigCacheFile})
        if (const auto path = cacheFilePath(name)) fs::remove(*path, ec);
    if (!MapService::createCacheDirIfNeccessary(fs::path(*stamp).parent_path().string())) return;
    std::ofstream out(*stamp, std::ios::trunc);
    out << endpoint_ << "\n";
}

// MARK: delegate answers

std::string WorldMapDataService::serverForService(model::ServiceClient&) { return endpoint_; }
std::string WorldMapDataService::pathForService(model::ServiceClient&) { return ""; }
std::optional<std::string> WorldMapDataService::versionForService(model::ServiceClient&) {
    return std::string(kProtocolVersion);
}
std::optional<std::string> WorldMapDataService::productIDForService(model::ServiceClient&) {
    return MapService::bundleIdentifier();
}
std::optional<std::string> WorldMapDataService::urlForMenuConfigCacheOfService(MapService&) {
    return cacheFilePath(kMenuConfigCacheFile);
}
std::optional<std::string> WorldMapDataService::urlForMenuCacheOfService(MapService&) {
    return cacheFilePath(kMenuCacheFile);
}
std::optional<std::string> WorldMapDataService::urlForProductionCacheOfService(MapService&) {
    return cacheFilePath(kProductionCacheFile);
}
std::optional<std::string> WorldMapDataService::urlForGribMenuCacheOfService(MapService&) {
    return cacheFilePath(kGribMenuCacheFile);
}
std::optional<std::string> WorldMapDataService::urlForGribMenuConfigCacheOfService(MapService&) {
    return cacheFilePath(kGribMenuConfigCacheFile);
}

// MARK: connection

void WorldMapDataService::checkConnectionHealth() {
    UpdateConnectionIssueStatus();
    if (!mapService_) return;
    if (isWalking_ && now() >= walkDeadline_) finishCatalogueWalkIfDone(true);
    if (!stormFeedURL_.empty() && !isStormFeedLoading_ && now() >= nextStormFeedRequest_)
        requestStormFeed();
    // A level's list that failed is asked again on its own pause, whatever the catalogue
    // requests wait for.
    if (isGRIBServiceInfoLoaded_ && !isWalking_ && !listRetries_.empty()) requestFailedLists();
    if (now() < nextPermissibleConnection_) return;
    // The flags are set before asking: a catalogue at hand may answer at once.
    if (!isMapServiceInfoLoaded_) {
        if (isMapServiceConnecting_) return;
        isMapServiceConnecting_ = true;
        mapService_->startMapParameterMenuDownload();
    } else if (!isGRIBServiceInfoLoaded_ && !isGRIBServiceConnecting_) {
        isGRIBServiceConnecting_ = true;
        mapService_->startMapParameterGribMenuDownload();
    } else if (isGRIBServiceInfoLoaded_ && !isWalking_ && !isGRIBServiceConnecting_ &&
               now() >= nextListRefresh_) {
        // The service publishes new runs: lists older than their lifetime are downloaded
        // again, and a changed one replaces the level's time steps.
        scheduleListRefresh();
        requestLevelLists(false);
    }
}

void WorldMapDataService::UpdateConnectionIssueStatus() {
    const double limit = now() - downloadRetryTimeInterval_;
    auto expired = [limit](const auto& f) { return f.first <= limit; };
    std::erase_if(failedImageDownloads_, expired);
    std::erase_if(unusableLoads_, expired);
    std::erase_if(unansweredLoads_, [limit](double when) { return when <= limit; });
    hasConnectionIssues_ = !unansweredLoads_.empty();
}

void WorldMapDataService::catalogueFailed() {
    catalogueFailures_ = std::min(catalogueFailures_ + 1, 30);
    catalogueRequestFailed_ = true;
    waitBeforeNextCatalogueRequest();
}

double WorldMapDataService::doublingWait(int32_t times, double ceiling) const {
    return std::min(downloadRetryTimeInterval_ * std::ldexp(1.0, std::clamp(times, 1, 30) - 1),
                    ceiling);
}

double WorldMapDataService::lackingListPause(int32_t answers) const {
    return doublingWait(answers, kLackingListMaxPauseSeconds);
}

double WorldMapDataService::retryWait(int32_t failures) const {
    return doublingWait(failures, kMaxCatalogueRetrySeconds);
}

void WorldMapDataService::waitBeforeNextCatalogueRequest() {
    nextPermissibleConnection_ = now() + retryWait(catalogueFailures_);
}

bool WorldMapDataService::isConnectionLost() const {
    if (connectionFailed_) return true;
    if (!firstUnansweredLoad_ || !lastUnansweredLoad_) return false;
    const double t = now();
    return t - *firstUnansweredLoad_ >= downloadRetryTimeInterval_ &&
           t - *lastUnansweredLoad_ < 2 * downloadRetryTimeInterval_;
}

void WorldMapDataService::serviceAnswered() {
    firstUnansweredLoad_.reset();
    lastUnansweredLoad_.reset();
    // An answer, even a refusal, shows the connection works: what failed is the service's.
    unansweredLoads_.clear();
    hasConnectionIssues_ = false;
}

void WorldMapDataService::loadGotNoAnswer() {
    const double t = now();
    if (!firstUnansweredLoad_) firstUnansweredLoad_ = t;
    lastUnansweredLoad_ = t;
}

bool WorldMapDataService::needConnectionUpdate() {
    const HeightLevel* first = firstLevelWithFiles(HeightLevelDataTypeT);
    if (!first || first->files()->records.empty()) return false;
    const QDateTime& made = first->files()->records.front().mtime;
    if (!made.isValid() || now() - seconds(made) <= kStaleDataSeconds) return false;
    isGRIBServiceInfoLoaded_ = false;
    isGRIBServiceConnecting_ = false;
    // Asked for anew at the next step: on its way, whatever an earlier request did.
    catalogueRequestFailed_ = false;
    return true;
}

void WorldMapDataService::downloadFailedForService(model::ServiceClient& service,
                                                   const platform::Error& error) {
    if (!dynamic_cast<MapService*>(&service)) return;
    const bool noAnswer = isNoAnswerError(error);
    if (noAnswer)
        loadGotNoAnswer();
    else
        serviceAnswered();
    // The walk's lists report their failures by level; another feed failing meanwhile (an
    // overlay product's list) leaves the walk going.
    if (isWalking_) return;
    isMapServiceConnecting_ = false;
    isGRIBServiceConnecting_ = false;
    // Every failure waits longer before the next request, also with a catalogue in: asking
    // again at once made a storm of requests for a feed that keeps failing.
    catalogueFailed();
    if (isMapServiceInfoLoaded_ || isGRIBServiceInfoLoaded_) return;
    // The connection screen blames the network only when the service could not be reached;
    // an error page is the service's, and the catalogue is asked for again after the wait. The
    // last failure decides: a service that answers again, if only with an error page, is
    // reachable.
    connectionFailed_ = noAnswer;
    catalogueRefused_ = !noAnswer;
}

void WorldMapDataService::downloadNotNeededForService(model::ServiceClient& service) {
    if (dynamic_cast<MapService*>(&service)) nextCatalogueFromCache_ = true;
}

void WorldMapDataService::downloadCompleteForService(model::ServiceClient& service) {
    if (dynamic_cast<MapService*>(&service)) nextCatalogueFromCache_ = false;
}

void WorldMapDataService::serviceDidFinishDownloadWithResult(MapService&, const MapMenu&) {
    serviceAnswered();
    mapCatalogueFromCache_ = std::exchange(nextCatalogueFromCache_, false);
    mapDataFailures_ = 0;
    isMapServiceInfoLoaded_ = true;
    connectionFailed_ = false;
    catalogueRefused_ = false;
    // The data catalogue is asked for next: on its way.
    catalogueRequestFailed_ = false;
    isMapServiceConnecting_ = false;
}

bool WorldMapDataService::isServerDataType(size_t dataType) {
    return dataType != HeightLevelDataTypeTc && !isLocalDataType(int32_t(dataType));
}

int32_t WorldMapDataService::numRemainingDataTypeProductRequests() const {
    int32_t waiting = 0;
    for (size_t i = 0; i < heightLevelsPerParam_.size(); ++i)
        if (isServerDataType(i))
            for (const HeightLevel& level : heightLevelsPerParam_[i])
                if (!level.files()) ++waiting;
    return waiting;
}

std::string WorldMapDataService::listKey(size_t dataType, const HeightLevel& level) {
    return dataTypeParamIDs()[dataType] + std::to_string(level.serverPressure());
}

void WorldMapDataService::finishCatalogueWalkIfDone(bool deadlinePassed) {
    if (!isWalking_ || isReadingCatalogue_) return;
    // Every level waits for its list's answer or failure, until the deadline.
    bool anyAnswered = false, anyWaiting = false;
    for (size_t i = 0; i < heightLevelsPerParam_.size(); ++i) {
        if (!isServerDataType(i)) continue;
        for (const HeightLevel& level : heightLevelsPerParam_[i]) {
            anyAnswered = anyAnswered || (level.files() && level.files()->size() > 0);
            anyWaiting = anyWaiting || (!level.files() && !listRetries_.count(listKey(i, level)));
        }
    }
    if (anyWaiting && !deadlinePassed) return;
    isWalking_ = false;
    if (!anyAnswered && listRetries_.empty() && numRemainingDataTypeProductRequests() > 0) {
        // Not one list answered or failed by the deadline: the data catalogue is asked for
        // again after the wait.
        isGRIBServiceConnecting_ = false;
        catalogueFailed();
        return;
    }
    // The fields whose lists came are used at once. A level without its list keeps its place
    // (every level index keeps its height) without time steps, and its list is asked for
    // again on its own pause. So are the levels when every list failed: the catalogue is in
    // use without time steps (no weather to show, which the globe says) until one comes, and
    // neither it nor the storm feed it names is asked for again with each round of the lists.
    for (size_t i = 0; i < heightLevelsPerParam_.size(); ++i) {
        if (!isServerDataType(i)) continue;
        for (HeightLevel& level : heightLevelsPerParam_[i]) {
            if (level.files()) continue;
            level.setFiles(HeightLevel::Files{});
            listRetries_.try_emplace(listKey(i, level), now() + downloadRetryTimeInterval_);
        }
    }
    catalogueFailures_ = 0;
    scheduleListRefresh();
    isGRIBServiceInfoLoaded_ = true;
    connectionFailed_ = false;
    catalogueRefused_ = false;
    catalogueRequestFailed_ = false;
    isGRIBServiceConnecting_ = false;
}

bool WorldMapDataService::hasNoTimeSteps() const {
    if (!isGRIBServiceInfoLoaded_) return false;
    for (size_t i = 0; i < heightLevelsPerParam_.size(); ++i)
        if (isServerDataType(i))
            for (const HeightLevel& level : heightLevelsPerParam_[i])
                if (level.files() && level.files()->size() > 0) return false;
    return true;
}

void WorldMapDataService::requestFailedLists() {
    if (!mapService_) return;
    // Collected first: a list at hand is reported during the request and changes the levels.
    std::vector<std::pair<std::string, int32_t>> due;
    const double t = now();
    const auto& ids = dataTypeParamIDs();
    for (size_t i = 0; i < heightLevelsPerParam_.size(); ++i) {
        if (!isServerDataType(i)) continue;
        for (const HeightLevel& level : heightLevelsPerParam_[i]) {
            const auto retry = listRetries_.find(listKey(i, level));
            if (retry == listRetries_.end() || t < retry->second) continue;
            // Until its answer or failure, or asked again when neither came.
            retry->second = t + kCatalogueWalkSeconds;
            due.emplace_back(ids[i], level.serverPressure());
        }
    }
    for (const auto& [id, pressure] : due)
        mapService_->startMapGribParameterProductionFeedDownload(id, pressure, true);
}

void WorldMapDataService::serviceDidFailGribProductionDownloadWithErrorParameter(
    MapService&, const platform::Error& error, const std::string& parameter) {
    const bool noAnswer = isNoAnswerError(error);
    if (noAnswer)
        loadGotNoAnswer();
    else
        serviceAnswered();
    if (goneRoundKeys_.erase(parameter) > 0) {
        // A list asked for because a file it named was gone failed too. Refused by the
        // service, the catalogue may no longer hold that product or level: it comes anew.
        // Without an answer, the next gone file asks again.
        goneRoundKeys_.clear();
        if (!noAnswer) reloadDataCatalogue();
    }
    for (size_t i = 0; i < heightLevelsPerParam_.size(); ++i) {
        if (!isServerDataType(i)) continue;
        for (const HeightLevel& level : heightLevelsPerParam_[i]) {
            if (listKey(i, level) != parameter) continue;
            // Said to be lacking once more; any other answer ends the row. No answer at all
            // says nothing of the list.
            const bool lacking = isFeedGoneError(error);
            int32_t answers = 0;
            if (lacking)
                answers = lackingListAnswers_[parameter] =
                    std::min(lackingListAnswers_[parameter] + 1, 30);
            else if (!noAnswer)
                lackingListAnswers_.erase(parameter);
            // A level that has its time steps keeps them until its next list; one without
            // is asked again after the pause of a failed load, or after the growing pause of a
            // list the service says it does not have.
            if (!level.files() || level.files()->size() == 0)
                listRetries_[parameter] =
                    now() + (lacking ? lackingListPause(answers) : downloadRetryTimeInterval_);
            finishCatalogueWalkIfDone(false);
            return;
        }
    }
}

std::set<std::string> WorldMapDataService::requestLevelLists(bool force) {
    // Collected first: a list at hand is reported during the request and changes the level.
    std::vector<std::pair<std::string, int32_t>> levels;
    const auto& ids = dataTypeParamIDs();
    for (size_t i = 0; i < heightLevelsPerParam_.size(); ++i)
        if (isServerDataType(i))
            for (const HeightLevel& level : heightLevelsPerParam_[i])
                // A level whose list failed is asked for on its own pause; one whose list came
                // back empty has none and is asked with the others.
                if (!listRetries_.count(listKey(i, level)))
                    levels.emplace_back(ids[i], level.serverPressure());
    std::set<std::string> keys;
    for (const auto& [id, pressure] : levels) keys.insert(id + std::to_string(pressure));
    if (!mapService_) return {};
    for (const auto& [id, pressure] : levels)
        mapService_->startMapGribParameterProductionFeedDownload(id, pressure, force);
    return keys;
}

void WorldMapDataService::scheduleListRefresh() {
    nextListRefresh_ = now() + kTimeStepListLifetimeSeconds + kListRefreshMarginSeconds;
}

void WorldMapDataService::timeStepsGone() {
    if (!mapService_ || !isGRIBServiceInfoLoaded_ || isWalking_ || isGRIBServiceConnecting_) return;
    const double t = now();
    if (lastGoneRound_ && t - *lastGoneRound_ < kGoneFileRoundPauseSeconds) return;
    lastGoneRound_ = t;
    std::fprintf(stderr,
                 "WorldMapDataService: the service no longer has a time step its lists named; "
                 "the lists are asked for anew\n");
    scheduleListRefresh();
    goneRoundKeys_ = requestLevelLists(true);
    // Answers already at hand (none for a forced request) leave no key waiting.
}

void WorldMapDataService::reloadDataCatalogue() {
    if (!mapService_ || isGRIBServiceConnecting_) return;
    std::fprintf(stderr,
                 "WorldMapDataService: the time-step lists fail too; the data catalogue is "
                 "downloaded anew\n");
    // The catalogue in use stays until the new one is in; its levels' lists are downloaded
    // then, not taken from the cache, which holds the lists that named the gone files.
    mapService_->forgetMenu(MapService::Menu::Grib);
    forceLevelLists_ = true;
    isGRIBServiceConnecting_ = true;
    mapService_->startMapParameterGribMenuDownload();
}

void WorldMapDataService::setLevelFiles(HeightLevel& level, HeightLevel::Files files) {
    const auto& old = level.files();
    if (!old || old->records != files.records || old->names != files.names) ++filesRevision_;
    level.setFiles(std::move(files));
}

void WorldMapDataService::serviceDidFinishGribMenuDownloadWithResult(MapService&,
                                                                     const MapMenu& result) {
    serviceAnswered();
    gribCatalogueFromCache_ = std::exchange(nextCatalogueFromCache_, false);
    gribDataFailures_ = 0;
    numHeightLevels_ = 0;
    isWalking_ = true;
    // Its levels' lists are on their way.
    catalogueRequestFailed_ = false;
    // The lists of the new catalogue's levels are waited for anew.
    listRetries_.clear();
    lackingListAnswers_.clear();
    walkDeadline_ = now() + kCatalogueWalkSeconds;
    // Held while the catalogue is read: answers that arrive meanwhile (from a cache at hand)
    // cannot complete it early.
    isReadingCatalogue_ = true;
    // Products sit exactly two group levels deep.
    for (const MapMenuItemPtr& item : result) {
        const auto group = std::dynamic_pointer_cast<MapGroupDescriptor>(item);
        if (!group) continue;
        for (const MapMenuItemPtr& inner : group->items()) {
            const auto subgroup = std::dynamic_pointer_cast<MapGroupDescriptor>(inner);
            if (!subgroup) continue;
            for (const MapMenuItemPtr& entry : subgroup->items())
                if (const auto product = std::dynamic_pointer_cast<MapParameterDescriptor>(entry))
                    addHeightLevelFiles(*product);
        }
    }
    createLocalHeightLevelData();
    for (const auto& levels : heightLevelsPerParam_)
        numHeightLevels_ = std::max(numHeightLevels_, int32_t(levels.size()));
    isReadingCatalogue_ = false;
    forceLevelLists_ = false;
    goneRoundKeys_.clear();
    ++filesRevision_;  // new levels: what the lists name is asked anew
    finishCatalogueWalkIfDone(false);
}

void WorldMapDataService::addHeightLevelFiles(const MapParameterDescriptor& product) {
    const auto& ids = dataTypeParamIDs();
    const auto it = std::find(ids.begin(), ids.end(), product.paramID());
    if (it == ids.end()) return;
    const auto index = size_t(it - ids.begin());
    std::vector<HeightLevel> levels;
    for (const std::string& text : product.pressureLevels()) {
        HeightLevel level(text);
        if (!level.isValid()) continue;
        // A catalogue of thousands of levels would make an engine of as many maps a step, built
        // for seconds on the main thread, and ask for as many lists: the first levels are kept.
        if (levels.size() == kMaxHeightLevelsPerParameter) {
            std::fprintf(stderr,
                         "WorldMapDataService: \"%s\" names more than %zu height levels; the "
                         "first %zu are used\n",
                         product.paramID().c_str(), kMaxHeightLevelsPerParameter,
                         kMaxHeightLevelsPerParameter);
            break;
        }
        levels.push_back(std::move(level));
    }
    heightLevelsPerParam_[index] = levels;
    if (index == HeightLevelDataTypeTc) {
        loadStormDataAsyncForUrl(product.baseURL() + product.pattern());
        return;
    }
    // A parameter shipped with the app gets the bundle's level in place of these: an answer
    // for one of these levels would find none and the catalogue would never complete.
    if (isLocalDataType(int32_t(index)) || !mapService_) return;
    // By value: a time stamp list at hand is reported during the call and fills the level.
    // The levels waiting are counted from the levels themselves, not from these requests: a
    // product listed twice asks once per level, and its second list is the one kept.
    for (const HeightLevel& level : levels)
        mapService_->startMapGribParameterProductionFeedDownload(
            product.paramID(), level.serverPressure(), forceLevelLists_);
}

void WorldMapDataService::serviceDidFinishProductionDownloadWithDictsParameter(
    MapService&, const std::vector<ProductionTime>& files, const std::string& parameter) {
    serviceAnswered();
    if (currentMapEngineDataArray_) {
        for (const auto& product : *currentMapEngineDataArray_) {
            if (product && product->paramID() == parameter) {
                // At most the latest steps that the catalogue lists for a product.
                const size_t skip = files.size() - std::min(files.size(), kMaxProductTimeStamps);
                currentMapEngineDataTimeStamps_[parameter].assign(files.begin() + skip,
                                                                  files.end());
                return;
            }
        }
    }
    // The parameter is a parameter id followed by a level ("t850"). Levels are matched by
    // value, as the feed may write them otherwise than the catalogue ("0850", " 850"); an id
    // whose rest names none of its levels ("t" in "tmax0") does not end the walk.
    const auto& ids = dataTypeParamIDs();
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string& id = ids[i];
        if (id.size() >= parameter.size() || parameter.compare(0, id.size(), id) != 0) continue;
        // The bundle's levels list files of the app, not of the server.
        if (!isServerDataType(i)) continue;
        const auto value = HeightLevel::levelValueOfText(parameter.substr(id.size()));
        if (!value) continue;
        for (HeightLevel& level : heightLevelsPerParam_[i]) {
            if (level.serverPressure() != *value) continue;
            // A feed of thousands of steps would make a slider of years and an engine of as
            // many maps: the first steps are kept.
            std::vector<ProductionTime> kept(
                files.begin(), files.begin() + std::min(files.size(), kMaxTimeStepsPerLevel));
            setLevelFiles(level, HeightLevel::Files{std::move(kept), {}});
            const std::string key = id + std::to_string(level.serverPressure());
            goneRoundKeys_.erase(key);
            listRetries_.erase(key);
            lackingListAnswers_.erase(key);
            // Asked for again once the catalogue client's copy is no longer fresh: asked any
            // earlier, it would only hand back that copy.
            scheduleListRefresh();
            finishCatalogueWalkIfDone(false);
            return;
        }
    }
}

// MARK: loads

bool WorldMapDataService::isSameLoad(const NGImageDescriptor& a, const NGImageDescriptor& b) {
    return a.row() == b.row() && a.col() == b.col() && a.zoomLevel() == b.zoomLevel() &&
           a.pressureLevel() == b.pressureLevel() && a.name() == b.name() &&
           a.parameter() == b.parameter() && a.dtg() == b.dtg();
}

std::optional<double> WorldMapDataService::downloadFailedDateTimeForImageDesc(
    const NGImageDescriptor& d) const {
    std::optional<double> latest;
    for (const auto* list : {&failedImageDownloads_, &unusableLoads_})
        for (const auto& [when, failed] : *list)
            if (failed && isSameLoad(*failed, d)) latest = std::max(latest.value_or(when), when);
    return latest;
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::tryAsyncDownload(
    std::shared_ptr<NGImageDescriptor> d) {
    if (!d || !mapService_ || downloadFailedDateTimeForImageDesc(*d)) return nullptr;
    // A file whose cached copy did not convert is downloaded, not read again.
    if (std::any_of(damagedFiles_.begin(), damagedFiles_.end(),
                    [&d](const auto& damaged) { return isSameLoad(*damaged, *d); }))
        d->setNeedDownload(true);
    mapService_->loadImageForImageDescriptor(d, true);
    return d;
}

void WorldMapDataService::didLoadImageForImageDescriptor(
    const std::shared_ptr<NGImageDescriptor>& d) {
    if (!d) return;
    const bool hasBytes = d->hasImage() || d->imageData();
    // A load its requester cancelled is no longer waited for, and is no failure.
    if (!hasBytes && d->isLoadCancelled()) return;
    if (!hasBytes && d->downloadFailedCount() == 0) {
        // The load ended without bytes and without a failure (nothing to load, or cancelled):
        // its requester must not wait for it, nor ask for it again at once.
        d->setDownloadFailedCount(1);
        loadEndedWithoutResult(d);
        return;
    }
    if (!hasBytes || d->downloadFailedCount() != 0) return;
    serviceAnswered();
    (d->filename().empty() ? mapDataFailures_ : gribDataFailures_) = 0;
    std::erase_if(failedImageDownloads_,
                  [&d](const auto& f) { return f.second && isSameLoad(*f.second, *d); });
    if (!d->isFromCache())
        std::erase_if(damagedFiles_,
                      [&d](const auto& damaged) { return isSameLoad(*damaged, *d); });
}

void WorldMapDataService::serviceDidFailLoadForImageDescriptor(
    MapService&, const std::shared_ptr<NGImageDescriptor>& d) {
    if (!d) return;
    if (d->failedWithoutAnswer()) {
        loadGotNoAnswer();
        unansweredLoads_.push_back(now());
        hasConnectionIssues_ = true;
    } else {
        serviceAnswered();
    }
    failedImageDownloads_.emplace_back(now(), d);
    // Tiles come from the map catalogue's addresses, data files from the data catalogue's.
    const bool grib = !d->filename().empty();
    // A file of the lists that the service says is gone: it has published a new run (and
    // dropped the old one's files), or moved the product. Its lists tell which.
    const int32_t status = d->responseStatus();
    if (grib && !d->parameter().empty() && (status == 404 || status == 410)) timeStepsGone();
    int32_t& failures = grib ? gribDataFailures_ : mapDataFailures_;
    if (++failures >= kCachedCatalogueFailureLimit) forgetCachedCatalogue(grib);
}

void WorldMapDataService::forgetCachedCatalogue(bool grib) {
    (grib ? gribDataFailures_ : mapDataFailures_) = 0;
    bool& fromCache = grib ? gribCatalogueFromCache_ : mapCatalogueFromCache_;
    // A catalogue just downloaded is what the service says now: asking again changes nothing.
    if (!std::exchange(fromCache, false) || !mapService_) return;
    std::fprintf(stderr,
                 "WorldMapDataService: the loads of the cached %s catalogue keep failing; it is "
                 "downloaded anew\n",
                 grib ? "data" : "map");
    // The catalogue in use stays until the new one is in: tiles on the disk still load.
    mapService_->forgetMenu(grib ? MapService::Menu::Grib : MapService::Menu::Map);
    if (grib)
        mapService_->startMapParameterGribMenuDownload();
    else
        mapService_->startMapParameterMenuDownload();
}

void WorldMapDataService::loadFailedForImageDescriptor(
    const std::shared_ptr<NGImageDescriptor>& d) {
    if (!d) return;
    failedImageDownloads_.emplace_back(now(), d);
    // The tile service's failures do not tell an answer from none.
    unansweredLoads_.push_back(now());
    hasConnectionIssues_ = true;
}

void WorldMapDataService::loadEndedWithoutResult(const std::shared_ptr<NGImageDescriptor>& d) {
    // The failure the loader reports itself may still be on its way to the main queue.
    if (d && !downloadFailedDateTimeForImageDesc(*d)) unusableLoads_.emplace_back(now(), d);
}

void WorldMapDataService::conversionFailedForImageDescriptor(
    const std::shared_ptr<NGImageDescriptor>& d) {
    if (!d) return;
    // Files read from the bundle (no parameter, a file name) are the app's own.
    const bool fromBundle = d->parameter().empty() && !d->filename().empty();
    if (fromBundle || !d->isFromCache()) {
        // What the service sent does not convert: not asked for again for a while.
        unusableLoads_.emplace_back(now(), d);
        if (fromBundle) return;
    }
    // The damaged file leaves the cache at once (a quit before the next load would keep it),
    // and the next load downloads the file instead of reading the same bytes for ever.
    if (mapService_) mapService_->removeImageFromDisk(*d);
    if (std::none_of(damagedFiles_.begin(), damagedFiles_.end(),
                     [&d](const auto& damaged) { return isSameLoad(*damaged, *d); }))
        damagedFiles_.push_back(d);
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::downloadNewMapTileAtLevel(int32_t level,
                                                                                  int32_t x,
                                                                                  int32_t y) {
    return tryAsyncDownload(tileLoadOrder(level, x, y));
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::downloadNewDataMapTileAtLevel(int32_t level,
                                                                                      int32_t x,
                                                                                      int32_t y) {
    uint32_t step = 0;
    const auto index = getMapEngineDataIndex(&step);
    if (!index) return nullptr;
    const auto& product = (*currentMapEngineDataArray_)[*index];
    if (!MapService::isTileValidAtRow(y, x, *product, level)) return nullptr;
    const auto& stamps = currentMapEngineDataTimeStamps_.at(product->paramID());
    auto d = tileLoadOrder(level, x, y);
    d->setContent(NGImageDescriptor::Content::Image);
    d->setParameter(product->paramID());
    d->setDtg(stamps[step].dtg);
    d->setMtime(stamps[step].mtime);
    return tryAsyncDownload(std::move(d));
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::gribLoadOrder(int32_t timeIndex,
                                                                      int32_t heightLevelIndex,
                                                                      int32_t dataType) const {
    const HeightLevel* l = level(dataType, heightLevelIndex);
    // The driver bounds the time index by the first level's files only: another level may
    // have fewer.
    if (!l || !l->files() || timeIndex < 0 || size_t(timeIndex) >= l->files()->size())
        return nullptr;
    auto d = std::make_shared<NGImageDescriptor>();
    d->setPressureLevel(l->serverPressure());
    if (isLocalDataType(dataType)) {
        // The name tells one bundle file's failures from another's.
        d->setFilename(l->files()->names[size_t(timeIndex)]);
        d->setName(d->filename());
        return d;
    }
    const ProductionTime& file = l->files()->records[size_t(timeIndex)];
    if (!file.filename) return nullptr;
    d->setParameter(dataTypeParamIDs()[size_t(dataType)]);
    d->setContent(contentOfDataType(dataType));
    d->setMtime(file.mtime);
    d->setDtg(file.dtg);
    d->setFilename(*file.filename);
    d->setName(*file.filename);
    return d;
}

bool WorldMapDataService::hasGRIBFile(int32_t timeIndex, int32_t heightLevelIndex,
                                      int32_t dataType) const {
    const HeightLevel* l = level(dataType, heightLevelIndex);
    if (!l || !l->files() || timeIndex < 0 || size_t(timeIndex) >= l->files()->size()) return false;
    return isLocalDataType(dataType) || l->files()->records[size_t(timeIndex)].filename;
}

bool WorldMapDataService::canLoadGRIBDataAtTimeIndex(int32_t timeIndex, int32_t heightLevelIndex,
                                                     int32_t dataType) const {
    if (!hasGRIBFile(timeIndex, heightLevelIndex, dataType)) return false;
    const bool local = isLocalDataType(dataType);
    if (!local && !mapService_) return false;
    // The failures of the load that gribLoadOrder makes (isSameLoad with row, column and zoom
    // level 0), found without making it: the driver asks for every map it lacks at every step.
    // A bundle file that is missing or does not convert waits too: it would be read each step.
    const HeightLevel& l = *level(dataType, heightLevelIndex);
    const std::string& name = local ? l.files()->names[size_t(timeIndex)]
                                    : *l.files()->records[size_t(timeIndex)].filename;
    static const std::string kNoParameter;
    static const QDateTime kNoDate;
    const std::string& parameter = local ? kNoParameter : dataTypeParamIDs()[size_t(dataType)];
    const QDateTime& dtg = local ? kNoDate : l.files()->records[size_t(timeIndex)].dtg;
    for (const auto* list : {&failedImageDownloads_, &unusableLoads_})
        for (const auto& entry : *list) {
            const NGImageDescriptor* f = entry.second.get();
            if (f && f->row() == 0 && f->col() == 0 && f->zoomLevel() == 0 &&
                f->pressureLevel() == l.serverPressure() && f->name() == name &&
                f->parameter() == parameter && f->dtg() == dtg)
                return false;
        }
    return true;
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::downloadNewGRIBDataAtTimeIndex(
    int32_t timeIndex, int32_t heightLevelIndex, int32_t dataType) {
    auto d = gribLoadOrder(timeIndex, heightLevelIndex, dataType);
    if (!d) return nullptr;
    if (isLocalDataType(dataType))
        return downloadFailedDateTimeForImageDesc(*d)
                   ? nullptr
                   : asyncLoad(std::move(d), timeIndex, dataType);
    return tryAsyncDownload(std::move(d));
}

// MARK: overlay products

bool WorldMapDataService::setMapEngineDataTypes(
    std::optional<std::vector<std::shared_ptr<MapParameterDescriptor>>> types) {
    auto same = [](const auto& a, const auto& b) { return a && b && a->paramID() == b->paramID(); };
    if (currentMapEngineDataArray_ && types &&
        std::equal(currentMapEngineDataArray_->begin(), currentMapEngineDataArray_->end(),
                   types->begin(), types->end(), same))
        return false;
    currentMapEngineDataArray_ = std::move(types);
    currentMapEngineDataTimeStamps_.clear();
    if (currentMapEngineDataArray_ && mapService_)
        for (const auto& product : *currentMapEngineDataArray_)
            if (product) mapService_->startMapParameterProductionFeedDownload(product->paramID());
    return true;
}

std::optional<size_t> WorldMapDataService::getMapEngineDataIndex(uint32_t* timeIndex) const {
    uint32_t t = uint32_t(std::max(currentMapEngineDataTimeStampIndex_, 0));
    if (!currentMapEngineDataArray_) return std::nullopt;
    for (size_t i = 0; i < currentMapEngineDataArray_->size(); ++i) {
        const auto& product = (*currentMapEngineDataArray_)[i];
        const auto it = product ? currentMapEngineDataTimeStamps_.find(product->paramID())
                                : currentMapEngineDataTimeStamps_.end();
        if (it == currentMapEngineDataTimeStamps_.end() || it->second.empty()) return std::nullopt;
        if (t >= it->second.size()) {
            t -= uint32_t(it->second.size());
            continue;
        }
        if (timeIndex) *timeIndex = t;
        return i;
    }
    return std::nullopt;
}

int32_t WorldMapDataService::getNumTimeIndicesForCurrentMapEngineDataType() const {
    if (!currentMapEngineDataArray_) return 0;
    int32_t count = 0;
    for (const auto& product : *currentMapEngineDataArray_) {
        const auto it = product ? currentMapEngineDataTimeStamps_.find(product->paramID())
                                : currentMapEngineDataTimeStamps_.end();
        if (it == currentMapEngineDataTimeStamps_.end() || it->second.empty()) return 0;
        count += int32_t(it->second.size());
    }
    return count;
}

double WorldMapDataService::getCurrentMapEngineDateAtTimeIndex(int32_t timeIndex) const {
    if (!currentMapEngineDataArray_ || timeIndex < 0) return now();
    auto t = uint32_t(timeIndex);
    for (const auto& product : *currentMapEngineDataArray_) {
        const auto it = product ? currentMapEngineDataTimeStamps_.find(product->paramID())
                                : currentMapEngineDataTimeStamps_.end();
        if (it == currentMapEngineDataTimeStamps_.end() || it->second.empty()) return now();
        if (t < it->second.size()) return seconds(it->second[t].dtg);
        t -= uint32_t(it->second.size());
    }
    return now();
}

bool WorldMapDataService::isCurrentMapEngineDataTypeTranslucent() const {
    uint32_t step = 0;
    const auto index = getMapEngineDataIndex(&step);
    // Whether the product names a transparency at all, not what it says.
    return index && (*currentMapEngineDataArray_)[*index]->transparent().has_value();
}

// MARK: time and height

const HeightLevel* WorldMapDataService::level(int32_t dataType, int32_t index) const {
    const std::vector<HeightLevel>& levels = heightLevels(dataType);
    if (index < 0 || size_t(index) >= levels.size()) return nullptr;
    return &levels[size_t(index)];
}

const HeightLevel* WorldMapDataService::firstLevelWithFiles(int32_t dataType) const {
    for (const HeightLevel& l : heightLevels(dataType))
        if (l.files() && l.files()->size() > 0) return &l;
    return nullptr;
}

int32_t WorldMapDataService::GetNumTimeIndicesForDataType(int32_t dataType) const {
    if (!isGRIBServiceInfoLoaded_) return 0;
    const HeightLevel* first = firstLevelWithFiles(dataType);
    return first ? int32_t(first->files()->size()) : 0;
}

double WorldMapDataService::GetDateAtFloatingTimeIndex(double x, int32_t dataType) const {
    const HeightLevel* first = firstLevelWithFiles(dataType);
    if (!isGRIBServiceInfoLoaded_ || !first || first->files()->records.empty()) return now();
    const auto& files = first->files()->records;
    const auto [i, j] = bracket(x, files.size());
    const double a = seconds(files[size_t(i)].dtg), b = seconds(files[size_t(j)].dtg);
    const double f = std::isfinite(x) ? x - double(i) : 0.0;
    return a + f * (b - a);
}

int32_t WorldMapDataService::GetPressureInhPaAtHeightLevelIndex(int32_t index,
                                                                int32_t dataType) const {
    const HeightLevel* l = level(dataType, index);
    return l ? l->pressure() : 0;
}

double WorldMapDataService::GetPressureInhPaAtFloatingHeightLevelIndex(double x,
                                                                       int32_t dataType) const {
    const std::vector<HeightLevel>& levels = heightLevels(dataType);
    if (levels.empty()) return 0.0;
    const auto [i, j] = bracket(x, levels.size());
    const double a = levels[size_t(i)].pressure(), b = levels[size_t(j)].pressure();
    const double f = std::isfinite(x) ? x - double(i) : 0.0;
    return a + f * (b - a);
}

double WorldMapDataService::GetHeightInMAtFloatingHeightLevelIndex(double x,
                                                                   int32_t dataType) const {
    return HeightLevel::AtmPressureToHeightInM(
        GetPressureInhPaAtFloatingHeightLevelIndex(x, dataType));
}

// MARK: tropical storms

void WorldMapDataService::loadStormDataAsyncForUrl(const std::string& url) {
    // A catalogue that comes again (a walk started over, stale data, a gone file) names the
    // feed at hand: it keeps its storms and the time of its renewal or of its next try.
    if (!url.empty() && url == stormFeedURL_) return;
    if (tropicalCycloneData_) ++stormDataRevision_;
    tropicalCycloneData_.reset();
    previousStormData_.reset();
    stormFeedURL_ = url;
    stormFeedFailures_ = 0;
    requestStormFeed();
}

void WorldMapDataService::requestStormFeed() {
    isStormFeedLoading_ = true;
    const uint64_t generation = ++stormRequestGeneration_;
    std::weak_ptr<WorldMapDataService> weak = weak_from_this();
    platform::dispatchGlobal([weak, url = stormFeedURL_, generation] {
        platform::HttpOptions options;
        options.timeoutSeconds = kStormFeedTimeoutSeconds;
        options.totalTimeoutSeconds = kStormFeedDeadlineSeconds;
        options.maxBodyBytes = kMaxStormFeedBytes;
        platform::HttpResult result = platform::httpGet(url, options);
        // An error page is no storm feed, and neither is an answer that is no XML document
        // (nothing at all, a cut answer, garbage): the storm reader could not read it, and
        // taken as the feed it would replace one that it can.
        const bool ok = result.ok() && result.response.status < 400 &&
                        isReadableStormFeed(result.response.body);
        auto body = std::make_shared<std::string>(std::move(result.response.body));
        platform::dispatchMain([weak, generation, ok, body] {
            auto self = weak.lock();
            // A later request (a new catalogue's feed) replaced this one.
            if (!self || generation != self->stormRequestGeneration_) return;
            self->stormFeedAnswered(ok, std::move(*body));
        });
    });
}

bool WorldMapDataService::isReadableStormFeed(std::string_view body) {
    return !body.empty() && platform::dictionaryForXMLData(body).ok();
}

void WorldMapDataService::stormFeedFailed() {
    // Asked again while the app runs, each failure in a row waiting longer up to the ceiling: a
    // feed that failed once at start no longer leaves the globe without storms until the next
    // catalogue. A feed at hand stays meanwhile.
    stormFeedFailures_ = std::min(stormFeedFailures_ + 1, 30);
    nextStormFeedRequest_ = now() + retryWait(stormFeedFailures_);
}

void WorldMapDataService::tropicalStormDataUnreadable(uint64_t revision) {
    if (revision != stormDataRevision_ || !tropicalCycloneData_) return;
    std::fprintf(stderr,
                 "WorldMapDataService: the storm feed cannot be read; the last feed that could "
                 "stays, and the feed is asked for again\n");
    // The feed before it was read: it is the one at hand again (also for a reader that starts
    // afresh), and the unreadable one counts as a failed answer.
    tropicalCycloneData_ = std::move(previousStormData_);
    previousStormData_.reset();
    ++stormDataRevision_;
    if (!isStormFeedLoading_) stormFeedFailed();
}

void WorldMapDataService::stormFeedAnswered(bool ok, std::string body) {
    isStormFeedLoading_ = false;
    if (!ok) {
        stormFeedFailed();
        return;
    }
    stormFeedFailures_ = 0;
    // Renewed with the levels' lists: the service publishes new advisories as it publishes
    // new runs.
    nextStormFeedRequest_ = now() + kTimeStepListLifetimeSeconds + kListRefreshMarginSeconds;
    if (tropicalCycloneData_ && tropicalCycloneData_->size() == body.size() &&
        std::equal(body.begin(), body.end(), tropicalCycloneData_->begin()))
        return;
    previousStormData_ = std::move(tropicalCycloneData_);
    tropicalCycloneData_ = std::vector<uint8_t>(body.begin(), body.end());
    ++stormDataRevision_;
}

// MARK: parameters

const std::array<std::string, kNumHeightLevelDataTypes>& WorldMapDataService::dataTypeParamIDs() {
    static const std::array<std::string, kNumHeightLevelDataTypes> ids = {
        "t",   "u",    "v",    "du",        "dv",          "preca", "cloudsimc", "msl",
        "sst", "tmin", "tmax", "prec_days", "prec_amount", "mds",   "tc"};
    return ids;
}

const std::vector<HeightLevel>& WorldMapDataService::heightLevels(int32_t dataType) const {
    static const std::vector<HeightLevel> none;
    if (dataType < 0 || dataType >= kNumHeightLevelDataTypes) return none;
    return heightLevelsPerParam_[size_t(dataType)];
}

void WorldMapDataService::replaceLevels(const std::string& paramID,
                                        std::vector<std::string> names) {
    const auto& ids = dataTypeParamIDs();
    auto it = std::find(ids.begin(), ids.end(), paramID);
    if (it == ids.end()) return;
    HeightLevel level("0");
    level.setFiles(HeightLevel::Files{{}, std::move(names)});
    heightLevelsPerParam_[size_t(it - ids.begin())] = {std::move(level)};
}

void WorldMapDataService::createLocalHeightLevelDataForGRIBParamID(const std::string& paramID,
                                                                   const std::string& basePath,
                                                                   int32_t startIndex,
                                                                   int32_t endIndex) {
    const char* component = paramID == "du" ? "10u" : "10v";
    std::vector<std::string> names;
    for (int32_t i = startIndex; i <= endIndex; ++i)
        names.push_back(basePath + "20130808_1200_" + std::to_string(i) + "_" + component + ".grb");
    replaceLevels(paramID, std::move(names));
}

void WorldMapDataService::createLocalHeightLevelDataForParamID(const std::string& paramID,
                                                               const std::string& basePath,
                                                               int32_t startIndex,
                                                               int32_t endIndex) {
    std::vector<std::string> names;
    for (int32_t i = startIndex; i <= endIndex; ++i) {
        char month[16];
        std::snprintf(month, sizeof month, "%02d", int(i));
        names.push_back(basePath + paramID + "/" + paramID + "_" + month + ".jp2");
    }
    replaceLevels(paramID, std::move(names));
}

void WorldMapDataService::createLocalHeightLevelData() {
    for (const char* id : {"du", "dv"})
        createLocalHeightLevelDataForGRIBParamID(id, "wrf/wind/", 0, 12);
    for (const char* id : {"sst", "tmin", "tmax", "prec_days", "prec_amount", "mds"})
        createLocalHeightLevelDataForParamID(id, "climate/", 1, 12);
}

bool WorldMapDataService::isLocalDataType(int32_t dataType) {
    return dataType >= 0 && dataType < 14 && (kLocalDataTypes >> dataType) & 1;
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::loadLocalGRIBDataAtTimeIndex(
    int32_t timeIndex, int32_t heightLevelIndex, int32_t dataType) {
    if (!isLocalDataType(dataType)) return nullptr;
    auto d = gribLoadOrder(timeIndex, heightLevelIndex, dataType);
    if (!d || downloadFailedDateTimeForImageDesc(*d)) return nullptr;
    return asyncLoad(std::move(d), timeIndex, dataType);
}

std::shared_ptr<NGImageDescriptor> WorldMapDataService::asyncLoad(
    std::shared_ptr<NGImageDescriptor> d, int32_t, int32_t) {
    if (!d) return d;
    d->setIsLoading(true);
    platform::dispatchGlobal([d, self = weak_from_this()] {
        const std::string path = NGCore::fullPathForFileName(d->filename());
        if (nameEndsWith(path, "jp2")) {
            d->setImage(MapService::imageImmediateLoadWithContentsOfFile(path, true));
        } else if (auto bytes = MapService::dataImmediateLoadWithContentsOfFile(path);
                   bytes && !bytes->empty()) {  // an empty file holds no field
            d->setImageData(std::move(*bytes));
        }
        d->setIsLoading(false);
        if (!d->image().isNull() || d->imageData()) return;
        // The failure is told on the main queue, where it is remembered before the poller
        // sees it: a file that is not there is not read again at the next step.
        platform::dispatchMain([d, self] {
            if (auto service = self.lock()) service->loadEndedWithoutResult(d);
            d->setDownloadFailedCount(d->downloadFailedCount() + 1);
        });
    });
    return d;
}

}  // namespace streaming
