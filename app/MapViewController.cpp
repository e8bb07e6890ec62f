/*
 * Runs the globe's frame loop: it reads the slider and the stored settings, advances playback,
 * drives the engine and refreshes the labels. Set-up takes ownership of the engine, restores the
 * saved view and fills in missing settings. In a frame, update() comes before the draw, which uses
 * the smoothed duration that update() computed. Display settings are read again on each update, so
 * a changed setting needs no notification. Screenshot requests and deferred blocks are stored and
 * served after a render. Without an engine, both frame methods return at once.
 */
#include "app/MapViewController.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/HVSlider.h"
#include "model/PluviMapping.h"
#include "platform/Localization.h"
#include "platform/UserDefaults.h"
#include "streaming/MapService.h"

namespace app {
namespace {

// The smoothing constant and the frame cap are single-precision values used in double
// arithmetic, as the frame loop always did.
constexpr double kSmoothing = double(0.1f);
constexpr double kFrameCap = double(MapViewController::kMaxFrameDuration);

// A steady clock does not jump when the wall clock is set, so frame durations cannot turn
// negative. Only differences between its values have a meaning.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keys as QStrings made once: the frame loop reads them every frame.
struct Keys {
// Each member takes the name of the constant it copies; the mapkeys:: prefix keeps the initialiser
// from naming the member itself.
#define KEY(name) const QString name = QString::fromLatin1(mapkeys::name);
    KEY(kMapZoomScale)
    KEY(kMapOffsetX)
    KEY(kMapOffsetY)
    KEY(kIsLightingEnabled)
    KEY(kIs3DEnabled)
    KEY(kIsWindSpeedEnabled)
    KEY(kIsWindTemperatureEnabled)
    KEY(kIsTemperatureOnWater)
    KEY(kIsCloudLayerLowEnabled)
    KEY(kIsCloudLayerMediumEnabled)
    KEY(kIsCloudLayerHighEnabled)
    KEY(kIsThunderStormEnabled)
    KEY(kStateBorderAlpha)
    KEY(kIsStateBorderEnabled)
    KEY(kIsFavouritesEnabled)
    KEY(kIsTemperatureOnLand)
    KEY(kUrbanLightIntensity)
    KEY(kClimateTemperatureViewType)
    KEY(kClimateDataType)
    KEY(kCombineLayers)
    KEY(kIsWindSpeedAbsolute)
    KEY(kAmbientLightIntensity)
    KEY(kPlaybackSpeed)
    KEY(kIsBenchmarkEnabled)
    KEY(kAltitude)
#undef KEY
};

// Built on the first call, so the strings do not depend on the order in which globals are
// initialised.
const Keys& keys() {
    static const Keys k;
    return k;
}

constexpr float kFirstStartBorderAlpha = 0.5f;
constexpr float kFirstStartUrbanLightIntensity = 1.0f;

// Tells a stored false or 0 from a key that was never stored, which is what the first-start values
// depend on.
bool present(const platform::UserDefaults& defaults, const QString& key) {
    return defaults.objectForKey(key).isValid();
}

bool boolOr(const platform::UserDefaults& defaults, const QString& key, bool fallback) {
    return defaults.boolIfPresent(key).value_or(fallback);
}

}  // namespace

MapViewController::MapViewController(platform::UserDefaults& defaults, Clock clock)
    : defaults_(defaults), clock_(clock ? std::move(clock) : Clock(steadySeconds)) {}

MapViewController::~MapViewController() { shutdown(); }

// The slider and the labels are borrowed and may be null; the frame code tests each before use.
void MapViewController::setTimeSlider(HVSlider* slider) { timeSlider_ = slider; }

void MapViewController::setLabels(QLabel* timestamp, QLabel* fps, QLabel* traffic,
                                  QLabel* altitude) {
    lblTimestamp_ = timestamp;
    lblFps_ = fps;
    lblTraffic_ = traffic;
    lblAltitude_ = altitude;
}

// MARK: set-up

void MapViewController::viewDidLoad(std::unique_ptr<GlobeEngine> engine) {
    const Keys& k = keys();
    platform::UserDefaults& d = defaults_;

    minScale_ = kMinScale;
    maxScale_ = kMaxScale;
    currentScale_ = present(d, k.kMapZoomScale) ? d.floatForKey(k.kMapZoomScale) : 1.0f;
    // Half an offset is no offset: both coordinates or none.
    currentOffset_ = present(d, k.kMapOffsetX) && present(d, k.kMapOffsetY)
                         ? MapPoint{d.floatForKey(k.kMapOffsetX), d.floatForKey(k.kMapOffsetY)}
                         : MapPoint{};
    lastScale_ = currentScale_;
    panVelocity_ = {};
    scrollFactor3D_ = 1.0f;
    // Starts the measurement here, so the first update's duration counts from set-up and not from
    // the clock's own zero.
    previousTimestamp_ = clock_();
    isTimeIndexRunning_ = false;
    screenshotCompletionHandler_ = nullptr;
    hasSceneTitle_ = false;
    blockToPerformAfterUpdate_ = nullptr;
    blockToPerformAfterUpdateCount_ = 0;
    smoothFrameDuration_ = 0.0f;
    // Starting from 0 makes the first real date, in seconds since 1970, count as a significant
    // change.
    lastDateTimeAsInterval_ = 0.0;
    didDateTimeChangeSignificantly_ = false;
    combineLayers_ = false;

    // An engine from an earlier set-up is destroyed here. The new one may be null, and the missing
    // settings below are then written all the same.
    earthController_ = std::move(engine);
    GlobeEngine* e = earthController_.get();
    if (e) {
        // These fallbacks go to the engine only and are not stored, so an absent key stays absent.
        e->setIsLightingEnabled(boolOr(d, k.kIsLightingEnabled, true));
        e->setIs3DEnabled(boolOr(d, k.kIs3DEnabled, true));
        e->setIsWindSpeedEnabled(boolOr(d, k.kIsWindSpeedEnabled, true));
        e->setIsWindTemperatureEnabled(boolOr(d, k.kIsWindTemperatureEnabled, false));
        e->setIsTemperatureOnWater(boolOr(d, k.kIsTemperatureOnWater, false));
        e->setIsCloudLayerLowEnabled(boolOr(d, k.kIsCloudLayerLowEnabled, true));
        e->setIsCloudLayerMediumEnabled(boolOr(d, k.kIsCloudLayerMediumEnabled, true));
        e->setIsCloudLayerHighEnabled(boolOr(d, k.kIsCloudLayerHighEnabled, true));
        e->setIsThunderStormEnabled(boolOr(d, k.kIsThunderStormEnabled, true));
    }

    // The border setting was once a switch; its alpha replaces it.
    if (!present(d, k.kStateBorderAlpha)) {
        // A stored switch becomes alpha 1 for on and 0 for off. The alpha is written before the
        // old key is removed, and its presence makes the next start skip this step.
        if (const std::optional<bool> old = d.boolIfPresent(k.kIsStateBorderEnabled)) {
            d.setFloat(*old ? 1.0f : 0.0f, k.kStateBorderAlpha);
            d.removeObjectForKey(k.kIsStateBorderEnabled);
        } else {
            d.setFloat(kFirstStartBorderAlpha, k.kStateBorderAlpha);
        }
    }
    if (!present(d, k.kIsFavouritesEnabled)) d.setBool(true, k.kIsFavouritesEnabled);
    // The main layers are not stored, so no saved key may decide them: every start shows the
    // first start's wind, also after a quit that wrote the keys above.
    if (e) e->setIsWindEnabled(true);
    // Only where absent: the user's choice of temperature over land survives a restart.
    if (!present(d, k.kIsTemperatureOnLand)) d.setBool(true, k.kIsTemperatureOnLand);
    if (!present(d, k.kUrbanLightIntensity))
        d.setFloat(kFirstStartUrbanLightIntensity, k.kUrbanLightIntensity);
    if (!present(d, k.kClimateTemperatureViewType)) d.setInteger(1, k.kClimateTemperatureViewType);
    if (!present(d, k.kClimateDataType)) d.setInteger(0, k.kClimateDataType);
}

// MARK: the rules

float MapViewController::smoothedFrameDuration(float previous, double dt) {
    // Moves a tenth of the way towards the new duration on each frame. With steady frames of 0.04
    // s below the cap, a start at 0 gives 0.004, then 0.0076, and so on towards 0.04. The cap
    // keeps one long pause from making playback leap ahead.
    return float(previous + (std::min(dt, kFrameCap) - previous) * kSmoothing);
}

float MapViewController::playbackValue(float value, int playbackSpeed, bool climateView,
                                       double start, double end, float smoothFrameDuration) {
    // The value is a position in the date window, from 0 to 1. The step below is not clamped and
    // can pass 1, so the restart at 0 tests for 1 or more.
    if (value >= 1.0f) return 0.0f;
    // A window without length has nothing to play through.
    const double span = end - start;
    // Written as a negation so that a NaN span also leaves the value alone, as well as a zero or
    // negative one.
    if (!(span > 0.0)) return value;
    // Speed 0 plays one forecast hour per second, and the climate view runs 200 times as fast. At
    // speed 1 a 48-hour window advances by 7200 / 172800 of its length per second, so it takes 24
    // seconds; a frame of 0.03 s adds 0.00125.
    const double hours = double(playbackSpeed + 1) * 3600.0 * (climateView ? 200.0 : 1.0);
    return float(value + hours / span * smoothFrameDuration);
}

float MapViewController::windSpeedAbsoluteScale(int playbackSpeed, double dateTimeInterval) {
    // The interval is in seconds, and one that is zero or negative counts as 6 hours. At speed 1,
    // an interval of 10800 s is 3 hours and gives a scale of 2 / 3.
    const double hours = dateTimeInterval > 0.0 ? dateTimeInterval / 3600.0 : 6.0;
    return float((playbackSpeed + 1) / hours);
}

int MapViewController::framesPerSecond(float smoothFrameDuration) {
    // The duration is 0 before the first update, and this avoids dividing by it. Otherwise 0.033 s
    // gives 30.3, shown as 30.
    if (!(smoothFrameDuration > 0.0f)) return 0;
    return int(std::lround(1.0 / smoothFrameDuration));
}

// MARK: frame update

void MapViewController::update() {
    GlobeEngine* e = earthController_.get();
    if (!e) return;
    // A check requested on activation runs here, ahead of this frame's other engine calls.
    if (connectionCheckPending_) checkConnection();
    const double now = clock_();
    const double dt = now - previousTimestamp_;
    smoothFrameDuration_ = smoothedFrameDuration(smoothFrameDuration_, dt);

    const float timeIndex = timeSlider_ ? timeSlider_->value() : 0.0f;
    // The engine is updated with the slider's position before this frame's playback step; the draw
    // reads the slider again and so uses the advanced one.
    e->updateWithTimeIndex(timeIndex, smoothFrameDuration_, altitude_);

    const double date = e->dateTime();
    // Compares whole seconds, cut towards zero, so a move of 60.9 s is not yet significant. The
    // reference date changes only on a significant move, which lets small steps add up: with 30 s
    // per frame, the third frame reaches 90 and triggers.
    const double moved = std::trunc(date - lastDateTimeAsInterval_);
    didDateTimeChangeSignificantly_ = std::abs(moved) > 60.0;
    if (didDateTimeChangeSignificantly_) lastDateTimeAsInterval_ = date;

    const int playbackSpeed = int(defaults_.integerForKey(keys().kPlaybackSpeed));
    if (isTimeIndexRunning_ && e->isWeatherDataAvailable() && timeSlider_) {
        const float v = timeSlider_->value();
        const float next =
            playbackValue(v, playbackSpeed, e->isClimateViewEnabled(), e->dateTimeStart(),
                          e->dateTimeEnd(), smoothFrameDuration_);
        // Tests the old position, as playbackValue does, so this branch is taken exactly when the
        // value has restarted at 0.
        if (v >= 1.0f)
            timeSlider_->setValue(next);
        else
            timeSlider_->setValue(next, false);
    }
    // Uses the time taken at the start of the update, so the time spent in the update itself
    // counts towards the next frame.
    previousTimestamp_ = now;

    pushDisplaySettings(playbackSpeed);
    updateConnectionState();
}

void MapViewController::pushDisplaySettings(int playbackSpeed) {
    const Keys& k = keys();
    const platform::UserDefaults& d = defaults_;
    GlobeEngine* e = earthController_.get();
    // Keeps the previous state to detect the change from on to off. Set-up clears the flag, so a
    // start with the setting off reports no ending.
    const bool wasCombining = combineLayers_;
    combineLayers_ = d.boolForKey(k.kCombineLayers);
    // A key removed since the set-up (another instance's save, a reset) reads as its first-start
    // value, never as off.
    e->setStateBorderAlpha(d.floatIfPresent(k.kStateBorderAlpha).value_or(kFirstStartBorderAlpha));
    e->setIsHVPOIEnabled(boolOr(d, k.kIsFavouritesEnabled, true));
    e->setIsWindSpeedAbsolute(d.boolForKey(k.kIsWindSpeedAbsolute));
    // Set-up stores no value for this key, so the fallback applies until one is saved.
    e->setAmbientLightIntensity(d.floatIfPresent(k.kAmbientLightIntensity).value_or(0.2f));
    e->setUrbanLightIntensity(
        d.floatIfPresent(k.kUrbanLightIntensity).value_or(kFirstStartUrbanLightIntensity));
    e->setWindSpeedAbsoluteScale(windSpeedAbsoluteScale(playbackSpeed, e->dateTimeInterval()));
    // Called once per change from on to off, after the engine has received this frame's settings.
    if (wasCombining && !combineLayers_ && combineLayersEnded_) combineLayersEnded_();
}

void MapViewController::updateConnectionState() {
    const GlobeEngine* e = earthController_.get();
    const int status = e->dataServiceConnectionStatus();
    // A lost connection outranks a visible world. Any other status shows as connecting while the
    // world is not visible. The issue button changes only in the connected case and otherwise
    // keeps its last state.
    if (e->isWorldVisible() && status != kStatusLost) {
        connectionScreenStatus_ = kConnected;
        connectionIssueButtonHidden_ = status != kStatusIssues;
    } else {
        connectionScreenStatus_ = status == kStatusLost ? kConnectionFailed : kConnecting;
    }
}

// MARK: frame draw

void MapViewController::glkViewDrawInRect(GLuint framebuffer, float width, float height) {
    GlobeEngine* e = earthController_.get();
    if (!e) return;
    const int w = int(width), h = int(height);
    // Remembered because the work is split around the render: the engine must hear of the
    // screenshot before it, and the image can be read only after it. A scene with a title is taken
    // without details.
    const bool capturing = bool(screenshotCompletionHandler_);
    if (capturing) e->takeScreenshotNextFrameWithDetails(!hasSceneTitle_);

    const float s = screenScale_;
    e->setTopUIBorder(s * topBorderHeight_);
    // The bottom border is given as a distance from the top edge: at scale 2, a height of 800 and
    // a border of 100 give 2 * 700 = 1400.
    e->setBottomUIBorder(s * (height - bottomBorderHeight_));

    const float timeIndex = timeSlider_ ? timeSlider_->value() : 0.0f;
    // Detail data is allowed at any zoom in the flat view, but in 3D only from scale 1 upwards.
    e->renderEarthWithTimeIndex(timeIndex, smoothFrameDuration_, w, h, currentScale_,
                                currentOffset_.x, currentOffset_.y,
                                !e->is3DEnabled() || currentScale_ >= 1.0f, framebuffer);

    if (capturing) {
        // A side of 0 asks for the size of the whole view; any other value gives a square.
        const int side = screenShotResolution_;
        const RgbaImage shot = side != 0
                                   ? e->getLastScreenshotWithResX(int(s * side), int(s * side))
                                   : e->getLastScreenshotWithResX(int(s * width), int(s * height));
        // Stays null when the read-back is empty, and the handler is still called with it.
        // Otherwise QImage only wraps the pixels of shot, which end with this block, so copy()
        // gives the image its own.
        QImage image;
        if (!shot.pixels.empty())
            image = QImage(shot.pixels.data(), shot.width, shot.height, shot.width * 4,
                           QImage::Format_RGBA8888)
                        .copy();
        // Scenes are stored by the scene manager of a later screen; the handler gets the image.
        CaptureHandler handler = std::move(screenshotCompletionHandler_);
        // The request is cleared before the handler runs, so a capture that the handler starts is
        // not wiped out. A moved-from std::function has an unspecified state, hence the explicit
        // null.
        screenshotCompletionHandler_ = nullptr;
        hasSceneTitle_ = false;
        screenshotSceneTitle_.clear();
        handler(image);
    }

    if (blockToPerformAfterUpdate_) {
        // A count of 0 runs the block at the end of the next draw; a count of 2 lets two draws
        // pass and runs it in the third.
        if (blockToPerformAfterUpdateCount_ > 0) {
            --blockToPerformAfterUpdateCount_;
        } else {
            // Moved out before the call, so that the block can schedule another one.
            std::function<void()> block = std::move(blockToPerformAfterUpdate_);
            blockToPerformAfterUpdate_ = nullptr;
            block();
        }
    }

    updateTimestamp();
    // The slider's dates follow the engine only while it is connected; in any other state the last
    // window stays.
    if (e->dataServiceConnectionStatus() == kStatusConnected && timeSlider_)
        timeSlider_->setStartDate(e->dateTimeStart(), e->dateTimeEnd());
    updateBenchmarkLabels();
    updateAltitudeLabel();
    networkActivityIndicatorVisible_ = !e->isWeatherDataAvailable();
}

void MapViewController::updateTimestamp() {
    const GlobeEngine* e = earthController_.get();
    const double date = e->dateTime();
    const bool climate = e->isClimateViewEnabled();
    // Formatting allocates: only when the shown date or the view changes.
    if (date == timestampDate_ && climate == timestampClimate_) return;
    // The remembered pair belongs to the text built below, so both are updated together with it.
    timestampDate_ = date;
    timestampClimate_ = climate;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date * 1000.0)),
                                                           QTimeZone::systemTimeZone());
    const QLocale locale;
    // The climate view names only the month, while the weather view shows the full date and time.
    timestampText_ = climate ? locale.toString(local, QStringLiteral("MMMM"))
                             : locale.toString(local.date(), QLocale::LongFormat) + ' ' +
                                   shortTimeText(local.time(), locale);
    if (lblTimestamp_) lblTimestamp_->setText(timestampText_);
}

