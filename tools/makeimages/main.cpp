// makeimages OUT_DIR
//
// Draws the app's own bundle images into OUT_DIR (the bundle's resource folder):
// - the clock's face and hands, white for dark panels and "_black" for highlighted rows, 128 px
//   square; the hands point to twelve and turn about the image's centre;
// - the launch images the connection screen shows: a globe under a night sky with the app's
//   name, by device and orientation. The tablet's are plain files, the phone's "@2x" files
//   that only the named-image lookup finds;
// - the favourites and search screens' buttons, banner, row background and alert icons
//   (FavouriteIcons.cpp);
// - the layer panel's icons, arrows and button marks (LayerIcons.cpp);
// - the scene panel's disc mask, rings, marker, add item and progress arc (ScenePanelImages.cpp);
// - the tool bar's icons (ToolBarIcons.cpp);
// - the logo stamped on shared pictures of the globe (ShareLogos.cpp).
// Nothing here is drawn from outside data.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

#include "tools/makeimages/FavouriteIcons.h"
#include "tools/makeimages/LayerIcons.h"
#include "tools/makeimages/SavePng.h"
#include "tools/makeimages/ScenePanelImages.h"
#include "tools/makeimages/ShareLogos.h"
#include "tools/makeimages/ToolBarIcons.h"

namespace {

constexpr int kClockSize = 128;
constexpr double kClockCentre = kClockSize / 2.0;

QImage transparentSquare() {
    QImage image(kClockSize, kClockSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage clockFace(QColor ink, QColor fill) {
    QImage image = transparentSquare();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kClockCentre, kClockCentre);
    p.setPen(QPen(ink, 4));
    p.setBrush(fill);
    p.drawEllipse(QPointF(0, 0), 36, 36);
    for (int hour = 0; hour < 12; ++hour) {
        const bool quarter = hour % 3 == 0;
        p.setPen(QPen(ink, quarter ? 4 : 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -(quarter ? 24 : 27)), QPointF(0, -31));
        p.rotate(30);
    }
    return image;
}

QImage clockHand(QColor ink, double length, double width, double hub) {
    QImage image = transparentSquare();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(kClockCentre, kClockCentre + 5),
               QPointF(kClockCentre, kClockCentre - length));
    if (hub > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(kClockCentre, kClockCentre), hub, hub);
    }
    return image;
}

// A globe under a night sky with the app's name above it. Windows of other shapes cut the
// image to their shape about its centre, so all of it keeps to the middle: the name below the
// top sixth, the globe above the lower third, where the status line and spinner go.
QImage launchImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(10, 20, 46));
    sky.setColorAt(1, QColor(2, 4, 12));
    p.fillRect(image.rect(), sky);

    // Fixed stars: a small linear congruential sequence, the same on every run.
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    p.setPen(Qt::NoPen);
    const int stars = width * height / 4000;
    for (int i = 0; i < stars; ++i) {
        const QPointF at(next() * width, next() * height);
        const double radius = 0.5 + next() * 1.2;
        p.setBrush(QColor(255, 255, 255, int(60 + next() * 160)));
        p.drawEllipse(at, radius, radius);
    }

    const double shortSide = std::min(width, height);
    const double radius = 0.19 * shortSide;
    const QPointF centre(width / 2.0, height * 0.47);
    QRadialGradient glow(centre, radius * 1.18);
    glow.setColorAt(0.80, QColor(90, 160, 255, 110));
    glow.setColorAt(1.00, QColor(90, 160, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(centre, radius * 1.18, radius * 1.18);

    QRadialGradient sea(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.4);
    sea.setColorAt(0, QColor(70, 150, 230));
    sea.setColorAt(1, QColor(8, 36, 92));
    p.setBrush(sea);
    p.drawEllipse(centre, radius, radius);

    // Graticule: parallels every 30 degrees and meridians every 30 degrees of an upright globe.
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);
    p.setClipPath(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 70), std::max(1.0, shortSide / 400)));
    for (int lat = -60; lat <= 60; lat += 30) {
        const double y = centre.y() - radius * std::sin(lat * M_PI / 180);
        const double half = radius * std::cos(lat * M_PI / 180);
        p.drawLine(QPointF(centre.x() - half, y), QPointF(centre.x() + half, y));
    }
    for (int lon = 0; lon < 180; lon += 30) {
        const double half = radius * std::abs(std::cos(lon * M_PI / 180));
        p.drawEllipse(centre, half, radius);
    }
    p.setClipping(false);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(int(shortSide * 0.07));
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(235, 242, 255));
    p.drawText(QRectF(0, height * 0.16, width, height * 0.08), Qt::AlignCenter,
               QStringLiteral("nubiglobe"));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Text needs a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeimages OUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "makeimages: cannot make %s\n", argv[1]);
        return 1;
    }
    const QColor white(255, 255, 255), black(0, 0, 0);
    bool ok = savePng(clockFace(white, QColor(0, 0, 0, 70)), out, "clock_face.png") &&
              savePng(clockFace(black, QColor(255, 255, 255, 90)), out, "clock_face_black.png") &&
              savePng(clockHand(white, 31, 3, 0), out, "clock_big_hand.png") &&
              savePng(clockHand(black, 31, 3, 0), out, "clock_big_hand_black.png") &&
              savePng(clockHand(white, 20, 4.5, 4), out, "clock_little_hand.png") &&
              savePng(clockHand(black, 20, 4.5, 4), out, "clock_little_hand_black.png");
    ok = ok && savePng(launchImage(768, 1024), out, "Default-Portrait~ipad.png") &&
         savePng(launchImage(1024, 768), out, "Default-Landscape~ipad.png") &&
         savePng(launchImage(640, 960), out, "Default@2x.png") &&
         savePng(launchImage(960, 640), out, "Default-Landscape-iphone4@2x.png") &&
         savePng(launchImage(640, 1136), out, "Default-568h@2x.png") &&
         savePng(launchImage(1136, 640), out, "Default-Landscape-iphone5@2x.png");
    ok = ok && drawFavouriteImages(out);
    ok = ok && drawLayerPanelImages(out);
    ok = ok && drawScenePanelImages(out);
    ok = ok && drawToolBarImages(out);
    ok = ok && drawShareLogos(out);
    return ok ? 0 : 1;
}
