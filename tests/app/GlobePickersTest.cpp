#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QToolButton>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "app/globe/GlobePanels.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/GlobePointRules.h"
#include "app/globe/MapKeys.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/PopoverHost.h"
#include "app/root/Storyboard.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "app/strings/LocalizedStrings.h"
#include "app/traits/DeviceTraits.h"
#include "engine/POI.h"
#include "model/DataStore.h"
#include "model/LocationResult.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"
#include "tests/support/HttpServer.h"

namespace {

using app::DeviceIdiom;
using app::GeoPoint;
using app::GlobePickers;
using app::MapViewController;
using app::ViewController;
using app::ViewRect;
using testsupport::FakeGlobeEngine;

void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A panel that records what the globe screen tells it.
class FakePanel : public ViewController, public app::GlobePointPanel {
public:
    explicit FakePanel(QString kind) : kind(std::move(kind)) {}

    GeoPoint coord() const override { return coordinate; }
    void setCoord(GeoPoint c) override { coordinate = c; }
    uint64_t webCamId() const override { return webcam; }
    void setWebCamId(uint64_t id) override { webcam = id; }
    void setLocation(std::shared_ptr<const model::LocationResult> l) override { location = l; }
    void setScreenCoordinate(app::ViewPoint p) override { screenPoints.push_back(p); }
    void setData(const app::MaxiPickerData& d) override { data.push_back(d); }
    void setMaxiPickerPopover(app::PopoverHost* p) override { popover = p; }
    void setGlobeView(QWidget* v) override { globeView = v; }
    int closeButtonHeight() const override { return 30; }
    QSize preferredContentSize() const override { return {200, 100}; }

    QString kind;
    GeoPoint coordinate{FLT_MAX, FLT_MAX};
    uint64_t webcam = 0;
    std::shared_ptr<const model::LocationResult> location;
    std::vector<app::ViewPoint> screenPoints;
    std::vector<app::MaxiPickerData> data;
    app::PopoverHost* popover = nullptr;
    QWidget* globeView = nullptr;
};

// A mini picker that answers as it is told.
class FakeMiniPicker : public ViewController, public app::GlobeMiniPicker {
public:
    bool isPickerVisible() const override { return visible; }
    bool isPickerOnScreen() const override { return visible; }
    void showInView(QWidget*) override { visible = true; }
    void setPosition(QPointF) override {}
    void popIn() override {}
    void popOut() override { visible = false; }
    bool pickerUpdate() override {
        ++updates;
        return layerOn;
    }
    bool visible = false, layerOn = true;
    int updates = 0;
};

// The titles of the alerts shown while it is installed.
class PickerAlerts : public platform::AlertPresenter {
public:
    PickerAlerts() : installed_(platform::AlertPresenter::shared()) {
        platform::AlertPresenter::setShared(this);
    }
    ~PickerAlerts() override { platform::AlertPresenter::setShared(installed_); }
    void showAlert(const QString& title, const QString&, const QString&) override {
        titles << title;
    }
    QStringList titles;

private:
    platform::AlertPresenter* installed_;
};

QVariantMap place(const QString& name, QVariant uid, double longitude, double latitude) {
    return {{"name", name}, {"uid", uid}, {"longitude", longitude}, {"latitude", latitude}};
}

// The globe screen over a fake engine (a flat map of one point per degree: the view is 360 by
// 180 points) in a root view of 500 by 300 with its play button and slider.
class Pickers : public ::testing::Test {
protected:
    void TearDown() override {
        map_.reset();
        deleteLaterNow();
    }

