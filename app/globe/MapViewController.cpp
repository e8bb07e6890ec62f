#include "app/globe/MapViewController.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/globe/DisplaySettings.h"
#include "app/globe/MapKeys.h"
#include "app/presentation/PopoverChromeAppearance.h"
#include "app/scenes/PluviSceneManager.h"
#include "app/slider/HVSlider.h"
#include "app/strings/LocalizedStrings.h"
#include "model/PluviMapping.h"
#include "platform/UserDefaults.h"
#include "streaming/MapService.h"

namespace app {
namespace {

// The smoothing constant and the frame cap are single-precision values used in double
// arithmetic, as the frame loop always did.
constexpr double kSmoothing = double(0.1f);
constexpr double kFrameCap = double(MapViewController::kMaxFrameDuration);

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keys as QStrings made once: the frame loop reads them every frame.
struct Keys {
#define KEY(name) const QString name = QString::fromLatin1(mapkeys::name);
    KEY(kIsFavouritesEnabled)
    KEY(kCombineLayers)
    KEY(kIsWindSpeedAbsolute)
    KEY(kIsBenchmarkEnabled)
    KEY(kAltitude)
#undef KEY
};

const Keys& mapDefaultsKeys() {
    static const Keys k;
    return k;
}

}  // namespace

MapViewController::MapViewController(platform::UserDefaults& defaults, Clock clock)
    : defaults_(defaults),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      camera_(*this),
      layers_(*this, defaults),
      pickers_(*this),
      storms_(*this),
      webCams_(*this),
      gestureHost_(*this),
      gestures_(camera_, gestureHost_) {}

MapViewController::~MapViewController() {
    shutdown();
    setMirrored(nullptr);
    if (mirroredBy_) mirroredBy_->mirrored_ = nullptr;
}

void MapViewController::setMirrored(MapViewController* partner) {
    if (mirrored_) mirrored_->mirroredBy_ = nullptr;
    mirrored_ = partner;
    if (partner) {
        if (partner->mirroredBy_) partner->mirroredBy_->mirrored_ = nullptr;
        partner->mirroredBy_ = this;
        partner->setTimeSlider(timeSlider_);
        mirroredConfigurationDue_ = clock_() + kMirroredConfigurationDelay;
    }
}

void MapViewController::delayedMirroredConfiguration() {
    if (!mirrored_) return;  // the partner went before its time
    const LayerSwitches& from = layers_;
    LayerSwitches& to = mirrored_->layers_;
    to.setClimateViewEnabled(from.isClimateViewEnabled());
    to.setClimateDataEnabled(from.isClimateDataEnabled(), from.climateDataType());
    to.setPrecEnabled(from.isPrecipitationEnabled());
    mirrored_->storms_.setStormEnabled(storms_.isStormEnabled());
    to.set3DEnabled(from.is3DEnabled());
    to.setIsobareEnabled(from.isIsobareEnabled());
    to.setWebCamLayerEnabled(from.isWebCamLayerEnabled());
    to.setTemperatureEnabled(from.isTemperatureEnabled(), from.temperatureViewType());
    to.setAltitude(altitude_);
    to.setWindEnabled(from.isWindEnabled());
    to.setCloudLayerHighEnabled(from.isCloudLayerHighEnabled());
    to.setCloudLayerLowEnabled(from.isCloudLayerLowEnabled());
    to.setCloudLayerMediumEnabled(from.isCloudLayerMediumEnabled());
    to.setLightingEnabled(from.isLightingEnabled());
    // Again: the steps between may have switched it off by exclusion.
    to.setWindEnabled(from.isWindEnabled());
    to.setWindSpeedEnabled(from.isWindSpeedEnabled());
    to.setWindTemperatureEnabled(from.isWindTemperatureEnabled());
    if (const ViewRect view = camera_.viewRectGeoCoords(); !view.isNull())
        mirrored_->startAnimationToViewRect(view);
}

void MapViewController::setScreenScale(float scale) {
    screenScale_ = scale;
    if (earthController_) earthController_->setTargetScreenScale(scale);
}

void MapViewController::setTimeSlider(HVSlider* slider) { timeSlider_ = slider; }

void MapViewController::setLabels(QLabel* timestamp, QLabel* fps, QLabel* traffic,
                                  QLabel* altitude) {
    lblTimestamp_ = timestamp;
    lblFps_ = fps;
    lblTraffic_ = traffic;
    setLbl_altitude(altitude);
}

QLabel* MapViewController::lblAltitude() const { return lblAltitude_; }

void MapViewController::setLbl_altitude(QLabel* label) {
    lblAltitude_ = label;
    // A new label gets the text at the next frame even when the height did not change.
    shownAltitude_ = INT32_MIN;
}

// MARK: set-up

void MapViewController::viewDidLoad(std::unique_ptr<GlobeEngine> engine) {
    if (isViewLoaded_ && keptLayers_) {
        // A new context for a screen that lives on: the engine alone is new.
        attachEngine(std::move(engine));
        layers_.restoreState(*keptLayers_);
        storms_.engineReplaced();
        webCams_.engineReplaced();
        pickers_.updatePois();  // the new engine's labels start from its sample list
        keptLayers_.reset();
        return;
    }
    PopoverChromeAppearance::setTintColor(QColor(Qt::black));
    camera_.loadFromDefaults(defaults_);
    previousTimestamp_ = clock_();
    isTimeIndexRunning_ = false;
    captureRequests_.clear();
    blockToPerformAfterUpdate_ = nullptr;
    blockToPerformAfterUpdateCount_ = 0;
    smoothFrameDuration_ = 0.0f;
    lastDateTimeAsInterval_ = 0.0;
    didDateTimeChangeSignificantly_ = false;
    combineLayers_ = false;

    attachEngine(std::move(engine));
    layers_.pushSavedSwitches();
    pickers_.updatePois();
    // A screen that shows another's globe was handed that one's manager.
    if (!sceneMgr_) sceneMgr_ = std::make_shared<PluviSceneManager>(defaults_);
    layers_.writeFirstStartDefaults();
    webCams_.setUp();
    isViewLoaded_ = true;
}

void MapViewController::attachEngine(std::unique_ptr<GlobeEngine> engine) {
    earthController_ = std::move(engine);
    if (earthController_) earthController_->setTargetScreenScale(screenScale_);
}

void MapViewController::contextWillBeDestroyed() {
    if (!earthController_) return;
    keptLayers_ = layers_.captureState();
    attachEngine(nullptr);
}

// MARK: the rules

float MapViewController::smoothedFrameDuration(float previous, double dt) {
    return float(previous + (std::min(dt, kFrameCap) - previous) * kSmoothing);
}

float MapViewController::playbackValue(float value, int playbackSpeed, bool climateView,
                                       double start, double end, float smoothFrameDuration) {
    if (value >= 1.0f) return 0.0f;
    // A window without length has nothing to play through.
    const double span = end - start;
    if (!(span > 0.0)) return value;
    const double hours = double(playbackSpeed + 1) * 3600.0 * (climateView ? 200.0 : 1.0);
    return float(value + hours / span * smoothFrameDuration);
}

float MapViewController::windSpeedAbsoluteScale(int playbackSpeed, double dateTimeInterval) {
    const double hours = dateTimeInterval > 0.0 ? dateTimeInterval / 3600.0 : 6.0;
    return float((playbackSpeed + 1) / hours);
}

int MapViewController::framesPerSecond(float smoothFrameDuration) {
    if (!(smoothFrameDuration > 0.0f)) return 0;
    return int(std::lround(1.0 / smoothFrameDuration));
}

// MARK: frame update

void MapViewController::update() {
    GlobeEngine* e = earthController_.get();
    if (!e) return;
    if (connectionCheckPending_) checkConnection();
    const double now = clock_();
    if (mirroredConfigurationDue_ && now >= *mirroredConfigurationDue_) {
        mirroredConfigurationDue_.reset();
        delayedMirroredConfiguration();
    }
    const double dt = now - previousTimestamp_;
    smoothFrameDuration_ = smoothedFrameDuration(smoothFrameDuration_, dt);

    const float timeIndex = timeSlider_ ? timeSlider_->value() : 0.0f;
    e->updateWithTimeIndex(timeIndex, smoothFrameDuration_, altitude_);

    const double date = e->dateTime();
    const double moved = std::trunc(date - lastDateTimeAsInterval_);
    didDateTimeChangeSignificantly_ = std::abs(moved) > 60.0;
    if (didDateTimeChangeSignificantly_) lastDateTimeAsInterval_ = date;

    const int playbackSpeed = displaysettings::playbackSpeed(defaults_);
    // The second screen shares the device's slider: only the device's screen plays it on, by
    // the weather the second screen shows.
    const GlobeEngine* shown =
        mirrored_ && mirrored_->earthController() ? mirrored_->earthController() : e;
    if (isTimeIndexRunning_ && !mirroredBy_ && shown->isWeatherDataAvailable() && timeSlider_) {
        const float v = timeSlider_->value();
        const float next =
            playbackValue(v, playbackSpeed, shown->isClimateViewEnabled(), shown->dateTimeStart(),
                          shown->dateTimeEnd(), smoothFrameDuration_);
        if (v >= 1.0f)
            timeSlider_->setValue(next);
        else
            timeSlider_->setValue(next, false);
    }
    previousTimestamp_ = now;

    pushDisplaySettings(playbackSpeed);
    updateConnectionState();
    storms_.updateStorms();
    webCams_.updateWebCams();
}

void MapViewController::pushDisplaySettings(int playbackSpeed) {
    const Keys& k = mapDefaultsKeys();
    const platform::UserDefaults& d = defaults_;
    GlobeEngine* e = earthController_.get();
    const bool wasCombining = combineLayers_;
    combineLayers_ = d.boolForKey(k.kCombineLayers);
    // A key removed since the set-up (another instance's save, a reset) reads as its first-start
    // value, never as off.
    e->setStateBorderAlpha(displaysettings::stateBorderAlpha(d));
    e->setIsHVPOIEnabled(d.boolIfPresent(k.kIsFavouritesEnabled).value_or(true));
    e->setIsWindSpeedAbsolute(d.boolForKey(k.kIsWindSpeedAbsolute));
    e->setAmbientLightIntensity(displaysettings::ambientLightIntensity(d));
    e->setUrbanLightIntensity(displaysettings::urbanLightIntensity(d));
    e->setWindSpeedAbsoluteScale(windSpeedAbsoluteScale(playbackSpeed, e->dateTimeInterval()));
    if (wasCombining && !combineLayers_ && layerViewController_)
        layerViewController_->clearMultiSelectionIfNecessary();
}

void MapViewController::updateConnectionState() {
    const GlobeEngine* e = earthController_.get();
    const int status = e->dataServiceConnectionStatus();
    // A globe that shows the world keeps showing it when the service goes away: the issue
    // button says so, while the connection screen would hide all it has.
    if (e->isWorldVisible()) {
        connectionScreenStatus_ = kConnected;
        connectionIssueButtonHidden_ = status != kStatusIssues && status != kStatusLost;
    } else if (status == kStatusLost) {
        connectionScreenStatus_ = kConnectionFailed;
    } else {
        // An answer that is no catalogue is the service's fault, not the network's; the
        // catalogue is asked again after its pause.
        connectionScreenStatus_ = status == kStatusRefused ? kServiceFailed : kConnecting;
    }
}

// MARK: frame draw

bool MapViewController::needsDraw(float width, float height) const {
    const GlobeEngine* e = earthController_.get();
    if (!e || !captureRequests_.empty() || blockToPerformAfterUpdate_) return true;
    if (behindModalScreen_ && !mayDrawBehindModalScreen(width, height)) return false;
    // The camera steps in the draw step: a fling or a flight started since the last one must
    // get its first step even though the camera has not moved yet.
    if (cameraIsMoving()) return true;
    const float s = screenScale_;
    if (s * topBorderHeight_ != drawnTopBorder_ ||
        s * (height - bottomBorderHeight_) != drawnBottomBorder_)
        return true;
    const float scale = camera_.currentScale();
    const MapPoint offset = camera_.currentOffset();
    return e->needsDrawWithTimeIndex(timeSlider_ ? timeSlider_->value() : 0.0f, int(width),
                                     int(height), scale, offset.x, offset.y,
                                     !e->is3DEnabled() || scale >= 1.0f);
}

void MapViewController::setIsBehindModalScreen(bool behind) {
    if (behind && !behindModalScreen_) behindModalFullRateFrom_ = clock_();
    behindModalScreen_ = behind;
}

void MapViewController::setIsModalScreenLoading(bool loading) {
    if (loading && !modalScreenLoading_) modalScreenLoadingSince_ = clock_();
    if (!loading && modalScreenLoading_) behindModalFullRateFrom_ = clock_();
    modalScreenLoading_ = loading;
}

bool MapViewController::cameraIsMoving() const {
    const MapPoint fling = camera_.panVelocity();
    return cameraMoved_ || camera_.isViewRectAnimated() || fling.x != 0.0f || fling.y != 0.0f;
}

bool MapViewController::mayDrawBehindModalScreen(float width, float height) const {
    // Every draw of the globe delays the page in front by as long (its load runs partly on
    // the main thread): it has the thread to itself, unless it hangs.
    const double now = clock_();
    if (modalScreenLoading_ && now - modalScreenLoadingSince_ < kLongestHoldForLoadingScreen)
        return false;
    // A flight the app started, for a scene or a link, comes to its end.
    if (cameraIsMoving()) return true;
    // Until the globe shows all there is to show of its view, it draws as without the
    // screen for a while: the draws make the engines and ask for the tiles and maps in view,
    // so that a start goes on. What stays missing (a service that fails or hangs) must not
    // cost a core for as long as it lasts: it is asked for again at the low rate.
    const double fullRateFrom = modalScreenLoading_
                                    ? modalScreenLoadingSince_ + kLongestHoldForLoadingScreen
                                    : behindModalFullRateFrom_;
    if (!drewCompleteFrame_ && now - fullRateFrom < kBehindModalFullRateSeconds) return true;
    if (previousTimestamp_ - lastDrawTimestamp_ < kBehindModalDrawInterval) return false;
    if (!drewCompleteFrame_) return true;
    const GlobeEngine* e = earthController_.get();
    const float scale = camera_.currentScale();
    const MapPoint offset = camera_.currentOffset();
    return e->hasNewContentWithTimeIndex(timeSlider_ ? timeSlider_->value() : 0.0f, int(width),
                                         int(height), scale, offset.x, offset.y,
                                         !e->is3DEnabled() || scale >= 1.0f);
}

void MapViewController::glkViewDrawInRect(GLuint framebuffer, float width, float height) {
    GlobeEngine* e = earthController_.get();
    if (!e) return;
    const int w = int(width), h = int(height);
    ++frameCount_;
    lastDrawTimestamp_ = previousTimestamp_;
    const float scaleBefore = camera_.currentScale();
    const MapPoint offsetBefore = camera_.currentOffset();
    camera_.updateOffsetsWithDeltaTime(smoothFrameDuration_, w, h);
    cameraMoved_ =
        camera_.currentScale() != scaleBefore || !(camera_.currentOffset() == offsetBefore);
    const bool capturing = !captureRequests_.empty();
    if (capturing)
        e->takeScreenshotNextFrameWithDetails(!captureRequests_.front().screenshotSceneTitle);

    const float s = screenScale_;
    drawnTopBorder_ = s * topBorderHeight_;
    drawnBottomBorder_ = s * (height - bottomBorderHeight_);
    e->setTopUIBorder(drawnTopBorder_);
    e->setBottomUIBorder(drawnBottomBorder_);

    const float timeIndex = timeSlider_ ? timeSlider_->value() : 0.0f;
    const float scale = camera_.currentScale();
    const MapPoint offset = camera_.currentOffset();
    e->renderEarthWithTimeIndex(timeIndex, smoothFrameDuration_, w, h, scale, offset.x, offset.y,
                                !e->is3DEnabled() || scale >= 1.0f, framebuffer);
    // Complete: nothing more to ask for what is in view until something changes.
    drewCompleteFrame_ = e->isBackgroundDataAvailable() &&
                         e->weatherDataState() != WeatherDataState::Loading && !cameraIsMoving();

    if (capturing) {
        CaptureRequest request = std::move(captureRequests_.front());
        captureRequests_.pop_front();
        const int side = request.screenShotResolution;
        const RgbaImage shot = side != 0
                                   ? e->getLastScreenshotWithResX(int(s * side), int(s * side))
                                   : e->getLastScreenshotWithResX(int(s * width), int(s * height));
        QImage image;
        if (!shot.pixels.empty())
            image = QImage(shot.pixels.data(), shot.width, shot.height, shot.width * 4,
                           QImage::Format_RGBA8888)
                        .copy();
        if (request.screenshotSceneTitle && sceneMgr_)
            sceneMgr_->createSceneAtViewRect(ViewRect::fromGeoRect(e->viewRectGeoCoords()),
                                             *request.screenshotSceneTitle,
                                             layers_.currentPluviSceneDataType(), image);
        if (request.screenshotCompletionHandler) request.screenshotCompletionHandler(image);
    }

    if (blockToPerformAfterUpdate_) {
        if (blockToPerformAfterUpdateCount_ > 0) {
            --blockToPerformAfterUpdateCount_;
        } else {
            std::function<void()> block = std::move(blockToPerformAfterUpdate_);
            blockToPerformAfterUpdate_ = nullptr;
            block();
        }
    }

    updateTimestamp();
    if (e->dataServiceConnectionStatus() == kStatusConnected && timeSlider_)
        timeSlider_->setStartDate(e->dateTimeStart(), e->dateTimeEnd());
    updateBenchmarkLabels();
    updateAltitudeLabel();
    networkActivityIndicatorVisible_ = !e->isWeatherDataAvailable();
    pickers_.pickerUpdate();
    pickers_.maxiPickerUpdate();
    pickers_.myLocationUpdate();
}

void MapViewController::updateTimestamp() {
    const GlobeEngine* e = earthController_.get();
    const double date = e->dateTime();
    const bool climate = e->isClimateViewEnabled();
    // Formatting allocates: only when the shown date or the view changes.
    if (date == timestampDate_ && climate == timestampClimate_) return;
    timestampDate_ = date;
    timestampClimate_ = climate;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date * 1000.0)),
                                                           QTimeZone::systemTimeZone());
    const QLocale locale;
    // The zone follows the time: the bar's clock is the computer's, which need not be the
    // zone of the place whose clock the top bar shows.
    timestampText_ = climate ? locale.toString(local, QStringLiteral("MMMM"))
                             : locale.toString(local.date(), QLocale::LongFormat) + ' ' +
                                   shortTimeText(local.time(), locale) + ' ' +
                                   local.timeZoneAbbreviation();
    if (lblTimestamp_) lblTimestamp_->setText(timestampText_);
}

