// The favourite labels on the live globe of the app window: a favourite added to the list is
// drawn at its place (a white dot and its name), a click on its name opens its point panel, a
// click where no label is drawn opens none, and the Favorites switch takes the labels away,
// and their clicks with them. The shared picture holds the labels and the location marker.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <memory>
#include <string>

#include "app/delegate/AppWiring.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/GlobeView.h"
#include "app/globe/HVCityLabelOverlay.h"
#include "app/globe/MapKeys.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/share/ShareSink.h"
#include "app/traits/DeviceTraits.h"
#include "engine/HVPOIRenderer.h"
#include "model/DataStore.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"

namespace {

using app::NubiglobeViewController;

QVariantMap favourite(const QString& name, double longitude, double latitude, qint64 uid) {
    return {{"name", name}, {"longitude", longitude}, {"latitude", latitude}, {"uid", uid}};
}

// The label's text: white (its black shadow lies a point lower right).
bool isLabelWhite(QRgb pixel) {
    return qRed(pixel) > 235 && qGreen(pixel) > 235 && qBlue(pixel) > 235;
}

// Keeps what the share action hands over.
class RecordingSink : public app::ShareSink {
public:
    void share(const QString&, const QImage& picture, QRect, int) override {
        image = picture;
        ++shares;
    }
    bool isShowing() const override { return false; }
    void dismiss() override {}
    QImage image;
    int shares = 0;
};

class FavouriteLabelsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        defaults_->setBool(false, "isLightingEnabled");  // a still globe
        storyboard_.setTraits(&traits_);
        screens::registerScreens(storyboard_);
        standin_ = std::make_unique<testsupport::StandinProcess>();
        qputenv("NUBI_MAP_SERVICE_URL", QByteArray::fromStdString(standin_->base()));
        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.storyboard = &storyboard_;
        environment.traits = &traits_;
        environment.center = &center_;
        environment.streamingFactory = app::makeStreamingService;
        environment.shareSink = &sink_;
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        // The favourites as the app's store hands them over, changes told by notification.
        app::GlobePickers::Places places;
        places.favorites = [this] { return favourites_; };
        places.center = &center_;
        map().pickers().setPlaces(std::move(places));
        root_->resize(1000, 700);
        root_->show();
    }
    void TearDown() override {
        root_.reset();
        qunsetenv("NUBI_MAP_SERVICE_URL");
    }

    app::MapViewController& map() const { return root_->mapViewController(); }
    app::GlobeView* view() const { return root_->mapView(); }
    bool drawFrames(int count) {
        const int64_t from = view()->frameCount();
        return platform::runMainLoopUntil([&] { return view()->frameCount() >= from + count; },
                                          30.0);
    }
    void click(QPointF at) {
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view(), &event);
        }
    }
    // The globe view as shown, the labels over it, at one pixel per point.
    QImage shot() const {
        return view()
            ->grab()
            .toImage()
            .convertToFormat(QImage::Format_RGB32)
            .scaled(view()->size());
    }
    // White text pixels in the box the label of a place at `at` takes (right of its dot).
    static int whiteInLabelBox(const QImage& image, QPointF at, const HVCityLabel& label) {
        int white = 0;
        for (int y = int(at.y() - label.frame.height / 2);
             y <= int(at.y() + label.frame.height / 2); ++y)
            for (int x = int(at.x() + 6); x <= int(at.x() + 6 + label.frame.width); ++x)
                if (image.valid(x, y)) white += isLabelWhite(image.pixel(x, y));
        return white;
    }
    // The location marker's blue pixels in the 8-point square round `at`, a point to spare.
    static int blueAround(const QImage& image, QPointF at) {
        int blue = 0;
        for (int y = int(at.y()) - 5; y <= int(at.y()) + 5; ++y)
            for (int x = int(at.x()) - 5; x <= int(at.x()) + 5; ++x) {
                if (!image.valid(x, y)) continue;
                const QRgb pixel = image.pixel(x, y);
                blue += qBlue(pixel) > 160 && qRed(pixel) < 90 && qGreen(pixel) < 90;
            }
        return blue;
    }
    QPointF placeOnScreen(double longitude, double latitude) const {
        app::ViewPoint at;
        float z = 0;
        EXPECT_TRUE(map().isGeoCoordinateOnScreen({float(longitude), float(latitude)}, &at, &z));
        EXPECT_GT(z, 0.2f);
        return {at.x, at.y};
    }
    // Over Europe, then Berlin is added to the favourites; its label, faded in, shows.
    void showBerlinOverEurope() {
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return view()->showsWeather(); }, 30.0))
            << standin_->log();
        map().startAnimationToViewRect(app::ViewRect{0.0f, 62.0f, 30.0f, -20.0f});
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return !map().camera().isViewRectAnimated(); }, 20.0));
        favourites_ = {favourite("Berlin", 13.41, 52.52, 2950159)};
        center_.postNotificationName(model::kHVFavoritesUpdated);
        HVPOIRenderer* labels = map().earthController()->uiPOIRenderer();
        ASSERT_EQ(labels->poisToDraw().size(), 1u);
        ASSERT_TRUE(drawFrames(60));  // the label fades in over a second
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] {
                return labels->poiLabels().size() == 1 && labels->poiLabels()[0]->alpha > 0.95f;
            },
            20.0));
    }
    std::optional<QString> shownPanelTitle() const {
        return map().pickers().maxiPickerView() ? map().pickers().currentPOITitle() : std::nullopt;
    }

    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    platform::NotificationCenter center_;
    QVariantList favourites_;
    app::DeviceTraits traits_{app::DeviceIdiom::Tablet};
    app::Storyboard storyboard_;
    std::unique_ptr<testsupport::StandinProcess> standin_;
    RecordingSink sink_;
    std::unique_ptr<NubiglobeViewController> root_;
};

