#pragma once
// What the globe screen and the panels ask of the render engine, as an interface: the app
// drives the real HVEarthController through it, and tests drive the screens with a fake engine
// (tests/support/FakeGlobeEngine.h) whose state they set and whose calls they read back.
// Screens never reach the engine itself: everything they need is here.
//
// Dates are seconds since 1970; geographic coordinates are degrees; screen points are those of
// the globe view (the engine's own pixels are points times the screen scale).
#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/GeoRect.h"
#include "engine/HVEarthController.h"

class HVPOIRenderer;
class POIRenderer;
class VectorManager;
class POI;

namespace app {

// The engine's layer and display switches that are plain on/off properties, getter and
// setter, in the order a re-made engine gets them back. One list, so that the interface, its
// implementations and the state a re-made engine is given cannot drift apart.
#define NUBI_GLOBE_ENGINE_SWITCHES(X)                          \
    X(isTemperatureEnabled, setIsTemperatureEnabled)           \
    X(isPrecipitationEnabled, setIsPrecipitationEnabled)       \
    X(isIsobareEnabled, setIsIsobareEnabled)                   \
    X(is3DEnabled, setIs3DEnabled)                             \
    X(isWindEnabled, setIsWindEnabled)                         \
    X(isWindTemperatureEnabled, setIsWindTemperatureEnabled)   \
    X(isWindSpeedEnabled, setIsWindSpeedEnabled)               \
    X(isCloudEnabled, setIsCloudEnabled)                       \
    X(isCloudLayerLowEnabled, setIsCloudLayerLowEnabled)       \
    X(isCloudLayerMediumEnabled, setIsCloudLayerMediumEnabled) \
    X(isCloudLayerHighEnabled, setIsCloudLayerHighEnabled)     \
    X(isThunderStormEnabled, setIsThunderStormEnabled)         \
    X(isClimateDataEnabled, setIsClimateDataEnabled)           \
    X(isLightingEnabled, setIsLightingEnabled)                 \
    X(isTemperatureOnLand, setIsTemperatureOnLand)             \
    X(isTemperatureOnWater, setIsTemperatureOnWater)           \
    X(isBackgroundLayerEnabled, setIsBackgroundLayerEnabled)   \
    X(isHVPOIEnabled, setIsHVPOIEnabled)                       \
    X(isWindSpeedAbsolute, setIsWindSpeedAbsolute)

class GlobeEngine {
public:
    virtual ~GlobeEngine() = default;

    // The frame: the update step first, then the draw step into `framebuffer` (the view's own).
    virtual void updateWithTimeIndex(float timeIndex, float deltaTime, float altitudeIndex) = 0;
    virtual void renderEarthWithTimeIndex(float timeIndex, float deltaTime, int resolutionX,
                                          int resolutionY, float scale, float offsetX,
                                          float offsetY, bool allowDetailData,
                                          GLuint framebuffer) = 0;
    // Whether the draw step with these arguments may show anything new (else the frame loop
    // skips it); an engine that cannot tell draws every frame.
    virtual bool needsDrawWithTimeIndex(float /*timeIndex*/, int /*resolutionX*/,
                                        int /*resolutionY*/, float /*scale*/, float /*offsetX*/,
                                        float /*offsetY*/, bool /*allowDetailData*/) const {
        return true;
    }
    // Whether anything new came since the last draw step (data, tiles, the time, a setting,
    // the view), leaving out what only moves; an engine that cannot tell says yes.
    virtual bool hasNewContentWithTimeIndex(float /*timeIndex*/, int /*resolutionX*/,
                                            int /*resolutionY*/, float /*scale*/,
                                            float /*offsetX*/, float /*offsetY*/,
                                            bool /*allowDetailData*/) const {
        return true;
    }
    // The top inset, and the y (from the top) of the bottom inset, of the area the screen's
    // bars cover, in the engine's pixels.
    virtual void setTopUIBorder(float pixels) = 0;
    virtual void setBottomUIBorder(float pixels) = 0;
    // Pixels per point of the screen the globe is shown on.
    virtual void setTargetScreenScale(float scale) = 0;

    // Screenshots: armed for the next frame, then read back scaled. Empty (no pixels) when
    // there is none to give.
    virtual void takeScreenshotNextFrameWithDetails(bool withDetails) = 0;
    virtual RgbaImage getLastScreenshotWithResX(int width, int height) = 0;

