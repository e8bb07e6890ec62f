#include <gtest/gtest.h>

#include <QImage>
#include <QPainterPath>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "model/BorderVectorizer.h"
#include "model/HVPath.h"

using model::BorderVectorizer;
using model::EPoint;
using model::HVPath;

namespace {

// A black mask with the given image pixels set to white.
QImage mask(int width, int height, const std::vector<std::pair<int, int>>& set = {}) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (auto [x, y] : set) image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

QImage filledRect(int width, int height, QRect rect, QRgb colour = qRgb(255, 255, 255)) {
    QImage image = mask(width, height);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) image.setPixel(x, y, colour);
    return image;
}

// The vertices of a path's first subpath.
std::vector<QPointF> vertices(const QPainterPath& path) {
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i));
    return points;
}

}  // namespace

// Points print as (x, y) in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}
QT_END_NAMESPACE

namespace {

// Collects the messages logged while it lives.
struct LogCapture {
    LogCapture() {
        messages().clear();
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                             const QString& text) { messages().push_back(text); });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static std::vector<QString>& messages() {
        static std::vector<QString> list;
        return list;
    }
    QtMessageHandler previous;
};

TEST(BorderVectorizer, ImagesWithoutSeedsGiveNoPolygons) {
    struct Case {
        const char* what;
        QImage image;
    };
    const Case cases[] = {
        {"null image", QImage()},
        {"all black", mask(8, 8)},
        {"one column, all white", filledRect(1, 8, QRect(0, 0, 1, 8))},
        {"one row, all white", filledRect(8, 1, QRect(0, 0, 8, 1))},
        // The last image column and the top image row (the bottom rows once mirrored) are not
        // scanned.
        {"only the unscanned column", filledRect(6, 6, QRect(5, 0, 1, 6))},
        {"only the unscanned row", filledRect(6, 6, QRect(0, 0, 6, 1))},
    };
    for (const Case& c : cases) {
        BorderVectorizer tracer;
        EXPECT_TRUE(tracer.polygonListForImage(c.image).empty()) << c.what;
    }
}

TEST(BorderVectorizer, ASinglePixelGivesNoPolygon) {
    BorderVectorizer tracer;
    EXPECT_TRUE(tracer.polygonListForImage(mask(5, 5, {{2, 2}})).empty());
    // Its walk cannot move: the start and the stuck point.
    const auto walk = tracer.walkBorderX(3, 3);
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[0], EPoint(3, 3, EPoint::kStartBack));
    EXPECT_EQ(walk[1], EPoint(3, 3, EPoint::kStuckBack));
}

TEST(BorderVectorizer, AFilledSquareGivesOneClosedPolygonThroughItsBorder) {
    BorderVectorizer tracer;
    // Image pixels 2..4 of a 7 x 7 image: framed columns and rows 3..5.
    const auto polygons = tracer.polygonListForImage(filledRect(7, 7, QRect(2, 2, 3, 3)));
    ASSERT_EQ(polygons.size(), 1u);  // neither the border nor the centre seeds again

    const auto walk = tracer.walkBorderX(3, 3);
    ASSERT_EQ(walk.size(), 9u);  // eight steps back to the start
    EXPECT_TRUE(walk.back().samePosition(walk.front()));
    std::set<std::pair<uint32_t, uint32_t>> border;
    for (size_t i = 0; i + 1 < walk.size(); ++i) border.insert({walk[i].x(), walk[i].y()});
    const std::set<std::pair<uint32_t, uint32_t>> expected = {{3, 3}, {3, 4}, {3, 5}, {4, 5},
                                                              {5, 5}, {5, 4}, {5, 3}, {4, 3}};
    EXPECT_EQ(border, expected);

    // Vertices where the walk turns, closed back to the start (the path drops the line from
    // the start to itself that the first turn adds).
    const auto points = vertices(polygons[0]);
    const std::vector<QPointF> turns = {{3, 3}, {3, 5}, {5, 5}, {5, 3}, {3, 3}};
    EXPECT_EQ(points, turns);
    const HVPath outline(polygons[0]);
    for (auto [x, y] : expected) EXPECT_TRUE(outline.containsPoint(QPointF(x, y))) << x << "," << y;
    EXPECT_TRUE(outline.containsPoint(QPointF(4, 4)));
    EXPECT_FALSE(outline.containsPoint(QPointF(6, 4)));
}