TEST_F(FavouriteLabelsWindow, AnAddedFavouriteIsDrawnAtItsPlaceAndAClickOnItOpensItsPanel) {
    ASSERT_NO_FATAL_FAILURE(showBerlinOverEurope());
    HVPOIRenderer* labels = map().earthController()->uiPOIRenderer();
    const HVCityLabel& label = *labels->poiLabels()[0];
    EXPECT_EQ(label.name(), "Berlin");
    // Measured in the font it is drawn in: a name of six letters at 14 points.
    EXPECT_GT(label.frame.width, 30.0f);
    EXPECT_LT(label.frame.width, 70.0f);

    // The dot on Berlin, the name in white to its right.
    const QPointF berlin = placeOnScreen(13.41, 52.52);
    ASSERT_TRUE(drawFrames(3));
    const QImage shown = shot();
    QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
    shown.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/favourite-label.png"));
    EXPECT_TRUE(isLabelWhite(shown.pixel(berlin.toPoint())))
        << std::hex << shown.pixel(berlin.toPoint());
    const int white = whiteInLabelBox(shown, berlin, label);
    EXPECT_GT(white, 25);

    // A click beside the label, on the globe, opens nothing.
    click(berlin + QPointF(0, 60));
    ASSERT_TRUE(drawFrames(20));
    platform::runMainLoopFor(0.6);  // past a double click's wait
    EXPECT_EQ(shownPanelTitle(), std::nullopt);

    // A click on the name opens Berlin's point panel.
    click(berlin + QPointF(6 + label.frame.width / 2, 0));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return shownPanelTitle().has_value(); }, 10.0))
        << "no panel opened";
    EXPECT_EQ(shownPanelTitle(), QStringLiteral("Berlin"));
    map().pickers().dismissMaxiPickerAnimated(false);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !shownPanelTitle(); }, 10.0));

    // The Favorites switch off: the label goes, and a click where it last stood (the panel
    // may have moved the globe) opens nothing.
    defaults_->setBool(false, app::mapkeys::kIsFavouritesEnabled);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !labels->labelsShown(); }, 20.0));
    ASSERT_TRUE(drawFrames(5));
    const QPointF stood(label.frame.midX(), label.frame.midY());
    const QPointF berlinNow = placeOnScreen(13.41, 52.52);
    EXPECT_NEAR(stood.x(), berlinNow.x() + 6 + label.frame.width / 2, 1.5);
    EXPECT_NEAR(stood.y(), berlinNow.y(), 1.5);
    const QImage off = shot();
    off.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/favourite-label-off.png"));
    EXPECT_LT(whiteInLabelBox(off, berlinNow, label), white / 4);
    click(stood);
    ASSERT_TRUE(drawFrames(20));
    platform::runMainLoopFor(0.6);
    EXPECT_EQ(shownPanelTitle(), std::nullopt);
}

// The shared picture holds what the globe view shows: the favourite's label (its dot and its
// name) and the marker of the device's position, each at its place over the globe, as on
// screen.
TEST_F(FavouriteLabelsWindow, TheSharedPictureHoldsTheLabelsAndTheLocationMarkerOverTheGlobe) {
    ASSERT_NO_FATAL_FAILURE(showBerlinOverEurope());
    const HVCityLabel& label = *map().earthController()->uiPOIRenderer()->poiLabels()[0];
    const QPointF berlin = placeOnScreen(13.41, 52.52);
    // The device in Paris: its marker, a view of its own over the globe's frame.
    map().pickers().updateMyLocationIndicator(app::GeoPoint{2.35f, 48.86f});
    ASSERT_TRUE(drawFrames(3));
    ASSERT_TRUE(map().pickers().myLocationLayer() &&
                map().pickers().myLocationLayer()->isVisible());
    const QPointF paris = placeOnScreen(2.35, 48.86);
    const QImage screen = shot();
    const int onScreen = whiteInLabelBox(screen, berlin, label);
    ASSERT_GT(onScreen, 25);
    const int markerOnScreen = blueAround(screen, paris);
    ASSERT_GT(markerOnScreen, 20);
    // Nothing else blue is there without it.
    map().pickers().updateMyLocationIndicator(std::nullopt);
    ASSERT_TRUE(drawFrames(3));
    ASSERT_LT(blueAround(shot(), paris), markerOnScreen / 4);
    map().pickers().updateMyLocationIndicator(app::GeoPoint{2.35f, 48.86f});
    ASSERT_TRUE(drawFrames(3));

    root_->openShareMenuForSender(nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return sink_.shares == 1; }, 30.0));
    ASSERT_EQ(sink_.image.size(), view()->size() * view()->devicePixelRatio());
    const QImage shared = sink_.image.convertToFormat(QImage::Format_RGB32).scaled(view()->size());
    QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
    shared.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/favourite-label-shared.png"));
    EXPECT_TRUE(isLabelWhite(shared.pixel(berlin.toPoint())))
        << "the dot: " << std::hex << shared.pixel(berlin.toPoint());
    EXPECT_GT(whiteInLabelBox(shared, berlin, label), onScreen / 2) << "the name";
    EXPECT_GT(blueAround(shared, paris), markerOnScreen / 2) << "the location marker";
}

}  // namespace
