#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverGeometry.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/traits/DeviceTraits.h"
#include "tests/app/AppTestSupport.h"

namespace {

using app::DeviceIdiom;
using app::DeviceTraits;
using app::PopoverGeometry;
using app::Presenter;
using app::ViewController;

std::unique_ptr<ViewController> screen(const QString& identifier, QSize size = {200, 120}) {
    auto controller = std::make_unique<ViewController>();
    controller->setIdentifier(identifier);
    controller->setMinimumSize(size);
    return controller;
}

void deletePostedNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void press(QWidget* widget, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A press and its release, and what the loop runs right after them.
void click(QWidget* widget, QPoint at) {
    press(widget, at);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// A host view (the root) of 1024 by 768 with a button in a bar at its top.
class Presenting : public ::testing::Test {
protected:
    // The application before the host widget.
    Presenting() : app_(apptest::widgetsApp()) {}
    void SetUp() override {
        host_.resize(1024, 768);
        bar_ = new QWidget(&host_);
        bar_->setGeometry(0, 0, 1024, 44);
        button_ = new QToolButton(bar_);
        button_->setGeometry(900, 4, 36, 36);
        other_ = new QWidget(&host_);
        other_->setGeometry(0, 600, 1024, 100);
        host_.show();
    }
    void TearDown() override { deletePostedNow(); }
    QRect buttonRect() const { return QRect(button_->mapTo(&host_, QPoint()), button_->size()); }

    QApplication& app_;
    QWidget host_;
    QWidget* bar_ = nullptr;
    QToolButton* button_ = nullptr;
    QWidget* other_ = nullptr;
};

TEST_F(Presenting, TheSameRequestIsAPopoverOnATabletAndAModalStackOnAPhone) {
    DeviceTraits tablet(DeviceIdiom::Tablet), phone(DeviceIdiom::Phone);
    {
        Presenter presenter(&host_, tablet);
        QPointer<ViewController> shown = screen("favoritesViewController").release();
        ASSERT_TRUE(presenter.present(std::unique_ptr<ViewController>(shown), buttonRect(),
                                      app::kPopoverArrowDirectionUp));
        ASSERT_NE(presenter.popover(), nullptr);
        EXPECT_EQ(presenter.navigationStack(), nullptr);
        EXPECT_TRUE(presenter.isShowing("favoritesViewController"));
        EXPECT_TRUE(presenter.popover()->isVisible());
        EXPECT_TRUE(presenter.popover()->isAncestorOf(shown));
        // Under the button, its arrow pointing up at it, inside the host.
        const QRect frame = presenter.popover()->geometry();
        EXPECT_EQ(presenter.popover()->geometryPlaced().arrowDirection,
                  app::kPopoverArrowDirectionUp);
        EXPECT_EQ(frame.top(), buttonRect().bottom() + 1);
        EXPECT_TRUE(host_.rect().contains(frame));
        EXPECT_TRUE(presenter.popover()->useCustomBackground());
        presenter.dismiss();
        EXPECT_FALSE(presenter.isPresenting());
        deletePostedNow();
        EXPECT_TRUE(shown.isNull());
    }
    {
        Presenter presenter(&host_, phone);
        ASSERT_TRUE(presenter.present(screen("favoritesViewController"), buttonRect(),
                                      app::kPopoverArrowDirectionUp));
        EXPECT_EQ(presenter.popover(), nullptr);
        app::NavigationStack* stack = presenter.navigationStack();
        ASSERT_NE(stack, nullptr);
        // Over the whole window, the screen on top with Done on the left of its bar.
        EXPECT_EQ(stack->geometry(), host_.rect());
        EXPECT_EQ(stack->topViewController(), presenter.presentedViewController());
        auto* done = qobject_cast<QToolButton*>(stack->leftItem());
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->text(), "Done");
        EXPECT_TRUE(done->isVisible());
        EXPECT_TRUE(stack->navigationBar()->isAncestorOf(done));
        done->click();
        EXPECT_FALSE(presenter.isPresenting());
        EXPECT_FALSE(stack->isVisible());
    }
}

TEST_F(Presenting, ASecondPresentOfTheSameScreenClosesIt) {
    for (DeviceIdiom idiom : {DeviceIdiom::Tablet, DeviceIdiom::Phone}) {
        DeviceTraits traits(idiom);
        Presenter presenter(&host_, traits);
        EXPECT_TRUE(presenter.present(screen("legendInfoViewController"), buttonRect(), 1));
        EXPECT_FALSE(presenter.present(screen("legendInfoViewController"), buttonRect(), 1));
        EXPECT_FALSE(presenter.isPresenting());
        EXPECT_TRUE(presenter.present(screen("legendInfoViewController"), buttonRect(), 1));
        EXPECT_TRUE(presenter.isShowing("legendInfoViewController"));
        deletePostedNow();
    }
}

TEST_F(Presenting, AnotherScreenReplacesTheOneShowing) {
    for (DeviceIdiom idiom : {DeviceIdiom::Tablet, DeviceIdiom::Phone}) {
        DeviceTraits traits(idiom);
        Presenter presenter(&host_, traits);
        QPointer<ViewController> first = screen("temperatureSettings").release();
        presenter.present(std::unique_ptr<ViewController>(first), buttonRect(), 1);
        presenter.present(screen("windSettings"), buttonRect(), 1);
        EXPECT_TRUE(presenter.isShowing("windSettings"));
        EXPECT_FALSE(presenter.isShowing("temperatureSettings"));
        // `replace` shows even the screen that shows already.
        presenter.replace(screen("windSettings"), buttonRect(), 1);
        EXPECT_TRUE(presenter.isShowing("windSettings"));
        deletePostedNow();
        EXPECT_TRUE(first.isNull());
        // One popover or one stack in the host.
        EXPECT_EQ(host_.findChildren<app::PopoverHost*>().size() +
                      host_.findChildren<app::NavigationStack*>().size(),
                  1);
        presenter.dismiss();
    }
}

TEST_F(Presenting, AClickOutsideClosesAPopoverButNotOnItsPassThroughViews) {
    DeviceTraits tablet(DeviceIdiom::Tablet);
    Presenter presenter(&host_, tablet);
    QStringList closed;
    QObject::connect(&presenter, &Presenter::popoverControllerDidDismissPopover,
                     [&](const QString& identifier) { closed << identifier; });
    app::PresentOptions options;
    options.passthroughViews = {bar_};
    presenter.present(screen("quickSettingsViewController"), buttonRect(), 1, options);
    click(button_, {5, 5});  // in the top bar: passes through
    EXPECT_TRUE(presenter.isPresenting());
    click(presenter.presentedViewController(), {5, 5});
    EXPECT_TRUE(presenter.isPresenting());
    click(other_, {5, 5});
    EXPECT_FALSE(presenter.isPresenting());
    EXPECT_EQ(closed, QStringList{"quickSettingsViewController"});
    // Closing in code is not the user's doing.
    presenter.present(screen("quickSettingsViewController"), buttonRect(), 1);
    presenter.dismiss();
    EXPECT_EQ(closed.size(), 1);
}

// Whatever way a screen goes, the presenter says so once, naming it, before anything that
// replaces it shows: replaced by another, by a modal screen, closed in code, by its second
// request, by a press outside it, by its stack's Done, or taken down with its popover by
// someone else.
TEST_F(Presenting, EveryWayAScreenGoesIsToldOnce) {
    for (const DeviceIdiom idiom : {DeviceIdiom::Tablet, DeviceIdiom::Phone}) {
        DeviceTraits traits(idiom);
        Presenter presenter(&host_, traits);
        struct Way {
            const char* name;
            std::function<void()> go;
        };
        const std::vector<Way> ways = {
            {"another screen in its place",
             [&] { presenter.replace(screen("favoritesViewController"), buttonRect(), 1); }},
            {"a modal screen in its place",
             [&] { presenter.presentModally(screen("SettingsRootViewController")); }},
            {"closed in code", [&] { presenter.dismiss(); }},
            {"asked for again",
             [&] { presenter.present(screen("windSettings"), buttonRect(), 1); }},
            {"a press outside it",
             [&] {
                 if (presenter.popover())
                     click(other_, {5, 5});
                 else
                     presenter.dismiss();  // a phone's stack covers the window
             }},
            {"its Done",
             [&] {
                 if (QWidget* done =
                         presenter.presentedViewController()->navigationItem().leftBarButtonItem)
                     qobject_cast<QToolButton*>(done)->click();
                 else
                     presenter.dismiss();  // a tablet's popover has none
             }},
            {"its popover or stack deleted by someone else",
             [&] {
                 QWidget* holder = presenter.popover();
                 if (!holder) holder = presenter.navigationStack();
                 delete holder;
             }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(idiom == DeviceIdiom::Tablet ? "tablet, " : "phone, ") +
                         way.name);
            presenter.present(screen("windSettings"), buttonRect(), 1);
            ASSERT_TRUE(presenter.isShowing("windSettings"));
            QStringList gone;
            QStringList showingWhenTold;
            const QMetaObject::Connection told = QObject::connect(
                &presenter, &Presenter::presentedViewControllerDidGoAway,
                [&](const QString& identifier) {
                    gone << identifier;
                    showingWhenTold << (presenter.presentedViewController()
                                            ? presenter.presentedViewController()->identifier()
                                            : QString());
                });
            way.go();
            deletePostedNow();
            QObject::disconnect(told);
            EXPECT_EQ(gone, QStringList{"windSettings"});
            EXPECT_EQ(showingWhenTold, QStringList{QString()});
            presenter.dismiss();
            deletePostedNow();
        }
    }
}

TEST_F(Presenting, ModalScreensAreASheetOnATabletAndTheWindowOnAPhone) {
    DeviceTraits tablet(DeviceIdiom::Tablet), phone(DeviceIdiom::Phone);
    Presenter onTablet(&host_, tablet);
    onTablet.presentModally(screen("SettingsRootViewController"));
    ASSERT_NE(onTablet.navigationStack(), nullptr);
    const QRect sheet = onTablet.navigationStack()->geometry();
    EXPECT_EQ(sheet.size(), QSize(540, 620));
    EXPECT_EQ(sheet.center(), host_.rect().center());
    onTablet.dismiss();
    Presenter onPhone(&host_, phone);
    onPhone.presentModally(screen("SettingsRootViewController"));
    EXPECT_EQ(onPhone.navigationStack()->geometry(), host_.rect());
    // The stack follows the window.
    host_.resize(600, 900);
    EXPECT_EQ(onPhone.navigationStack()->geometry(), QRect(0, 0, 600, 900));
    onPhone.dismiss();
    host_.resize(1024, 768);
}

// Whoever draws behind the screens (the globe) is told when a modal stack begins to show and
// when it goes, however it goes; a tablet's popovers leave the window as it is.
TEST_F(Presenting, ModalScreensAreToldAsTheyBeginAndGo) {
    for (const DeviceIdiom idiom : {DeviceIdiom::Tablet, DeviceIdiom::Phone}) {
        const bool tablet = idiom == DeviceIdiom::Tablet;
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        DeviceTraits traits(idiom);
        Presenter presenter(&host_, traits);
        std::vector<bool> told;
        QObject::connect(&presenter, &Presenter::modalPresentationChanged,
                         [&](bool modal) { told.push_back(modal); });
        struct Step {
            const char* name;
            std::function<void()> go;
            bool modal;  // after the step
        };
        const std::vector<Step> steps = {
            {"a panel", [&] { presenter.present(screen("windSettings"), buttonRect(), 1); },
             !tablet},
            {"a modal screen in its place",
             [&] { presenter.presentModally(screen("SettingsRootViewController")); }, true},
            {"another modal screen", [&] { presenter.presentModally(screen("webPage")); }, true},
            {"closed in code", [&] { presenter.dismiss(); }, false},
            {"a modal screen", [&] { presenter.presentModally(screen("webPage")); }, true},
            {"its Done",
             [&] {
                 qobject_cast<QToolButton*>(
                     presenter.presentedViewController()->navigationItem().leftBarButtonItem)
                     ->click();
             },
             false},
            {"a modal screen again", [&] { presenter.presentModally(screen("webPage")); }, true},
            {"a panel in its place",
             [&] { presenter.replace(screen("windSettings"), buttonRect(), 1); }, !tablet},
            {"a modal screen once more", [&] { presenter.presentModally(screen("webPage")); },
             true},
            {"its stack deleted by someone else", [&] { delete presenter.navigationStack(); },
             false},
        };
        bool modal = false;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            told.clear();
            step.go();
            deletePostedNow();
            EXPECT_EQ(presenter.isPresentingModally(), step.modal);
            if (step.modal != modal) {
                ASSERT_FALSE(told.empty());
                EXPECT_EQ(told.back(), step.modal);
            }
            // Told only of changes, each the opposite of the one before.
            for (size_t i = 0; i < told.size(); ++i)
                EXPECT_EQ(told[i], i == 0 ? !modal : !told[i - 1]) << "told " << i;
            modal = step.modal;
        }
    }
}

// A screen that loads what it shows, as a web page does.
class LoadingScreen : public ViewController {
public:
    bool isLoadingContent() const override { return loading_; }
    void setLoading(bool loading) {
        loading_ = loading;
        emit contentLoadingChanged();
    }

private:
    bool loading_ = false;
};

// While the screen on top of a modal stack loads, the presenter says so (the globe behind it
// waits with its draws); a screen pushed over it, popped, the stack closed: each is told.
TEST_F(Presenting, AModalScreenThatLoadsIsTold) {
    DeviceTraits traits(DeviceIdiom::Tablet);
    Presenter presenter(&host_, traits);
    std::vector<bool> told;
    QObject::connect(&presenter, &Presenter::modalScreenLoadingChanged,
                     [&](bool loading) { told.push_back(loading); });
    auto first = std::make_unique<LoadingScreen>();
    LoadingScreen* page = first.get();
    page->setLoading(true);
    presenter.presentModally(std::move(first));
    EXPECT_TRUE(presenter.isModalScreenLoading());
    page->setLoading(false);
    EXPECT_FALSE(presenter.isModalScreenLoading());
    page->setLoading(true);
    EXPECT_TRUE(presenter.isModalScreenLoading());
    // A screen over it that does not load; the one under it is hidden and no longer counts.
    presenter.navigationStack()->pushViewController(std::make_unique<ViewController>());
    EXPECT_FALSE(presenter.isModalScreenLoading());
    page->setLoading(false);
    page->setLoading(true);
    EXPECT_FALSE(presenter.isModalScreenLoading());
    ASSERT_TRUE(presenter.navigationStack()->popViewController());
    deletePostedNow();
    EXPECT_TRUE(presenter.isModalScreenLoading());
    presenter.dismiss();
    deletePostedNow();
    EXPECT_FALSE(presenter.isModalScreenLoading());
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true, false}));
    // A loading screen in a popover is not modal: nothing waits for it.
    auto panel = std::make_unique<LoadingScreen>();
    panel->setLoading(true);
    presenter.present(std::move(panel), buttonRect(), 1);
    EXPECT_FALSE(presenter.isModalScreenLoading());
}

