#pragma once
// A legend's colour strip: the image stretched over the strip's rectangle, with room right of
// and below it for the value scale that the spectrum controller adds as a child.
#include <QImage>
#include <QWidget>

#include "engine/RgbaImage.h"

namespace screens {

class LegendStripView : public QWidget {
    Q_OBJECT
public:
    explicit LegendStripView(QWidget* parent = nullptr);

    // The strip's rectangle in the view; the scale hangs off it.
    QRectF imageRect() const { return imageRect_; }
    void setImageRect(const QRectF& rect);
    const QImage& image() const { return image_; }
    void setImage(QImage image);

    // An engine image as a Qt image (a copy; straight alpha).
    static QImage imageFromRgba(const RgbaImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF imageRect_;
    QImage image_;
};

}  // namespace screens