void MapViewController::updateBenchmarkLabels() {
    const bool on = defaults_.boolForKey(keys().kIsBenchmarkEnabled);
    // Visibility and format strings are handled only when the setting changes, not in each frame.
    if (on != benchmarkLabelsVisible_) {
        benchmarkLabelsVisible_ = on;
        if (lblFps_) lblFps_->setVisible(on);
        if (lblTraffic_) lblTraffic_->setVisible(on);
        // Looked up when the labels appear, not in the frames that change them.
        using platform::Localization;
        if (on) {
            fpsFormat_ = Localization::mainBundleString(QStringLiteral("FPS: %d"));
            trafficFormat_ = Localization::mainBundleString(QStringLiteral("Traffic: %d KB"));
        }
    }
    if (!on) return;
    // Webcam traffic joins in once the webcam client exists.
    const uint64_t trafficKB = streaming::MapService::downloadedBytesCount() >> 10;
    const int fps = framesPerSecond(smoothFrameDuration_);
    // Portrait uses the short texts without a caption, so a rotation has to rebuild them even when
    // the numbers stay the same.
    const bool portrait = interfaceOrientation_ == 1 || interfaceOrientation_ == 2;
    if (fps == shownFps_ && trafficKB == shownTrafficKB_ && portrait == shownPortrait_) return;
    shownFps_ = fps;
    shownTrafficKB_ = trafficKB;
    shownPortrait_ = portrait;
    using platform::Localization;
    fpsText_ = portrait ? QString::number(fps) : Localization::format(fpsFormat_, {fps});
    trafficText_ = portrait ? QStringLiteral("%1 KB").arg(trafficKB)
                            : Localization::format(trafficFormat_, {qulonglong(trafficKB)});
    if (lblFps_) lblFps_->setText(fpsText_);
    if (lblTraffic_) lblTraffic_->setText(trafficText_);
}

