// The root screen in a window that the window system resizes right after it shows, as a tiling
// window manager does at every start: the bars, both strips with their panels, the phone's date
// line and the tablet's webcam button are laid out for the new size, also while the strips still
// slide in from the first layout.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <QWindow>
#include <memory>
#include <sstream>
#include <string>

#include "app/globe/GlobeView.h"
#include "app/presentation/ViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootAnimator.h"
#include "app/root/Storyboard.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "screens/ScreenRegistration.h"
#include "tests/window/LiveRoot.h"
#include "tests/window/TestFolders.h"
#include "tests/window/WindowApplication.h"
#include "tests/window/XdoTool.h"

namespace {

using app::NubiglobeViewController;

struct EarlyResizeCase {
    const char* name;
    app::DeviceIdiom idiom;
    QSize from, to;
    // Seconds from the window's first showing to the resize.
    double after;
};

// The display of the window tests is 1280x1024.
const EarlyResizeCase kEarlyResizeCases[] = {
    {"PhoneAt50ms", app::DeviceIdiom::Phone, {414, 736}, {700, 1000}, 0.05},
    {"PhoneAt300ms", app::DeviceIdiom::Phone, {414, 736}, {700, 1000}, 0.3},
    {"PhoneAt1s", app::DeviceIdiom::Phone, {414, 736}, {700, 1000}, 1.0},
    {"PhoneTurnedAt50ms", app::DeviceIdiom::Phone, {414, 736}, {1000, 700}, 0.05},
    {"TabletAt50ms", app::DeviceIdiom::Tablet, {1024, 768}, {1260, 1000}, 0.05},
    {"TabletAt300ms", app::DeviceIdiom::Tablet, {1024, 768}, {1260, 1000}, 0.3},
    {"TabletAt1s", app::DeviceIdiom::Tablet, {1024, 768}, {1260, 1000}, 1.0},
    {"TabletTurnedAt50ms", app::DeviceIdiom::Tablet, {1024, 768}, {760, 1000}, 0.05},
};

void PrintTo(const EarlyResizeCase& c, std::ostream* os) { *os << c.name; }

std::string describe(const QRect& r) {
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << "x" << r.height() << ")";
    return out.str();
}

class EarlyResizeWindow : public ::testing::TestWithParam<EarlyResizeCase> {
protected:
    void SetUp() override {
        windowtest::application();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
        traits_ = std::make_unique<app::DeviceTraits>(GetParam().idiom);
        storyboard_.setTraits(traits_.get());
        screens::registerScreens(storyboard_);
    }
    void TearDown() override { root_.reset(); }