    // With `webcams`, the screen's webcam client knows webcam 1234, "Harbour" at (10, 20),
    // from a directory on a test server.
    MapViewController& load(DeviceIdiom idiom, bool webcams = false) {
        traits_ = std::make_unique<app::DeviceTraits>(idiom);
        root_.resize(500, 300);
        globeView_ = new QWidget(&root_);
        globeView_->setGeometry(0, 0, 360, 180);
        playPause_ = new QToolButton(&root_);
        playPause_->setGeometry(0, 260, 30, 30);
        slider_ = new app::HVSlider(&root_);
        slider_->setGeometry(40, 260, 300, 30);
        pickerButton_ = new QToolButton(&root_);
        pickerButton_->setCheckable(true);
        for (const char* id : {app::kMaxiPicker, app::kClimateMaxiPicker, app::kWebCamMaxiPicker})
            storyboard_.registerViewController(QString::fromLatin1(id), [this, id] {
                auto panel = std::make_unique<FakePanel>(QString::fromLatin1(id));
                made_.push_back(panel.get());
                return panel;
            });

        auto engine = std::make_unique<FakeGlobeEngine>();
        engine->viewRectFollowsRender = true;
        engine_ = engine.get();
        map_ = std::make_unique<MapViewController>(defaults_, [this] { return clock_; });
        if (webcams) {
            directory_.on("/webcams/rest",
                          testsupport::HttpServerReply(
                              200,
                              R"({"status":"ok","webcams":{"webcam":[{"webcamid":1234,)"
                              R"("title":"Harbour","lng":10,"lat":20}]}})",
                              "application/json"));
            streaming::WebCamDirectorySettings settings;
            settings.restEndpoint = directory_.url("/webcams/rest");
            settings.imageServer = directory_.url("/webcams/images");
            map_->webCams().setDirectorySettings(settings);
        }
        map_->viewDidLoad(std::move(engine));
        if (webcams) {
            EXPECT_TRUE(platform::runMainLoopUntil(
                [this] { return map_->webCams().getWebCamForId(1234) != nullptr; }, 10.0));
        }
        map_->setTimeSlider(slider_);
        GlobePickers::Environment environment;
        environment.storyboard = &storyboard_;
        environment.traits = traits_.get();
        environment.rootView = &root_;
        environment.globeView = globeView_;
        environment.playPauseButton = playPause_;
        pickers().setEnvironment(environment);
        pickers().setPickerButton([this](bool selected) { pickerButton_->setChecked(selected); });
        GlobePickers::Places places;
        places.favorites = [this] { return favourites_; };
        places.cityObject = [this] { return city_; };
        places.center = &center_;
        pickers().setPlaces(std::move(places));
        root_.show();
        return *map_;
    }
    GlobePickers& pickers() { return map_->pickers(); }
    FakePanel* panel() const { return static_cast<FakePanel*>(map_->pickers().maxiPickerView()); }
    void frame() {
        clock_ += 1.0 / 30;
        map_->update();
        map_->glkViewDrawInRect(0, 360, 180);
    }
    // Ends the phone's running slide.
    void endSlide() {
        if (QPropertyAnimation* slide = pickers().maxiPickerSlide())
            slide->setCurrentTime(slide->duration());
        deleteLaterNow();
    }

    QApplication& app_ = apptest::widgetsApp();  // before the widgets
    QTemporaryDir dir_;
    platform::UserDefaults defaults_{dir_.filePath("defaults.plist").toStdString()};
    platform::NotificationCenter center_;
    app::Storyboard storyboard_;
    std::unique_ptr<app::DeviceTraits> traits_;
    QWidget root_;
    QWidget* globeView_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QToolButton* pickerButton_ = nullptr;
    app::HVSlider* slider_ = nullptr;
    FakeGlobeEngine* engine_ = nullptr;
    std::unique_ptr<MapViewController> map_;
    double clock_ = 100;
    testsupport::HttpServer directory_;
    std::vector<FakePanel*> made_;
    QVariantList favourites_{place("Sydney", "93", 151.2, -33.9), place("Wien", 42, 16.4, 48.2)};
    std::shared_ptr<model::LocationResult> city_ =
        std::make_shared<model::LocationResult>(place("Bern", 7, 7.4, 46.9));
};

// ---- rules

TEST(GlobePointRules, MarksFadeOverTheLastTenthBeforeTheRim) {
    const struct {
        float z, alpha;
    } cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f}, {0.7f, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(app::depthAlpha(c.z), c.alpha) << c.z;
    EXPECT_EQ(app::depthAlpha(std::nanf("")), 0.0f);
}

TEST(GlobePointRules, FlyingToTheCurrentLocationZoomsInOnlyFromWideViews) {
    const ViewRect current{-30.0f, 40.0f, 60.0f, -80.0f};
    // Scale 1: half the width and height, centred on the place.
    EXPECT_EQ(app::currentLocationViewRect(current, 1.0f, 10.0f, 20.0f),
              (ViewRect{-5.0f, 40.0f, 30.0f, -40.0f}));
    EXPECT_EQ(app::currentLocationViewRect(current, 1.5f, 10.0f, 20.0f),
              (ViewRect{-12.5f, 50.0f, 45.0f, -60.0f}));
    // From scale 2 on the size stays.
    EXPECT_EQ(app::currentLocationViewRect(current, 2.0f, 10.0f, 20.0f),
              (ViewRect{-20.0f, 60.0f, 60.0f, -80.0f}));
    EXPECT_EQ(app::viewRectCenteredOn(current, 10.0f, 20.0f),
              (ViewRect{-20.0f, 60.0f, 60.0f, -80.0f}));
}

// ---- the marker and the labels

TEST_F(Pickers, TheMarkerSitsOnThePositionAndFadesBehindTheRim) {
    load(DeviceIdiom::Tablet);
    QWidget* marker = pickers().myLocationLayer();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->parentWidget(), globeView_);
    frame();
    EXPECT_TRUE(marker->isHidden());  // no position yet

