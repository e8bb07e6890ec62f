// The webcam's point panel as the globe shows it: on a phone at its own preferred size, on a
// tablet in a popover under a navigation bar, sized as the globe sizes it. The picture, the
// title (up to two lines) and the "Open Webcam" button lie one below the other, each whole,
// inside the panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <memory>

#include "app/globe/GlobePanels.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "platform/NotificationCenter.h"
#include "screens/pointpanel/MaxiPickerViewController.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

using screens::MaxiPickerViewController;

// The bool parameter picks the setting: false puts the panel straight into a plain root widget,
// true puts it into a navigation stack inside a popover. The defaults and the notification center
// are members because the panel's environment points to them, so they must outlive the widgets
// that the test body creates.
class WebCamPanelLayout : public ::testing::TestWithParam<bool> {
protected:
    MaxiPickerViewController::Environment environment() {
        MaxiPickerViewController::Environment e;
        e.defaults = defaults_.defaults.get();
        e.strings = screenstest::appStrings();
        e.center = &center_;
        return e;
    }

    QApplication& app_ = screenstest::widgetsApp();  // before the widgets
    screenstest::TempDefaults defaults_;
    platform::NotificationCenter center_;
};

TEST_P(WebCamPanelLayout, PictureTitleAndButtonLieOneBelowTheOther) {
    const bool tablet = GetParam();
    QWidget root;
    root.resize(1280, 800);
    // The owning pointer is moved away in either branch, into the stack or into phonePanel, so the
    // later steps go through the raw pointer.
    auto owned = std::make_unique<MaxiPickerViewController>(environment(),
                                                            MaxiPickerViewController::Kind::WebCam);
    MaxiPickerViewController* panel = owned.get();
    // Declared after root, so it is destroyed first and the panel leaves its parent by itself. In
    // the reverse order root would delete the panel as its child and this pointer would delete it
    // again.
    std::unique_ptr<MaxiPickerViewController> phonePanel;
    if (tablet) {
        auto* globe = new QWidget(&root);
        globe->setGeometry(0, 50, 1280, 700);
        auto* popover = new app::PopoverHost(&root);
        panel->setMaxiPickerPopover(popover);
        panel->setGlobeView(globe);
        const QSize content = panel->preferredContentSize();
        auto* stack = new app::NavigationStack;
        stack->setAutoFillBackground(false);
        stack->pushViewController(std::move(owned));
        popover->setContentViewController(stack);
        // The popover's content holds the navigation bar as well as the panel. Without the bar's
        // height added, the panel would get less than its preferred height.
        popover->setPopoverContentSize(content +
                                       QSize(0, stack->navigationBar()->sizeHint().height()));
        root.show();
        panel->setScreenCoordinate({640, 500});
        ASSERT_TRUE(popover->isPopoverVisible());
    } else {
        phonePanel = std::move(owned);
        panel->setParent(&root);
        panel->resize(panel->preferredContentSize());
        root.show();
    }
    panel->setWebCamId(77);
    // 400x225 and the expected 256x144 are both 16:9: a factor of 0.64 gives exactly that size,
    // with no distortion or margin.
    QImage preview(400, 225, QImage::Format_RGB32);
    preview.fill(Qt::darkCyan);
    panel->setData(app::WebCamPreview{
        "Lighthouse of the old harbour entrance at the northern breakwater, looking west", preview});
    // Qt posts layout requests as events, and handling one can post another, so the geometry is
    // read only after several passes.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    const QWidget* button = panel->findChild<QToolButton*>(QStringLiteral("webCamButton"));
    ASSERT_NE(button, nullptr);
    // geometry() is relative to each widget's parent, so these comparisons rely on the three being
    // direct children of the panel.
    const QRect picture = panel->symbol()->geometry();
    const QRect title = panel->ttLabel()->geometry();
    const QRect open = button->geometry();
    SCOPED_TRACE(::testing::Message() << "panel " << panel->width() << "x" << panel->height()
                                      << ", picture bottom " << picture.bottom() << ", title "
                                      << title.top() << ".." << title.bottom() << ", button "
                                      << open.top() << ".." << open.bottom());
    EXPECT_EQ(picture.size(), QSize(256, 144));
    // QRect::bottom() is top + height - 1. A picture at y 0 with height 144 has its bottom at 143,
    // so the title may start at 144 and strict less-than means no shared pixel row.
    EXPECT_LT(picture.bottom(), title.top());
    EXPECT_LT(title.bottom(), open.top());
    EXPECT_LE(open.bottom(), panel->height());
    EXPECT_TRUE(panel->rect().contains(picture));
    // The title's two lines fit its label.
    const QFontMetrics metrics(panel->ttLabel()->font());
    EXPECT_GE(title.height(), 2 * metrics.lineSpacing());
    EXPECT_GE(open.height(), button->sizeHint().height());
}

// The lambda turns the parameter into the test name's suffix, so a single setting can be run by
// filtering for Phone or Tablet.
INSTANTIATE_TEST_SUITE_P(Idioms, WebCamPanelLayout, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tablet" : "Phone"; });

}  // namespace
