#pragma once
// The application delegate: the start-up sequence, the what's-new page, the storm badge, the
// rate prompt, and what happens when the app goes to the background (the window minimised or
// deactivated, and quitting), comes back or becomes active. It is the only writer of the
// settings file Documents/"settings.plist".
//
// Everything runs on the main thread. The platform's badge, idle timer and rate prompt are
// small stand-ins here that keep the rules (dates and counts) so that they can be tested.
#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/delegate/AppState.h"
#include "app/links/IncomingLinks.h"
#include "app/links/LinkTarget.h"
#include "platform/Error.h"
#include "platform/Result.h"

namespace platform {
class UserDefaults;
class NotificationCenter;
}  // namespace platform
namespace services {
class HVNotificationService;
struct HVNotificationToken;
}  // namespace services

namespace app {

class NubiglobeViewController;

// User-defaults keys and the notification of the life cycle.
inline constexpr char kCurrentVersionKey[] = "currentVersion";
inline constexpr char kIsStormBadgeEnabledKey[] = "IsStormBadgeEnabled";
inline constexpr char kStormBadgeEnabledDateKey[] = "StormBadgeEnabledDate";
inline constexpr char kLastPushNotificationKey[] = "lastPushNotification";
inline constexpr char kStormBadgeEnabledChange[] = "StormBadgeEnabledChange";
// Keys of the settings file.
inline constexpr char kSettingsFavoritesKey[] = "favorites";
inline constexpr char kSettingsLastCityKey[] = "lastCity";

// The rate-this-app prompt: offered once the app has been in use for a number of days and
// launches, and again a while after the user asked to be reminded. The offer asks the user
// (the presenter) for one of three answers: rate now (the store page opens, and the prompt
// never comes again), remind me later (again after a day) or no thanks (never again). The
// answers are kept in the user defaults, written at once.
class RatePrompt {
public:
    struct Settings {
        QString appStoreID;
        double daysUntilPrompt = 5.0;
        int usesUntilPrompt = 15;
        int significantEventsUntilPrompt = -1;  // not counted
        double timeBeforeReminding = 1.0;       // days
        bool openStoreDirectly = true;
        bool debug = false;
        // The app's page in the store, which "Rate" opens.
        QUrl storeURL;
    };
    enum class Answer { Rate, RemindLater, Decline };
    // Puts the question to the user, whose answer comes back through `answer`, at most once.
    using Presenter = std::function<void(std::function<void(Answer)> answer)>;
    // Its own keys in the user defaults.
    static constexpr char kFirstUseDateKey[] = "ratePromptFirstUseDate";
    static constexpr char kUseCountKey[] = "ratePromptUseCount";
    static constexpr char kReminderRequestDateKey[] = "ratePromptReminderRequestDate";
    static constexpr char kDeclinedKey[] = "ratePromptDeclined";
    static constexpr char kRatedKey[] = "ratePromptRated";

    RatePrompt(platform::UserDefaults& defaults, std::function<QDateTime()> now);
    void configure(Settings settings) { settings_ = std::move(settings); }
    const Settings& settings() const { return settings_; }
    // Who asks the user (null: nobody, and an offer counts as "remind me later") and what
    // opens the store page (null: nothing opens).
    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
    void setStoreOpener(std::function<void(const QUrl&)> open) { openStore_ = std::move(open); }
    // A launch or a return to the foreground counts as a use; the prompt is offered when
    // `canPromptForRating` and the rules allow it, and no offer waits for its answer.
    // Answers whether it was offered.
    bool appLaunched(bool canPromptForRating);
    bool appEnteredForeground(bool canPromptForRating);
    // The user's answers.
    void answer(Answer answer);
    void rate();
    void remindLater();
    void decline();
    bool ratingConditionsHaveBeenMet() const;
    int promptsOffered() const { return promptsOffered_; }
    // An offer waits for the user's answer.
    bool isAsking() const { return asking_; }

    // The store page of the app `appStoreID` on the store site `site` (scheme, host and
    // port): "<site>/app/nubiglobe/id<appStoreID>".
    static QUrl storePageURL(const QString& site, const QString& appStoreID);
    // The same for the settings: $NUBI_APP_STORE_URL, else the store's own site, and
    // $NUBI_APP_STORE_ID.
    static QUrl storePageURLFromSettings();

private:
    bool countUse(bool canPrompt);
    void keep();

