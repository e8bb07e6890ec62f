// The root screen's share action over a fake engine: the insets the bars give the globe go to 0
// for the two frames the picture waits for and come back after it, also when the globe never
// draws the picture; while mirrored the second screen's globe is the one pictured.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QToolButton>

#include "app/globe/MapViewController.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/RootAnimator.h"
#include "app/root/SettingsBar.h"
#include "app/root/Storyboard.h"
#include "app/share/ShareSink.h"
#include "app/traits/DeviceTraits.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeRootGlobe.h"
#include "tests/app/MirroringFakes.h"
#include "tests/support/FakeGlobeEngine.h"

namespace {

using app::MapViewController;
using app::NubiglobeViewController;
using testsupport::FakeGlobeEngine;

// A share sink that records what it is handed; its sheet shows until dismissed.
class RecordingSink : public app::ShareSink {
public:
    struct Share {
        QString text;
        QImage image;
        QRect anchor;
        int arrows = 0;
    };
    void share(const QString& text, const QImage& image, QRect anchor, int arrows) override {
        shares.push_back({text, image, anchor, arrows});
        showing = true;
    }
    bool isShowing() const override { return showing; }
    void dismiss() override {
        showing = false;
        ++dismissals;
    }
    std::vector<Share> shares;
    bool showing = false;
    int dismissals = 0;
};

struct Insets {
    float top, bottom;
    bool operator==(const Insets&) const = default;
};
void PrintTo(const Insets& i, std::ostream* os) { *os << "(" << i.top << ", " << i.bottom << ")"; }
Insets insetsOf(const MapViewController& map) {
    return {map.topBorderHeight(), map.bottomBorderHeight()};
}

// A tool bar whose share item lies at a known place.
class FakeToolBar : public app::ViewController, public app::SettingsBarPanel {
public:
    void setDelegate(app::SettingsBarViewControllerDelegate*) override {}
    void setMapViewController(MapViewController*) override {}
    void selectedDataChanged() override {}
    QRect rectForItem(int number) const override {
        return number == app::kToolItemShare ? QRect(4, 300, 40, 36) : QRect();
    }
};

class RootShare : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::widgetsApp();
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    }
    void makeRoot(double deadline = 60.0) {
        NubiglobeViewController::Environment environment;
        environment.defaults = defaults_.get();
        environment.traits = &traits_;
        environment.globe = &globe_;
        environment.screens = &screens_;
        environment.machine = QStringLiteral("iPad3,1");
        environment.makeMirrorDisplay = [this] {
            auto made = std::make_unique<apptest::FakeDisplay>(*defaults_, nullptr);
            display_ = made.get();
            return made;
        };
        environment.shareSink = &sink_;
        environment.grabGlobe = [this](MapViewController& globe) {
            grabbed_.push_back(&globe);
            // What the globe would show now: the insets it draws with, in the red channel.
            QImage frame(400, 300, QImage::Format_RGB32);
            frame.fill(QColor(int(globe.topBorderHeight()), 0, 0));
            frame.setDevicePixelRatio(1);
            return grabResult_ ? frame : QImage();
        };
        environment.shareDeadline = deadline;
        if (withToolBar_) {
            storyboard_.registerViewController(app::kSettingsBarViewController,
                                               [] { return std::make_unique<FakeToolBar>(); });
            environment.storyboard = &storyboard_;
        }
        root_ = std::make_unique<NubiglobeViewController>(std::move(environment));
        auto engine = std::make_unique<FakeGlobeEngine>();
        engine->date = 1796495400;  // 2026-12-05 18:30 UTC
        root_->mapViewController().viewDidLoad(std::move(engine));
        root_->animator().setDuration(0);  // slides end at once
        root_->resize(800, 600);
        root_->layoutBars();
    }
    MapViewController& map() { return root_->mapViewController(); }
    static void draw(MapViewController& globe, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            globe.update();
            globe.glkViewDrawInRect(0, 800, 600);
        }
    }
    // The posted work (the sheet opens after the frame) runs.
    static void settle() { platform::runMainLoopFor(0.01); }
    Insets bars() const {
        return {float(root_->topBar()->geometry().bottom() + 1),
                float(root_->height() - root_->bottomBar()->geometry().top())};
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
    app::DeviceTraits traits_{app::DeviceIdiom::Tablet};
    apptest::FakeRootGlobe globe_;
    apptest::FakeScreens screens_;
    apptest::FakeDisplay* display_ = nullptr;
    RecordingSink sink_;
    std::vector<MapViewController*> grabbed_;
    bool grabResult_ = true;
    bool withToolBar_ = false;
    app::Storyboard storyboard_;
    std::unique_ptr<NubiglobeViewController> root_;
};

