// Production time stamps of map products: the class-wide production cache and its feeds.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "platform/Dispatch.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "streaming/HeightLevel.h"
#include "streaming/MapService.h"
#include "streaming/MapServiceError.h"
#include "streaming/StreamingExceptions.h"

namespace streaming {
namespace {

namespace fs = std::filesystem;

constexpr double kProductionLifetimeSeconds = 360;       // six minutes
constexpr double kGribProductionServedSeconds = 432000;  // five days
constexpr size_t kMaxTimeStamps = 40;
constexpr const char* kInsertDtgKey = "insertdtg";
constexpr const char* kContentKey = "content";
constexpr const char* kInProgressReason = "already downloading ";

// A request for a key another fetch had in hand: asked again when that fetch ends.
struct WaitingRequest {
    std::weak_ptr<MapService> service;
    std::string parameterID;
    std::optional<std::int32_t> pressureLevel;  // GRIB products only
};

struct ProductionState {
    MapService::ProductionCache cache;
    std::mutex inProgressMutex;
    std::set<std::string> inProgress;
    // Every globe has a service of its own and the set is shared: a request for a key another
    // service is fetching waits here for that fetch, as dropping it would leave its globe's
    // data catalogue waiting for a level that never answers.
    std::multimap<std::string, WaitingRequest> waiting;  // under inProgressMutex
};

ProductionState& productionState() {
    static ProductionState* state = new ProductionState();  // outlives every service
    return *state;
}

bool youngerThan(const QDateTime& date, double seconds) {
    return date.isValid() &&
           date > QDateTime::currentDateTimeUtc().addMSecs(qint64(-seconds * 1000.0));
}

bool addInProgress(const std::string& key) {
    ProductionState& s = productionState();
    std::lock_guard lock(s.inProgressMutex);
    return s.inProgress.insert(key).second;
}

// Adds the key; when a fetch has it already, the request waits for that fetch's end (once per
// service and key) and false is returned.
bool addInProgressOrWait(const std::string& key, WaitingRequest request) {
    ProductionState& s = productionState();
    std::lock_guard lock(s.inProgressMutex);
    if (s.inProgress.insert(key).second) return true;
    const auto [first, last] = s.waiting.equal_range(key);
    const bool waits = std::any_of(first, last, [&request](const auto& entry) {
        const std::weak_ptr<MapService>& other = entry.second.service;
        return !other.owner_before(request.service) && !request.service.owner_before(other);
    });
    if (!waits) s.waiting.emplace(key, std::move(request));
    return false;
}

// On the main thread once a fetch of the key has ended: each request that waited for it asks
// again, and so gets the stored answer, joins the next fetch, or fetches for itself.
void askWaitingRequestsAgain(const std::string& key) {
    std::vector<WaitingRequest> requests;
    {
        ProductionState& s = productionState();
        std::lock_guard lock(s.inProgressMutex);
        const auto [first, last] = s.waiting.equal_range(key);
        for (auto it = first; it != last; ++it) requests.push_back(std::move(it->second));
        s.waiting.erase(first, last);
    }
    for (const WaitingRequest& r : requests) {
        const std::shared_ptr<MapService> service = r.service.lock();
        if (!service) continue;
        if (r.pressureLevel)
            service->startMapGribParameterProductionFeedDownload(r.parameterID, *r.pressureLevel,
                                                                 false);
        else
            service->startMapParameterProductionFeedDownload(r.parameterID, false);
    }
}

void removeInProgress(const std::string& key) {
    ProductionState& s = productionState();
    std::lock_guard lock(s.inProgressMutex);
    s.inProgress.erase(key);
}

// The parser's reports for a GRIB product's feed: its answer is the asked product's at the asked
// level, however the feed writes the level ("0850", "850.0") or when it leaves it out, so that
// the answer is stored and reported under the key that was asked for.
struct GribFeedAnswer : ProductionParserDelegate {
    std::weak_ptr<MapService> service;
    std::string parameterID;
    std::int32_t pressureLevel = 0;

