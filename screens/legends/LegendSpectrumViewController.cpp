/*
 * Fills one legend row with its colour strip and the scale over it. The crop is settled first,
 * because the strip image and the scale's end value must both come from it to agree. The scale
 * becomes a child of the strip view, so both outlive this controller, which can be a short-lived
 * local.
 */
#include "screens/legends/LegendSpectrumViewController.h"

#include <algorithm>
#include <cmath>

#include "screens/legends/LegendInfoType.h"

namespace screens {

namespace {
constexpr float kLowestHeightLevel = 0.1f;
constexpr float kGroundWindMax = 35.0f;
}  // namespace

// At height level 0.05 a 256 pixel strip reaching 70 keeps 35 / 70 * 256 = 128 pixels and ends at
// 35. The negated tests let a NaN level or maximum leave the strip whole.
LegendStripCrop legendStripCrop(int lit, float heightLevel, int imageWidth, float max) {
    if (lit != lit::kWind || !(heightLevel < kLowestHeightLevel) || !(max > kGroundWindMax))
        return {imageWidth, max};
    const long kept = std::lround(kGroundWindMax / max * float(imageWidth));
    return {int(std::clamp<long>(kept, 1, std::max(imageWidth, 1))), kGroundWindMax};
}

LegendSpectrumViewController::LegendSpectrumViewController(LegendStripView* view, LegendUnits units,
                                                           StringLookup strings)
    : view_(view), units_(units), strings_(std::move(strings)) {}

void LegendSpectrumViewController::setLegendInfoType(int lit, const QImage& colorLUTImage,
                                                     float minValue, float maxValue,
                                                     float heightLevel) {
    QImage image = colorLUTImage;
    const LegendStripCrop crop = legendStripCrop(lit, heightLevel, image.width(), maxValue);
    // A null image is never cut, though its end value may still drop to 35.
    if (!image.isNull() && crop.width != image.width())
        image = image.copy(0, 0, crop.width, image.height());
    lit_ = lit;
    min_ = minValue;
    max_ = crop.max;
    // Without a view the values are still stored for the getters.
    if (!view_) return;

    // Direct children only: deleting a child deletes its own children too, so a recursive list
    // would hold dangling pointers.
    for (QWidget* child : view_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    annotationsView_ = new HVLegendAnnotations(view_->imageRect(), 1, units_, strings_, view_);
    annotationsView_->setStartValue(min_);
    annotationsView_->setEndValue(max_);
    annotationsView_->setLit(lit_);
    annotationsView_->show();
    view_->setImage(std::move(image));
}

}  // namespace screens
