/*
 * Drives a location manager by hand and checks which fixes it accepts, what it posts and when it
 * starts and stops its position source. The fixture gives the manager a scripted source, a clock
 * read from a member and its own notification center, and keeps a raw pointer to the source so
 * that a test can push fixes or errors and then read the counters. Authorization status is static
 * and outlives a manager, so it is reset before and after each test. The last two tests build
 * managers of their own, one without a source and one fed from a recorded log, and run the main
 * loop to receive the result.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QNmeaPositionInfoSource>
#include <vector>

#include "model/HVLocationManager.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "tests/support/QtApp.h"

using model::HVLocationManager;
using model::LocationAuthorizationStatus;

namespace {

// A position source that the test drives: it counts starts and stops and delivers what it
// is told to.
class ScriptedSource : public QGeoPositionInfoSource {
public:
    ScriptedSource() : QGeoPositionInfoSource(nullptr) {}
    // Returns an invalid position, so the manager finds no cached fix here and has to wait for
    // deliver().
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return error_; }
    void startUpdates() override {
        // Counts calls, not changes of state, so a start while already running still shows up in
        // the expected totals.
        ++starts;
        running = true;
    }
    void stopUpdates() override {
        ++stops;
        running = false;
    }
    void requestUpdate(int) override {}

    // Emits whether or not updates are running. A test can therefore tell a manager that has
    // stopped listening from one whose source is merely idle.
    void deliver(const QGeoPositionInfo& position) { emit positionUpdated(position); }
    // Stores the code before emitting, so a slot that asks error() during the signal sees the same
    // value. It leaves running alone: stopping after a failure is up to the manager.
    void fail(Error error) {
        error_ = error;
        emit errorOccurred(error);
    }

    int starts = 0;
    int stops = 0;
    bool running = false;

private:
    Error error_ = NoError;
};

// Keeps alerts in the order they were shown, so a test can check them by index.
struct CapturingPresenter : platform::AlertPresenter {
    struct Alert {
        QString title, message, button;
    };
    void showAlert(const QString& title, const QString& message, const QString& button) override {
        alerts.push_back({title, message, button});
    }
    std::vector<Alert> alerts;
};

// A fixed UTC instant keeps ages exact and independent of the machine's clock and zone.
const QDateTime kNow = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

// The age counts back from kNow, not from the fixture's movable clock: fix(10) is stamped
// 11:59:50, and a negative age lies in the future. Two calls with the same arguments give equal
// positions, which the tests use to recognise a fix after it has passed through the manager.
QGeoPositionInfo fix(double ageSeconds, double latitude = 52.52, double longitude = 13.40) {
    return QGeoPositionInfo(QGeoCoordinate(latitude, longitude),
                            kNow.addMSecs(qint64(-ageSeconds * 1000)));
}

struct HVLocationManagerTest : ::testing::Test {
    void SetUp() override {
        testsupport::ensureQtApp();
        HVLocationManager::setAuthorizationStatus(LocationAuthorizationStatus::NotDetermined);
        auto owned = std::make_unique<ScriptedSource>();
        // Read the pointer before the move below empties owned. It is valid only while the manager
        // keeps the source alive.
        source = owned.get();
        // The clock lambda reads the member on each call, so a test moves time by assigning to
        // now.
        manager = std::make_unique<HVLocationManager>(
            std::move(owned), [this] { return now; }, &center);
        // The null object leaves the sender open; later tests receive notifications from other
        // managers through this same observer. When SetUp runs again, the new token replaces the
        // old one, and the expected count of one per accepted fix depends on that ending the
        // earlier registration.
        token = center.addObserver(
            model::kHVLocationManagerDidUpdateLocation, nullptr,
            [this](const platform::Notification& n) { notifications.push_back(n); });
    }
    void TearDown() override {
        HVLocationManager::setAuthorizationStatus(LocationAuthorizationStatus::NotDetermined);
    }

    QDateTime now = kNow;
    // Members are destroyed in reverse order, so the manager goes first and the token next, both
    // before the center they were set up with.
    platform::NotificationCenter center;
    platform::ObserverToken token;
    std::vector<platform::Notification> notifications;
    ScriptedSource* source = nullptr;
    std::unique_ptr<HVLocationManager> manager;
};

}  // namespace

TEST_F(HVLocationManagerTest, FirstCallStartsUpdatesThenServesTheFix) {
    // The first request has nothing to return yet: it starts the source, and the answer comes
    // later as a notification.
    EXPECT_EQ(manager->currentLocation(), std::nullopt);
    EXPECT_EQ(source->starts, 1);
    EXPECT_TRUE(manager->isUpdating());

    source->deliver(fix(10));
    ASSERT_EQ(notifications.size(), 1u);
    const auto& info = notifications[0].userInfo;
    EXPECT_EQ(notifications[0].object, manager.get());
    EXPECT_EQ(info.value(model::kNewLocationKey).value<QGeoPositionInfo>(), fix(10));
    // With no earlier fix the key is left out altogether, not stored with an invalid position.
    EXPECT_FALSE(info.contains(model::kOldLocationKey));
    EXPECT_EQ(source->stops, 1);
    EXPECT_FALSE(manager->isUpdating());

    // Served from the stored fix, so the start count below stays at 1.
    EXPECT_EQ(manager->currentLocation(), fix(10));
    EXPECT_EQ(source->starts, 1);
    // SetUp left the status at NotDetermined; receiving a fix is what moved it to Authorized.
    EXPECT_EQ(HVLocationManager::authorizationStatus(), LocationAuthorizationStatus::Authorized);
}

TEST_F(HVLocationManagerTest, FixesOlderThan600SecondsAreIgnored) {
    struct Case {
        double age;
        bool accepted;
    };
    // The limit is inclusive, so exactly 600 s still passes, and a fix stamped 5 s in the future
    // passes too.
    for (const Case& test : {Case{601, false}, Case{600.001, false}, Case{600, true},
                             Case{599, true}, Case{-5, true}}) {
        // Gives each case a new manager and source with counters at zero, so a fix accepted in one
        // case cannot be served in the next.
        SetUp();
        (void)manager->currentLocation();
        source->deliver(fix(test.age));
        EXPECT_EQ(notifications.size(), test.accepted ? 1u : 0u) << test.age;
        EXPECT_EQ(source->stops, test.accepted ? 1 : 0) << test.age;
        // A rejected fix leaves the source running, so a fresher one can still arrive.
        EXPECT_EQ(manager->isUpdating(), !test.accepted) << test.age;
        EXPECT_EQ(manager->currentLocationOrNil().has_value(), test.accepted) << test.age;
        // SetUp does not empty this list, so it has to be done here for the counts to start at
        // zero.
        notifications.clear();
    }
}

TEST_F(HVLocationManagerTest, AnIgnoredFixBecomesTheOldLocation) {
    (void)manager->currentLocation();
    // Too old to be announced, but still remembered: the next accepted fix carries it as the old
    // location.
    source->deliver(fix(3600, 1.0, 2.0));
    source->deliver(fix(1));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].userInfo.value(model::kOldLocationKey).value<QGeoPositionInfo>(),
              fix(3600, 1.0, 2.0));
}

TEST_F(HVLocationManagerTest, TheFixAgesOut) {
    (void)manager->currentLocation();
    source->deliver(fix(0));
    // Age is checked again on reading. The stored fix is still served at exactly 600 s and is
    // withheld one second later.
    now = kNow.addSecs(600);
    EXPECT_EQ(manager->currentLocation(), fix(0));
    now = kNow.addSecs(601);
    // This getter just reads and leaves the start count at 1, while currentLocation() below also
    // starts a new request.
    EXPECT_EQ(manager->currentLocationOrNil(), std::nullopt);
    EXPECT_EQ(source->starts, 1);
    EXPECT_EQ(manager->currentLocation(), std::nullopt);
    EXPECT_EQ(source->starts, 2);
    // Attached again: the next fix arrives.
    source->deliver(QGeoPositionInfo(QGeoCoordinate(1, 1), now));
    EXPECT_EQ(notifications.size(), 2u);
}

TEST_F(HVLocationManagerTest, FailureKeepsTheOldFix) {
    (void)manager->currentLocation();
    source->deliver(fix(0));
    // Calls the handler directly, after the source has already been stopped. The failure is
    // announced with an empty userInfo, and the stored fix stays available.
    manager->locationManagerDidFailWithError(QGeoPositionInfoSource::UpdateTimeoutError);
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_TRUE(notifications[1].userInfo.isEmpty());
    EXPECT_EQ(manager->currentLocation(), fix(0));
    EXPECT_EQ(source->starts, 1);
}

TEST_F(HVLocationManagerTest, SourceFailureStopsAndDetaches) {
    (void)manager->currentLocation();
    source->fail(QGeoPositionInfoSource::UpdateTimeoutError);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_TRUE(notifications[0].userInfo.isEmpty());
    // fail() never touches this flag, so false shows that the manager itself stopped the source.
    EXPECT_FALSE(source->running);
    // No longer the source's delegate until asked again.
    source->deliver(fix(0));
    EXPECT_EQ(notifications.size(), 1u);
    // No fix is stored, so this starts a new request and the manager listens again.
    manager->updateLocationIfStale();
    source->deliver(fix(0));
    EXPECT_EQ(notifications.size(), 2u);
}

TEST_F(HVLocationManagerTest, PrepareForBackgroundStops) {
    (void)manager->currentLocation();
    manager->prepareForBackground();
    EXPECT_FALSE(source->running);
    EXPECT_FALSE(manager->isUpdating());
}

TEST_F(HVLocationManagerTest, AuthorisationStatuses) {
    const std::pair<LocationAuthorizationStatus, bool> cases[] = {
        {LocationAuthorizationStatus::NotDetermined, true},
        {LocationAuthorizationStatus::Restricted, false},
        {LocationAuthorizationStatus::Denied, false},
        {LocationAuthorizationStatus::Authorized, true}};
    // NotDetermined counts as enabled; Restricted and Denied do not.
    for (const auto& [status, enabled] : cases) {
        HVLocationManager::setAuthorizationStatus(status);
        EXPECT_EQ(HVLocationManager::locationServicesEnabled(), enabled) << int(status);
    }
    (void)manager->currentLocation();
    // The loop ended on Authorized, so Denied below comes from the access error.
    source->fail(QGeoPositionInfoSource::AccessError);
    EXPECT_EQ(HVLocationManager::authorizationStatus(), LocationAuthorizationStatus::Denied);
    EXPECT_FALSE(HVLocationManager::locationServicesEnabled());
}

TEST_F(HVLocationManagerTest, Alerts) {
    CapturingPresenter presenter;
    platform::AlertPresenter::discardWaitingAlerts();  // other tests' reports of stored files
    platform::AlertPresenter::setShared(&presenter);
    for (auto status :
         {LocationAuthorizationStatus::NotDetermined, LocationAuthorizationStatus::Authorized}) {
        HVLocationManager::setAuthorizationStatus(status);
        HVLocationManager::showNoLocationServicesMessage();
    }
    // Neither status is a refusal, so no message is due.
    EXPECT_TRUE(presenter.alerts.empty());

    HVLocationManager::setAuthorizationStatus(LocationAuthorizationStatus::Denied);
    HVLocationManager::showNoLocationServicesMessage();
    HVLocationManager::setAuthorizationStatus(LocationAuthorizationStatus::Restricted);
    HVLocationManager::showNoLocationServicesMessage();
    HVLocationManager::showLocationErrorMessage();
    // Must come before the ASSERT, whose early return would leave the shared pointer aimed at a
    // destroyed local.
    platform::AlertPresenter::setShared(nullptr);

    ASSERT_EQ(presenter.alerts.size(), 3u);
    EXPECT_EQ(presenter.alerts[0].title, "Localization unavailable");
    EXPECT_EQ(presenter.alerts[0].message,
              "Localization service access denied. Check your system settings and allow "
              "Nubiglobe to access Location Services to use this feature.");
    EXPECT_EQ(presenter.alerts[1].title, "Localization unavailable");
    EXPECT_EQ(presenter.alerts[1].message,
              "Localization service access denied. Localization is disabled in parental "
              "controls.");
    EXPECT_EQ(presenter.alerts[2].title, "Not Found");
    EXPECT_EQ(presenter.alerts[2].message, "You could not be located");
    for (const auto& alert : presenter.alerts) EXPECT_EQ(alert.button, "OK");
}

TEST_F(HVLocationManagerTest, WithoutASourceTheRequestFails) {
    EXPECT_TRUE(manager->hasPositionSource());
    // Shares the fixture's center, so the existing observer hears this manager too.
    HVLocationManager bare(
        nullptr, [this] { return now; }, &center);
    EXPECT_FALSE(bare.hasPositionSource());
    EXPECT_EQ(bare.currentLocation(), std::nullopt);
    // Runs the loop for up to 5 s, so a failure posted after currentLocation() has returned is
    // still seen.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !notifications.empty(); }, 5.0));
    EXPECT_TRUE(notifications[0].userInfo.isEmpty());
    EXPECT_EQ(notifications[0].object, &bare);
    EXPECT_FALSE(bare.isUpdating());
}

TEST_F(HVLocationManagerTest, NmeaLogServesAsTheSource) {
    // Fixes at 12:00:00, 12:00:01 and 12:00:02 UTC; at 12:10:01 the first is 601 s old and
    // the second 600 s.
    auto nmea = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
    // The log file is a child of the source, so it lives on when the source moves into the manager
    // and is deleted with it.
    auto* log =
        new QFile(QStringLiteral(NUBI_SOURCE_DIR "/tests/fixtures/nmea/berlin.nmea"), nmea.get());
    ASSERT_TRUE(log->open(QIODevice::ReadOnly));
    nmea->setDevice(log);
    now = QDateTime(QDate(2024, 3, 1), QTime(12, 10, 1), Qt::UTC);
    HVLocationManager located(
        std::move(nmea), [this] { return now; }, &center);

    EXPECT_EQ(located.currentLocation(), std::nullopt);
    // Simulation mode replays the log at its recorded pace, so the second fix takes about a second
    // to come.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !notifications.empty(); }, 10.0));
    const auto position =
        notifications[0].userInfo.value(model::kNewLocationKey).value<QGeoPositionInfo>();
    EXPECT_NEAR(position.coordinate().latitude(), 52.52, 1e-6);
    EXPECT_NEAR(position.coordinate().longitude(), 13.40, 1e-6);
    // The 12:00:01 fix is the first one within the limit; the one before it was passed over.
    EXPECT_EQ(position.timestamp(), QDateTime(QDate(2024, 3, 1), QTime(12, 0, 1), Qt::UTC));
    EXPECT_FALSE(located.isUpdating());
}