    void parserDidFinishDownloadWithResult(ProductionFeedParser& parser,
                                           const ProductionFeedResult& result) override {
        auto s = service.lock();
        if (!s) return;
        ProductionFeedResult answer = result;
        const std::string level = std::to_string(pressureLevel);
        bool asked = false;
        if (answer.parameter && !answer.height) {
            asked = *answer.parameter == parameterID;
        } else if (answer.parameter && *answer.parameter == parameterID + *answer.height) {
            const auto value = HeightLevel::levelValueOfText(*answer.height);
            asked = value && *value == pressureLevel;
        }
        if (asked) {
            answer.parameter = parameterID + level;
            answer.height = level;
        } else if (!answer.parameter) {
            // A feed that names no product is no list of this level's files.
            s->gribProductionFeedFailed(parameterID + level, invalidFeedError(), true);
            return;
        }
        s->parserDidFinishDownloadWithResult(parser, answer);
    }
    void parserDidFailWithError(ProductionFeedParser&,
                                const std::optional<platform::Error>& error) override {
        if (auto s = service.lock())
            s->gribProductionFeedFailed(parameterID + std::to_string(pressureLevel), error);
    }
};

bool isInProgress(const std::string& key) {
    ProductionState& s = productionState();
    std::lock_guard lock(s.inProgressMutex);
    return s.inProgress.count(key) > 0;
}

}  // namespace

// MARK: cache

MapService::ProductionCache& MapService::mapParameterProductionCache() {
    ProductionCache& cache = productionState().cache;
    {
        std::lock_guard lock(cache.mutex);
        if (!cache.entries.empty()) return cache;
    }
    std::optional<std::string> path;
    if (auto d = serviceDelegate().lock()) path = d->urlForProductionCacheOfService(*this);
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return cache;
    const auto value = platform::PropertyList::readFile(*path);
    if (!value || value->typeId() != QMetaType::QVariantMap) return cache;
    std::map<std::string, ProductionCacheEntry> loaded;
    const QVariantMap map = value->toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariantMap entry = it.value().toMap();
        const QVariant when = entry.value(kInsertDtgKey);
        auto content = ProductionFeedResult::fromVariant(entry.value(kContentKey));
        if (when.typeId() != QMetaType::QDateTime || !content) continue;
        loaded[it.key().toStdString()] = {when.toDateTime(), std::move(*content)};
    }
    std::lock_guard lock(cache.mutex);
    if (cache.entries.empty()) cache.entries = std::move(loaded);
    return cache;
}

std::set<std::string> MapService::productionDownloadsInProgress() {
    ProductionState& s = productionState();
    std::lock_guard lock(s.inProgressMutex);
    return s.inProgress;
}

void MapService::clearProductionDownloadsInProgress() {
    ProductionState& s = productionState();
    std::lock_guard lock(s.inProgressMutex);
    s.inProgress.clear();
}

void MapService::emptyProductionCache() {
    ProductionState& s = productionState();
    {
        std::lock_guard lock(s.cache.mutex);
        s.cache.entries.clear();
    }
    clearProductionDownloadsInProgress();
}

void MapService::writeProductionCacheFile() {
    std::optional<std::string> path;
    if (auto d = serviceDelegate().lock()) path = d->urlForProductionCacheOfService(*this);
    if (!path || !createCacheDirIfNeccessary(fs::path(*path).parent_path().string())) return;
    ProductionCache& cache = productionState().cache;
    std::lock_guard lock(cache.mutex);
    QVariantMap map;
    for (const auto& [key, entry] : cache.entries) {
        QVariantMap value;
        value.insert(kInsertDtgKey, entry.insertdtg);
        value.insert(kContentKey, entry.content.toVariant());
        map.insert(QString::fromStdString(key), value);
    }
    (void)platform::PropertyList::writeFile(*path, map);
}

