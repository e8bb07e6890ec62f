/*
 * Drives the app delegate through launch, activation, background, foreground and quitting, and
 * checks what it stores, schedules, posts and writes. The fixture supplies the delegate's
 * surroundings: a settable clock, preferences in a temporary directory, a fake app state and a
 * scheduler that keeps actions instead of running them. Preferences and app state outlive a
 * delegate, so launching twice within one test acts as a restart over the same stored data.
 * Background saves finish through the main loop, so a test has to run that loop until the
 * delegate's task number is back to 0 before it reads the settings file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/delegate/NubiglobeAppDelegate.h"
#include "app/strings/LocalizedStrings.h"
#include "model/ImageCache.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "services/HVAlertService.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RecordingLinkTarget.h"
#include "tests/support/HttpServer.h"

namespace {

using app::NubiglobeAppDelegate;

// An app state the test controls; its favourites' repair ends when the test says so.
class FakeAppState : public app::AppState {
public:
    // Launch stores this under kCurrentVersionKey; changing it between two launches stands for an
    // update of the app.
    QString versionText = "12";
    QVariantList favoritesList;
    std::shared_ptr<model::LocationResult> city;
    std::string path;
    bool holdRepair = false;
    std::function<void()> pendingRepair;
    int repairs = 0;
    // Atomic, so a cleanup that runs on another thread can be counted without a data race.
    std::atomic<int> databaseCleanups{0}, fileCleanups{0};

    QString version() const override { return versionText; }
    QVariantList favorites() const override { return favoritesList; }
    std::shared_ptr<model::LocationResult> cityObject() const override { return city; }
    // Unless held, the completion goes to dispatchMain instead of being called here, so the caller
    // returns first and the save goes on only when the main loop runs.
    void cleanFavorites(std::function<void()> completion) override {
        ++repairs;
        if (holdRepair)
            pendingRepair = std::move(completion);
        else
            platform::dispatchMain(std::move(completion));
    }
    // Ends the held repair; the completion goes with it (it holds the state).
    void finishRepair() {
        // The member is emptied before the call, so a repair that starts during the completion can
        // store its own without being wiped afterwards. A moved-from std::function has an
        // unspecified value, hence the explicit nullptr. A repair must be held: calling an empty
        // std::function throws.
        std::function<void()> completion = std::move(pendingRepair);
        pendingRepair = nullptr;
        completion();
    }
    std::string writablePath() const override { return path; }
    void cleanupDatabase() override { ++databaseCleanups; }
    void cleanupFileSystem() override { ++fileCleanups; }
};

// The city the background test expects as lastCity when the current one is missing, has uid 0 or
// has an empty name.
QVariantMap berlinDict() { return model::LocationResult::defaultSearchResult().asDict(); }

// A city with both an id and a name, so it is saved as it is; tests blank one of the two to get a
// city that is not.
QVariantMap hamburg() {
    model::LocationResult city;
    city.setUid(2911298);
    city.setName(QStringLiteral("Hamburg"));
    city.setLatitude(53.55);
    city.setLongitude(10.0);
    city.setTimezone(QStringLiteral("Europe/Berlin"));
    city.setCountry(49);
    return city.asDict();
}

class AppDelegate : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<platform::UserDefaults>(
            dir_.filePath("Preferences/nubiglobe.plist").toStdString());
        state_ = std::make_shared<FakeAppState>();
        state_->path = dir_.filePath("settings.plist").toStdString();
        // Counts only the badge changes posted on center_, so a delegate made with defaultCenter
        // set does not move posts_ through it.
        badgeChanges_ = center_.addObserver(app::kStormBadgeEnabledChange, nullptr,
                                            [this](const platform::Notification&) { ++posts_; });
    }

    // The environment holds a raw pointer to defaults_ and callbacks that capture the fixture, so
    // the delegate must not outlive the test. As a local of the test body it is destroyed before
    // the fixture's members.
    std::unique_ptr<NubiglobeAppDelegate> make(int whatsNewDelayMs = 500,
                                               double saveRepairLimitSeconds = 5.0,
                                               bool defaultCenter = false) {
        NubiglobeAppDelegate::Environment env;
        env.defaults = defaults_.get();
        env.center = defaultCenter ? nullptr : &center_;
        env.now = [this] { return now_; };
        env.prepareLocationForBackground = [this] { ++locationStops_; };
        env.linkTarget = [this] { return &target_; };
        // The what's-new page waits for the test; push payloads schedule their actions: a storm
        // payload schedules one.
        env.schedule = [this, whatsNewDelayMs](int ms, std::function<void()> action) {
            // Actions are told apart by their delay alone: one asked for with exactly
            // whatsNewDelayMs is kept as a what's-new page, and one with another delay counts as a
            // push. A push action with the same delay would be taken for a page.
            if (ms == whatsNewDelayMs) {
                whatsNew_.push_back(std::move(action));
                return;
            }
            ++pushes_;
            // The badge flag is sampled at the moment the push action is scheduled, which lets a
            // test tell whether the badge check had already cleared it.
            badgeAtPush_ = defaults_->boolForKey(app::kIsStormBadgeEnabledKey);
        };
        env.webPagesHost = "http://pages.test:8080/";
        env.whatsNewDelayMs = whatsNewDelayMs;
        env.saveRepairLimitSeconds = saveRepairLimitSeconds;
        return std::make_unique<NubiglobeAppDelegate>(std::move(env));
    }

    std::unique_ptr<NubiglobeAppDelegate> launch(const QVariantMap& options = {},
                                                 double saveRepairLimitSeconds = 5.0) {
        auto delegate = make(500, saveRepairLimitSeconds);
        // EXPECT and not ASSERT, because gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(
            delegate->applicationDidFinishLaunchingWithOptions([this] { return state_; }, options));
        return delegate;
    }

    qint64 uses() const { return defaults_->integerForKey(app::RatePrompt::kUseCountKey); }

    // A failed read gives an empty map after recording the failure, so the caller's comparisons
    // fail as well instead of using a missing value.
    QVariantMap readSettings() {
        auto read = platform::PropertyList::readFile(state_->path);
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value().toMap() : QVariantMap();
    }

    // The task number is 0 while no task runs. The ASSERT leaves only this helper, so after a
    // timeout the calling test still goes on with its own checks.
    void enterBackground(NubiglobeAppDelegate& delegate) {
        delegate.applicationDidEnterBackground();
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate.bgTask() == 0; }, 5.0));
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<FakeAppState> state_;
    platform::NotificationCenter center_;
    // Declared after center_, so the token is destroyed before the centre it was registered with.
    platform::ObserverToken badgeChanges_;
    // The delegate and the rate prompt read this through a callback, so changing it moves their
    // clock at once without real waiting.
    QDateTime now_ = QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc());
    int posts_ = 0, locationStops_ = 0;
    apptest::RecordingLinkTarget target_;
    // The what's-new pages shown.
    std::vector<QUrl> pages() const {
        std::vector<QUrl> urls;
        for (const app::WebPageRequest& page : target_.pages) {
            EXPECT_EQ(page.title, app::localizedString("What's New?"));
            urls.push_back(page.url);
        }
        return urls;
    }
    int pushes_ = 0;
    bool badgeAtPush_ = false;
    // The what's-new pages scheduled after their delay, not yet shown.
    std::vector<std::function<void()>> whatsNew_;
    // Their delay passes.
    void showScheduledWhatsNew() {
        // The list is taken out before the actions run, so an action that schedules another page
        // does not change the vector being looped over.
        auto due = std::move(whatsNew_);
        whatsNew_.clear();
        for (auto& action : due) action();
    }
};

TEST_F(AppDelegate, FirstLaunchSchedulesWhatsNewAndNoRatePrompt) {
    // Days and uses enough for the rate prompt.
    defaults_->setDate(now_.addDays(-10), app::RatePrompt::kFirstUseDateKey);
    defaults_->setInteger(30, app::RatePrompt::kUseCountKey);
    auto delegate = launch();
    EXPECT_EQ(defaults_->stringIfPresent(app::kCurrentVersionKey), "12");
    EXPECT_EQ(delegate->ratePrompt().promptsOffered(), 0);
    EXPECT_EQ(delegate->registeredNotificationTypes(), 7);
    // The page comes half a second later.
    platform::runMainLoopFor(0.05);
    // The half second passes only when showScheduledWhatsNew is called; running the main loop here
    // shows that the page does not come by another way.
    EXPECT_TRUE(pages().empty());
    ASSERT_EQ(whatsNew_.size(), 1u);
    showScheduledWhatsNew();
    ASSERT_EQ(pages().size(), 1u);
    QUrl page = pages()[0];
    EXPECT_EQ(QUrlQuery(page).queryItemValue("version"), "12");
    // With the query removed, the rest of the address can be compared whole. The configured host
    // ends in a slash and the result has just one before "fileadmin".
    page.setQuery(QString());
    EXPECT_EQ(page.toString(), "http://pages.test:8080/fileadmin/ombrelo/pages.php");

    // The same version again: no page, and the prompt may come.
    target_.pages.clear();
    auto again = launch();
    EXPECT_EQ(again->ratePrompt().promptsOffered(), 1);
    EXPECT_TRUE(whatsNew_.empty());
    platform::runMainLoopFor(0.05);
    EXPECT_TRUE(pages().empty());

    // A new version shows the page again.
    state_->versionText = "13";
    auto updated = launch();
    EXPECT_EQ(defaults_->stringIfPresent(app::kCurrentVersionKey), "13");
    EXPECT_EQ(updated->ratePrompt().promptsOffered(), 0);
    EXPECT_EQ(whatsNew_.size(), 1u);
}

TEST_F(AppDelegate, SelectedTextReadsOnTheYellowHighlight) {
    auto delegate = launch();
    // The palette belongs to the whole application, so it is read from QGuiApplication and not
    // from the delegate.
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Highlight), QColor(255, 221, 0));
    EXPECT_GE(apptest::contrastRatio(palette.color(QPalette::HighlightedText),
                                     palette.color(QPalette::Highlight)),
              4.5);
}

// The what's-new page is asked for in the language the app's bundle speaks best for the user
// (the locale's name when the bundle has no localisations), as the services are.
TEST_F(AppDelegate, WhatsNewPageAsksInTheBundlesLanguage) {
    // A default-constructed QLocale takes the current default, which is put back once the cases
    // have run.
    const QLocale before;
    struct Case {
        QLocale locale;
        bool localised;
        QString language;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), false, "de_DE"},
        {QLocale(QLocale::German, QLocale::Germany), true, "de"},
        {QLocale(QLocale::German, QLocale::Switzerland), true, "de"},
        {QLocale(QLocale::French, QLocale::France), true, "en"},
    };
    // Numbers a new bundle directory for each case, so the .lproj folders made for one case are
    // not found by the next.
    int n = 0;
    for (const Case& c : cases) {
        const QString bundle = dir_.filePath(QStringLiteral("Bundle%1").arg(n++));
        QDir().mkpath(bundle);
        if (c.localised)
            for (const char* language : {"en", "de"})
                QDir().mkpath(bundle + "/" + language + ".lproj");
        platform::paths::setResourcesDirectory(bundle.toStdString());
        QLocale::setDefault(c.locale);
        target_.pages.clear();
        // With a delay of 0, an action scheduled for 0 ms would be kept in whatsNew_ and leave
        // pages() empty. Finding one page right after the call shows that it goes straight to the
        // link target.
        auto delegate = make(0);
        delegate->presentWhatsNewVC();
        ASSERT_EQ(pages().size(), 1u);
        EXPECT_EQ(QUrlQuery(pages()[0]).queryItemValue("langCode"), c.language)
            << c.locale.name().toStdString();
    }
    QLocale::setDefault(before);
    platform::paths::setResourcesDirectory("");
}

TEST_F(AppDelegate, RatePromptWaitsForDaysUsesAndTheReminder) {
    app::RatePrompt prompt(*defaults_, [this] { return now_; });
    prompt.configure({});
    // All 14 uses fall on the same instant, so neither the count nor the days are enough; the next
    // launch, five days later, is the 15th use and meets both.
    for (int i = 0; i < 14; ++i) EXPECT_FALSE(prompt.appLaunched(true));
    now_ = now_.addDays(5);
    EXPECT_TRUE(prompt.appLaunched(true));            // the 15th use, five days on
    EXPECT_FALSE(prompt.appEnteredForeground(true));  // reminded less than a day ago
    now_ = now_.addSecs(86400);
    EXPECT_FALSE(prompt.appEnteredForeground(false));  // not allowed on this one
    // Same instant as the refused call above: a call that is not allowed to prompt does not
    // restart the one-day wait.
    EXPECT_TRUE(prompt.appEnteredForeground(true));
    prompt.decline();
    // Three days is well past the one-day reminder, so the refusal that follows comes from
    // decline() and not from the wait.
    now_ = now_.addDays(3);
    EXPECT_FALSE(prompt.appLaunched(true));
    EXPECT_EQ(prompt.promptsOffered(), 2);
}

TEST_F(AppDelegate, StormBadgeLastsOneDay) {
    struct Case {
        qint64 age;
        // The limit belongs to the expired side: at 86399 seconds the badge stays, at 86400 it
        // goes.
        bool stillOn;
    } cases[] = {{86399, true}, {86400, false}, {200000, false}, {0, true}};
    for (const Case& c : cases) {
        auto delegate = make();
        delegate->setStormBadgeEnabled(true);
        EXPECT_EQ(defaults_->dateForKey(app::kStormBadgeEnabledDateKey), now_);
        // Enabling stamps the date with now_, so the age is set by overwriting that date
        // afterwards. The preferences are shared by all cases, and enabling again gives each one a
        // fresh badge even after the previous case expired.
        defaults_->setDate(now_.addSecs(-c.age), app::kStormBadgeEnabledDateKey);
        // Enabling may post a change too; from here only the posts of the check count: one when
        // the badge expires, none when it stays.
        posts_ = 0;
        delegate->checkStormBadge();
        EXPECT_EQ(delegate->isStormBadgeEnabled(), c.stillOn) << c.age;
        EXPECT_EQ(defaults_->objectForKey(app::kStormBadgeEnabledDateKey).isValid(), c.stillOn);
        EXPECT_EQ(posts_, c.stillOn ? 0 : 1) << c.age;
    }
}

TEST_F(AppDelegate, LaunchHandsThePushPayloadOnBeforeTheBadgeCheck) {
    defaults_->setBool(true, app::kIsStormBadgeEnabledKey);
    // Two days old, so the launch's own badge check switches the badge off. The flag sampled in
    // the scheduler must still be true, which proves that the payload was handed on before that
    // check.
    defaults_->setDate(now_.addDays(-2), app::kStormBadgeEnabledDateKey);
    QVariantMap payload{{"aps", QVariantMap{{"alert", "Storm"}}}, {"storm", QVariantMap()}};
    auto delegate = launch({{"UIApplicationLaunchOptionsRemoteNotificationKey", payload}});
    EXPECT_EQ(pushes_, 1);
    EXPECT_TRUE(badgeAtPush_);
    EXPECT_FALSE(delegate->isStormBadgeEnabled());

    // A payload kept while inactive is handled on becoming active, once.
    defaults_->setObject(payload, app::kLastPushNotificationKey);
    delegate->applicationDidBecomeActive();
    delegate->applicationDidBecomeActive();
    // One from the launch and one from the first activation; the second activation finds the
    // stored payload already removed.
    EXPECT_EQ(pushes_, 2);
    EXPECT_FALSE(defaults_->objectForKey(app::kLastPushNotificationKey).isValid());
}

TEST_F(AppDelegate, BackgroundWritesFavouritesAndALastCity) {
    struct Case {
        const char* what;
        std::optional<QVariantMap> city;
        QVariantList favourites;
        QVariantMap lastCity;
    };
    QVariantMap noId = hamburg();
    noId["uid"] = 0;
    QVariantMap noName = hamburg();
    noName["name"] = "";
    const Case cases[] = {{"valid", hamburg(), {hamburg()}, hamburg()},
                          {"uid 0", noId, {}, berlinDict()},
                          {"empty name", noName, {}, berlinDict()},
                          {"none", std::nullopt, {hamburg(), berlinDict()}, berlinDict()}};
    for (const Case& c : cases) {
        state_->city = c.city ? std::make_shared<model::LocationResult>(*c.city) : nullptr;
        state_->favoritesList = c.favourites;
        auto delegate = launch();
        delegate->setIdleTimerDisabled(true);
        enterBackground(*delegate);
        const QVariantMap settings = readSettings();
        // QVariantMap keeps its keys sorted, so this compares the exact set of keys whatever order
        // they were written in.
        EXPECT_EQ(settings.keys(), (QStringList{"favorites", "lastCity"})) << c.what;
        EXPECT_EQ(settings.value("favorites").toList().size(), c.favourites.size()) << c.what;
        // Two cases have no favourites; the entry must still be read back as an empty list and not
        // as a missing or different value.
        EXPECT_EQ(settings.value("favorites").userType(), QMetaType::QVariantList) << c.what;
        EXPECT_EQ(settings.value("lastCity").toMap().value("name"), c.lastCity.value("name"))
            << c.what;
        EXPECT_EQ(settings.value("lastCity").toMap().value("uid").toLongLong(),
                  c.lastCity.value("uid").toLongLong())
            << c.what;
        EXPECT_FALSE(delegate->idleTimerDisabled());
        EXPECT_TRUE(delegate->lastSettingsWrite() && delegate->lastSettingsWrite()->ok());
    }
    // The counters add up over the four cases, one background entry each.
    EXPECT_EQ(locationStops_, 4);
    EXPECT_EQ(state_->databaseCleanups, 4);
    EXPECT_EQ(state_->fileCleanups, 4);
}

TEST_F(AppDelegate, TwoBackgroundEntriesMakeOneTask) {
    auto delegate = launch();
    state_->holdRepair = true;
    delegate->applicationDidEnterBackground();
    delegate->applicationDidEnterBackground();
    EXPECT_EQ(delegate->backgroundTasksBegun(), 1);
    EXPECT_EQ(state_->repairs, 1);
    EXPECT_EQ(locationStops_, 2);  // the location stops every time

    // The favourites are read once their repair is done: the repaired list is saved.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(state_->path)));
    // The list was empty when the background began. Finding one favourite in the file shows that
    // it was read after the repair and not at entry.
    state_->favoritesList = {hamburg()};
    state_->finishRepair();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate->bgTask() == 0; }, 5.0));
    EXPECT_EQ(readSettings().value("favorites").toList().size(), 1);

    // Once the task has ended, the next entry starts another.
    state_->holdRepair = false;
    enterBackground(*delegate);
    EXPECT_EQ(delegate->backgroundTasksBegun(), 2);
}

TEST_F(AppDelegate, ExpiredTaskWritesNothingLate) {
    auto delegate = launch();
    state_->holdRepair = true;
    delegate->applicationDidEnterBackground();
    delegate->endBackgroundTask();  // the system took the time back
    // Ending an already ended task must do no harm, since the expiry and the normal end can both
    // reach this call.
    delegate->endBackgroundTask();
    state_->finishRepair();
    // Gives a write queued by the late completion time to happen before its absence is checked.
    platform::runMainLoopFor(0.1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(state_->path)));
}

// A repair that does not end (a look-up hanging on the network) holds the save only up to the
// limit: then the file gets the favourites as they are, the task ends, and the next background
// entry saves again. The repair ending late writes nothing.
TEST_F(AppDelegate, SaveWritesWhatItHasWhenTheRepairTakesTooLong) {
    state_->city = std::make_shared<model::LocationResult>(hamburg());
    state_->favoritesList = {hamburg(), berlinDict()};
    state_->holdRepair = true;
    auto delegate = launch({}, 0.05);
    delegate->applicationDidEnterBackground();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate->bgTask() == 0; }, 10.0));
    QVariantMap settings = readSettings();
    EXPECT_EQ(settings.value("favorites").toList().size(), 2);
    EXPECT_EQ(settings.value("lastCity").toMap().value("name"), "Hamburg");
    EXPECT_EQ(state_->databaseCleanups, 1);

    // Taken out of the state because the next background entry stores its own completion in the
    // same member and would overwrite this one.
    std::function<void()> lateRepair = std::move(state_->pendingRepair);
    state_->favoritesList = {hamburg()};
    delegate->applicationDidEnterBackground();
    EXPECT_EQ(delegate->backgroundTasksBegun(), 2);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate->bgTask() == 0; }, 10.0));
    EXPECT_EQ(readSettings().value("favorites").toList().size(), 1);

    // The emptied list is a marker: if either late completion still wrote, the file would hold 0
    // favourites instead of 1, and the cleanup count would pass 2.
    state_->favoritesList = {};
    lateRepair();
    state_->finishRepair();
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(readSettings().value("favorites").toList().size(), 1);
    EXPECT_EQ(state_->databaseCleanups, 2);
}

// The desktop life cycle: losing the focus to another window only resigns active; a window out
// of sight (minimised or hidden) or a hidden application is the background, whose save runs
// once, and coming back from it is one rate-prompt use.
TEST_F(AppDelegate, OnlyAWindowOutOfSightIsTheBackground) {
    auto delegate = launch();
    // Launching counts as a use itself, so the table's uses are measured from here.
    const qint64 launched = uses();
    struct Step {
        Qt::ApplicationState state;
        bool windowShown;
        int backgrounds, uses;  // counted so far, after the launch
    } steps[] = {
        {Qt::ApplicationActive, true, 0, 0},    {Qt::ApplicationInactive, true, 0, 0},
        {Qt::ApplicationActive, true, 0, 0},    {Qt::ApplicationInactive, true, 0, 0},
        {Qt::ApplicationInactive, false, 1, 0},  // minimised after losing the focus
        {Qt::ApplicationInactive, false, 1, 0}, {Qt::ApplicationActive, true, 1, 1},
        {Qt::ApplicationActive, true, 1, 1},    {Qt::ApplicationHidden, true, 2, 1},
        {Qt::ApplicationSuspended, true, 2, 1}, {Qt::ApplicationActive, true, 2, 2},
        {Qt::ApplicationInactive, false, 3, 2}, {Qt::ApplicationActive, true, 3, 3},
    };
    int n = 0;
    for (const Step& step : steps) {
        delegate->applicationStateChanged(step.state, step.windowShown);
        // A background entry made while a task still runs begins no new one, so each step waits
        // for the task to end; otherwise the counts would depend on timing.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate->bgTask() == 0; }, 5.0));
        EXPECT_EQ(delegate->backgroundTasksBegun(), step.backgrounds) << "step " << n;
        EXPECT_EQ(uses() - launched, step.uses) << "step " << n;
        ++n;
    }
    // One stop for each entry into the background: the first step without a window, the hidden
    // application, and the last step without a window. Staying out of sight or going from hidden
    // to suspended adds none.
    EXPECT_EQ(locationStops_, 3);

    // Becoming active hands on a stored push payload, once per activation.
    const QVariantMap payload{{"aps", QVariantMap{{"alert", "Storm"}}}, {"storm", QVariantMap()}};
    defaults_->setObject(payload, app::kLastPushNotificationKey);
    delegate->applicationStateChanged(Qt::ApplicationActive, true);  // still active
    EXPECT_EQ(pushes_, 0);
    delegate->applicationStateChanged(Qt::ApplicationInactive, true);
    delegate->applicationStateChanged(Qt::ApplicationActive, true);
    EXPECT_EQ(pushes_, 1);
}

// Attached to the application: a window hidden after the focus went puts the app in the
// background, and quitting waits for the save, which writes what it has once the repair's
// limit passes.
TEST_F(AppDelegate, AttachedToTheApplicationItSavesInTheBackgroundAndOnQuitting) {
    QWidget window;
    window.show();
    // What is stored on quitting before the delegate's turn (as the globe screen keeps its
    // camera) is saved too, though the closed window began the background earlier.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window,
                     [this] { defaults_->setFloat(2.5f, "mapZoomScale"); });
    state_->city = std::make_shared<model::LocationResult>(hamburg());
    state_->holdRepair = true;
    auto delegate = launch({}, 0.05);
    // Qt calls directly connected slots in the order of connection, so the zoom scale's slot above
    // runs ahead of any aboutToQuit connection made from here on.
    delegate->attachToApplication();
    const qint64 before = uses();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(delegate->backgroundTasksBegun(), 0) << "the window is still in sight";
    window.hide();
    EXPECT_EQ(delegate->backgroundTasksBegun(), 1);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate->bgTask() == 0; }, 10.0));
    // Removing the first save's file means that the settings read at the end can only come from
    // the save made around quitting.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(state_->path)));

    // Back in sight and active (the offscreen platform may say so itself): one use.
    window.show();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    platform::runMainLoopFor(0.05);
    EXPECT_EQ(uses(), before + 1);
    // Runs once exec() has started its loop. Hiding the window begins the second task and quit()
    // follows at once, while the repair is still held, so the save has to finish during shutdown.
    QTimer::singleShot(0, qApp, [&window] {
        window.hide();
        QCoreApplication::quit();
    });
    qApp->exec();  // quitting runs the save before exec returns
    EXPECT_EQ(delegate->backgroundTasksBegun(), 2);
    EXPECT_EQ(delegate->bgTask(), 0);
    EXPECT_EQ(readSettings().value("lastCity").toMap().value("name"), "Hamburg");
    // A new UserDefaults object reads the file, so the value is checked on disk and not in the
    // memory of defaults_.
    EXPECT_EQ(platform::UserDefaults(dir_.filePath("Preferences/nubiglobe.plist").toStdString())
                  .floatIfPresent("mapZoomScale"),
              2.5f);
}

// The caches that empty in the background hear of it: a window out of sight lets go of the
// alert feeds and the map pictures kept in memory.
TEST_F(AppDelegate, AWindowOutOfSightEmptiesTheBackgroundCaches) {
    struct AlertOwner : services::HVAlertServiceDelegate {
        std::string server;
        std::string serverForService(model::ServiceClient&) override { return server; }
        std::string pathForService(model::ServiceClient&) override { return "/service"; }
    };
    testsupport::HttpServer server;
    server.on("/service/AlertFeed.php",
              testsupport::HttpServerReply(200, "<alerts lid=\"7\"/>", "text/xml"));
    auto owner = std::make_shared<AlertOwner>();
    owner->server = server.url("");
    const auto alerts = services::HVAlertService::create();
    alerts->setServiceDelegate(owner);
    auto place = std::make_shared<model::LocationResult>(hamburg());
    model::ImageCache& pictures = model::ImageCache::sharedManager();

    QWidget window;
    window.show();
    // The alert service and the shared picture cache are not given the fixture's centre, so this
    // delegate is made without it too. That is also why launch() is not used here.
    auto delegate = make(500, 5.0, true);
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions([this] { return state_; }, {}));
    delegate->attachToApplication();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // The first call downloads the feed and the second is answered from the cache, which leaves
    // the server at one request. Later, a second request is the sign that the cache was emptied.
    ASSERT_TRUE(alerts->getAlertsForLocation(place, nullptr));
    ASSERT_TRUE(alerts->getAlertsForLocation(place, nullptr));
    ASSERT_EQ(server.requestCount("/service/AlertFeed.php"), 1) << "cached";
    pictures.setImage(QImage(8, 8, QImage::Format_RGB32), QStringLiteral("picture"));
    ASSERT_EQ(pictures.count(), 1);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(pictures.count(), 1) << "only resigned active: the window is in sight";
    window.hide();
    // Checked with no main loop run in between: hiding the window begins the background and
    // empties the caches within the call.
    ASSERT_EQ(delegate->backgroundTasksBegun(), 1);
    EXPECT_EQ(pictures.count(), 0);
    ASSERT_TRUE(alerts->getAlertsForLocation(place, nullptr));
    EXPECT_EQ(server.requestCount("/service/AlertFeed.php"), 2) << "the cache was emptied";
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return delegate->bgTask() == 0; }, 10.0));
}

TEST_F(AppDelegate, SettingsFileSurvivesAKillDuringTheWrite) {
    FakeAppState a, b;
    a.path = b.path = state_->path;
    a.favoritesList = {hamburg()};
    a.city = std::make_shared<model::LocationResult>(hamburg());
    // The two files differ in length and content, so a partly written or mixed file equals neither
    // dictionary.
    b.favoritesList = QVariantList(40, hamburg());  // a longer file
    const QVariantMap first = NubiglobeAppDelegate::settingsDictionary(a);
    const QVariantMap second = NubiglobeAppDelegate::settingsDictionary(b);
    // A complete file exists before the first fork, so a child killed before its first write still
    // leaves something valid to read.
    ASSERT_TRUE(NubiglobeAppDelegate::writeSettings(a).ok());
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child writes the two states in turn until it is killed. It must not leave this
            // loop, or it would go on running the test and the fixture's clean-up as a second
            // process.
            for (int i = 0;; ++i) (void)NubiglobeAppDelegate::writeSettings(i % 2 ? a : b);
        }
        // The kill comes after 5, 12, 19, 26, 33 and 40 ms, so the rounds interrupt the writing at
        // different points.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so the file no longer changes while it is read.
        waitpid(child, &status, 0);
        const QVariantMap settings = readSettings();
        EXPECT_TRUE(settings == first || settings == second) << "round " << round;
    }
}

TEST_F(AppDelegate, ForegroundClearsTheBadgeNumberAndChecksTheStormBadge) {
    auto delegate = launch();
    delegate->setApplicationIconBadgeNumber(3);
    delegate->setStormBadgeEnabled(true);
    // Exactly one day after enabling, the first moment at which the badge counts as expired.
    now_ = now_.addSecs(86400);
    delegate->applicationWillEnterForeground();
    EXPECT_EQ(delegate->applicationIconBadgeNumber(), 0);
    EXPECT_FALSE(delegate->isStormBadgeEnabled());
}

}  // namespace
