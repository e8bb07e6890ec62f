/*
 * Stands in for the globe engine with plain public fields instead of drawing. The getters hand
 * back what the test wrote, most setters keep just their latest argument, and the frame and
 * screenshot calls append to vectors in call order. Inputs and recordings are mostly separate
 * fields, so a setter seldom changes what a getter reports. Nothing is reset between calls, so
 * counts and lists grow for the life of the object.
 */
#pragma once
// An engine whose dates, data and connection state the test sets, recording what the frame
// loop asks of it.
#include <vector>

#include "app/GlobeEngine.h"

namespace apptest {

class FakeGlobeEngine : public app::GlobeEngine {
public:
    // State the test sets.
    double date = 0, start = 0, end = 0, interval = 0;
    int heightInMeters = 0;
    bool weatherDataAvailable = true, worldVisible = true, climateView = false, threeD = true;
    int status = 4;
    bool connectionValid = true;
    ::RgbaImage screenshot;

    // What the loop did.
    struct Update {
        // Filled by position from updateWithTimeIndex; all three are floats, so a changed order
        // here would compile and mix the values up.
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
    std::vector<bool> screenshotsArmed;
    std::vector<std::pair<int, int>> screenshotSizes;
    int validations = 0;
    // Last value passed to each setter, with no trace of how often it was called. is3D is apart
    // from threeD: after setIs3DEnabled(false), is3DEnabled() still returns true until the test
    // changes threeD. temperatureOnLand is the exception, as isTemperatureOnLand() reads back what
    // its setter stored.
    bool lighting = false, is3D = false, wind = false, windSpeed = false, windTemperature = false,
         temperatureOnWater = false, temperatureOnLand = true, cloudLow = false, cloudMedium = false, cloudHigh = false,
         thunderStorm = false, hvPOI = false, windSpeedAbsolute = false;
    // The -1 start lets a test tell a setter that was not called from one called with 0.
    float stateBorderAlpha = -1, windSpeedAbsoluteScale = -1, ambient = -1, urban = -1,
          topBorder = -1, bottomBorder = -1;

    void updateWithTimeIndex(float t, float dt, float a) override { updates.push_back({t, dt, a}); }
    void renderEarthWithTimeIndex(float t, float, int w, int h, float s, float x, float y,
                                  bool detail, GLuint) override {
        // The second float and the GLuint are dropped, so a test cannot check them here.
        renders.push_back({t, w, h, s, x, y, detail});
    }
    void takeScreenshotNextFrameWithDetails(bool details) override {
        // Notes the request alone; the image handed out later stays the one the test put in
        // screenshot.
        screenshotsArmed.push_back(details);
    }
    ::RgbaImage getLastScreenshotWithResX(int w, int h) override {
        screenshotSizes.emplace_back(w, h);
        // Returns a copy at the size the test gave it, not scaled to w x h, so the same image
        // serves repeated requests.
        return screenshot;
    }
    bool validateConnection() override {
        // Counts the call whatever the outcome; status is left as it is, so a test that wants a
        // failed connection to show there sets it too.
        ++validations;
        return connectionValid;
    }
    double dateTime() const override { return date; }
    double dateTimeStart() const override { return start; }
    double dateTimeEnd() const override { return end; }
    double dateTimeInterval() const override { return interval; }
    int dataHeightInMeters() const override { return heightInMeters; }
    bool isWeatherDataAvailable() const override { return weatherDataAvailable; }
    bool isWorldVisible() const override { return worldVisible; }
    int dataServiceConnectionStatus() const override { return status; }
    bool isClimateViewEnabled() const override { return climateView; }
    bool is3DEnabled() const override { return threeD; }
    void setIsLightingEnabled(bool on) override { lighting = on; }
    void setIs3DEnabled(bool on) override { is3D = on; }
    void setIsWindEnabled(bool on) override { wind = on; }
    void setIsWindSpeedEnabled(bool on) override { windSpeed = on; }
    void setIsWindTemperatureEnabled(bool on) override { windTemperature = on; }
    void setIsTemperatureOnWater(bool on) override { temperatureOnWater = on; }
    bool isTemperatureOnLand() const override { return temperatureOnLand; }
    void setIsTemperatureOnLand(bool on) override { temperatureOnLand = on; }
    void setIsCloudLayerLowEnabled(bool on) override { cloudLow = on; }
    void setIsCloudLayerMediumEnabled(bool on) override { cloudMedium = on; }
    void setIsCloudLayerHighEnabled(bool on) override { cloudHigh = on; }
    void setIsThunderStormEnabled(bool on) override { thunderStorm = on; }
    void setStateBorderAlpha(float a) override { stateBorderAlpha = a; }
    void setIsHVPOIEnabled(bool on) override { hvPOI = on; }
    void setIsWindSpeedAbsolute(bool on) override { windSpeedAbsolute = on; }
    void setWindSpeedAbsoluteScale(float s) override { windSpeedAbsoluteScale = s; }
    void setAmbientLightIntensity(float v) override { ambient = v; }
    void setUrbanLightIntensity(float v) override { urban = v; }
    void setTopUIBorder(float v) override { topBorder = v; }
    void setBottomUIBorder(float v) override { bottomBorder = v; }
};

}  // namespace apptest
