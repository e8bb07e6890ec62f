#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/SphereView.h"
#include "engine/VectorManager.h"
#include "engine/WorldMap.h"
#include "engine/WorldMapVectors.h"
#include "tests/engine/WorldMapTestSupport.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"

namespace {

using namespace worldmaptest;

constexpr int kSize = 128;

class WorldMapVectors : public ::testing::Test {
protected:
    testsupport::GlContext gl{kSize, kSize};
    _WorldMapGL* wm = nullptr;
    VectorManager manager;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        WorldMapCreate(&wm, 8, nullptr);
    }
    void TearDown() override { WorldMapDestroy(&wm); }

    // One update step and one draw of the shapes over a black frame.
    std::vector<uint8_t> draw(const SphereView& view, float opacity = 1.0f) {
        manager.updateVectorsWithDeltaTime(1.0f / 30, wm);
        glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer());
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        WorldMapRenderVectors(wm, 1.0f / 30, &view, opacity);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return gl.readPixels();
    }
    WorldMapVectorInfo info(int index) {
        WorldMapVectorInfo i{};
        EXPECT_EQ(WorldMapGetVectorInfo(wm, index, &i), 1) << index;
        return i;
    }
    float firstLongitude(int index) {
        float lon = -1, lat, scale;
        WorldMapGetVectorPoint(wm, index, 0, &lon, &lat, &scale);
        return lon;
    }
    Vector* line(const std::string& key, float lon, int type = 1) {
        Vector* v = manager.createVectorForKey(key, type, 0, 0);
        v->setNumPoints(2);
        v->setPointAtIndex(0, lon, -30, 1);
        v->setPointAtIndex(1, lon, 30, 1);
        return v;
    }
};

// Lit pixels of row `y`.
int litInRow(const std::vector<uint8_t>& px, int y, int threshold = 128) {
    int n = 0;
    for (int x = 0; x < kSize; ++x) n += px[size_t(y * kSize + x) * 4] >= threshold;
    return n;
}

}  // namespace

TEST_F(WorldMapVectors, ShapesTakeTheirPlacesInTheEngine) {
    Vector* a = line("a", 10);
    Vector* b = line("b", 20, 2);
    EXPECT_EQ(a->index(), 0);
    EXPECT_EQ(b->index(), 1);
    EXPECT_EQ(manager.vectorForKey("b"), b);
    EXPECT_EQ(manager.vectorForKey("c"), nullptr);
    EXPECT_FALSE(manager.numVectorsIsValid());
    draw(makeView(kSize, 1, 0, 0, 0));
    EXPECT_TRUE(manager.numVectorsIsValid());
    EXPECT_TRUE(a->isValid() && b->isValid());
    ASSERT_EQ(WorldMapGetNumVectors(wm), 2);
    EXPECT_EQ(info(1).type, 2);
    EXPECT_EQ(info(1).numPoints, 2);
    EXPECT_EQ(firstLongitude(0), 10);
    EXPECT_EQ(firstLongitude(1), 20);
    EXPECT_EQ(info(0).geometryValid, 1);  // tessellated when drawn

    // Defaults: width 10, border 2, white with a black border; alpha scales both alphas.
    a->setAlpha(0.5f);
    a->setColorA(0.8f);
    draw(makeView(kSize, 1, 0, 0, 0));
    const WorldMapVectorInfo i = info(0);
    EXPECT_EQ(i.width, 10);
    EXPECT_EQ(i.borderWidth, 2);
    EXPECT_FLOAT_EQ(i.color[3], 0.4f);
    EXPECT_FLOAT_EQ(i.borderColor[3], 0.5f);
    EXPECT_EQ(i.geometryValid, 1) << "colours and widths do not rebuild the geometry";
}

