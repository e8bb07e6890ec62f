// makepictures OUT_DIR
//
// Draws the map pictures of the stand-in's sample set: OUT_DIR/<kind>/<kind>_<area>_<n>.png,
// small made-up pictures of rain echoes (radar kinds) or cloud bands (satellite) that drift
// from one picture to the next. Every picture says "SAMPLE" on it: none of them is real data.
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kWidth = 160, kHeight = 120;

struct Series {
    const char* kind;
    const char* area;
    int count;
};

// Pictures of a country ("de") for the radar kinds, of a satellite area for the satellite.
constexpr Series kSeries[] = {
    {"radar", "de", 4},         {"progradar", "de", 4}, {"precradar", "de", 2},
    {"progprecradar", "de", 2}, {"satellit", "eu", 3},
};

// A rain echo: a soft blob from green at its rim to red at its core.
void echo(QPainter& p, QPointF centre, double radius) {
    QRadialGradient g(centre, radius);
    g.setColorAt(0.0, QColor(220, 30, 30));
    g.setColorAt(0.35, QColor(240, 200, 40));
    g.setColorAt(0.7, QColor(60, 180, 70));
    g.setColorAt(1.0, QColor(60, 180, 70, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius * 0.7);
}

QImage picture(const Series& s, int n) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const bool satellite = QLatin1String(s.kind) == QLatin1String("satellit");
    image.fill(satellite ? QColor(20, 24, 32) : QColor(34, 52, 74));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A coarse grid stands in for the map.
    p.setPen(QColor(70, 90, 110));
    for (int x = 0; x < kWidth; x += 20) p.drawLine(x, 0, x, kHeight);
    for (int y = 0; y < kHeight; y += 20) p.drawLine(0, y, kWidth, y);
    const double drift = 12.0 * n;
    if (satellite) {
        p.setPen(Qt::NoPen);
        for (int band = 0; band < 3; ++band) {
            const double y = 25 + 35 * band + 6 * std::sin(0.8 * n + band);
            p.setBrush(QColor(235, 235, 240, 170 - 40 * band));
            p.drawEllipse(QPointF(std::fmod(30 + 45 * band + drift, kWidth), y), 45, 12);
        }
    } else {
        echo(p, QPointF(30 + drift, 40 + 3 * n), 26);
        echo(p, QPointF(100 + drift * 0.7, 75 - 2 * n), 18);
        if (QLatin1String(s.kind).startsWith(QLatin1String("prog")))
            echo(p, QPointF(60 + drift * 1.3, 95), 14);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(4, kHeight - 16, kWidth - 8, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("SAMPLE %1 %2 %3").arg(s.kind, s.area).arg(n));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures OUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (const Series& s : kSeries) {
        const QString folder = out + u'/' + QLatin1String(s.kind);
        if (!QDir().mkpath(folder)) return 1;
        for (int n = 0; n < s.count; ++n) {
            const QString file =
                QStringLiteral("%1/%2_%3_%4.png").arg(folder, s.kind, s.area).arg(n);
            if (!picture(s, n).save(file, "PNG")) {
                std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
