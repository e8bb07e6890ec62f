#pragma once
// An engine whose dates, data and connection state the test sets, recording what the screens
// ask of it. Every switch starts off (unlike the real engine), so that a test sees what the
// screen switched on; each switch setter is also recorded by name, in order.
//
// Header only: tests of the app and screens libraries include it.
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/globe/GlobeEngine.h"
#include "engine/HVEarthController.h"
#include "engine/HVPOIRenderer.h"
#include "engine/POIRenderer.h"
#include "engine/VectorManager.h"

namespace testsupport {

class FakeGlobeEngine : public app::GlobeEngine {
public:
    // State the test sets.
    double date = 0, start = 0, end = 0, interval = 0;
    int heightInMeters = 0, heightInMetersStart = 10, heightInMetersEnd = 9200;
    bool weatherDataAvailable = true, worldVisible = true;
    bool tilesIn = true;  // every tile of the view is in (with the world visible)
    int status = 4;
    bool connectionValid = true;
    ::RgbaImage screenshot;
    GeoRect viewRect = GeoRect::null();
    std::optional<std::vector<uint8_t>> stormData;
    uint64_t stormDataRevision = 0;  // moved by the test with a new feed
    std::vector<uint64_t> unreadableStormData;  // revisions said to be unreadable
    std::vector<HVLegendEntry> legends;
    HVPointData pointData;
    HVClimateSeries climateSeries;
    // Coordinates: a flat map of 1 pixel per degree with (0, 0) at the view's top left corner
    // at longitude -180, latitude 90; off it the largest float.
    float viewWidth = 360, viewHeight = 180;
    // The depth every place has: above 0 on the visible side of the globe.
    float depth = 1;
    // When set, every render sets the view rectangle from the camera it is given, as the
    // engine maps it (viewRectForCamera).
    bool viewRectFollowsRender = false;
    // What needsDrawWithTimeIndex answers, and hasNewContentWithTimeIndex (something came,
    // beside what only moves).
    bool drawNeeded = true;
    bool newContent = true;

    // The engine's view rectangle for a camera in a view of width x height points (one pixel a
    // point): the engine's own view record and rectangle for that camera.
    static GeoRect viewRectForCamera(int width, int height, float scale, float offsetX,
                                     float offsetY) {
        SphereView view{};
        SphereViewSetup(&view, 10.0f, 100, width, height, scale, offsetX, offsetY, 1.0f, 0, 1.0f);
        return HVEarthController::viewRectForSphereView(view);
    }

    // What the screens did.
    struct Update {
        float timeIndex, deltaTime, altitudeIndex;
    };
    std::vector<Update> updates;
    struct Render {
        float timeIndex;
        int width, height;
        float scale, offsetX, offsetY;
        bool allowDetailData;
    };
    std::vector<Render> renders;
    mutable std::vector<Render> drawQuestions;  // the arguments of needsDrawWithTimeIndex
    std::vector<bool> screenshotsArmed;
    std::vector<std::pair<int, int>> screenshotSizes;
    int validations = 0;
    std::vector<int> pointDataTypes, seriesDataTypes;  // the data bits asked for
    std::vector<std::string> switchCalls;              // "setIsWindEnabled(1)"
    float stateBorderAlpha = -1, windSpeedAbsoluteScale = -1, ambient = -1, urban = -1,
          topBorder = -1, bottomBorder = -1, targetScreenScale = -1;
    int temperatureType = 0, climateType = 0;
    bool climateView = false;

    void updateWithTimeIndex(float t, float dt, float a) override { updates.push_back({t, dt, a}); }
    void renderEarthWithTimeIndex(float t, float, int w, int h, float s, float x, float y,
                                  bool detail, GLuint) override {
        renders.push_back({t, w, h, s, x, y, detail});
        if (viewRectFollowsRender) viewRect = viewRectForCamera(w, h, s, x, y);
    }
    bool needsDrawWithTimeIndex(float t, int w, int h, float s, float x, float y,
                                bool detail) const override {
        drawQuestions.push_back({t, w, h, s, x, y, detail});
        return drawNeeded;
    }
    bool hasNewContentWithTimeIndex(float, int, int, float, float, float, bool) const override {
        return newContent;
    }
    void setTopUIBorder(float v) override { topBorder = v; }
    void setBottomUIBorder(float v) override { bottomBorder = v; }
    void setTargetScreenScale(float s) override { targetScreenScale = s; }

