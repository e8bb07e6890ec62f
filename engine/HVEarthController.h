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
#include "engine/GeoRect.h"
#include "engine/HVPOIRenderer.h"
#include "engine/POIRenderer.h"
#include "engine/PVRTexture.h"
#include "engine/RgbaImage.h"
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

// The weather at a point for the point-weather panel: the date always, each value only where
// the weather-layer engine has one. Members are named after the panel's keys.
struct HVPointData {
    double dtg = 0;            // the date shown, seconds since 1970
    std::optional<float> tt;   // temperature
    std::optional<float> ppp;  // pressure
    std::optional<float> rrr;  // precipitation amount
    std::optional<int> rrrType;
    std::optional<float> n;    // cloud cover
    std::optional<float> ff;   // wind speed in knots
    std::optional<float> dd;   // wind direction in degrees, where the wind comes from
    std::optional<float> tsp;  // thunderstorm value
    std::optional<float> cli;  // value of the climate layer
};

// One month of a point's climate. A value is present when its bit was asked for; it is
// kHVNoClimateValue where the engine has none.
struct HVClimateMonth {
    std::optional<float> tmin, tmax, sst, prec_days, prec_amount, mds;
};
constexpr float kHVNoClimateValue = -9999.0f;

// Up to twelve months kept in place, in the manner of a vector: the point panel asks for a
// series every frame, and a list on the heap would be made and dropped each time.
class HVClimateMonths {
public:
    static constexpr size_t kCapacity = 12;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    HVClimateMonth* data() { return months_.data(); }
    const HVClimateMonth* data() const { return months_.data(); }
    HVClimateMonth* begin() { return months_.data(); }
    HVClimateMonth* end() { return months_.data() + count_; }
    const HVClimateMonth* begin() const { return months_.data(); }
    const HVClimateMonth* end() const { return months_.data() + count_; }
    HVClimateMonth& operator[](size_t i) { return months_[i]; }
    const HVClimateMonth& operator[](size_t i) const { return months_[i]; }
    // A year has no thirteenth month: one more is not kept.
    void push_back(const HVClimateMonth& month) {
        if (count_ < kCapacity) months_[count_++] = month;
    }

private:
    std::array<HVClimateMonth, kCapacity> months_{};
    size_t count_ = 0;
};

// A point's climate through the year: January to December, or no months without the
// weather-layer engine.
struct HVClimateSeries {
    double dtg = 0;
    HVClimateMonths measures;
};

// Layer keys of the legend entries.
inline constexpr char kLegendTemperature[] = "temp";
inline constexpr char kLegendSeaSurfaceTemperature[] = "temp_ss";
inline constexpr char kLegendTemperatureMinMax[] = "temp_min_max";
inline constexpr char kLegendWind[] = "wind";
inline constexpr char kLegendPrecipitation[] = "prec";
inline constexpr char kLegendCloudCover[] = "cc";
inline constexpr char kLegendPressure[] = "pres";
inline constexpr char kLegendSunshineHours[] = "sun_hours";
inline constexpr char kLegendPrecipitationAmount[] = "prec_amount";
inline constexpr char kLegendPrecipitationDays[] = "prec_days";

// The legend of one active layer: its key and, where the engine has a colour table for it,
// the colour strip and the values at its two ends.
struct HVLegendEntry {
    std::string prm;
    std::optional<RgbaImage> img;
    std::optional<float> min, max;
};

// A picture and its smaller levels, largest first: w x h bytes each in gray, else w x h x 4
// RGBA bytes with premultiplied alpha. No levels: the picture could not be loaded.
struct ImageDataRGBA {
    int width = 0, height = 0;
    int numLevels = 0;
    std::vector<std::vector<uint8_t>> levels;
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
    // Told each time the weather-layer engine is about to be made, with its creation record
    // (tests, logging); null: nobody.
    std::function<void(const JetStreamDescriptor&)> willCreateJetStream;
    // Draws the point-of-interest atlas; null: images only, no names.
    std::function<std::unique_ptr<POIAtlasRaster>()> makePOIAtlasRaster;
    // Measures the favourite labels as the app draws them; null: an estimate.
    std::shared_ptr<const HVTextMeasurer> labelTextMeasurer;
    // Decodes a picture file of the bundle; null, or an empty image: it cannot be loaded.
    std::function<RgbaImage(const std::string& path)> loadImage;
};