    // What of the root lies elsewhere than the layout for its size puts it; empty when all is
    // in place. Written out from the rules of the screen rather than from the layout's own
    // functions: strips along the top and bottom bars in portrait, columns between the bars at
    // the left and right in landscape, the phone's date line on the layer strip (portrait) or
    // the bottom bar (landscape), the tablet's webcam button beside the scene strip.
    std::string misplaced() const {
        std::ostringstream out;
        const NubiglobeViewController& root = *root_;
        const int w = root.width(), h = root.height();
        const bool tablet = GetParam().idiom == app::DeviceIdiom::Tablet;
        const bool landscape = w > h;
        const auto check = [&out](const char* what, const QRect& is, const QRect& should) {
            if (is != should)
                out << what << " at " << describe(is) << ", not " << describe(should) << "; ";
        };
        const QRect top = root.topBar()->geometry(), bottom = root.bottomBar()->geometry();
        check("top bar", top, QRect(0, 0, w, NubiglobeViewController::kTopBarHeight));
        check("bottom bar", bottom, QRect(0, h - bottom.height(), w, bottom.height()));
        check("globe", root.mapView()->geometry(), root.rect());
        if (QWidget* connection = root.connectionScreenViewController())
            check("connection screen", connection->geometry(), root.rect());

        const int strip = tablet ? 120 : 60, column = tablet ? 140 : 60;
        const int below = top.bottom() + 1, between = bottom.top() - below;
        const QRect scene = root.sceneContainerView()->geometry();
        const QRect layer = root.layerContainerView()->geometry();
        if (landscape) {
            check("scene container", scene, QRect(0, below, column, between));
            check("layer container", layer, QRect(w - column, below, column, between));
        } else {
            check("scene container", scene, QRect(0, below, w, strip));
            check("layer container", layer, QRect(0, bottom.top() - strip, w, strip));
        }
        if (root.sceneContainerView()->isHidden()) out << "scene container hidden; ";
        if (root.layerContainerView()->isHidden()) out << "layer container hidden; ";
        if (root.btnShowSceneView()->isVisible()) out << "scene arrow shows; ";
        if (root.btnShowLayerView()->isVisible()) out << "layer arrow shows; ";

        // The panels fill their containers: the layer panel all of its own, the tool bar and
        // the scene panel one after the other along the scene strip.
        if (QWidget* panel = root.layerViewController())
            check("layer panel", panel->geometry(), QRect(QPoint(0, 0), layer.size()));
        QRect filled;
        for (QWidget* panel : {static_cast<QWidget*>(root.settingsBarViewController()),
                               static_cast<QWidget*>(root.sceneViewController())})
            if (panel && !panel->isHidden()) filled |= panel->geometry();
        check("scene container's panels", filled, QRect(QPoint(0, 0), scene.size()));

        if (tablet) {
            const QPoint corner = landscape ? QPoint(scene.width(), top.height())
                                            : QPoint(0, top.height() + scene.height());
            check("webcam button", root.webcamTravelButton()->geometry(),
                  QRect(corner, root.webcamTravelButton()->size()));
        } else {
            const QRect date = root.timestamp()->geometry();
            const int above = landscape ? bottom.top() : layer.top();
            if (date.bottom() != above - 1 || date.left() < 8 || date.right() > w - 9)
                out << "date line at " << describe(date) << ", not on y " << above << " across "
                    << w << "; ";
        }
        return out.str();
    }
    bool sliding() const {
        const app::RootAnimator& animator = root_->animator();
        for (const QWidget* item : {root_->sceneContainerView(), root_->layerContainerView(),
                                    static_cast<QWidget*>(root_->timestamp())})
            if (animator.isAnimating(item, "geometry")) return true;
        return false;
    }

    windowtest::TestFolders dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<app::DeviceTraits> traits_;
    app::Storyboard storyboard_;
    std::unique_ptr<NubiglobeViewController> root_;
};

TEST_P(EarlyResizeWindow, EveryStripPanelAndLineFollowsTheNewSize) {
    const EarlyResizeCase& c = GetParam();
    root_ = std::make_unique<NubiglobeViewController>(
        windowtest::rootEnvironment(*defaults_, storyboard_, *traits_));
    root_->resize(c.from);
    root_->show();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return root_->windowHandle() && root_->windowHandle()->isExposed(); }, 10.0));
    // The moment of the resize is the case itself: the strips' first slide is under way at the
    // first, over at the last.
    QElapsedTimer shown;
    shown.start();
    platform::runMainLoopUntil([&] { return shown.elapsed() >= c.after * 1000; }, c.after + 1);
    // Through the X server, as the window manager resizes it.
    ASSERT_TRUE(
        windowtest::xdotool({"windowsize", QString::number(root_->winId()),
                             QString::number(c.to.width()), QString::number(c.to.height())}));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->size() == c.to; }, 10.0))
        << root_->width() << "x" << root_->height();

    // Once the slides are over, everything lies where the new size puts it, and stays there
    // while the globe draws on.
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return !sliding() && misplaced().empty(); }, 10.0))
        << misplaced();
    const int64_t frames = root_->mapView()->frameCount();
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return root_->mapView()->frameCount() >= frames + 3; }, 30.0));
    EXPECT_EQ(misplaced(), "");
}

INSTANTIATE_TEST_SUITE_P(BothIdioms, EarlyResizeWindow, ::testing::ValuesIn(kEarlyResizeCases),
                         [](const ::testing::TestParamInfo<EarlyResizeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
