/*
 * Drives the point panel by itself, then in a popover and on a globe screen with a fake engine,
 * and last the climate panel with its chart. The base fixture supplies an environment with a fixed
 * clock, its own notification center, defaults and weather store, and hand-offs that append to
 * lists the tests read back. Forecast tests parse an XML feed into the store, wait for the work to
 * settle, and then switch on the panel's toggle. The globe fixture adds a map whose pickers create
 * the panel through the storyboard.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QToolButton>
#include <cfloat>
#include <memory>

#include "app/globe/GlobePanels.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/root/Storyboard.h"
#include "app/slider/HVSlider.h"
#include "app/traits/DeviceTraits.h"
#include "model/DataStore.h"
#include "model/LocationResult.h"
#include "model/PluviMapping.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "screens/chart/MaxiPickerClimateChartView.h"
#include "screens/pointpanel/ClimateMaxiPickerViewController.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "screens/windarrow/HVWindpfeil.h"
#include "services/WeatherService.h"
#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using model::PluviMapping;
using screens::ClimateMaxiPickerViewController;
using screens::MaxiPickerViewController;
using testsupport::FakeGlobeEngine;

// The panel's clock and the base of the feed times: hours are offsets from here, so 3600 seconds
// on is 13:00 UTC.
const QDateTime kPickerNow(QDate(2013, 5, 1), QTime(12, 0), QTimeZone::utc());

// The point data carry seconds since 1970 while Qt counts milliseconds. Dividing by a double keeps
// the fraction.
double seconds(const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000.0; }

// Each call makes a new object with the same uid, so the place a feed is stored under and the
// place given to a panel agree in their values but are not the same object.
std::shared_ptr<model::LocationResult> wien() {
    auto place = std::make_shared<model::LocationResult>();
    place->setUid(7);
    place->setName(QStringLiteral("Wien"));
    place->setLongitude(16.37);
    place->setLatitude(48.21);
    place->setTimezone(QStringLiteral("Europe/Vienna"));
    return place;
}

// " <hour time=...>" of the weather feed at a UTC time.
std::string hourElement(const QDateTime& utc, double tt, double ff, double dd, int symbol) {
    // "+0000" is appended without any conversion, so the time passed in must already be UTC.
    return "  <hour time=\"" + utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() +
           "+0000\" tt=\"" + std::to_string(tt) + "\" ff=\"" + std::to_string(ff) + "\" dd=\"" +
           std::to_string(dd) + "\" symbol=\"" + std::to_string(symbol) + "\"/>\n";
}

// A button reports a click only on a release that follows a press, both inside it, so both are
// sent. sendEvent runs the handlers before it returns, so the result can be checked at once.
void click(QAbstractButton* button) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }
}

// Takes a global position and works out the local one at each call, so a drag stays correct while
// the widget moves under the pointer.
void mouse(QWidget* widget, QEvent::Type type, QPointF global) {
    QMouseEvent event(type, widget->mapFromGlobal(global), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The panels' environment captures this fixture, so panels must not outlive it. The tests keep
// them as locals or let the map own them.
class MaxiPickerTest : public ::testing::Test {
protected:
    // Done in the constructor and not in SetUp, because a derived fixture has widgets as members,
    // and these are built before SetUp runs.
    MaxiPickerTest() { screenstest::widgetsApp(); }
    void TearDown() override {
        // No event loop runs between tests, so objects handed to deleteLater would stay alive
        // unless their events are sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MaxiPickerViewController::Environment environment() {
        MaxiPickerViewController::Environment e;
        e.defaults = defaults_.defaults.get();
        e.strings = screenstest::appStrings();
        e.center = &center_;
        // Asked for at each call, so a store created after the environment is still found. Until
        // the first feed it is null.
        e.weatherService = [this] { return service_; };
        e.timeZone = QTimeZone::utc();
        e.now = [] { return kPickerNow; };
        // Notes the question and answers from the flag as it stands then, so a test can switch the
        // flag between two clicks.
        e.handOffs.canOpenURL = [this](const QUrl& url) {
            asked_ << url.toString();
            return ombreloInstalled_;
        };
        // Writes "none" for a null place, so the record tells a hand-off without a place from one
        // with an empty name.
        e.handOffs.openLocationInOmbrelo = [this](const model::LocationResult* l) {
            handedOut_ << "ombrelo " + (l ? l->name().value_or("") : QString("none"));
        };
        e.handOffs.openWebCamInWebView = [this](uint64_t id) {
            handedOut_ << "webcam " + QString::number(id);
        };
        e.handOffs.openURL = [this](const QUrl& url) { handedOut_ << "open " + url.toString(); };
        return e;
    }

    // The weather store with a feed for Wien (uid 7), written a minute after the last one:
    // hours at 13:00, 14:00 and 15:00 UTC.
    void storeHours(double firstTemperature) {
        // The temperature rises by 3 an hour, so a third of an hour adds exactly 1. The first two
        // wind directions, 350 and 10, lie on either side of north.
        storeFeed(hourElement(kPickerNow.addSecs(3600), firstTemperature, 10, 350, 1199919) +
                  hourElement(kPickerNow.addSecs(7200), firstTemperature + 3, 16, 10, 2299919) +
                  hourElement(kPickerNow.addSecs(10800), firstTemperature + 6, 4, 90, 1999999));
    }
    // The weather store with a feed of these hours for Wien, written a minute after the last.
    void storeFeed(const std::string& hours) {
        // The first feed is written at the fixed now and each later one 60 seconds on, so a new
        // feed is newer than the stored one.
        written_ = written_.isValid() ? written_.addSecs(60) : kPickerNow;
        // One store serves the whole test, so a second feed updates the first. Its clock reads
        // written_ at each call and follows the line above.
        if (!service_)
            service_ = services::WeatherService::create(dir_.filePath("store.sqlite").toStdString(),
                                                        [this] { return written_; });
        const std::string feed =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<weather>\n" + hours + "</weather>\n";
        services::WeatherServiceParser parser([this] { return written_; });
        {
            // The writer's mutex is held for the parse and given up at the end of this block,
            // before the wait, so that work needing the same mutex can finish.
            auto& writer = service_->saveMoc();
            std::lock_guard lock(writer.mutex());
            parser.getWeatherForSearchResultWithDataInContextAutosave(*wien(), feed, writer, true);
        }
        service_->weatherDownloadQueue().waitUntilAllOperationsAreFinished();
        bool done = false;
        // A marker sent to the main queue after the downloads are done: once it has run, the
        // blocks queued ahead of it have run too.
        platform::dispatchMain([&] { done = true; });
        // On a timeout this fails the test but leaves only this helper, so the caller still goes
        // on.
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return done; }, 10));
    }

    // Declared before the store, so it is destroyed after it: the database is closed before its
    // directory is removed.
    QTemporaryDir dir_;
    screenstest::TempDefaults defaults_;
    platform::NotificationCenter center_;
    std::shared_ptr<services::WeatherService> service_;
    // Invalid until the first feed, which storeFeed takes as the sign to start at the fixed now.
    QDateTime written_;
    bool ombreloInstalled_ = false;
    // The URLs the panel asked about, and the hand-offs it made, each in order.
    QStringList asked_, handedOut_;
};

// A clear day at the point: the layers' values, the symbol of the point and the wind.
TEST_F(MaxiPickerTest, ShowsTheValuesOfTheLayersAtThePoint) {
    MaxiPickerViewController panel(environment());
    EXPECT_EQ(panel.temperatureLabel()->text(), "Temperature:");
    // Longitude comes first, then latitude.
    panel.setCoord({16.37f, 48.21f});
    HVPointData data;
    data.dtg = seconds(kPickerNow);  // noon in Wien: day
    data.tt = 21.4f;
    data.ff = 10.0f;
    data.dd = 270.0f;
    data.n = 0.05f;
    panel.setData(data);
    EXPECT_EQ(panel.ttLabel()->text(), PluviMapping::formattedTempString(21.4, 0));
    // No place is set, so this code is worked out from the point's values and not read from a
    // stored hour.
    EXPECT_EQ(panel.shownSymbolCode(), 1999999u);
    EXPECT_FALSE(panel.symbol()->pixmap().isNull());
    EXPECT_EQ(panel.windpfeil()->direction(), 270.0);
    EXPECT_EQ(panel.windpfeil()->windSpeed(), PluviMapping::formattedWindString(10, 0));

    // The units are read at each frame.
    defaults_->setInteger(1, QString::fromLatin1(model::defaultskeys::kTemperature));
    panel.setData(data);
    EXPECT_EQ(panel.ttLabel()->text(), PluviMapping::formattedTempString(21.4, 1));

    // Missing values show as missing.
    panel.setData(HVPointData{});
    // A default-made HVPointData holds no values, and the panel writes a dash where a number would
    // stand.
    EXPECT_EQ(panel.ttLabel()->text(), "-");
    EXPECT_EQ(panel.windpfeil()->windSpeed(), "-");
}

// The panel first gets layer values, so the checks can tell what the webcam's data leave alone
// from what was never set.
TEST_F(MaxiPickerTest, AWebcamSetsOnlyTheImageAndTheTitle) {
    MaxiPickerViewController panel(environment());
    HVPointData data;
    data.dtg = seconds(kPickerNow);
    data.tt = 5;
    data.ff = 20;
    data.dd = 180;
    panel.setData(data);
    // Kept for comparison: the code must survive the webcam's data, while the pixmap must be
    // replaced.
    const uint32_t code = panel.shownSymbolCode();
    const QPixmap before = panel.symbol()->pixmap();

    panel.setWebCamId(55);
    QImage preview(64, 36, QImage::Format_RGB32);
    preview.fill(Qt::red);
    panel.setData(app::WebCamPreview{"Harbour", preview});
    EXPECT_EQ(panel.ttLabel()->text(), "Harbour");
    EXPECT_NE(panel.symbol()->pixmap().cacheKey(), before.cacheKey());
    EXPECT_EQ(panel.symbol()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
    // Changed from 180 so that a value that did get through would show in the arrow's direction.
    data.dd = 90;
    panel.setData(data);  // layer values do not reach a webcam's panel
    EXPECT_EQ(panel.windpfeil()->direction(), 180.0);
    EXPECT_EQ(panel.shownSymbolCode(), code);
    EXPECT_EQ(panel.ttLabel()->text(), "Harbour");
}

// With the toggle on, a place shows its stored hours at the shown date: 20 minutes after
// 13:00 a third of the way to 14:00; the direction stays across north.
TEST_F(MaxiPickerTest, TheToggleShowsThePlacesForecastHours) {
    // The store is filled before the panel exists, so the hours are there to load when the toggle
    // goes on.
    storeHours(10);
    MaxiPickerViewController panel(environment());
    // isHidden tells whether the button itself was hidden. isVisible would be false in any case,
    // as the panel is never shown.
    EXPECT_TRUE(panel.dataToggleButton()->isHidden());  // no place, no forecast
    panel.setLocation(wien());
    EXPECT_FALSE(panel.dataToggleButton()->isHidden());
    EXPECT_EQ(panel.navigationItem().title, "Wien");
    EXPECT_TRUE(panel.hours().empty());  // loaded when the toggle is on
    click(panel.dataToggleButton());
    ASSERT_TRUE(panel.dataToggleButton()->isChecked());
    ASSERT_EQ(panel.hours().size(), 3u);

    HVPointData data;
    data.dtg = seconds(kPickerNow.addSecs(3600 + 20 * 60));
    data.tt = 30;  // the layers' value, not shown
    panel.setData(data);
    // Between 10 at 13:00 and 13 at 14:00, 20 of 60 minutes give 10 + 3 / 3 = 11, not the layers'
    // 30.
    EXPECT_EQ(panel.ttLabel()->text(), PluviMapping::formattedTempString(11, 0));
    // The direction and the symbol are those of the 13:00 hour. Plain arithmetic from 350 to 10
    // would give about 237, nearly the opposite wind.
    EXPECT_EQ(panel.windpfeil()->direction(), 350.0);
    EXPECT_EQ(panel.shownSymbolCode(), 1199919u);

    // A full merge of the store reloads the hours; an observation's does not.
    storeHours(20);
    // The store already holds the hours that start at 20, yet after this kind of merge the panel
    // still shows the ones it loaded before.
    center_.postNotificationName(services::kHVPluviContentDidMergeNotification, nullptr,
                                 {{services::kHVPluviUpdatedTypeKey,
                                   QString::fromLatin1(services::kHVPluviUpdatedTypeObs)}});
    panel.setData(data);
    EXPECT_EQ(panel.ttLabel()->text(), PluviMapping::formattedTempString(11, 0));
    center_.postNotificationName(services::kHVPluviContentDidMergeNotification, nullptr,
                                 {{services::kHVPluviUpdatedTypeKey,
                                   QString::fromLatin1(services::kHVPluviUpdatedTypeFull)}});
    panel.setData(data);
    // The reloaded hours start at 20, and the same third of an hour gives 21.
    EXPECT_EQ(panel.ttLabel()->text(), PluviMapping::formattedTempString(21, 0));

    // A free point has no forecast: the toggle goes and the layers' values show.
    panel.setLocation(nullptr);
    // The toggle is unchecked as well as hidden. Left checked, it would keep the panel on a
    // forecast that no longer applies.
    EXPECT_TRUE(panel.dataToggleButton()->isHidden());
    EXPECT_FALSE(panel.dataToggleButton()->isChecked());
    panel.setData(data);
    EXPECT_EQ(panel.ttLabel()->text(), PluviMapping::formattedTempString(30, 0));
}

// A stored hour's symbol past the symbols' codes (a feed's garbage, which the store keeps as a
// number) shows no symbol, as a missing one does; a code in range shows as stored.
TEST_F(MaxiPickerTest, AnHourSymbolPastTheCodesShowsNone) {
    const QDateTime hour = kPickerNow.addSecs(3600);
    const struct {
        // Kept as text and pasted into the feed as it is, because hourElement takes an int and
        // could not carry these values.
        const char* stored;
        uint32_t shown;
    } cases[] = {{"5e9", 0}, {"4294967296", 0}, {"1e20", 0}, {"3.4e38", 0}, {"1199919", 1199919}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storeFeed("  <hour time=\"" +
                  hour.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() +
                  "+0000\" tt=\"12\" ff=\"5\" dd=\"180\" symbol=\"" + c.stored + "\"/>\n");
        // A new panel for each case starts without hours and loads them when its toggle is
        // clicked.
        MaxiPickerViewController panel(environment());
        panel.setLocation(wien());
        click(panel.dataToggleButton());
        // Each case stores the same place and hour again, so the count stays at one: the hour is
        // replaced, not added.
        ASSERT_EQ(panel.hours().size(), 1u);
        HVPointData data;
        data.dtg = seconds(hour);
        panel.setData(data);
        // The date is exactly that of the stored hour, so nothing is interpolated. The rest of the
        // hour still shows when its symbol does not.
        EXPECT_EQ(panel.ttLabel()->text(), PluviMapping::formattedTempString(12, 0));
        EXPECT_EQ(panel.shownSymbolCode(), c.shown);
    }
}

// The title gives latitude first, although the coordinate is set longitude first. The sign becomes
// a letter, so -33.5 reads "S 33.50".
TEST_F(MaxiPickerTest, AFreePointIsTitledWithItsCoordinates) {
    MaxiPickerViewController panel(environment());
    panel.setCoord({151.25f, -33.5f});
    panel.setScreenCoordinate({10, 10});
    EXPECT_EQ(panel.navigationItem().title, "S 33.50 / E 151.25");
    EXPECT_EQ(panel.header()->text(), "S 33.50 / E 151.25");
    panel.setLocation(wien());
    // With a place set, its name takes the title even though the coordinate is still there.
    panel.setScreenCoordinate({12, 10});
    EXPECT_EQ(panel.navigationItem().title, "Wien");
}

// On a tablet the panel's popover points at the point from below it in the globe's upper
// half and from above it in the lower half; the title bar holds the close button.
TEST_F(MaxiPickerTest, ThePopoverPointsAtThePoint) {
    QWidget root;
    root.resize(800, 600);
    auto* globe = new QWidget(&root);
    // The globe starts 50 pixels down in the root and is 500 high, so its halves meet at 250 in
    // its own coordinates.
    globe->setGeometry(0, 50, 800, 500);
    auto* popover = new app::PopoverHost(&root);
    auto owned = std::make_unique<MaxiPickerViewController>(environment());
    // The stack takes over the ownership below, so this plain pointer is what the test keeps to
    // reach the panel.
    MaxiPickerViewController* panel = owned.get();
    panel->setMaxiPickerPopover(popover);
    panel->setGlobeView(globe);
    EXPECT_TRUE(panel->isTablet());
    EXPECT_EQ(panel->navigationItem().rightBarButtonItem, panel->closeButton());
    EXPECT_TRUE(panel->header()->isHidden());
    auto* stack = new app::NavigationStack;
    stack->pushViewController(std::move(owned));
    popover->setContentViewController(stack);
    // A child widget counts as visible only once its window is shown, so this comes before the
    // visibility check.
    root.show();

    panel->setScreenCoordinate({300, 100});
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->geometryPlaced().arrowDirection, app::kPopoverArrowDirectionUp);
    // The point is at 50 + 100 = 150 in the root, and the popover begins one pixel below it.
    EXPECT_EQ(popover->geometry().top(), 151);
    panel->setScreenCoordinate({300, 400});
    EXPECT_EQ(popover->geometryPlaced().arrowDirection, app::kPopoverArrowDirectionDown);
    // The point is at 50 + 400 = 450 in the root, and the popover's last row of pixels is the one
    // above it.
    EXPECT_EQ(popover->geometry().bottom(), 449);
}

// Three clicks take the three ways out: the installed app, the built-in store page, and the page
// named by the environment variable.
TEST_F(MaxiPickerTest, TheSiblingAppOrItsStorePageAndTheWebcamPage) {
    // A value inherited from the surrounding shell would otherwise decide where the second click
    // goes.
    qunsetenv(screens::kOmbreloStoreURLEnvironment);
    MaxiPickerViewController panel(environment());
    panel.setLocation(wien());
    ombreloInstalled_ = true;
    click(panel.ombreloButton());
    ombreloInstalled_ = false;
    click(panel.ombreloButton());
    // Set between two clicks on the same panel, so the variable has to be read at the click. The
    // address already has a query, so the edition must be joined with "&".
    qputenv(screens::kOmbreloStoreURLEnvironment, "https://store.example/ombrelo?id=12");
    click(panel.ombreloButton());
    // The environment belongs to the whole process, so the variable is taken out again before
    // other tests run.
    qunsetenv(screens::kOmbreloStoreURLEnvironment);
    // One question for each click, whether or not the app is there.
    EXPECT_EQ(asked_, QStringList(3, "ombrelo:nubiglobe"));
    ASSERT_EQ(handedOut_.size(), 3);
    EXPECT_EQ(handedOut_[0], "ombrelo Wien");
    EXPECT_TRUE(handedOut_[1].startsWith("open ")) << handedOut_[1].toStdString();
    EXPECT_TRUE(handedOut_[1].endsWith("edition=phone")) << handedOut_[1].toStdString();
    EXPECT_EQ(handedOut_[2], "open https://store.example/ombrelo?id=12&edition=phone");
    // 14 is the length of "edition=tablet", so this compares just the end of the query.
    EXPECT_EQ(MaxiPickerViewController::ombreloStorePageURL(true).query().right(14),
              "edition=tablet");

    MaxiPickerViewController webcam(environment(), MaxiPickerViewController::Kind::WebCam);
    webcam.setWebCamId(4711);
    // Both panels write into the same list, so the first one's entries are cleared.
    handedOut_.clear();
    click(webcam.findChild<QToolButton*>("webCamButton"));
    EXPECT_EQ(handedOut_, QStringList{"webcam 4711"});
}

// The globe screen over a flat fake map (one point per degree, 360 by 180 points) in a root
// view, with the panels of the screens library.
class PanelOnTheGlobe : public MaxiPickerTest {
protected:
    // Called by each test with the idiom it needs. Before a second call the map must be reset,
    // because the old traits, which its pickers point to, are destroyed here.
    void load(app::DeviceIdiom idiom) {
        traits_ = std::make_unique<app::DeviceTraits>(idiom);
        root_.resize(600, 400);
        globe_ = new QWidget(&root_);
        // One pixel for each degree: longitude 10 and latitude 20 lie at x = 180 + 10 and y = 90 -
        // 20.
        globe_->setGeometry(0, 0, 360, 180);
        playPause_ = new QToolButton(&root_);
        slider_ = new app::HVSlider(&root_);
        // The pickers get their panel through this factory, so each new panel has the fixture's
        // environment.
        storyboard_.registerViewController(QString::fromLatin1(app::kMaxiPicker), [this] {
            return std::make_unique<MaxiPickerViewController>(environment());
        });
        auto engine = std::make_unique<FakeGlobeEngine>();
        // Taken before the engine is moved into the map, and valid as long as the map lives.
        engine_ = engine.get();
        map_ = std::make_unique<app::MapViewController>(*defaults_.defaults);
        map_->viewDidLoad(std::move(engine));
        map_->setTimeSlider(slider_);
        app::GlobePickers::Environment e;
        e.storyboard = &storyboard_;
        e.traits = traits_.get();
        e.rootView = &root_;
        e.globeView = globe_;
        e.playPauseButton = playPause_;
        map_->pickers().setEnvironment(e);
        root_.show();
    }
    void TearDown() override {
        // The map goes first, so that panels it leaves to deferred deletion are cleared by the
        // base's TearDown.
        map_.reset();
        MaxiPickerTest::TearDown();
    }
    MaxiPickerViewController* panel() const {
        // The cast holds because the storyboard registers this one class under the picker's name.
        // With no panel open, null stays null.
        return static_cast<MaxiPickerViewController*>(map_->pickers().maxiPickerView());
    }

    app::Storyboard storyboard_;
    std::unique_ptr<app::DeviceTraits> traits_;
    QWidget root_;
    QWidget* globe_ = nullptr;
    QToolButton* playPause_ = nullptr;
    app::HVSlider* slider_ = nullptr;
    FakeGlobeEngine* engine_ = nullptr;
    // Declared last and so destroyed first, while the traits, the storyboard and the widgets it
    // was given still exist.
    std::unique_ptr<app::MapViewController> map_;
};

// The close button closes the panel in its tablet popover as on a phone.
TEST_F(PanelOnTheGlobe, TheCloseButtonClosesThePanelInEitherIdiom) {
    for (app::DeviceIdiom idiom : {app::DeviceIdiom::Tablet, app::DeviceIdiom::Phone}) {
        load(idiom);
        map_->pickers().showMaxiPickerForPOITitle(QString("x"), 10, 20, 0);
        // A QPointer turns null when its object is destroyed, so it can tell a deleted panel from
        // one that was merely hidden.
        QPointer<MaxiPickerViewController> p = panel();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->isTablet(), idiom == app::DeviceIdiom::Tablet);
        click(p->closeButton());
        // Where closing runs an animation, it is moved to its end, which finishes it at once
        // without waiting.
        if (QPropertyAnimation* slide = map_->pickers().maxiPickerSlide())
            slide->setCurrentTime(slide->duration());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(p.isNull());
        EXPECT_EQ(panel(), nullptr);
        // Lets the next pass replace the traits and build a fresh map.
        map_.reset();
    }
}

// Dragging the panel on a tablet moves its point over the globe and makes it a free point;
// off the globe the point stays.
TEST_F(PanelOnTheGlobe, DraggingThePanelMovesItsPointOnATablet) {
    load(app::DeviceIdiom::Tablet);
    map_->pickers().showMaxiPickerForPOITitle(QString("Wien"), 10, 20, 0);
    MaxiPickerViewController* p = panel();
    ASSERT_NE(p, nullptr);
    p->setLocation(wien());
    map_->pickers().maxiPickerUpdate();  // the point at (190, 70)
    // Fixed in global coordinates before the panel moves. The later events are offsets from this
    // spot, so they measure the pointer's own path.
    const QPointF grab = p->mapToGlobal(QPointF(150, 60));
    mouse(p, QEvent::MouseButtonPress, grab);
    // 12 pixels right and 6 up are 12 degrees east and 6 north, as y grows downwards: 10 + 12 = 22
    // and 20 + 6 = 26.
    mouse(p, QEvent::MouseMove, grab + QPointF(12, -6));
    EXPECT_FLOAT_EQ(p->coord().longitude, 22);
    EXPECT_FLOAT_EQ(p->coord().latitude, 26);
    // The moved point is no longer the place, so the place is dropped and the title falls back to
    // coordinates.
    EXPECT_EQ(p->location(), nullptr);
    EXPECT_EQ(p->navigationItem().title, "N 26.00 / E 22.00");
    // Past the map's eastern edge (x 360) the point stays.
    mouse(p, QEvent::MouseMove, grab + QPointF(400, 0));
    // The pointer's offset would put the point at x = 190 + 400 = 590, so the last valid longitude
    // is kept.
    EXPECT_FLOAT_EQ(p->coord().longitude, 22);
    mouse(p, QEvent::MouseButtonRelease, grab + QPointF(400, 0));
}

// Point data make no chart. A climate series does, and the chart fills its container.
TEST_F(MaxiPickerTest, TheClimatePanelChartsTheMonthsOfThePoint) {
    ClimateMaxiPickerViewController panel(environment());
    panel.resize(panel.preferredContentSize());
    panel.setData(HVPointData{});
    EXPECT_EQ(panel.chartView(), nullptr);
    HVClimateSeries series;
    // The values rise with the month, so a wrong order would show: the second is tmax, and month 3
    // has 10 + 3 = 13.
    for (int m = 0; m < 12; ++m)
        series.measures.push_back({float(m), float(10 + m), float(8 + m), 3.0f, 40.0f, 6.0f});
    panel.setData(series);
    screens::MaxiPickerClimateChartView* chart = panel.chartView();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->parentWidget(), panel.chartViewContainer());
    EXPECT_EQ(chart->size(), panel.chartViewContainer()->size());
    // Passes if the chart is disabled or lets mouse events through, so that it does not take them
    // from the panel.
    EXPECT_FALSE(chart->isEnabled() && !chart->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_EQ(chart->measures().size(), 12u);
    EXPECT_EQ(chart->measures()[3].tmax, 13.0f);
    const int reloads = chart->reloadCount();
    // An equal series must keep the same chart object and not make it reload.
    panel.setData(series);
    EXPECT_EQ(panel.chartView(), chart);
    EXPECT_EQ(chart->reloadCount(), reloads);
}

}  // namespace