TEST(BorderVectorizer, TheImageIsFramedAndMirroredTopToBottom) {
    BorderVectorizer tracer;
    // A bar in image row 1 of a 6 x 4 image lands in framed row 4 - 1 - 1 + 1 = 3.
    const auto polygons = tracer.polygonListForImage(filledRect(6, 4, QRect(1, 1, 3, 1)));
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].boundingRect(), QRectF(2, 3, 2, 0));
    EXPECT_EQ(tracer.size(), QSizeF(8, 6));
    const auto& layout = tracer.layout();
    EXPECT_EQ(layout.bitsPerPixel, 32u);
    EXPECT_EQ(layout.bytesPerRow, 8u * 4);
    EXPECT_EQ(layout.imageAlphaInfo, BorderVectorizer::AlphaPremultipliedFirst);
    // The frame is opaque black; a set pixel is stored alpha first.
    EXPECT_EQ(tracer.copyPixelForX(0, 0), (std::array<uint8_t, 4>{255, 0, 0, 0}));
    EXPECT_EQ(tracer.copyPixelForX(2, 3), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(BorderVectorizer::redForPixelData(*tracer.copyPixelForX(2, 3)), 255);
}

TEST(BorderVectorizer, RegionsAreFoundInScanOrder) {
    BorderVectorizer tracer;
    QImage image = filledRect(10, 8, QRect(5, 1, 3, 2));
    for (int y = 4; y <= 5; ++y)
        for (int x = 1; x <= 2; ++x) image.setPixel(x, y, qRgb(255, 255, 255));
    const auto polygons = tracer.polygonListForImage(image);
    ASSERT_EQ(polygons.size(), 2u);
    // Mirrored rows: the lower region of the image comes first.
    EXPECT_EQ(polygons[0].boundingRect(), QRectF(2, 3, 1, 1));
    EXPECT_EQ(polygons[1].boundingRect(), QRectF(6, 6, 2, 1));
}

TEST(BorderVectorizer, SeedsMustBeRedderThanTheThreshold) {
    const QImage image = filledRect(6, 6, QRect(1, 1, 3, 3), qRgb(102, 0, 0));  // red 0.4
    struct Case {
        float threshold;
        size_t polygons;
    };
    for (const Case c : {Case{0.0f, 1}, Case{0.3f, 1}, Case{0.45f, 0}, Case{0.5f, 0}}) {
        BorderVectorizer tracer;
        tracer.setThreshold(c.threshold);
        EXPECT_EQ(tracer.polygonListForImage(image).size(), c.polygons) << c.threshold;
    }
    // Green and blue do not count.
    BorderVectorizer tracer;
    EXPECT_TRUE(
        tracer.polygonListForImage(filledRect(6, 6, QRect(1, 1, 3, 3), qRgb(0, 255, 255))).empty());
}

TEST(BorderVectorizer, ALongBorderStopsAfterTenThousandStepsAndStillGivesAPolygon) {
    // A line one pixel high and 5100 long: walking round it takes 10198 steps.
    BorderVectorizer tracer;
    const QImage image = filledRect(5102, 3, QRect(1, 1, 5100, 1));
    LogCapture log;
    const auto polygons = tracer.polygonListForImage(image);
    ASSERT_EQ(polygons.size(), 1u);
    int count = 0;
    for (const QString& m : LogCapture::messages())
        count += m == QLatin1String(BorderVectorizer::kTooManyPointsMessage);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tracer.walkBorderX(2, 2).size(), size_t(BorderVectorizer::kMaxSteps) + 1);
    EXPECT_EQ(polygons[0].boundingRect(), QRectF(2, 2, 5099, 0));
}

