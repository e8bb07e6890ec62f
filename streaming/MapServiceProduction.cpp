// Production time stamps of map products: the class-wide production cache and its feeds.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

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
static_assert(kMaxTimeStamps <= MapService::kProductionStepsKeptAtEachEnd);
// An unchanged answer rewrites the cache file once it is this old, so that the file's dates of
// its answers stay near the truth: they decide what a later start may serve.
constexpr double kProductionFileRefreshSeconds = 3600;
constexpr const char* kInsertDtgKey = "insertdtg";
constexpr const char* kContentKey = "content";
constexpr const char* kInProgressReason = "already downloading ";

// A request for a key another fetch had in hand: asked again when that fetch ends.
struct WaitingRequest {
    std::weak_ptr<MapService> service;
    std::string parameterID;
    std::optional<std::int32_t> pressureLevel;  // GRIB products only
};

// Which file a path named when it was looked at: a file written anew (atomically, so another
// inode) or changed in place is another file.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct ProductionState {
    MapService::ProductionCache cache;
    // The file is read by one caller at a time, so that the others find what it read; a file
    // that gave no answer is not read again (each ask of an empty cache read it again, many
    // times a start, on the main thread) until it is another file or the cache is emptied.
    std::mutex fileReadMutex;
    std::optional<FileStamp> unreadableFile;  // under fileReadMutex
    std::atomic<size_t> fileReads{0};
    std::mutex inProgressMutex;
    std::set<std::string> inProgress;
    // Every globe has a service of its own and the set is shared: a request for a key another
    // service is fetching waits here for that fetch, as dropping it would leave its globe's
    // data catalogue waiting for a level that never answers.
    std::multimap<std::string, WaitingRequest> waiting;  // under inProgressMutex

    // When the cache file was last written (or, read at a start, its file's time); under the
    // cache's lock.
    QDateTime fileWrittenAt;
    // The cache file is written on the global queue, one write at a time; the files asked for
    // while one is written get the next write, of everything stored by then.
    std::mutex fileMutex;
    std::condition_variable fileWritten;
    std::set<std::string> pendingFiles;  // under fileMutex
    bool writing = false;                // under fileMutex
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

// A data product's feed answers for the asked product at the asked level, however it writes the
// level ("0850", "850.0") or when it leaves it out: it is stored and reported under the key that
// was asked for. An answer that names another level keeps its own.
void answerForAskedLevel(ProductionFeedResult& answer, const std::string& parameterID,
                         std::int32_t pressureLevel) {
    const std::string level = std::to_string(pressureLevel);
    bool asked = false;
    if (!answer.height) {
        asked = answer.parameter == parameterID;
    } else if (answer.parameter == parameterID + *answer.height) {
        const auto value = HeightLevel::levelValueOfText(*answer.height);
        asked = value && *value == pressureLevel;
    }
    if (asked) {
        answer.parameter = parameterID + level;
        answer.height = level;
    }
}

// Every time stamp of a result in ascending order (equal ones as listed), with the first
// record of an equal date (equal dates, not equal objects: entries read back from the file
// match too). One pass over the records: walking them for every stamp took seconds for the
// tens of thousands of steps a feed can list.
struct SortedStep {
    size_t stamp;                  // index in the time stamps
    std::optional<size_t> record;  // index in the records
};

std::vector<SortedStep> sortedSteps(const ProductionFeedResult& result) {
    static const std::vector<QDateTime> kNoStamps;
    static const std::vector<ProductionTime> kNoRecords;
    const std::vector<QDateTime>& stamps = result.timestamps ? *result.timestamps : kNoStamps;
    const std::vector<ProductionTime>& records = result.mtimes ? *result.mtimes : kNoRecords;
    std::vector<SortedStep> steps(stamps.size());
    for (size_t i = 0; i < steps.size(); ++i) steps[i].stamp = i;
    std::stable_sort(steps.begin(), steps.end(),
                     [&stamps](const SortedStep& a, const SortedStep& b) {
                         return stamps[a.stamp] < stamps[b.stamp];
                     });
    if (records.empty()) return steps;
    std::unordered_map<qint64, size_t> firstRecord;
    firstRecord.reserve(records.size());
    std::optional<size_t> firstUndated;  // every invalid date equals every other
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].dtg.isValid())
            firstRecord.try_emplace(records[i].dtg.toMSecsSinceEpoch(), i);
        else if (!firstUndated)
            firstUndated = i;
    }
    for (SortedStep& step : steps) {
        const QDateTime& stamp = stamps[step.stamp];
        step.record = firstUndated;
        if (stamp.isValid()) {
            const auto it = firstRecord.find(stamp.toMSecsSinceEpoch());
            step.record = it == firstRecord.end() ? std::nullopt : std::optional(it->second);
        }
    }
    return steps;
}

