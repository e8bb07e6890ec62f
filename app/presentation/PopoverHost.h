#pragma once
// A popover: content in our own painted chrome with an arrow that points at a rectangle of
// the host view, laid over the host (the root view). A click outside it, other than on one of
// its pass-through views, dismisses it, as the user's way of closing it, and still acts where
// it lands: the popover goes once the click's release has been handled (a click on the
// button that opened it closes it, not opens it anew). Presses on pass-through views leave it
// open. Used by the presenter for the tablet's screens, and directly for tips (which use it on
// every idiom).
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include "app/presentation/PopoverGeometry.h"

namespace app {

class PopoverHost : public QWidget {
    Q_OBJECT
public:
    // The background of the custom chrome: white 20/255 at alpha 0.8.
    static constexpr int kCustomBackgroundGray = 20;
    static constexpr int kCustomBackgroundAlpha = 204;

    // Lies over `host`, which owns it; hidden until presented.
    explicit PopoverHost(QWidget* host);

    // The content; the popover takes it over (and deletes it with itself).
    void setContentViewController(QWidget* content);
    QWidget* contentViewController() const { return content_; }
    // Our dark translucent chrome (true, the default) or a plain light one.
    void setUseCustomBackground(bool custom);
    bool useCustomBackground() const { return customBackground_; }
    // Views whose presses do not dismiss the popover.
    void setPassthroughViews(const QList<QWidget*>& views);
    // Margins inside the host that the popover keeps clear of.
    void setPopoverLayoutMargins(QMargins margins);
    // The size of the content; an invalid size (the default) takes the content's size hint.
    void setPopoverContentSize(QSize size);
    QSize popoverContentSize() const { return contentSize_; }

    // Shows it at `rect` (host coordinates) with one of the `arrows` (a mask). Asked again
    // while it shows, it moves to the new rectangle (the same one costs nothing): a popover can
    // follow a point every frame.
    void presentPopoverFromRect(QRect rect, int arrows);
    // Hides it (it stays until its owner deletes it).
    void dismissPopover();
    bool isPopoverVisible() const { return isVisible(); }
    const PopoverGeometry& geometryPlaced() const { return placed_; }

signals:
    // Dismissed by a click outside it (not when dismissed in code).
    void popoverDidDismissByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    bool isPassthrough(QPoint globalPosition) const;

    QPointer<QWidget> host_;
    QPointer<QWidget> content_;
    bool customBackground_ = true;
    QList<QPointer<QWidget>> passthrough_;
    QMargins margins_{PopoverGeometry::kDefaultMargin, PopoverGeometry::kDefaultMargin,
                      PopoverGeometry::kDefaultMargin, PopoverGeometry::kDefaultMargin};
    QSize contentSize_;
    QRect anchor_;
    int arrows_ = kPopoverArrowDirectionAny;
    PopoverGeometry placed_;
    // A press outside began: the popover goes after its release.
    bool closesOnRelease_ = false;
    // Counts the showings (not the moves of a shown popover).
    int showings_ = 0;
};

}  // namespace app
