// The webcam layer of the app window against the stand-in's webcam directory: the layer panel
// offers it once the directory answers, a click on its item shows the webcams' pins on the
// globe at their places, and a click on a pin opens the webcam's panel with its picture. A
// directory that fails or hangs offers no layer and changes nothing else.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/delegate/AppWiring.h"
#include "app/globe/GlobeView.h"
#include "app/root/LayerViewControllerDelegate.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "engine/POI.h"
#include "engine/POIRenderer.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/layers/LayerViewController.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "streaming/webcams/WebCam.h"
#include "streaming/webcams/WebCamsTravel.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/LiveRoot.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"

namespace {

using app::NubiglobeViewController;
using streaming::WebCamsTravel;

// The pin's size at scale 1 for the sample set's 128 by 96 thumbnails: a circle of 96 in a
// ring of 7 (110 wide), and a pointer of 20 below it.
constexpr int kPinWidth = 110, kPinHeight = 130;

class WebCamWindow : public ::testing::Test {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        // A still globe, the same at every hour.
        defaults_->setBool(false, "isLightingEnabled");
        storyboard_.setTraits(&traits_);
        screens::registerScreens(storyboard_);
    }
    void TearDown() override {
        root_.reset();
        windowtest::forgetStandinSettings();
    }

    // The root over the live globe, everything from the stand-in (started with `arguments`),
    // the webcam directory's settings read from the environment as the app reads them.
    void show(std::vector<std::string> arguments = {}) {
        standin_ = std::make_unique<testsupport::StandinProcess>(std::move(arguments));
        windowtest::useStandinSettings(*standin_);
        root_ = std::make_unique<NubiglobeViewController>(
            windowtest::liveRootEnvironment(*defaults_, storyboard_, traits_));
        root_->resize(1000, 700);
        root_->show();
    }
    app::MapViewController& map() const { return root_->mapViewController(); }
    app::GlobeView* view() const { return root_->mapView(); }
    screens::LayerViewController& panel() const {
        auto* panel = qobject_cast<screens::LayerViewController*>(root_->layerViewController());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    std::vector<int> offeredLayers() const {
        std::vector<int> types;
        for (const auto& item : panel().model().layers()) types.push_back(item.type);
        return types;
    }
    bool waitForWeather() {
        return platform::runMainLoopUntil([&] { return view()->showsWeather(); }, 30.0);
    }
    int directoryStatus() const {
        const WebCamsTravel* client = map().webCams().wct();
        return client ? client->getConnectionStatus() : -1;
    }
    // Waits for `count` more frames; the limit only guards against a hang, as a loaded machine
    // can draw a frame or two a second.
    bool drawFrames(int count) {
        const int64_t from = view()->frameCount();
        return platform::runMainLoopUntil([&] { return view()->frameCount() >= from + count; },
                                          180.0);
    }
    void click(QPointF at) {
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, view()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view(), &event);
        }
    }
    std::string log() const { return standin_ ? standin_->log() : std::string(); }

    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    app::DeviceTraits traits_{app::DeviceIdiom::Tablet};
    app::Storyboard storyboard_;
    std::unique_ptr<testsupport::StandinProcess> standin_;
    std::unique_ptr<NubiglobeViewController> root_;
};

// A pin on the globe, where the frame shows it.
struct ShownPin {
    uint64_t webcamId;
    QPointF tip;  // the webcam's place in view points
};

// Dark grey, as the pins' ring and pointer are drawn (white 0.1).
bool isPinGrey(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return std::max({r, g, b}) < 45 && std::max({r, g, b}) - std::min({r, g, b}) < 8;
}

