#pragma once
// The globe screen's rules: its set-up, the update step and the draw step of every frame,
// playback of the forecast hours, the display settings pushed from the user defaults every
// frame, the connection state, captures and the benchmark labels. It is a plain class so that
// tests drive it with a fake engine and a fake clock; the GL widget (GlobeView) only forwards
// its set-up, its frames and the application's state changes here.
//
// Each concern of the screen has a plain class of its own that this one owns and forwards to:
// the camera (GlobeCamera), the layer switches (LayerSwitches), the gestures' rules
// (GlobeGestures, answered by MapGestureHost), the pickers (GlobePickers), the storms
// (GlobeStorms) and the webcams (GlobeWebCams). While the globe is mirrored to a second
// screen, operations that the partner must repeat go to it first through `forwardToMirrored`.
// The panels around the globe link themselves here to be told of changes (GlobeScreenLinks.h).
//
// Everything runs on the main thread with the view's GL context current.
#include <QImage>
#include <QPointer>
#include <QString>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/gestures/GlobeGestures.h"
#include "app/globe/GlobeCamera.h"
#include "app/globe/GlobeEngine.h"
#include "app/globe/GlobePickers.h"
#include "app/globe/GlobeScreenLinks.h"
#include "app/globe/GlobeStorms.h"
#include "app/globe/GlobeWebCams.h"
#include "app/globe/HVCityLabelOverlay.h"
#include "app/globe/LayerSwitches.h"
#include "app/globe/MapGestureHost.h"
#include "app/slider/HVSlider.h"

class QLabel;
class QWidget;

namespace platform {
class UserDefaults;
}

namespace app {

class PluviSceneManager;

// The engine's data-service states.
enum DataServiceStatus {
    kStatusStarting = 1,
    kStatusIssues = 2,
    kStatusLost = 3,
    kStatusConnected = 4,
    // The service answers, but not with a usable catalogue, and none is in.
    kStatusRefused = 5
};
// What the connection screen is told: a failed connection blames the network, a failing
// service does not.
enum ConnectionScreenStatus {
    kConnecting = 1,
    kConnectionFailed = 2,
    kConnected = 3,
    kServiceFailed = 4
};

// The legend key of the storms' entry.
inline constexpr char kLegendStorm[] = "storm";

class MapViewController {
public:
    // A monotonic clock in seconds.
    using Clock = std::function<double()>;
    using CaptureHandler = std::function<void(const QImage&)>;

    static constexpr float kMinScale = GlobeCamera::kMinScale;
    static constexpr float kMaxScale = GlobeCamera::kMaxScale;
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
    // After `contextWillBeDestroyed` it only takes the new engine and gives it the screen's
    // state back: camera, layers and screen scale stay as they were.
    void viewDidLoad(std::unique_ptr<GlobeEngine> engine);
    // The GL context is going away while the screen lives on (its view moves elsewhere): the
    // engine's layer state is kept and the engine released, with the context still current.
    void contextWillBeDestroyed();
    // The update step of a frame.
    void update();
    // The draw step into `framebuffer`, a view of `width` by `height` points.
    void glkViewDrawInRect(GLuint framebuffer, float width, float height);
    // After the update step: whether the draw step may show anything new (the engine decides;
    // a moving camera, a fling, a flight, a capture or a waiting block always draw). Behind a
    // modal screen fewer draws come (see setIsBehindModalScreen).
    bool needsDraw(float width, float height) const;
    // A modal screen is in front: a sheet over the dimmed globe or a screen over all of it.
    // The globe stays there behind it: the draws make the engines and ask for the tiles and
    // maps in view, so a start goes on behind a sheet, and closing it shows the globe as it is.
    // But the screen in front shares the main thread, where the web engine loads and draws its
    // pages: while its page is on its way the draws wait (up to kLongestHoldForLoadingScreen).
    // Then, until the globe has drawn all of its view with the shown time's weather (or knows
    // that weather missing), it draws at the full rate for kBehindModalFullRateSeconds at most;
    // after that, and once it is complete, at most every kBehindModalDrawInterval: a view that
    // still lacks something draws so that it asks again (a tile that failed, a map that
    // hangs), a complete one only when something new came, never for what only moves.
    void setIsBehindModalScreen(bool behind);
    bool isBehindModalScreen() const { return behindModalScreen_; }
    // The modal screen in front is loading what it shows.
    void setIsModalScreenLoading(bool loading);
    static constexpr double kLongestHoldForLoadingScreen = 5.0;
    static constexpr double kBehindModalFullRateSeconds = 10.0;
    static constexpr double kBehindModalDrawInterval = 1.0;
    // The last draw showed every tile of the view and the shown time's weather (or knew it
    // missing), with the camera at rest.
    bool drewCompleteFrame() const { return drewCompleteFrame_; }