// Writes the cache file until no file is asked for: each pass writes everything stored by then.
void writeProductionCacheFiles() {
    ProductionState& s = productionState();
    for (;;) {
        std::set<std::string> paths;
        {
            std::lock_guard lock(s.fileMutex);
            if (s.pendingFiles.empty()) {
                s.writing = false;
                s.fileWritten.notify_all();
                return;
            }
            paths.swap(s.pendingFiles);
        }
        QVariantMap map;
        {
            std::lock_guard lock(s.cache.mutex);
            for (const auto& [key, entry] : s.cache.entries) {
                QVariantMap value;
                value.insert(kInsertDtgKey, entry.insertdtg);
                value.insert(kContentKey, entry.content.toVariant());
                map.insert(QString::fromStdString(key), value);
            }
            s.fileWrittenAt = QDateTime::currentDateTimeUtc();
        }
        for (const std::string& path : paths)
            if (MapService::createCacheDirIfNeccessary(fs::path(path).parent_path().string()))
                (void)platform::PropertyList::writeFile(path, map);
    }
}

void writeProductionCacheFile(const std::string& path) {
    ProductionState& s = productionState();
    {
        std::lock_guard lock(s.fileMutex);
        s.pendingFiles.insert(path);
        if (s.writing) return;
        s.writing = true;
    }
    platform::dispatchGlobal(writeProductionCacheFiles);
}

// Keeps the kMaxProductionEntries answers stored last, and `stored` (the answer just stored)
// whatever its date: a file of an older version, or one whose dates lie ahead of the clock, may
// hold more or newer. One pass, however many the file holds.
void dropOldestProductionEntries(std::map<std::string, MapService::ProductionCacheEntry>& entries,
                                 const std::string* stored) {
    if (entries.size() <= MapService::kMaxProductionEntries) return;
    using Entry = std::map<std::string, MapService::ProductionCacheEntry>::iterator;
    std::vector<Entry> others;
    others.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (!stored || it->first != *stored) others.push_back(it);
    const size_t keep = MapService::kMaxProductionEntries - (stored ? 1 : 0);
    if (others.size() <= keep) return;
    std::nth_element(
        others.begin(), others.begin() + std::ptrdiff_t(keep), others.end(),
        [](const Entry& a, const Entry& b) { return a->second.insertdtg > b->second.insertdtg; });
    for (auto it = others.begin() + std::ptrdiff_t(keep); it != others.end(); ++it)
        entries.erase(*it);
}

std::optional<FileStamp> fileStampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size,
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool isInProgress(const std::string& key) {
    ProductionState& s = productionState();
    std::lock_guard lock(s.inProgressMutex);
    return s.inProgress.count(key) > 0;
}

}  // namespace

// MARK: cache