    void takeScreenshotNextFrameWithDetails(bool details) override {
        screenshotsArmed.push_back(details);
    }
    ::RgbaImage getLastScreenshotWithResX(int w, int h) override {
        screenshotSizes.emplace_back(w, h);
        return screenshot;
    }

    std::pair<float, float> geoCoordinatesForPoint(float x, float y) const override {
        if (x < 0 || y < 0 || x > viewWidth || y > viewHeight) return {FLT_MAX, FLT_MAX};
        return {x * 360 / viewWidth - 180, 90 - y * 180 / viewHeight};
    }
    std::pair<float, float> screenCoordinatesForGeoCoord(float longitude, float latitude,
                                                         float* z) const override {
        if (z) *z = depth;
        return {(longitude + 180) * viewWidth / 360, (90 - latitude) * viewHeight / 180};
    }
    GeoRect viewRectGeoCoords() const override { return viewRect; }

    HVPointData dataAtCoord(float, float, int dataType) override {
        pointDataTypes.push_back(dataType);
        return pointData;
    }
    HVClimateSeries dataSeriesAtCoord(float, float, int dataType) override {
        seriesDataTypes.push_back(dataType);
        return climateSeries;
    }
    std::vector<HVLegendEntry> getDataColorImages() const override { return legends; }

    double dateTime() const override { return date; }
    double dateTimeStart() const override { return start; }
    double dateTimeEnd() const override { return end; }
    double dateTimeInterval() const override { return interval; }
    int dataHeightInMeters() const override { return heightInMeters; }
    int dataHeightInMetersStart() const override { return heightInMetersStart; }
    int dataHeightInMetersEnd() const override { return heightInMetersEnd; }

    bool isWeatherDataAvailable() const override { return weatherDataAvailable; }
    bool isWorldVisible() const override { return worldVisible; }
    bool isBackgroundDataAvailable() const override { return worldVisible && tilesIn; }
    int dataServiceConnectionStatus() const override { return status; }
    bool validateConnection() override {
        ++validations;
        return connectionValid;
    }
    const std::optional<std::vector<uint8_t>>& tropicalStormData() const override {
        return stormData;
    }
    uint64_t tropicalStormDataRevision() const override { return stormDataRevision; }
    void tropicalStormDataUnreadable(uint64_t revision) override {
        unreadableStormData.push_back(revision);
    }

#define NUBI_FAKE_SWITCH(getter, setter)                                    \
    bool getter() const override { return switchValue(#getter); }           \
    void setter(bool on) override {                                         \
        switches[#getter] = on;                                             \
        switchCalls.push_back(std::string(#setter) + (on ? "(1)" : "(0)")); \
    }
    NUBI_GLOBE_ENGINE_SWITCHES(NUBI_FAKE_SWITCH)
#undef NUBI_FAKE_SWITCH
    bool isClimateViewEnabled() const override { return climateView; }
    void setClimateViewEnabled(bool on) override { climateView = on; }
    int temperatureViewType() const override { return temperatureType; }
    void setTemperatureViewType(int type) override { temperatureType = type; }
    int climateDataType() const override { return climateType; }
    void setClimateDataType(int type) override { climateType = type; }
    void setStateBorderAlpha(float a) override { stateBorderAlpha = a; }
    void setWindSpeedAbsoluteScale(float s) override { windSpeedAbsoluteScale = s; }
    void setAmbientLightIntensity(float v) override { ambient = v; }
    void setUrbanLightIntensity(float v) override { urban = v; }

    HVPOIRenderer* uiPOIRenderer() override { return &labels; }
    // The webcam pins' renderer (none unless the test makes one; without GL it takes lists
    // but hands no atlas on).
    std::unique_ptr<POIRenderer> pins;
    POIRenderer* poiRenderer() override { return pins.get(); }
    // The webcam pin every point of the view finds (none: no pin).
    std::shared_ptr<POI> pinUnderPoint;
    std::shared_ptr<POI> poiForPoint(float, float) const override { return pinUnderPoint; }
    VectorManager* vectorManager() override { return &vectors; }

    // The switch's state (off until set).
    bool switchValue(const std::string& getter) const {
        const auto it = switches.find(getter);
        return it != switches.end() && it->second;
    }
    std::map<std::string, bool> switches;
    HVPOIRenderer labels{14.0f, std::make_shared<HVEstimatedTextMeasurer>()};
    VectorManager vectors;
};

}  // namespace testsupport