    pickers().updateMyLocationIndicator(GeoPoint{10, 20});  // view point (190, 70)
    const struct { float z, alpha; } depths[] = {{0.5f, 1.0f}, {0.05f, 0.5f}, {-0.2f, 0.0f}};
    for (const auto& d : depths) {
        engine_->depth = d.z;
        frame();
        EXPECT_FALSE(marker->isHidden());
        EXPECT_EQ(marker->geometry().center(), QPoint(189, 69)) << "8 points round (190, 70)";
        EXPECT_FLOAT_EQ(pickers().myLocationAlpha(), d.alpha) << d.z;
    }
    pickers().updateMyLocationIndicator(std::nullopt);
    frame();
    EXPECT_TRUE(marker->isHidden());
}

TEST_F(Pickers, TheLabelsAreTheFavouritesWithTheCurrentPlaceActive) {
    load(DeviceIdiom::Tablet);
    const auto names = [this] {
        std::vector<std::string> n;
        for (const auto& poi : engine_->labels.poisToDraw()) n.push_back(poi->name);
        return n;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Bern", "Sydney", "Wien"}));
    EXPECT_TRUE(engine_->labels.hasActivePOI());
    favourites_.removeFirst();
    center_.postNotificationName(model::kHVFavoritesUpdated);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bern", "Wien"}));
}

// Changing the current place at scale 1 flies to it with half the view's size; from scale 2
// on the size stays. A place picked in the search keeps the size.
TEST_F(Pickers, FlightsToTheCurrentAndToAPickedPlace) {
    MapViewController& map = load(DeviceIdiom::Tablet);
    for (float scale : {1.0f, 2.0f}) {
        map.camera().setIsViewRectAnimated(false);
        map.setCurrentScale(scale);
        frame();
        const ViewRect view = map.camera().viewRectGeoCoords();
        center_.postNotificationName(model::kHVCurrentFavoriteChangedNotification);
        ASSERT_TRUE(map.camera().isViewRectAnimated()) << scale;
        const ViewRect target = map.sceneMgr()->animViewRectDst();
        const float factor = scale < 2.0f ? 0.5f * scale : 1.0f;
        EXPECT_NEAR(target.width, view.width * factor, 1e-3) << scale;
        EXPECT_NEAR(target.height, view.height * factor, 1e-3) << scale;
        EXPECT_NEAR(target.centerX(), 7.4, 1e-3);
        EXPECT_NEAR(target.centerY(), 46.9, 1e-3);
    }

    map.camera().setIsViewRectAnimated(false);
    map.setCurrentScale(1.0f);
    frame();
    const ViewRect view = map.camera().viewRectGeoCoords();
    // As the place search posts it: the record itself.
    center_.postNotificationName(
        app::kHVFavoriteWasSelectInSearch, nullptr,
        {{"location", QVariant::fromValue(model::LocationResult(place("Oslo", 9, 10.7, 59.9)))}});
    ASSERT_TRUE(map.camera().isViewRectAnimated());
    const ViewRect target = map.sceneMgr()->animViewRectDst();
    EXPECT_NEAR(target.width, view.width, 1e-3);
    EXPECT_NEAR(target.centerX(), 10.7, 1e-3);
    EXPECT_NEAR(target.centerY(), 59.9, 1e-3);
    EXPECT_EQ(engine_->labels.poisToDraw().front()->name, "Oslo");
}

// Favourites kept by earlier builds from answers whose positions were no number or off the
// globe stay in the list, but get no label: it would sit past the pole or at 0, 0. Nor is such a
// current place the active label.
TEST_F(Pickers, AFavouriteOffTheGlobeGetsNoLabel) {
    const double nan = std::nan("");
    favourites_ = {
        place("Pole", 1, 10, 95),
        place("Far", 2, 1e20, 10),
        place("Nan", 3, 10, nan),
        QVariantMap{{"name", "Text"}, {"uid", 4}, {"longitude", "abc"}, {"latitude", "10"}},
        place("Wien", 42, 16.4, 48.2),
        place("Edge", 5, -540, -90)};
    city_ = std::make_shared<model::LocationResult>(place("Pole", 1, 10, 95));
    load(DeviceIdiom::Tablet);
    std::vector<std::string> names;
    for (const auto& poi : engine_->labels.poisToDraw()) names.push_back(poi->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Wien", "Edge"}));
    EXPECT_FALSE(engine_->labels.hasActivePOI());
}

// A chosen place off the globe, as the current place (a favourite picked in the list) or picked
// in the search: the user is told in the window, and the view stays where it is.
TEST_F(Pickers, AChosenPlaceOffTheGlobeIsToldAndTheViewStays) {
    PickerAlerts alerts;
    MapViewController& map = load(DeviceIdiom::Tablet);
    const QString told = app::localizedString("The place cannot be shown");
    struct Case {
        const char* what;
        QVariantMap place;
    };
    const Case cases[] = {
        {"latitude 95", place("Pole", 1, 10, 95)},
        {"latitude -90.5", place("South", 2, 10, -90.5)},
        {"longitude 1e20", place("Far", 3, 1e20, 10)},
        {"latitude NaN", place("Nan", 4, 10, std::nan(""))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map.camera().setIsViewRectAnimated(false);
        frame();
        alerts.titles.clear();
        city_ = std::make_shared<model::LocationResult>(c.place);
        center_.postNotificationName(model::kHVCurrentFavoriteChangedNotification);
        EXPECT_FALSE(map.camera().isViewRectAnimated());
        EXPECT_FALSE(engine_->labels.hasActivePOI()) << "Bern is no longer the current place";
        center_.postNotificationName(
            app::kHVFavoriteWasSelectInSearch, nullptr,
            {{"location", QVariant::fromValue(model::LocationResult(c.place))}});
        EXPECT_FALSE(map.camera().isViewRectAnimated());
        EXPECT_EQ(alerts.titles, (QStringList{told, told}));
    }
    // A place on the globe is flown to without a word.
    alerts.titles.clear();
    center_.postNotificationName(
        app::kHVFavoriteWasSelectInSearch, nullptr,
        {{"location", QVariant::fromValue(model::LocationResult(place("Oslo", 9, 10.7, 59.9)))}});
    EXPECT_TRUE(map.camera().isViewRectAnimated());
    EXPECT_TRUE(alerts.titles.isEmpty());
}

// ---- the mini picker

TEST_F(Pickers, AMiniPickerWithoutALayerDeselectsThePickerButton) {
    load(DeviceIdiom::Tablet);
    FakeMiniPicker picker;
    pickers().setPickerController(&picker);
    pickerButton_->setChecked(true);
    frame();
    EXPECT_EQ(picker.updates, 0);  // not shown: not asked
    picker.visible = true;
    frame();
    EXPECT_EQ(picker.updates, 1);
    EXPECT_TRUE(pickerButton_->isChecked());
    picker.layerOn = false;
    frame();
    EXPECT_FALSE(pickerButton_->isChecked());
}

// ---- the panel

// A favourite's label finds its place by "uid" (a number or its text) among the favourites
// and the current place; a pressed point (id 0), an unknown id and a webcam get none.
TEST_F(Pickers, APanelForALabelGetsThePlaceWithItsUid) {
    load(DeviceIdiom::Tablet);
    const struct {
        uint64_t id;
        bool webcam;
        const char* location;  // nullptr: none
        const char* kind;
    } cases[] = {
        {42, false, "Wien", app::kMaxiPicker}, {93, false, "Sydney", app::kMaxiPicker},
        {7, false, "Bern", app::kMaxiPicker},  {0, false, nullptr, app::kMaxiPicker},
        {5, false, nullptr, app::kMaxiPicker}, {1234, true, nullptr, app::kWebCamMaxiPicker},
    };
    for (const auto& c : cases) {
        pickers().showMaxiPickerForPOITitle(QString("title"), 10, 20, c.id, c.webcam);
        FakePanel* p = panel();
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(p->kind, c.kind);
        ASSERT_EQ(p->location != nullptr, c.location != nullptr) << c.id;
        if (c.location) {
            EXPECT_EQ(p->location->name().value_or(""), c.location);
        }
        EXPECT_EQ(p->webCamId(), c.webcam ? c.id : 0);
        EXPECT_FLOAT_EQ(p->coord().longitude, 10);
        EXPECT_FLOAT_EQ(p->coord().latitude, 20);
        ASSERT_FALSE(p->screenPoints.empty());
        EXPECT_EQ(p->screenPoints.back(), (app::ViewPoint{190, 70}));
        EXPECT_EQ(pickers().currentPOITitle(), QString("title"));
    }
    // The climate view opens the climate panel.
    engine_->climateView = true;
    pickers().showMaxiPickerForPOITitle(std::nullopt, 10, 20, 0);
    EXPECT_EQ(panel()->kind, app::kClimateMaxiPicker);
    EXPECT_FALSE(pickers().currentPOITitle());
}

TEST_F(Pickers, NothingOpensBeforeThePlayButtonAndTheSlider) {
    MapViewController& map = load(DeviceIdiom::Tablet);
    map.setTimeSlider(nullptr);
    pickers().showMaxiPickerForPOITitle(QString("x"), 10, 20, 0);
    EXPECT_TRUE(made_.empty());
    EXPECT_EQ(pickers().maxiPickerController(), nullptr);
}

// Every frame the panel gets its point and the data of the view it is in.
TEST_F(Pickers, EachFrameThePanelGetsItsPointAndItsData) {
    load(DeviceIdiom::Tablet, true);
    engine_->pointData.tt = 21.5f;
    pickers().showMaxiPickerForPOITitle(std::nullopt, 10, 20, 0);
    frame();
    FakePanel* p = panel();
    ASSERT_FALSE(p->data.empty());
    ASSERT_TRUE(std::holds_alternative<HVPointData>(p->data.back()));
    EXPECT_EQ(std::get<HVPointData>(p->data.back()).tt, 21.5f);
    EXPECT_EQ(engine_->pointDataTypes.back(), 247);

    engine_->climateView = true;
    for (const auto& [type, bits] : {std::pair{0, 15}, std::pair{1, 23}, std::pair{2, 15}}) {
        defaults_.setInteger(type, QString::fromLatin1(app::mapkeys::kClimateDataType));
        frame();
        EXPECT_TRUE(std::holds_alternative<HVClimateSeries>(p->data.back()));
        EXPECT_EQ(engine_->seriesDataTypes.back(), bits) << type;
    }

    engine_->climateView = false;
    pickers().showMaxiPickerForPOITitle(QString(""), 10, 20, 1234, true);
    frame();
    ASSERT_TRUE(std::holds_alternative<app::WebCamPreview>(panel()->data.back()));
    EXPECT_EQ(std::get<app::WebCamPreview>(panel()->data.back()).title, "Harbour");
}

TEST_F(Pickers, AWebcamTheClientDoesNotKnowAndAPanelWithoutAPointClose) {
    load(DeviceIdiom::Tablet, true);
    pickers().showMaxiPickerForPOITitle(QString(""), 10, 20, 99, true);
    ASSERT_NE(panel(), nullptr);
    frame();
    EXPECT_EQ(panel(), nullptr);

    pickers().showMaxiPickerForPOITitle(std::nullopt, 10, 20, 0);
    panel()->setCoord({FLT_MAX, FLT_MAX});
    frame();
    EXPECT_EQ(panel(), nullptr);
}

// A tap on a webcam's pin opens the webcam panel at the webcam (not at the tap), with the
// webcam's title and preview from the screen's client; a pin the client does not know opens
// nothing and leaves the bars.
TEST_F(Pickers, ATapOnAWebcamPinOpensItsPanel) {
    MapViewController& map = load(DeviceIdiom::Phone, true);
    struct Parent : app::GlobeParentController {
        void toggleHUDBar() override { ++toggles; }
        int toggles = 0;
    } parent;
    map.setParentController(&parent);
    engine_->pinUnderPoint = POI::initWithImage(nullptr, 10, 20, 99);
    map.gestures().singleTapAction({{50, 60}});
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(made_.empty());
    EXPECT_EQ(parent.toggles, 0);

    engine_->pinUnderPoint->setLid(1234);
    map.gestures().singleTapAction({{50, 60}});
    FakePanel* p = panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, app::kWebCamMaxiPicker);
    EXPECT_EQ(p->webCamId(), 1234u);
    EXPECT_FLOAT_EQ(p->coord().longitude, 10);
    EXPECT_FLOAT_EQ(p->coord().latitude, 20);
    EXPECT_EQ(pickers().currentPOITitle(), QString(""));
    frame();
    ASSERT_FALSE(p->data.empty());
    ASSERT_TRUE(std::holds_alternative<app::WebCamPreview>(p->data.back()));
    EXPECT_EQ(std::get<app::WebCamPreview>(p->data.back()).title, "Harbour");
    EXPECT_EQ(parent.toggles, 0);
    map.setParentController(nullptr);
}

// Behind the globe the popover closes and the panel stays; it shows again with its point.
// Closing it then releases it, although its popover does not show.
TEST_F(Pickers, OnATabletThePanelOutlivesItsPopoverBehindTheGlobe) {
    load(DeviceIdiom::Tablet);
    pickers().showMaxiPickerForPOITitle(QString("Wien"), 16.4, 48.2, 42);
    QPointer<FakePanel> p = panel();
    ASSERT_NE(p, nullptr);
    app::PopoverHost* popover = pickers().maxiPickerPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(p->popover, popover);
    EXPECT_EQ(p->globeView, globeView_);
    EXPECT_TRUE(popover->isAncestorOf(p));
    popover->presentPopoverFromRect(QRect(196, 42, 1, 1), app::kPopoverArrowDirectionUp);
    ASSERT_TRUE(popover->isPopoverVisible());

    engine_->depth = -0.3f;
    const size_t pointsBefore = p->screenPoints.size();
    frame();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(p->screenPoints.size(), pointsBefore);
    EXPECT_EQ(panel(), p.data());
    engine_->depth = 0.6f;
    frame();
    EXPECT_EQ(p->screenPoints.size(), pointsBefore + 1);

    engine_->depth = -0.3f;
    frame();
    ASSERT_FALSE(popover->isPopoverVisible());
    pickerButton_->setChecked(true);
    pickers().dismissMaxiPickerAnimated(true);
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(pickers().currentPOITitle());
    EXPECT_FALSE(pickerButton_->isChecked());
    deleteLaterNow();
    EXPECT_TRUE(p.isNull());
}

TEST_F(Pickers, ClosingThePopoverByAClickOutsideForgetsThePanel) {
    load(DeviceIdiom::Tablet);
    pickers().showMaxiPickerForPOITitle(QString("Wien"), 16.4, 48.2, 42);
    QPointer<FakePanel> p = panel();
    ASSERT_NE(p, nullptr);
    pickers().maxiPickerPopover()->presentPopoverFromRect(QRect(196, 42, 1, 1), 3);
    // The globe and the play button let presses through; the root's free corner does not.
    for (QWidget* through :
         {static_cast<QWidget*>(globeView_), static_cast<QWidget*>(playPause_)}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2),
                          through->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(through, &press);
        EXPECT_NE(panel(), nullptr);
    }
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(490, 250),
                      root_.mapToGlobal(QPointF(490, 250)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&root_, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(490, 250),
                        root_.mapToGlobal(QPointF(490, 250)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&root_, &release);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);  // after the click
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(pickers().currentPOITitle());
    deleteLaterNow();
    EXPECT_TRUE(p.isNull());
}

// On a phone a second open keeps the shown panel and gives it the new point; two closes
// during the slide run one slide.
TEST_F(Pickers, OnAPhoneThePanelSlidesAndIsReused) {
    load(DeviceIdiom::Phone);
    map_->setTopBorderHeight(44.0f);  // the top bar's
    pickers().showMaxiPickerForPOITitle(QString("Wien"), 16.4, 48.2, 42);
    QPointer<FakePanel> p = panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->parentWidget(), &root_);
    EXPECT_EQ(p->popover, nullptr);
    EXPECT_TRUE(pickers().isMaxiPickerShownOnPhone());
    // It starts above the window, horizontally centred, and slides down under the top bar,
    // whose place and weather stay in sight.
    EXPECT_EQ(p->geometry(), QRect(150, -100, 200, 100));
    endSlide();
    EXPECT_EQ(p->pos(), QPoint(150, 44));

    pickers().showMaxiPickerForPOITitle(std::nullopt, -30, 10, 0);
    EXPECT_EQ(made_.size(), 1u);
    EXPECT_EQ(panel(), p.data());
    EXPECT_FLOAT_EQ(p->coord().longitude, -30);
    EXPECT_EQ(p->location, nullptr);
    EXPECT_FALSE(pickers().currentPOITitle());

    pickers().dismissMaxiPickerAnimated(true);
    QPropertyAnimation* slide = pickers().maxiPickerSlide();
    ASSERT_NE(slide, nullptr);
    pickers().dismissMaxiPickerAnimated(true);
    EXPECT_EQ(pickers().maxiPickerSlide(), slide);  // the same slide runs on
    endSlide();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(p.isNull());
}

