// A phone's point panel lies under the top bar: its shadow falls on the globe below it and
// leaves the bar (the place's name and its second line) untouched.
#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/globe/GlobePanels.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/MapViewController.h"
#include "app/root/Storyboard.h"
#include "app/slider/HVSlider.h"
#include "app/traits/DeviceTraits.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

// A panel of the phone's size whose close button is as tall as the real one's.
class ShadowedPanel : public app::ViewController, public app::GlobePointPanel {
public:
    app::GeoPoint coord() const override { return coordinate; }
    void setCoord(app::GeoPoint c) override { coordinate = c; }
    uint64_t webCamId() const override { return 0; }
    void setWebCamId(uint64_t) override {}
    void setLocation(std::shared_ptr<const model::LocationResult>) override {}
    void setScreenCoordinate(app::ViewPoint) override {}
    void setData(const app::MaxiPickerData&) override {}
    void setMaxiPickerPopover(app::PopoverHost*) override {}
    void setGlobeView(QWidget*) override {}
    int closeButtonHeight() const override { return 30; }
    QSize preferredContentSize() const override { return {300, 180}; }
    app::GeoPoint coordinate{};
};

TEST(PhonePanelShadow, TheShadowOfThePhonesPanelStaysOffTheTopBar) {
    // Qt needs a QApplication before the first QWidget is constructed, so this comes ahead of all
    // the widgets below.
    QApplication& application = apptest::widgetsApp();
    (void)application;
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.plist").toStdString());
    app::DeviceTraits traits(app::DeviceIdiom::Phone);
    app::Storyboard storyboard;
    storyboard.registerViewController(QString::fromLatin1(app::kMaxiPicker),
                                      [] { return std::make_unique<ShadowedPanel>(); });
    // Owns the globe view, button and slider as their parent. Being declared before the map, it is
    // destroyed after it, so the raw pointers given to the map outlive it.
    QWidget root;
    root.resize(450, 900);
    auto* globeView = new QWidget(&root);
    // The globe starts at y = 44, the same height as the bar set below; change both together.
    globeView->setGeometry(0, 44, 450, 760);
    auto* playPause = new QToolButton(&root);
    auto* slider = new app::HVSlider(&root);
    app::MapViewController map(defaults);
    map.viewDidLoad(std::make_unique<testsupport::FakeGlobeEngine>());
    map.setTimeSlider(slider);
    app::GlobePickers::Environment environment;
    environment.storyboard = &storyboard;
    environment.traits = &traits;
    environment.rootView = &root;
    environment.globeView = globeView;
    environment.playPauseButton = playPause;
    map.pickers().setEnvironment(environment);
    const int bar = 44;
    map.setTopBorderHeight(float(bar));

    map.pickers().showMaxiPickerForPOITitle(QString("Berlin"), 13.4, 52.5, 0);
    QWidget* panel = map.pickers().maxiPickerView();
    ASSERT_NE(panel, nullptr);
    // Jumps a running slide to its last frame, so the position checked next is the resting one and
    // no event loop has to run.
    if (QPropertyAnimation* slide = map.pickers().maxiPickerSlide())
        slide->setCurrentTime(slide->duration());
    ASSERT_EQ(panel->y(), bar) << "the panel lies under the bar";
    ASSERT_NE(panel->graphicsEffect(), nullptr) << "the panel keeps a shadow";
    // What the panel and its shadow cover, in the root's points.
    const QRectF drawn = panel->graphicsEffect()->boundingRectFor(QRectF(panel->rect()));
    // The effect's rectangle is relative to the panel, so adding y() brings it into the root. With
    // the panel at 44, a shadow reaching 6 points above it would give 38 and fail.
    EXPECT_GE(panel->y() + drawn.top(), bar) << "the shadow darkens the top bar's lower edge";
    // Without any shadow the rectangle's bottom would equal the panel's height, so the strict
    // comparison keeps a missing shadow from passing.
    EXPECT_GT(drawn.bottom(), panel->height()) << "the shadow falls below the panel";
    map.pickers().dismissMaxiPickerAnimated(false);
}

}  // namespace
