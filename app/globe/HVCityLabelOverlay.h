#pragma once
// Draws the favourite labels over the globe view: each label's name in white with a black
// shadow, and a white dot with a black rim to its left that marks the place. The label model
// (HVPOIRenderer) places and fades them; the owner tells the overlay after every frame
// (labelsMoved), and a click is matched against what the overlay draws (poiForPoint).
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class HVPOI;
class HVPOIRenderer;

namespace app {

class HVCityLabelOverlay : public QWidget {
public:
    // Where the labels come from; it may answer null (no engine), and is asked at each paint.
    using RendererSource = std::function<const HVPOIRenderer*()>;

    explicit HVCityLabelOverlay(QWidget* parent = nullptr);
    // The labels to draw (null: none); the renderer outlives the overlay or is reset first.
    void setRenderer(const HVPOIRenderer* renderer);
    // The labels of whatever renderer `source` answers at the time (an engine that comes and
    // goes with its GL context).
    void setRendererSource(RendererSource source);
    const HVPOIRenderer* renderer() const { return source_ ? source_() : nullptr; }

    // After a frame placed the labels: repaints where labels were or now are.
    void labelsMoved();
    // The favourite whose drawn label (dot or name) lies under a point of the overlay; null
    // where none is drawn (the overlay hidden, no renderer, the labels faded out).
    std::shared_ptr<HVPOI> poiForPoint(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The area the shown labels cover, with their dots and shadows.
    QRect labelsBounds() const;

    RendererSource source_;
    QRect painted_;  // what the last labelsMoved asked to paint
};

}  // namespace app
