// The favourite labels drawn with Qt over the globe, and the names of the point-of-interest
// atlas drawn with the label font.
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <cmath>
#include <limits>
#include <memory>

#include "app/globe/HVCityLabelOverlay.h"
#include "engine/HVPOIRenderer.h"
#include "engine/POIRenderer.h"
#include "engine/SphereView.h"
#include "streaming/poi/POIAtlasQtRaster.h"
#include "streaming/poi/QtTextMeasurer.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/WorldMapTestSupport.h"

using namespace app;
using namespace streaming;

namespace {

bool isWhite(QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; }
bool isDark(QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; }

}  // namespace

// Each label: a white dot with a black rim centred on its place, the name in white with a
// black shadow to its right. Faded labels are not drawn.
TEST(HVCityLabelOverlayDrawing, DotAndShadowedName) {
    apptest::ensureApplication();
    HVPOIRenderer labels(14.0f, std::make_shared<QtTextMeasurer>());
    labels.setPOIsToDraw(
        {HVPOILocation{"Kigali", 30.06, -1.95, 1}, HVPOILocation{"Ghost", -60, 20, 2}});
    const SphereView flat = worldmaptest::makeView(240, 1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 12; ++i) labels.renderPOIsWithSphereView(flat, 1.0f, 0.1f, 1.0f);
    labels.poisToDraw()[1]->alpha = 0.0f;
    labels.renderPOIsWithSphereView(flat, 1.0f, 0.0f, 1.0f);
    ASSERT_EQ(labels.poiLabels()[1]->alpha, 0.0f);

    const HVCityLabel& kigali = *labels.poiLabels()[0];
    EXPECT_EQ(kigali.frame.width, std::ceil(QtTextMeasurer().sizeOfText("Kigali", 14.0f).width));
    HVCityLabelOverlay overlay;
    overlay.resize(240, 240);
    overlay.setRenderer(&labels);
    QImage shot(240, 240, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(0, 0, 255));
    overlay.render(&shot);

    float x, y, z;
    SphereViewGeoToScreen(&flat, 30.06f * kEnginePi / 180.0f, -1.95f * kEnginePi / 180.0f, &x, &y,
                          &z);
    // The dot is centred on the place (6 points left of the label, 8 wide).
    EXPECT_TRUE(isWhite(shot.pixelColor(int(x), int(y))));
    // Its black rim darkens the blue background at its left edge.
    int rim = 255;
    for (int px = int(x) - 6; px <= int(x) - 2; ++px)
        rim = std::min(rim, shot.pixelColor(px, int(y)).blue());
    EXPECT_LT(rim, 140);
    int white = 0, dark = 0;
    for (int py = int(kigali.frame.y); py < int(kigali.frame.y + kigali.frame.height) + 1; ++py)
        for (int px = int(kigali.frame.x); px <= int(kigali.frame.x + kigali.frame.width); ++px) {
            white += isWhite(shot.pixelColor(px, py));
            dark += isDark(shot.pixelColor(px, py));
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(dark, 20);
    // Nothing of the faded label: the background shows around its place.
    const HVCityLabel& ghost = *labels.poiLabels()[1];
    for (int py = int(ghost.frame.y); py < int(ghost.frame.y + ghost.frame.height); ++py)
        for (int px = int(ghost.frame.x) - 10; px < int(ghost.frame.x + ghost.frame.width); ++px)
            ASSERT_EQ(shot.pixelColor(px, py), QColor(0, 0, 255));
}

// A favourite stored at no place (a position that is no number, or past a float's range) gets
// a label whose frame and fade are no numbers: it is not drawn, and the labels at their places
// are, without a warning of Qt's in each frame.
TEST(HVCityLabelOverlayDrawing, ALabelAtNoPlaceIsNotDrawn) {
    apptest::ensureApplication();
    HVPOIRenderer labels(14.0f, std::make_shared<QtTextMeasurer>());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    labels.setPOIsToDraw(
        {HVPOILocation{"Nowhere", 10, nan, 1}, HVPOILocation{"Kigali", 30.06, -1.95, 2},
         HVPOILocation{"Beyond", 1e300, 50, 3},
         HVPOILocation{"Endless", -std::numeric_limits<double>::infinity(), 0, 4}});
    const SphereView flat = worldmaptest::makeView(240, 1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 12; ++i) labels.renderPOIsWithSphereView(flat, 1.0f, 0.1f, 1.0f);
    int unplaced = 0;
    for (const HVCityLabel* label : labels.viewLabels())
        if (!(label->alpha <= 0.0f) && !std::isfinite(label->frame.x)) ++unplaced;
    ASSERT_GT(unplaced, 0) << "the labels at no place must reach the overlay for this test";

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    HVCityLabelOverlay overlay;
    overlay.resize(240, 240);
    overlay.setRenderer(&labels);
    overlay.labelsMoved();
    QImage shot(240, 240, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(0, 0, 255));
    overlay.render(&shot);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    float x, y, z;
    SphereViewGeoToScreen(&flat, 30.06f * kEnginePi / 180.0f, -1.95f * kEnginePi / 180.0f, &x, &y,
                          &z);
    EXPECT_TRUE(isWhite(shot.pixelColor(int(x), int(y))));
}

// Names go into their cells in white, with the font's measures.
TEST(POIAtlasQtRasterDrawing, NamesInTheirCells) {
    apptest::ensureApplication();
    POIAtlasQtRaster raster;
    EXPECT_TRUE(raster.hasLabelFont());
    EXPECT_GT(raster.labelXHeight(), 3.0f);
    EXPECT_GT(raster.labelWidth("Kathmandu"), raster.labelWidth("Lhasa"));
    EXPECT_GT(raster.labelBulletWidth(), 1.0f);
    std::vector<uint8_t> pixels(128 * 128 * 4, 0);
    raster.begin(pixels.data(), 128, 128);
    const POIAtlasContents atlas =
        POIRenderer::renderPOIAtlasOnContext(raster, 128,
                                             {POI::initWithName("Lhasa", 91.1f, 29.6f, 1),
                                              POI::initWithName("Kathmandu", 85.3f, 27.7f, 2)});
    raster.end();
    ASSERT_EQ(atlas.poiTiles.size(), 2u);
    int inside = 0, outside = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint8_t* p = &pixels[size_t(y * 128 + x) * 4];
            if (p[3] == 0) continue;
            EXPECT_EQ(p[0], p[3]);  // white, premultiplied
            bool inCell = false;
            for (const POIAtlasTile& t : atlas.poiTiles)
                inCell |=
                    x >= t.x && x < t.x + t.width + 1 && y >= t.y - t.height - 1 && y < t.y + 1;
            (inCell ? inside : outside)++;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}
