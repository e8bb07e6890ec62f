#include "app/delegate/NubiglobeAppDelegate.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

#include "app/delegate/Startup.h"
#include "app/links/DesktopURLs.h"
#include "app/root/NubiglobeViewController.h"
#include "app/strings/LocalizedStrings.h"
#include "model/HVLocationManager.h"
#include "model/ImageCache.h"
#include "platform/AlertPresenter.h"
#include "platform/CocoaErrors.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UnsavedFile.h"
#include "platform/UserDefaults.h"
#include "services/HVNotificationToken.h"
#include "services/WebPages.h"

namespace app {
namespace {

// The application's delegate (main thread).
NubiglobeAppDelegate*& sharedDelegate() {
    static NubiglobeAppDelegate* delegate = nullptr;
    return delegate;
}

constexpr double kDay = 86400.0;
constexpr char kLaunchOptionsRemoteNotificationKey[] =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
// Badge, sound and alert.
constexpr int kRemoteNotificationTypes = 7;

// Whether a window of the app is in sight: shown and not minimised.
bool anyWindowShown() {
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && !(window->windowStates() & Qt::WindowMinimized)) return true;
    return false;
}

QDateTime systemNow() { return QDateTime::currentDateTimeUtc(); }

// The store's own site (not reachable from here; the run script points the setting at the
// stand-in).
constexpr char kDefaultAppStoreSite[] = "https://apps.store.example";

// Logs what escapes as the platform's uncaught-exception handler did: the reason, then ends.
void uncaughtExceptionHandler() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nubiglobe: uncaught exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "nubiglobe: uncaught exception\n");
        }
    }
    std::abort();
}

}  // namespace

// MARK: RatePrompt

RatePrompt::RatePrompt(platform::UserDefaults& defaults, std::function<QDateTime()> now)
    : defaults_(defaults), now_(std::move(now)) {}

bool RatePrompt::ratingConditionsHaveBeenMet() const {
    if (settings_.debug) return true;
    if (defaults_.boolForKey(kDeclinedKey) || defaults_.boolForKey(kRatedKey)) return false;
    const QDateTime now = now_();
    const QDateTime first = defaults_.dateForKey(kFirstUseDateKey);
    if (!first.isValid() || first.secsTo(now) < settings_.daysUntilPrompt * kDay) return false;
    if (defaults_.integerForKey(kUseCountKey) < settings_.usesUntilPrompt) return false;
    const QDateTime reminder = defaults_.dateForKey(kReminderRequestDateKey);
    if (reminder.isValid() && reminder.secsTo(now) < settings_.timeBeforeReminding * kDay)
        return false;
    return true;
}

bool RatePrompt::countUse(bool canPrompt) {
    if (!defaults_.dateForKey(kFirstUseDateKey).isValid())
        defaults_.setDate(now_(), kFirstUseDateKey);
    // Counted up from zero. A count the app never writes (a damaged or hand-edited file) goes
    // on from zero where it is below, and stays where one more would pass the integers' end.
    const qint64 uses = std::max<qint64>(defaults_.integerForKey(kUseCountKey), 0);
    defaults_.setInteger(uses < std::numeric_limits<qint64>::max() ? uses + 1 : uses, kUseCountKey);
    if (!canPrompt || asking_ || !ratingConditionsHaveBeenMet()) return false;
    ++promptsOffered_;
    if (!presenter_) {
        remindLater();  // nobody to ask: the offer stands again after the reminder's wait
        return true;
    }
    asking_ = true;
    presenter_([this](Answer a) {
        if (!asking_) return;
        asking_ = false;
        answer(a);
    });
    return true;
}

bool RatePrompt::appLaunched(bool canPromptForRating) { return countUse(canPromptForRating); }

bool RatePrompt::appEnteredForeground(bool canPromptForRating) {
    return countUse(canPromptForRating);
}

void RatePrompt::answer(Answer a) {
    switch (a) {
        case Answer::Rate:
            rate();
            break;
        case Answer::RemindLater:
            remindLater();
            break;
        case Answer::Decline:
            decline();
            break;
    }
}

// An answer outlives a crash or a killed process.
void RatePrompt::keep() { (void)defaults_.synchronize(); }

void RatePrompt::rate() {
    defaults_.setBool(true, kRatedKey);
    keep();
    if (openStore_ && settings_.storeURL.isValid()) openStore_(settings_.storeURL);
}

void RatePrompt::remindLater() {
    defaults_.setDate(now_(), kReminderRequestDateKey);
    keep();
}