void MapViewController::updateBenchmarkLabels() {
    const bool on = defaults_.boolForKey(mapDefaultsKeys().kIsBenchmarkEnabled);
    if (on != benchmarkLabelsVisible_) {
        benchmarkLabelsVisible_ = on;
        if (lblFps_) lblFps_->setVisible(on);
        if (lblTraffic_) lblTraffic_->setVisible(on);
    }
    if (!on) return;
    // The weather data's bytes and the webcam directory's.
    const uint64_t trafficKB =
        (streaming::MapService::downloadedBytesCount() + webCams_.traffic()) >> 10;
    const int fps = framesPerSecond(smoothFrameDuration_);
    const bool portrait = interfaceOrientation_ == 1 || interfaceOrientation_ == 2;
    if (fps == shownFps_ && trafficKB == shownTrafficKB_ && portrait == shownPortrait_) return;
    shownFps_ = fps;
    shownTrafficKB_ = trafficKB;
    shownPortrait_ = portrait;
    fpsText_ = portrait ? QString::number(fps) : localizedFormat("FPS: %d", {fps});
    trafficText_ = portrait ? QStringLiteral("%1 KB").arg(trafficKB)
                            : localizedFormat("Traffic: %d KB", {qulonglong(trafficKB)});
    if (lblFps_) lblFps_->setText(fpsText_);
    if (lblTraffic_) lblTraffic_->setText(trafficText_);
}

