/*
 * Adapts a real HVEarthController to the GlobeEngine interface, so that the screens can be driven
 * by it or by a fake engine alike. A call comes in through the interface and goes on to the
 * controller with its arguments unchanged, and the answer goes back the same way. The one piece of
 * state kept here besides the controller is the screen scale, which the hit test for points needs.
 * The class is hidden in this unit, so the factory at the end is the only way to make one.
 */
#include "app/globe/GlobeEngine.h"

#include "engine/POIRenderer.h"

namespace app {
namespace {

// Holds no cache and does no conversion of its own: order rules, such as update before render, are
// the caller's to keep.
class EarthControllerEngine final : public GlobeEngine {
public:
    // Takes the controller over. It must not be null, since the methods dereference it without a
    // check.
    EarthControllerEngine(std::unique_ptr<HVEarthController> controller, float screenScale)
        : c_(std::move(controller)), screenScale_(screenScale) {}

    void updateWithTimeIndex(float timeIndex, float deltaTime, float altitudeIndex) override {
        c_->updateWithTimeIndex(timeIndex, deltaTime, altitudeIndex);
    }
    void renderEarthWithTimeIndex(float timeIndex, float deltaTime, int resolutionX,
                                  int resolutionY, float scale, float offsetX, float offsetY,
                                  bool allowDetailData, GLuint framebuffer) override {
        c_->renderEarthWithTimeIndex(timeIndex, deltaTime, resolutionX, resolutionY, scale, offsetX,
                                     offsetY, allowDetailData, framebuffer);
    }
    // Overridden, like the next query, because the interface's default answers true and would have
    // every frame drawn.
    bool needsDrawWithTimeIndex(float timeIndex, int resolutionX, int resolutionY, float scale,
                                float offsetX, float offsetY, bool allowDetailData) const override {
        return c_->needsDrawWithTimeIndex(timeIndex, resolutionX, resolutionY, scale, offsetX,
                                          offsetY, allowDetailData);
    }
    bool hasNewContentWithTimeIndex(float timeIndex, int resolutionX, int resolutionY,
                                    float scale, float offsetX, float offsetY,
                                    bool allowDetailData) const override {
        return c_->hasNewContentWithTimeIndex(timeIndex, resolutionX, resolutionY, scale, offsetX,
                                              offsetY, allowDetailData);
    }
    void setTopUIBorder(float pixels) override { c_->setTopUIBorder(pixels); }
    void setBottomUIBorder(float pixels) override { c_->setBottomUIBorder(pixels); }
    void setTargetScreenScale(float scale) override {
        // Keeps the copy in step with the controller; without this line poiForPoint would go on
        // testing with the previous scale.
        screenScale_ = scale;
        c_->setTargetScreenScale(scale);
    }

    void takeScreenshotNextFrameWithDetails(bool withDetails) override {
        c_->takeScreenshotNextFrameWithDetails(withDetails);
    }
    RgbaImage getLastScreenshotWithResX(int width, int height) override {
        return c_->getLastScreenshotWithResX(width, height);
    }

    std::pair<float, float> geoCoordinatesForPoint(float x, float y) const override {
        return c_->geoCoordinatesForPoint(x, y);
    }
    // The null default of `z` is declared only in the interface, and default arguments follow the
    // static type, so it applies to calls made through GlobeEngine.
    std::pair<float, float> screenCoordinatesForGeoCoord(float longitude, float latitude,
                                                         float* z) const override {
        return c_->screenCoordinatesForGeoCoord(longitude, latitude, z);
    }
    GeoRect viewRectGeoCoords() const override { return c_->viewRectGeoCoords(); }

    HVPointData dataAtCoord(float longitude, float latitude, int dataType) override {
        return c_->dataAtCoord(longitude, latitude, dataType);
    }
    HVClimateSeries dataSeriesAtCoord(float longitude, float latitude, int dataType) override {
        return c_->dataSeriesAtCoord(longitude, latitude, dataType);
    }
    std::vector<HVLegendEntry> getDataColorImages() const override {
        return c_->getDataColorImages();
    }