MapService::ProductionCache& MapService::mapParameterProductionCache() {
    ProductionState& s = productionState();
    ProductionCache& cache = s.cache;
    auto filled = [&cache] {
        std::lock_guard lock(cache.mutex);
        return !cache.entries.empty();
    };
    if (filled()) return cache;
    std::optional<std::string> path;
    if (auto d = serviceDelegate().lock()) path = d->urlForProductionCacheOfService(*this);
    if (!path) return cache;
    std::lock_guard reading(s.fileReadMutex);
    if (filled()) return cache;
    const std::optional<FileStamp> stamp = fileStampOf(*path);
    if (!stamp || stamp == s.unreadableFile) return cache;
    ++s.fileReads;
    std::map<std::string, ProductionCacheEntry> loaded;
    if (const auto value = platform::PropertyList::readFile(*path);
        value && value->typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value->toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QVariantMap entry = it.value().toMap();
            const QVariant when = entry.value(kInsertDtgKey);
            auto content = ProductionFeedResult::fromVariant(entry.value(kContentKey));
            if (when.typeId() != QMetaType::QDateTime || !content) continue;
            // A file of an older version may hold whole long feeds.
            loaded[it.key().toStdString()] = {when.toDateTime(), keptProductionSteps(*content)};
        }
    }
    // Nothing to serve: the cache starts empty, as without a file, and is written anew once it
    // changes.
    if (loaded.empty()) {
        s.unreadableFile = stamp;
        return cache;
    }
    dropOldestProductionEntries(loaded, nullptr);
    std::lock_guard lock(cache.mutex);
    if (cache.entries.empty()) {
        cache.entries = std::move(loaded);
        s.fileWrittenAt = QDateTime::fromMSecsSinceEpoch(stamp->modifiedNs / 1000000, Qt::UTC);
    }
    return cache;
}

size_t MapService::productionCacheFileReads() { return productionState().fileReads; }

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
    // A write not yet begun would write the emptied cache over the file, which stays.
    {
        std::lock_guard lock(s.fileMutex);
        s.pendingFiles.clear();
    }
    waitUntilProductionCacheFileWritten();
    {
        std::lock_guard lock(s.cache.mutex);
        s.cache.entries.clear();
        s.fileWrittenAt = QDateTime();
    }
    {
        std::lock_guard lock(s.fileReadMutex);
        s.unreadableFile.reset();
    }
    clearProductionDownloadsInProgress();
}

void MapService::waitUntilProductionCacheFileWritten() {
    ProductionState& s = productionState();
    std::unique_lock lock(s.fileMutex);
    s.fileWritten.wait(lock, [&s] { return !s.writing; });
}

ProductionFeedResult MapService::storeProductionResult(const ProductionFeedResult& result) {
    const std::string parameter = result.parameter.value_or("");
    ProductionFeedResult kept = keptProductionSteps(result);
    std::optional<std::string> path;
    if (auto d = serviceDelegate().lock()) path = d->urlForProductionCacheOfService(*this);
    ProductionCache& cache = mapParameterProductionCache();
    ProductionState& s = productionState();
    bool changed = false;
    {
        std::lock_guard lock(cache.mutex);
        auto [entry, added] = cache.entries.try_emplace(parameter);
        changed = added || entry->second.content != kept ||
                  !youngerThan(s.fileWrittenAt, kProductionFileRefreshSeconds);
        entry->second = {QDateTime::currentDateTimeUtc(), kept};
        // The answer stored longest ago goes; its level asks the server at the next start.
        dropOldestProductionEntries(cache.entries, &parameter);
    }
    // The file is written off this thread, and not for an answer that changed nothing: each
    // feed of a start rewrote the whole file, on the main thread, for seconds.
    if (changed && path) writeProductionCacheFile(*path);
    return kept;
}

// MARK: lists

std::vector<QDateTime> MapService::productionTimeStampList(const ProductionFeedResult& result) {
    std::vector<QDateTime> list = result.timestamps.value_or(std::vector<QDateTime>{});
    std::stable_sort(list.begin(), list.end());
    if (list.size() > kMaxTimeStamps) list.erase(list.begin(), list.end() - kMaxTimeStamps);
    return list;
}

std::vector<ProductionTime> MapService::productionFileList(const ProductionFeedResult& result) {
    std::vector<ProductionTime> files;
    if (!result.mtimes) return files;
    const std::vector<SortedStep> steps = sortedSteps(result);
    files.reserve(std::min(steps.size(), result.mtimes->size()));
    for (const SortedStep& step : steps)
        if (step.record) files.push_back((*result.mtimes)[*step.record]);
    return files;
}

