#pragma once
// The globe screen's rules: its set-up, the update step and the draw step of every frame,
// playback of the forecast hours, the display settings pushed from the user defaults every
// frame, the connection state, captures and the benchmark labels. It is a plain class so that
// tests drive it with a fake engine and a fake clock; the GL widget (GlobeView) only forwards
// its set-up, its frames and the application's state changes here.
//
// Everything runs on the main thread with the view's GL context current.
#include <QImage>
#include <QPointer>
#include <QString>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/GlobeEngine.h"
#include "app/HVSlider.h"

class QLabel;

namespace platform {
class UserDefaults;
}

namespace app {

// User-defaults keys of the globe screen.
namespace mapkeys {
inline constexpr char kMapZoomScale[] = "mapZoomScale";
inline constexpr char kMapOffsetX[] = "mapOffsetX";
inline constexpr char kMapOffsetY[] = "mapOffsetY";
inline constexpr char kIsLightingEnabled[] = "isLightingEnabled";
inline constexpr char kIs3DEnabled[] = "is3DEnabled";
inline constexpr char kIsWindSpeedEnabled[] = "isWindSpeedEnabled";
inline constexpr char kIsWindTemperatureEnabled[] = "isWindTemperatureEnabled";
inline constexpr char kIsTemperatureOnWater[] = "isTemperatureOnWater";
inline constexpr char kIsCloudLayerLowEnabled[] = "isCloudLayerLowEnabled";
inline constexpr char kIsCloudLayerMediumEnabled[] = "isCloudLayerMediumEnabled";
inline constexpr char kIsCloudLayerHighEnabled[] = "isCloudLayerHighEnabled";
inline constexpr char kIsThunderStormEnabled[] = "isThunderStormEnabled";
inline constexpr char kStateBorderAlpha[] = "stateBorderAlpha";
inline constexpr char kIsStateBorderEnabled[] = "isStateBorderEnabled";
inline constexpr char kIsFavouritesEnabled[] = "isFavouritesEnabled";
inline constexpr char kIsTemperatureOnLand[] = "isTemperatureOnLand";
inline constexpr char kUrbanLightIntensity[] = "urbanLightIntensity";
inline constexpr char kClimateTemperatureViewType[] = "climateTemperatureViewType";
inline constexpr char kClimateDataType[] = "climateDataType";
inline constexpr char kCombineLayers[] = "combineLayers";
inline constexpr char kIsWindSpeedAbsolute[] = "isWindSpeedAbsolute";
inline constexpr char kAmbientLightIntensity[] = "ambientLightIntensity";
inline constexpr char kPlaybackSpeed[] = "playbackSpeed";
inline constexpr char kIsBenchmarkEnabled[] = "isBenchmarkEnabled";
inline constexpr char kAltitude[] = "altitude";
}  // namespace mapkeys

// The engine's data-service states.
enum DataServiceStatus {
    kStatusStarting = 1,
    kStatusIssues = 2,
    kStatusLost = 3,
    kStatusConnected = 4
};
// What the connection screen is told.
enum ConnectionScreenStatus { kConnecting = 1, kConnectionFailed = 2, kConnected = 3 };

struct MapPoint {
    float x = 0.0f, y = 0.0f;
    bool operator==(const MapPoint&) const = default;
};

class MapViewController {
public:
    // A monotonic clock in seconds.
    using Clock = std::function<double()>;
    using CaptureHandler = std::function<void(const QImage&)>;

    static constexpr float kMinScale = 1.0f;
    static constexpr float kMaxScale = 64.0f;
    // The longest frame the smoothing counts; a stall does not make playback jump.
    static constexpr float kMaxFrameDuration = 0.1f;
    // Side in points of a scene thumbnail.
    static constexpr int kSceneThumbnailSize = 64;

    explicit MapViewController(platform::UserDefaults& defaults, Clock clock = {});
    ~MapViewController();
    MapViewController(const MapViewController&) = delete;
    MapViewController& operator=(const MapViewController&) = delete;

    // Set-up with the engine the view made with its context current: the camera from the
    // defaults, the saved switches pushed to the engine, and the first-start defaults written.
    void viewDidLoad(std::unique_ptr<GlobeEngine> engine);
    // The update step of a frame.
    void update();
    // The draw step into `framebuffer`, a view of `width` by `height` points.
    void glkViewDrawInRect(GLuint framebuffer, float width, float height);

    void captureScreenshotWithCompletionHandler(CaptureHandler handler);
    void captureSceneWithTitle(const QString& title, CaptureHandler handler);
    // Runs `block` in the (n+1)-th draw from now.
    void performBlockAfterNextUpdateCount(int n, std::function<void()> block);
    // Keeps the view's centre through a size change.
    void reloadViewForNewSize(float newWidth, float newHeight, float oldWidth, float oldHeight);

    void applicationWillResignActive();
    // Asks the engine to check its data service in the next update step (where the view's GL
    // context is current: a stale service rebuilds the weather engine, freeing GL objects).
    void applicationDidBecomeActive();
    // Releases the engine; the screen draws nothing afterwards.
    void shutdown();

    GlobeEngine* earthController() const { return earthController_.get(); }
    double startTime() const;
    double endTime() const;
    double dateTime() const;