// On a phone a panel of another kind takes the shown one's place: a webcam opened over a
// point's panel gets the webcam panel, and a point pressed over a webcam's panel gets the point
// panel, never the old panel with the new id.
TEST_F(Pickers, OnAPhoneAnotherKindReplacesTheShownPanelInItsPlace) {
    load(DeviceIdiom::Phone, true);
    map_->setTopBorderHeight(44.0f);
    const struct Step {
        bool webcam;
        const char* kind;
    } orders[][2] = {{{false, app::kMaxiPicker}, {true, app::kWebCamMaxiPicker}},
                     {{true, app::kWebCamMaxiPicker}, {false, app::kMaxiPicker}}};
    for (const auto& order : orders) {
        QPointer<FakePanel> first;
        for (const Step& step : order) {
            if (step.webcam)
                pickers().showMaxiPickerForPOITitle(QString(""), 10, 20, 1234, true);
            else
                pickers().showMaxiPickerForPOITitle(std::nullopt, -30, 10, 0);
            FakePanel* p = panel();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->kind, step.kind);
            EXPECT_EQ(p->webCamId(), step.webcam ? 1234u : 0u);
            frame();
            ASSERT_FALSE(p->data.empty());
            EXPECT_EQ(std::holds_alternative<app::WebCamPreview>(p->data.back()), step.webcam);
            if (!first) {
                endSlide();
                EXPECT_EQ(p->pos(), QPoint(150, 44));
                first = p;
                continue;
            }
            // In the old one's place at once, and the old one goes.
            EXPECT_NE(p, first.data());
            EXPECT_EQ(p->pos(), QPoint(150, 44));
            deleteLaterNow();
            EXPECT_TRUE(first.isNull());
            endSlide();
            EXPECT_EQ(p->pos(), QPoint(150, 44));
        }
        pickers().dismissMaxiPickerAnimated(true);
        endSlide();
        ASSERT_EQ(panel(), nullptr);
    }
    // The same kind again keeps the shown panel.
    pickers().showMaxiPickerForPOITitle(std::nullopt, -30, 10, 0);
    FakePanel* p = panel();
    pickers().showMaxiPickerForPOITitle(QString("Wien"), 16.4, 48.2, 42);
    EXPECT_EQ(panel(), p);
}

