/*
 * Fetches, checks and keeps two product menus, map and GRIB, with their configurations, and finds
 * products in them by id. A request first looks in the memory cache, which menuCache() fills from
 * the archive on disk. Failing that, a flag per menu admits one download at a time, whose result
 * is checked, stored and then handed to the delegate on the main queue or to a completion handler.
 * Menus and configurations are shared by the services of the process under separate mutexes.
 * Results are stored only while the generation noted at the start of the download is still
 * current.
 */
#include "streaming/MapService.h"

#include <QCoreApplication>
#include <QUrl>
#include <filesystem>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/Localization.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "streaming/FeedText.h"
#include "streaming/MapCatalogueArchive.h"
#include "streaming/MapServiceError.h"

namespace streaming {
namespace {

namespace fs = std::filesystem;

// One copy per process, shared by every service.
struct ClassState {
    // Each cache carries its own mutex, so work on one menu does not block the other.
    MenuCache menu, grib;
    std::mutex configMutex;  // guards both configurations and the files they are written to
    std::optional<FeedConfig> config, gribConfig;
    // Counts the emptyings: a download begun before the last one belongs to what was emptied.
    std::atomic<std::uint64_t> generation{0};
};

ClassState& classState() {
    // The language runs this initialisation once, even when several threads arrive together.
    static ClassState* state = new ClassState();  // outlives every service, even at exit
    return *state;
}

QVariantMap configToVariant(const FeedConfig& config) {
    QVariantMap map;
    for (const auto& [k, v] : config)
        map.insert(QString::fromStdString(k), QString::fromStdString(v));
    return map;
}

// Gives nothing when the file is missing, cannot be read or does not hold a map at its top level.
// Values that are not strings are taken in their text form.
std::optional<FeedConfig> readConfigFile(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    auto value = platform::PropertyList::readFile(path);
    if (!value || value->typeId() != QMetaType::QVariantMap) return std::nullopt;
    FeedConfig config;
    const QVariantMap map = value->toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        config[it.key().toStdString()] = it.value().toString().toStdString();
    return config;
}

// A missing configuration and one without a version both count as 0, so the two compare as equal.
long long configVersion(const std::optional<FeedConfig>& config) {
    if (!config) return 0;
    auto it = config->find("version");
    return it == config->end() ? 0 : feedIntegerValue(it->second);
}

std::string parentFolder(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

// With 3600 seconds, a menu stored at 10:00 is fresh until just before 11:00. A cache without a
// valid date is not fresh, whatever it holds.
bool MenuCache::isFresh(double seconds) const {
    return insertdtg.isValid() &&
           insertdtg > QDateTime::currentDateTimeUtc().addMSecs(qint64(-seconds * 1000.0));
}

MapService::MapService()
    : imageQueueMap_(std::make_unique<platform::OperationQueue>(2)),
      imageQueueOverlay_(std::make_unique<platform::OperationQueue>(2)),
      productionLoadingQueue_(std::make_unique<platform::OperationQueue>(2)),
      menuLoadingQueue_(std::make_unique<platform::OperationQueue>(1)),
      menuGribLoadingQueue_(std::make_unique<platform::OperationQueue>(1)) {
    // Done before any menu can be read from its archive through this service.
    registerMapCatalogueClasses();
    classState();
}

MapService::~MapService() = default;

// Hands out a weak reference copied under the lock. Callers lock it for each use and must cope
// with a delegate that is gone.
std::weak_ptr<MapServiceDelegate> MapService::serviceDelegate() const {
    std::lock_guard lock(delegateMutex_);
    return serviceDelegate_;
}

void MapService::setServiceDelegate(std::weak_ptr<MapServiceDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    serviceDelegate_ = std::move(delegate);
}

// The service must be owned by a shared_ptr, and the queued call keeps it alive. The delegate is
// looked up when the call runs, not when it is queued, so a delegate set in between receives it;
// without one the call is dropped.
void MapService::onMain(std::function<void(MapServiceDelegate&, MapService&)> call) {
    platform::dispatchMain([self = shared_from_this(), call = std::move(call)] {
        if (auto d = self->serviceDelegate().lock()) call(*d, *self);
    });
}

void MapService::addOperation(platform::OperationQueue& queue,
                              std::function<void(MapService&)> work) {
    // The operation keeps the service alive while it runs, and hands its reference to the
    // main queue at the end so the service never dies on one of its own queues' threads.
    auto holder = std::make_shared<std::shared_ptr<MapService>>(shared_from_this());
    queue.addOperationWithBlock([holder, work = std::move(work)] {
        // Moved out of the shared holder, so whatever copies of the block the queue still has no
        // longer refer to the service when they are destroyed.
        std::shared_ptr<MapService> self = std::move(*holder);
        if (!self) return;
        work(*self);
        platform::dispatchMain([self = std::move(self)]() mutable { self.reset(); });
    });
}

// MARK: caches

MenuCache& MapService::menuCache(Menu menu) {
    // The reference returned points into the shared state and no lock is held any more, so the
    // caller has to take the cache's mutex before reading it. It must not hold that mutex when
    // calling, since this function takes it too.
    MenuCache& cache = menu == Menu::Map ? classState().menu : classState().grib;
    {
        std::lock_guard lock(cache.mutex);
        if (!cache.isEmpty()) return cache;
    }
    // Asked without holding the cache's lock: the delegate may be asked anything else.
    std::optional<std::string> path;
    if (auto d = serviceDelegate().lock())
        path = menu == Menu::Map ? d->urlForMenuCacheOfService(*this)
                                 : d->urlForGribMenuCacheOfService(*this);
    if (!path) return cache;
    std::optional<ArchivedMenuCache> archived = unarchiveMenuCache(*path);
    if (!archived) return cache;
    // A stored menu that names nothing usable is not reused for its day.
    if (!archived->content || !isUsableMenu(*archived->content, nullptr)) {
        // The error code is there to keep a failed removal from throwing; the menu is ignored
        // either way.
        std::error_code ec;
        fs::remove(*path, ec);
        return cache;
    }
    std::lock_guard lock(cache.mutex);
    // Looked at again because another thread may have stored a menu while the lock was free; that
    // one wins over the archive.
    if (cache.isEmpty()) {
        // The date of the archive is kept, so loading a menu from disk does not make it any
        // younger.
        cache.insertdtg = archived->insertdtg;
        cache.content = std::move(archived->content);
    }
    return cache;
}

MenuCache& MapService::mapParameterMenuCache() { return menuCache(Menu::Map); }
MenuCache& MapService::mapGribParameterMenuCache() { return menuCache(Menu::Grib); }

// Returns a copy, empty when there is no usable configuration. Until one is in memory, each call
// tries the file again.
FeedConfig MapService::config() {
    ClassState& s = classState();
    {
        std::lock_guard lock(s.configMutex);
        if (s.config) return *s.config;
    }
    std::optional<std::string> path;
    if (auto d = serviceDelegate().lock()) path = d->urlForMenuConfigCacheOfService(*this);
    std::optional<FeedConfig> loaded = path ? readConfigFile(*path) : std::nullopt;
    if (loaded && !isUsableConfig(*loaded)) loaded.reset();
    std::lock_guard lock(s.configMutex);
    // A configuration stored by a download while the file was being read is kept in preference to
    // the file.
    if (!s.config && loaded) s.config = std::move(loaded);
    return s.config.value_or(FeedConfig{});
}

FeedConfig MapService::gribConfig() {
    ClassState& s = classState();
    // Answers from memory alone, so it is empty until a GRIB menu has been downloaded in this
    // process.
    std::lock_guard lock(s.configMutex);
    return s.gribConfig.value_or(FeedConfig{});
}

// MARK: feed URLs

std::string MapService::feedURL(const std::string& method, bool withLanguage,
                                const std::vector<std::pair<std::string, std::string>>& items) {
    // Without a delegate there is no server to ask, and the result is empty.
    auto d = serviceDelegate().lock();
    if (!d) return {};
    // The address starts as server, "/", path and "/MapService.php?method=getParameters" for the
    // map menu; the parameters follow, each with its own "&".
    std::string url = d->serverForService(*this) + "/" + d->pathForService(*this) +
                      "/MapService.php?method=" + method;
    // Values go into the query escaped: a language or product id with "&" or a space would
    // otherwise break the request.
    auto add = [&url](const char* key, const std::optional<std::string>& value) {
        // An absent value leaves out the whole parameter. Keys are written as they are, so they
        // must need no escaping.
        if (value) url += std::string("&") + key + "=" + platform::percentEscape(*value);
    };
    for (const auto& [key, value] : items) add(key.c_str(), value);
    if (withLanguage) {
        add("language", d->languageForService(*this));
        if (auto locale = d->localeForService(*this))
            add("locale", platform::localeIdentifier(*locale));
    }
    add("productid", d->productIDForService(*this));
    add("version", d->versionForService(*this));
    return url;
}

std::string MapService::mapMenuURL() { return feedURL("getParameters", true); }
std::string MapService::gribMenuURL() { return feedURL("getGribParameters", true); }

// MARK: menu downloads

void MapService::startMapParameterMenuDownload() { startMenuDownload(Menu::Map); }
void MapService::startMapParameterGribMenuDownload() { startMenuDownload(Menu::Grib); }

// A fresh cache is reported through the same delegate calls as a download, preceded by the notice
// that none was needed. Otherwise a parser is started with this service as its delegate.
void MapService::startMenuDownload(Menu menu) {
    MenuCache& cache = menuCache(menu);
    std::optional<MapMenu> cached;
    {
        std::lock_guard lock(cache.mutex);
        // A fresh cache without content still counts as an answer and is reported as an empty
        // menu.
        if (cache.isFresh()) cached = cache.content.value_or(MapMenu{});
    }
    if (cached) {
        // Reported outside the cache's lock, so the delegate may use the cache at once.
        onMain([menu, cached = std::move(*cached)](MapServiceDelegate& d, MapService& s) {
            d.downloadNotNeededForService(s);
            if (menu == Menu::Map) {
                d.serviceDidFinishDownloadWithResult(s, cached);
            } else {
                d.serviceDidFinishGribMenuDownloadWithResult(s, cached);
            }
        });
        return;
    }
    if (!beginMenuDownload(menu)) return;  // the running download will report
    platform::OperationQueue& queue =
        menu == Menu::Map ? *menuLoadingQueue_ : *menuGribLoadingQueue_;
    // The block does not clear the in-flight flag itself. The parser callbacks below do, on
    // success as on failure, so one of them has to arrive before the menu can be loaded again.
    addOperation(queue, [menu](MapService& self) {
        if (menu == Menu::Map) {
            auto parser = MapMenuFeedParser::create();
            parser->setDelegate(std::weak_ptr<MapParserDelegate>(self.shared_from_this()));
            parser->setTimeoutInterval(self.feedTimeoutInterval());
            parser->setDeadlineInterval(self.downloadLimits().feedSeconds);
            parser->parseURL(self.mapMenuURL());
        } else {
            auto parser = MapGribMenuFeedParser::create();
            parser->setDelegate(std::weak_ptr<MapGribParserDelegate>(self.shared_from_this()));
            parser->setTimeoutInterval(self.feedTimeoutInterval());
            parser->setDeadlineInterval(self.downloadLimits().feedSeconds);
            parser->parseURL(self.gribMenuURL());
        }
    });
}

// A fresh menu goes to the handler and ends the request. One that is older but within the stale
// limit is handed over at once, and the download started after it calls the handler a second time
// with the new result.
void MapService::startMapParameterMenuDownloadWithCompletionHandler(MenuCompletionHandler handler) {
    MenuCache& cache = menuCache(Menu::Map);
    bool fresh = false, recent = false;
    std::optional<MapMenu> content;
    {
        std::lock_guard lock(cache.mutex);
        fresh = cache.isFresh();
        // An old cache must have content to be offered; a fresh one is passed on even when it has
        // none.
        recent = cache.isFresh(kMenuCacheStaleLimitSeconds) && cache.content;
        content = cache.content;
    }
    if (fresh || recent) {
        onMain([](MapServiceDelegate& d, MapService& s) { d.downloadNotNeededForService(s); });
        if (handler) handler(content);
        if (fresh) return;
    }
    startMapMenuDownloadWithHandler(std::move(handler));
}

void MapService::startMapMenuDownloadWithHandler(MenuCompletionHandler handler) {
    if (!beginMenuDownload(Menu::Map)) return;
    addOperation(*menuLoadingQueue_, [handler = std::move(handler)](MapService& self) {
        auto parser = MapMenuFeedParser::create();
        parser->setTimeoutInterval(self.feedTimeoutInterval());
        parser->setDeadlineInterval(self.downloadLimits().feedSeconds);
        // The parser's handler writes to this local by reference, so it has to be called before
        // parseURLWithCompletionHandler() returns.
        std::optional<MapMenu> result;
        parser->parseURLWithCompletionHandler(self.mapMenuURL(),
                                              [&result](std::optional<MapMenu> r) { result = r; });
        // What came before an XML error is a broken menu, not a smaller one; a menu that names
        // nothing usable is no menu either.
        if (parser->lastError() || (result && !isUsableMenu(*result, &parser->config())))
            result.reset();
        // A failed download leaves the stored menu and configuration untouched. The delegate is
        // not told on this path; the handler receives an empty optional.
        if (result) {
            if (!parser->config().empty()) self.storeMapConfig(parser->config());
            self.storeMenu(Menu::Map, *result);
        }
        // Cleared after storing and before the handler, so the handler may ask for the menu again
        // and finds the new one.
        self.endMenuDownload(Menu::Map);
        if (handler) handler(result);
    });
}

// Here a GRIB menu past its freshness is not handed out in the meantime: the handler gets a fresh
// menu or waits for the download.
void MapService::startMapParameterGribMenuDownloadWithCompletionHandler(
    MenuCompletionHandler handler) {
    MenuCache& cache = menuCache(Menu::Grib);
    std::optional<MapMenu> cached;
    {
        std::lock_guard lock(cache.mutex);
        if (cache.isFresh()) cached = cache.content.value_or(MapMenu{});
    }
    if (cached) {
        onMain([cached = *cached](MapServiceDelegate& d, MapService& s) {
            d.downloadNotNeededForService(s);
            d.serviceDidFinishGribMenuDownloadWithResult(s, cached);
        });
        // The handler runs on the calling thread, while the delegate hears of it later on the main
        // queue.
        if (handler) handler(cached);
        return;
    }
    startGribMenuDownloadWithHandler(std::move(handler));
}

void MapService::startGribMenuDownloadWithHandler(MenuCompletionHandler handler) {
    if (!beginMenuDownload(Menu::Grib)) return;
    addOperation(*menuGribLoadingQueue_, [handler = std::move(handler)](MapService& self) {
        // The result is handled here only, once: no parser delegate reports it a second time.
        auto parser = MapGribMenuFeedParser::create();
        parser->setTimeoutInterval(self.feedTimeoutInterval());
        parser->setDeadlineInterval(self.downloadLimits().feedSeconds);
        std::optional<MapMenu> result;
        parser->parseURLWithCompletionHandler(self.gribMenuURL(),
                                              [&result](std::optional<MapMenu> r) { result = r; });
        // The flag is released first, so whoever learns of the failure can start over.
        if (parser->lastError() || !result || !isUsableMenu(*result, nullptr)) {
            self.endMenuDownload(Menu::Grib);
            self.reportFailure(parser->lastError());
            if (handler) handler(std::nullopt);
            return;
        }
        // Stored even when empty, unlike the map configuration, which an empty one does not
        // replace.
        self.storeGribConfig(parser->config());
        self.storeMenu(Menu::Grib, *result);
        self.endMenuDownload(Menu::Grib);
        self.onMain([result = *result](MapServiceDelegate& d, MapService& s) {
            d.downloadCompleteForService(s);
            d.serviceDidFinishGribMenuDownloadWithResult(s, result);
        });
        // Runs on the loading queue's thread, so it may come before or after the delegate calls
        // queued for the main queue.
        if (handler) handler(result);
    });
}

// MARK: storing downloaded menus

bool MapService::isCurrentGeneration(Menu menu) const {
    // A download begun at generation 3 is out of date once emptyClassWideCaches() has raised the
    // count to 4, and its result is then not stored.
    return (menu == Menu::Map ? mapGeneration_ : gribGeneration_).load() ==
           classState().generation.load();
}

void MapService::storeMapConfig(const FeedConfig& config) {
    if (!isCurrentGeneration(Menu::Map)) return;
    std::optional<std::string> configPath;
    if (auto d = serviceDelegate().lock()) configPath = d->urlForMenuConfigCacheOfService(*this);
    const std::string root = getRootDirectory();
    ClassState& s = classState();
    // Held through the file work below, including clearBackground(), which takes the root folder's
    // mutex. That order has to stay: nothing may ask for this mutex while holding the other.
    std::lock_guard lock(s.configMutex);
    s.config = config;
    if (!root.empty()) {
        // The copy beside the background tiles says which configuration they belong to.
        const std::string mapDir = platform::paths::join(root, "map");
        const std::string stored = platform::paths::join(mapDir, "config.plist");
        // Tiles of version 4 are removed when version 5 arrives; a missing file counts as version
        // 0. This has to come before the write, because clearing removes the whole folder, stored
        // configuration included, and the folder is then created anew.
        if (configVersion(config) != configVersion(readConfigFile(stored))) clearBackground();
        if (createCacheDirIfNeccessary(mapDir))
            (void)platform::PropertyList::writeFile(stored, configToVariant(config));
    }
    // This is the copy that config() reads when nothing is in memory yet.
    if (configPath && createCacheDirIfNeccessary(parentFolder(*configPath)))
        (void)platform::PropertyList::writeFile(*configPath, configToVariant(config));
}

void MapService::storeGribConfig(const FeedConfig& config) {
    if (!isCurrentGeneration(Menu::Grib)) return;
    std::optional<std::string> configPath;
    if (auto d = serviceDelegate().lock())
        configPath = d->urlForGribMenuConfigCacheOfService(*this);
    ClassState& s = classState();
    std::lock_guard lock(s.configMutex);
    // Replaced in memory whether or not the delegate names a file for it.
    s.gribConfig = config;
    if (configPath && createCacheDirIfNeccessary(parentFolder(*configPath)))
        (void)platform::PropertyList::writeFile(*configPath, configToVariant(config));
}

void MapService::storeMenu(Menu menu, const MapMenu& result) {
    // A catalogue asked for before the caches were emptied (for another endpoint) names the
    // addresses of the old one: it is not kept for the services that ask the new one.
    if (!isCurrentGeneration(menu)) return;
    std::optional<std::string> path;
    if (auto d = serviceDelegate().lock())
        path = menu == Menu::Map ? d->urlForMenuCacheOfService(*this)
                                 : d->urlForGribMenuCacheOfService(*this);
    // Fetched before the lock is taken, because menuCache() locks the same mutex. An archive it
    // may load on the way is overwritten right after.
    MenuCache& cache = menuCache(menu);
    std::lock_guard lock(cache.mutex);
    cache.insertdtg = QDateTime::currentDateTimeUtc();
    cache.content = result;
    // Written under the cache's lock, so that the file receives the same date and content as the
    // memory and two writers of one menu do not overlap.
    if (path && createCacheDirIfNeccessary(parentFolder(*path)))
        (void)archiveMenuCache({cache.insertdtg, cache.content}, *path);
}

bool MapService::isUsableURL(const std::string& url) {
    // Long enough for any real address; a longer one is no address the service gives.
    constexpr size_t kMaxURLLength = 2048;
    if (url.empty() || url.size() > kMaxURLLength) return false;
    // Refuses spaces, control characters and DEL before the address is parsed. Bytes from 0x80
    // upwards are left for QUrl to judge.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && (parsed.scheme() == "http" || parsed.scheme() == "https") &&
           !parsed.host().isEmpty();
}

// The background address is required, the extension optional.
bool MapService::isUsableConfig(const FeedConfig& config) {
    const auto base = config.find("backgroundBaseURL");
    if (base == config.end() || !isUsableURL(base->second)) return false;
    // The extension ends every tile address: a dot and a few letters or digits.
    const auto ext = config.find("ext");
    if (ext == config.end()) return true;
    const std::string& e = ext->second;
    // ".png" passes; "png" lacks the dot, "." is too short and ".jpeg2000" is one character too
    // long.
    return e.size() >= 2 && e.size() <= 8 && e[0] == '.' &&
           std::all_of(e.begin() + 1, e.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool MapService::isUsableMenu(const MapMenu& menu, const FeedConfig* config) {
    // Callers without a configuration to check pass null; an empty one is accepted too, as the
    // menu may come without it.
    if (config && !config->empty() && !isUsableConfig(*config)) return false;
    // Some product must have an address, and every address given must be one.
    const auto products = ungroupParameterList(menu);
    bool anyAddress = false;
    for (const auto& p : products) {
        // Products without an address are passed over, but a single malformed address rejects the
        // whole menu.
        if (!p || p->baseURL().empty()) continue;
        if (!isUsableURL(p->baseURL())) return false;
        anyAddress = true;
    }
    return anyAddress;
}

// Clears one menu from memory and from disk. The paths are asked for first, while no lock is held,
// so the delegate is free to call back into the service.
void MapService::forgetMenu(Menu menu) {
    std::vector<std::optional<std::string>> files;
    if (auto d = serviceDelegate().lock()) {
        if (menu == Menu::Map) {
            files = {d->urlForMenuCacheOfService(*this), d->urlForMenuConfigCacheOfService(*this)};
        } else {
            files = {d->urlForGribMenuCacheOfService(*this),
                     d->urlForGribMenuConfigCacheOfService(*this)};
        }
    }
    ClassState& s = classState();
    MenuCache& cache = menu == Menu::Map ? s.menu : s.grib;
    {
        std::lock_guard lock(cache.mutex);
        cache.insertdtg = QDateTime();
        cache.content.reset();
    }
    {
        std::lock_guard lock(s.configMutex);
        // The map configuration stays in memory: tiles keep their addresses until the new one.
        if (menu == Menu::Grib) s.gribConfig.reset();
    }
    // Removing a file that does not exist is no error, and other failures are ignored.
    std::error_code ec;
    for (const auto& file : files)
        if (file) fs::remove(*file, ec);
}

void MapService::parserDidFinishDownloadWithResult(MapMenuFeedParser& parser,
                                                   const MapMenu& result) {
    // A menu that names nothing usable (an error page that happens to be XML, addresses that
    // lead nowhere) is not kept for its day: it is a failure.
    if (!isUsableMenu(result, &parser.config())) {
        endMenuDownload(Menu::Map);
        reportFailure(invalidFeedError());
        return;
    }
    // A feed without a configuration leaves the earlier one in force.
    if (!parser.config().empty()) storeMapConfig(parser.config());
    storeMenu(Menu::Map, result);
    // Released before the delegate is told, so that it can start another download from its
    // callback.
    endMenuDownload(Menu::Map);
    onMain([result](MapServiceDelegate& d, MapService& s) {
        d.downloadCompleteForService(s);
        d.serviceDidFinishDownloadWithResult(s, result);
    });
}

void MapService::parserDidFinishDownloadWithResult(MapGribMenuFeedParser& parser,
                                                   const MapMenu& result) {
    // GRIB menus are judged by their product addresses alone; their configuration is stored
    // unchecked.
    if (!isUsableMenu(result, nullptr)) {
        endMenuDownload(Menu::Grib);
        reportFailure(invalidFeedError());
        return;
    }
    storeGribConfig(parser.config());
    storeMenu(Menu::Grib, result);
    endMenuDownload(Menu::Grib);
    onMain([result](MapServiceDelegate& d, MapService& s) {
        d.downloadCompleteForService(s);
        d.serviceDidFinishGribMenuDownloadWithResult(s, result);
    });
}

void MapService::reportFailure(const std::optional<platform::Error>& error) {
    // Any failed feed frees every production key, so that all may be asked for again at once.
    clearProductionDownloadsInProgress();
    // A failure always carries an error, also when the feed gave none.
    onMain([error = error.value_or(invalidFeedError())](MapServiceDelegate& d, MapService& s) {
        d.downloadFailedForService(s, error);
    });
}

void MapService::parserDidFailWithError(MapMenuFeedParser&,
                                        const std::optional<platform::Error>& error) {
    // The flag goes first here too, so a retry from the failure callback is not turned away.
    endMenuDownload(Menu::Map);
    reportFailure(error);
}

void MapService::parserDidFailWithError(MapGribMenuFeedParser&,
                                        const std::optional<platform::Error>& error) {
    endMenuDownload(Menu::Grib);
    reportFailure(error);
}

// Returns true to the one caller that turns the flag from false to true. Each true must be matched
// by one endMenuDownload(), or the menu can no longer be loaded.
bool MapService::beginMenuDownload(Menu menu) {
    // The exchange overwrites this with the value it found when it fails, so it has to be a fresh
    // local for every attempt.
    bool idle = false;
    if (!(menu == Menu::Map ? mapMenuInFlight_ : gribMenuInFlight_)
             .compare_exchange_strong(idle, true))
        return false;
    (menu == Menu::Map ? mapGeneration_ : gribGeneration_) = classState().generation.load();
    return true;
}

void MapService::endMenuDownload(Menu menu) {
    (menu == Menu::Map ? mapMenuInFlight_ : gribMenuInFlight_) = false;
}

// MARK: lookup

std::shared_ptr<MapParameterDescriptor> MapService::lookup(Menu menu,
                                                           const std::string& parameterID) {
    // A null result means either that the id is unknown or that no fresh menu is there yet; in the
    // second case a download is started and the caller has to ask again later.
    MenuCache& cache = menuCache(menu);
    std::optional<MapMenu> content;
    {
        std::lock_guard lock(cache.mutex);
        // Copies the list, not the products: the descriptors stay shared, and the search runs
        // without the lock.
        if (cache.isFresh() && cache.content) content = *cache.content;
    }
    if (!content) {
        // Started after the lock is released: the download takes the same lock.
        startMenuDownload(menu);
        return nullptr;
    }
    // Groups are flattened first, so products at any depth are found. If an id occurs twice, the
    // first one wins.
    for (auto& product : ungroupParameterList(*content))
        if (product->paramID() == parameterID) return product;
    return nullptr;
}

std::shared_ptr<MapParameterDescriptor> MapService::parameterDescriptorForParameterID(
    const std::string& parameterID) {
    return lookup(Menu::Map, parameterID);
}

std::shared_ptr<MapParameterDescriptor> MapService::parameterGribDescriptorForParameterID(
    const std::string& parameterID) {
    return lookup(Menu::Grib, parameterID);
}

// MARK: disk cache folders

std::string MapService::bundleIdentifier() {
    // Names the cache folder, so a changed application name leads to a new, empty folder. The
    // fixed fallback keeps the name from being empty.
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? std::string("nubiglobe") : name.toStdString();
}

void MapService::emptyClassWideCaches() {
    ClassState& s = classState();
    // Raised before anything is cleared, so a download that finishes afterwards finds its
    // generation out of date.
    ++s.generation;
    for (MenuCache* cache : {&s.menu, &s.grib}) {
        // The locks are taken one after another and not nested, which rules out a deadlock with
        // code that holds one of them.
        std::lock_guard lock(cache->mutex);
        cache->insertdtg = QDateTime();
        cache->content.reset();
    }
    {
        std::lock_guard lock(s.configMutex);
        s.config.reset();
        s.gribConfig.reset();
    }
    emptyProductionCache();
}

std::string MapService::getRootDirectory() {
    std::lock_guard lock(rootDirMutex_);
    if (rootDir_.empty()) {
        const std::string caches = platform::paths::cachesDirectory();
        // An empty result is not remembered, so the next call tries again; once found, the folder
        // is kept for the life of the service.
        if (caches.empty()) return {};
        rootDir_ = platform::paths::join(caches, bundleIdentifier());
    }
    return rootDir_;
}

// Returns true also when there was no such folder, since only a real error fails. Without a root
// it stops before anything is removed.
bool MapService::clearBackground() {
    const std::string root = getRootDirectory();
    if (root.empty()) return false;
    std::error_code ec;
    fs::remove_all(platform::paths::join(root, "map"), ec);
    return !ec;
}

bool MapService::createCacheDirIfNeccessary(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    fs::create_directories(path, ec);
    // Asks for the folder itself rather than trusting the return value of the creation, which is
    // false when another thread has just made it.
    return fs::is_directory(path, ec);
}

}  // namespace streaming
