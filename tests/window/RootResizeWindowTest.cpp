// The root screen in a window that the window system resizes right after it shows, as a tiling
// window manager does at every start: the bars, both strips with their panels, the phone's date
// line and the tablet's webcam button are laid out for the new size, also when the resize comes
// while the strips still slide in from the first layout.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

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
    // Seconds from the window's first showing, which starts the strips' first slide, to the
    // resize.
    double after;
};

// The first slide lasts ten times the app's in these tests: the resize of every case comes while
// it runs, also when a busy machine is slow to show the window or to run the window manager's
// tool.
constexpr int kSlideMs = 10 * app::RootAnimator::kDurationMs;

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

// Tells in `out` of `what`, at `is` where it should be at `should`.
void compare(std::ostringstream& out, const char* what, const QRect& is, const QRect& should) {
    if (is != should) out << what << " at " << describe(is) << ", not " << describe(should) << "; ";
}

// Calls `heard` with the new size at each resize of the object it filters, before the object
// itself and the filters installed before this one (the root's traits watcher) hear of it.
class ResizeFilter : public QObject {
public:
    explicit ResizeFilter(std::function<void(QSize)> heard) : heard_(std::move(heard)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) heard_(static_cast<QResizeEvent*>(event)->size());
        return false;
    }

private:
    std::function<void(QSize)> heard_;
};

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
            compare(out, what, is, should);
        };
        const QRect top = root.topBar()->geometry(), bottom = root.bottomBar()->geometry();
        check("top bar", top, QRect(0, 0, w, NubiglobeViewController::kTopBarHeight));
        check("bottom bar", bottom, QRect(0, h - bottom.height(), w, bottom.height()));
        check("globe", root.mapView()->geometry(), root.rect());
        if (QWidget* connection = root.connectionScreenViewController())
            check("connection screen", connection->geometry(), root.rect());

        const QRect scene = root.sceneContainerView()->geometry();
        const QRect layer = root.layerContainerView()->geometry();
        const auto [sceneFrame, layerFrame] = containerFrames(top, bottom);
        check("scene container", scene, sceneFrame);
        check("layer container", layer, layerFrame);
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
    // Where the scene and the layer container belong between the bars `top` and `bottom` at the
    // root's size.
    std::pair<QRect, QRect> containerFrames(const QRect& top, const QRect& bottom) const {
        const int w = root_->width(), h = root_->height();
        const bool tablet = GetParam().idiom == app::DeviceIdiom::Tablet;
        const int strip = tablet ? 120 : 60, column = tablet ? 140 : 60;
        const int below = top.bottom() + 1, between = bottom.top() - below;
        if (w > h)
            return {QRect(0, below, column, between), QRect(w - column, below, column, between)};
        return {QRect(0, below, w, strip), QRect(0, bottom.top() - strip, w, strip)};
    }
    // Where the containers' slides end (where they lie when they do not slide) elsewhere than
    // the root's size puts them; empty when they end in place.
    std::string slidesEndMisplaced() const {
        const app::RootAnimator& animator = root_->animator();
        const auto end = [&animator](const QWidget* item) {
            return animator.finalValue(item, "geometry").toRect();
        };
        const auto [sceneFrame, layerFrame] =
            containerFrames(end(root_->topBar()), end(root_->bottomBar()));
        std::ostringstream out;
        compare(out, "scene container's slide ending", end(root_->sceneContainerView()),
                sceneFrame);
        compare(out, "layer container's slide ending", end(root_->layerContainerView()),
                layerFrame);
        return out.str();
    }
    // Both strips' containers slide.
    bool containersSliding() const {
        const app::RootAnimator& animator = root_->animator();
        return animator.isAnimating(root_->sceneContainerView(), "geometry") &&
               animator.isAnimating(root_->layerContainerView(), "geometry");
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
    root_->animator().setDuration(kSlideMs);
    QElapsedTimer shown;
    shown.start();
    root_->show();
    ASSERT_TRUE(containersSliding()) << "the first layout slides the strips in";
    ASSERT_TRUE(platform::runMainLoopUntil(
        [&] { return root_->windowHandle() && root_->windowHandle()->isExposed(); }, 10.0));
    // The moment of the resize is the case itself: early in the strips' first slide, or well into
    // it.
    platform::runMainLoopUntil([&] { return shown.elapsed() >= c.after * 1000; }, c.after + 1);
    // Whether the strips still slid when the resize reached the root; else the case would not
    // be one of a resize during the slide.
    std::optional<bool> slidingAtResize;
    ResizeFilter filter([&](QSize size) {
        if (size == c.to && !slidingAtResize) slidingAtResize = containersSliding();
    });
    root_->installEventFilter(&filter);
    // Through the X server, as the window manager resizes it.
    ASSERT_TRUE(
        windowtest::xdotool({"windowsize", QString::number(root_->winId()),
                             QString::number(c.to.width()), QString::number(c.to.height())}));
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return root_->size() == c.to; }, 10.0))
        << root_->width() << "x" << root_->height();
    root_->removeEventFilter(&filter);
    ASSERT_TRUE(slidingAtResize.value_or(false))
        << "the strips' first slide was over when the resize came, " << shown.elapsed()
        << " ms after the showing";
    // The slides go on to where the new size puts their ends, seen at once: a later layout of
    // the bars (their contents change) would place strips that slide no more.
    EXPECT_EQ(slidesEndMisplaced(), "");

    // Once the slides are over, everything lies where the new size puts it, and stays there
    // while the globe draws on.
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return !sliding() && misplaced().empty(); },
                                           10.0 + kSlideMs / 1000.0))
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