// A change through the setter counts in propertyRevision_ (see needsDrawWithTimeIndex).
#define HV_PROPERTY(type, name, setter, initial) \
public:                                          \
    type name() const { return name##_; }        \
    void setter(type value) {                    \
        if (name##_ == value) return;            \
        name##_ = value;                         \
        ++propertyRevision_;                     \
    }                                            \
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
    // Whether a draw step with these arguments (after the update step) may show anything the
    // last one did not: the camera, the time, a setting or the data changed, something moves
    // (wind particles, clouds, flashes, fades), work waits for a draw step (tiles' borders,
    // point sprites), or the last two frames still differed. While nothing can change the
    // frame loop keeps the update step and skips the draw step; a second after the last draw
    // it draws once more all the same, for anything nobody announced.
    bool needsDrawWithTimeIndex(float timeIndex, int resolutionX, int resolutionY, float scale,
                                float offsetX, float offsetY, bool allowDetailData) const;
    // Whether something new came since the last draw step: data, tiles, the time, a setting,
    // the view, or work that waits for a draw step. Unlike needsDrawWithTimeIndex it leaves out
    // what only moves (particles, flashes), for a globe that shows only now and then.
    bool hasNewContentWithTimeIndex(float timeIndex, int resolutionX, int resolutionY,
                                    float scale, float offsetX, float offsetY,
                                    bool allowDetailData) const;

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
    // The point-of-interest sprite under a pixel of the frame, or -1.
    int poiIndexForPoint(float x, float y) const;
    // The flat-map rectangle of the last draw in degrees (null before the first draw).
    ::GeoRect viewRectGeoCoords() const;
    // The same for any view record: its western edge brought into [-180, 180], its width 360
    // degrees over the horizontal scale (far more than a turn when zoomed far out in a wide
    // view), its height negative.
    static ::GeoRect viewRectForSphereView(const SphereView& view);

    // Queries of the point-weather panel at a point in degrees; `dataType` is the bit mask of
    // the values wanted.
    HVPointData dataAtCoord(float longitude, float latitude, int dataType);
    HVClimateSeries dataSeriesAtCoord(float longitude, float latitude, int dataType);
    // Builds the point data from a sampler of the engine's values by data-type bit (nullopt:
    // no value), asked in the engine's order: 4, 8, 16, 32, 64, then 1 and 2, then 128, 256.
    using PointSampler = std::function<std::optional<float>(int bit)>;
    static HVPointData pointDataWithSampler(double dateTime, int dataType,
                                            const PointSampler& sample);
    // Builds the twelve months from a sampler that may store into the value (kind: 0 sea
    // surface, 1 minimum, 2 maximum temperature, 3 precipitation days, 4 amount, 5 sunshine).
    using SeriesSampler = std::function<void(int month, int kind, float* value)>;
    static HVClimateMonths climateMonthsWithSampler(int dataType, const SeriesSampler& sample);

    // The legends of the active layers, in the order the screen lists them.
    std::vector<HVLegendEntry> getDataColorImages() const;
    HVLegendEntry getDataColorImageForJetStreamDataType(int dataType,
                                                        const std::string& paramName) const;
    // The legend of a colour table of packed entries (R | G << 8 | B << 16 | A << 24).
    static HVLegendEntry legendEntryWithColorTable(const std::string& paramName,
                                                   const uint32_t* table, int entryCount,
                                                   float minValue, float maxValue);

    // The tropical-storm feed as the streaming driver received it, unchanged.
    const std::optional<std::vector<uint8_t>>& tropicalStormData() const;
    // Changes whenever the feed does (a failed feed asked again, a renewed one).
    uint64_t tropicalStormDataRevision() const;
    // The feed of that revision could not be read: the streaming driver asks for it again.
    void tropicalStormDataUnreadable(uint64_t revision);
    // Chooses the data the world map overlays from its own tiles (parameter ids; none: the
    // forecast). Kept only when the streaming driver accepts a changed selection.
    void setMapEngineDataTypes(std::optional<std::vector<std::string>> types);
    const std::optional<std::vector<std::string>>& currentMapEngineDataTypes() const {
        return currentMapEngineDataTypes_;
    }

    // A bundle picture with `createMipmaps` its smaller levels, in gray or RGBA.
    ImageDataRGBA loadTextureFromFile(const std::string& fileName, bool createMipmaps,
                                      bool loadAsGrayScale) const;
    static void shutdownImageDataRGBA(ImageDataRGBA& image);

    // The favourite labels and the point-of-interest sprites, made at set-up.
    HVPOIRenderer* uiPOIRenderer() const { return uiPOIRenderer_.get(); }
    POIRenderer* poiRenderer() const { return poiRenderer_.get(); }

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
    // The weather of the shown time for the layers that show, as of the last draw step: there,
    // loading, or missing (failed, or not in the service's lists). Point queries' maps count
    // in isWeatherDataAvailable, not here.
    WeatherDataState weatherDataState() const { return weatherDataState_; }
    bool isBackgroundDataAvailable() const { return isBackgroundDataAvailable_; }
    // 1 starting, 2 loads without answer (issues), 3 the service cannot be reached (lost), 4
    // connected, 5 the service answers the catalogue requests with nothing usable while no
    // catalogue is in.
    int dataServiceConnectionStatus() const { return dataServiceConnectionStatus_; }
    bool isClimateViewEnabled() const { return isClimateViewEnabled_; }
    // Turning the climate view on or off switches the forecast layers off.
    void setClimateViewEnabled(bool on);
    // The frame's visible tiles (null until the world map exists).
    const SphereTileCullingInfo* stci() const { return stci_; }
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
        ++otherRevision_;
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
    double presentTime() const;

    // Engine entry points; each engine that is not part of the build keeps a null handle, so
    // its calls below are never reached (HVEarthControllerEngines.cpp).
    _SpaceGL* spaceCreate();
    void spaceDestroy();
    void spaceSetTextures();
    void spaceRender(float dt, bool foreground);
    uint32_t spaceGetRevision() const;
    ElevationStreamer* elevationStreamerCreate();
    void elevationStreamerDestroy();
    void elevationStreamerUpload();
    bool elevationStreamerIsReady();
    uint32_t elevationStreamerGetRevision() const;
    _WorldMapGL* worldMapCreate(int maxTextures, const std::string& bordersPath);
    void worldMapDestroy();
    void worldMapApplySettings();
    void worldMapDataTimeChanged();
    void worldMapDataTypesChanged();
    bool worldMapIsBaseReady();
    int worldMapGetTileSize();
    int worldMapGetMissingTileCount();
    float worldMapGetSpecularFade();
    void worldMapRender(float dt, bool drawingDisabled);
    uint32_t worldMapGetRevision() const;
    bool worldMapHasBordersPending() const;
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
    // True when space and the world map must be drawn (see JetStreamPrepareFrame); `same`:
    // they are the same as in the last frame.
    bool jetStreamPrepareFrame(float dt, bool same);
    bool jetStreamIsMoving() const;
    uint32_t jetStreamGetRevision() const;
    bool jetStreamHasData();
    // The shown layers' weather as the frame just drawn found it.
    WeatherDataState weatherDataStateOfFrame();
    // Whether the wind particles, coloured by temperature, show the speed's colours for want
    // of their height's temperature.
    bool jetStreamWindColoursBySpeedForNow() const;
    std::optional<float> jetStreamDataAtCoord(float lonRad, float latRad, int bit);
    void jetStreamDataSeriesAtCoord(float lonRad, float latRad, int month, int kind, float* value);
    bool jetStreamLegendImage(int bit, const uint32_t** table, int* count, float* minValue,
                              float* maxValue) const;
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
    std::unique_ptr<HVPOIRenderer> uiPOIRenderer_;
    std::unique_ptr<POIRenderer> poiRenderer_;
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
    WeatherDataState weatherDataState_ = WeatherDataState::Loading;
    bool isBackgroundDataAvailable_ = false;
    bool elevationStreamerWanted_ = false;
    bool culledThisFrame_ = false;
    bool isShutDown_ = false;
    int dataServiceConnectionStatus_ = 1;
    float targetScreenScale_ = 0.0f;
    float poiFontSize_ = 12.0f;
    std::optional<std::vector<std::string>> currentMapEngineDataTypes_;

    // What a draw step shows is drawn from; the same twice and nothing moving: the same frame.
    struct DrawInputs {
        float timeIndex = 0, scale = 0, offsetX = 0, offsetY = 0;
        int resolutionX = 0, resolutionY = 0;
        bool allowDetailData = false, isClimateViewEnabled = false;
        float screenScale = 0, targetScreenScale = 0, lerp2Dto3D = 0;
        float currentTimeIndex = 0, currentHeightLevelIndex = 0;
        uint64_t frameTime = 0;
        uint64_t propertyRevision = 0, otherRevision = 0;
        uint32_t worldMapRevision = 0, spaceRevision = 0, jetStreamRevision = 0,
                 elevationRevision = 0;
        bool operator==(const DrawInputs&) const = default;
    };
    DrawInputs drawInputs(float timeIndex, int resolutionX, int resolutionY, float scale,
                          float offsetX, float offsetY, bool allowDetailData) const;
    bool hasPendingDrawWork() const;
    // The catalogue allows an engine that is not made yet (checkEngines would make it).
    bool enginesWaitToBeMade() const;
    // The most time steps of the six streamed data types, and of the service's fields among
    // them (all but the bundle's wind detail).
    struct StepCounts {
        int all = 0, fields = 0;
    };
    StepCounts streamedStepCounts() const;
    // Reads the frame back and compares it with the last one read; false when it differs.
    bool frameMatchesLast(int width, int height);

    uint64_t propertyRevision_ = 0;  // settings changed through the property setters
    uint64_t otherRevision_ = 0;     // and through the other setters that change the picture
    struct LastDraw {
        bool valid = false;
        bool settled = false;  // nothing moved in it and it matched the frame before
        double time = 0;       // now() at the draw
        DrawInputs inputs;
    } lastDraw_;
    // The last frame read back to compare (when nothing was known to move), and its size.
    std::vector<uint8_t> settleFrame_, settleScratch_;
    bool settleFrameValid_ = false;
    // The frame under the weather (space and the world map) as JetStreamPrepareFrame sees it.
    struct BackgroundKey {
        uint32_t worldMapRevision = 0, spaceRevision = 0;
        float spaceAlpha = 0;
        bool backgroundLayer = false;
        bool operator==(const BackgroundKey&) const = default;
    } lastBackground_;
    bool hasLastBackground_ = false;
};

#undef HV_PROPERTY
