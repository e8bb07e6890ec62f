#pragma once
// What the globe screen asks of the render engine, as an interface: the app drives the real
// HVEarthController through it, and tests drive the frame loop with a fake engine whose dates,
// data availability and connection status they set. Dates are seconds since 1970.
#include <GLES2/gl2.h>

#include <memory>

#include "engine/HVEarthController.h"

namespace app {

class GlobeEngine {
public:
    virtual ~GlobeEngine() = default;

    virtual void updateWithTimeIndex(float timeIndex, float deltaTime, float altitudeIndex) = 0;
    virtual void renderEarthWithTimeIndex(float timeIndex, float deltaTime, int resolutionX,
                                          int resolutionY, float scale, float offsetX,
                                          float offsetY, bool allowDetailData,
                                          GLuint framebuffer) = 0;
    virtual void takeScreenshotNextFrameWithDetails(bool withDetails) = 0;
    // Empty (no pixels) when there is no read-back to give.
    virtual RgbaImage getLastScreenshotWithResX(int width, int height) = 0;
    virtual bool validateConnection() = 0;

    virtual double dateTime() const = 0;
    virtual double dateTimeStart() const = 0;
    virtual double dateTimeEnd() const = 0;
    virtual double dateTimeInterval() const = 0;
    virtual int dataHeightInMeters() const = 0;
    virtual bool isWeatherDataAvailable() const = 0;
    virtual bool isWorldVisible() const = 0;
    virtual int dataServiceConnectionStatus() const = 0;
    virtual bool isClimateViewEnabled() const = 0;
    virtual bool is3DEnabled() const = 0;

    virtual void setIsLightingEnabled(bool on) = 0;
    virtual void setIs3DEnabled(bool on) = 0;
    virtual void setIsWindEnabled(bool on) = 0;
    virtual void setIsWindSpeedEnabled(bool on) = 0;
    virtual void setIsWindTemperatureEnabled(bool on) = 0;
    virtual void setIsTemperatureOnWater(bool on) = 0;
    virtual bool isTemperatureOnLand() const = 0;
    virtual void setIsTemperatureOnLand(bool on) = 0;
    virtual void setIsCloudLayerLowEnabled(bool on) = 0;
    virtual void setIsCloudLayerMediumEnabled(bool on) = 0;
    virtual void setIsCloudLayerHighEnabled(bool on) = 0;
    virtual void setIsThunderStormEnabled(bool on) = 0;
    virtual void setStateBorderAlpha(float alpha) = 0;
    virtual void setIsHVPOIEnabled(bool on) = 0;
    virtual void setIsWindSpeedAbsolute(bool on) = 0;
    virtual void setWindSpeedAbsoluteScale(float scale) = 0;
    virtual void setAmbientLightIntensity(float intensity) = 0;
    virtual void setUrbanLightIntensity(float intensity) = 0;
    virtual void setTopUIBorder(float pixels) = 0;
    virtual void setBottomUIBorder(float pixels) = 0;

    // The real engine behind the interface (null for fakes): the layer switches of later
    // screens reach it here.
    virtual HVEarthController* earthController() { return nullptr; }
};

// The interface over a real engine, which it owns.
std::unique_ptr<GlobeEngine> makeGlobeEngine(std::unique_ptr<HVEarthController> controller);

}  // namespace app