ProductionFeedResult MapService::keptProductionSteps(const ProductionFeedResult& result) {
    constexpr size_t kEnd = kProductionStepsKeptAtEachEnd;
    const size_t stampCount = result.timestamps ? result.timestamps->size() : 0;
    const size_t recordCount = result.mtimes ? result.mtimes->size() : 0;
    if (stampCount <= 2 * kEnd && recordCount <= 2 * kEnd) return result;
    const std::vector<SortedStep> steps = sortedSteps(result);
    const size_t n = steps.size();
    // The earliest and latest time stamps, and the earliest and latest of those with a file.
    std::vector<bool> keep(n, false);
    std::vector<size_t> withFile;
    for (size_t i = 0; i < n; ++i) {
        if (i < kEnd || i + kEnd >= n) keep[i] = true;
        if (steps[i].record) withFile.push_back(i);
    }
    for (size_t j = 0; j < withFile.size(); ++j)
        if (j < kEnd || j + kEnd >= withFile.size()) keep[withFile[j]] = true;
    ProductionFeedResult kept;
    kept.parameter = result.parameter;
    kept.height = result.height;
    if (result.timestamps) kept.timestamps.emplace();
    if (result.mtimes) kept.mtimes.emplace();
    std::vector<size_t> records;
    for (size_t i = 0; i < n; ++i) {
        if (!keep[i]) continue;
        kept.timestamps->push_back((*result.timestamps)[steps[i].stamp]);
        if (steps[i].record) records.push_back(*steps[i].record);
    }
    // The first record of each kept date, in the order of the feed: the file list finds the same.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    for (size_t r : records) kept.mtimes->push_back((*result.mtimes)[r]);
    return kept;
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
            // Read, matched and stored here: the main thread hears only the lists.
            auto parser = ProductionFeedParser::create();
            parser->setTimeoutInterval(self->feedTimeoutInterval());
            parser->setDeadlineInterval(self->downloadLimits().feedSeconds);
            std::optional<ProductionFeedResult> result;
            std::optional<platform::Error> error;
            parser->parseURLWithCompletionHandler(url, [&result, &error](auto r, auto e) {
                result = std::move(r);
                error = std::move(e);
            });
            parser.reset();
            self->productionFeedAnswered(key, gribProduct, std::move(result), error);
            // The answer's own key left the set when its result was stored. Queued after its
            // reports, this frees the asked key also when the answer named another product or
            // none at all.
            platform::dispatchMain([key] {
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

void MapService::productionFeedAnswered(
    const std::string& key, const std::optional<std::pair<std::string, std::int32_t>>& gribProduct,
    std::optional<ProductionFeedResult> result, const std::optional<platform::Error>& error) {
    auto fail = [&](const std::optional<platform::Error>& why) {
        // A data product's list is told with the key it was asked under, so that its level
        // alone waits and is asked again.
        if (gribProduct)
            gribProductionFeedFailed(key, why);
        else
            reportFailure(why);
    };
    if (!result || error) return fail(error);  // no answer, or no XML
    if (!result->parameter) return fail(parameterNotSetError());
    if (gribProduct) answerForAskedLevel(*result, gribProduct->first, gribProduct->second);
    finishProductionFeed(*result);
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
            const ProductionFeedResult kept = self->storeProductionResult(*result);
            removeInProgress(*result->parameter);
            if (handler) handler(productionFileList(kept), std::nullopt);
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
    finishProductionFeed(result);
}

void MapService::finishProductionFeed(const ProductionFeedResult& result) {
    deliver([](MapServiceDelegate& d, MapService& s) { d.downloadCompleteForService(s); });
    if (!result.parameter) {
        onMain([](MapServiceDelegate& d, MapService& s) {
            d.downloadFailedForService(s, invalidFeedError());
        });
        return;
    }
    const std::string parameter = *result.parameter;
    removeInProgress(parameter);
    const ProductionFeedResult kept = storeProductionResult(result);
    auto stamps = productionTimeStampList(kept);
    auto files = productionFileList(kept);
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
    onMain([key, error = error.value_or(invalidFeedError())](MapServiceDelegate& d, MapService& s) {
        d.serviceDidFailGribProductionDownloadWithErrorParameter(s, error, key);
    });
}

void MapServiceDelegate::serviceDidFailGribProductionDownloadWithErrorParameter(
    MapService& service, const platform::Error& error, const std::string&) {
    downloadFailedForService(service, error);
}

}  // namespace streaming