void RatePrompt::decline() {
    defaults_.setBool(true, kDeclinedKey);
    keep();
}

QUrl RatePrompt::storePageURL(const QString& site, const QString& appStoreID) {
    QString base = site.trimmed();
    while (base.endsWith('/')) base.chop(1);
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) return {};
    // The id escaped whole: it never adds path segments of its own.
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral("/app/nubiglobe/id") +
                    QString::fromLatin1(QUrl::toPercentEncoding(appStoreID.trimmed())),
                QUrl::TolerantMode);
    return url;
}

QUrl RatePrompt::storePageURLFromSettings() {
    QString site = qEnvironmentVariable(kAppStoreURLEnvironment).trimmed();
    if (site.isEmpty()) site = QString::fromLatin1(kDefaultAppStoreSite);
    return storePageURL(site, qEnvironmentVariable(kAppStoreIDEnvironment, QStringLiteral("0")));
}

// MARK: NubiglobeAppDelegate

NubiglobeAppDelegate::NubiglobeAppDelegate(Environment environment, QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      defaults_(env_.defaults ? env_.defaults : &platform::UserDefaults::standardUserDefaults()),
      center_(env_.center ? env_.center : &platform::NotificationCenter::defaultCenter()),
      ratePrompt_(*defaults_, env_.now ? env_.now : std::function<QDateTime()>(systemNow)) {
    if (!env_.now) env_.now = systemNow;
    sharedDelegate() = this;
    if (!env_.prepareLocationForBackground)
        env_.prepareLocationForBackground = [] {
            model::HVLocationManager::sharedManager().prepareForBackground();
        };
}

NubiglobeAppDelegate::~NubiglobeAppDelegate() {
    if (sharedDelegate() == this) sharedDelegate() = nullptr;
}

NubiglobeAppDelegate* NubiglobeAppDelegate::shared() { return sharedDelegate(); }

bool NubiglobeAppDelegate::applicationDidFinishLaunchingWithOptions(
    const std::function<std::shared_ptr<AppState>()>& makeState, const QVariantMap& launchOptions) {
    setupAppearance();
    std::set_terminate(uncaughtExceptionHandler);
    ds_ = makeState();
    RatePrompt::Settings rate;
    rate.appStoreID = qEnvironmentVariable(kAppStoreIDEnvironment, QStringLiteral("0"));
    rate.storeURL = RatePrompt::storePageURLFromSettings();
    ratePrompt_.configure(rate);
    ratePrompt_.setStoreOpener([this](const QUrl& url) { openURLInBrowser(url, env_.openURL); });
    ratePrompt_.setPresenter(env_.presentRatePrompt
                                 ? env_.presentRatePrompt
                                 : RatePrompt::Presenter([this](auto answer) {
                                       presentRatePrompt(std::move(answer));
                                   }));
    const bool whatsNew = showWhatsNew();
    ratePrompt_.appLaunched(!whatsNew);
    registeredNotificationTypes_ = kRemoteNotificationTypes;
    // The push service's answer to the registration: here the token is a setting.
    if (std::optional<QByteArray> token = services::HVNotificationToken::deviceTokenFromSetting())
        schedule(0, [this, bytes = *token] {
            applicationDidRegisterForRemoteNotificationsWithDeviceToken(bytes);
        });
    const QVariant payload = launchOptions.value(kLaunchOptionsRemoteNotificationKey);
    if (payload.isValid()) analyzePushUserInfo(payload.toMap());
    checkStormBadge();
    if (env_.makeRootViewController) window_ = env_.makeRootViewController();
    if (window_) window_->setAppDelegate(this);
    return true;
}

void NubiglobeAppDelegate::presentRatePrompt(std::function<void(RatePrompt::Answer)> answer) {
    // After the launch: the window and the alert presenter come after this step.
    QTimer::singleShot(0, this, [answer = std::move(answer)] {
        if (!platform::AlertPresenter::shared()) {
            answer(RatePrompt::Answer::RemindLater);
            return;
        }
        // The cancel button (and closing the question) is "remind me later": a stray Escape
        // does not give up the prompt for good.
        platform::AlertPresenter::ask(
            localizedString("Rate nubiglobe"),
            localizedString("If you like nubiglobe, please take a moment to rate it in the "
                            "store. Thank you for your support!"),
            localizedString("Remind me later"),
            {localizedString("Rate nubiglobe"), localizedString("No, thanks")},
            [answer](int index) {
                answer(index == 1   ? RatePrompt::Answer::Rate
                       : index == 2 ? RatePrompt::Answer::Decline
                                    : RatePrompt::Answer::RemindLater);
            });
    });
}

void NubiglobeAppDelegate::setupAppearance() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Highlight, QColor::fromRgbF(1.0f, 221.0f / 255.0f, 0.0f, 1.0f));
    // White, the platform's, would vanish on the yellow.
    palette.setColor(QPalette::HighlightedText, Qt::black);
    QGuiApplication::setPalette(palette);
}

