#pragma once
// The streaming driver's view of the map-product catalogue. It owns the catalogue client
// (MapService) and is its delegate: it names the endpoint and the cache files, loads the map
// catalogue and then the data catalogue, keeps for every weather parameter its height levels
// with the production time stamps of each level, turns the engines' wishes into load orders
// with a 10-second back-off after failures, keeps the state of the map-engine overlay
// products, answers the time, pressure and altitude questions of the globe and fetches the
// tropical-storm feed. The parameters shipped with the app (wind detail as GRIB files, the
// monthly climate maps as JPEG 2000 images) are read from the bundle on the global queue
// instead of going to the catalogue service.
//
// Everything runs on the main thread except the endpoint and cache-file answers, which the
// catalogue client asks from its queues (they only read what is fixed at creation).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "streaming/HeightLevel.h"
#include "streaming/ImageDownloadData.h"
#include "streaming/MapParameterDescriptor.h"
#include "streaming/MapServiceDelegate.h"
#include "streaming/NGImageDescriptor.h"

namespace streaming {

class MapService;

// The environment variable that names the map-product service's endpoint (scheme, host and
// port); without it the built-in endpoint is used.
inline constexpr const char* kMapServiceURLEnvironment = "NUBI_MAP_SERVICE_URL";
inline constexpr const char* kDefaultMapServiceEndpoint = "http://localhost";
// The folder under Caches that holds the catalogue caches, and the file in it that records
// which endpoint they came from.
inline constexpr const char* kMapServiceCacheFolder = "MapService";
inline constexpr const char* kMapServiceEndpointFile = "endpoint.txt";

class WorldMapDataService : public MapServiceDelegate,
                            public std::enable_shared_from_this<WorldMapDataService> {
public:
    // Seconds since 1970-01-01 00:00 UTC.
    using Clock = std::function<double()>;

    // A service with its catalogue client (a new one unless given), which it becomes the
    // delegate of. `endpoint` replaces the setting (tests); `clock` the system clock. Cached
    // catalogues that came from another endpoint are dropped, as their addresses lead there.
    static std::shared_ptr<WorldMapDataService> create(
        std::shared_ptr<MapService> mapService = nullptr, Clock clock = {},
        std::optional<std::string> endpoint = std::nullopt);
    // Only the parameter list and the bundle parameters: no catalogue client.
    WorldMapDataService();
    ~WorldMapDataService() override;
    WorldMapDataService(const WorldMapDataService&) = delete;
    WorldMapDataService& operator=(const WorldMapDataService&) = delete;

    // The endpoint setting: $NUBI_MAP_SERVICE_URL, else the built-in one; no trailing "/".
    static std::string mapServiceEndpoint();

    const std::shared_ptr<MapService>& mapService() const { return mapService_; }
    // Drops the catalogue client.
    void shutdown();
    double now() const;

    // MARK: state

    bool isMapServiceConnecting() const { return isMapServiceConnecting_; }
    bool isGRIBServiceConnecting() const { return isGRIBServiceConnecting_; }
    bool isMapServiceInfoLoaded() const { return isMapServiceInfoLoaded_; }
    // The data catalogue's levels are known and each level's time-step list has answered or
    // failed (or the walk's deadline passed, one of them having answered or failed). A field
    // whose list failed has no time steps until it comes: the others are used meanwhile.
    bool isGRIBServiceInfoLoaded() const { return isGRIBServiceInfoLoaded_; }
    // The data catalogue is in use, yet none of the service's levels has time steps: every
    // level's list failed (each is asked for again on its own pause). No weather of the service
    // can be shown until one comes.
    bool hasNoTimeSteps() const;
    // The last catalogue request failed without an answer while neither catalogue was loaded:
    // the service could not be reached.
    bool connectionFailed() const { return connectionFailed_; }
    // The last catalogue request was answered, but with nothing usable (an error page, a broken,
    // oversized or empty answer), while neither catalogue was loaded: the service, not the
    // network, is at fault. It is asked again after its pause.
    bool isCatalogueRefused() const { return catalogueRefused_; }
    // The data catalogue is not in, and the last request for it (or for the map catalogue
    // before it) failed, with or without an answer: no weather can be shown until it comes,
    // which it is asked for again after its pause.
    bool hasCatalogueFailed() const { return !isGRIBServiceInfoLoaded_ && catalogueRequestFailed_; }
    // A load got no answer at all within the last `downloadRetryTimeInterval`, and the service
    // has answered nothing since: the connection, not the service, is at fault. Loads the
    // service refused (a missing file, an error page) are no connection issue.
    bool hasConnectionIssues() const { return hasConnectionIssues_; }
    // connectionFailed, or the service has given no answer at all to the loads of the last
    // `downloadRetryTimeInterval` or more (and still gave none within twice that): once the
    // catalogue is in, that is how a vanished service shows.
    bool isConnectionLost() const;
    int32_t numWorldMapLODs() const { return numWorldMapLODs_; }
    int32_t numHeightLevels() const { return numHeightLevels_; }
    double nextPermissibleServiceConnectionTime() const { return nextPermissibleConnection_; }
    double downloadRetryTimeInterval() const { return downloadRetryTimeInterval_; }
    // The levels of the data catalogue still waiting for their time stamps.
    int32_t numRemainingDataTypeProductRequests() const;
    // When the list of the level of that key ("msl0") is next asked for, while it has none.
    std::optional<double> nextListRequestTime(const std::string& key) const {
        const auto it = listRetries_.find(key);
        return it == listRetries_.end() ? std::nullopt : std::optional<double>(it->second);
    }
    // Catalogue failures since the last complete catalogue: each doubles the wait before the
    // next request, from `downloadRetryTimeInterval` up to kMaxCatalogueRetrySeconds, so that
    // a feed that keeps failing is not asked in a storm, and one that answers again is used
    // within the ceiling.
    int32_t catalogueFailureCount() const { return catalogueFailures_; }
    // How long the data catalogue waits for its levels' time stamps: then it is used with the
    // levels that answered, or, when none answered or failed, asked for again. A level's list
    // that failed waits no longer: it is asked for again by itself `downloadRetryTimeInterval`
    // after its failure, or after the growing pause of a list the service lacks
    // (kLackingListMaxPauseSeconds), and again when neither answer nor failure came within this
    // time.
    static constexpr double kCatalogueWalkSeconds = 60;
    static constexpr double kMaxCatalogueRetrySeconds = 30;
    // How long the levels' time-step lists are used before they are asked for again (as long
    // as the catalogue client keeps them fresh), counted from the last list that came: a
    // long-running app follows the service's new model runs.
    static constexpr double kTimeStepListLifetimeSeconds = 360;
    // After the last list came: by then the catalogue client's copy of every list is stale.
    static constexpr double kListRefreshMarginSeconds = 10;
    // The pause of the lists' own refresh: as often as a level's list is asked for while the
    // service answers it.
    static constexpr double kListRefreshSeconds =
        kTimeStepListLifetimeSeconds + kListRefreshMarginSeconds;
    // A file the lists name that the service says is gone (404, 410) starts a round of the
    // lists, downloaded whatever the cache holds, at most once in this time. The round asks for
    // every level but those waiting on a pause of their own after a failed list (listRetries_):
    // the levels with time steps and those whose list came back empty. Lists the service then
    // refuses bring the data catalogue anew.
    static constexpr double kGoneFileRoundPauseSeconds = 30;
    // A level without time steps whose list the service says it does not have (404, 410) asks
    // for it again after a pause that starts at the pause of a failed load
    // (`downloadRetryTimeInterval`) and doubles with each such answer in a row, up to the
    // lists' own refresh: a catalogue naming sixty levels the service lacks made six requests a
    // second, while a list that lacked for a minute comes within seconds of its return. Any other
    // answer of that list starts the pause again from the bottom.
    static constexpr double kLackingListMaxPauseSeconds = kListRefreshSeconds;
    // The pause before a lacking list is asked for again after `answers` such answers in a row
    // (1 or more).
    double lackingListPause(int32_t answers) const;
    // Changes whenever the time steps of a level change (a new run, a new catalogue): the
    // driver then replaces the maps it handed over from files the lists no longer name.
    uint64_t filesRevision() const { return filesRevision_; }
    // Failed loads in a row, none succeeding, after which a catalogue taken from the cache is
    // dropped and downloaded anew: its addresses may lead nowhere.
    static constexpr int32_t kCachedCatalogueFailureLimit = 16;
    // The most time steps a level keeps: more than the longest forecast in 3-hour steps.
    static constexpr size_t kMaxTimeStepsPerLevel = 160;
    // The most time steps of an overlay product: the catalogue's own list of a product's
    // time stamps holds no more.
    static constexpr size_t kMaxProductTimeStamps = 40;
    // The most height levels a parameter keeps: more than any model's pressure levels. The
    // weather-layer engine holds a slot per level and time step, and each level asks for a list.
    static constexpr size_t kMaxHeightLevelsPerParameter = 64;

    // "t", "u", "v", "du", "dv", "preca", "cloudsimc", "msl", "sst", "tmin", "tmax",
    // "prec_days", "prec_amount", "mds", "tc": the index is the HeightLevelDataType.
    static const std::array<std::string, kNumHeightLevelDataTypes>& dataTypeParamIDs();
    const std::vector<HeightLevel>& heightLevels(int32_t dataType) const;

    // MARK: connection

    // Every update step: expires old load failures, then asks for the catalogue that is
    // missing (not before nextPermissibleServiceConnectionTime, one request at a time).
    void checkConnectionHealth();
    // Drops load failures `downloadRetryTimeInterval` old or older; hasConnectionIssues is
    // whether any is left.
    void UpdateConnectionIssueStatus();
    // True once when the data catalogue's first temperature file is more than 12 hours old:
    // the data catalogue is then loaded anew.
    bool needConnectionUpdate();

    // MARK: load orders (nothing when the load was not started)

    std::shared_ptr<NGImageDescriptor> downloadNewMapTileAtLevel(int32_t level, int32_t x,
                                                                 int32_t y);
    std::shared_ptr<NGImageDescriptor> downloadNewDataMapTileAtLevel(int32_t level, int32_t x,
                                                                     int32_t y);
    // File t of level h of parameter p; nothing for indices outside the tables.
    std::shared_ptr<NGImageDescriptor> downloadNewGRIBDataAtTimeIndex(int32_t timeIndex,
                                                                      int32_t heightLevelIndex,
                                                                      int32_t dataType);
    // The load order of that file without starting it; nothing outside the tables.
    std::shared_ptr<NGImageDescriptor> gribLoadOrder(int32_t timeIndex, int32_t heightLevelIndex,
                                                     int32_t dataType) const;
    // Whether the lists name a file for step t of level h of parameter p (allocates nothing).
    bool hasGRIBFile(int32_t timeIndex, int32_t heightLevelIndex, int32_t dataType) const;
    // Whether downloadNewGRIBDataAtTimeIndex would start a load now (allocates nothing).
    bool canLoadGRIBDataAtTimeIndex(int32_t timeIndex, int32_t heightLevelIndex,
                                    int32_t dataType) const;
    // Nothing while the same load failed less than `downloadRetryTimeInterval` ago.
    std::shared_ptr<NGImageDescriptor> tryAsyncDownload(std::shared_ptr<NGImageDescriptor> d);
    // When the same load last failed, if it is still remembered.
    std::optional<double> downloadFailedDateTimeForImageDesc(const NGImageDescriptor& d) const;
    // A load whose bytes the driver could not convert (a picture that does not decode, or
    // decodes only with warnings) or that gave the engines nothing (wind halves of different
    // sizes, a container without pictures). Its file leaves the cache. A file read from the cache
    // is downloaded at the next request; one the service sent is not asked for again within
    // `downloadRetryTimeInterval`. Not a connection issue: the service answered.
    void conversionFailedForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d);
    // A load that ended with neither bytes nor a failure the loader reported (yet), or a
    // bundle file that is missing: it is not started again within `downloadRetryTimeInterval`,
    // so that nothing is asked for at every step. Not a connection issue.
    void loadEndedWithoutResult(const std::shared_ptr<NGImageDescriptor>& d);
    // A load that failed outside the catalogue client (the Mercator tile service): it is not
    // started again within `downloadRetryTimeInterval`.
    void loadFailedForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d);
    // Same row, column, zoom level and pressure level, and equal name, parameter and time step.
    static bool isSameLoad(const NGImageDescriptor& a, const NGImageDescriptor& b);

    // MARK: overlay products of the map engine

    // False (nothing changes) when the list names the same products in the same order.
    bool setMapEngineDataTypes(
        std::optional<std::vector<std::shared_ptr<MapParameterDescriptor>>> types);
    void setCurrentMapEngineTimeIndex(int32_t index) {
        currentMapEngineDataTimeStampIndex_ = index;
    }
    int32_t currentMapEngineTimeIndex() const { return currentMapEngineDataTimeStampIndex_; }
    // The overlay product of the current step, or nothing; *timeIndex becomes the step inside
    // that product.
    std::optional<size_t> getMapEngineDataIndex(uint32_t* timeIndex) const;
    int32_t getNumTimeIndicesForCurrentMapEngineDataType() const;
    double getCurrentMapEngineDateAtTimeIndex(int32_t timeIndex) const;
    bool isCurrentMapEngineDataTypeTranslucent() const;

    // MARK: time and height (p: HeightLevelDataType)

    int32_t GetNumTimeIndicesForDataType(int32_t dataType) const;
    // Seconds since 1970; the current date while the parameter has no dated files.
    double GetDateAtFloatingTimeIndex(double timeIndex, int32_t dataType) const;
    int32_t GetPressureInhPaAtHeightLevelIndex(int32_t index, int32_t dataType) const;
    double GetPressureInhPaAtFloatingHeightLevelIndex(double index, int32_t dataType) const;
    double GetHeightInMAtFloatingHeightLevelIndex(double index, int32_t dataType) const;

    // MARK: data catalogue

    // The levels of a product of the data catalogue, and the requests for their time stamps.
    void addHeightLevelFiles(const MapParameterDescriptor& product);

    // MARK: bundle parameters

    // One level "0" whose files are the bundle names for every index from first to last:
    // "<base>20130808_1200_<i>_10u.grb" ("10v" for any id but "du"), and
    // "<base><id>/<id>_<MM>.jp2". Ids outside the parameter list change nothing.
    void createLocalHeightLevelDataForGRIBParamID(const std::string& paramID,
                                                  const std::string& basePath, int32_t startIndex,
                                                  int32_t endIndex);
    void createLocalHeightLevelDataForParamID(const std::string& paramID,
                                              const std::string& basePath, int32_t startIndex,
                                              int32_t endIndex);
    // The bundle parameters made when the data catalogue arrives: wind detail steps 0 to 12,
    // climate months 1 to 12.
    void createLocalHeightLevelData();
    // True for "du", "dv" and the six climate parameters.
    static bool isLocalDataType(int32_t dataType);

    // A load order for file t of level h of a bundle parameter, read in the background;
    // nothing for indices outside the tables.
    std::shared_ptr<NGImageDescriptor> loadLocalGRIBDataAtTimeIndex(int32_t timeIndex,
                                                                    int32_t heightLevelIndex,
                                                                    int32_t dataType);
    // Reads the descriptor's bundle file on the global queue: JPEG 2000 maps as an image, other
    // files as bytes. A missing, empty or unreadable file grows the failure count on the main
    // queue, once the failure is remembered; `isLoading` is cleared before that, so a poller
    // that sees neither bytes nor failure keeps waiting.
    std::shared_ptr<NGImageDescriptor> asyncLoad(std::shared_ptr<NGImageDescriptor> descriptor,
                                                 int32_t timeIndex, int32_t dataType);

    // MARK: tropical storms

    // The storm feed is a few kilobytes of tracks: a longer answer is no storm feed.
    static constexpr size_t kMaxStormFeedBytes = size_t(4) << 20;
    // Fetches the storm feed in the background; the last complete feed until then is dropped.
    // The feed already named changes nothing: its storms stay and it is asked for on its own
    // times.
    // A failed answer (no answer, an error page, nothing, or no XML document) is asked for
    // again by checkConnectionHealth, after each failure in a row twice as long (from
    // `downloadRetryTimeInterval` up to kMaxCatalogueRetrySeconds); a feed that came is asked
    // for again with the levels' lists (kTimeStepListLifetimeSeconds and the margin later), and
    // kept while its renewal fails.
    void loadStormDataAsyncForUrl(const std::string& url);
    // Whether an answer can be the storm feed: an XML document that the storm reader's XML
    // reader takes.
    static bool isReadableStormFeed(std::string_view body);
    // The reader of the feed of that revision could not read it (content of the wrong kind):
    // the feed before it is the one at hand again, and the unreadable one counts as a failed
    // answer. A report for a revision no longer current changes nothing.
    void tropicalStormDataUnreadable(uint64_t revision);
    const std::optional<std::vector<uint8_t>>& tropicalStormData() const {
        return tropicalCycloneData_;
    }
    // Changes whenever tropicalStormData() does, so that a reader of the feed can tell a new
    // one from the one it read.
    uint64_t tropicalStormDataRevision() const { return stormDataRevision_; }
    // Storm feed requests that failed in a row, and when the next request is due (none before
    // the catalogue named the feed).
    int32_t stormFeedFailureCount() const { return stormFeedFailures_; }
    std::optional<double> nextStormFeedRequestTime() const {
        return stormFeedURL_.empty() ? std::nullopt : std::optional<double>(nextStormFeedRequest_);
    }

    // MARK: MapServiceDelegate

    std::string serverForService(model::ServiceClient& service) override;
    std::string pathForService(model::ServiceClient& service) override;
    std::optional<std::string> versionForService(model::ServiceClient& service) override;
    std::optional<std::string> productIDForService(model::ServiceClient& service) override;
    std::optional<std::string> urlForMenuConfigCacheOfService(MapService& service) override;
    std::optional<std::string> urlForMenuCacheOfService(MapService& service) override;
    std::optional<std::string> urlForProductionCacheOfService(MapService& service) override;
    std::optional<std::string> urlForGribMenuCacheOfService(MapService& service) override;
    std::optional<std::string> urlForGribMenuConfigCacheOfService(MapService& service) override;
    void serviceDidFinishDownloadWithResult(MapService& service, const MapMenu& result) override;
    void serviceDidFinishGribMenuDownloadWithResult(MapService& service,
                                                    const MapMenu& result) override;
    void serviceDidFinishProductionDownloadWithDictsParameter(
        MapService& service, const std::vector<ProductionTime>& files,
        const std::string& parameter) override;
    void downloadFailedForService(model::ServiceClient& service,
                                  const platform::Error& error) override;
    void serviceDidFailGribProductionDownloadWithErrorParameter(
        MapService& service, const platform::Error& error, const std::string& parameter) override;
    void downloadNotNeededForService(model::ServiceClient& service) override;
    void downloadCompleteForService(model::ServiceClient& service) override;
    void didLoadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d) override;
    void serviceDidFailLoadForImageDescriptor(MapService& service,
                                              const std::shared_ptr<NGImageDescriptor>& d) override;
    bool serviceIsTileVisible(MapService& service, NGImageDescriptor& d) override { return true; }

    // Caches/"MapService"/name; nothing without a caches folder.
    std::optional<std::string> cacheFilePath(const char* name) const;