// Two frames go by at 0 (bar events meanwhile change nothing), the third is the picture, drawn
// without insets; then the insets come back (the bars' heights as they are now) and the sink
// gets the short link, the picture and the button's frame.
TEST_F(RootShare, TheInsetsAreZeroForTwoFramesThenComeBackAndTheSinkGetsThePicture) {
    makeRoot();
    const Insets before = insetsOf(map());
    ASSERT_GT(before.top, 0.0f);
    ASSERT_GT(before.bottom, 0.0f);
    QToolButton button(root_.get());
    button.setGeometry(700, 8, 32, 30);
    root_->openShareMenuForSender(&button);
    EXPECT_EQ(insetsOf(map()), (Insets{0, 0}));
    for (int frame = 0; frame < NubiglobeViewController::kShareUpdateCount; ++frame) {
        draw(map());
        root_->resize(800, 640 + frame);  // the bars move: their events must not end the 0s
        root_->layoutBars();
        EXPECT_EQ(insetsOf(map()), (Insets{0, 0})) << frame;
        EXPECT_TRUE(grabbed_.empty());
    }
    draw(map());
    ASSERT_EQ(grabbed_.size(), 1u);
    EXPECT_EQ(grabbed_[0], &map());
    EXPECT_EQ(insetsOf(map()), bars());
    EXPECT_FALSE(root_->isSharePending());
    EXPECT_TRUE(sink_.shares.empty());  // not from inside the globe's draw
    settle();
    ASSERT_EQ(sink_.shares.size(), 1u);
    const RecordingSink::Share& share = sink_.shares[0];
    EXPECT_EQ(share.text.toStdString(), "https://nubi.example/share-nubiglobe #Nubiglobe");
    EXPECT_EQ(share.image.size(), QSize(400, 300));
    EXPECT_EQ(qRed(share.image.pixel(399, 150)), 0);  // taken while the insets were 0
    EXPECT_EQ(share.anchor, QRect(700, 8, 32, 30));
    draw(map(), 3);
    EXPECT_EQ(grabbed_.size(), 1u);
}

// A second press while the sheet shows only closes it; a press while the picture is taken
// does nothing (it would remember the held 0s as the insets).
TEST_F(RootShare, ASecondPressClosesTheSheetOrWaitsForThePicture) {
    makeRoot();
    const Insets before = insetsOf(map());
    root_->openShareMenuForSender(nullptr);
    root_->openShareMenuForSender(nullptr);
    draw(map(), 3);
    settle();
    EXPECT_EQ(insetsOf(map()), before);
    ASSERT_EQ(sink_.shares.size(), 1u);
    EXPECT_EQ(sink_.shares[0].anchor, QRect());

    root_->openShareMenuForSender(nullptr);
    EXPECT_EQ(sink_.dismissals, 1);
    EXPECT_FALSE(sink_.showing);
    EXPECT_FALSE(root_->isSharePending());
    EXPECT_EQ(insetsOf(map()), before);
    draw(map(), 3);
    settle();
    EXPECT_EQ(sink_.shares.size(), 1u);
}

// From the tool bar, which names no sender, the sheet points at the bar's share item.
TEST_F(RootShare, WithoutASenderTheSheetPointsAtTheToolBarsShareItem) {
    withToolBar_ = true;
    makeRoot();
    QWidget* bar = root_->settingsBarViewController();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisibleTo(root_.get()));
    root_->openShareMenuForSender(nullptr);
    draw(map(), 3);
    settle();
    ASSERT_EQ(sink_.shares.size(), 1u);
    EXPECT_EQ(sink_.shares[0].anchor,
              QRect(4, 300, 40, 36).translated(bar->mapTo(root_.get(), QPoint(0, 0))));
    // Right of the bar's column in a landscape window.
    EXPECT_EQ(sink_.shares[0].arrows, app::kPopoverArrowDirectionLeft);
}

