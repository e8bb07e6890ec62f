// The layer panel's weather line over the live globe of the stand-in, in a tablet's window and
// on a phone: temperature answered slowly says it loads, and never that it is missing, until it
// is drawn; temperature answered with errors says it is missing, and not that it loads.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <ostream>
#include <string>

#include "app/globe/GlobeView.h"
#include "app/root/LayerViewControllerDelegate.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "screens/layers/LayerPanelModel.h"
#include "screens/layers/LayerViewController.h"
#include "tests/support/StandinProcess.h"
#include "tests/window/LiveRoot.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"

namespace {

using app::NubiglobeViewController;

// One window the suite runs in: the idiom goes to the device traits, the size to the root's
// window, and the name becomes the test's suffix.
struct Layout {
    const char* name;
    app::DeviceIdiom idiom;
    QSize window;
    // googletest finds this by argument-dependent lookup and prints the name in its output;
    // without it, it would dump the struct's raw bytes.
    friend void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }
};

class LayerPanelWeather : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        defaults_->setBool(false, "isLightingEnabled");
        traits_ = std::make_unique<app::DeviceTraits>(GetParam().idiom);
        storyboard_.setTraits(traits_.get());
        screens::registerScreens(storyboard_);
    }
    void TearDown() override {
        root_.reset();
        // The settings are environment variables of the whole process and would otherwise carry
        // over into the next test.
        windowtest::forgetStandinSettings();
    }

    // The root over the stand-in's globe, its first weather (the start's wind) drawn.
    void start(std::vector<std::string> standinArguments = {}) {
        standin_ = std::make_unique<testsupport::StandinProcess>(std::move(standinArguments));
        windowtest::useStandinSettings(*standin_);
        root_ = std::make_unique<NubiglobeViewController>(
            windowtest::liveRootEnvironment(*defaults_, storyboard_, *traits_));
        // Sized before it is shown, so the first layout already has the parameter's window.
        root_->resize(GetParam().window);
        root_->show();
        ASSERT_TRUE(
            platform::runMainLoopUntil([&] { return root_->mapView()->showsWeather(); }, 60.0))
            << standin_->log();
    }
    screens::LayerViewController& panel() const {
        auto* panel = qobject_cast<screens::LayerViewController*>(root_->layerViewController());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    // A tap on the temperature item, as the strip forwards it.
    void tapTemperature() {
        screens::LayerPanelModel& model = panel().model();
        // The item's place in the strip is looked up, and a negative index stops here before it
        // reaches tapItem.
        const int index = model.indexOfType(app::kLayerTemperature);
        ASSERT_GE(index, 0);
        model.tapItem(index);
        ASSERT_TRUE(root_->mapViewController().layerSwitches().isTemperatureEnabled());
    }
    // A hidden label counts as no line, even if it still holds its last text.
    QString line() const {
        const QLabel* label = panel().weatherLineLabel();
        return label->isHidden() ? QString() : label->text();
    }
    bool lineSaysMissing() const {
        return line().contains(QString::fromUtf8(screens::kMissingWeatherText));
    }
    bool lineSaysLoading() const {
        return line().contains(QString::fromUtf8(screens::kLoadingWeatherText));
    }

    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<app::DeviceTraits> traits_;
    app::Storyboard storyboard_;
    std::unique_ptr<testsupport::StandinProcess> standin_;
    std::unique_ptr<NubiglobeViewController> root_;
};

// The deadlines below only guard against a hang: each wait ends on what the panel shows.
TEST_P(LayerPanelWeather, ASlowAnswerSaysLoadingAndNeverMissing) {
    // Set at launch, so the very first temperature request is already slowed.
    start({"--fault", "/grib/t/=slow:6"});
    bool saidMissing = false;
    // Remembers a "missing" seen at any check, even if the line changes afterwards, and answers
    // false from then on.
    const auto watch = [&] {
        saidMissing = saidMissing || lineSaysMissing();
        return !saidMissing;
    };
    tapTemperature();
    // Ends on either text, so a wrong "missing" fails at once instead of running into the
    // deadline.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return !watch() || lineSaysLoading(); }, 60.0))
        << standin_->log();
    EXPECT_FALSE(saidMissing);
    EXPECT_EQ(line(), QString::fromUtf8(screens::kLoadingWeatherText));
    EXPECT_EQ(root_->mapViewController().weatherDataState(), WeatherDataState::Loading);
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] {
            return !watch() ||
                   root_->mapViewController().weatherDataState() == WeatherDataState::Available;
        },
        120.0))
        << standin_->log();
    EXPECT_FALSE(saidMissing) << standin_->log();
    // The state and the label are read separately, so the line gets a short wait of its own to
    // clear after the data is available.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return line().isEmpty(); }, 10.0));
    EXPECT_NE(standin_->log().find("GET /grib/t/"), std::string::npos);
}

TEST_P(LayerPanelWeather, ErrorAnswersSayMissingAndNotLoading) {
    start();
    // The fault is set once the first weather is drawn and confirmed before the tap, so it meets
    // the temperature requests that the tap causes.
    ASSERT_EQ(standin_->setFault("/grib/t/", "500"), 200);
    tapTemperature();
    // The line may say it loads before the errors arrive; only once it says missing must the
    // loading text be gone.
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return lineSaysMissing(); }, 60.0))
        << standin_->log();
    EXPECT_FALSE(lineSaysLoading());
    EXPECT_EQ(root_->mapViewController().weatherDataState(), WeatherDataState::Missing);
    // The spaces make 500 match as a word of its own, not as digits inside a longer number such as
    // 15002.
    EXPECT_NE(standin_->log().find(" 500 "), std::string::npos);
    // The line covers no item of the strip.
    const QRect shown = panel().weatherLineFrame();
    const QRect item = panel().rectForLayerItem(app::kLayerTemperature);
    EXPECT_FALSE(shown.intersects(panel().collectionView()->geometry()));
    EXPECT_FALSE(shown.intersects(item));
}

// Two layouts times two tests give four runs, with names ending in /Tablet or /Phone; a new layout
// needs a unique name of letters and digits.
INSTANTIATE_TEST_SUITE_P(Layouts, LayerPanelWeather,
                         ::testing::Values(Layout{"Tablet", app::DeviceIdiom::Tablet, {1280, 800}},
                                           Layout{"Phone", app::DeviceIdiom::Phone, {450, 900}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
