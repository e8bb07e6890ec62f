/*
 * Puts a concrete controller behind the abstract engine interface, so that callers depend on the
 * interface alone. The factory moves the controller into an adapter, whose overrides pass their
 * arguments through unchanged and return what the controller answers. The adapter adds no caching,
 * clamping or locking and holds no state but the controller, so a getter called after a setter
 * shows what the controller made of the value.
 */
#include "app/GlobeEngine.h"

namespace app {
namespace {

// The unnamed namespace hides this type from other files; they reach it through makeGlobeEngine
// and see a GlobeEngine.
class EarthControllerEngine final : public GlobeEngine {
public:
    // The controller must not be null: it is stored unchecked, and the forwarding methods
    // dereference it.
    explicit EarthControllerEngine(std::unique_ptr<HVEarthController> controller)
        : c_(std::move(controller)) {}

    void updateWithTimeIndex(float timeIndex, float deltaTime, float altitudeIndex) override {
        c_->updateWithTimeIndex(timeIndex, deltaTime, altitudeIndex);
    }
    // Keep the argument order when changing this call: neighbours such as resolutionX and
    // resolutionY share a type, so a swap would still compile.
    void renderEarthWithTimeIndex(float timeIndex, float deltaTime, int resolutionX,
                                  int resolutionY, float scale, float offsetX, float offsetY,
                                  bool allowDetailData, GLuint framebuffer) override {
        c_->renderEarthWithTimeIndex(timeIndex, deltaTime, resolutionX, resolutionY, scale, offsetX,
                                     offsetY, allowDetailData, framebuffer);
    }
    void takeScreenshotNextFrameWithDetails(bool withDetails) override {
        c_->takeScreenshotNextFrameWithDetails(withDetails);
    }
    // An image without pixels means that there is no read-back; it is passed on as it is, so the
    // caller has to test for it.
    RgbaImage getLastScreenshotWithResX(int width, int height) override {
        return c_->getLastScreenshotWithResX(width, height);
    }
    bool validateConnection() override { return c_->validateConnection(); }

    double dateTime() const override { return c_->dateTime(); }
    double dateTimeStart() const override { return c_->dateTimeStart(); }
    double dateTimeEnd() const override { return c_->dateTimeEnd(); }
    double dateTimeInterval() const override { return c_->dateTimeInterval(); }
    int dataHeightInMeters() const override { return c_->dataHeightInMeters(); }
    bool isWeatherDataAvailable() const override { return c_->isWeatherDataAvailable(); }
    bool isWorldVisible() const override { return c_->isWorldVisible(); }
    int dataServiceConnectionStatus() const override { return c_->dataServiceConnectionStatus(); }
    bool isClimateViewEnabled() const override { return c_->isClimateViewEnabled(); }
    bool is3DEnabled() const override { return c_->is3DEnabled(); }

    void setIsLightingEnabled(bool on) override { c_->setIsLightingEnabled(on); }
    void setIs3DEnabled(bool on) override { c_->setIs3DEnabled(on); }
    void setIsWindEnabled(bool on) override { c_->setIsWindEnabled(on); }
    void setIsWindSpeedEnabled(bool on) override { c_->setIsWindSpeedEnabled(on); }
    void setIsWindTemperatureEnabled(bool on) override { c_->setIsWindTemperatureEnabled(on); }
    void setIsTemperatureOnWater(bool on) override { c_->setIsTemperatureOnWater(on); }
    bool isTemperatureOnLand() const override { return c_->isTemperatureOnLand(); }
    void setIsTemperatureOnLand(bool on) override { c_->setIsTemperatureOnLand(on); }
    void setIsCloudLayerLowEnabled(bool on) override { c_->setIsCloudLayerLowEnabled(on); }
    void setIsCloudLayerMediumEnabled(bool on) override { c_->setIsCloudLayerMediumEnabled(on); }
    void setIsCloudLayerHighEnabled(bool on) override { c_->setIsCloudLayerHighEnabled(on); }
    void setIsThunderStormEnabled(bool on) override { c_->setIsThunderStormEnabled(on); }
    void setStateBorderAlpha(float alpha) override { c_->setStateBorderAlpha(alpha); }
    void setIsHVPOIEnabled(bool on) override { c_->setIsHVPOIEnabled(on); }
    void setIsWindSpeedAbsolute(bool on) override { c_->setIsWindSpeedAbsolute(on); }
    void setWindSpeedAbsoluteScale(float scale) override { c_->setWindSpeedAbsoluteScale(scale); }
    void setAmbientLightIntensity(float v) override { c_->setAmbientLightIntensity(v); }
    void setUrbanLightIntensity(float v) override { c_->setUrbanLightIntensity(v); }
    void setTopUIBorder(float pixels) override { c_->setTopUIBorder(pixels); }
    void setBottomUIBorder(float pixels) override { c_->setBottomUIBorder(pixels); }

    // The pointer is borrowed: c_ keeps ownership, so it is valid only as long as this adapter
    // lives and must not be deleted. Overriding the interface's null default lets callers tell a
    // real engine from a fake.
    HVEarthController* earthController() override { return c_.get(); }

private:
    std::unique_ptr<HVEarthController> c_;
};

}  // namespace

// Ownership moves from the caller through the adapter's constructor into c_, which leaves the
// caller's pointer null.
std::unique_ptr<GlobeEngine> makeGlobeEngine(std::unique_ptr<HVEarthController> controller) {
    return std::make_unique<EarthControllerEngine>(std::move(controller));
}

}  // namespace app