TEST(NavigationStack, ShowsTheTopScreensTitleAndABackButtonBelowIt) {
    apptest::widgetsApp();
    app::NavigationStack stack;
    auto first = std::make_unique<ViewController>();
    first->setNavigationItem({"Settings", nullptr, nullptr});
    stack.pushViewController(std::move(first));
    EXPECT_EQ(stack.titleLabel()->text(), "Settings");
    EXPECT_EQ(stack.leftItem(), nullptr);
    auto second = std::make_unique<ViewController>();
    auto* right = new QToolButton(second.get());
    second->setNavigationItem({"Units", nullptr, right});
    stack.pushViewController(std::move(second));
    EXPECT_EQ(stack.titleLabel()->text(), "Units");
    EXPECT_EQ(stack.rightItem(), right);
    ASSERT_NE(stack.leftItem(), nullptr);  // back
    qobject_cast<QToolButton*>(stack.leftItem())->click();
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.titleLabel()->text(), "Settings");
    EXPECT_EQ(stack.rightItem(), nullptr);
    EXPECT_FALSE(stack.popViewController());  // never the last one
    deletePostedNow();
}

// A bar item made under a screen with a style sheet (which gives it the platform's black text)
// takes the bar's white text, and a dark panel when hovered or pressed.
TEST(NavigationStack, BarItemsReadOnTheBlackBar) {
    apptest::widgetsApp();
    app::NavigationStack stack;
    auto screen = std::make_unique<ViewController>();
    screen->setObjectName("styled");
    screen->setStyleSheet("#styled { background: rgb(24, 24, 24); }");
    auto* done = new QToolButton(screen.get());
    done->setText("Done");
    auto* save = new QToolButton(screen.get());
    save->setText("Save");
    screen->setNavigationItem({"Favorites", done, save});
    stack.pushViewController(std::move(screen));
    stack.resize(320, 200);
    stack.show();
    QApplication::processEvents();
    for (QToolButton* item : {done, save}) {
        SCOPED_TRACE(item->text().toStdString());
        const QPalette& palette = item->palette();
        EXPECT_GE(apptest::contrastRatio(palette.color(QPalette::ButtonText), Qt::black), 4.5);
        EXPECT_GE(apptest::contrastRatio(palette.color(QPalette::ButtonText),
                                         palette.color(QPalette::Button)),
                  4.5);
    }
    deletePostedNow();
}