void MapViewController::updateAltitudeLabel() {
    if (!lblAltitude_) return;
    // The draw that calls this has already checked the engine, so it is used here without a test.
    const int metres = earthController_->dataHeightInMeters();
    const int64_t unit = defaults_.integerForKey(keys().kAltitude);
    if (metres == shownAltitude_ && unit == shownAltitudeUnit_) return;
    shownAltitude_ = metres;
    shownAltitudeUnit_ = unit;
    altitudeText_ = model::PluviMapping::formattedAltitudeString(metres, unsigned(unit), false);
    lblAltitude_->setText(altitudeText_);
}

// MARK: requests

void MapViewController::captureScreenshotWithCompletionHandler(CaptureHandler handler) {
    // A resolution of 0 makes the draw capture the whole view. There is one slot for requests: a
    // new one replaces a waiting one, whose handler is then not called.
    screenShotResolution_ = 0;
    hasSceneTitle_ = false;
    screenshotSceneTitle_.clear();
    screenshotCompletionHandler_ = std::move(handler);
}

void MapViewController::captureSceneWithTitle(const QString& title, CaptureHandler handler) {
    screenShotResolution_ = kSceneThumbnailSize;
    hasSceneTitle_ = true;
    screenshotSceneTitle_ = title;
    screenshotCompletionHandler_ = std::move(handler);
}

