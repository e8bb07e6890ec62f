#pragma once
// Encoded pictures for fixtures: a server's answer or a file on disk holds the bytes of an image.
#include <QBuffer>
#include <QImage>
#include <string>

namespace testsupport {

// The picture encoded as PNG.
inline std::string pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A `width` x `height` picture of one colour, encoded as PNG.
inline std::string pngOfColour(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return pngOf(image);
}

}  // namespace testsupport