// Placement of a popover of 200 by 100 in a host of 1000 by 800, margins 10.
TEST(PopoverPlacement, TakesTheFirstAllowedSideWhereItFits) {
    const QRect bounds(0, 0, 1000, 800);
    const QSize content(200, 100);
    const int inset = PopoverGeometry::kContentInset, arrow = PopoverGeometry::kArrowHeight;
    struct Case {
        QRect anchor;
        int arrows;
        int direction;
    } cases[] = {
        {{480, 20, 40, 40}, 15, app::kPopoverArrowDirectionUp},        // room below
        {{480, 740, 40, 40}, 15, app::kPopoverArrowDirectionDown},     // at the bottom
        {{480, 740, 40, 40}, 1 | 4, app::kPopoverArrowDirectionLeft},  // down not allowed
        {{950, 350, 40, 40}, 4 | 8, app::kPopoverArrowDirectionRight},
        {{480, 380, 40, 40}, 2, app::kPopoverArrowDirectionDown},
        {{480, 380, 40, 40}, 0, app::kPopoverArrowDirectionUp},  // none given: any
    };
    for (const Case& c : cases) {
        const PopoverGeometry g = PopoverGeometry::place(content, c.anchor, bounds, c.arrows);
        EXPECT_EQ(g.arrowDirection, c.direction) << c.anchor.y() << " " << c.arrows;
        EXPECT_TRUE(bounds.marginsRemoved(QMargins(10, 10, 10, 10)).contains(g.frame));
        EXPECT_EQ(g.contentRect.size(), content);
        switch (g.arrowDirection) {
            case app::kPopoverArrowDirectionUp:
                EXPECT_EQ(g.frame.top(), c.anchor.bottom() + 1);
                EXPECT_EQ(g.frame.height(), content.height() + 2 * inset + arrow);
                break;
            case app::kPopoverArrowDirectionDown:
                EXPECT_EQ(g.frame.bottom(), c.anchor.top() - 1);
                break;
            case app::kPopoverArrowDirectionLeft:
                EXPECT_EQ(g.frame.left(), c.anchor.right() + 1);
                break;
            case app::kPopoverArrowDirectionRight:
                EXPECT_EQ(g.frame.right(), c.anchor.left() - 1);
                break;
        }
    }
}

