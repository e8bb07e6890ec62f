// Cuts world-map tiles for the globe from an equirectangular day image and a night-lights
// image: RGB carries the surface colour, alpha the city-light strength. Level L has
// 2^(L+1) x 2^L tiles of `size` pixels, column 0 at 180 W, row 0 at the north pole, written
// as <out>/level<L>/<column %04d>/tile_<row %04d>.png, or with --format hvg as .hvg: an HVG
// container whose entries 0 to 3 hold the red, green, blue and alpha planes as grey JPEGs
// (much smaller than an RGBA PNG, and the form the map service streams).
//
//   maketiles --day DAY.jpg --lights NIGHT.jpg --out DIR [--levels 2] [--size 512]
//             [--format png|hvg] [--quality 85]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cstdio>

#include "tools/hvgwrite/HVGTile.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: maketiles --day DAY --lights NIGHT --out DIR [--levels N] [--size S]\n"
                 "                 [--format png|hvg] [--quality Q]\n");
    return 2;
}

// Night images show cities as warm white on a dark blue land and sea: the red channel
// separates the lights from that background (which stays below about 60).
uint8_t lightStrength(QRgb night) { return uint8_t(std::clamp((qRed(night) - 56) * 2, 0, 255)); }

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString day, lights, out;
    QString format = "png";
    int levels = 2, size = 512, quality = 85;
    QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--day")
            day = args[i + 1];
        else if (args[i] == "--lights")
            lights = args[i + 1];
        else if (args[i] == "--out")
            out = args[i + 1];
        else if (args[i] == "--levels")
            levels = args[i + 1].toInt();
        else if (args[i] == "--size")
            size = args[i + 1].toInt();
        else if (args[i] == "--format")
            format = args[i + 1];
        else if (args[i] == "--quality")
            quality = args[i + 1].toInt();
        else
            return usage();
    }
    if (day.isEmpty() || lights.isEmpty() || out.isEmpty() || levels < 1 || levels > 6 ||
        size < 16 || size > 2048 || (format != "png" && format != "hvg") || quality < 1 ||
        quality > 100)
        return usage();
    QImage dayImage(day), nightImage(lights);
    if (dayImage.isNull() || nightImage.isNull()) {
        std::fprintf(stderr, "maketiles: cannot read %s or %s\n", qPrintable(day),
                     qPrintable(lights));
        return 1;
    }
    for (int level = 0; level < levels; ++level) {
        const int columns = 2 << level, rows = 1 << level;
        QImage d = dayImage
                       .scaled(columns * size, rows * size, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
        QImage n = nightImage
                       .scaled(columns * size, rows * size, Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
        for (int x = 0; x < columns; ++x) {
            QString dir = QString("%1/level%2/%3").arg(out).arg(level).arg(x, 4, 10, QChar('0'));
            QDir().mkpath(dir);
            for (int y = 0; y < rows; ++y) {
                QImage tile(size, size, QImage::Format_ARGB32);
                for (int py = 0; py < size; ++py) {
                    const QRgb* dr = reinterpret_cast<const QRgb*>(d.constScanLine(y * size + py));
                    const QRgb* nr = reinterpret_cast<const QRgb*>(n.constScanLine(y * size + py));
                    QRgb* o = reinterpret_cast<QRgb*>(tile.scanLine(py));
                    for (int px = 0; px < size; ++px) {
                        QRgb c = dr[x * size + px];
                        o[px] =
                            qRgba(qRed(c), qGreen(c), qBlue(c), lightStrength(nr[x * size + px]));
                    }
                }
                QString file =
                    QString("%1/tile_%2.%3").arg(dir).arg(y, 4, 10, QChar('0')).arg(format);
                bool written = false;
                if (format == "png") {
                    written = tile.save(file);
                } else if (auto bytes = hvgwrite::HVGTileFromImage(tile, quality); !bytes.empty()) {
                    QFile container(file);
                    written = container.open(QIODevice::WriteOnly) &&
                              container.write(reinterpret_cast<const char*>(bytes.data()),
                                              qint64(bytes.size())) == qint64(bytes.size());
                }
                if (!written) {
                    std::fprintf(stderr, "maketiles: cannot write %s\n", qPrintable(file));
                    return 1;
                }
            }
        }
    }
    return 0;
}
