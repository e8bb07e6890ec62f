// The point weather panel on a phone, over the live globe of the stand-in with the webcam layer
// and the temperature layer on: a tap on a webcam's pin while a point's panel shows, and a long
// press while a webcam's panel shows, each bring the panel of the kind asked for, which shows
// what that kind shows (the webcam's picture and title; the point's symbol, temperature and
// wind), never the other kind's data in the old panel.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/delegate/AppWiring.h"
#include "app/globe/GlobeView.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "engine/POI.h"
#include "engine/POIRenderer.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "screens/windarrow/HVWindpfeil.h"
#include "streaming/webcams/WebCam.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/LiveRoot.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"

namespace {

using app::NubiglobeViewController;
using screens::MaxiPickerViewController;

class PhonePanelKinds : public ::testing::Test,
                        public ::testing::WithParamInterface<bool /*webcam first*/> {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        defaults_->setBool(false, "isLightingEnabled");
        storyboard_.setTraits(&traits_);
        screens::registerScreens(storyboard_);
        standin_ = std::make_unique<testsupport::StandinProcess>();
        windowtest::useStandinSettings(*standin_);
        root_ = std::make_unique<NubiglobeViewController>(
            windowtest::liveRootEnvironment(*defaults_, storyboard_, traits_));
        root_->resize(450, 900);
        QObject::connect(root_->mapView(), &app::GlobeView::engineCreated,
                         [this] { map().layerSwitches().setTemperatureEnabled(true, 0); });
        root_->show();
    }
    void TearDown() override {
        root_.reset();
        windowtest::forgetStandinSettings();
    }

    app::MapViewController& map() const { return root_->mapViewController(); }
    app::GlobeView* view() const { return root_->mapView(); }
    MaxiPickerViewController* panel() const {
        return dynamic_cast<MaxiPickerViewController*>(map().pickers().maxiPickerView());
    }
    bool drawn(int frames) {
        const int64_t from = view()->frameCount();
        return platform::runMainLoopUntil([&] { return view()->frameCount() >= from + frames; },
                                          30.0);
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view(), &event);
    }
    void click(QPointF at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    void longPress(QPointF at) {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        platform::runMainLoopFor(1.0);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // A pin in view, away from the panel at the top, that no other pin covers where it is
    // clicked (just above the webcam's place, on the pin's pointer): its webcam's id and that
    // point; 0 when none.
    std::pair<uint64_t, QPointF> pinToClick() {
        std::vector<std::pair<uint64_t, QPointF>> shown;
        for (const auto& pin : map().earthController()->poiRenderer()->pois()) {
            app::ViewPoint at;
            float z = 0;
            if (!map().isGeoCoordinateOnScreen({pin->longitude, pin->latitude}, &at, &z) ||
                z < 0.3f)
                continue;
            if (at.y < 450 || at.y > view()->height() - 150 || at.x < 70 ||
                at.x > view()->width() - 70)
                continue;
            shown.push_back({pin->lid(), QPointF(at.x, at.y - 8)});
        }
        for (const auto& [id, point] : shown) {
            bool covered = false;
            for (const auto& [other, tip] : shown)
                covered = covered || (other != id && std::abs(point.x() - tip.x()) < 60 &&
                                      point.y() > tip.y() - 135 && point.y() < tip.y() + 12);
            if (!covered) return {id, point};
        }
        return {0, {}};
    }
    void shot(const char* name) {
        ASSERT_TRUE(drawn(10));
        QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
        root_->grab().save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/%1.png").arg(name));
    }
    std::string log() const { return standin_->log(); }

    // The webcam `id`'s panel: its picture and title, the webcam button, no weather.
    void expectWebCamPanel(uint64_t id) {
        MaxiPickerViewController* p = panel();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->webCamId(), id);
        const QString title = QString::fromStdString(map().webCams().getWebCamForId(id)->title());
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return p->ttLabel()->text() == title && !p->symbol()->pixmap().isNull(); }, 20.0))
            << "the webcam panel shows \"" << p->ttLabel()->text().toStdString() << "\"";
        EXPECT_NE(p->findChild<QToolButton*>(QStringLiteral("webCamButton")), nullptr);
        EXPECT_EQ(p->windpfeil(), nullptr);
        EXPECT_EQ(p->ombreloButton(), nullptr);
    }
    // A point's panel: the point's symbol, temperature and wind, and no webcam.
    void expectPointPanel(app::GeoPoint place) {
        MaxiPickerViewController* p = panel();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->webCamId(), 0u);
        EXPECT_NEAR(p->coord().longitude, place.longitude, 1e-3);
        EXPECT_NEAR(p->coord().latitude, place.latitude, 1e-3);
        const QRegularExpression temperature(QStringLiteral("^-?[0-9]+°C$"));
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return temperature.match(p->ttLabel()->text()).hasMatch(); }, 10.0))
            << "the point panel shows \"" << p->ttLabel()->text().toStdString() << "\"";
        EXPECT_NE(p->shownSymbolCode(), 0u);
        ASSERT_NE(p->windpfeil(), nullptr);
        EXPECT_TRUE(p->windpfeil()->isVisible());
        ASSERT_NE(p->ombreloButton(), nullptr);
        EXPECT_TRUE(p->ombreloButton()->isVisible());
        // Nothing to open a webcam with: its button asked for the webcam 0.
        EXPECT_EQ(p->findChild<QToolButton*>(QStringLiteral("webCamButton")), nullptr);
    }

    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    app::DeviceTraits traits_{app::DeviceIdiom::Phone};
    app::Storyboard storyboard_;
    std::unique_ptr<testsupport::StandinProcess> standin_;
    std::unique_ptr<NubiglobeViewController> root_;
};