void MapViewController::updateAltitudeLabel() {
    if (!lblAltitude_) return;
    const int metres = earthController_->dataHeightInMeters();
    const int64_t unit = defaults_.integerForKey(mapDefaultsKeys().kAltitude);
    if (metres == shownAltitude_ && unit == shownAltitudeUnit_) return;
    shownAltitude_ = metres;
    shownAltitudeUnit_ = unit;
    altitudeText_ = model::PluviMapping::formattedAltitudeString(metres, unsigned(unit), false);
    lblAltitude_->setText(altitudeText_);
}

// MARK: requests

void MapViewController::captureScreenshotWithCompletionHandler(CaptureHandler handler) {
    if (forwardToMirrored([&](MapViewController& partner) {
            partner.captureScreenshotWithCompletionHandler(std::move(handler));
        }))
        return;
    captureRequests_.push_back({0, std::nullopt, std::move(handler)});
}

void MapViewController::captureSceneWithTitle(const QString& title, CaptureHandler handler) {
    if (forwardToMirrored([&](MapViewController& partner) {
            partner.captureSceneWithTitle(title, std::move(handler));
        }))
        return;
    captureRequests_.push_back({kSceneThumbnailSize, title, std::move(handler)});
}

void MapViewController::performBlockAfterNextUpdateCount(int n, std::function<void()> block) {
    if (forwardToMirrored([&](MapViewController& partner) {
            partner.performBlockAfterNextUpdateCount(n, std::move(block));
        }))
        return;
    blockToPerformAfterUpdate_ = std::move(block);
    blockToPerformAfterUpdateCount_ = n;
}

