// The favourite-label model: the list and the active entry, placement over the view, fades,
// the declutter and the tap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/HVPOIRenderer.h"
#include "engine/SphereView.h"
#include "tests/engine/WorldMapTestSupport.h"

namespace {

// 7 points per character, lines of 15 points.
class FixedMeasurer : public HVTextMeasurer {
public:
    HVTextSize sizeOfText(const std::string& text, float) const override {
        return {7.0f * float(text.size()), 15.0f};
    }
    float lineHeight(float) const override { return 15.0f; }
};

HVPOILocation place(const std::string& name, double lon, double lat, int64_t uid) {
    return HVPOILocation{name, lon, lat, uid};
}

class Labels : public ::testing::Test {
protected:
    HVPOIRenderer r{12.0f, std::make_shared<FixedMeasurer>()};
    // A globe of 512 pixels at zoom 2 centred on (0, 0); two pixels per point.
    SphereView globe = worldmaptest::makeView(512, 2.0f, 1.0f, 0.0f, 0.0f);

    void run(int frames, float alpha = 1.0f, float dt = 0.1f) {
        for (int i = 0; i < frames; ++i) r.renderPOIsWithSphereView(globe, alpha, dt, 2.0f);
    }
    float fade(int k) const { return r.poisToDraw()[size_t(k)]->alpha; }
};

}  // namespace

TEST_F(Labels, StartsWithThreeSamplesAndTakesTheList) {
    ASSERT_EQ(r.poisToDraw().size(), 3u);
    EXPECT_EQ(r.poisToDraw()[0]->name, "Berlin");
    EXPECT_EQ(r.poisToDraw()[1]->lid, 18821026u);
    EXPECT_EQ(r.poisToDraw()[2]->name, "Dubai");
    run(1);
    EXPECT_EQ(r.viewLabels().size(), 3u);

    r.setPOIsToDraw({place("Zürich", 8.54, 47.37, (int64_t(5) << 32) | 2657896)});
    EXPECT_TRUE(r.viewLabels().empty());  // detached until the next frame
    EXPECT_EQ(r.poiLabels().size(), 3u);  // kept for reuse
    ASSERT_EQ(r.poisToDraw().size(), 1u);
    const HVPOI& z = *r.poisToDraw()[0];
    EXPECT_EQ(z.lid, 2657896u);  // 32 bits of the id
    EXPECT_FLOAT_EQ(z.geoX, float(8.54) * kEnginePi / 180.0f);
    EXPECT_FLOAT_EQ(z.geoY, float(47.37) * kEnginePi / 180.0f);
    run(1);
    ASSERT_EQ(r.viewLabels().size(), 1u);
    EXPECT_EQ(r.viewLabels()[0]->name(), "Zürich");
    EXPECT_EQ(r.viewLabels()[0]->frame.width, 7.0f * 7);  // sized to its text
}

// The active entry sits at the head: set twice it is replaced, and after a new list it is
// inserted again.
TEST_F(Labels, ActiveEntryIsReplacedNotStacked) {
    r.setPOIsToDraw({place("A", 0, 0, 1), place("B", 10, 0, 2)}, place("Here", 5, 5, 9));
    ASSERT_EQ(r.poisToDraw().size(), 3u);
    EXPECT_TRUE(r.hasActivePOI());
    r.setActivePOI(place("There", 6, 6, 10));
    ASSERT_EQ(r.poisToDraw().size(), 3u);
    EXPECT_EQ(r.poisToDraw()[0]->name, "There");
    EXPECT_EQ(r.poisToDraw()[1]->name, "A");
    r.setActivePOI(std::nullopt);
    EXPECT_EQ(r.poisToDraw().size(), 3u);
    r.setPOIsToDraw({place("C", 0, 0, 3)});
    EXPECT_FALSE(r.hasActivePOI());
    r.setActivePOI(place("Again", 1, 1, 11));
    ASSERT_EQ(r.poisToDraw().size(), 2u);
    EXPECT_EQ(r.poisToDraw()[0]->name, "Again");
    EXPECT_EQ(r.poisToDraw()[1]->name, "C");
}

