#pragma once
// Puts one colour strip and its value scale into a legend row: cuts the wind strip at the
// lowest height level, then hands the values to a new scale view.
#include <QImage>
#include <QPointer>

#include "screens/StringLookup.h"
#include "screens/legends/HVLegendAnnotations.h"
#include "screens/legends/LegendScale.h"
#include "screens/legends/LegendStripView.h"

namespace screens {

// The part of a strip image to show and the value at its right end.
struct LegendStripCrop {
    int width;  // pixels kept from the left
    float max;
};

// Wind near the ground rarely exceeds 35 m/s: at the lowest height level (below 0.1) a wind
// strip reaching past 35 is cut at 35, keeping at least one pixel and never more than the
// image has. Every other strip stays whole.
LegendStripCrop legendStripCrop(int lit, float heightLevel, int imageWidth, float max);

class LegendSpectrumViewController {
public:
    LegendSpectrumViewController(LegendStripView* view, LegendUnits units, StringLookup strings);

    LegendStripView* colorLUTImageView() const { return view_; }
    HVLegendAnnotations* annotationsView() const { return annotationsView_; }
    float min() const { return min_; }
    float max() const { return max_; }
    int lit() const { return lit_; }

    // Replaces whatever the view showed with this strip and a new scale over it.
    void setLegendInfoType(int lit, const QImage& colorLUTImage, float minValue, float maxValue,
                           float heightLevel);

private:
    QPointer<LegendStripView> view_;
    QPointer<HVLegendAnnotations> annotationsView_;
    LegendUnits units_;
    StringLookup strings_;
    float min_ = 0, max_ = 0;
    int lit_ = 0;
};

}  // namespace screens
