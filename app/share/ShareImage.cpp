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

QImage opaqueFrame(QImage frame) {
    // The colour channels are what the screen shows; only the alpha becomes 255 (the opaque
    // formats take their alpha byte as 255 without looking).
    const bool argb = frame.format() == QImage::Format_ARGB32 ||
                      frame.format() == QImage::Format_ARGB32_Premultiplied;
    const bool rgba = frame.format() == QImage::Format_RGBA8888 ||
                      frame.format() == QImage::Format_RGBA8888_Premultiplied;
    if (!argb && !rgba) return frame;
    frame.reinterpretAsFormat(argb ? QImage::Format_RGB32 : QImage::Format_RGBX8888);
    for (int y = 0; y < frame.height(); ++y) {
        uchar* row = frame.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            if (argb)
                reinterpret_cast<QRgb*>(row)[x] |= 0xff000000u;
            else
                row[4 * x + 3] = 0xff;
        }
    }
    return frame;
}

QImage sharePicture(const QImage& globe, const QImage& logo, const QString& date,
                    const QFont& font) {
    QImage picture = compositeImage(logo, opaqueFrame(globe), kShareLogoOffset);
    drawShareDate(picture, date, font);
    return picture;
}

}  // namespace app
