#pragma once
// The favourite labels' text measured in the system font, as the app draws it (Qt).
#include <QFont>

#include "engine/HVPOIRenderer.h"

namespace streaming {

// The system font at `size` points (pixels of the view at scale 1).
QFont labelFont(float size);

class QtTextMeasurer : public HVTextMeasurer {
public:
    HVTextSize sizeOfText(const std::string& text, float fontSize) const override;
    float lineHeight(float fontSize) const override;
};

}  // namespace streaming
