// Renders the weather-symbol image set from the Meteocons SVG icons (npm @bybas/weather-icons,
// production/fill/all): one PNG per layer that the symbol composer asks for, each a square
// canvas of `size` pixels that the composer scales into the layer's place.
//
//   makesymbols --icons DIR --out DIR [--size 128]
//
// Layers: "sun"; "moon1".."moon8" (new, waxing crescent, first quarter, waxing gibbous, full,
// waning gibbous, last quarter, waning crescent); "cloud1".."cloud8" (light cloud, overcast,
// dark overcast, then the same with lightning, and two heavier thunder clouds);
// "prec%04d" with the rain class in the first digit and the snow class in the second (1 to 5;
// 0 or 9 none), with soft drop shadows, and "noshadow_" forms without them; "warn1".."warn8"
// and "storm", a badge in the lower right corner; "WindLabelSquare", the wind arrow's round
// plate, and "WindPfeilSquare", its pointer on the plate's rim, drawn downwards (where a north
// wind blows to) so that turning it by the wind's direction points downwind.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>
#include <functional>

namespace {

QString iconDir;
int canvasSize = 128;

int usage() {
    std::fprintf(stderr, "usage: makesymbols --icons DIR --out DIR [--size PIXELS]\n");
    return 2;
}

QImage blank() {
    QImage image(canvasSize, canvasSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Draws the part `viewBox` (icon units, the icons are 64 x 64) of an icon into `target`.
bool drawIcon(QPainter& painter, const QString& name, const QRectF& viewBox, const QRectF& target) {
    QFile file(iconDir + "/" + name + ".svg");
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly)) svg = file.readAll();
    // The icons are animated; the still picture is their first frame, whenever it is drawn.
    static const QRegularExpression animation(
        QStringLiteral(
            "<animate[A-Za-z]*\\b[^>]*/>|<animate[A-Za-z]*\\b[^>]*>.*?</animate[A-Za-z]*>"),
        QRegularExpression::DotMatchesEverythingOption);
    svg = QString::fromUtf8(svg).remove(animation).toUtf8();
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "makesymbols: cannot read icon %s\n", qPrintable(name));
        return false;
    }
    renderer.setViewBox(viewBox);
    renderer.render(&painter, target);
    return true;
}

QRectF full() { return QRectF(0, 0, canvasSize, canvasSize); }

// Darkens what is drawn already, keeping its shape.
void darken(QImage& image, int alpha) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(image.rect(), QColor(45, 55, 72, alpha));
}

QImage cloud(const QString& icon, int darkness, int bolts) {
    QImage image = blank();
    const double s = canvasSize / 56.0;  // the cloud view box is 56 icon units wide
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Bolts hang below the cloud's lower edge (icon y 45), drawn first so the cloud
        // covers their tops.
        for (int i = 0; i < bolts; ++i) {
            const double x = (bolts == 1 ? 23 : 15 + 14 * i) * s;
            drawIcon(p, "lightning-bolt", QRectF(21, 14, 22, 36),
                     QRectF(x, 33 * s, 14 * s, 23 * s));
        }
    }
    QImage cloudOnly = blank();
    {
        QPainter p(&cloudOnly);
        if (!drawIcon(p, icon, QRectF(4, 2, 56, 56), full())) return QImage();
    }
    if (darkness > 0) darken(cloudOnly, darkness);
    QPainter p(&image);
    p.drawImage(0, 0, cloudOnly);
    return image;
}

// Rain class `rain` and snow class `snow` (1 to 5, anything else none): class c has c + 1
// drops or flakes (both alternating when it rains and snows), three to a row below the
// cloud, larger with the class.
QImage precipitation(int rain, int snow, bool shadow) {
    auto valid = [](int c) { return c >= 1 && c <= 5; };
    const int level = std::max(valid(rain) ? rain : 0, valid(snow) ? snow : 0);
    QImage image = blank();
    if (level == 0) return image;
    const int count = level + 1;
    const double cell = canvasSize * 0.22;
    const double item = cell * (0.6 + 0.06 * level);
    QImage shapes = blank();
    {
        QPainter p(&shapes);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < count; ++i) {
            const int row = i / 3, column = i % 3;
            const int inRow = std::min(3, count - row * 3);
            const double cx =
                canvasSize * 0.5 + (column - (inRow - 1) / 2.0) * cell + (row % 2) * cell * 0.3;
            const double cy = canvasSize * (0.76 + 0.15 * row);
            const QRectF target(cx - item / 2, cy - item / 2, item, item);
            const bool drop = valid(rain) && (!valid(snow) || i % 2 == 0);
            if (drop)
                drawIcon(p, "raindrop", QRectF(17, 14, 30, 36), target);
            else
                drawIcon(p, "snowflake", QRectF(15, 15, 34, 34), target);
        }
    }
    QPainter p(&image);
    if (shadow) {
        QImage dark = shapes;
        QPainter d(&dark);
        d.setCompositionMode(QPainter::CompositionMode_SourceIn);
        d.fillRect(dark.rect(), QColor(20, 30, 50, 90));
        d.end();
        p.drawImage(QPointF(canvasSize * 0.02, canvasSize * 0.03), dark);
    }
    p.drawImage(0, 0, shapes);
    return image;
}

QImage badge(const QString& icon, QColor colour) {
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = canvasSize * 0.40;
    const QRectF disc(canvasSize - d - canvasSize * 0.02, canvasSize - d - canvasSize * 0.02, d, d);
    p.setPen(QPen(QColor(255, 255, 255, 230), canvasSize * 0.02));
    p.setBrush(colour);
    p.drawEllipse(disc);
    drawIcon(p, icon, QRectF(8, 8, 48, 48), disc.adjusted(d * 0.1, d * 0.1, -d * 0.1, -d * 0.1));
    return image;
}