bool NubiglobeAppDelegate::showWhatsNew() {
    const QString version = ds_ ? ds_->version() : QString();
    const std::optional<QString> current = defaults().stringIfPresent(kCurrentVersionKey);
    if (current && *current == version) return false;
    defaults().setString(version, kCurrentVersionKey);
    schedule(env_.whatsNewDelayMs, [this] { presentWhatsNewVC(); });
    return true;
}

QUrl NubiglobeAppDelegate::whatsNewURL() const {
    const QString site = env_.webPagesHost.isEmpty()
                             ? services::WebPageSites::fromSettings().product
                             : env_.webPagesHost;
    return services::pageURL(site, QStringLiteral("ng-iPhone_whatsnew"), services::pageLanguage(),
                             ds_ ? ds_->version() : QString());
}

void NubiglobeAppDelegate::presentWhatsNewVC() {
    if (LinkTarget* target = linkTarget()) {
        WebPageRequest request;
        request.url = whatsNewURL();
        request.title = localizedString("What's New?");
        target->presentWebPage(request);
    }
}

bool NubiglobeAppDelegate::isStormBadgeEnabled() const {
    return defaults().boolForKey(kIsStormBadgeEnabledKey);
}

void NubiglobeAppDelegate::setStormBadgeEnabled(bool enabled) {
    defaults().setBool(enabled, kIsStormBadgeEnabledKey);
    if (enabled)
        defaults().setDate(env_.now(), kStormBadgeEnabledDateKey);
    else
        defaults().removeObjectForKey(kStormBadgeEnabledDateKey);
    center_->postNotificationName(kStormBadgeEnabledChange);
}

void NubiglobeAppDelegate::checkStormBadge() {
    const QDateTime since = defaults().dateForKey(kStormBadgeEnabledDateKey);
    if (!since.isValid()) return;
    if (since.msecsTo(env_.now()) >= qint64(kDay * 1000)) setStormBadgeEnabled(false);
}

QVariantMap NubiglobeAppDelegate::settingsDictionary(const AppState& state) {
    QVariantMap settings;
    settings.insert(kSettingsFavoritesKey, state.favorites());
    QVariantMap lastCity;
    const std::shared_ptr<model::LocationResult> city = state.cityObject();
    if (city && city->checkValidity()) {
        try {
            lastCity = city->asDict();
        } catch (const std::exception&) {
            lastCity.clear();  // not a whole location: the default one below
        }
    }
    if (lastCity.isEmpty()) lastCity = model::LocationResult::defaultSearchResult().asDict();
    settings.insert(kSettingsLastCityKey, lastCity);
    return settings;
}

platform::Status NubiglobeAppDelegate::writeSettings(const AppState& state) {
    const std::string path = state.writablePath();
    // None: the file could not be read nor kept aside, which the user was told; it stays.
    if (path.empty())
        return platform::Error{platform::kCocoaErrorDomain, platform::kFileNoSuchFileError,
                               "The settings file is not saved over"};
    platform::Status written = platform::PropertyList::writeFile(path, settingsDictionary(state),
                                                                 platform::PropertyListFormat::Xml);
    if (written)
        platform::reportSavedFile(path);
    else
        platform::reportUnsavedFile(path, written.error().description);
    return written;
}

void NubiglobeAppDelegate::applicationDidEnterBackground() {
    env_.prepareLocationForBackground();
    (void)defaults().synchronize();  // a failed write keeps the values in memory
    if (bgTask_ != 0) return;        // the save of an earlier entry still runs
    bgTask_ = nextTaskId_++;
    ++backgroundTasksBegun_;
    const int task = bgTask_;
    setIdleTimerDisabled(false);
    if (!ds_) {
        endBackgroundTask();
        return;
    }
    // The file is written once the favourites' repair has ended, so that it does not hold a
    // list about to change; but the repair asks the network, and a save that waits for it
    // without end loses the file (a quit gives up) and blocks every later save. Past the
    // limit, the file gets the favourites as they are; a repair ending later is saved next time.
    ds_->cleanFavorites([this, task, guard = QPointer<QObject>(this)] {
        if (guard) finishBackgroundSave(task);
    });
    QTimer::singleShot(int(env_.saveRepairLimitSeconds * 1000), this,
                       [this, task] { finishBackgroundSave(task); });
}