double MapViewController::startTime() const {
    return earthController_ ? earthController_->dateTimeStart() : 0.0;
}
double MapViewController::endTime() const {
    return earthController_ ? earthController_->dateTimeEnd() : 0.0;
}
double MapViewController::dateTime() const {
    return earthController_ ? earthController_->dateTime() : 0.0;
}

std::vector<HVLegendEntry> MapViewController::getDataColorImages() const {
    std::vector<HVLegendEntry> entries;
    if (earthController_) entries = earthController_->getDataColorImages();
    if (storms_.isStormEnabled()) entries.push_back(HVLegendEntry{kLegendStorm, {}, {}, {}});
    return entries;
}

void MapViewController::getDataMinHeight(float* minHeight, float* maxHeight) const {
    if (!earthController_) return;
    if (minHeight) *minHeight = float(earthController_->dataHeightInMetersStart());
    if (maxHeight) *maxHeight = float(earthController_->dataHeightInMetersEnd());
}

GeoRect MapViewController::getCurrentViewRect() const {
    return earthController_ ? earthController_->viewRectGeoCoords() : GeoRect{};
}

// MARK: application state

void MapViewController::applicationWillResignActive() {
    camera_.saveToDefaults(defaults_);
    if (sceneMgr_) (void)sceneMgr_->save();  // a failed save keeps the stored list
}

void MapViewController::applicationDidBecomeActive() {
    if (!earthController_) return;
    connectionCheckPending_ = true;
    webCams_.applicationDidBecomeActive();
}

void MapViewController::checkConnection() {
    connectionCheckPending_ = false;
    // After a long pause the data may be stale: the engine then renews its catalogue and
    // rebuilds the weather engine, and what reads the old service starts again.
    if (earthController_->validateConnection()) return;
    storms_.connectionRenewed();
    if (connectionRenewed_) connectionRenewed_();
}

void MapViewController::shutdown() {
    timeSlider_ = nullptr;
    lblFps_ = nullptr;
    lblTraffic_ = nullptr;
    keptLayers_.reset();
    isViewLoaded_ = false;
    attachEngine(nullptr);
}

}  // namespace app
