// makewebcams --cities FILE --out DIR [--count N]
//
// The stand-in's sample webcams: real places, sample pictures.
//   - DIR/webcams.tsv: one webcam per line (id, longitude, latitude, title), most populous
//     first: the most populous places of a GeoNames list ("country;name;population;latitude;
//     longitude" lines, "#" comments), each at least kMinSeparation degrees from those before
//     it, so that the webcams spread over the inhabited world. The ids lie above 2^32, as a
//     directory with many webcams hands out.
//   - DIR/images/<kind>/sample_<n>.<ext>: a few drawn landscapes per image kind of the
//     directory ("icon" PNG, "thumbnail", "toenail", "preview" JPEG), each marked "SAMPLE";
//     the stand-in gives webcam id i the picture i mod (number of pictures).
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Picks well-spread populous places from a city list and draws small landscapes to serve as their
// pictures. main reads the places, sorts them by population, keeps those far enough from the ones
// already kept, and writes the table. It then draws every picture number in every image size. The
// two outputs meet only through the ids, whose remainder modulo kPictures selects a picture. The
// drawing uses no random numbers, so shapes and colours depend only on picture number and size.
constexpr double kMinSeparation = 3.0;  // degrees of arc
constexpr uint64_t kFirstId = (uint64_t(1) << 32) + 1000;
// The colour tables in picture() have one row per picture. Raising this without adding rows leaves
// default, invalid colours in the new ones.
constexpr int kPictures = 6;

struct Place {
    QString country, name;
    long long population = 0;
    double latitude = 0, longitude = 0;
};

// Great-circle distance by the haversine formula. Squaring the sines makes it work across the date
// line: longitudes 179 and -179 on the equator differ by 358, yet the result is 2 degrees.
double arcDegrees(const Place& a, const Place& b) {
    const double k = M_PI / 180.0;
    const double s = std::sin((b.latitude - a.latitude) * k / 2),
                 t = std::sin((b.longitude - a.longitude) * k / 2);
    const double h = s * s + std::cos(a.latitude * k) * std::cos(b.latitude * k) * t * t;
    // Rounding can push the root just above 1 for opposite points, where asin would give NaN.
    return 2.0 * std::asin(std::min(1.0, std::sqrt(h))) / k;
}

// Lines that do not parse are dropped without a message. A file that cannot be opened gives an
// empty list, which main reports in the same way as a file without usable lines.
std::vector<Place> readPlaces(const QString& path) {
    std::vector<Place> places;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return places;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.trimmed().isEmpty()) continue;
        const QStringList f = line.split(';');
        if (f.size() != 5) continue;
        Place p;
        bool ok[3];
        p.country = f[0];
        p.name = f[1].trimmed();
        p.population = f[2].toLongLong(&ok[0]);
        p.latitude = f[3].toDouble(&ok[1]);
        p.longitude = f[4].toDouble(&ok[2]);
        // A tab in the name would shift the columns of webcams.tsv.
        if (ok[0] && ok[1] && ok[2] && !p.name.isEmpty() && !p.name.contains('\t'))
            places.push_back(p);
    }
    return places;
}

// A landscape: sky, sun, two mountain ranges, a lake, and the word SAMPLE across it.
QImage picture(int n, int width, int height, bool withCaption) {
    static const QColor skies[kPictures][2] = {{QColor(40, 90, 170), QColor(170, 210, 240)},
                                               {QColor(230, 120, 60), QColor(250, 210, 140)},
                                               {QColor(20, 30, 70), QColor(90, 80, 150)},
                                               {QColor(90, 150, 200), QColor(230, 240, 250)},
                                               {QColor(110, 110, 120), QColor(190, 190, 200)},
                                               {QColor(60, 140, 160), QColor(200, 235, 220)}};
    static const QColor lands[kPictures] = {QColor(60, 110, 50), QColor(120, 90, 50),
                                            QColor(30, 40, 40),  QColor(240, 245, 250),
                                            QColor(80, 90, 70),  QColor(190, 170, 110)};
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, skies[n][0]);
    sky.setColorAt(1, skies[n][1]);
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 180));
    // The sun moves right with n, from 0.2 of the width for picture 0 to 0.8 for picture 5. Both
    // radii come from the height, which keeps it round in wide pictures.
    p.drawEllipse(QPointF(width * (0.2 + 0.12 * n), height * 0.25), height * 0.09, height * 0.09);
    for (int range = 0; range < 2; ++range) {
        QPainterPath ridge;
        ridge.moveTo(0, height);
        for (int i = 0; i <= 12; ++i) {
            const double x = width * i / 12.0;
            // The far range stays between 0.33 and 0.57 of the height and the near one between
            // 0.43 and 0.67, so both crests remain above the lake, which starts at 0.82. n changes
            // the wave's frequency and phase, giving each picture its own skyline.
            const double y = height * (0.45 + 0.1 * range +
                                       0.12 * std::sin(i * (1.3 + 0.2 * n) + range * 2.0 + n));
            ridge.lineTo(x, y);
        }
        ridge.lineTo(width, height);
        ridge.closeSubpath();
        // The far range is drawn first and lighter, so the near one overlaps it.
        p.setBrush(range == 0 ? lands[n].lighter(130) : lands[n]);
        p.drawPath(ridge);
    }
    // Both ranges are filled down to the lower edge, so the lake must be painted after them.
    p.setBrush(skies[n][0].darker(120));
    p.drawRect(QRectF(0, height * 0.82, width, height * 0.18));
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(std::max(8, height / 5));
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 150));  // a shadow keeps the word legible on snow
    // The offset grows with the picture but is at least one pixel: 48 / 60 is 0 and becomes 1,
    // while 224 / 60 gives 3.
    p.drawText(image.rect().translated(std::max(1, height / 60), std::max(1, height / 60)),
               Qt::AlignCenter, "SAMPLE");
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(image.rect(), Qt::AlignCenter, "SAMPLE");
    if (withCaption) {
        font.setBold(false);
        font.setPixelSize(std::max(8, height / 14));
        p.setFont(font);
        p.drawText(image.rect().adjusted(4, 4, -4, -4), Qt::AlignRight | Qt::AlignBottom,
                   "sample image, no webcam");
    }
    return image;
}

