#include "app/share/ShareImage.h"

#include <QFontMetricsF>
#include <QPainter>

namespace app {

QImage compositeImage(const QImage& image, const QImage& baseImage, QPointF offset) {
    QImage result = baseImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.isNull() || image.isNull()) return result;
    QPainter p(&result);
    // A logo of another scale than the picture's is resampled, not thinned to every other pixel.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(offset, image.deviceIndependentSize()), image);
    return result;
}

void drawShareDate(QImage& picture, const QString& text, const QFont& font) {
    if (picture.isNull() || text.isEmpty()) return;
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    const QFontMetricsF metrics(font, &picture);
    const qreal top =
        picture.deviceIndependentSize().height() - kShareDateInset - metrics.lineSpacing();
    const QPointF baseline(kShareDateInset, top + metrics.ascent());
    p.setPen(QColor(0, 0, 0, 128));
    p.drawText(baseline + QPointF(1, 1), text);
    p.setPen(Qt::white);
    p.drawText(baseline, text);
}

QImage sharePicture(const QImage& globe, const QImage& logo, const QString& date,
                    const QFont& font) {
    QImage picture = compositeImage(logo, globe, kShareLogoOffset);
    drawShareDate(picture, date, font);
    return picture;
}

}  // namespace app
