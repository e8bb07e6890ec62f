#pragma once
// An image view whose picture can be turned about its centre, as a view's rotation transform
// turns it: the image fitted into the bounds (aspect kept), then rotated clockwise by `angle`
// degrees. The angle is a property so that animations can drive it.
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace screens {

class RotatedImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle)
public:
    explicit RotatedImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    qreal angle() const { return angle_; }
    void setAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    qreal angle_ = 0;
    QPixmap fitted_;  // the image at the view's size in device pixels, made when drawn
};

}  // namespace screens