TEST(PopoverPlacement, TheArrowPointsAtTheAnchorAsFarAsTheCornersAllow) {
    const QRect bounds(0, 0, 1000, 800);
    // Centred under an anchor in the middle.
    PopoverGeometry g = PopoverGeometry::place({200, 100}, {480, 20, 40, 40}, bounds, 1);
    EXPECT_EQ(g.frame.left() + g.arrowPosition, QRect(480, 20, 40, 40).center().x());
    // Near the right edge the popover slides left and the arrow follows the anchor.
    g = PopoverGeometry::place({200, 100}, {950, 20, 40, 40}, bounds, 1);
    EXPECT_EQ(g.frame.right(), 989);
    EXPECT_EQ(g.frame.left() + g.arrowPosition, QRect(950, 20, 40, 40).center().x());
    // At the very corner it stops short of the rounded corner.
    g = PopoverGeometry::place({200, 100}, {1000, 20, 0, 40}, bounds, 1);
    EXPECT_EQ(g.arrowPosition,
              g.frame.width() - PopoverGeometry::kCornerRadius - PopoverGeometry::kArrowHalfWidth);
}

TEST(PopoverPlacement, ContentShrinksWhereItFitsNowhere) {
    const QRect bounds(0, 0, 400, 300);
    // A tall popover beside an anchor in the middle: the larger room wins and the content
    // takes what is left of it.
    const PopoverGeometry g = PopoverGeometry::place({150, 500}, {100, 100, 40, 40}, bounds, 3);
    EXPECT_EQ(g.arrowDirection, app::kPopoverArrowDirectionUp);  // 150 below, 90 above
    EXPECT_EQ(g.frame.bottom(), 289);
    EXPECT_EQ(g.contentRect.height(),
              150 - 2 * PopoverGeometry::kContentInset - PopoverGeometry::kArrowHeight);
    // Wider than the host: as wide as the room allows.
    const PopoverGeometry wide = PopoverGeometry::place({900, 50}, {100, 100, 40, 40}, bounds, 1);
    EXPECT_EQ(wide.frame.width(), 380);
}

}  // namespace

