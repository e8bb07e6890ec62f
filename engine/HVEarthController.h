#pragma once
// The one object through which the globe screen drives the render engine. It owns the engines
// behind their handles, the per-frame view record and the streaming driver, runs the update
// step and the draw step of every frame, and shuts everything down in order.
// Every entry point runs on the GL thread with the view's context current.
#include <GLES2/gl2.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineHandles.h"
#include "engine/PVRTexture.h"
#include "engine/SphereView.h"
#include "engine/VectorManager.h"
#include "engine/WorldMapStreaming.h"
#include "platform/DeviceMotion.h"

// Device codes and the quality class they choose.
class DeviceDetection {
public:
    // The code of this machine: the hardware model string (uname's machine field, or the
    // override below) looked up in the table of phone and tablet models; 0 for anything else.
    static unsigned detectDevice();
    static unsigned detectDevice(const std::string& machine, const std::string& model);
    // Pretend to be another machine (tests, quality checks); empty restores uname. The
    // environment variables NUBI_DEVICE_MACHINE and NUBI_DEVICE_MODEL do the same.
    static void setMachineOverride(const std::string& machine, const std::string& model = "");
};

// What the controller learns from the GL view and the device it runs on.
struct HVEarthView {
    float screenScale = 1.0f;  // pixels per point of the main screen
    bool isTablet = false;
    // Interface orientation: 1 portrait, 2 upside down, 3 and 4 landscape. Null: portrait.
    std::function<int()> interfaceOrientation;
    // The motion sensors; null: none.
    std::function<std::unique_ptr<platform::DeviceMotionSource>()> makeMotionSource;
    // The streaming driver; null: no data arrives.
    std::function<std::unique_ptr<WorldMapStreaming>()> makeStreamingService;
    // Seconds since 1970; null: the system clock.
    std::function<double()> now;
};

// An image in memory: RGBA bytes, top row first.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