void MapViewController::performBlockAfterNextUpdateCount(int n, std::function<void()> block) {
    // Holds a single block; scheduling another before it has run replaces it and restarts the
    // count.
    blockToPerformAfterUpdate_ = std::move(block);
    blockToPerformAfterUpdateCount_ = n;
}

void MapViewController::reloadViewForNewSize(float newWidth, float newHeight, float oldWidth,
                                             float oldHeight) {
    // Both values are divisors below, so a view that had no height yet, or no scale, keeps its
    // offset.
    if (!(oldHeight > 0.0f) || !(currentScale_ > 0.0f)) return;
    const float s = currentScale_;
    // Measures the offset from half the old view, scales it by the ratio of the heights and sets
    // it against half the new view. At scale 1, going from 400 by 800 to 600 by 1200 turns (10,
    // 20) into (15, 30), because 1.5 * (10 - 200) + 300 = 15 and 1.5 * (20 + 400) - 600 = 30.
    const float f = newHeight / oldHeight;
    currentOffset_.x = f * (currentOffset_.x - oldWidth / (2 * s)) + newWidth / (2 * s);
    currentOffset_.y = f * (currentOffset_.y + oldHeight / (2 * s)) - newHeight / (2 * s);
}

double MapViewController::startTime() const {
    // As in the two getters below, 0 stands for a missing engine.
    return earthController_ ? earthController_->dateTimeStart() : 0.0;
}
double MapViewController::endTime() const {
    return earthController_ ? earthController_->dateTimeEnd() : 0.0;
}
double MapViewController::dateTime() const {
    return earthController_ ? earthController_->dateTime() : 0.0;
}