namespace {

// A popover for a point: under it (arrow up) in the host's upper half, above it (arrow down)
// in the lower half, and moved, not made anew, when the point moves.
TEST_F(Presenting, APopoverFollowsItsAnchorAndTakesItsContentSize) {
    app::PopoverHost popover(&host_);
    auto* content = new QWidget;
    popover.setContentViewController(content);
    popover.setPopoverContentSize({300, 150});
    const int upOrDown = app::kPopoverArrowDirectionUp | app::kPopoverArrowDirectionDown;
    popover.presentPopoverFromRect(QRect(400, 200, 1, 1), upOrDown);
    EXPECT_EQ(popover.geometryPlaced().arrowDirection, app::kPopoverArrowDirectionUp);
    EXPECT_EQ(popover.geometry().top(), 201);
    EXPECT_EQ(content->size(), QSize(300, 150));
    const QRect before = popover.geometry();

    popover.presentPopoverFromRect(QRect(420, 210, 1, 1), upOrDown);
    EXPECT_EQ(popover.geometry(), before.translated(20, 10));
    EXPECT_EQ(host_.findChildren<app::PopoverHost*>().size(), 1);

    popover.presentPopoverFromRect(QRect(420, 600, 1, 1), upOrDown);
    EXPECT_EQ(popover.geometryPlaced().arrowDirection, app::kPopoverArrowDirectionDown);
    EXPECT_EQ(popover.geometry().bottom(), 599);
    EXPECT_TRUE(popover.isPopoverVisible());
    EXPECT_EQ(content->parentWidget(), &popover);
}

// A press on a pass-through view reaches it; one elsewhere closes the popover and tells.
TEST_F(Presenting, PressesPassThroughToTheirViewsAndCloseElsewhere) {
    app::PopoverHost popover(&host_);
    popover.setContentViewController(new QWidget);
    popover.setPopoverContentSize({200, 100});
    popover.setPassthroughViews({bar_});
    int dismissed = 0;
    QObject::connect(&popover, &app::PopoverHost::popoverDidDismissByUser, [&] { ++dismissed; });
    popover.presentPopoverFromRect(buttonRect(), app::kPopoverArrowDirectionAny);
    int clicks = 0;
    QObject::connect(button_, &QToolButton::clicked, [&] { ++clicks; });
    press(button_, {5, 5});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                        button_->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button_, &release);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(popover.isPopoverVisible());
    EXPECT_EQ(dismissed, 0);
    click(other_, {5, 5});
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(dismissed, 1);
}