// MARK: lists

std::vector<QDateTime> MapService::productionTimeStampList(const ProductionFeedResult& result) {
    std::vector<QDateTime> list = result.timestamps.value_or(std::vector<QDateTime>{});
    std::stable_sort(list.begin(), list.end());
    if (list.size() > kMaxTimeStamps) list.erase(list.begin(), list.end() - kMaxTimeStamps);
    return list;
}

std::vector<ProductionTime> MapService::productionFileList(const ProductionFeedResult& result) {
    std::vector<QDateTime> stamps = result.timestamps.value_or(std::vector<QDateTime>{});
    std::stable_sort(stamps.begin(), stamps.end());
    std::vector<ProductionTime> files;
    if (!result.mtimes) return files;
    // The first record of each date, found by its instant (equal dates, not equal objects:
    // entries read back from the file match too). Walking the records for every stamp took
    // seconds for the tens of thousands of steps a feed can list, on the main thread when the
    // list is served from the cache.
    const std::vector<ProductionTime>& records = *result.mtimes;
    std::unordered_map<qint64, size_t> firstRecord;
    firstRecord.reserve(records.size());
    std::optional<size_t> firstUndated;  // every invalid date equals every other
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].dtg.isValid())
            firstRecord.try_emplace(records[i].dtg.toMSecsSinceEpoch(), i);
        else if (!firstUndated)
            firstUndated = i;
    }
    files.reserve(std::min(stamps.size(), records.size()));
    for (const QDateTime& stamp : stamps) {
        std::optional<size_t> match = firstUndated;
        if (stamp.isValid()) {
            const auto it = firstRecord.find(stamp.toMSecsSinceEpoch());
            match = it == firstRecord.end() ? std::nullopt : std::optional(it->second);
        }
        if (match) files.push_back(records[*match]);
    }
    return files;
}

// MARK: requests

std::string MapService::productionFeedURL(const std::string& parameterID) {
    return feedURL("getDtgsForParameter", false, {{"parameter", parameterID}});
}

std::string MapService::gribProductionFeedURL(const std::string& parameterID,
                                              std::int32_t pressureLevel) {
    return feedURL("getDtgsForGribParameter", false,
                   {{"parameter", parameterID}, {"pressurelevel", std::to_string(pressureLevel)}});
}

void MapService::deliver(std::function<void(MapServiceDelegate&, MapService&)> call) {
    if (platform::isMainThread()) {
        if (auto d = serviceDelegate().lock()) call(*d, *this);
    } else {
        onMain(std::move(call));
    }
}

void MapService::queueProductionDownload(
    const std::string& key, const std::string& url, bool freeKeyAtEnd,
    std::optional<std::pair<std::string, std::int32_t>> gribProduct) {
    auto holder = std::make_shared<std::shared_ptr<MapService>>(shared_from_this());
    auto operation = std::make_shared<platform::Operation>(
        [holder, key, url, gribProduct](platform::Operation&) {
            std::shared_ptr<MapService> self = *holder;
            if (!self) return;
            auto parser = ProductionFeedParser::create();
            std::shared_ptr<GribFeedAnswer> answer;
            if (gribProduct) {
                answer = std::make_shared<GribFeedAnswer>();
                answer->service = self;
                answer->parameterID = gribProduct->first;
                answer->pressureLevel = gribProduct->second;
                parser->setDelegate(answer);
            } else {
                parser->setDelegate(std::weak_ptr<ProductionParserDelegate>(self));
            }
            parser->setTimeoutInterval(self->feedTimeoutInterval());
            parser->setDeadlineInterval(self->downloadLimits().feedSeconds);
            parser->parseURL(url);
            // The answer's own key leaves the set when its result is stored. Queued after that
            // report (which keeps its delegate alive until then), this frees the asked key also
            // when the answer named another product or none at all.
            platform::dispatchMain([key, answer] {
                removeInProgress(key);
                askWaitingRequestsAgain(key);
            });
        });
    operation->setCompletionBlock([holder, key, freeKeyAtEnd] {
        if (freeKeyAtEnd) removeInProgress(key);
        std::shared_ptr<MapService> self = std::move(*holder);
        if (self) platform::dispatchMain([self = std::move(self)]() mutable { self.reset(); });
    });
    productionLoadingQueue_->addOperation(operation);
}

