#pragma once
// Draws the favourite labels over the globe view: each label's name in white with a black
// shadow, and a white dot with a black rim to its left that marks the place. The label model
// (HVPOIRenderer) places and fades them; the owner repaints this widget after every frame.
#include <QWidget>

class HVPOIRenderer;

namespace app {

class HVCityLabelOverlay : public QWidget {
public:
    explicit HVCityLabelOverlay(QWidget* parent = nullptr);
    // The labels to draw (null: none); the renderer outlives the overlay or is reset first.
    void setRenderer(const HVPOIRenderer* renderer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const HVPOIRenderer* renderer_ = nullptr;
};

}  // namespace app