    float currentScale() const { return currentScale_; }
    void setCurrentScale(float scale) { currentScale_ = scale; }
    MapPoint currentOffset() const { return currentOffset_; }
    void setCurrentOffset(MapPoint offset) { currentOffset_ = offset; }
    float smoothFrameDuration() const { return smoothFrameDuration_; }
    bool isTimeIndexRunning() const { return isTimeIndexRunning_; }
    void setIsTimeIndexRunning(bool on) { isTimeIndexRunning_ = on; }
    bool didDateTimeChangeSignificantly() const { return didDateTimeChangeSignificantly_; }
    double lastDateTimeAsInterval() const { return lastDateTimeAsInterval_; }
    bool combineLayers() const { return combineLayers_; }
    float altitude() const { return altitude_; }
    void setAltitude(float altitude) { altitude_ = altitude; }
    float topBorderHeight() const { return topBorderHeight_; }
    void setTopBorderHeight(float h) { topBorderHeight_ = h; }
    float bottomBorderHeight() const { return bottomBorderHeight_; }
    void setBottomBorderHeight(float h) { bottomBorderHeight_ = h; }
    // Pixels per point of the screen.
    float screenScale() const { return screenScale_; }
    void setScreenScale(float scale) { screenScale_ = scale; }
    // Interface orientation: 1 and 2 portrait, 3 and 4 landscape (a desktop window is 3).
    int interfaceOrientation() const { return interfaceOrientation_; }
    void setInterfaceOrientation(int orientation) { interfaceOrientation_ = orientation; }

    HVSlider* timeSlider() const { return timeSlider_; }
    void setTimeSlider(HVSlider* slider);
    void setLabels(QLabel* timestamp, QLabel* fps, QLabel* traffic, QLabel* altitude);

    // What the surrounding screens show, kept here for the screens that follow the frame loop.
    int connectionScreenStatus() const { return connectionScreenStatus_; }
    bool isConnectionIssueButtonHidden() const { return connectionIssueButtonHidden_; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    const QString& timestampText() const { return timestampText_; }
    bool areBenchmarkLabelsVisible() const { return benchmarkLabelsVisible_; }
    const QString& fpsText() const { return fpsText_; }
    const QString& trafficText() const { return trafficText_; }
    const QString& altitudeText() const { return altitudeText_; }
    // Called when combining layers was switched off (the layer panel clears its selection).
    void setCombineLayersEnded(std::function<void()> hook) {
        combineLayersEnded_ = std::move(hook);
    }
    // Called when becoming active found the data service stale and the weather engine is
    // being rebuilt (the storm reader starts again from the renewed service).
    void setConnectionRenewed(std::function<void()> hook) { connectionRenewed_ = std::move(hook); }

    // Temperature over land: stored first (the temperature switch reads it back), then shown.
    // The layer options' land button turns it back on after a NO.
    void setTemperatureOnLandEnabled(bool enabled);
    bool isTemperatureOnLandEnabled() const;

    // The rules on their own.
    // The smoothed frame time after a frame of `dt` seconds.
    static float smoothedFrameDuration(float previous, double dt);
    // The slider value after one frame of playback from `value`.
    static float playbackValue(float value, int playbackSpeed, bool climateView, double start,
                               double end, float smoothFrameDuration);
    // The wind-speed scale for a data step of `dateTimeInterval` seconds.
    static float windSpeedAbsoluteScale(int playbackSpeed, double dateTimeInterval);
    // Frames per second shown for a smoothed frame time.
    static int framesPerSecond(float smoothFrameDuration);

private:
    void pushDisplaySettings(int playbackSpeed);
    void updateConnectionState();
    void checkConnection();
    void updateTimestamp();
    void updateBenchmarkLabels();
    void updateAltitudeLabel();

    platform::UserDefaults& defaults_;
    Clock clock_;
    std::unique_ptr<GlobeEngine> earthController_;

    float currentScale_ = 1.0f;
    MapPoint currentOffset_;
    MapPoint panVelocity_;
    float lastScale_ = 1.0f;
    float minScale_ = kMinScale, maxScale_ = kMaxScale;
    float scrollFactor3D_ = 1.0f;
    double previousTimestamp_ = 0.0;
    float smoothFrameDuration_ = 0.0f;
    bool isTimeIndexRunning_ = false;
    bool combineLayers_ = false;
    double lastDateTimeAsInterval_ = 0.0;
    bool didDateTimeChangeSignificantly_ = false;
    float altitude_ = 0.0f;
    float topBorderHeight_ = 0.0f, bottomBorderHeight_ = 0.0f;
    float screenScale_ = 1.0f;
    int interfaceOrientation_ = 3;

    QString screenshotSceneTitle_;
    bool hasSceneTitle_ = false;
    int screenShotResolution_ = 0;
    CaptureHandler screenshotCompletionHandler_;
    std::function<void()> blockToPerformAfterUpdate_;
    int blockToPerformAfterUpdateCount_ = 0;

    QPointer<HVSlider> timeSlider_;
    QPointer<QLabel> lblTimestamp_, lblFps_, lblTraffic_, lblAltitude_;
    int connectionScreenStatus_ = kConnecting;
    bool connectionIssueButtonHidden_ = true;
    bool networkActivityIndicatorVisible_ = false;
    QString timestampText_;
    double timestampDate_ = -1.0;
    bool timestampClimate_ = false;
    bool benchmarkLabelsVisible_ = false;
    int shownFps_ = -1;
    uint64_t shownTrafficKB_ = UINT64_MAX;
    bool shownPortrait_ = false;
    QString fpsText_, trafficText_, altitudeText_;
    QString fpsFormat_, trafficFormat_;  // the app's texts of the landscape labels
    int shownAltitude_ = INT32_MIN;
    int64_t shownAltitudeUnit_ = -1;
    std::function<void()> combineLayersEnded_;
    std::function<void()> connectionRenewed_;
    bool connectionCheckPending_ = false;
};

}  // namespace app
