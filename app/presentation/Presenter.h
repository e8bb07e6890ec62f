#pragma once
// How the root screen shows the screens it opens, by the device's idiom: on a tablet a popover
// that points at a rectangle of the root view (our own chrome, PopoverHost); on a phone a
// navigation stack over the whole window, with a Done button on the left of the screen's bar.
// At most one screen shows at a time: presenting another replaces it, and presenting the one
// that shows (the same identifier) closes it. Whatever way a screen goes (replaced, closed by
// code, by the user's press outside it or Escape, by its Done), the presenter says so once: the
// buttons that show a screen open follow that.
//
// Screens that are always modal (web pages, the settings) use `presentModally`: the stack with
// Done on every idiom, as a centred sheet on a tablet.
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>

#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverGeometry.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/ViewController.h"

class QToolButton;

namespace app {

class DeviceTraits;

// How a popover is shown.
struct PresentOptions {
    // Our dark translucent chrome; false: a plain light one.
    bool useCustomBackground = true;
    // Presses on these do not close a popover.
    QList<QWidget*> passthroughViews;
    // Room a popover keeps from the host's edges.
    QMargins layoutMargins{PopoverGeometry::kDefaultMargin, PopoverGeometry::kDefaultMargin,
                           PopoverGeometry::kDefaultMargin, PopoverGeometry::kDefaultMargin};
    // A popover on a phone too (small panels that belong next to what they point at).
    bool popoverOnEveryIdiom = false;
};

class Presenter : public QObject {
    Q_OBJECT
public:
    // Presents over `host` (the root view) by the idiom `traits` give at each request.
    Presenter(QWidget* host, const DeviceTraits& traits);
    ~Presenter() override;

    // The rule: when a screen with the controller's identifier shows, it is closed and the
    // controller dropped (answers false); otherwise the controller replaces whatever shows, in
    // a popover at `rect` (host coordinates) with `arrows` on a tablet (and on a phone when the
    // options ask), modally with Done on a phone (answers true).
    bool present(std::unique_ptr<ViewController> controller, QRect rect, int arrows,
                 const PresentOptions& options = {});
    // The same without the toggle: the controller always shows.
    void replace(std::unique_ptr<ViewController> controller, QRect rect, int arrows,
                 const PresentOptions& options = {});
    // A navigation stack with Done on every idiom, replacing whatever shows.
    void presentModally(std::unique_ptr<ViewController> controller);
    // Closes what shows (nothing when nothing does).
    void dismiss();

    bool isPresenting() const { return presented_ != nullptr; }
    // A navigation stack shows: modally, as a sheet over the dimmed host or over all of it.
    bool isPresentingModally() const { return !stack_.isNull(); }
    // The screen on top of the modal stack is loading what it shows (a web page on its way).
    bool isModalScreenLoading() const { return modalScreenLoading_; }
    // A screen with this identifier shows.
    bool isShowing(const QString& identifier) const;
    ViewController* presentedViewController() const { return presented_; }
    // The popover or the stack that shows it (null when the other kind shows, or nothing).
    PopoverHost* popover() const { return popover_; }
    NavigationStack* navigationStack() const { return stack_; }

signals:
    // The user closed the popover by pressing outside it (not sent for `dismiss`).
    void popoverControllerDidDismissPopover(const QString& identifier);
    // The screen with this identifier no longer shows, for whatever reason; sent before a
    // screen that replaces it shows.
    void presentedViewControllerDidGoAway(const QString& identifier);
    // isPresentingModally() changed.
    void modalPresentationChanged(bool modal);
    // isModalScreenLoading() changed.
    void modalScreenLoadingChanged(bool loading);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setModalScreenLoading(bool loading);
    void showInPopover(std::unique_ptr<ViewController> controller, QRect rect, int arrows,
                       const PresentOptions& options);
    void showInStack(std::unique_ptr<ViewController> controller, bool sheet);
    void layoutStack();
    void remember(ViewController* controller);
    // Drops what shows, and says it went.
    void forget();

    QPointer<QWidget> host_;
    const DeviceTraits& traits_;
    QPointer<ViewController> presented_;
    // What shows, by address and identifier: both still known while it is being deleted.
    const QObject* shown_ = nullptr;
    QString presentedIdentifier_;
    QPointer<PopoverHost> popover_;
    QPointer<NavigationStack> stack_;
    QPointer<QWidget> dimming_;
    bool stackIsSheet_ = false;
    bool modalScreenLoading_ = false;
};

}  // namespace app