TEST_P(PhonePanelKinds, ThePanelTurnsIntoTheKindAskedFor) {
    const bool webcamFirst = GetParam();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return view()->showsWeather(); }, 30.0)) << log();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return map().layerSwitches().isWebCamLayerAvailable(); }, 20.0))
        << log();
    // Over Europe, where the sample set's webcams are, with their pins.
    map().startAnimationToViewRect(app::ViewRect{-5.0f, 58.0f, 30.0f, -20.0f});
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !map().camera().isViewRectAnimated(); }, 20.0));
    map().layerSwitches().setWebCamLayerEnabled(true);
    POIRenderer* pins = map().earthController()->poiRenderer();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return pins->pois().size() >= 4; }, 30.0))
        << pins->pois().size() << " pins; " << log();
    ASSERT_TRUE(drawn(45));  // the pins and the layer fade in

    const auto openWebCam = [&]() -> uint64_t {
        const auto [id, at] = pinToClick();
        EXPECT_NE(id, 0u) << "no pin to click";
        if (id == 0) return 0;
        click(at);
        platform::runMainLoopUntil([&] { return panel() && panel()->webCamId() != 0; }, 10.0);
        return id;
    };
    // A point on land in the upper middle of the view, clear of the pins below.
    const QPointF pressAt(view()->width() / 2.0, 330);
    const auto pressPoint = [&] {
        const app::GeoPoint place =
            map().geoCoordinateForViewLocation({float(pressAt.x()), float(pressAt.y())});
        longPress(pressAt);
        return place;
    };

    if (webcamFirst) {
        const uint64_t id = openWebCam();
        ASSERT_NE(id, 0u);
        expectWebCamPanel(id);
        shot("phone-webcam-panel");
        const app::GeoPoint place = pressPoint();
        ASSERT_LT(std::fabs(place.longitude), 360.0f) << "the press misses the globe";
        expectPointPanel(place);
        shot("phone-webcam-then-point");
    } else {
        const app::GeoPoint place = pressPoint();
        ASSERT_LT(std::fabs(place.longitude), 360.0f) << "the press misses the globe";
        expectPointPanel(place);
        shot("phone-point-panel");
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return !map().camera().isViewRectAnimated(); }, 20.0));
        ASSERT_TRUE(drawn(10));
        const uint64_t id = openWebCam();
        ASSERT_NE(id, 0u);
        expectWebCamPanel(id);
        shot("phone-point-then-webcam");
    }
    // The one panel, under the top bar.
    ASSERT_TRUE(drawn(15));  // the slide ends
    EXPECT_EQ(root_->findChildren<MaxiPickerViewController*>().size(), 1);
    EXPECT_EQ(panel()->y(), std::lround(map().topBorderHeight()));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, PhonePanelKinds, ::testing::Bool(), [](const auto& info) {
    return info.param ? "WebcamThenPoint" : "PointThenWebcam";
});

}  // namespace
