#include "app/globe/HVCityLabelOverlay.h"

#include <QPainter>

#include "engine/HVPOIRenderer.h"
#include "streaming/poi/QtTextMeasurer.h"

namespace app {

HVCityLabelOverlay::HVCityLabelOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void HVCityLabelOverlay::setRenderer(const HVPOIRenderer* renderer) {
    renderer_ = renderer;
    update();
}

void HVCityLabelOverlay::paintEvent(QPaintEvent*) {
    if (!renderer_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(streaming::labelFont(renderer_->fontSize()));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    for (const HVCityLabel* label : renderer_->viewLabels()) {  // bottom first
        if (label->alpha <= 0.0f) continue;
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