// Removing a shape in the middle moves the later ones down, and the next update rebuilds the
// engine's array and sends every shape again.
TEST_F(WorldMapVectors, RemovingAShapeInTheMiddleRenumbersAndResends) {
    line("a", 10);
    line("b", 20);
    Vector* c = line("c", 30, 3);
    c->setNumPoints(3);
    c->setPointAtIndex(0, 30, 0, 1);
    c->setPointAtIndex(1, 40, 0, 1);
    c->setPointAtIndex(2, 35, 10, 1);
    draw(makeView(kSize, 1, 0, 0, 0));
    ASSERT_EQ(WorldMapGetNumVectors(wm), 3);

    manager.removeVectorForKey("nothing");
    EXPECT_TRUE(manager.numVectorsIsValid());
    manager.removeVectorForKey("b");
    EXPECT_FALSE(manager.numVectorsIsValid());
    EXPECT_EQ(c->index(), 1);
    EXPECT_EQ(manager.vectorForKey("a")->index(), 0);
    EXPECT_EQ(manager.vectorForKey("b"), nullptr);
    draw(makeView(kSize, 1, 0, 0, 0));
    ASSERT_EQ(WorldMapGetNumVectors(wm), 2);
    EXPECT_EQ(firstLongitude(0), 10);
    EXPECT_EQ(firstLongitude(1), 30);
    EXPECT_EQ(info(1).type, 3);
    EXPECT_EQ(info(1).numPoints, 3);
    EXPECT_EQ(info(1).geometryValid, 1);

    // A key created again replaces its shape in place of appending a second one.
    manager.createVectorForKey("a", 0, 1, 0);
    EXPECT_EQ(manager.vectors().size(), 2u);
    EXPECT_EQ(c->index(), 0);
    EXPECT_EQ(manager.vectorForKey("a")->index(), 1);
}

// A new point count, type or shape drops the engine's geometry; a moved point too. Indices
// outside the arrays are ignored.
TEST_F(WorldMapVectors, EngineRecordsFollowTheirPoints) {
    WorldMapSetNumVectors(wm, 1);
    WorldMapSetVector(wm, 0, 2, 1, 0, 0, 4, 1, 1, 1, 1, 1, 0, 0, 0, 1);
    WorldMapSetVectorPoint(wm, 0, 0, 0, 0, 1);
    WorldMapSetVectorPoint(wm, 0, 1, 10, 0, 1);
    const SphereView view = makeView(kSize, 1, 0, 0, 0);
    WorldMapRenderVectors(wm, 0, &view, 1);
    ASSERT_EQ(info(0).geometryValid, 1);
    WorldMapSetVector(wm, 0, 2, 1, 0, 0, 8, 1, 0, 1, 0, 1, 0, 0, 0, 1);  // colour and width
    EXPECT_EQ(info(0).geometryValid, 1);
    WorldMapSetVectorPoint(wm, 0, 1, 10, 5, 1);
    EXPECT_EQ(info(0).geometryValid, 0);
    WorldMapRenderVectors(wm, 0, &view, 1);
    ASSERT_EQ(info(0).geometryValid, 1);
    WorldMapSetVector(wm, 0, 2, 2, 0, 0, 8, 1, 0, 1, 0, 1, 0, 0, 0, 1);  // another type
    EXPECT_EQ(info(0).geometryValid, 0);
    EXPECT_EQ(info(0).numVertices, 0);

    WorldMapSetVector(wm, 1, 2, 1, 0, 0, 8, 1, 0, 1, 0, 1, 0, 0, 0, 1);
    WorldMapSetVector(wm, -1, 2, 1, 0, 0, 8, 1, 0, 1, 0, 1, 0, 0, 0, 1);
    WorldMapSetVectorPoint(wm, 0, 2, 1, 1, 1);
    WorldMapSetVectorPoint(wm, 1, 0, 1, 1, 1);
    WorldMapSetVectorPoint(wm, 0, -1, 1, 1, 1);
    EXPECT_EQ(WorldMapGetNumVectors(wm), 1);
    EXPECT_EQ(WorldMapGetVectorInfo(wm, 1, nullptr), 0);
}

// A line with fewer than two points draws nothing and stays invalid; a shape whose alpha
// times the opacity is below 0.02 is skipped without being tessellated.
TEST_F(WorldMapVectors, ShapesThatDrawNothing) {
    Vector* single = manager.createVectorForKey("single", 1, 0, 0);
    single->setNumPoints(1);
    single->setPointAtIndex(0, 0, 0, 1);
    Vector* faint = line("faint", 0);
    faint->setColorA(0.5f);
    auto px = draw(makeView(kSize, 1, 0, 0, 0), 0.03f);
    EXPECT_EQ(info(0).geometryValid, 0);
    EXPECT_EQ(info(1).geometryValid, 0);
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t b) { return b == 0; }));
    draw(makeView(kSize, 1, 0, 0, 0), 0.01f);
    EXPECT_EQ(info(1).geometryValid, 0);
    px = draw(makeView(kSize, 1, 0, 0, 0), 0.05f);
    EXPECT_EQ(info(0).geometryValid, 0);
    EXPECT_EQ(info(1).geometryValid, 1);
}