#define HV_PROPERTY(type, name, setter, initial) \
public:                                          \
    type name() const { return name##_; }        \
    void setter(type value) { name##_ = value; } \
                                                 \
private:                                         \
    type name##_ = initial;

class HVEarthController {
public:
    // initWithView: the defaults, the motion source and the GL resources.
    explicit HVEarthController(HVEarthView view);
    ~HVEarthController();
    HVEarthController(const HVEarthController&) = delete;
    HVEarthController& operator=(const HVEarthController&) = delete;

    void createMotionManager();
    void checkEngines();
    // False after it dropped the weather-layer engine for a stale catalogue.
    bool validateConnection();
    // Waits for all background work, then destroys every engine. The controller must not draw
    // again; the destructor calls it.
    void shutdown();

    // Update step: time slider and altitude slider 0..1, smoothed frame time in seconds.
    void updateWithTimeIndex(float timeIndex, float deltaTime, float altitudeIndex);
    // Draw step into `framebuffer` (the view's own): view size and offsets in points.
    void renderEarthWithTimeIndex(float timeIndex, float deltaTime, int resolutionX,
                                  int resolutionY, float scale, float offsetX, float offsetY,
                                  bool allowDetailData, GLuint framebuffer);

    int GetCurrentRenderDataType() const;
    double limitTimeIndexWithTimeIndex(float timeIndex, int maxNumTimeIndices, int currentDataType);
    float computeHeightLevelIndexFromLinearAltitudeIndex(float altitudeIndex);
    void handleDeviceMotion(const std::optional<platform::DeviceMotion>& motion);

    void takeScreenshotNextFrameWithDetails(bool withDetails);
    RgbaImage getLastScreenshotWithResX(int width, int height) const;
    // The centred crop of bottom-up RGBA rows to the aspect ratio, as a top-down image with
    // opaque alpha.
    static RgbaImage createCroppedImageFormByteArray(const uint8_t* bytes, int width, int height,
                                                     float targetAspectRatio);
    static RgbaImage imageWithImage(const RgbaImage& image, int width, int height);

    // Degrees of the point under a pixel, or the largest float twice off the map or globe.
    std::pair<float, float> geoCoordinatesForPoint(float x, float y) const;
    std::pair<float, float> screenCoordinatesForGeoCoord(float longitude, float latitude,
                                                         float* z = nullptr) const;

    // The records handed to the weather-layer engine.
    JetStreamLayerSettings jetStreamLayerSettings() const;
    JetStreamDescriptor jetStreamDescriptorWithMaxSteps(int maxSteps) const;

    bool isPerformingAsyncWork() const;
    // Runs in every background block after the engines' jobs (tests and profiling).
    void setAsyncWorkHook(std::function<void()> hook) { asyncWorkHook_ = std::move(hook); }

    const SphereView& sv() const { return sv_; }
    const std::vector<uint8_t>& screenshotBuffer() const { return screenshotBuffer_; }
    unsigned screenshotResX() const { return screenshotResX_; }
    unsigned screenshotResY() const { return screenshotResY_; }
    bool isScreenshotBufferInitialized() const { return isScreenshotBufferInitialized_; }
    bool isWorldMapinitialized() const { return isWorldMapinitialized_; }
    bool isJetStreamInitialized() const { return isJetStreamInitialized_; }
    bool isWorldVisible() const { return isWorldVisible_; }
    bool isWeatherDataAvailable() const { return isWeatherDataAvailable_; }
    bool isBackgroundDataAvailable() const { return isBackgroundDataAvailable_; }
    int dataServiceConnectionStatus() const { return dataServiceConnectionStatus_; }
    bool isClimateViewEnabled() const { return isClimateViewEnabled_; }
    void setClimateViewEnabled(bool on) { isClimateViewEnabled_ = on; }
    bool hasElevationStreamer() const { return elevationStreamerWanted_; }
    // The relief tiles (null on the low quality class and after shutdown).
    ElevationStreamer* elevationStreamer() const { return elevationStreamer_; }
    float poiFontSize() const { return poiFontSize_; }
    const std::array<float, 3>& deviceOrientationAngles() const { return deviceOrientationAngles_; }
    // Sky textures loaded at set-up, in the order flare, moon, six sky-box faces.
    const std::array<PVRTexture, 8>& skyTextures() const { return skyTextures_; }
    WorldMapStreaming* worldMapStreamingService() const { return worldMapStreamingService_.get(); }
    // The vector shapes over the globe, created at set-up.
    VectorManager* vectorManager() const { return vectorManager_.get(); }
    // Parameters the world map overlays from its own tiles; none: the forecast drives the time.
    void setCurrentMapEngineDataTypes(std::optional<std::vector<std::string>> types) {
        currentMapEngineDataTypes_ = std::move(types);
    }
    // Pixels per point of the screen the globe is shown on; 0: the view's main screen.
    void setTargetScreenScale(float scale) { targetScreenScale_ = scale; }

    HV_PROPERTY(bool, isTemperatureEnabled, setIsTemperatureEnabled, false)
    HV_PROPERTY(bool, isPrecipitationEnabled, setIsPrecipitationEnabled, false)
    HV_PROPERTY(bool, isIsobareEnabled, setIsIsobareEnabled, false)
    HV_PROPERTY(bool, is3DEnabled, setIs3DEnabled, true)
    HV_PROPERTY(bool, isWindEnabled, setIsWindEnabled, false)
    HV_PROPERTY(bool, isWindTemperatureEnabled, setIsWindTemperatureEnabled, false)
    HV_PROPERTY(bool, isWindSpeedEnabled, setIsWindSpeedEnabled, false)
    HV_PROPERTY(bool, isCloudEnabled, setIsCloudEnabled, false)
    HV_PROPERTY(bool, isClimateDataEnabled, setIsClimateDataEnabled, false)
    HV_PROPERTY(bool, isLightingEnabled, setIsLightingEnabled, true)
    HV_PROPERTY(bool, isSpecularEnabled, setIsSpecularEnabled, false)
    HV_PROPERTY(bool, isPOIEnabled, setIsPOIEnabled, true)
    HV_PROPERTY(bool, isHVPOIEnabled, setIsHVPOIEnabled, true)
    HV_PROPERTY(bool, limitDataToOneDay, setLimitDataToOneDay, false)
    HV_PROPERTY(bool, isBackgroundLayerEnabled, setIsBackgroundLayerEnabled, true)
    HV_PROPERTY(bool, isCloudLayerLowEnabled, setIsCloudLayerLowEnabled, true)
    HV_PROPERTY(bool, isCloudLayerMediumEnabled, setIsCloudLayerMediumEnabled, true)
    HV_PROPERTY(bool, isCloudLayerHighEnabled, setIsCloudLayerHighEnabled, true)
    HV_PROPERTY(bool, isWindSpeedAbsolute, setIsWindSpeedAbsolute, false)
    HV_PROPERTY(bool, isTemperatureOnLand, setIsTemperatureOnLand, true)
    HV_PROPERTY(bool, isTemperatureOnWater, setIsTemperatureOnWater, false)
    HV_PROPERTY(bool, EnableParticleShadows, setEnableParticleShadows, false)
    HV_PROPERTY(bool, LoadWindDetailData, setLoadWindDetailData, false)
    HV_PROPERTY(bool, isThunderStormEnabled, setIsThunderStormEnabled, true)
    HV_PROPERTY(float, screenSize, setScreenSize, 20.0f)
    HV_PROPERTY(float, stateBorderAlpha, setStateBorderAlpha, 0.0f)
    HV_PROPERTY(float, windSpeedAbsoluteScale, setWindSpeedAbsoluteScale, 1.0f)
    HV_PROPERTY(int, MaxNumCloudTilesPerLayer, setMaxNumCloudTilesPerLayer, 0)
    HV_PROPERTY(int, NumWindParticlesMax, setNumWindParticlesMax, 0)
    HV_PROPERTY(int, NumCloudParticlesMax, setNumCloudParticlesMax, 0)
    HV_PROPERTY(int, MaxNumWorldMapTexturesInMemory, setMaxNumWorldMapTexturesInMemory, 0)
    HV_PROPERTY(float, MaxNumDataMapsInMemoryFactor, setMaxNumDataMapsInMemoryFactor, 0.0f)
    HV_PROPERTY(float, currentTimeIndex, setCurrentTimeIndex, 0.0f)
    HV_PROPERTY(float, currentHeightLevelIndex, setCurrentHeightLevelIndex, 0.0f)
    HV_PROPERTY(double, dateTime, setDateTime, 0.0)
    HV_PROPERTY(double, dateTimeStart, setDateTimeStart, 0.0)
    HV_PROPERTY(double, dateTimeEnd, setDateTimeEnd, 0.0)
    HV_PROPERTY(int, dataHeightInMeters, setDataHeightInMeters, 0)
    HV_PROPERTY(int, temperatureViewType, setTemperatureViewType, 0)
    HV_PROPERTY(int, climateDataType, setClimateDataType, 0)
    HV_PROPERTY(int, dataHeightInMetersStart, setDataHeightInMetersStart, 10)
    HV_PROPERTY(int, dataHeightInMetersEnd, setDataHeightInMetersEnd, 9200)
    HV_PROPERTY(float, ambientLightIntensity, setAmbientLightIntensity, 0.15f)
    HV_PROPERTY(float, urbanLightIntensity, setUrbanLightIntensity, 1.0f)
    HV_PROPERTY(float, topUIBorder, setTopUIBorder, 0.0f)
    HV_PROPERTY(float, bottomUIBorder, setBottomUIBorder, 0.0f)
    HV_PROPERTY(float, lastTimeIndex, setLastTimeIndex, -1.0f)
    HV_PROPERTY(int, lastMapEngineTimeIndex, setLastMapEngineTimeIndex, -1)
    HV_PROPERTY(double, dateTimeInterval, setDateTimeInterval, 0.0)
    HV_PROPERTY(float, lerp2Dto3D, setLerp2Dto3D, 1.0f)
    HV_PROPERTY(float, spaceAlpha, setSpaceAlpha, 0.0f)
    HV_PROPERTY(float, currentStateborderAlpha, setCurrentStateborderAlpha, 0.0f)
    HV_PROPERTY(float, hvPOIAlpha, setHvPOIAlpha, 0.0f)
    HV_PROPERTY(float, poiAlpha, setPoiAlpha, 0.0f)
    HV_PROPERTY(float, vectorAlpha, setVectorAlpha, 0.0f)
    HV_PROPERTY(float, deviceOrientationInfluence, setDeviceOrientationInfluence, 0.0f)

private:
    // Background blocks in flight; shared with the blocks so that the last one can report
    // even while the controller waits to go away.
    struct AsyncWork {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };

    void setupGLResourcesWithView();
    void chooseQualityClass(unsigned deviceCode);
    void loadSkyTextures();
    void waitForAsyncWork();
    double now() const;

    // Engine entry points; each engine that is not part of the build keeps a null handle, so
    // its calls below are never reached (HVEarthControllerEngines.cpp).
    _SpaceGL* spaceCreate();
    void spaceDestroy();
    void spaceSetTextures();
    void spaceRender(float dt, bool foreground);
    ElevationStreamer* elevationStreamerCreate();
    void elevationStreamerDestroy();
    void elevationStreamerUpload();
    bool elevationStreamerIsReady();
    _WorldMapGL* worldMapCreate(int maxTextures, const std::string& bordersPath);
    void worldMapDestroy();
    void worldMapApplySettings();
    void worldMapDataTimeChanged();
    bool worldMapIsBaseReady();
    int worldMapGetTileSize();
    int worldMapGetMissingTileCount();
    float worldMapGetSpecularFade();
    void worldMapRender(float dt, bool drawingDisabled);
    void worldMapRenderOverlays(float dt, bool withBordersAndPOIs);
    void poiRendererUpdate();
    void vectorManagerUpdate(float dt);
    bool tileCullingCreate(int numLevels);
    void tileCullingDestroy();
    void tileCullingRun();
    _JetStreamGL* jetStreamCreate(const JetStreamDescriptor& descriptor);
    void jetStreamDestroy();
    void jetStreamSetLayerSettings(const JetStreamLayerSettings& settings);
    void jetStreamSetElevationStreamer();
    void jetStreamResize();
    void jetStreamRender(float dt);
    bool jetStreamHasData();
    void uiPOIRender(float dt, float resScale);
    static void backgroundJobs(_WorldMapGL* worldMap, ElevationStreamer* elevation,
                               _JetStreamGL* jetStream);

    HVEarthView view_;
    SphereView sv_{};
    std::vector<uint8_t> screenshotBuffer_;
    unsigned screenshotResX_ = 0, screenshotResY_ = 0;
    bool takeScreenshot_ = false;
    bool takeScreenshotWithDetails_ = false;
    bool isClimateViewEnabled_ = false;
    std::shared_ptr<AsyncWork> asyncWork_ = std::make_shared<AsyncWork>();
    std::function<void()> asyncWorkHook_;

    _SpaceGL* space_ = nullptr;
    _WorldMapGL* worldMap_ = nullptr;
    _JetStreamGL* jetStream_ = nullptr;
    ElevationStreamer* elevationStreamer_ = nullptr;
    SphereTileCullingInfo* stci_ = nullptr;
    int refusedWorldMapLODs_ = 0;  // a level count the culling record refused
    std::unique_ptr<WorldMapStreaming> worldMapStreamingService_;
    std::unique_ptr<VectorManager> vectorManager_;
    std::unique_ptr<platform::DeviceMotionSource> motionManager_;
    std::array<PVRTexture, 8> skyTextures_{};

    int lastOrientation_ = 0;
    bool didOrientationChange_ = false;
    std::array<float, 3> deviceOrientationAngles_{0.0f, 0.0f, 0.0f};
    bool isWorldMapinitialized_ = false;
    bool isJetStreamInitialized_ = false;
    bool isScreenshotBufferInitialized_ = true;
    bool isWorldVisible_ = false;
    bool isWeatherDataAvailable_ = false;
    bool isBackgroundDataAvailable_ = false;
    bool elevationStreamerWanted_ = false;
    bool culledThisFrame_ = false;
    bool isShutDown_ = false;
    int dataServiceConnectionStatus_ = 1;
    float targetScreenScale_ = 0.0f;
    float poiFontSize_ = 12.0f;
    std::optional<std::vector<std::string>> currentMapEngineDataTypes_;
};

#undef HV_PROPERTY