// Each label's dot sits on its location: the label starts 6 points right of it and is centred
// on it vertically; its alpha is the fade times the edge fall-off times the overall alpha.
TEST_F(Labels, LabelsFollowTheirLocation) {
    r.setPOIsToDraw({place("Rome", 12.5, 41.9, 1)});
    run(4);
    float x, y, z;
    SphereViewGeoToScreen(&globe, float(12.5) * kEnginePi / 180.0f,
                          float(41.9) * kEnginePi / 180.0f, &x, &y, &z);
    const HVCityLabel& label = *r.poiLabels()[0];
    EXPECT_FLOAT_EQ(label.frame.x, x / 2.0f + 6.0f);
    EXPECT_FLOAT_EQ(label.frame.y, y / 2.0f - 7.5f);
    EXPECT_FLOAT_EQ(r.poisToDraw()[0]->screenZ, z);
    // Three fades in before this frame's alpha was set.
    EXPECT_NEAR(label.alpha, 0.3f * std::clamp(10.0f * z, 0.0f, 1.0f), 1e-5);
    const HVRect dot = label.dotFrame();
    EXPECT_FLOAT_EQ(label.frame.x + dot.x + dot.width / 2, x / 2.0f);  // dot centred on it
    EXPECT_FLOAT_EQ(dot.y, 3.5f);
}

// A favourite on the far side fades out and never hides the one in front of it, even where
// both land on the same spot.
TEST_F(Labels, FarSideFavouriteFadesOutAndHidesNothing) {
    r.setPOIsToDraw({place("Far", 180, 0, 1), place("Near", 0, 0, 2)});
    r.poisToDraw()[0]->alpha = 1.0f;
    run(5);
    EXPECT_LT(r.poisToDraw()[0]->screenZ, 0.0f);
    EXPECT_TRUE(r.poiLabels()[0]->frame.intersects(r.poiLabels()[1]->frame));
    EXPECT_NEAR(fade(0), 0.5f, 1e-5);
    EXPECT_NEAR(fade(1), 0.5f, 1e-5);
    run(5);
    EXPECT_EQ(fade(0), 0.0f);
    EXPECT_EQ(r.poiLabels()[0]->alpha, 0.0f);
}

// Of two overlapping labels the later one fades out; the active location at the head wins.
TEST_F(Labels, OfTwoOverlappingTheLaterFades) {
    r.setPOIsToDraw(
        {place("First", 0, 0, 1), place("Second", 0.5, 0.2, 2), place("Apart", -40, 30, 3)});
    run(6);
    EXPECT_NEAR(fade(0), 0.6f, 1e-5);
    EXPECT_EQ(fade(1), 0.0f);
    EXPECT_NEAR(fade(2), 0.6f, 1e-5);

    r.setPOIsToDraw({place("First", 0, 0, 1), place("Second", 0.5, 0.2, 2)},
                    place("Me", 0.3, 0.1, 9));
    run(6);
    EXPECT_NEAR(fade(0), 0.6f, 1e-5);
    EXPECT_EQ(fade(1), 0.0f);
    EXPECT_EQ(fade(2), 0.0f);
}

// A tap on the dot left of the text hits; a faded label is never hit.
TEST_F(Labels, TapOnTheDotHits) {
    r.setPOIsToDraw({place("Lagos", 3.38, 6.52, 1), place("Madrid", -3.7, 40.4, 2)});
    run(12);
    const HVCityLabel& lagos = *r.poiLabels()[0];
    ASSERT_GT(lagos.alpha, 0.9f);
    const float midY = lagos.frame.y + lagos.frame.height / 2;
    EXPECT_EQ(r.poiForPoint(lagos.frame.x - 6, midY), r.poisToDraw()[0]);   // on the dot
    EXPECT_EQ(r.poiForPoint(lagos.frame.x + 20, midY), r.poisToDraw()[0]);  // on the text
    EXPECT_EQ(r.poiForPoint(lagos.frame.x - 10.5f, midY), nullptr);
    EXPECT_EQ(r.poiForPoint(lagos.frame.x + lagos.frame.width, midY), nullptr);
    // Madrid, in front, faded out by hand.
    const HVCityLabel& madrid = *r.poiLabels()[1];
    ASSERT_GT(madrid.alpha, 0.5f);
    EXPECT_EQ(r.poiForPoint(madrid.frame.x + 2, madrid.frame.y + 2), r.poisToDraw()[1]);
    r.poisToDraw()[1]->alpha = 0.0f;
    run(1, 1.0f, 0.005f);
    ASSERT_LT(madrid.alpha, 0.01f);
    EXPECT_EQ(r.poiForPoint(madrid.frame.x + 2, madrid.frame.y + 2), nullptr);
}

