#pragma once
// The mini picker's rules: the bubble's centre in its superview and the place under it, the
// drag that keeps the spot where the pointer took hold under the pointer, the drop over
// space that removes the picker, and when it counts as on screen.
#include <QPointF>
#include <QSizeF>
#include <atomic>

#include "app/gestures/GestureEvents.h"

namespace screens {

class PickerGlobe;

class NGPickerModel {
public:
    // Where, inside the bubble's own view, the current drag took hold: one for all pickers.
    static QPointF grabOffset();
    static void setGrabOffset(QPointF offset);

    // The centre for a pointer at `touch` (superview points) when the drag took hold at
    // `grab` inside a view of `viewSize`.
    static QPointF dragCentre(QPointF touch, QSizeF viewSize, QPointF grab);

    // The globe that turns view points into places; without one the place stays.
    void setGlobe(const PickerGlobe* globe) { globe_ = globe; }

    QPointF centre() const { return centre_; }
    // Moves the centre and takes the place under it.
    void setPosition(QPointF centre);
    // Moves the centre only: the globe screen keeps the bubble over its place every frame.
    void setCentre(QPointF centre) { centre_ = centre; }

    app::GeoPoint geoCoordinate() const { return geoCoordinate_; }
    void setGeoCoordinate(app::GeoPoint place) { geoCoordinate_ = place; }
    bool isOffGlobe() const;

    // Set by the globe screen every frame: whether the place is on the visible side.
    bool onScreen() const { return onScreen_.load(); }
    void setOnScreen(bool on) { onScreen_.store(on); }
    // The view's opacity as last set (what it is going to, while an animation runs).
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    // Fully opaque and over a visible place.
    bool isOnScreen() const { return alpha_ >= 1.0 && onScreen(); }

    // A drag: the pointer took hold at `inView`, moved to `touch`, let go at `touch`. Letting
    // go answers whether the bubble was dropped off the globe (then it goes at once).
    void touchesBegan(QPointF inView) { setGrabOffset(inView); }
    void touchesMoved(QPointF touch, QSizeF viewSize);
    bool touchesEnded(QPointF touch, QSizeF viewSize);

private:
    const PickerGlobe* globe_ = nullptr;
    QPointF centre_;
    app::GeoPoint geoCoordinate_;  // (0, 0) until placed
    std::atomic<bool> onScreen_{false};
    double alpha_ = 1.0;
};

}  // namespace screens