    platform::UserDefaults& defaults_;
    std::function<QDateTime()> now_;
    Settings settings_;
    Presenter presenter_;
    std::function<void(const QUrl&)> openStore_;
    int promptsOffered_ = 0;
    bool asking_ = false;
};

// The settings of the app's store page.
inline constexpr char kAppStoreURLEnvironment[] = "NUBI_APP_STORE_URL";
inline constexpr char kAppStoreIDEnvironment[] = "NUBI_APP_STORE_ID";

class NubiglobeAppDelegate : public QObject {
    Q_OBJECT
public:
    struct Environment {
        platform::UserDefaults* defaults = nullptr;      // null: the standard ones
        platform::NotificationCenter* center = nullptr;  // null: the default centre
        std::function<QDateTime()> now;                  // null: the system clock
        // Stops location updates (null: the shared location manager's).
        std::function<void()> prepareLocationForBackground;
        // What links, push messages and web pages act on: the root screen (null, or null
        // answered: those actions are skipped).
        std::function<LinkTarget*()> linkTarget;
        // Runs an action after a delay in milliseconds on the main thread (null: a timer): the
        // actions of links and push messages, the what's-new page.
        std::function<void(int, std::function<void()>)> schedule;
        // Whether the system can open an address, and opening it (null: the desktop's
        // handlers, an app counting as installed when the desktop names one for its scheme).
        std::function<bool(const QUrl&)> canOpenURL;
        std::function<bool(const QUrl&)> openURL;
        // Asks the rate prompt's question (null: the installed alert presenter, after the
        // launch; without one the offer counts as "remind me later").
        RatePrompt::Presenter presentRatePrompt;
        // Sends the push token's record (null: the notification service configured from the
        // settings).
        std::function<void(const services::HVNotificationToken&)> registerNotificationToken;
        // Makes the root screen, the app window, once the app state exists (null: no window,
        // as in tests of the life cycle alone).
        std::function<std::unique_ptr<NubiglobeViewController>()> makeRootViewController;
        // The web pages' host; empty: $NUBI_WEB_PAGES_URL, else the built-in one.
        QString webPagesHost;
        // Delay of the what's-new page.
        int whatsNewDelayMs = 500;
        // The longest the settings save waits for the favourites' repair (which asks the
        // network); then the file gets the favourites as they are.
        double saveRepairLimitSeconds = 5.0;
    };

    // The longest a quit waits for the background task: the settings are written once the
    // favourites' repair ends or its limit passes; this bounds the file clean-up after it.
    static constexpr double kQuitSaveLimitSeconds = 25.0;
    // How long a quit may take past its save, tearing down; the process ends at the latest
    // kQuitLimitSeconds after a quit's start.
    static constexpr double kQuitTeardownSeconds = 5.0;
    static constexpr double kQuitLimitSeconds = kQuitSaveLimitSeconds + kQuitTeardownSeconds;

    explicit NubiglobeAppDelegate(Environment environment, QObject* parent = nullptr);
    ~NubiglobeAppDelegate() override;

    // The application's delegate: the one made last that still lives, or null. The panels
    // reach the hand-offs through it.
    static NubiglobeAppDelegate* shared();

    // Whether the system opens an address: an app for its scheme is installed.
    bool canOpenURL(const QUrl& url) const;

    // The launch in its fixed order, with the app state made by `makeState` (step 3); then
    // the root screen is made (the delegate keeps it) before the window is first shown.
    // `launchOptions` may hold a push payload under
    // "UIApplicationLaunchOptionsRemoteNotificationKey".
    bool applicationDidFinishLaunchingWithOptions(
        const std::function<std::shared_ptr<AppState>()>& makeState,
        const QVariantMap& launchOptions = {});
    void applicationDidBecomeActive();
    void applicationWillResignActive() {}
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate() {}

    // Follows the Qt application's state (applicationStateChanged below, told whether a window
    // is still in sight, also when one is hidden or minimised meanwhile) and saves on
    // quitting, waiting for the save (at most the repair limit, then the file clean-up).
    void attachToApplication();
    // The life cycle of a desktop app: losing the focus only resigns active; the background is
    // no window in sight (all minimised or hidden) or a hidden or suspended application. Coming
    // back from the background enters the foreground (a rate-prompt use) once; becoming active
    // follows.
    void applicationStateChanged(Qt::ApplicationState state, bool windowShown);
    // Enters the background if not yet there and waits until its save has ended (at most
    // `timeoutSeconds`); answers whether it ended.
    bool saveBeforeQuitting(double timeoutSeconds);
    // After the quit's save: when a stored file could not be written, says so through the
    // alert presenter and waits for the user to close it, at most `timeoutSeconds` (a quit by
    // a signal must end), and the process is to end with status 1. Answers whether everything
    // was saved.
    bool tellUnsavedDataBeforeQuitting(double timeoutSeconds);