TEST_F(WebCamWindow, TheLayerShowsPinsAtTheWebcamsAndAClickOpensTheWebcamsPanel) {
    show();
    ASSERT_TRUE(waitForWeather()) << log();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return panel().model().indexOfType(app::kLayerWebcams) >= 0; }, 20.0))
        << "the layer panel never offered the webcams; " << log();
    EXPECT_EQ(directoryStatus(), WebCamsTravel::Answered);
    EXPECT_TRUE(standin_->waitForLog("method=wct.map.get_webcams")) << log();
    EXPECT_TRUE(standin_->waitForLog("devid=window%20test")) << log();

    // Over Europe, then a click on the panel's webcam item.
    map().startAnimationToViewRect(app::ViewRect{-5.0f, 58.0f, 30.0f, -20.0f});
    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !map().camera().isViewRectAnimated(); }, 20.0));
    screens::LayerPanelModel& model = panel().model();
    const int webcams = model.indexOfType(app::kLayerWebcams);
    apptest::click(panel().collectionView()->cell(webcams));
    ASSERT_TRUE(map().layerSwitches().isWebCamLayerEnabled());
    EXPECT_TRUE(model.isSelected(webcams));

    // The webcams of the view come with their thumbnails, and the pins reach the globe.
    POIRenderer* pins = map().earthController()->poiRenderer();
    ASSERT_NE(pins, nullptr);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return pins->pois().size() >= 8; }, 30.0))
        << pins->pois().size() << " pins; " << log();
    EXPECT_TRUE(standin_->waitForLog("/webcams/images/thumbnail/")) << log();
    ASSERT_TRUE(drawFrames(60));  // the pins fade in over a second

    // Each pin stands on its webcam: the client knows it, and where no other pin lies over
    // it, the frame shows the pin's dark pointer just above the webcam's place.
    const QImage frame = view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const float scale = map().screenScale();
    std::vector<ShownPin> shown;
    for (const auto& pin : pins->pois()) {
        const std::shared_ptr<streaming::WebCam> webcam =
            map().webCams().getWebCamForId(pin->lid());
        ASSERT_NE(webcam, nullptr) << pin->lid();
        EXPECT_FLOAT_EQ(pin->longitude, float(webcam->longitude()));
        EXPECT_FLOAT_EQ(pin->latitude, float(webcam->latitude()));
        app::ViewPoint at;
        float z = 0;
        if (!map().isGeoCoordinateOnScreen({pin->longitude, pin->latitude}, &at, &z) || z < 0.2f)
            continue;
        if (at.y < kPinHeight || at.x < kPinWidth / 2 || at.x > view()->width() - kPinWidth / 2)
            continue;
        shown.push_back({pin->lid(), QPointF(at.x, at.y)});
    }
    const auto covered = [&](const ShownPin& pin, QPointF point) {
        for (const ShownPin& other : shown)
            if (other.webcamId != pin.webcamId &&
                std::abs(point.x() - other.tip.x()) <= kPinWidth / 2 + 2 &&
                point.y() >= other.tip.y() - kPinHeight - 2 && point.y() <= other.tip.y() + 2)
                return true;
        return false;
    };
    std::vector<ShownPin> alone;
    for (const ShownPin& pin : shown) {
        const QPointF pointer = pin.tip - QPointF(0, 8);
        if (covered(pin, pointer)) continue;
        alone.push_back(pin);
        const QPoint pixel((pointer * scale).toPoint());
        EXPECT_TRUE(isPinGrey(frame.pixel(pixel)))
            << "no pin at webcam " << pin.webcamId << " (" << pin.tip.x() << ", " << pin.tip.y()
            << "): " << std::hex << frame.pixel(pixel);
    }
    ASSERT_GE(alone.size(), 2u) << shown.size() << " pins on screen";
    QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR));
    frame.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/webcam-pins.png"));

    // A click on a pin's pointer opens the webcam's panel with its title and picture.
    const ShownPin target = alone.front();
    click(target.tip - QPointF(0, 8));
    auto* webcamPanel =
        dynamic_cast<screens::MaxiPickerViewController*>(map().pickers().maxiPickerView());
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            webcamPanel =
                dynamic_cast<screens::MaxiPickerViewController*>(map().pickers().maxiPickerView());
            return webcamPanel != nullptr;
        },
        10.0))
        << "no panel opened";
    EXPECT_EQ(webcamPanel->webCamId(), target.webcamId);
    const std::string title = map().webCams().getWebCamForId(target.webcamId)->title();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return webcamPanel->ttLabel()->text() == QString::fromStdString(title) &&
                   !webcamPanel->symbol()->pixmap().isNull();
        },
        20.0))
        << "the panel shows \"" << webcamPanel->ttLabel()->text().toStdString() << "\"";
    ASSERT_TRUE(drawFrames(10));
    root_->grab().save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/webcam-panel.png"));
}

class FailingWebCamDirectory : public WebCamWindow,
                               public ::testing::WithParamInterface<const char*> {};

// A directory that fails, or that does not answer at all, leaves the layer out of the panel,
// and the rest of the window as it is: the weather shows, the forecast layers are offered,
// every start's wind is on, and no connection issue is reported.
TEST_P(FailingWebCamDirectory, OffersNoWebcamsAndChangesNothingElse) {
    show({"--fault", std::string("/webcams/rest=") + GetParam()});
    ASSERT_TRUE(waitForWeather()) << log();
    const bool hangs = std::string(GetParam()).rfind("slow", 0) == 0;
    if (hangs) {
        // Still waiting, or past the request's deadline on a slow machine: never answered.
        const int status = directoryStatus();
        EXPECT_TRUE(status == WebCamsTravel::Connecting || status == WebCamsTravel::Failed)
            << status;
    } else {
        ASSERT_TRUE(platform::runMainLoopUntil(
            [&] { return directoryStatus() == WebCamsTravel::Failed; }, 20.0))
            << log();
    }
    ASSERT_TRUE(drawFrames(30));
    EXPECT_FALSE(map().layerSwitches().isWebCamLayerAvailable());
    EXPECT_EQ(
        offeredLayers(),
        (std::vector<int>{app::kLayerTemperature, app::kLayerPrecipitation, app::kLayerClouds,
                          app::kLayerWind, app::kLayerTropicalCyclones, app::kLayerPressure}));
    EXPECT_TRUE(map().layerSwitches().isWindEnabled());
    EXPECT_TRUE(panel().model().isSelected(panel().model().indexOfType(app::kLayerWind)));
    EXPECT_TRUE(view()->showsWeather());
    EXPECT_TRUE(root_->connectionIssueButton()->isHidden());
    EXPECT_EQ(map().earthController()->poiRenderer()->pois().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingWebCamDirectory, ::testing::Values("500", "slow:60"),
                         [](const auto& info) {
                             return std::string(info.param) == "500" ? "ServerError" : "Hanging";
                         });

}  // namespace