void MapService::startMapParameterProductionFeedDownload(const std::string& parameterID,
                                                         bool forceDownload) {
    if (!forceDownload) {
        ProductionCache& cache = mapParameterProductionCache();
        std::optional<ProductionFeedResult> fresh;
        {
            std::lock_guard lock(cache.mutex);
            auto it = cache.entries.find(parameterID);
            if (it != cache.entries.end() &&
                youngerThan(it->second.insertdtg, kProductionLifetimeSeconds))
                fresh = it->second.content;
        }
        if (fresh) {
            // Sent outside the cache's lock, so that the delegate may ask for more at once.
            deliver([result = *fresh](MapServiceDelegate& d, MapService& s) {
                const std::string parameter = result.parameter.value_or("");
                d.serviceDidFinishProductionDownloadWithResultParameter(
                    s, productionTimeStampList(result), parameter);
                d.serviceDidFinishProductionDownloadWithDictsParameter(
                    s, productionFileList(result), parameter);
            });
            return;
        }
    }
    if (!addInProgressOrWait(parameterID, {weak_from_this(), parameterID, std::nullopt})) return;
    queueProductionDownload(parameterID, productionFeedURL(parameterID), true);
}

void MapService::startMapGribParameterProductionFeedDownload(const std::string& parameterID,
                                                             std::int32_t pressureLevel,
                                                             bool forceDownload) {
    const std::string key = parameterID + std::to_string(pressureLevel);
    if (!forceDownload) {
        ProductionCache& cache = mapParameterProductionCache();
        std::optional<ProductionFeedResult> served;
        bool fresh = false;
        {
            std::lock_guard lock(cache.mutex);
            auto it = cache.entries.find(key);
            if (it != cache.entries.end() &&
                youngerThan(it->second.insertdtg, kGribProductionServedSeconds)) {
                served = it->second.content;
                fresh = youngerThan(it->second.insertdtg, kProductionLifetimeSeconds);
            }
        }
        if (served)
            deliver([result = *served](MapServiceDelegate& d, MapService& s) {
                d.serviceDidFinishProductionDownloadWithDictsParameter(
                    s, productionFileList(result), result.parameter.value_or(""));
            });
        if (fresh) return;
    }
    if (!addInProgressOrWait(key, {weak_from_this(), parameterID, pressureLevel})) return;
    queueProductionDownload(key, gribProductionFeedURL(parameterID, pressureLevel), false,
                            std::make_pair(parameterID, pressureLevel));
}

std::optional<std::vector<ProductionTime>>
MapService::fetchMapParameterProductionFromCacheForParameter(const std::string& parameterID) {
    ProductionCache& cache = mapParameterProductionCache();
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(parameterID);
    if (it == cache.entries.end() || !youngerThan(it->second.insertdtg, kProductionLifetimeSeconds))
        return std::nullopt;
    return productionFileList(it->second.content);
}

