/*
 * Checks the path from a numeric weather code to a finished image: the code is split into flags
 * and layer names, the layers get rectangles on a canvas, and the result is composed or taken from
 * a cache. The decoding and layout tests call those steps one by one, while the others go through
 * symbolForCode and look at sizes, pixels, moon phase or cache entries. The cache has a memory
 * part and a folder of PNG files, both reached through static functions and so shared between
 * tests. The fixture therefore points the paths at a temporary folder once and empties the cache
 * before each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "model/HVCompoundSymbol.h"
#include "model/HVWeatherSymbols.h"
#include "model/MoonCalculations.h"
#include "platform/Paths.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TestDates.h"

using model::HVCompoundSymbol;
using model::HVWeatherSymbols;

namespace {

using testsupport::utc;

// The symbol images of resources/, a cache folder of the test's own, and a QGuiApplication
// on the offscreen platform (screen scale 1).
class Symbols : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, because QTemporaryDir deletes its folder when destroyed; a plain local would
        // remove the cache's parent folder as soon as set-up returned.
        static QTemporaryDir documents;
        platform::paths::setDocumentsDirectory(documents.path().toStdString());
        platform::paths::setResourcesDirectory(NUBI_SOURCE_DIR "/resources");
        // Qt allows one application object per process, so one that already exists is reused.
        if (!QCoreApplication::instance()) {
            // QGuiApplication keeps a reference to argc and uses argv for its whole life, so both
            // must outlive this function. The application itself is not deleted here.
            static int argc = 1;
            static char name[] = "test_model";
            static char* argv[] = {name, nullptr};
            new QGuiApplication(argc, argv);
        }
    }
    // Empties memory and folder alike, so no test is served an image that an earlier one stored
    // under the same key.
    void SetUp() override { HVWeatherSymbols::clearCache(); }

    // Joins folder and key without checking the key, so a key with "../" gives a path outside the
    // cache folder. The test of unsafe keys relies on that.
    static QString cacheFile(const QString& key) {
        return QString::fromStdString(HVWeatherSymbols::documentsDir()) + "/" + key;
    }
};

// The default 8 x 8 size differs from the sizes the tests request, so a stored marker can be told
// from a composed symbol by its size alone. The format is that of composed symbols; QImage's
// comparison also takes the format into account.
QImage filled(QColor colour, int size = 8) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

struct CodeCase {
    std::uint32_t code;
    bool sun, moon, celestrial, lightning, precipitation;
    std::uint32_t cloud;
    const char *body, *cloudName, *prec, *warning;
};

}  // namespace

// The decimal digits carry the layers. In 2233929 the leading 2 selects the moon and the next 2
// the cloud; 33929 without its last digit gives "prec3392", and that last digit gives "warn9".
// Lightning raises the cloud image by three, here from 2 to "cloud5", though cloud() still reports
// 2. The names and flags are separate answers: 1999999 names "prec9999" but has no precipitation
// flag.
TEST_F(Symbols, CodesDecodeIntoFlagsAndLayers) {
    const CodeCase cases[] = {
        {1100000, true, false, true, false, false, 1, "sun", "cloud1", "", ""},
        {1120000, true, false, true, false, true, 1, "sun", "cloud1", "prec2000", ""},
        {2300000, false, true, true, false, false, 3, "moon8", "cloud3", "", ""},
        {1300025, true, false, true, true, false, 3, "sun", "cloud6", "", "warn5"},
        {1700025, true, false, true, true, false, 7, "sun", "", "", "warn5"},
        {930000, false, false, false, false, true, 0, "", "", "noshadow_prec3000", ""},
        {939000, false, false, false, false, true, 0, "", "", "prec3900", ""},
        {10000002, false, false, false, false, false, 0, "", "", "", "storm"},
        {1000002, true, false, true, false, false, 0, "sun", "", "", "warn2"},
        {9999992, false, false, false, false, false, 0, "", "", "prec9999", "storm"},
        {1999999, true, false, true, false, false, 0, "sun", "", "prec9999", "warn9"},
        {5200000, false, true, true, false, false, 2, "", "cloud2", "", ""},
        // The point panel's codes: clear day with a small storm weight, overcast with rain,
        // a night storm and a light day shower.
        {1999919, true, false, true, true, true, 0, "sun", "", "prec9991", "warn9"},
        {9333999, false, false, false, false, true, 3, "", "cloud3", "prec3399", "warn9"},
        {2233929, false, true, true, true, true, 2, "moon8", "cloud5", "prec3392", "warn9"},
        {1111915, true, false, true, false, true, 1, "sun", "cloud1", "prec1191", "warn5"},
        {0, false, false, false, false, false, 0, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        HVCompoundSymbol symbol;
        // No date is given on this path, so the moon names in the table carry phase 8, the value
        // for a missing date.
        symbol.prepareInstanceForSymbolCode(c.code);
        EXPECT_EQ(symbol.sun(), c.sun);
        EXPECT_EQ(symbol.moon(), c.moon);
        EXPECT_EQ(symbol.celestrial(), c.celestrial);
        EXPECT_EQ(symbol.lightning(), c.lightning);
        EXPECT_EQ(symbol.precipitation(), c.precipitation);
        EXPECT_EQ(symbol.cloud(), c.cloud);
        EXPECT_EQ(symbol.celestialBodyNameForSymbol(c.code), c.body);
        EXPECT_EQ(symbol.cloudNameForSymbol(c.code), c.cloudName);
        EXPECT_EQ(symbol.precNameForSymbol(c.code), c.prec);
        EXPECT_EQ(symbol.warningNameForSymbol(c.code), c.warning);
    }
}

// The phase is a by-product of symbolForCode, so it is read only after an image has been
// requested. The body's name then follows the phase: the full moon's date gives 5 and thus
// "moon5".
TEST_F(Symbols, MoonPhaseFromTheDate) {
    const struct {
        const char* date;
        int phase;
    } cases[] = {
        {nullptr, 8},
        {"2024-01-25T17:53:57Z", 5},  // full moon, m near +-100
        {"2024-03-03T15:23:27Z", 7},  // last quarter, m near -50
        {"2024-03-17T04:10:40Z", 3},  // first quarter, m near 50
        {"2024-01-11T11:57:21Z", 1},  // new moon
        {"2024-01-15T12:00:00Z", 2},  // waxing crescent
        {"2024-01-30T12:00:00Z", 6},  // waning gibbous
        {"2024-01-08T12:00:00Z", 8},  // waning crescent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date ? c.date : "no date");
        HVCompoundSymbol symbol;
        symbol.setWinscale(1);
        const QImage image =
            symbol.symbolForCode(2300000, QSizeF(16, 16), c.date ? utc(c.date) : QDateTime());
        EXPECT_EQ(symbol.moonphase(), c.phase);
        EXPECT_EQ(symbol.celestialBodyNameForSymbol(2300000), QString("moon%1").arg(c.phase));
        EXPECT_FALSE(image.isNull());
    }
}

TEST_F(Symbols, MoonPhaseBoundaries) {
    // The percentage bands, checked through the dates that give them.
    const QDateTime start = utc("2024-01-11T11:57:21Z");  // new moon
    // The first sample is the new moon itself, so counting starts in phase 1 and the first change
    // counted is the step to 2.
    int last = 1;
    int changes = 0;
    // Six-hour steps up to hour 714, or 29.75 days, reach just past the next new moon, so the
    // return from phase 8 to 1 is counted too.
    for (int hour = 0; hour < 30 * 24; hour += 6) {
        const QDateTime date = start.addSecs(qint64(hour) * 3600);
        HVCompoundSymbol symbol;
        symbol.setWinscale(1);
        // Called for its effect on the phase; the tiny canvas is enough because the image is not
        // looked at.
        symbol.symbolForCode(2000000, QSizeF(4, 4), date);
        const double m = model::MoonCalculations::currentMoonForDate(date);
        // The value is positive while the moon waxes and negative while it wanes, so 50 is phase 3
        // and -50 is phase 7. Near full moon it jumps from about 100 to about -100; both ends
        // belong to phase 5, so the jump adds no change to the count.
        const int expected = m >= 0 ? (m < 3      ? 1
                                       : m < 37.5 ? 2
                                       : m < 62.5 ? 3
                                       : m < 97   ? 4
                                                  : 5)
                                    : (m > -3      ? 1
                                       : m > -37.5 ? 8
                                       : m > -62.5 ? 7
                                       : m > -97   ? 6
                                                   : 5);
        // A fatal check, since the count of changes means nothing once one phase is wrong.
        ASSERT_EQ(symbol.moonphase(), expected) << m;
        if (symbol.moonphase() != last) ++changes;
        last = symbol.moonphase();
    }
    EXPECT_EQ(changes, 8);  // 1 2 3 4 5 6 7 8 1 over a lunation
}

// Where a layer is placed: scale s at centre (x, y) from the top left, in canvas fractions.
struct Placement {
    double scale, x, y;
};
// Full size and centred: the placement expected of a layer that the code does not move.
constexpr Placement kWhole{1, 0.5, 0.5};

// Width and height scale separately, so a layer stretches with a canvas that is not square. The
// canvas must start at (0, 0), as its origin is not added. With y = 0.375 on a canvas 96 high the
// centre is expected at 0.625 * 96 = 60 from the bottom.
void expectPlaced(const QRectF& rect, const QRectF& canvas, Placement p, const char* what) {
    SCOPED_TRACE(what);
    const double w = canvas.width(), h = canvas.height();
    EXPECT_NEAR(rect.width(), p.scale * w, 1e-3);
    EXPECT_NEAR(rect.height(), p.scale * h, 1e-3);
    EXPECT_NEAR(rect.center().x(), p.x * w, 1e-3);
    // The rectangle's origin is at the bottom left.
    EXPECT_NEAR(rect.center().y(), (1 - p.y) * h, 1e-3);
}

TEST_F(Symbols, LayoutTable) {
    const struct {
        std::uint32_t code;
        Placement body, cloud, prec;
    } cases[] = {
        {1999999, kWhole, kWhole, kWhole},
        {2999999, kWhole, kWhole, kWhole},
        {1120000, {0.8, 0.4, 0.375}, {0.95, 0.615, 0.416}, {1.0, 0.5391, 0.5}},
        {2420000, {0.75, 0.3975, 0.375}, {0.95, 0.615, 0.416}, {1.0, 0.5391, 0.5}},
        {1100000, {0.9, 0.4, 0.475}, {1.0, 0.6397, 0.5303}, kWhole},
        {2400000, {0.84, 0.4063, 0.475}, {1.0, 0.6397, 0.5303}, kWhole},
        {1320000, {0.8, 0.435, 0.3516}, {0.925, 0.5127, 0.422}, kWhole},
        {2820000, {0.75, 0.435, 0.3516}, {0.925, 0.5127, 0.422}, kWhole},
        {1020000, {0.8, 0.5, 0.5}, {0.925, 0.5127, 0.422}, kWhole},
        {2900000 + 20000, {0.75, 0.5, 0.5}, {0.925, 0.5127, 0.422}, kWhole},
        {1200000, {0.8, 0.435, 0.4492}, {0.925, 0.5127, 0.5193}, kWhole},
        {2000000, {0.75, 0.435, 0.4492}, {0.925, 0.5127, 0.5193}, kWhole},
        {5300000, {0.75, 0.435, 0.4492}, {0.925, 0.5127, 0.5193}, kWhole},  // moon flag only
        {320000, kWhole, {0.9, 0.52, 0.375}, {1.0, 0.5, 0.4512}},
        {20000, kWhole, {0.9, 0.52, 0.375}, {1.0, 0.5, 0.2}},
        {9320000, kWhole, {0.9, 0.52, 0.375}, {1.0, 0.5, 0.4512}},
        {300000, kWhole, kWhole, kWhole},
        {1199990, {0.9, 0.4, 0.475}, {1.0, 0.6397, 0.5303}, kWhole},  // p 99990: no precipitation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The second canvas is twice as wide as high, which shows up any fraction taken from the
        // wrong side.
        for (QRectF canvas : {QRectF(0, 0, 100, 100), QRectF(0, 0, 192, 96)}) {
            HVCompoundSymbol symbol;
            symbol.prepareInstanceForSymbolCode(c.code);
            // The rectangles are worked out from the canvas, so it must be set before
            // prepareRectsForSymbolCode.
            symbol.setCanvas(canvas);
            symbol.prepareRectsForSymbolCode(c.code);
            expectPlaced(symbol.celestrialRect(), canvas, c.body, "body");
            expectPlaced(symbol.cloudRect(), canvas, c.cloud, "cloud");
            expectPlaced(symbol.precRect(), canvas, c.prec, "precipitation");
        }
    }
}

TEST_F(Symbols, ScaleAndPositionHelpers) {
    const QRectF canvas(0, 0, 100, 200);
    EXPECT_EQ(HVCompoundSymbol::scaleAndCenter(canvas, 0.5, canvas), QRectF(25, 50, 50, 100));
    // Scaling is about the centre of the canvas, not of the rectangle: the centre is (50, 100), so
    // x becomes 50 + 0.5 * (10 - 50) = 30 and y becomes 100 + 0.5 * (20 - 100) = 60.
    EXPECT_EQ(HVCompoundSymbol::scaleAndCenter(QRectF(10, 20, 40, 40), 0.5, canvas),
              QRectF(30, 60, 20, 20));
    // The size stays and only the centre moves. The point counts from the top and the rectangle
    // from the bottom, so the centre is (0.4 * 100, 0.75 * 200) = (40, 150), which puts the origin
    // at (15, 100).
    EXPECT_EQ(
        HVCompoundSymbol::positionAtCenter(QRectF(25, 50, 50, 100), QPointF(0.4, 0.25), canvas),
        QRectF(15, 100, 50, 100));
}

TEST_F(Symbols, CanvasSizeFollowsTheScale) {
    const struct {
        QSizeF size;
        float scale;
        QSize pixels;
    } cases[] = {{{96, 96}, 2, {192, 192}},
                 {{96, 96}, 1, {96, 96}},
                 {{40.7, 30.5}, 2, {80, 61}},
                 {{50, 20}, 3, {150, 60}},
                 {{32, 32}, 1.5, {48, 48}}};
    for (const auto& c : cases) {
        HVCompoundSymbol symbol;
        symbol.setWinscale(c.scale);
        const QImage image = symbol.symbolForCode(1120000, c.size);
        EXPECT_EQ(image.size(), c.pixels);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // The canvas rectangle keeps fractions that the image cannot: 40.7 wide at scale 2 is 81.4
        // here.
        EXPECT_EQ(symbol.canvas(),
                  QRectF(0, 0, c.size.width() * c.scale, c.size.height() * c.scale));
    }
    HVCompoundSymbol symbol;
    EXPECT_EQ(symbol.winscale(), 1.0f);  // the offscreen screen
    // An empty, negative or enormous size yields a null image, so callers have to test for
    // isNull().
    EXPECT_TRUE(symbol.symbolForCode(1120000, QSizeF(0, 50)).isNull());
    EXPECT_TRUE(symbol.symbolForCode(1120000, QSizeF(-5, 50)).isNull());
    EXPECT_TRUE(symbol.symbolForCode(1120000, QSizeF(1e9, 50)).isNull());
}

TEST_F(Symbols, ComposedPixels) {
    HVCompoundSymbol symbol;
    symbol.setWinscale(2);
    const QImage image = symbol.symbolForCode(1100000, QSizeF(64, 64));
    ASSERT_EQ(image.size(), QSize(128, 128));
    // Takes fractions of the canvas from the top left, the image being 64 * 2 = 128 pixels wide
    // and high.
    auto at = [&](double x, double y) { return image.pixelColor(int(x * 128), int(y * 128)); };
    // The sun's top ray, above the cloud: Meteocons amber.
    const QColor ray = at(0.4, 0.1);
    EXPECT_GT(ray.alpha(), 200);
    EXPECT_GT(ray.red(), 220);
    EXPECT_GT(ray.green(), 160);
    EXPECT_LT(ray.blue(), 90);
    // The middle of the cloud, over the sun: white.
    const QColor cloud = at(0.64, 0.56);
    EXPECT_EQ(cloud.alpha(), 255);
    EXPECT_GT(cloud.red(), 225);
    EXPECT_GT(cloud.blue(), 235);
    // The corners stay clear.
    EXPECT_EQ(at(0.01, 0.99).alpha(), 0);
    EXPECT_EQ(at(0.99, 0.01).alpha(), 0);

    // Without the body the ray is gone.
    HVCompoundSymbol night;
    night.setWinscale(2);
    // The code still asks for the sun; the switch alone leaves it out. The pixel read is the one
    // where the ray was found above.
    night.setIgnoreCelestrial(true);
    EXPECT_EQ(night.symbolForCode(1100000, QSizeF(64, 64))
                  .pixelColor(int(0.4 * 128), int(0.1 * 128))
                  .alpha(),
              0);

    // Rain without a cloud moves up from the bottom (rows run downwards in the image): the
    // middle drop of "prec2000", at 0.76 of its layer, lands at 0.76 - 0.3.
    const QImage rain = HVCompoundSymbol().symbolForCode(20000, QSizeF(100, 100));
    const QColor drop = rain.pixelColor(50, 46);
    EXPECT_GT(drop.alpha(), 200);
    EXPECT_GT(drop.blue(), drop.red() + 60);
    // The rain layer is as high as the canvas and moved up by 0.3, so it ends at row 70 and the
    // rows below must be fully clear.
    for (int y = 70; y < 100; ++y) ASSERT_EQ(rain.pixelColor(50, y).alpha(), 0) << y;

    // A code without any image is a clear canvas.
    const QImage empty = HVCompoundSymbol().symbolForCode(0, QSizeF(10, 12));
    ASSERT_EQ(empty.size(), QSize(10, 12));
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x) ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0);
}

TEST_F(Symbols, GoldenStrip) {
    // One strip of typical symbols: day cloud, day rain, night storm, snow without cloud,
    // overcast rain with a warning, and the unplaced clear-day code.
    const std::uint32_t codes[] = {1100000, 1120000, 2233929, 939000, 9333995, 1999999};
    const int cell = 64;
    // Four bytes a pixel leave no padding between rows, so the raw bytes can be handed over with
    // just width and height.
    QImage strip(cell * int(std::size(codes)), cell, QImage::Format_RGBA8888);
    strip.fill(QColor(64, 96, 140));
    {
        // The inner block ends the painter before the strip's bytes are read.
        QPainter painter(&strip);
        for (size_t i = 0; i < std::size(codes); ++i) {
            HVCompoundSymbol symbol;
            // Scale and date are fixed so that the picture does not change with the screen or the
            // day. The date matters to the night storm, whose moon is drawn full.
            symbol.setWinscale(1);
            painter.drawImage(
                int(i) * cell, 0,
                symbol.symbolForCode(codes[i], QSizeF(cell, cell), utc("2024-01-25T18:00:00Z")));
        }
    }
    EXPECT_TRUE(testsupport::matchesGolden("model/symbols_strip", strip.constBits(), strip.width(),
                                           strip.height()));
}

TEST_F(Symbols, CacheHitServesTheStoredImage) {
    HVCompoundSymbol first;
    first.setUseCache(true);
    const QImage composed = first.symbolForCode(1120000, QSizeF(48, 48));
    // The key holds the hidden-body switch, the code, width, height and scale. Whatever changes
    // the picture has to be in it, or one symbol would be served in place of another.
    const QString key =
        QString::asprintf("%d+%s+%04.2f+%04.2f+%2.2f.png", 0, "1120000", 48.0, 48.0, 1.0);
    ASSERT_EQ(key, "0+1120000+48.00+48.00+1.00.png");
    EXPECT_TRUE(QFile::exists(cacheFile(key)));
    EXPECT_EQ(HVWeatherSymbols::imageFromCacheForKey(key), composed);

    // A second symbol of the same code and size is whatever the cache holds: nothing is drawn.
    const QImage marker = filled(Qt::red);
    // Replaces the stored symbol under its own key, so a red result can only have come from the
    // cache.
    HVWeatherSymbols::addObjectToCache(marker, key);
    HVCompoundSymbol second;
    second.setUseCache(true);
    EXPECT_EQ(second.symbolForCode(1120000, QSizeF(48, 48)), marker);
    // Without the cache it is composed again.
    EXPECT_EQ(HVCompoundSymbol().symbolForCode(1120000, QSizeF(48, 48)), composed);
    // Another size or the hidden body is another key.
    HVCompoundSymbol other;
    other.setUseCache(true);
    other.setIgnoreCelestrial(true);
    EXPECT_NE(other.symbolForCode(1120000, QSizeF(48, 48)), marker);
    EXPECT_TRUE(QFile::exists(cacheFile("1+1120000+48.00+48.00+1.00.png")));
}

TEST_F(Symbols, MemoryMissIsServedFromTheFile) {
    HVCompoundSymbol symbol;
    symbol.setUseCache(true);
    symbol.symbolForCode(2300000, QSizeF(32, 32));
    // Moon symbols have the phase in front, as the same code looks different on another date. No
    // date was passed, hence 8.
    const QString key = "8+0+2300000+32.00+32.00+1.00.png";  // moon phase first
    ASSERT_TRUE(QFile::exists(cacheFile(key)));

    // Clears memory only and leaves the file, which is then overwritten with a blue image. Getting
    // that 8 x 8 image back shows that the file was read and was not rescaled to 32 x 32.
    HVWeatherSymbols::symbolCache().removeAllObjects();
    ASSERT_TRUE(filled(Qt::blue).save(cacheFile(key), "PNG"));
    HVCompoundSymbol again;
    again.setUseCache(true);
    const QImage served = again.symbolForCode(2300000, QSizeF(32, 32));
    EXPECT_EQ(served.size(), QSize(8, 8));
    EXPECT_EQ(served.pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(HVWeatherSymbols::symbolCache().count(), 1);  // back in memory

    // An unreadable file is a miss.
    HVWeatherSymbols::symbolCache().removeAllObjects();
    QFile garbage(cacheFile(key));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("not a png");
    // Closing writes out the buffered bytes before the file is read again.
    garbage.close();
    EXPECT_TRUE(HVWeatherSymbols::imageFromCacheForKey(key).isNull());
    // After the failed read the symbol is composed anew at the requested size.
    EXPECT_EQ(again.symbolForCode(2300000, QSizeF(32, 32)).size(), QSize(32, 32));
}

TEST_F(Symbols, ClearCacheAndUnsafeKeys) {
    HVWeatherSymbols::addObjectToCache(filled(Qt::green), "k.png");
    ASSERT_TRUE(QFile::exists(cacheFile("k.png")));
    HVWeatherSymbols::clearCache();
    // Clearing removes the folder itself, not just its files, so storing an image has to create it
    // again.
    EXPECT_FALSE(QDir(QString::fromStdString(HVWeatherSymbols::documentsDir())).exists());
    EXPECT_TRUE(HVWeatherSymbols::imageFromCacheForKey("k.png").isNull());
    HVWeatherSymbols::addObjectToCache(filled(Qt::green), "k.png");  // folder made again
    EXPECT_TRUE(QFile::exists(cacheFile("k.png")));

    // A key that is no plain file name stays in memory only.
    HVWeatherSymbols::addObjectToCache(filled(Qt::green), "../escaped.png");
    EXPECT_FALSE(QFile::exists(cacheFile("../escaped.png")));
    EXPECT_FALSE(HVWeatherSymbols::imageFromCacheForKey("../escaped.png").isNull());
}

TEST_F(Symbols, NamedImagesFitTheirSize) {
    const QImage sun = HVWeatherSymbols::imageForSymbolName("sun");
    ASSERT_FALSE(sun.isNull());
    EXPECT_EQ(sun.size(), QSize(128, 128));
    EXPECT_TRUE(HVWeatherSymbols::imageForSymbolName("no-such-layer").isNull());
    EXPECT_TRUE(HVWeatherSymbols::imageForSymbolName("no-such-layer", QSizeF(20, 20)).isNull());
    // Shows that the null images above come from the unknown name and not from a bundle that
    // failed to load.
    ASSERT_TRUE(HVWeatherSymbols::symbolBundle().has_value());

    // The square image keeps its proportions: in 40 x 20 it becomes 20 x 20 and is centred over
    // columns 10 to 29. Column 2 is therefore margin and column 20 the middle of the sun.
    const QImage fitted = HVWeatherSymbols::imageForSymbolName("sun", QSizeF(40, 20));
    ASSERT_EQ(fitted.size(), QSize(40, 20));
    EXPECT_EQ(fitted.pixelColor(2, 10).alpha(), 0);     // the margin of the 20 x 20 fit
    EXPECT_GT(fitted.pixelColor(20, 10).alpha(), 200);  // the sun's disc
    // A lookup with a size uses the cache without being told to, under the name, size and scale.
    EXPECT_TRUE(QFile::exists(cacheFile("sun+40.00+20.00+1.00.png")));
    // The stored image is returned as it is, even at the wrong size, so the 8 x 8 result proves
    // the hit.
    HVWeatherSymbols::addObjectToCache(filled(Qt::red), "sun+40.00+20.00+1.00.png");
    EXPECT_EQ(HVWeatherSymbols::imageForSymbolName("sun", QSizeF(40, 20)).size(), QSize(8, 8));
}
