#pragma once
// A widget's opacity and a scale about its centre, as a view layer's opacity and scale
// transform: both animatable properties. At full opacity and scale 1 the widget draws as it
// would without the effect.
#include <QGraphicsEffect>

namespace screens {

class PopEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
public:
    explicit PopEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);
    qreal scale() const { return scale_; }
    void setScale(qreal scale);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    qreal opacity_ = 1.0;
    qreal scale_ = 1.0;
};

}  // namespace screens
