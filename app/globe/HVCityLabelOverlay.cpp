#include "app/globe/HVCityLabelOverlay.h"

#include <QPainter>
#include <cmath>

#include "engine/HVPOIRenderer.h"
#include "streaming/poi/QtTextMeasurer.h"

namespace app {
namespace {

// Whether a label shows: faded in, and at a place. A favourite stored at no place (a position
// that is no number or past a float's range) gets a frame and a fade that are no numbers.
bool isDrawn(const HVCityLabel& label) {
    const HVRect& f = label.frame;
    return label.alpha > 0.0f && std::isfinite(f.x) && std::isfinite(f.y) &&
           std::isfinite(f.width) && std::isfinite(f.height);
}

}  // namespace

HVCityLabelOverlay::HVCityLabelOverlay(QWidget* parent) : QWidget(parent) {
    // Clicks go through to the globe, whose gestures ask poiForPoint.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void HVCityLabelOverlay::setRenderer(const HVPOIRenderer* renderer) {
    setRendererSource([renderer] { return renderer; });
}

void HVCityLabelOverlay::setRendererSource(RendererSource source) {
    source_ = std::move(source);
    painted_ = rect();  // everything once: the labels of the last renderer go
    update();
}

QRect HVCityLabelOverlay::labelsBounds() const {
    const HVPOIRenderer* labels = renderer();
    if (!labels || !labels->labelsShown()) return {};
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const HVCityLabel* label : labels->viewLabels()) {
        if (!isDrawn(*label)) continue;
        const HVRect& f = label->frame;
        // The dot 10 points to the left, the shadow and the rim a point beyond.
        const float l = f.x - 12.0f, t = f.y - 2.0f, r = f.x + f.width + 3.0f,
                    b = f.y + f.height + 3.0f;
        if (!any) {
            left = l, top = t, right = r, bottom = b;
            any = true;
        } else {
            left = std::min(left, l), top = std::min(top, t);
            right = std::max(right, r), bottom = std::max(bottom, b);
        }
    }
    if (!any) return {};
    return QRect(QPoint(int(std::floor(left)), int(std::floor(top))),
                 QPoint(int(std::ceil(right)), int(std::ceil(bottom))));
}

void HVCityLabelOverlay::labelsMoved() {
    const QRect now = labelsBounds();
    const QRect dirty = painted_.united(now);
    painted_ = now;
    if (!dirty.isEmpty()) update(dirty);
}

std::shared_ptr<HVPOI> HVCityLabelOverlay::poiForPoint(QPointF point) const {
    const HVPOIRenderer* labels = renderer();
    if (!labels || !isVisible()) return nullptr;
    return labels->poiForPoint(float(point.x()), float(point.y()));
}

void HVCityLabelOverlay::paintEvent(QPaintEvent*) {
    const HVPOIRenderer* labels = renderer();
    if (!labels || !labels->labelsShown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(streaming::labelFont(labels->fontSize()));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    for (const HVCityLabel* label : labels->viewLabels()) {  // bottom first
        if (!isDrawn(*label)) continue;
        p.setOpacity(std::min(1.0f, label->alpha));
        const HVRect& f = label->frame;
        const HVRect dot = label->dotFrame();
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(f.x + dot.x, f.y + dot.y, dot.width, dot.height));
        const QRectF box(f.x, f.y, f.width, f.height);
        const QString name = QString::fromStdString(label->name());
        p.setPen(Qt::black);  // the shadow, one point down and right
        p.drawText(box.translated(1, 1), flags, name);
        p.setPen(Qt::white);
        p.drawText(box, flags, name);
    }
}

}  // namespace app
