/*
 * Ties the bubble's centre to a place on the globe: drags are turned into centres, and each new
 * centre is looked up through the globe.
 */
#include "screens/minipicker/NGPickerModel.h"

#include "screens/minipicker/PickerGlobe.h"

namespace screens {

namespace {
QPointF sharedGrabOffset;  // main thread
}

QPointF NGPickerModel::grabOffset() { return sharedGrabOffset; }
void NGPickerModel::setGrabOffset(QPointF offset) { sharedGrabOffset = offset; }

// With a 64 by 64 view held at (10, 20), a touch at (100, 100) gives the centre (122, 112).
QPointF NGPickerModel::dragCentre(QPointF touch, QSizeF viewSize, QPointF grab) {
    return touch + QPointF(viewSize.width() / 2 - grab.x(), viewSize.height() / 2 - grab.y());
}

void NGPickerModel::setPosition(QPointF centre) {
    centre_ = centre;
    if (globe_)
        geoCoordinate_ =
            globe_->geoCoordinateForViewLocation({float(centre.x()), float(centre.y())});
}

bool NGPickerModel::isOffGlobe() const { return PickerGlobe::isOffGlobe(geoCoordinate_); }

void NGPickerModel::touchesMoved(QPointF touch, QSizeF viewSize) {
    setPosition(dragCentre(touch, viewSize, grabOffset()));
}

bool NGPickerModel::touchesEnded(QPointF touch, QSizeF viewSize) {
    // Moving first makes the answer count for the drop point, not the last move.
    touchesMoved(touch, viewSize);
    return isOffGlobe();
}

}  // namespace screens