    double dateTime() const override { return c_->dateTime(); }
    double dateTimeStart() const override { return c_->dateTimeStart(); }
    double dateTimeEnd() const override { return c_->dateTimeEnd(); }
    double dateTimeInterval() const override { return c_->dateTimeInterval(); }
    int dataHeightInMeters() const override { return c_->dataHeightInMeters(); }
    int dataHeightInMetersStart() const override { return c_->dataHeightInMetersStart(); }
    int dataHeightInMetersEnd() const override { return c_->dataHeightInMetersEnd(); }

    bool isWeatherDataAvailable() const override { return c_->isWeatherDataAvailable(); }
    WeatherDataState weatherDataState() const override { return c_->weatherDataState(); }
    bool isWorldVisible() const override { return c_->isWorldVisible(); }
    bool isBackgroundDataAvailable() const override { return c_->isBackgroundDataAvailable(); }
    int dataServiceConnectionStatus() const override { return c_->dataServiceConnectionStatus(); }
    bool validateConnection() override { return c_->validateConnection(); }
    // Hands out a reference, not a copy, so a caller must not hold it beyond this object's life.
    const std::optional<std::vector<uint8_t>>& tropicalStormData() const override {
        return c_->tropicalStormData();
    }
    uint64_t tropicalStormDataRevision() const override { return c_->tropicalStormDataRevision(); }
    void tropicalStormDataUnreadable(uint64_t revision) override {
        c_->tropicalStormDataUnreadable(revision);
    }

// Writes one getter and setter pair for a list entry: X(isWindEnabled, setIsWindEnabled) becomes
// an isWindEnabled() and a setIsWindEnabled(bool) that call the controller's methods of the same
// names. A switch added to the list therefore needs no edit here, but the controller must have
// both methods.
#define NUBI_FORWARD_SWITCH(getter, setter)               \
    bool getter() const override { return c_->getter(); } \
    void setter(bool on) override { c_->setter(on); }
    NUBI_GLOBE_ENGINE_SWITCHES(NUBI_FORWARD_SWITCH)
#undef NUBI_FORWARD_SWITCH
    bool isClimateViewEnabled() const override { return c_->isClimateViewEnabled(); }
    // Written out by hand because it is not in the switch list: it also turns the forecast layers
    // off, so it is no plain on/off property.
    void setClimateViewEnabled(bool on) override { c_->setClimateViewEnabled(on); }
    int temperatureViewType() const override { return c_->temperatureViewType(); }
    void setTemperatureViewType(int type) override { c_->setTemperatureViewType(type); }
    int climateDataType() const override { return c_->climateDataType(); }
    void setClimateDataType(int type) override { c_->setClimateDataType(type); }
    void setStateBorderAlpha(float alpha) override { c_->setStateBorderAlpha(alpha); }
    void setWindSpeedAbsoluteScale(float scale) override { c_->setWindSpeedAbsoluteScale(scale); }
    void setAmbientLightIntensity(float v) override { c_->setAmbientLightIntensity(v); }
    void setUrbanLightIntensity(float v) override { c_->setUrbanLightIntensity(v); }

    HVPOIRenderer* uiPOIRenderer() override { return c_->uiPOIRenderer(); }
    POIRenderer* poiRenderer() override { return c_->poiRenderer(); }
    // The renderer's hit test needs the scale and the controller besides the point, so both are
    // supplied here. Without a renderer the answer is null, the same as for no point found.
    std::shared_ptr<POI> poiForPoint(float x, float y) const override {
        const POIRenderer* renderer = c_->poiRenderer();
        return renderer ? renderer->poiForPoint(x, y, screenScale_, *c_) : nullptr;
    }
    VectorManager* vectorManager() override { return c_->vectorManager(); }

private:
    std::unique_ptr<HVEarthController> c_;
    // Pixels per point, starting as the factory's argument and replaced by setTargetScreenScale.
    float screenScale_;
};

}  // namespace

// The scale is only stored, not sent to the controller, so it must equal the one the controller
// was made with. With 2 here and 3 there, poiForPoint would test with 2 until the next
// setTargetScreenScale.
std::unique_ptr<GlobeEngine> makeGlobeEngine(std::unique_ptr<HVEarthController> controller,
                                             float screenScale) {
    return std::make_unique<EarthControllerEngine>(std::move(controller), screenScale);
}

}  // namespace app
