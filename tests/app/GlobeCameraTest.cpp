#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/globe/GlobeCamera.h"
#include "app/globe/MapKeys.h"
#include "platform/UserDefaults.h"

namespace {

using app::GlobeCamera;
using app::MapPoint;
namespace keys = app::mapkeys;

class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ =
            std::make_unique<platform::UserDefaults>(dir_.filePath("defaults.plist").toStdString());
    }
    QTemporaryDir dir_;
    std::unique_ptr<platform::UserDefaults> defaults_;
};

TEST_F(Camera, StartsWhereTheUserLeftIt) {
    struct Case {
        std::optional<float> scale, x, y;
        float expectedScale;
        MapPoint expectedOffset;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 1.0f, {}},  // first start
        {3.0f, 40.0f, std::nullopt, 3.0f, {}},                 // half an offset is none
        {3.0f, std::nullopt, -7.0f, 3.0f, {}},
        {2.0f, 40.0f, -7.0f, 2.0f, {40.0f, -7.0f}},
    };
    for (const Case& c : cases) {
        for (const char* key : {keys::kMapZoomScale, keys::kMapOffsetX, keys::kMapOffsetY})
            defaults_->removeObjectForKey(key);
        if (c.scale) defaults_->setFloat(*c.scale, keys::kMapZoomScale);
        if (c.x) defaults_->setFloat(*c.x, keys::kMapOffsetX);
        if (c.y) defaults_->setFloat(*c.y, keys::kMapOffsetY);
        GlobeCamera camera;
        camera.setPanVelocity({5, 5});
        camera.setMinScale(3);
        camera.loadFromDefaults(*defaults_);
        EXPECT_EQ(camera.currentScale(), c.expectedScale);
        EXPECT_EQ(camera.currentOffset(), c.expectedOffset);
        EXPECT_EQ(camera.lastScale(), c.expectedScale);
        EXPECT_EQ(camera.panVelocity(), MapPoint{});
        EXPECT_EQ(camera.minScale(), 1.0f);
        EXPECT_EQ(camera.maxScale(), 64.0f);
    }
}

TEST_F(Camera, SavesItselfForTheNextStart) {
    GlobeCamera camera;
    camera.setCurrentScale(2.5f);
    camera.setCurrentOffset({1.0f, 2.0f});
    camera.saveToDefaults(*defaults_);
    GlobeCamera next;
    next.loadFromDefaults(*defaults_);
    EXPECT_EQ(next.currentScale(), 2.5f);
    EXPECT_EQ(next.currentOffset(), (MapPoint{1.0f, 2.0f}));
}

TEST_F(Camera, ResizeKeepsTheCentre) {
    GlobeCamera camera;
    camera.setCurrentScale(2.0f);
    camera.setCurrentOffset({100, -50});
    camera.reloadViewForNewSize(400, 300, 300, 400);
    const float f = 300.0f / 400;
    EXPECT_FLOAT_EQ(camera.currentOffset().x, f * (100 - 300 / 4.0f) + 400 / 4.0f);
    EXPECT_FLOAT_EQ(camera.currentOffset().y, f * (-50 + 400 / 4.0f) - 300 / 4.0f);
    // A view without height yet leaves the camera alone.
    camera.reloadViewForNewSize(400, 300, 400, 0);
    EXPECT_FLOAT_EQ(camera.currentOffset().x, f * (100 - 300 / 4.0f) + 400 / 4.0f);
}

}  // namespace
