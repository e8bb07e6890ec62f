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
    // The colour channels are what the screen shows; only the alpha byte becomes 255. Qt's
    // framebuffer read leaves GL's alpha in the byte even of an opaque format (RGBX), whose
    // conversions then carry it along.
    bool argb = false;
    switch (frame.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            argb = true;
            frame.reinterpretAsFormat(QImage::Format_RGB32);
            break;
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            frame.reinterpretAsFormat(QImage::Format_RGBX8888);
            break;
        default:
            return frame;
    }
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