// A 12-pixel line along a meridian on the flat map is 12 pixels wide at every latitude.
TEST_F(WorldMapVectors, AThickLineKeepsItsWidthOnTheFlatMap) {
    Vector* v = manager.createVectorForKey("meridian", 1, 0, 0);
    v->setWidth(12);
    v->setBorderWidth(0);
    v->setNumPoints(3);
    v->setPointAtIndex(0, 10, -60, 1);
    v->setPointAtIndex(1, 10, 0, 1);
    v->setPointAtIndex(2, 10, 60, 1);
    const auto px = draw(makeView(kSize, 0.5f, 0, 10, 0));
    // The flat map at zoom 0.5 shows 360 degrees of latitude over the frame: 60 N to 60 S
    // are rows 43 to 85, the caps reach 6 pixels beyond.
    for (int y : {45, 55, 64, 75, 83}) EXPECT_NEAR(litInRow(px, y), 12, 1) << "row " << y;
    EXPECT_EQ(litInRow(px, 30), 0);
    EXPECT_EQ(litInRow(px, 100), 0);
}

// Every shape type on the flat map and on the globe: square markers, round markers, a straight
// line with square ends, a smooth bordered curve with round ends, a filled ring with a notch and
// a filled point set.
TEST_F(WorldMapVectors, Goldens) {
    auto shape = [&](const std::string& key, int type, int shapeType,
                     const std::vector<std::pair<float, float>>& points) {
        Vector* v = manager.createVectorForKey(key, type, shapeType, 0);
        v->setNumPoints(int(points.size()));
        for (size_t k = 0; k < points.size(); ++k)
            v->setPointAtIndex(int(k), points[k].first, points[k].second, 1);
        return v;
    };
    Vector* squares = shape("squares", 0, 0, {{-40, 40}, {-30, 40}, {-20, 40}});
    squares->setColorR(1), squares->setColorG(0.8f), squares->setColorB(0.1f);
    Vector* discs = shape("discs", 0, 1, {{0, 40}, {10, 40}, {20, 40}});
    discs->setColorR(0.2f), discs->setColorG(0.9f), discs->setColorB(0.3f);
    Vector* straight = shape("straight", 1, 0, {{-45, 20}, {-20, 10}, {5, 20}});
    straight->setWidth(6);
    Vector* curve = shape("curve", 2, 1, {{-45, -5}, {-25, 10}, {-5, -15}, {20, 0}, {35, -10}});
    curve->setWidth(10);
    curve->setBorderWidth(3);
    curve->setColorR(0.3f), curve->setColorG(0.5f), curve->setColorB(1);
    curve->setColorBorderR(1), curve->setColorBorderG(1), curve->setColorBorderB(1);
    Vector* ring = shape("ring", 3, 0,
                         {{-40, -40},
                          {-10, -40},
                          {-10, -20},
                          {-20, -20},
                          {-20, -30},
                          {-30, -30},
                          {-30, -20},
                          {-40, -20}});
    ring->setColorR(0.9f), ring->setColorG(0.2f), ring->setColorB(0.2f), ring->setColorA(0.8f);
    Vector* area = shape("area", 4, 0, {{5, -40}, {35, -35}, {20, -20}, {10, -30}});
    area->setColorR(0.6f), area->setColorG(0.3f), area->setColorB(0.9f), area->setColorA(0.6f);

    const struct {
        const char* name;
        SphereView view;
    } cases[] = {
        {"vectors-flat", makeView(kSize, 1.5f, 0.0f, -5.0f, 0.0f)},
        {"vectors-globe", makeView(kSize, 2.0f, 1.0f, -5.0f, 5.0f)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(
            testsupport::matchesGolden(std::string("engine/") + c.name, draw(c.view), kSize, kSize))
            << c.name;
}