    // Requests served by the next draws, one capture a draw in the order asked (none replaces
    // another); with a mirrored partner they go to the partner.
    void captureScreenshotWithCompletionHandler(CaptureHandler handler);
    void captureSceneWithTitle(const QString& title, CaptureHandler handler);
    // Runs `block` in the (n+1)-th draw from now.
    void performBlockAfterNextUpdateCount(int n, std::function<void()> block);
    // Keeps the view's centre through a size change.
    void reloadViewForNewSize(float newWidth, float newHeight, float oldWidth, float oldHeight) {
        camera_.reloadViewForNewSize(newWidth, newHeight, oldWidth, oldHeight);
    }

    // The camera, forwarded (see GlobeCamera).
    void startAnimationToViewRect(const ViewRect& target) {
        camera_.startAnimationToViewRect(target);
    }
    void centerOnCoordinateLong(float longitude, float latitude, float partOfMaxScale) {
        camera_.centerOnCoordinateLong(longitude, latitude, partOfMaxScale);
    }
    void centerOnCoordinate(const std::optional<model::LocationCoordinate2D>& coordinate,
                            float partOfMaxScale) {
        camera_.centerOnCoordinate(coordinate, partOfMaxScale);
    }
    void sceneWithIndexWasSelected(int index) { camera_.sceneWithIndexWasSelected(index); }
    void sceneWithIndexWasSelectedMoveToRegionOnly(int index) {
        camera_.sceneWithIndexWasSelectedMoveToRegionOnly(index);
    }
    GeoPoint geoCoordinateForViewLocation(ViewPoint location) const {
        return camera_.geoCoordinateForViewLocation(location);
    }
    bool isGeoCoordinateOnScreen(GeoPoint coordinate, ViewPoint* viewPoint,
                                 float* z = nullptr) const {
        return camera_.isGeoCoordinateOnScreen(coordinate, viewPoint, z);
    }

    void applicationWillResignActive();
    // Asks the engine to check its data service in the next update step (where the view's GL
    // context is current: a stale service rebuilds the weather engine, freeing GL objects).
    void applicationDidBecomeActive();
    // Releases the engine; the screen draws nothing afterwards.
    void shutdown();

    // The engine, for the screen's own parts and the GL view (null before set-up and after
    // shutdown). Screens ask the globe screen, not the engine.
    GlobeEngine* earthController() const { return earthController_.get(); }
    // The engine has all the weather of the shown time (false without an engine).
    bool isWeatherDataAvailable() const {
        return earthController_ && earthController_->isWeatherDataAvailable();
    }
    // The weather of the shown time for the layers that show (loading without an engine).
    WeatherDataState weatherDataState() const {
        return earthController_ ? earthController_->weatherDataState() : WeatherDataState::Loading;
    }
    bool isViewLoaded() const { return isViewLoaded_; }
    // The widget that shows the globe (set by it; null without one), for placing other views
    // over the globe.
    QWidget* view() const { return view_; }
    void setView(QWidget* view) { view_ = view; }
    // The favourite labels as drawn over the globe (set by the view; null: none are drawn,
    // and a click hits no label).
    HVCityLabelOverlay* labelOverlay() const { return labelOverlay_; }
    void setLabelOverlay(HVCityLabelOverlay* overlay) { labelOverlay_ = overlay; }
    // The user defaults the screen reads and writes.
    platform::UserDefaults& defaults() const { return defaults_; }
    double startTime() const;
    double endTime() const;
    double dateTime() const;
    // The engine's legends, with an entry "storm" while storms are shown.
    std::vector<HVLegendEntry> getDataColorImages() const;
    // The range of the data's height levels in metres; nothing without an engine.
    void getDataMinHeight(float* minHeight, float* maxHeight) const;
    // The visible rectangle; the zero rectangle without an engine.
    GeoRect getCurrentViewRect() const;