    // Coordinates both ways. Off the globe: both coordinates the largest finite float. `z`,
    // when asked for, is above 0 on the visible side of the globe.
    virtual std::pair<float, float> geoCoordinatesForPoint(float x, float y) const = 0;
    virtual std::pair<float, float> screenCoordinatesForGeoCoord(float longitude, float latitude,
                                                                 float* z = nullptr) const = 0;
    // The visible rectangle (null before the first draw).
    virtual GeoRect viewRectGeoCoords() const = 0;

    // The weather at a point and a point's climate through the year, for the bits of `dataType`.
    virtual HVPointData dataAtCoord(float longitude, float latitude, int dataType) = 0;
    virtual HVClimateSeries dataSeriesAtCoord(float longitude, float latitude, int dataType) = 0;
    // The legends of the shown layers.
    virtual std::vector<HVLegendEntry> getDataColorImages() const = 0;

    // Time and height of the data.
    virtual double dateTime() const = 0;
    virtual double dateTimeStart() const = 0;
    virtual double dateTimeEnd() const = 0;
    // Seconds per time step; 0 before the catalogue has arrived.
    virtual double dateTimeInterval() const = 0;
    virtual int dataHeightInMeters() const = 0;
    virtual int dataHeightInMetersStart() const = 0;
    virtual int dataHeightInMetersEnd() const = 0;

    // The data service.
    virtual bool isWeatherDataAvailable() const = 0;
    // The weather of the shown time for the layers that show: there, loading or missing.
    virtual WeatherDataState weatherDataState() const {
        return isWeatherDataAvailable() ? WeatherDataState::Available : WeatherDataState::Loading;
    }
    virtual bool isWorldVisible() const = 0;
    // Every map tile and the relief of the view are in.
    virtual bool isBackgroundDataAvailable() const { return isWorldVisible(); }
    // 1 starting, 2 connection issues, 3 connection lost, 4 connected, 5 catalogue refused by
    // the service.
    virtual int dataServiceConnectionStatus() const = 0;
    // False when the data service needed a refresh (the weather engine is being rebuilt).
    virtual bool validateConnection() = 0;
    // The last tropical-storm feed as downloaded; none before the first.
    virtual const std::optional<std::vector<uint8_t>>& tropicalStormData() const = 0;
    // Changes whenever the feed does, so that a new feed is read again.
    virtual uint64_t tropicalStormDataRevision() const { return 0; }
    // The feed of that revision could not be read: it is asked for again.
    virtual void tropicalStormDataUnreadable(uint64_t revision) {}

    // Layers and display.
#define NUBI_DECLARE_SWITCH(getter, setter) \
    virtual bool getter() const = 0;        \
    virtual void setter(bool on) = 0;
    NUBI_GLOBE_ENGINE_SWITCHES(NUBI_DECLARE_SWITCH)
#undef NUBI_DECLARE_SWITCH
    virtual bool isClimateViewEnabled() const = 0;
    // Turning the climate view on or off switches the forecast layers off.
    virtual void setClimateViewEnabled(bool on) = 0;
    virtual int temperatureViewType() const = 0;
    virtual void setTemperatureViewType(int type) = 0;
    virtual int climateDataType() const = 0;
    virtual void setClimateDataType(int type) = 0;
    virtual void setStateBorderAlpha(float alpha) = 0;
    virtual void setWindSpeedAbsoluteScale(float scale) = 0;
    virtual void setAmbientLightIntensity(float intensity) = 0;
    virtual void setUrbanLightIntensity(float intensity) = 0;

    // Overlays: the favourite labels, the webcam points (null where the engine has no GL) and
    // the keyed vector shapes.
    virtual HVPOIRenderer* uiPOIRenderer() = 0;
    virtual POIRenderer* poiRenderer() = 0;
    // The webcam point under a point of the view, or null.
    virtual std::shared_ptr<POI> poiForPoint(float x, float y) const = 0;
    virtual VectorManager* vectorManager() = 0;
};

// The interface over a real engine, which it owns; `screenScale` is the scale the engine was
// made with.
std::unique_ptr<GlobeEngine> makeGlobeEngine(std::unique_ptr<HVEarthController> controller,
                                             float screenScale);

}  // namespace app