// Opened again while it slides out, the panel slides back in and stays.
TEST_F(Pickers, OnAPhoneOpeningDuringTheSlideOutKeepsThePanel) {
    load(DeviceIdiom::Phone);
    pickers().showMaxiPickerForPOITitle(QString("Wien"), 16.4, 48.2, 42);
    endSlide();
    QPointer<FakePanel> p = panel();
    ASSERT_NE(p, nullptr);
    pickers().dismissMaxiPickerAnimated(true);
    pickers().showMaxiPickerForPOITitle(QString("Bern"), 7.4, 46.9, 7);
    endSlide();
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel(), p.data());
    EXPECT_EQ(p->pos(), QPoint(150, 0));
    EXPECT_EQ(p->location->name().value_or(""), "Bern");
}

// While the panel shows on a phone, zooming and panning move it to the view's centre.
TEST_F(Pickers, OnAPhoneThePanelFollowsTheViewCentre) {
    load(DeviceIdiom::Phone);
    pickers().showMaxiPickerForPOITitle(QString("Wien"), 16.4, 48.2, 42);
    pickers().setMaxiPickerCoord({5, 6});
    EXPECT_FLOAT_EQ(panel()->coord().longitude, 5);
    EXPECT_EQ(panel()->location, nullptr);
    EXPECT_FALSE(panel()->data.empty());
}

}  // namespace