// The wind arrow's plate: a dark disc with a light rim and ticks at the four main directions
// (the plate does not turn), room in the middle for the speed.
QImage windPlate() {
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double c = canvasSize / 2.0, r = canvasSize * 0.40;
    p.setPen(QPen(QColor(226, 232, 240), canvasSize * 0.03));
    p.setBrush(QColor(30, 41, 59, 200));
    p.drawEllipse(QPointF(c, c), r, r);
    p.setPen(QPen(QColor(226, 232, 240, 160), canvasSize * 0.02, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(c, c);
        p.rotate(90.0 * i);
        p.drawLine(QPointF(0, -r * 0.92), QPointF(0, -r * 0.78));
        p.restore();
    }
    return image;
}

// The wind arrow's pointer: a white wedge across the bottom of the plate's rim, pointing out.
QImage windPointer() {
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double c = canvasSize / 2.0, s = canvasSize;
    const QPointF wedge[] = {
        {c, s * 0.985}, {c - s * 0.11, s * 0.83}, {c, s * 0.87}, {c + s * 0.11, s * 0.83}};
    p.setPen(QPen(QColor(30, 41, 59), s * 0.015, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 255, 255));
    p.drawPolygon(wedge, 4);
    return image;
}

QImage single(const QString& icon, const QRectF& viewBox) {
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!drawIcon(p, icon, viewBox, full())) return QImage();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString out;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--icons")
            iconDir = args[i + 1];
        else if (args[i] == "--out")
            out = args[i + 1];
        else if (args[i] == "--size")
            canvasSize = args[i + 1].toInt();
        else
            return usage();
    }
    if (iconDir.isEmpty() || out.isEmpty() || canvasSize < 16) return usage();
    QDir().mkpath(out);

    std::vector<std::pair<QString, std::function<QImage()>>> layers;
    layers.emplace_back("sun", [] { return single("clear-day", QRectF(8, 8, 48, 48)); });
    const char* moons[] = {
        "moon-new",  "moon-waxing-crescent", "moon-first-quarter", "moon-waxing-gibbous",
        "moon-full", "moon-waning-gibbous",  "moon-last-quarter",  "moon-waning-crescent"};
    for (int i = 0; i < 8; ++i)
        layers.emplace_back(QString("moon%1").arg(i + 1), [icon = QString(moons[i])] {
            return single(icon, QRectF(13, 13, 38, 38));
        });
    const struct {
        const char* icon;
        int darkness, bolts;
    } clouds[] = {{"cloudy", 0, 0},    {"overcast", 0, 0},  {"overcast", 90, 0},
                  {"cloudy", 0, 1},    {"overcast", 0, 1},  {"overcast", 90, 1},
                  {"overcast", 90, 2}, {"overcast", 150, 2}};
    for (int i = 0; i < 8; ++i)
        layers.emplace_back(QString("cloud%1").arg(i + 1),
                            [c = clouds[i]] { return cloud(c.icon, c.darkness, c.bolts); });
    // The precipitation images the app's codes name: the point panel's rain, mixed and snow
    // classes 1 to 5 with the last two digits of its storm weights (91 to 94, 99), and plain
    // classes without them. The "noshadow_" forms serve codes without a cloud whose second
    // digit is not 9. Equal pictures under several names cost git one blob.
    std::vector<int> shaded, unshaded;
    for (int c = 1; c <= 5; ++c) {
        for (int last : {1, 2, 3, 4, 9}) {
            const int rain = c * 1000 + 990 + last, mixed = c * 1100 + 90 + last,
                      snow = 9000 + c * 100 + 90 + last;
            shaded.insert(shaded.end(), {rain, mixed, snow});
            unshaded.insert(unshaded.end(), {mixed, snow});
        }
    }
    shaded.insert(shaded.end(), {2000, 3000, 3900});
    unshaded.insert(unshaded.end(), {2000, 3000});
    for (bool shadow : {true, false}) {
        for (int code : shadow ? shaded : unshaded) {
            const QString name = QString::asprintf("prec%04d", code);
            layers.emplace_back(shadow ? name : "noshadow_" + name, [=] {
                return precipitation(code / 1000, code / 100 % 10, shadow);
            });
        }
    }
    const QColor notice(30, 41, 59), red(220, 38, 38);  // slate for notices, red for severe
    const struct {
        const char* icon;
        QColor colour;
    } warnings[] = {{"wind", notice},
                    {"lightning-bolt", notice},
                    {"raindrops", notice},
                    {"snowflake", notice},
                    {"lightning-bolt", red},
                    {"fog", notice},
                    {"thermometer-warmer", red},
                    {"thermometer-colder", notice}};
    // No "warn9": the point panel's codes all end in 9 and must show no warning.
    for (int i = 0; i < 8; ++i)
        layers.emplace_back(QString("warn%1").arg(i + 1),
                            [w = warnings[i]] { return badge(w.icon, w.colour); });
    layers.emplace_back("storm", [red] { return badge("hurricane", red); });
    layers.emplace_back("WindLabelSquare", windPlate);
    layers.emplace_back("WindPfeilSquare", windPointer);

    int failed = 0;
    for (const auto& [name, make] : layers) {
        const QImage image = make();
        if (image.isNull() || !image.save(out + "/" + name + ".png", "PNG", 0)) {
            std::fprintf(stderr, "makesymbols: %s failed\n", qPrintable(name));
            ++failed;
        }
    }
    std::printf("makesymbols: %d layers in %s\n", int(layers.size()) - failed, qPrintable(out));
    return failed ? 1 : 0;
}