    // The screen's parts.
    GlobeCamera& camera() { return camera_; }
    const GlobeCamera& camera() const { return camera_; }
    LayerSwitches& layerSwitches() { return layers_; }
    const LayerSwitches& layerSwitches() const { return layers_; }
    GlobePickers& pickers() { return pickers_; }
    GlobeStorms& storms() { return storms_; }
    const GlobeStorms& storms() const { return storms_; }
    // The webcam directory client and the pins (given the directory's settings before the
    // set-up).
    GlobeWebCams& webCams() { return webCams_; }
    const GlobeWebCams& webCams() const { return webCams_; }
    // The six gesture actions and the recognizers' delegate answers.
    GlobeGestures& gestures() { return gestures_; }

    // The screens told of changes (not owned; each unlinks itself before it goes).
    GlobeLayerPanel* layerViewController() const { return layerViewController_; }
    void setLayerViewController(GlobeLayerPanel* panel) { layerViewController_ = panel; }
    GlobeScenePanel* sceneViewController() const { return sceneViewController_; }
    void setSceneViewController(GlobeScenePanel* panel) { sceneViewController_ = panel; }
    GlobeParentController* parentController() const { return parentController_; }
    void setParentController(GlobeParentController* parent) { parentController_ = parent; }

    // The partner on the second screen (null when not mirroring). It does not own it; a
    // partner that goes away unlinks itself. A new partner gets this screen's time slider, and
    // the update step 2.0 s later (on this screen's clock) gives it this screen's layers and
    // view (`delayedMirroredConfiguration`); until then the setters' forwarding reaches it.
    static constexpr double kMirroredConfigurationDelay = 2.0;
    MapViewController* mirrored() const { return mirrored_; }
    void setMirrored(MapViewController* partner);
    // The partner takes this screen's layer switches in a fixed order (its setters apply the
    // layers' rules at each step), then flies to this screen's view. Nothing without a partner.
    void delayedMirroredConfiguration();
    // Runs `operation` on the partner first, when there is one; answers whether there was.
    template <class Operation>
    bool forwardToMirrored(Operation&& operation) {
        if (!mirrored_) return false;
        operation(*mirrored_);
        return true;
    }

    // Saved scenes and view transitions: one manager, shared by the screens that show the
    // same globe (the second screen is handed the first one's before its set-up; a screen
    // without one makes its own at set-up). Saved when the app goes inactive.
    const std::shared_ptr<PluviSceneManager>& sceneMgr() const { return sceneMgr_; }
    void setSceneMgr(std::shared_ptr<PluviSceneManager> manager) { sceneMgr_ = std::move(manager); }
    // The display frame a camera step belongs to, for the shared transition: the frames of
    // the screen that mirrors this one when there is one (its partner follows its frames, so
    // the transition advances once per frame however many screens show it), else this one's.
    uint64_t transitionFrameId() const {
        return mirroredBy_ ? mirroredBy_->transitionFrameId() : frameCount_;
    }

    // The camera, forwarded.
    float currentScale() const { return camera_.currentScale(); }
    void setCurrentScale(float scale) { camera_.setCurrentScale(scale); }
    MapPoint currentOffset() const { return camera_.currentOffset(); }
    void setCurrentOffset(MapPoint offset) { camera_.setCurrentOffset(offset); }

    float smoothFrameDuration() const { return smoothFrameDuration_; }
    bool isTimeIndexRunning() const { return isTimeIndexRunning_; }
    void setIsTimeIndexRunning(bool on) { isTimeIndexRunning_ = on; }
    bool didDateTimeChangeSignificantly() const { return didDateTimeChangeSignificantly_; }
    double lastDateTimeAsInterval() const { return lastDateTimeAsInterval_; }
    bool combineLayers() const { return combineLayers_; }
    // The data's height 0..1 passed to the engine every frame (the layer switches' setter
    // also gives it to the mirrored partner).
    float altitude() const { return altitude_; }
    void setAltitude(float altitude) { altitude_ = altitude; }
    // Heights in points of the bars over the top and the bottom of the view.
    float topBorderHeight() const { return topBorderHeight_; }
    void setTopBorderHeight(float h) { topBorderHeight_ = h; }
    float bottomBorderHeight() const { return bottomBorderHeight_; }
    void setBottomBorderHeight(float h) { bottomBorderHeight_ = h; }
    // Pixels per point of the screen the view is on; the engine follows every change.
    float screenScale() const { return screenScale_; }
    void setScreenScale(float scale);
    // Interface orientation: 1 and 2 portrait, 3 and 4 landscape.
    int interfaceOrientation() const { return interfaceOrientation_; }
    void setInterfaceOrientation(int orientation) { interfaceOrientation_ = orientation; }