TEST(BorderVectorizer, StepsTurnFromJustPastTheWayBack) {
    BorderVectorizer::Neighbourhood raster;
    raster.fill(Qt::black);
    // Set neighbours: east (index 5) and south (index 7).
    raster[5] = Qt::white;
    raster[7] = Qt::white;
    struct Case {
        uint32_t back;
        EPoint next;
    };
    const Case cases[] = {
        {4, EPoint(10, 21, 2)},  // from west: south-west, then south
        {6, EPoint(11, 20, 4)},  // from south: south-east, then east
        {0, EPoint(10, 21, 2)},  // from east: north-east round to south
        {7, EPoint(11, 20, 4)},
    };
    for (const Case& c : cases) {
        const EPoint next = BorderVectorizer::stepWithEPoint(EPoint(10, 20, c.back), raster);
        EXPECT_EQ(next, c.next) << "back " << c.back;
    }
    raster.fill(Qt::black);
    EXPECT_EQ(BorderVectorizer::stepWithEPoint(EPoint(10, 20, 3), raster), EPoint(10, 20, 0));
}

TEST(BorderVectorizer, PixelsAreReadOnlyFromThirtyTwoBitLayouts) {
    BorderVectorizer tracer;
    BorderVectorizer::BitmapLayout layout;
    layout.size = QSizeF(2, 1);
    layout.bitsPerPixel = 32;
    layout.bytesPerRow = 8;
    std::vector<uint8_t> bytes = {10, 20, 30, 40, 255, 255, 255, 255};

    layout.imageAlphaInfo = BorderVectorizer::AlphaPremultipliedFirst;
    tracer.setBitmap(bytes, layout);
    EXPECT_EQ(tracer.colorAtX(0, 0), QColor(20, 30, 40, 10));
    layout.imageAlphaInfo = BorderVectorizer::AlphaLast;
    tracer.setBitmap(bytes, layout);
    EXPECT_EQ(tracer.colorAtX(0, 0), QColor(10, 20, 30, 40));
    EXPECT_FALSE(tracer.colorAtX(2, 0));   // past the row
    EXPECT_FALSE(tracer.colorAtX(0, 1));   // past the bitmap
    EXPECT_FALSE(tracer.colorAtX(-1, 0));  // before it
    layout.imageAlphaInfo = BorderVectorizer::AlphaNoneSkipFirst;
    tracer.setBitmap(bytes, layout);
    EXPECT_FALSE(tracer.colorAtX(0, 0));

    // A 24-bit bitmap gives no colours, which the walk takes for black.
    layout.imageAlphaInfo = BorderVectorizer::AlphaPremultipliedFirst;
    layout.size = QSizeF(3, 3);
    layout.bitsPerPixel = 24;
    layout.bytesPerRow = 9;
    tracer.setBitmap(std::vector<uint8_t>(27, 255), layout);
    EXPECT_FALSE(tracer.colorAtX(1, 1));
    const auto walk = tracer.walkBorderX(1, 1);
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[1].back(), EPoint::kStuckBack);
}

TEST(HVPath, ContainsPointsInsideAndOnTheOutline) {
    HVPath area(-30, 36, 70, 45);
    area.setName(QStringLiteral("eu"));
    EXPECT_EQ(area.name(), QStringLiteral("eu"));
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {{{10, 50}, true},     {{-30, 50}, true},   {{40, 50}, true},
                          {{0, 36}, true},      {{0, 81}, true},     {{40, 81}, true},
                          {{40.01, 50}, false}, {{0, 35.99}, false}, {{-31, 50}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(area.containsPoint(c.point), c.inside) << c.point.x() << "," << c.point.y();
    const HVPath copy = area;
    EXPECT_EQ(copy.name(), QStringLiteral("eu"));
    EXPECT_TRUE(copy.containsPoint(QPointF(40, 81)));
}

TEST(HVPath, WindingFillCountsOverlappingLoops) {
    // Two loops in the same direction, one inside the other: the inner area winds twice and
    // is inside by the non-zero rule (the even-odd rule would leave it out).
    QPainterPath path;
    path.addRect(QRectF(0, 0, 10, 10));
    path.addRect(QRectF(2, 2, 4, 4));
    path.setFillRule(Qt::OddEvenFill);
    const HVPath winding(path);
    EXPECT_TRUE(winding.containsPoint(QPointF(4, 4)));
    EXPECT_FALSE(HVPath(QPainterPath()).containsPoint(QPointF(0, 0)));
}

}  // namespace