// At an overall alpha of 0.01 or less the labels keep their frames and fades.
TEST_F(Labels, LowOverallAlphaFreezesTheLabels) {
    r.setPOIsToDraw({place("Cairo", 31.2, 30.0, 1)});
    run(3);
    const HVRect before = r.poiLabels()[0]->frame;
    const float labelAlpha = r.poiLabels()[0]->alpha, entryAlpha = fade(0);
    globe = worldmaptest::makeView(512, 2.0f, 1.0f, 40.0f, 10.0f);  // the globe turned
    run(5, 0.01f);
    EXPECT_EQ(r.poiLabels()[0]->frame.x, before.x);
    EXPECT_EQ(r.poiLabels()[0]->frame.y, before.y);
    EXPECT_EQ(r.poiLabels()[0]->alpha, labelAlpha);
    EXPECT_EQ(fade(0), entryAlpha);
    run(1, 0.02f);
    EXPECT_NE(r.poiLabels()[0]->frame.x, before.x);
}

// Labels that come into the view later lie below those already there; clearing drops all.
TEST_F(Labels, LaterLabelsGoBelowAndClearDropsAll) {
    r.setPOIsToDraw({place("A", 0, 0, 1)});
    run(1);
    r.getPOILabelAtIndex(1);
    ASSERT_EQ(r.viewLabels().size(), 2u);
    EXPECT_EQ(r.viewLabels()[0], r.poiLabels()[1].get());  // bottom first
    r.clearPOIs();
    EXPECT_TRUE(r.viewLabels().empty());
    EXPECT_TRUE(r.poiLabels().empty());
    EXPECT_TRUE(r.poisToDraw().empty());
    EXPECT_EQ(r.poiForPoint(0, 0), nullptr);
}

// Switched off, the labels' overall fade eases toward 0 and the labels freeze at the last step
// above 0.01: a fade too faint to see, yet above the hit threshold. Frozen labels are neither
// shown nor hit, also where they stood; once the fade rises again they are hit where drawn.
TEST_F(Labels, FadedOutLabelsAreNotHit) {
    r.setPOIsToDraw({place("Cairo", 31.2, 30.0, 1)});
    run(12);
    const HVCityLabel& cairo = *r.poiLabels()[0];
    const auto hitCairo = [&] {
        return r.poiForPoint(cairo.frame.x + 2, cairo.frame.y + cairo.frame.height / 2);
    };
    ASSERT_EQ(hitCairo(), r.poisToDraw()[0]);
    EXPECT_TRUE(r.labelsShown());
    // The engine's fade: value += (0 - value) * min(1, 2 dt), at 30 frames a second.
    float overall = 1.0f;
    while (overall > 0.0001f) {
        overall += (0.0f - overall) * (2.0f / 30.0f);
        r.renderPOIsWithSphereView(globe, overall, 1.0f / 30.0f, 2.0f);
    }
    ASSERT_GE(cairo.alpha, 0.01f);  // frozen just above the threshold
    EXPECT_FALSE(r.labelsShown());
    EXPECT_EQ(hitCairo(), nullptr);
    run(1, 0.5f);
    EXPECT_TRUE(r.labelsShown());
    EXPECT_EQ(hitCairo(), r.poisToDraw()[0]);
}
