// The tile and data-file store of MapService: disk cache, expiry rules and downloads.
#include <QCoreApplication>
#include <QTimeZone>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Dispatch.h"
#include "platform/FileDates.h"
#include "platform/Http.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "streaming/HVGReader.h"
#include "streaming/MapService.h"
#include "streaming/MapServiceError.h"
#include "streaming/NGImageDescriptor.h"
#include "streaming/StreamedImage.h"

namespace streaming {
namespace {

namespace fs = std::filesystem;

constexpr double kDownloadTimeoutSeconds = 40;
constexpr double kProgTileLifetimeSeconds = 600;
constexpr double kTimeStepLifetimeSeconds = 172800;  // two days
constexpr double kBackgroundTimeReserveSeconds = 30;

// One copy per process, shared by every service.
// A download under way; others that want the same address wait for it.
struct InFlight {
    bool cancelled = false;  // it ended because its requester cancelled it
};

struct StoreState {
    std::mutex inFlightMutex;
    std::condition_variable inFlightEnded;
    std::unordered_map<std::string, std::shared_ptr<InFlight>> downloadsInFlight;
    std::atomic<std::uint64_t> downloadedBytes{0};
    std::mutex datesMutex;
    std::map<std::string, QDateTime> folderCreationDates;
};

StoreState& storeState() {
    static StoreState* state = new StoreState();  // outlives every service, even at exit
    return *state;
}

QDateTime modificationDate(const fs::path& path) {
    return platform::fileModificationDate(path.string());
}

bool olderThan(const QDateTime& date, double seconds) {
    return date.isValid() &&
           date < QDateTime::currentDateTimeUtc().addMSecs(qint64(-seconds * 1000.0));
}

std::vector<std::uint8_t> toBytes(const std::string& body) {
    return std::vector<std::uint8_t>(body.begin(), body.end());
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A container the reader can walk whole, and its entries' content types.
bool containerTypes(const std::vector<std::uint8_t>& bytes, std::vector<int32_t>* types) {
    if (!validateHVG(bytes.data(), bytes.size())) return false;
    HVGReader reader;
    if (!HVGReaderInit(&reader, bytes.data(), bytes.size()) || reader.magic != kHVGMagic)
        return false;
    for (int32_t i = 0; i < int32_t(reader.entryCount); ++i) {
        HVGEntry entry;
        if (!HVGReaderGetEntry(&reader, i, &entry)) return false;
        types->push_back(entry.contentType);
    }
    return true;
}

// Characters that would change a URL's path, query or fragment where a server file name is
// put into it.
bool isSafeURLComponent(const std::string& name) {
    return MapService::isSafePathComponent(name) && name.find_first_of("?#") == std::string::npos;
}

}  // namespace

// MARK: names and paths

bool MapService::isSafePathComponent(const std::string& name) {
    return platform::paths::isSafePathComponent(name);
}

std::string MapService::pathTextForDate(const QDateTime& date) {
    return date.toUTC().toString("yyyy-MM-dd HH:mm:ss '+0000'").toStdString();
}

std::optional<std::string> MapService::timeStepFolderForImageDescriptor(
    const NGImageDescriptor& d) {
    const std::string root = getRootDirectory();
    if (root.empty() || !isSafePathComponent(d.parameter())) return std::nullopt;
    // A missing time stamp is a folder name of its own, as the platform prints nothing.
    const std::string stamp = d.dtg().isValid() ? pathTextForDate(d.dtg()) : "(null)";
    return platform::paths::join(platform::paths::join(root, d.parameter()), stamp) + "/";
}

std::optional<std::string> MapService::filePathForImageDescriptor(const NGImageDescriptor& d) {
    const std::string root = getRootDirectory();
    if (root.empty() || !isSafePathComponent(d.name())) return std::nullopt;
    std::string folder;
    if (d.parameter().empty()) {
        folder =
            root + "/map/level" + std::to_string(d.zoomLevel()) + "/" + std::to_string(d.col());
    } else {
        const auto step = timeStepFolderForImageDescriptor(d);
        if (!step) return std::nullopt;
        if (d.filename().empty()) {
            folder =
                *step + "level" + std::to_string(d.zoomLevel()) + "/" + std::to_string(d.col());
        } else {
            if (!isSafeURLComponent(d.filename())) return std::nullopt;
            folder = *step + std::to_string(d.pressureLevel());
        }
    }
    return platform::paths::join(folder, d.name());
}

std::optional<std::string> MapService::urlForImageDescriptor(const NGImageDescriptor& d) {
    if (d.parameter().empty()) {
        const FeedConfig configuration = config();
        auto value = [&configuration](const char* key) -> std::optional<std::string> {
            auto it = configuration.find(key);
            return it == configuration.end() ? std::nullopt : std::optional(it->second);
        };
        char tile[64];
        std::snprintf(tile, sizeof tile, "/level%ld/%04ld/tile_%04ld", long(d.zoomLevel()),
                      long(d.col()), long(d.row()));
        return value("backgroundBaseURL").value_or("") + tile + value("ext").value_or(".jpg");
    }
    if (!d.filename().empty() && !isSafeURLComponent(d.filename())) return std::nullopt;
    const auto product = d.filename().empty()
                             ? parameterDescriptorForParameterID(d.parameter())
                             : parameterGribDescriptorForParameterID(d.parameter());
    if (!product) return std::nullopt;
    const auto path = product->patternWithImageDescriptor(d);
    if (!path) return std::nullopt;
    return product->baseURL() + *path;
}

// MARK: files

bool MapService::writeData(const std::vector<std::uint8_t>& data, const std::string& folder,
                           const std::string& name) {
    if (!createCacheDirIfNeccessary(folder)) return false;
    // A reader sees the old file or the whole new one; a failed write leaves no part of it.
    return platform::writeFileAtomically(
               platform::paths::join(folder, name),
               std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))
        .ok();
}

bool MapService::isAcceptableContent(const NGImageDescriptor& d, const QImage& image,
                                     const std::vector<std::uint8_t>& bytes) {
    std::vector<int32_t> types;
    switch (d.content()) {
        case NGImageDescriptor::Content::Any:
            return !image.isNull() || ((!d.filename().empty() || !d.dtg().isValid()) &&
                                       validateHVG(bytes.data(), bytes.size()));
        case NGImageDescriptor::Content::Image:
            return !image.isNull();
        case NGImageDescriptor::Content::BackgroundTile:
            return !image.isNull() ||
                   (containerTypes(bytes, &types) && types.size() >= 4 && types.size() <= 6);
        case NGImageDescriptor::Content::PrecipitationContainer:
            return image.isNull() && containerTypes(bytes, &types) && types.size() >= 2 &&
                   std::all_of(types.begin(), types.end(),
                               [](int32_t t) { return t == HVGCTypePrecipitation; });
        case NGImageDescriptor::Content::CloudSimContainer:
            return image.isNull() && containerTypes(bytes, &types) && !types.empty() &&
                   std::all_of(types.begin(), types.end(), [](int32_t t) {
                       return t >= HVGCTypeWindU && t <= HVGCTypeCloudSimSingleLevel &&
                              t != HVGCTypePrecipitation;
                   });
    }
    return false;
}

std::string MapService::getCacheDirectory() {
    const std::string caches = platform::paths::cachesDirectory();
    return caches.empty() ? std::string() : platform::paths::join(caches, "img");
}

std::optional<std::vector<std::uint8_t>> MapService::dataImmediateLoadWithContentsOfFile(
    const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

QImage MapService::imageImmediateLoadWithContentsOfFile(const std::string& path, bool decompress) {
    QImage image = decodeStreamedImageFile(path);
    return decompress ? imagePreLoad(std::move(image)) : image;
}

QImage MapService::imageImmediateLoadWithData(const std::vector<std::uint8_t>& data,
                                              bool decompress) {
    QImage image = decodeStreamedImage(data.data(), data.size());
    return decompress ? imagePreLoad(std::move(image)) : image;
}

QImage MapService::createImageFromHVG(const std::vector<std::uint8_t>& data) {
    HVGReader reader;
    if (data.empty() || !HVGReaderInit(&reader, data.data(), data.size()) ||
        reader.magic != kHVGMagic || reader.entryCount < 4 || reader.entryCount > 6)
        return {};
    ImageData pixels = imageDataFromHVGPlanes(data.data(), data.size());
    if (!pixels.data) return {};
    // Byte 4k + c is byte k of plane c; the fourth byte carries no alpha.
    QImage image(
        pixels.data, pixels.width, pixels.height, pixels.width * 4, QImage::Format_RGBX8888,
        [](void* p) { std::free(p); }, pixels.data);
    return image;
}

ImageData MapService::createImageDataFromImage(const QImage& image, bool loadAsGrayscale) {
    return imageDataFromImage(image, loadAsGrayscale);
}

void MapService::saveImageToDisk(const std::vector<std::uint8_t>& data,
                                 const NGImageDescriptor& d) {
    const auto path = filePathForImageDescriptor(d);
    if (!path) return;
    const fs::path file(*path);
    // Creating a level or pressure folder would move the time-step folder's modification
    // time, which stands for its creation: put it back.
    std::optional<std::string> step;
    std::optional<fs::file_time_type> stepTime;
    if (!d.parameter().empty()) {
        step = timeStepFolderForImageDescriptor(d);
        std::error_code ec;
        if (step && fs::is_directory(*step, ec)) {
            const auto t = fs::last_write_time(*step, ec);
            if (!ec) stepTime = t;
        }
    }
    writeData(data, file.parent_path().string(), file.filename().string());
    if (step && stepTime) {
        std::error_code ec;
        fs::last_write_time(*step, *stepTime, ec);
    }
}

QDateTime MapService::folderCreationDate(const std::string& folder) {
    StoreState& s = storeState();
    {
        std::lock_guard lock(s.datesMutex);
        auto it = s.folderCreationDates.find(folder);
        if (it != s.folderCreationDates.end()) return it->second;
    }
    const QDateTime date = modificationDate(folder);
    if (date.isValid()) {
        std::lock_guard lock(s.datesMutex);
        s.folderCreationDates[folder] = date;
    }
    return date;
}

void MapService::loadImageFromDisk(NGImageDescriptor& d, bool decompress) {
    const auto path = filePathForImageDescriptor(d);
    if (!path) return;
    std::error_code ec;
    if (d.mtime().isValid() && !d.parameter().empty()) {
        const auto step = timeStepFolderForImageDescriptor(d);
        const QDateTime created = step ? folderCreationDate(*step) : QDateTime();
        if (created.isValid() && created < d.mtime()) {
            // The server has newer data for this time step than the whole folder.
            fs::remove_all(*step, ec);
            std::lock_guard lock(storeState().datesMutex);
            storeState().folderCreationDates.erase(*step);
            d.setImage({});
            d.setImageData(nullptr);
            return;
        }
    }
    if (!d.mtime().isValid() && endsWith(d.parameter(), "prog") &&
        olderThan(modificationDate(*path), kProgTileLifetimeSeconds)) {
        fs::remove(*path, ec);
        d.setImage({});
        d.setImageData(nullptr);
        return;
    }
    auto bytes = dataImmediateLoadWithContentsOfFile(*path);
    if (!bytes) return;
    QImage image = imageImmediateLoadWithData(*bytes, decompress);
    if (!isAcceptableContent(d, image, *bytes)) {
        // A torn or damaged file, or one of another kind: it goes, so that the load downloads
        // the file again instead of handing on the same bytes for ever.
        std::fprintf(stderr, "MapService: cached file %s is unusable; it is loaded again\n",
                     path->c_str());
        fs::remove(*path, ec);
        return;
    }
    const bool hasImage = !image.isNull();
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    if (!d.filename().empty() || (!hasImage && !d.dtg().isValid()))
        data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    d.setIsFromCache(true);
    d.setResult(std::move(image), std::move(data));
}

void MapService::removeImageFromDisk(const NGImageDescriptor& d) {
    const auto path = filePathForImageDescriptor(d);
    if (!path) return;
    std::error_code ec;
    fs::remove(*path, ec);
}

// MARK: downloads

std::uint64_t MapService::downloadedBytesCount() { return storeState().downloadedBytes.load(); }

void MapService::failLoad(const std::shared_ptr<NGImageDescriptor>& d, bool report) {
    d->setDownloadFailedCount(d->downloadFailedCount() + 1);
    if (report)
        onMain([d](MapServiceDelegate& delegate, MapService& s) {
            delegate.serviceDidFailLoadForImageDescriptor(s, d);
        });
}

MapService::DownloadLimits MapService::downloadLimits() const {
    std::lock_guard lock(limitsMutex_);
    return limits_;
}

void MapService::setDownloadLimits(const DownloadLimits& limits) {
    std::lock_guard lock(limitsMutex_);
    limits_ = limits;
}

std::size_t MapService::maxBodyBytesForImageDescriptor(const NGImageDescriptor& d) const {
    const DownloadLimits limits = downloadLimits();
    return d.filename().empty() ? limits.maxTileBytes : limits.maxDataFileBytes;
}

double MapService::totalTimeoutForImageDescriptor(const NGImageDescriptor& d) const {
    const DownloadLimits limits = downloadLimits();
    return d.filename().empty() ? limits.tileSeconds : limits.dataFileSeconds;
}

void MapService::downloadImage(const std::shared_ptr<NGImageDescriptor>& d, bool) {
    onMain(
        [](MapServiceDelegate& delegate, MapService& s) { delegate.downloadStartedForService(s); });
    const auto url = filePathForImageDescriptor(*d) ? urlForImageDescriptor(*d) : std::nullopt;
    if (!url) {
        // An unknown product, or a name that would lead out of the cache or change the URL:
        // the load ends as a failure, so that its requester frees the slot and waits before
        // asking again.
        failLoad(d, true);
        return;
    }
    StoreState& s = storeState();
    std::shared_ptr<InFlight> flight;
    for (bool waited = false;;) {
        std::unique_lock lock(s.inFlightMutex);
        auto [entry, first] = s.downloadsInFlight.try_emplace(*url);
        if (first) {
            flight = entry->second = std::make_shared<InFlight>();
            break;
        }
        {
            // The running download fills the cache: wait for it (it ends within its deadline)
            // and read what it stored. Ending at once without bytes made the requester ask
            // again in every step until the first download ended.
            const std::shared_ptr<InFlight> running = entry->second;
            const auto limit = std::chrono::duration<double>(totalTimeoutForImageDescriptor(*d) +
                                                             kDownloadTimeoutSeconds);
            s.inFlightEnded.wait_for(lock, limit, [&] {
                const auto now = s.downloadsInFlight.find(*url);
                return now == s.downloadsInFlight.end() || now->second != running;
            });
            // Cancelled for its own requester, it stored nothing: this one loads it (once).
            const bool cancelled = running->cancelled;
            lock.unlock();
            if (cancelled && !std::exchange(waited, true) && !d->isLoadCancelled()) continue;
            loadImageFromDisk(*d, true);
            if (!d->hasResult()) failLoad(d, true);
            onMain([d](MapServiceDelegate& delegate, MapService& service) {
                d->setNeedDownload(false);
                delegate.downloadCompleteForService(service);
            });
            return;
        }
    }
    platform::HttpOptions options;
    options.timeoutSeconds = kDownloadTimeoutSeconds;
    options.cancelled = &tilesStopped_;
    options.requestCancelled = &d->loadCancelledFlag();
    options.askAgainPauseSeconds = kAskAgainSeconds;
    options.mayAskAgain = &d->forShownMapFlag();
    // The files of one product answer alike: a background tile, or a product's tile or file.
    options.answerKind = d->parameter();
    options.answerHeard = &d->answerHeardFlag();
    options.totalTimeoutSeconds = totalTimeoutForImageDescriptor(*d);
    options.maxBodyBytes = maxBodyBytesForImageDescriptor(*d);
    const platform::HttpResult result = platform::httpGet(*url, options);
    s.downloadedBytes += result.response.length();
    // Its requester no longer wants it: it ends without a result and without a failure, so that
    // the file is not held back when it is wanted again.
    const bool cancelled =
        result.error && result.error->code == platform::URLErrorCancelled && d->isLoadCancelled();
    if (!cancelled) {
        d->setFailedWithoutAnswer(result.error && isNoAnswerError(*result.error));
        d->setResponseStatus(result.ok() ? std::int32_t(result.response.status) : 0);
    }
    bool failed = !cancelled &&
                  (!result.ok() || result.response.status >= 400 || result.response.body.empty());
    if (!cancelled && !failed) {
        auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(toBytes(result.response.body));
        QImage image = imageImmediateLoadWithData(*bytes, true);
        if (isAcceptableContent(*d, image, *bytes)) {
            saveImageToDisk(*bytes, *d);
            const bool keepBytes = !d->filename().empty() || !d->dtg().isValid();
            d->setIsFromCache(false);
            d->setResult(std::move(image), keepBytes ? bytes : nullptr);
        } else {
            // Not what the request asks for (an error page, a cut-off body, a container of
            // another kind): never stored and never handed to a decoder.
            failed = true;
        }
    }
    if (failed) {
        // A load that skipped the cache to replace a damaged file: that file goes too.
        removeImageFromDisk(*d);
        failLoad(d, true);
    }
    {
        std::lock_guard lock(s.inFlightMutex);
        flight->cancelled = cancelled;
        s.downloadsInFlight.erase(*url);
    }
    s.inFlightEnded.notify_all();
    onMain([d](MapServiceDelegate& delegate, MapService& service) {
        d->setNeedDownload(false);
        delegate.downloadCompleteForService(service);
    });
}

void MapService::addTileOperation(const std::shared_ptr<NGImageDescriptor>& d) {
    // The operation keeps the service alive while it runs and hands its reference to the main
    // queue, so the service never dies on one of its own queues' threads.
    auto holder = std::make_shared<std::shared_ptr<MapService>>(shared_from_this());
    auto operation = std::make_shared<platform::Operation>([holder, d](platform::Operation&) {
        std::shared_ptr<MapService> self = *holder;
        if (!self || self->tilesStopped_ || d->isLoadCancelled()) return;
        auto delegate = self->serviceDelegate().lock();
        if (!delegate || !delegate->serviceIsTileVisible(*self, *d)) return;
        if (!d->needDownload()) self->loadImageFromDisk(*d, true);
        if (d->image().isNull() && !d->imageData()) {
            d->setNeedDownload(true);
            self->downloadImage(d, true);
        }
    });
    // Runs after the operation ended, also when it was cancelled: the requester always hears.
    operation->setCompletionBlock([holder, d] {
        std::shared_ptr<MapService> self = std::move(*holder);
        if (!self) return;
        platform::dispatchMain([self, d] {
            if (auto delegate = self->serviceDelegate().lock())
                delegate->didLoadImageForImageDescriptor(d);
        });
    });
    (d->parameter().empty() ? *imageQueueMap_ : *imageQueueOverlay_).addOperation(operation);
}

void MapService::loadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d,
                                             bool async) {
    if (!d) return;
    d->setIsLoading(true);
    if (!async) {
        loadImageFromDisk(*d, true);
        if (!d->image().isNull()) {
            d->setIsLoading(false);
            return;
        }
        d->setNeedDownload(true);
    }
    addTileOperation(d);
}

QImage MapService::syncLoadImageForImageDescriptor(const std::shared_ptr<NGImageDescriptor>& d,
                                                   bool decompress) {
    if (!d) return {};
    d->setIsLoading(true);
    loadImageFromDisk(*d, decompress);
    if (d->image().isNull()) downloadImage(d, decompress);
    QImage image = d->image();
    if (!image.isNull()) {
        d->setIsLoading(false);
        return image;
    }
    d->setNeedDownload(true);
    return {};
}

bool MapService::hasPendingDownloads() {
    return imageQueueMap_->operationCount() > 0 || imageQueueOverlay_->operationCount() > 0;
}

void MapService::cancelAllPendingDownloads() {
    imageQueueMap_->cancelAllOperations();
    imageQueueOverlay_->cancelAllOperations();
}

void MapService::stopLoadingTiles() {
    tilesStopped_ = true;
    cancelAllPendingDownloads();
    imageQueueMap_->waitUntilAllOperationsAreFinished();
    imageQueueOverlay_->waitUntilAllOperationsAreFinished();
}

// MARK: cache clearing

void MapService::clearCache(const std::function<double()>& backgroundTimeRemaining) {
    const std::string root = getRootDirectory();
    if (root.empty()) return;
    std::error_code ec;
    auto productFolders = [&] {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(root, ec))
            if (entry.path().filename() != "map" && entry.is_directory(ec))
                folders.push_back(entry.path());
        return folders;
    };
    auto removeOldSteps = [&](const fs::path& product) {
        std::error_code listError;
        for (const auto& step : fs::directory_iterator(product, listError)) {
            if (olderThan(modificationDate(step.path()), kTimeStepLifetimeSeconds)) {
                std::error_code removeError;
                fs::remove_all(step.path(), removeError);
                std::lock_guard lock(storeState().datesMutex);
                storeState().folderCreationDates.erase(step.path().string() + "/");
            }
            if (backgroundTimeRemaining &&
                backgroundTimeRemaining() < kBackgroundTimeReserveSeconds)
                return;
        }
    };
    for (const fs::path& product : productFolders()) removeOldSteps(product);

    // Forecast products of a fresh catalogue get the same pass; their ids are taken under the
    // menu's lock and the files removed outside it.
    std::set<std::string> forecasts;
    {
        MenuCache& cache = mapParameterMenuCache();
        std::lock_guard lock(cache.mutex);
        if (cache.isFresh() && cache.content)
            for (const auto& product : ungroupParameterList(*cache.content))
                if (product->forecast()) forecasts.insert(product->paramID());
    }
    for (const fs::path& product : productFolders())
        if (forecasts.count(product.filename().string())) removeOldSteps(product);

    const std::string images = getCacheDirectory();
    if (!images.empty()) fs::remove_all(images, ec);
}

}  // namespace streaming