// Full-screen mode entered or left while the picture is taken decides the insets that come
// back: none in full screen, the bars' out of it.
TEST_F(RootShare, FullScreenEnteredOrLeftDuringTheShareDecidesTheInsetsThatComeBack) {
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "enter" : "leave");
        sink_.showing = false;
        makeRoot();
        if (!enter) root_->btnFullscreenWasPressed();
        root_->openShareMenuForSender(nullptr);
        root_->btnFullscreenWasPressed();
        ASSERT_EQ(root_->isFullscreen(), enter);
        EXPECT_EQ(insetsOf(map()), (Insets{0, 0}));
        draw(map(), 3);
        EXPECT_FALSE(root_->isSharePending());
        EXPECT_EQ(insetsOf(map()), (enter ? Insets{0, 0} : bars()));
        if (!enter) {
            EXPECT_GT(bars().top, 0.0f);
        }
        root_.reset();
    }
}

// While mirrored, the second screen's globe is asked: its insets go to 0 and come back, its
// frames take the picture; the device's globe keeps its insets and its frames do nothing.
TEST_F(RootShare, WhileMirroredThePartnersGlobeIsPictured) {
    defaults_->setBool(true, "appleTV");
    screens_.list = {apptest::kDevice};
    makeRoot();
    root_->mirroring().setObservingScreens(true);  // as the shown root does (no GL here)
    screens_.attach(apptest::kTV);
    ASSERT_NE(display_, nullptr);
    MapViewController& partner = display_->controller;
    ASSERT_EQ(root_->mirroredMapViewController(), &partner);
    partner.setTopBorderHeight(5);
    partner.setBottomBorderHeight(7);
    const Insets device = insetsOf(map());

    root_->openShareMenuForSender(nullptr);
    EXPECT_EQ(insetsOf(partner), (Insets{0, 0}));
    EXPECT_EQ(insetsOf(map()), device);
    draw(map(), 3);
    EXPECT_TRUE(grabbed_.empty());
    draw(partner, 3);
    ASSERT_EQ(grabbed_.size(), 1u);
    EXPECT_EQ(grabbed_[0], &partner);
    EXPECT_EQ(insetsOf(partner), (Insets{5, 7}));
    EXPECT_EQ(insetsOf(map()), device);
    settle();
    EXPECT_EQ(sink_.shares.size(), 1u);
}

// The globe may never draw the picture: another request replaces the block, the partner's
// globe goes with its screen, the globe stops drawing (the deadline passes) or its frame
// cannot be read. The insets come back all the same, and nothing is shared later.
TEST_F(RootShare, AShareWhoseBlockNeverRunsStillRestoresTheInsets) {
    enum class Way { Replaced, PartnerGone, Deadline, NoFrame };
    for (Way way : {Way::Replaced, Way::PartnerGone, Way::Deadline, Way::NoFrame}) {
        SCOPED_TRACE(int(way));
        sink_.shares.clear();
        sink_.showing = false;
        grabbed_.clear();
        grabResult_ = way != Way::NoFrame;
        display_ = nullptr;
        const bool mirrored = way == Way::PartnerGone;
        defaults_->setBool(mirrored, "appleTV");
        screens_.list = {apptest::kDevice};
        makeRoot(way == Way::Deadline ? 0.05 : 60.0);
        if (mirrored) {
            root_->mirroring().setObservingScreens(true);
            screens_.attach(apptest::kTV);
            ASSERT_NE(display_, nullptr);
        }
        const Insets before = insetsOf(map());
        root_->openShareMenuForSender(nullptr);
        EXPECT_EQ(insetsOf(mirrored ? display_->controller : map()), (Insets{0, 0}));
        switch (way) {
            case Way::Replaced:
                map().performBlockAfterNextUpdateCount(5, [] {});
                break;
            case Way::PartnerGone:
                root_->appleTVEnabledChanged(false);
                ASSERT_EQ(root_->mirroredMapViewController(), nullptr);
                break;
            case Way::Deadline:
                break;  // no frame is drawn
            case Way::NoFrame:
                draw(map(), 3);
                break;
        }
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !root_->isSharePending(); }, 10.0));
        EXPECT_EQ(insetsOf(map()), before);
        draw(map(), 6);
        settle();
        EXPECT_TRUE(sink_.shares.empty());
        EXPECT_EQ(grabbed_.size(), way == Way::NoFrame ? 1u : 0u);
        // The next share works.
        grabResult_ = true;
        root_->openShareMenuForSender(nullptr);
        draw(map(), 3);
        settle();
        EXPECT_EQ(sink_.shares.size(), 1u);
        EXPECT_EQ(insetsOf(map()), before);
        root_.reset();
    }
}

}  // namespace