// MARK: application state

void MapViewController::applicationWillResignActive() {
    const Keys& k = keys();
    // Written together with both offsets, since set-up ignores an offset of which one coordinate
    // is absent.
    defaults_.setFloat(currentScale_, k.kMapZoomScale);
    defaults_.setFloat(currentOffset_.x, k.kMapOffsetX);
    defaults_.setFloat(currentOffset_.y, k.kMapOffsetY);
}

void MapViewController::applicationDidBecomeActive() {
    // Only sets a flag for the next update, so several activations before it lead to a single
    // check.
    if (earthController_) connectionCheckPending_ = true;
}

void MapViewController::checkConnection() {
    // Cleared first, so that a request made during the callback is kept for the next update.
    connectionCheckPending_ = false;
    // After a long pause the data may be stale: the engine then renews its catalogue and
    // rebuilds the weather engine, and what reads the old service starts again.
    if (!earthController_->validateConnection() && connectionRenewed_) connectionRenewed_();
}

// MARK: layer switches

void MapViewController::setTemperatureOnLandEnabled(bool enabled) {
    // Stored even without an engine, so the choice is not lost while there is none.
    defaults_.setBool(enabled, keys().kIsTemperatureOnLand);
    if (earthController_) earthController_->setIsTemperatureOnLand(enabled);
}

bool MapViewController::isTemperatureOnLandEnabled() const {
    // Asks the engine and not the stored setting, so the answer is false while there is no engine.
    return earthController_ && earthController_->isTemperatureOnLand();
}

// Lets go of the borrowed slider and benchmark labels before it destroys the engine. It can be
// called early and again by the destructor, since each step may be repeated; afterwards update and
// draw return at once.
void MapViewController::shutdown() {
    timeSlider_ = nullptr;
    lblFps_ = nullptr;
    lblTraffic_ = nullptr;
    earthController_.reset();
}

}  // namespace app