    HVSlider* timeSlider() const { return timeSlider_; }
    void setTimeSlider(HVSlider* slider);
    void setLabels(QLabel* timestamp, QLabel* fps, QLabel* traffic, QLabel* altitude);
    // The altitude read-out alone (the layer options hand theirs in; null detaches it). Held
    // weakly: a label that goes with its popover is simply no longer written.
    void setLbl_altitude(QLabel* label);
    QLabel* lblAltitude() const;

    // What the surrounding screens show, kept here for the screens that follow the frame loop.
    int connectionScreenStatus() const { return connectionScreenStatus_; }
    bool isConnectionIssueButtonHidden() const { return connectionIssueButtonHidden_; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    const QString& timestampText() const { return timestampText_; }
    bool areBenchmarkLabelsVisible() const { return benchmarkLabelsVisible_; }
    const QString& fpsText() const { return fpsText_; }
    const QString& trafficText() const { return trafficText_; }
    const QString& altitudeText() const { return altitudeText_; }
    // Called when becoming active found the data service stale and the weather engine is
    // being rebuilt (after the storm reader was told to read afresh).
    void setConnectionRenewed(std::function<void()> hook) { connectionRenewed_ = std::move(hook); }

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
    void attachEngine(std::unique_ptr<GlobeEngine> engine);
    void pushDisplaySettings(int playbackSpeed);
    void updateConnectionState();
    bool mayDrawBehindModalScreen(float width, float height) const;
    // The last draw moved the camera, or a flight or a fling goes on.
    bool cameraIsMoving() const;
    void checkConnection();
    void updateTimestamp();
    void updateBenchmarkLabels();
    void updateAltitudeLabel();

    platform::UserDefaults& defaults_;
    Clock clock_;
    std::unique_ptr<GlobeEngine> earthController_;
    bool isViewLoaded_ = false;
    std::optional<LayerSwitches::EngineState> keptLayers_;

    GlobeCamera camera_;
    LayerSwitches layers_;
    GlobePickers pickers_;
    GlobeStorms storms_;
    GlobeWebCams webCams_;
    MapGestureHost gestureHost_;
    GlobeGestures gestures_;
    GlobeLayerPanel* layerViewController_ = nullptr;
    GlobeScenePanel* sceneViewController_ = nullptr;
    GlobeParentController* parentController_ = nullptr;
    MapViewController* mirrored_ = nullptr;
    MapViewController* mirroredBy_ = nullptr;  // the screen whose partner this one is
    std::optional<double> mirroredConfigurationDue_;  // on `clock_`
    std::shared_ptr<PluviSceneManager> sceneMgr_;

    uint64_t frameCount_ = 0;
    bool cameraMoved_ = true;  // the last draw step's camera step moved the camera
    bool behindModalScreen_ = false;
    bool modalScreenLoading_ = false;
    double modalScreenLoadingSince_ = 0.0;  // the clock when it began to load
    // The clock when the globe went behind the modal screen, or when the page in front ended
    // its load: the full-rate draws for an incomplete view count from there.
    double behindModalFullRateFrom_ = 0.0;
    bool drewCompleteFrame_ = false;
    double lastDrawTimestamp_ = -1e9;  // the update step's clock at the last draw step
    float drawnTopBorder_ = -1.0f, drawnBottomBorder_ = -1.0f;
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

    // Captures waiting for a frame, in the order asked; each draw serves the first.
    struct CaptureRequest {
        int screenShotResolution = 0;                 // side in points; 0: the view's size
        std::optional<QString> screenshotSceneTitle;  // a scene to store; none: a screenshot
        CaptureHandler screenshotCompletionHandler;
    };
    std::deque<CaptureRequest> captureRequests_;
    std::function<void()> blockToPerformAfterUpdate_;
    int blockToPerformAfterUpdateCount_ = 0;

    QPointer<QWidget> view_;
    QPointer<HVCityLabelOverlay> labelOverlay_;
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
    int shownAltitude_ = INT32_MIN;
    int64_t shownAltitudeUnit_ = -1;
    std::function<void()> connectionRenewed_;
    bool connectionCheckPending_ = false;
};

}  // namespace app