int usage() {
    std::fprintf(stderr, "usage: makewebcams --cities FILE --out DIR [--count N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts and text drawing need the application object, so it must exist before picture() runs.
    QGuiApplication app(argc, argv);
    QString cities, out;
    int count = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString arg = argv[i], value = argv[i + 1];
        if (arg == "--cities")
            cities = value;
        else if (arg == "--out")
            out = value;
        else if (arg == "--count")
            count = value.toInt();
        else
            return usage();
    }
    // toInt gives 0 for text that is not a number, so a malformed count also ends here.
    if (cities.isEmpty() || out.isEmpty() || count <= 0) return usage();

    std::vector<Place> places = readPlaces(cities);
    if (places.empty()) {
        std::fprintf(stderr, "makewebcams: no places in %s\n", qPrintable(cities));
        return 1;
    }
    // Places of equal population keep their order in the file, which makes the choice repeatable.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.population > b.population; });
    std::vector<Place> chosen;
    for (const Place& p : places) {
        if (int(chosen.size()) >= count) break;
        // The first place always passes, as nothing is chosen yet. A later one 2 degrees from a
        // chosen place is dropped for good, so the list can end up shorter than count.
        if (std::all_of(chosen.begin(), chosen.end(),
                        [&](const Place& c) { return arcDegrees(c, p) >= kMinSeparation; }))
            chosen.push_back(p);
    }

    QDir().mkpath(out);
    QFile list(out + "/webcams.tsv");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text)) return 1;
    QTextStream w(&list);
    w << "# Sample webcams of the stand-in at real places (GeoNames); the pictures are drawn.\n"
      << "# id\tlongitude\tlatitude\ttitle\n";
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Place& p = chosen[i];
        // 37 leaves remainder 1 when divided by 6, so consecutive webcams step through all the
        // pictures. The first id, 4294968296, has remainder 2 and the next, 4294968333, has 3. A
        // step sharing a factor with kPictures would leave some pictures unused.
        w << QString::number(kFirstId + 37 * i) << '\t' << QString::number(p.longitude, 'f', 5)
          << '\t' << QString::number(p.latitude, 'f', 5) << '\t' << p.name << ", " << p.country
          << '\n';
    }

    // The format serves as the file extension, and through it selects the encoder.
    struct Kind {
        const char* name;
        int width, height;
        const char* format;
    };
    const Kind kinds[] = {{"icon", 48, 48, "png"},
                          {"thumbnail", 128, 96, "jpg"},
                          {"toenail", 200, 150, "jpg"},
                          {"preview", 400, 224, "jpg"}};
    for (const Kind& k : kinds) {
        const QString dir = out + "/images/" + k.name;
        QDir().mkpath(dir);
        for (int n = 0; n < kPictures; ++n) {
            // Only "toenail" and "preview" are wide enough to get the caption.
            const QImage image = picture(n, k.width, k.height, k.width >= 200);
            const QString file = dir + QString("/sample_%1.").arg(n) + k.format;
            // With a null format Qt goes by the file's suffix. The 80 sets the JPEG quality; PNG
            // stays lossless.
            if (!image.save(file, nullptr, 80)) {
                std::fprintf(stderr, "makewebcams: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    std::printf("%zu webcams, %d pictures per kind\n", chosen.size(), kPictures);
    return 0;
}