private:
    WorldMapDataService(std::shared_ptr<MapService> mapService, Clock clock, std::string endpoint);
    // Drops the cached catalogues when they came from another endpoint, and records this one.
    void forgetCachesOfOtherEndpoints();
    void replaceLevels(const std::string& paramID, std::vector<std::string> names);
    const HeightLevel* level(int32_t dataType, int32_t index) const;
    // The first level of the parameter that has files: levels that never answered stay in
    // the list (the level indices of all parameters must keep meaning the same heights).
    const HeightLevel* firstLevelWithFiles(int32_t dataType) const;
    static bool isServerDataType(size_t dataType);
    // A catalogue request failed: the next waits longer, up to the ceiling.
    void catalogueFailed();
    // The retry interval doubled for each of `times` in a row after the first, up to `ceiling`.
    double doublingWait(int32_t times, double ceiling) const;
    // The wait after `failures` failed requests in a row: doubling from the retry interval up
    // to the ceiling.
    double retryWait(int32_t failures) const;
    void waitBeforeNextCatalogueRequest();
    // Ends the data catalogue's walk once every level's list answered or failed, or after its
    // deadline; the levels without a list wait for it on their own pause (listRetries_).
    void finishCatalogueWalkIfDone(bool deadlinePassed);
    // Asks again for the lists of levels without time steps whose pause is over.
    void requestFailedLists();
    // The key of a level's list: the parameter id followed by the level ("t850").
    static std::string listKey(size_t dataType, const HeightLevel& level);
    // Asks for the time-step list of every level of the server's parameters but those waiting
    // on their own pause after a failed list (listRetries_): the levels with time steps, those
    // whose list came back empty and those waiting for nothing. The keys asked.
    std::set<std::string> requestLevelLists(bool force);
    // The service said a file its lists named is gone: its lists are asked for anew.
    void timeStepsGone();
    // The lists asked for after a gone file failed too: the data catalogue is downloaded anew,
    // its levels' lists with it.
    void reloadDataCatalogue();
    void forgetCachedCatalogue(bool grib);
    // The service answered (a file, an error page, a feed): it is reachable.
    void serviceAnswered();
    void loadGotNoAnswer();
    // A level's time steps became `files`; the revision moves when they differ.
    void setLevelFiles(HeightLevel& level, HeightLevel::Files files);

    std::shared_ptr<MapService> mapService_;
    Clock clock_;
    const std::string endpoint_;

    double nextPermissibleConnection_ = 0;
    const double downloadRetryTimeInterval_ = 10.0;
    bool isMapServiceConnecting_ = false;
    bool isGRIBServiceConnecting_ = false;
    bool isMapServiceInfoLoaded_ = false;
    bool isGRIBServiceInfoLoaded_ = false;
    bool connectionFailed_ = false;
    bool catalogueRefused_ = false;
    // The last catalogue request failed; cleared when a catalogue comes.
    bool catalogueRequestFailed_ = false;
    bool hasConnectionIssues_ = false;
    int32_t numWorldMapLODs_ = 7;
    int32_t numHeightLevels_ = 0;
    std::vector<std::vector<HeightLevel>> heightLevelsPerParam_;

    // The data catalogue's walk: its products are being read (answers cannot complete it yet),
    // or it waits for the time stamps of its levels until the deadline.
    bool isWalking_ = false;
    bool isReadingCatalogue_ = false;
    double walkDeadline_ = 0;
    // The levels without time steps whose list failed or never answered, by key, with when
    // their list is next asked for.
    std::map<std::string, double> listRetries_;
    // By key, how many times in a row the service said it has no such list: the lacking
    // list's pause grows with it. Only the levels of the catalogue in use.
    std::map<std::string, int32_t> lackingListAnswers_;
    int32_t catalogueFailures_ = 0;
    // The levels' lists: when they are next asked for, the round a gone file started and the
    // keys of that round still unanswered, and whether the next walk downloads them whatever
    // the cache holds.
    double nextListRefresh_ = 0;
    // The lists are next asked for a lifetime and the margin from now.
    void scheduleListRefresh();
    std::optional<double> lastGoneRound_;
    std::set<std::string> goneRoundKeys_;
    bool forceLevelLists_ = false;
    uint64_t filesRevision_ = 0;

    // Whether the catalogues in use came from the cache, and failed loads of their data since
    // the last load that succeeded.
    bool nextCatalogueFromCache_ = false;
    bool mapCatalogueFromCache_ = false, gribCatalogueFromCache_ = false;
    int32_t mapDataFailures_ = 0, gribDataFailures_ = 0;

    std::optional<std::vector<std::shared_ptr<MapParameterDescriptor>>> currentMapEngineDataArray_;
    std::map<std::string, std::vector<ProductionTime>> currentMapEngineDataTimeStamps_;
    int32_t currentMapEngineDataTimeStampIndex_ = 0;

    std::optional<std::vector<uint8_t>> tropicalCycloneData_;
    uint64_t stormRequestGeneration_ = 0;
    uint64_t stormDataRevision_ = 0;
    // The feed the catalogue names, whether a request for it is under way, its failures in a
    // row and when it is next asked for.
    std::string stormFeedURL_;
    bool isStormFeedLoading_ = false;
    int32_t stormFeedFailures_ = 0;
    double nextStormFeedRequest_ = 0;
    // The feed that tropicalCycloneData_ replaced: the one at hand again when that cannot be
    // read.
    std::optional<std::vector<uint8_t>> previousStormData_;
    void requestStormFeed();
    void stormFeedAnswered(bool ok, std::string body);
    void stormFeedFailed();

    // Loads that failed recently, with when; several may fail at the same moment. Loads that
    // brought nothing of use (bytes that did not convert or gave the engines nothing, no bytes
    // at all) wait as long, but are no connection issue.
    std::vector<std::pair<double, std::shared_ptr<NGImageDescriptor>>> failedImageDownloads_;
    std::vector<std::pair<double, std::shared_ptr<NGImageDescriptor>>> unusableLoads_;
    // When loads got no answer at all, since the service last answered.
    std::vector<double> unansweredLoads_;
    // Loads whose cached file did not convert: downloaded until one succeeds.
    std::vector<std::shared_ptr<NGImageDescriptor>> damagedFiles_;
    // The first and the latest load without any answer since the service last answered.
    std::optional<double> firstUnansweredLoad_, lastUnansweredLoad_;
};

}  // namespace streaming