void MapService::startMapParameterProductionFeedDownloadWithCompletionHandler(
    const std::string& parameterID, ProductionCompletionHandler handler) {
    if (auto files = fetchMapParameterProductionFromCacheForParameter(parameterID)) {
        if (handler) handler(std::move(files), std::nullopt);
        return;
    }
    if (isInProgress(parameterID)) {
        productionLoadingQueue_->waitUntilAllOperationsAreFinished();
        if (auto files = fetchMapParameterProductionFromCacheForParameter(parameterID)) {
            if (handler) handler(std::move(files), std::nullopt);
            return;
        }
        if (isInProgress(parameterID))
            throw HVMapDownloadAlreadyInProgressException(kInProgressReason + parameterID);
    }
    addInProgress(parameterID);
    auto holder = std::make_shared<std::shared_ptr<MapService>>(shared_from_this());
    const std::string url = productionFeedURL(parameterID);
    auto operation = std::make_shared<platform::Operation>(
        [holder, parameterID, url, handler](platform::Operation&) {
            std::shared_ptr<MapService> self = *holder;
            if (!self) return;
            auto parser = ProductionFeedParser::create();
            parser->setTimeoutInterval(self->feedTimeoutInterval());
            parser->setDeadlineInterval(self->downloadLimits().feedSeconds);
            std::optional<ProductionFeedResult> result;
            std::optional<platform::Error> error;
            parser->parseURLWithCompletionHandler(url, [&](auto r, auto e) {
                result = std::move(r);
                error = std::move(e);
            });
            if (!result || error || !result->parameter) {
                removeInProgress(parameterID);
                if (handler) handler(std::nullopt, error);
                return;
            }
            {
                ProductionCache& cache = self->mapParameterProductionCache();
                std::lock_guard lock(cache.mutex);
                cache.entries[*result->parameter] = {QDateTime::currentDateTimeUtc(), *result};
            }
            removeInProgress(*result->parameter);
            auto files = productionFileList(*result);
            self->writeProductionCacheFile();
            if (handler) handler(std::move(files), std::nullopt);
        });
    operation->setCompletionBlock([holder, parameterID] {
        removeInProgress(parameterID);
        platform::dispatchMain([parameterID] { askWaitingRequestsAgain(parameterID); });
        std::shared_ptr<MapService> self = std::move(*holder);
        if (self) platform::dispatchMain([self = std::move(self)]() mutable { self.reset(); });
    });
    productionLoadingQueue_->addOperation(operation);
}

// MARK: parser reports

void MapService::parserDidFinishDownloadWithResult(ProductionFeedParser&,
                                                   const ProductionFeedResult& result) {
    deliver([](MapServiceDelegate& d, MapService& s) { d.downloadCompleteForService(s); });
    if (!result.parameter) {
        onMain([](MapServiceDelegate& d, MapService& s) {
            d.downloadFailedForService(s, invalidFeedError());
        });
        return;
    }
    const std::string parameter = *result.parameter;
    removeInProgress(parameter);
    {
        ProductionCache& cache = mapParameterProductionCache();
        std::lock_guard lock(cache.mutex);
        cache.entries[parameter] = {QDateTime::currentDateTimeUtc(), result};
    }
    auto stamps = productionTimeStampList(result);
    auto files = productionFileList(result);
    writeProductionCacheFile();
    onMain([parameter, stamps = std::move(stamps), files = std::move(files)](MapServiceDelegate& d,
                                                                             MapService& s) {
        d.serviceDidFinishProductionDownloadWithResultParameter(s, stamps, parameter);
        d.serviceDidFinishProductionDownloadWithDictsParameter(s, files, parameter);
    });
}

void MapService::parserDidFailWithError(ProductionFeedParser&,
                                        const std::optional<platform::Error>& error) {
    reportFailure(error);
}

void MapService::gribProductionFeedFailed(const std::string& key,
                                          const std::optional<platform::Error>& error,
                                          bool received) {
    if (received)
        deliver([](MapServiceDelegate& d, MapService& s) { d.downloadCompleteForService(s); });
    clearProductionDownloadsInProgress();
    onMain([key, error = error.value_or(invalidFeedError())](MapServiceDelegate& d,
                                                              MapService& s) {
        d.serviceDidFailGribProductionDownloadWithErrorParameter(s, error, key);
    });
}

void MapServiceDelegate::serviceDidFailGribProductionDownloadWithErrorParameter(
    MapService& service, const platform::Error& error, const std::string&) {
    downloadFailedForService(service, error);
}

}  // namespace streaming
