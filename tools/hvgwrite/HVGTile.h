#pragma once
// A map tile in the HVG form: an RGBA image split into four planes (red, green, blue, alpha),
// each a grey JPEG, as entries 0 to 3 of a container. Shared by the tile cutter and the
// stand-in service; needs QtGui.
#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <vector>

#include "tools/hvgwrite/HVGWriter.h"

namespace hvgwrite {

// The container bytes; empty when a plane cannot be encoded.
inline std::vector<uint8_t> HVGTileFromImage(const QImage& tile, int quality = 85) {
    const QImage rgba = tile.convertToFormat(QImage::Format_RGBA8888);
    std::vector<HVGWriterEntry> entries(4);
    for (int c = 0; c < 4; ++c) {
        QImage plane(rgba.width(), rgba.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar* in = rgba.constScanLine(y);
            uchar* out = plane.scanLine(y);
            for (int x = 0; x < rgba.width(); ++x) out[x] = in[4 * x + c];
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!plane.save(&buffer, "JPG", quality)) return {};
        entries[c].entryId = c;
        entries[c].blobs.emplace_back(bytes.begin(), bytes.end());
    }
    return HVGWrite(entries);
}

}  // namespace hvgwrite