// A click outside a popover acts where it lands, then closes the popover: the press is not
// swallowed. A click on the button that opened the popover closes it (and opens it not anew),
// one on a button that opens another screen leaves that one showing.
TEST_F(Presenting, AClickOutsideActsWhereItLandsAndThenClosesThePopover) {
    DeviceTraits tablet(DeviceIdiom::Tablet);
    Presenter presenter(&host_, tablet);
    int closedByUser = 0;
    QObject::connect(&presenter, &Presenter::popoverControllerDidDismissPopover,
                     [&](const QString&) { ++closedByUser; });
    auto* legend = new QToolButton(other_);  // like a tool bar's items: no pass-through
    legend->setGeometry(10, 10, 36, 36);
    auto* settings = new QToolButton(other_);
    settings->setGeometry(60, 10, 36, 36);
    QObject::connect(legend, &QToolButton::clicked, [&] {
        presenter.present(screen("legendInfoViewController"), buttonRect(), 1);
    });
    QObject::connect(settings, &QToolButton::clicked, [&] {
        presenter.present(screen("quickSettingsViewController"), buttonRect(), 1);
    });
    int clicks = 0;
    auto* item = new QToolButton(other_);
    item->setGeometry(110, 10, 36, 36);
    QObject::connect(item, &QToolButton::clicked, [&] { ++clicks; });
    app::PresentOptions options;
    options.passthroughViews = {bar_};

    presenter.present(screen("legendInfoViewController"), buttonRect(), 1, options);
    // Held down, the popover still shows; the release acts and closes it.
    press(item, {5, 5});
    EXPECT_TRUE(presenter.isPresenting());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), item->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(item, &release);
    EXPECT_EQ(clicks, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_FALSE(presenter.isPresenting());
    EXPECT_EQ(closedByUser, 1);

    // The opening button toggles: its click closes the legend, which stays closed.
    click(legend, {5, 5});
    ASSERT_TRUE(presenter.isShowing("legendInfoViewController"));
    click(legend, {5, 5});
    EXPECT_FALSE(presenter.isPresenting());
    // Another button replaces it, and its screen stays.
    click(legend, {5, 5});
    click(settings, {5, 5});
    EXPECT_TRUE(presenter.isShowing("quickSettingsViewController"));
    EXPECT_EQ(closedByUser, 1);
}

}  // namespace