void NubiglobeAppDelegate::finishBackgroundSave(int task) {
    if (bgTask_ != task || savedTask_ == task) return;  // expired, or written already
    savedTask_ = task;
    std::shared_ptr<AppState> state = ds_;
    lastWrite_ = writeSettings(*state);
    state->cleanupDatabase();
    platform::dispatchGlobal([this, state, guard = QPointer<QObject>(this)] {
        state->cleanupFileSystem();
        platform::dispatchMain([this, guard] {
            if (guard) endBackgroundTask();
        });
    });
}

void NubiglobeAppDelegate::endBackgroundTask() {
    if (bgTask_ == 0) return;
    bgTask_ = 0;
    emit backgroundTaskEnded();
}

void NubiglobeAppDelegate::applicationWillEnterForeground() {
    ratePrompt_.appEnteredForeground(true);
    setApplicationIconBadgeNumber(0);
    checkStormBadge();
}

void NubiglobeAppDelegate::applicationDidBecomeActive() {
    const QVariant payload = defaults().objectForKey(kLastPushNotificationKey);
    if (!payload.isValid()) return;
    defaults().removeObjectForKey(kLastPushNotificationKey);
    analyzePushUserInfo(payload.toMap());
}

void NubiglobeAppDelegate::applicationStateChanged(Qt::ApplicationState state, bool windowShown) {
    if (state == Qt::ApplicationActive) {
        if (inBackground_) {
            inBackground_ = false;
            applicationWillEnterForeground();
        }
        if (!active_) {
            active_ = true;
            applicationDidBecomeActive();
        }
        return;
    }
    if (active_) {
        active_ = false;
        applicationWillResignActive();
    }
    const bool background =
        state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended || !windowShown;
    if (background && !inBackground_) {
        inBackground_ = true;
        applicationDidEnterBackground();
        // As the platform tells its observers after the delegate: the caches that empty in
        // the background (the alert feeds, the map pictures) listen for it.
        center_->postNotificationName(model::kApplicationDidEnterBackgroundNotification);
    }
}

bool NubiglobeAppDelegate::saveBeforeQuitting(double timeoutSeconds) {
    // What cannot be saved now is told once, as the quit's own loss.
    platform::holdUnsavedFileReports();
    if (!inBackground_) {
        inBackground_ = true;
        applicationDidEnterBackground();
    } else {
        // The window went first (the background began then); what was stored since, such as
        // the camera the globe screen keeps on quitting, must reach the disk too.
        (void)defaults().synchronize();
    }
    return platform::runMainLoopUntil([this] { return bgTask_ == 0; }, timeoutSeconds);
}

bool NubiglobeAppDelegate::tellUnsavedDataBeforeQuitting(double timeoutSeconds) {
    const std::vector<platform::UnsavedFile> lost = platform::unsavedFiles();
    if (lost.empty()) return true;
    for (const platform::UnsavedFile& file : lost)
        std::fprintf(stderr, "nubiglobe: quitting without saving: %s\n", file.why.c_str());
    // The process ends with a failure also when nobody closes the message in time.
    setEndStatus(1);
    platform::AlertPresenter::presentAndWait(platform::unsavedDataTitle(),
                                             platform::unsavedDataMessage(lost, true),
                                             localizedString("OK"), std::max(timeoutSeconds, 0.0));
    return false;
}

bool NubiglobeAppDelegate::windowInSight() {
    const bool shown = anyWindowShown();
    windowShown_ = windowShown_ || shown;
    // Before the first window shows, the app is starting, not in the background.
    return shown || !windowShown_;
}

bool NubiglobeAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Hide:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            // A window minimised or hidden after the focus went is the background too; the way
            // back is the application becoming active.
            if (watched->isWindowType() && !windowInSight())
                applicationStateChanged(Qt::ApplicationInactive, false);
            break;
        default:
            break;
    }
    return false;
}

void NubiglobeAppDelegate::attachToApplication() {
    connect(
        qApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { applicationStateChanged(state, windowInSight()); });
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Quitting must not cut the save short: the event loop runs on until it is done.
        qApp->removeEventFilter(this);
        QElapsedTimer quitting;
        quitting.start();
        saveBeforeQuitting(kQuitSaveLimitSeconds);
        tellUnsavedDataBeforeQuitting(kQuitSaveLimitSeconds - quitting.elapsed() / 1000.0);
        applicationWillTerminate();
    });
}

}  // namespace app