    // The rate prompt's question through the installed alert presenter, the answers in
    // the order of RatePrompt::Answer's texts; closing it counts as "remind me later".
    void presentRatePrompt(std::function<void(RatePrompt::Answer)> answer);

    // The tint of controls: the app's yellow.
    void setupAppearance();
    bool showWhatsNew();
    void presentWhatsNewVC();
    QUrl whatsNewURL() const;
    void checkStormBadge();
    bool isStormBadgeEnabled() const;
    void setStormBadgeEnabled(bool enabled);

    // Links, push messages and hand-offs, on the main thread. A scene link
    // ("nubiglobe://?scene=...") answers whether it held a scene; push payloads run their
    // actions ("scene", then "storm", then "popup") a second after they are analysed.
    enum class BackgroundFetchResult { NewData, NoData, Failed };
    bool applicationOpenURLSourceApplicationAnnotation(const QUrl& url,
                                                       const QString& sourceApplication = {},
                                                       const QVariant& annotation = {});
    void applicationDidReceiveRemoteNotification(const QVariantMap& userInfo);
    // While not active, the payload waits in the user defaults until the app becomes active.
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        const QVariantMap& userInfo,
        const std::function<void(BackgroundFetchResult)>& completionHandler);
    void analyzePushUserInfo(const QVariantMap& userInfo);
    void loadScene(const QVariant& scene);
    void loadStorm(const QVariant& storm);
    void loadPopup(const QVariant& popup);
    // The popup's "Show": closes the page, then applies its scene, location and data type.
    void dismissPopupVC();
    static PluviScenePtr parsePluviScene(const QVariant& object);
    void showPluviScene(const PluviScenePtr& scene);
    void showLocation(const QVariant& location);
    void showDataType(PluviSceneDataType mask);
    // Stores the token under "deviceToken" and registers it with the notification service.
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const platform::Error&) {}
    // Hands a place or none to the sibling app, when it is installed.
    void openLocationInOmbrelo(const model::LocationResult* location);
    void openWebCamInWebView(uint64_t webcamId);
    // A second start's link or payload.
    void handOffReceived(const HandOff& handOff);
    const std::optional<QVariantMap>& lastPopup() const { return lastPopup_; }
    const std::shared_ptr<services::HVNotificationService>& notificationService() const {
        return notificationService_;
    }

    // The settings file's contents for the app state as it is now.
    static QVariantMap settingsDictionary(const AppState& state);
    // Writes them to the state's settings file, atomically: a crash leaves the old file.
    static platform::Status writeSettings(const AppState& state);

    // The app window: the root screen, null before the launch or without one.
    NubiglobeViewController* window() const { return window_.get(); }

    // State of the stand-ins and the background task.
    const std::shared_ptr<AppState>& ds() const { return ds_; }
    RatePrompt& ratePrompt() { return ratePrompt_; }
    int bgTask() const { return bgTask_; }
    int backgroundTasksBegun() const { return backgroundTasksBegun_; }
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    int applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(int n) { badgeNumber_ = n; }
    int registeredNotificationTypes() const { return registeredNotificationTypes_; }
    // The last settings write's outcome (tests).
    const std::optional<platform::Status>& lastSettingsWrite() const { return lastWrite_; }
    // Ends the background task (idempotent), as its expiry would.
    void endBackgroundTask();

signals:
    // The background task ended (its save and clean-up are done).
    void backgroundTaskEnded();

protected:
    // Hidden, shown or minimised windows while the app is attached.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    platform::UserDefaults& defaults() const { return *defaults_; }
    // Whether a window is in sight, or none was shown yet.
    bool windowInSight();
    // Writes the settings and cleans up once for background task `task`.
    void finishBackgroundSave(int task);
    LinkTarget* linkTarget() const { return env_.linkTarget ? env_.linkTarget() : nullptr; }
    void schedule(int ms, std::function<void()> action);

    Environment env_;
    platform::UserDefaults* defaults_;
    platform::NotificationCenter* center_;
    std::shared_ptr<AppState> ds_;
    std::unique_ptr<NubiglobeViewController> window_;
    RatePrompt ratePrompt_;
    int bgTask_ = 0;  // 0: none runs
    int nextTaskId_ = 1;
    int backgroundTasksBegun_ = 0;
    bool idleTimerDisabled_ = false;
    int badgeNumber_ = 0;
    int registeredNotificationTypes_ = 0;
    std::optional<platform::Status> lastWrite_;
    bool inBackground_ = false;
    bool active_ = false;
    bool windowShown_ = false;  // a window has been in sight since attaching
    int savedTask_ = 0;         // the last task whose settings were written
    std::optional<QVariantMap> lastPopup_;
    std::shared_ptr<services::HVNotificationService> notificationService_;
};

}  // namespace app
