/*
 * Turns a slider position into a picture of the globe in two steps per frame. The update step
 * works out the date, the fractional time step and the height level, and queues background work;
 * the draw step makes missing engines, sets up the view, renders space, map, weather and overlays,
 * and judges whether the picture has come to rest. The world map and the weather engine are made
 * only once the streaming service reports its level and step counts. Background blocks use the
 * engines by pointer and are counted, so engines may be destroyed only after that count is zero.
 * Snapshots of what a frame was drawn from let a caller skip drawing a still window.
 */
#include "engine/HVEarthController.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/GLUtils.h"
#include "engine/NGCore.h"
#include "platform/Dispatch.h"

namespace {

// Guards both strings together, so a reader never pairs the machine of one override with the model
// of another.
std::mutex machineOverrideMutex;
std::string machineOverride, modelOverride;

// A reverse search from position 0 can match only at the start, so the rest of the string is not
// scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Eased values move toward their target by min(1, k x dt) of the distance; none for dt < 0.
float easeFactor(float k, float dt) { return dt < 0.0f ? 0.0f : std::min(1.0f, k * dt); }

// Eases a fade toward its target and stops on it once the rest is below a quarter of an 8-bit
// step: the ease would otherwise creep for hundreds of frames, and a still window would never
// draw the same frame twice.
void easeFade(float& value, float target, float k) {
    // With a rate of 5 and a dt of 0.02, k is 0.1 and a fade from 0 to 1 runs 0.1, 0.19, 0.271. At
    // k = 1 it lands on the target at once.
    value += (target - value) * k;
    if (std::fabs(target - value) < 1.0f / 1024.0f) value = target;
}

// The tm fields count years from 1900 and months from 0, and timegm reads them as UTC, so the
// local time zone does not shift the result. 15 January 2001 goes in as year 101, month 0 and
// gives 979516800.
double utcDate(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return double(timegm(&t));
}

constexpr double kDay = 86400.0;

}  // namespace

// --- Device detection ----------------------------------------------------------------------

unsigned DeviceDetection::detectDevice(const std::string& m, const std::string& model) {
    if (m == "iPhone1,1") return 7;
    if (m == "iPhone1,2") return 8;
    if (m == "iPhone2,1") return 9;
    if (startsWith(m, "iPhone3")) return 10;
    if (startsWith(m, "iPhone4")) return 11;
    if (startsWith(m, "iPhone5")) return 12;
    if (m == "iPod1,1") return 3;
    if (m == "iPod2,1") return 4;
    if (m == "iPod3,1") return 5;
    if (m == "iPod4,1") return 6;
    if (m == "iPad1,1") return 13;
    if (startsWith(m, "iPad2")) return 14;
    // Must stand before the shorter prefix below, which would also match this machine and return
    // 15.
    if (startsWith(m, "iPad3,4")) return 16;
    if (startsWith(m, "iPad3")) return 15;
    // The simulator reports the same machine for phone and tablet, so here the model string
    // decides.
    if (m == "i386") return model == "iPad Simulator" ? 2 : 1;
    // An unknown machine gets 0, which chooseQualityClass places in the high class.
    return 0;
}

// The sources are tried in order: the override, then the environment, then the system. If uname
// fails too, the machine stays empty and the code is 0.
unsigned DeviceDetection::detectDevice() {
    std::string machine, model;
    {
        std::lock_guard lock(machineOverrideMutex);
        machine = machineOverride;
        model = modelOverride;
    }
    if (machine.empty()) {
        // A variable that is set but empty counts as unset, so the system is still asked.
        if (const char* env = std::getenv("NUBI_DEVICE_MACHINE"); env && *env) {
            machine = env;
            // The model is replaced only if its variable is set; otherwise the one from the
            // override stays.
            if (const char* m = std::getenv("NUBI_DEVICE_MODEL")) model = m;
        }
    }
    if (machine.empty()) {
        utsname u{};
        if (uname(&u) == 0) machine = u.machine;
    }
    return detectDevice(machine, model);
}

// The constructor reads the device while it sets up its limits, so an override must be in place
// before the controller is made. An empty machine hands the choice back to the environment and the
// system.
void DeviceDetection::setMachineOverride(const std::string& machine, const std::string& model) {
    std::lock_guard lock(machineOverrideMutex);
    machineOverride = machine;
    modelOverride = model;
}

// --- Set-up and shutdown ---------------------------------------------------------------------

HVEarthController::HVEarthController(HVEarthView view) : view_(std::move(view)) {
    const double date = now();
    // The window starts with no length and the shown date on it; the first update gives it real
    // ends.
    dateTime_ = dateTimeStart_ = dateTimeEnd_ = date;
    setLastTimeIndex(-1.0f);
    // The clamp in updateWithTimeIndex gives steps from 0 up, so -1 differs from the first one and
    // makes that update pass its step on to the service.
    setLastMapEngineTimeIndex(-1);
    createMotionManager();
    // Loads textures, so a GL context must be current when a controller is made.
    setupGLResourcesWithView();
}

// Does nothing more if the owner has already called shutdown.
HVEarthController::~HVEarthController() { shutdown(); }

// The present moves the shown time in steps of ten seconds (the sun's light moves by a
// hundredth of a degree): a still window then shows the same frame from one frame to the next,
// and need not draw it again.
double HVEarthController::presentTime() const { return std::floor(now() / 10.0) * 10.0; }

// The host's clock, when given, replaces the system clock everywhere in the controller, including
// the present that the window starts at and the age of the last draw.
double HVEarthController::now() const {
    if (view_.now) return view_.now();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The low class returns from inside the switch; the other cases set only their particle limits and
// data map factor, then share the settings below it. A new case has to set those three values
// itself, or the earlier ones stay.
void HVEarthController::chooseQualityClass(unsigned code) {
    switch (code) {
        case 1:
        case 5:
        case 6:
        case 9:
        case 10:
        case 13:  // low
            NumWindParticlesMax_ = 15000;
            NumCloudParticlesMax_ = 15000;
            EnableParticleShadows_ = false;
            isSpecularEnabled_ = false;
            MaxNumWorldMapTexturesInMemory_ = 32;
            MaxNumDataMapsInMemoryFactor_ = 1.0f;
            MaxNumCloudTilesPerLayer_ = 25;
            elevationStreamerWanted_ = false;
            return;
        case 11:
        case 12:  // middle
            NumWindParticlesMax_ = 20000;
            NumCloudParticlesMax_ = 20000;
            MaxNumDataMapsInMemoryFactor_ = 2.0f;
            break;
        case 16:
            NumWindParticlesMax_ = 25000;
            NumCloudParticlesMax_ = 100000;
            MaxNumDataMapsInMemoryFactor_ = 3.0f;
            break;
        case 14:
            NumWindParticlesMax_ = 25000;
            NumCloudParticlesMax_ = 25000;
            MaxNumDataMapsInMemoryFactor_ = 2.0f;
            break;
        default:  // high: 0, 2, 3, 4, 7, 8, 15
            NumWindParticlesMax_ = 25000;
            NumCloudParticlesMax_ = 25000;
            MaxNumDataMapsInMemoryFactor_ = 3.0f;
            break;
    }
    // Shared by the middle and high classes; the low class has already returned.
    EnableParticleShadows_ = true;
    isSpecularEnabled_ = true;
    MaxNumWorldMapTexturesInMemory_ = 64;
    MaxNumCloudTilesPerLayer_ = 50;
    elevationStreamerWanted_ = true;
}

void HVEarthController::setupGLResourcesWithView() {
    MaxNumWorldMapTexturesInMemory_ = 0;
    MaxNumDataMapsInMemoryFactor_ = 0.0f;
    LoadWindDetailData_ = false;
    // Has to come before the engines are made: the elevation streamer at the end of this method
    // exists only if the class wants it.
    chooseQualityClass(DeviceDetection::detectDevice());
    screenSize_ = view_.isTablet ? 10.0f : 4.0f;
    // Without this hook there is no service: checkEngines then makes neither the world map nor the
    // weather engine, and the update step uses its own five-day window.
    if (view_.makeStreamingService) worldMapStreamingService_ = view_.makeStreamingService();
    poiFontSize_ = view_.isTablet ? 14.0f : 12.0f;
    uiPOIRenderer_ = std::make_unique<HVPOIRenderer>(poiFontSize_, view_.labelTextMeasurer);
    poiRenderer_ = std::make_unique<POIRenderer>(
        view_.screenScale, view_.makePOIAtlasRaster ? view_.makePOIAtlasRaster() : nullptr);
    vectorManager_ = std::make_unique<VectorManager>();
    // Comes before loadSkyTextures, which hands the textures over only if the sky renderer exists.
    space_ = spaceCreate();
    loadSkyTextures();
    if (elevationStreamerWanted_) elevationStreamer_ = elevationStreamerCreate();
}

void HVEarthController::loadSkyTextures() {
    // The place in this list is also the index in skyTextures_.
    static const char* const files[8] = {
        "sun/lensflare0.pvr", "moon/moon.pvr",    "skybox/front.pvr", "skybox/back.pvr",
        "skybox/left.pvr",    "skybox/right.pvr", "skybox/top.pvr",   "skybox/bottom.pvr"};
    // A file that cannot be loaded leaves name 0 and size 0: the sky draws without it.
    for (int i = 0; i < 8; ++i)
        skyTextures_[size_t(i)] = PVRTextureLoad(NGCore::fullPathForFileName(files[i]));
    // From here the sky renderer owns the textures. Without one they stay with the controller, and
    // shutdown deletes them.
    if (space_) spaceSetTextures();
}

// Runs at set-up and again from handleDeviceMotion after the interface has turned, so it has to
// stop and drop a source that is already running.
void HVEarthController::createMotionManager() {
    if (motionManager_) {
        motionManager_->stopAccelerometerUpdates();
        motionManager_->stopDeviceMotionUpdates();
        motionManager_.reset();
    }
    motionManager_ = view_.makeMotionSource ? view_.makeMotionSource() : nullptr;
    // Covers both a host without the hook and a hook that returns nothing, so the pointer is set
    // from here on.
    if (!motionManager_) motionManager_ = std::make_unique<platform::DeviceMotionSource>();
    // Without device motion the accelerometer is not started either.
    if (motionManager_->isDeviceMotionAvailable()) {
        motionManager_->startDeviceMotionUpdates(0.0333);
        motionManager_->startAccelerometerUpdates(0.0333);
    }
}

void HVEarthController::waitForAsyncWork() {
    // Every queued block reads the engines it was given: none may be destroyed under it.
    std::unique_lock lock(asyncWork_->mutex);
    // The count rises before a block is queued, so one that has not started yet also holds this
    // back. A later update can raise it again, so the engines must be destroyed before the next
    // update runs.
    asyncWork_->idle.wait(lock, [&] { return asyncWork_->running == 0; });
}

// Only a glimpse: the answer can be out of date once the lock is released. Use waitForAsyncWork
// before destroying an engine.
bool HVEarthController::isPerformingAsyncWork() const {
    std::lock_guard lock(asyncWork_->mutex);
    return asyncWork_->running > 0;
}

void HVEarthController::shutdown() {
    if (isShutDown_) return;
    // Set first, so that a second call returns at once; the draw step and its two queries also
    // test this flag and do nothing after shutdown.
    isShutDown_ = true;
    waitForAsyncWork();
    uiPOIRenderer_->clearPOIs();
    // Noted before the sky renderer is destroyed, because the loop below must know whether the
    // textures went with it.
    const bool skyOwnsTextures = space_ != nullptr;
    if (space_) spaceDestroy();
    // Textures the sky renderer did not take are still ours.
    for (PVRTexture& t : skyTextures_) {
        if (t.name && !skyOwnsTextures) glDeleteTextures(1, &t.name);
        // Clearing the record keeps a name that is already gone from being used or deleted again.
        t = PVRTexture{};
    }
    if (elevationStreamer_) elevationStreamerDestroy();
    // The world map and the culling record are made as a pair in checkEngines and go as a pair,
    // the map first.
    if (worldMap_) {
        worldMapDestroy();
        tileCullingDestroy();
    }
    if (jetStream_) jetStreamDestroy();
    if (isScreenshotBufferInitialized_) {
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        std::vector<uint8_t>().swap(screenshotBuffer_);
        isScreenshotBufferInitialized_ = false;
    }
    isWorldMapinitialized_ = false;
    isJetStreamInitialized_ = false;
    motionManager_.reset();
}

// --- Engines -------------------------------------------------------------------------------

JetStreamLayerSettings HVEarthController::jetStreamLayerSettings() const {
    // Built afresh from the switches at each checkEngines, so a changed switch reaches a running
    // weather engine with the next draw.
    JetStreamLayerSettings s{};
    s.temperature = isTemperatureEnabled_;
    s.wind = isWindEnabled_;
    s.windTemperature = isWindTemperatureEnabled_;
    s.windSpeed = isWindSpeedEnabled_;
    s.isobar = isIsobareEnabled_;
    s.precipitation = isPrecipitationEnabled_;
    s.cloud = isCloudEnabled_;
    s.cloudLow = isCloudLayerLowEnabled_;
    s.cloudMedium = isCloudLayerMediumEnabled_;
    s.cloudHigh = isCloudLayerHighEnabled_;
    s.thunderstorm = isThunderStormEnabled_;
    s.climateData = isClimateDataEnabled_;
    s.temperatureAtHeightLevel = 0;
    s.windSpeedAbsolute = isWindSpeedAbsolute_;
    s.windSpeedAbsoluteScale = windSpeedAbsoluteScale_;
    s.temperatureViewType = temperatureViewType_;
    s.climateDataType = climateDataType_;
    return s;
}

// Sizes the weather engine from what the service knows now. maxSteps sets the memory limit and
// stands in for a step count only when no field has any steps yet.
JetStreamDescriptor HVEarthController::jetStreamDescriptorWithMaxSteps(int maxSteps) const {
    JetStreamDescriptor d{};
    WorldMapStreaming* s = worldMapStreamingService_.get();
    const int levels = s ? s->numHeightLevels() : 0;
    // The streamed data type that fills each forecast slot type. Each slot type keeps the steps
    // of its own field: with the largest count (the bundle's wind detail has more steps than
    // the service's fields) the engine would want, at the field's last step, a step after it
    // that nothing brings, and the clouds, which keep the next step bound, would lack it.
    // (The facade's types: 1 wind, 2 wind detail, 3 temperature, 4 precipitation, 5 clouds,
    // 6 pressure.)
    static constexpr int kStreamedTypeOfSlot[9] = {0, 1, 2, 5, 3, 6, 5, 4, 5};
    // A field whose time-step list has not come yet gets as many steps as the service's other
    // fields: the steps its list will most likely bring.
    const int fieldSteps = streamedStepCounts().fields;
    const int missing = fieldSteps > 0 ? fieldSteps : maxSteps;
    for (int type = 1; type < kJetStreamNumDataMapTypes; ++type) {
        // Slot types above 8 lie past the end of the table and never ask the service. Slot 4 reads
        // streamed type 3: with 24 steps there it gets 24; with none yet, and 30 as the largest
        // count of the fields, it gets 30.
        const int own =
            type <= 8 && s ? s->GetNumTimeIndicesForDataType(kStreamedTypeOfSlot[type]) : 0;
        d.numTimeSteps[type] = type <= 8 ? (own > 0 ? own : missing) : 12;  // 9 to 14: months
        // These slot types hold a map for each height level at every step, the others a single
        // one. Without a service the level count is 0.
        const bool leveled = type == 1 || type == 3 || type == 4 || type == 6;
        d.numLevels[type] = leveled ? levels : 1;
    }
    // With 40 steps this gives 160 maps at factor 1, 320 at factor 2 and 480 at factor 3.
    d.maxNumDataMapsInMemory = int32_t(float(4 * maxSteps) * MaxNumDataMapsInMemoryFactor_);
    d.numWindParticlesMax = NumWindParticlesMax_;
    d.enableParticleShadows = EnableParticleShadows_;
    if (s) {
        d.cloudLevelIndex[0] = s->cloudLowHeightLevelIndex();
        d.cloudLevelIndex[1] = s->cloudMediumHeightLevelIndex();
        d.cloudLevelIndex[2] = s->cloudHighHeightLevelIndex();
    }
    d.numCloudParticlesMax = NumCloudParticlesMax_;
    d.loadWindDetailData = LoadWindDetailData_;
    return d;
}

// Repeats the conditions under which checkEngines makes something. The two must be changed
// together: if this one says no too early, a still window is not redrawn and the engine is not
// made until something else calls for a draw.
bool HVEarthController::enginesWaitToBeMade() const {
    // The streaming driver's catalogue queries are not const, but change nothing.
    WorldMapStreaming* s = worldMapStreamingService_.get();
    if (!s || (worldMap_ && jetStream_)) return false;
    const int levels = s->numWorldMapLODs();
    if (!worldMap_ && levels != 0 && levels != refusedWorldMapLODs_) return true;
    if (jetStream_ || s->numHeightLevels() == 0) return false;
    return streamedStepCounts().fields > 0;
}

// Takes two maxima: one over all six types, which sizes memory, and one without type 2, which
// decides whether the weather engine can be made. With 24 steps of wind and 60 of wind detail they
// are 60 and 24.
HVEarthController::StepCounts HVEarthController::streamedStepCounts() const {
    StepCounts counts;
    WorldMapStreaming* s = worldMapStreamingService_.get();
    if (!s) return counts;
    for (int type = 1; type <= 6; ++type) {
        const int n = s->GetNumTimeIndicesForDataType(type);
        counts.all = std::max(counts.all, n);
        if (type != 2) counts.fields = std::max(counts.fields, n);  // 2: the bundle's wind detail
    }
    return counts;
}

void HVEarthController::checkEngines() {
    // Engines that already exist get the current switches first, before the early returns, so
    // these arrive at every draw.
    if (jetStream_) jetStreamSetLayerSettings(jetStreamLayerSettings());
    if (worldMap_) worldMapApplySettings();
    if (worldMap_ && jetStream_) return;

    WorldMapStreaming* s = worldMapStreamingService_.get();
    if (!s) return;
    const StepCounts steps = streamedStepCounts();
    // The level count comes from the server's catalogue: a count the culling record refuses
    // (it says why once) leaves the world map uncreated instead of allocating without bound.
    const int levels = s->numWorldMapLODs();
    if (!worldMap_ && levels != 0 && levels != refusedWorldMapLODs_) {
        // The culling record comes first because it judges the level count. If the map cannot be
        // made after that, the record is taken down again, so that both exist or neither does.
        if (tileCullingCreate(levels)) {
            worldMap_ = worldMapCreate(MaxNumWorldMapTexturesInMemory_,
                                       NGCore::fullPathForFileName("state_borders/"));
            if (worldMap_)
                isWorldMapinitialized_ = true;
            else
                tileCullingDestroy();
        } else {
            // Remembering the refused count stops a new attempt at every draw, while a different
            // count from the service is still tried.
            refusedWorldMapLODs_ = levels;
        }
    }
    // Made once the service's catalogue has the time steps of any of its fields and the height
    // levels are known: a field whose list has not come has no steps and shows no weather
    // until it comes, and holds back none of the others.
    if (jetStream_ || steps.fields == 0 || s->numHeightLevels() == 0) return;
    const JetStreamDescriptor descriptor = jetStreamDescriptorWithMaxSteps(steps.all);
    // The hook runs before the engine is made, so the host sees the descriptor even if making it
    // fails.
    if (view_.willCreateJetStream) view_.willCreateJetStream(descriptor);
    jetStream_ = jetStreamCreate(descriptor);
    if (!jetStream_) return;
    isJetStreamInitialized_ = true;
    // This also ends status 1, which the draw step leaves alone as long as the service reports no
    // trouble.
    dataServiceConnectionStatus_ = 4;
    jetStreamSetElevationStreamer();
}

// Returns false only when it has just taken the weather engine down because the service needs its
// connection renewed. The world map stays, and checkEngines makes a weather engine again when its
// conditions hold.
bool HVEarthController::validateConnection() {
    if (!jetStream_) return true;
    if (!worldMapStreamingService_ || !worldMapStreamingService_->needConnectionUpdate())
        return true;
    isJetStreamInitialized_ = false;
    // A queued block may still hold the pointer to this engine.
    waitForAsyncWork();
    jetStreamDestroy();
    return false;
}

// --- Update step -----------------------------------------------------------------------------

int HVEarthController::GetCurrentRenderDataType() const {
    // The first enabled layer in this order decides whose time steps the slider runs over: with
    // wind and clouds both on, the result is 1 and the wind's steps count.
    if (isWindEnabled_) return 1;
    if (isTemperatureEnabled_) return 3;
    if (isCloudEnabled_) return 5;
    if (isPrecipitationEnabled_) return 4;
    if (isIsobareEnabled_) return 6;
    return 0;
}

// Trims the window, which the caller has just set to the full span of the data, so that it starts
// at the present, and rescales the slider to what is left. It uses the service without a test, so
// it may be called only when there is one. If no branch applies, the window and the time index
// stay as the caller set them.
double HVEarthController::limitTimeIndexWithTimeIndex(float t, int n, int type) {
    const double date = presentTime();
    const double span = dateTimeEnd_ - dateTimeStart_;
    const double sinceStart = date - dateTimeStart_;
    // One time step spans no interval: it has no rate to scale the slider by.
    dateTimeInterval_ = n > 1 ? span / double(n - 1) : 0.0;
    if (dateTimeInterval_ > 0.0) {
        if (limitDataToOneDay_ && span > kDay) {
            if (sinceStart > 0.0) {
                // With steps 3 hours apart, a present 6 hours after the start and t = 0.5, this is
                // (43200 + 21600) / 10800 = 6: the step 12 hours from now.
                currentTimeIndex_ = float((double(t) * kDay + sinceStart) / dateTimeInterval_);
                dateTimeStart_ = date;
                dateTimeEnd_ = date + kDay;
            } else {
                const float days = float(span / kDay);
                // The data starts at the present or later, so the day runs from its first step.
                // With 41 steps over 5 days this is int(40 / 5 + 1) - 1 = 8, and the slider covers
                // steps 0 to 8.
                const int stepsPerDay = int(float(n - 1) / days + 1.0f) - 1;
                currentTimeIndex_ = float(stepsPerDay) * t;
                dateTimeEnd_ = dateTimeStart_ + double(stepsPerDay) * dateTimeInterval_;
            }
        } else {
            const double remaining = span - sinceStart;
            // True only when the present lies strictly inside the data; outside it the full window
            // stays.
            if (remaining > 0.0 && remaining < span) {
                // With 41 steps 3 hours apart, a present 6 hours after the start and t = 0.5, this
                // is (21600 + 205200) / 10800 = 21.
                currentTimeIndex_ = float((sinceStart + double(t) * remaining) / dateTimeInterval_);
                dateTimeStart_ = date;
                dateTimeEnd_ = date + remaining;
            }
        }
    }
    return worldMapStreamingService_->GetDateAtFloatingTimeIndex(currentTimeIndex_, type);
}

// Takes a as a share of the height between the lowest and the highest level and returns a
// fractional level index. With levels at 0, 1000 and 3000 m, a = 0.5 means 1500 m, a quarter of
// the way from level 1 to level 2, so 1.25. The levels must rise with their index.
float HVEarthController::computeHeightLevelIndexFromLinearAltitudeIndex(float a) {
    WorldMapStreaming* s = worldMapStreamingService_.get();
    const int n = s ? s->numHeightLevels() : 0;
    // With fewer than two levels, or a negative a, the three height fields keep their earlier
    // values.
    if (n < 2 || a < 0.0f) return 0.0f;
    auto height = [&](int i) {
        return float(s->GetHeightInMAtFloatingHeightLevelIndex(double(i)));
    };
    const float low = height(0);
    float high = height(n - 1);
    // A top level in this range is shown as 9200 m, so an a near 1 can lie above the last level;
    // the check after the loop then returns that level.
    if (high > 9000.0f && high < 9200.0f) high = 9200.0f;
    dataHeightInMetersStart_ = int(low);
    dataHeightInMetersEnd_ = int(high);
    const float h = low + a * (high - low);
    dataHeightInMeters_ = int(h);
    int i = 0;
    float below = low;
    while (i < n - 1 && height(i + 1) < h) {
        below = height(i + 1);
        ++i;
    }
    if (i == n - 1) return float(n - 1);  // above the last level
    const float gap = height(i + 1) - below;
    // Two levels at the same height leave no gap to divide by.
    return gap > 0.0f ? float(i) + (h - below) / gap : float(i);
}

// Each of the three modes (climate, map engine data, forecast) sets the window, a target date and
// whether to jump to it; the code after them moves the shown date the same way for all. The
// engines are not made here, so each may still be null.
void HVEarthController::updateWithTimeIndex(float timeIndex, float deltaTime, float altitudeIndex) {
    const float previousTimeIndex = lastTimeIndex_;
    setLastTimeIndex(timeIndex);
    // The first update compares with the -1 set by the constructor, so any other position counts
    // as a move.
    const bool sliderMoved = previousTimeIndex != timeIndex;
    dateTimeInterval_ = 0.0;
    WorldMapStreaming* s = worldMapStreamingService_.get();

    double target = dateTime_;
    bool jump = false;
    if (isClimateViewEnabled_) {
        // Twelve months have the indices 0 to 11, so the middle of the slider is 5.5. The window
        // runs from mid-month to mid-month to match.
        currentTimeIndex_ = timeIndex * 11.0f;
        currentHeightLevelIndex_ = 0.0f;
        dateTimeStart_ = utcDate(2001, 1, 15);
        dateTimeEnd_ = utcDate(2001, 12, 15);
        target = dateTimeStart_ + double(timeIndex) * (dateTimeEnd_ - dateTimeStart_);
        jump = true;
    } else if (currentMapEngineDataTypes_) {
        const int n = s ? s->getNumTimeIndicesForCurrentMapEngineDataType() : 0;
        // Without time steps there is no step to show: keep the window and the date.
        if (n >= 1) {
            // Rounds to the nearest step: with 5 steps, 0.3 gives 1.2 and so step 1. The clamp
            // catches slider values outside 0 to 1.
            const int step =
                std::clamp(int(std::lround(double(timeIndex) * double(n - 1))), 0, n - 1);
            const int previousStep = lastMapEngineTimeIndex_;
            // The service and the map hear of a step only when it changes, not at every update.
            if (step != previousStep) {
                s->setCurrentMapEngineTimeIndex(step);
                if (worldMap_) worldMapDataTimeChanged();
            }
            setLastMapEngineTimeIndex(step);
            dateTimeStart_ = s->getCurrentMapEngineDateAtTimeIndex(0);
            dateTimeEnd_ = s->getCurrentMapEngineDateAtTimeIndex(n - 1);
            target = s->getCurrentMapEngineDateAtTimeIndex(step);
            dateTimeInterval_ = (dateTimeEnd_ - dateTimeStart_) / double(n);
            // A slider move of a day or more is taken at once; a shorter one is eased, and so is a
            // change that did not come from the slider.
            jump = sliderMoved && std::abs(step - previousStep) * dateTimeInterval_ >= kDay;
        }
    } else {
        int type = GetCurrentRenderDataType();
        // With no layer on, the wind's steps still give the slider a time axis.
        if (type == 0) type = 1;
        const int n = s ? s->GetNumTimeIndicesForDataType(type) : 0;
        currentTimeIndex_ = timeIndex * float(n - 1);
        currentHeightLevelIndex_ = computeHeightLevelIndexFromLinearAltitudeIndex(altitudeIndex);
        if (n > 0 && currentTimeIndex_ >= 0.0f) {
            // Set back to the full span at every update, because the limiting below trims these
            // two members in place and would otherwise start from a window already trimmed.
            dateTimeStart_ = s->GetDateAtFloatingTimeIndex(0.0, type);
            dateTimeEnd_ = s->GetDateAtFloatingTimeIndex(double(n - 1), type);
            target = limitTimeIndexWithTimeIndex(timeIndex, n, type);
        } else {
            // Until the field's steps have come, a window of five days from now stands in: a
            // slider at 0.4 shows a date two days ahead.
            dateTimeStart_ = presentTime();
            dateTimeEnd_ = dateTimeStart_ + 5.0 * kDay;
            target = dateTimeStart_ + double(timeIndex) * (dateTimeEnd_ - dateTimeStart_);
        }
        jump = sliderMoved || std::abs(target - dateTime_) > kDay;
    }
    // A step of the present (ten seconds) is taken at once: easing it would move the frame for
    // a second after every step.
    if (std::abs(target - dateTime_) <= 10.0) jump = true;
    // At a dt of 0.02 the ease takes a tenth of the gap, so an hour shrinks to 54 minutes. It ends
    // once ten seconds or less remain, through the test above.
    if (jump)
        dateTime_ = target;
    else
        dateTime_ += double(std::min(1.0f, 5.0f * deltaTime)) * (target - dateTime_);

    lerp2Dto3D_ += ((is3DEnabled_ ? 1.0f : 0.0f) - lerp2Dto3D_) * easeFactor(5.0f, deltaTime);

    // The block gets the engines of this moment; nothing destroys them while it runs.
    {
        // Counted before the block is queued; otherwise a waiter could see zero and destroy an
        // engine that the block is about to read.
        std::lock_guard lock(asyncWork_->mutex);
        ++asyncWork_->running;
    }
    // The block holds copies and not the controller itself, so it reads none of the members that
    // later updates and draws change.
    platform::dispatchGlobal([work = asyncWork_, hook = asyncWorkHook_, worldMap = worldMap_,
                              elevation = elevationStreamer_, jetStream = jetStream_] {
        backgroundJobs(worldMap, elevation, jetStream);
        // Runs before the count drops, so waitForAsyncWork covers the hook as well.
        if (hook) hook();
        std::lock_guard lock(work->mutex);
        if (--work->running == 0) work->idle.notify_all();
    });

    if (s) s->updateStreamingForWorldMap(worldMap_, jetStream_);
    if (worldMap_) vectorManagerUpdate(deltaTime);
    if (elevationStreamer_) elevationStreamerUpload();
}

void HVEarthController::handleDeviceMotion(const std::optional<platform::DeviceMotion>& motion) {
    // Without a reading the last smoothed angles stay.
    if (!motion) return;
    // The flag comes from an earlier draw, since the draw step calls this before it compares
    // orientations. The reading passed in is still used after the restart.
    if (didOrientationChange_) createMotionManager();
    const platform::Attitude q = motion->attitude.value_or(platform::Attitude{});
    const float x = float(q.x), y = float(q.y), z = float(q.z), w = float(q.w);
    // Turns the rotation quaternion into three angles in radians. Rounding can push the asin
    // argument just past 1, where the result would be NaN, and the smoothing below would then
    // never lose it; hence the clamp.
    const float angles[3] = {
        std::atan2(2 * y * w - 2 * x * z, 1 - 2 * y * y - 2 * z * z),
        std::asin(std::clamp(2 * x * y + 2 * z * w, -1.0f, 1.0f)),
        std::atan2(2 * x * w - 2 * y * z, 1 - 2 * x * x - 2 * z * z),
    };
    // Each call goes a quarter of the way, whatever the frame time: from 0 toward 1 the angle runs
    // 0.25, 0.4375, 0.578.
    for (int i = 0; i < 3; ++i)
        deviceOrientationAngles_[size_t(i)] +=
            (angles[i] - deviceOrientationAngles_[size_t(i)]) * 0.25f;
}

// --- Draw step -------------------------------------------------------------------------------

void HVEarthController::renderEarthWithTimeIndex(float timeIndex, float dt, int resolutionX,
                                                 int resolutionY, float scale, float offsetX,
                                                 float offsetY, bool allowDetailData,
                                                 GLuint framebuffer) {
    if (isShutDown_) return;
    // What this frame is drawn from, as needsDrawWithTimeIndex saw it.
    const DrawInputs inputs =
        drawInputs(timeIndex, resolutionX, resolutionY, scale, offsetX, offsetY, allowDetailData);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    checkEngines();

    if (WorldMapStreaming* s = worldMapStreamingService_.get()) {
        // The order ranks the troubles: a lost connection hides mere issues, and these hide a
        // refused catalogue. Without any of them, status 1 stays until the weather engine is made.
        if (s->isConnectionLost())
            dataServiceConnectionStatus_ = 3;
        else if (s->hasConnectionIssues())
            dataServiceConnectionStatus_ = 2;
        else if (s->isCatalogueRefused())
            dataServiceConnectionStatus_ = 5;
        else if (dataServiceConnectionStatus_ != 1)
            dataServiceConnectionStatus_ = 4;
    }
    if (worldMap_) poiRendererUpdate();
    isWorldVisible_ = worldMap_ && worldMapIsBaseReady();

    // A target scale above zero replaces the view's own. The sizes below are in pixels: 1024 x 768
    // at a scale of 2 gives 2048 x 1536.
    const float screenScale = targetScreenScale_ > 0.0f ? targetScreenScale_ : view_.screenScale;
    const int W = int(float(resolutionX) * screenScale), H = int(float(resolutionY) * screenScale);
    screenshotResX_ = unsigned(W);
    screenshotResY_ = unsigned(H);
    const int dpi = int(screenScale * 100.0f);
    const size_t bufferSize = size_t(W) * size_t(H) * 4;
    // The buffer follows the frame size even when no screenshot is asked for. A change of size
    // wipes the last screenshot, which then reads as black until the next one is taken.
    if (screenshotBuffer_.size() != bufferSize) {
        screenshotBuffer_.assign(bufferSize, 0);
        isScreenshotBufferInitialized_ = true;
    }

    const bool detail = allowDetailData && isWorldVisible_;
    // Kept to find out, at the end of the frame, whether any of these values moved.
    const float eased[6] = {
        currentStateborderAlpha_,   poiAlpha_, hvPOIAlpha_, spaceAlpha_, vectorAlpha_,
        deviceOrientationInfluence_};
    easeFade(currentStateborderAlpha_, detail ? stateBorderAlpha_ : 0.0f, easeFactor(2, dt));
    easeFade(poiAlpha_, detail && isPOIEnabled_ ? 1.0f : 0.0f, easeFactor(2, dt));
    easeFade(hvPOIAlpha_, detail && isHVPOIEnabled_ ? 1.0f : 0.0f, easeFactor(2, dt));
    easeFade(spaceAlpha_, isLightingEnabled_ && jetStream_ ? 1.0f : 0.0f, easeFactor(5, dt));
    easeFade(vectorAlpha_, isWorldVisible_ ? 1.0f : 0.0f, easeFactor(5, dt));

    glViewport(0, 0, W, H);
    // Converting a negative double to an unsigned integer is undefined, so dates before 1970
    // become 0.
    const uint64_t frameTime = dateTime_ > 0.0 ? uint64_t(dateTime_) : 0;

    float tiltX = 0.0f, tiltY = 0.0f;
    float influenceTarget = 0.0f;
    // Past this zoom, or in 2D, the sensor is not read and the influence fades out; until it is
    // gone, the tilt goes on with the last angles.
    if (scale / screenScale <= 2.0f && is3DEnabled_) {
        handleDeviceMotion(motionManager_ ? motionManager_->deviceMotion() : std::nullopt);
        influenceTarget = 1.0f;
    }
    easeFade(deviceOrientationInfluence_, influenceTarget, easeFactor(5, dt));
    if (deviceOrientationInfluence_ > 0.01f && worldMap_) {
        const int o = view_.interfaceOrientation ? view_.interfaceOrientation() : 1;
        didOrientationChange_ = o != lastOrientation_;
        lastOrientation_ = o;
        // In orientation 2 both this factor and b change sign, so the sideways tilt stays as in
        // orientation 1 and only the other one flips. In orientation 4 both flip against 3. An
        // orientation outside 1 to 4 gives no tilt.
        const float f = (o % 2 == 0) ? -deviceOrientationInfluence_ : deviceOrientationInfluence_;
        float a = 0.0f, b = 0.0f;
        if (o == 1 || o == 2) {
            a = deviceOrientationAngles_[2];
            b = o == 2 ? -deviceOrientationAngles_[1] : deviceOrientationAngles_[1];
        } else if (o == 3 || o == 4) {
            a = -deviceOrientationAngles_[0];
            b = deviceOrientationAngles_[2];
        }
        const float tile = float(worldMapGetTileSize());
        // With an influence of 1, b = 0.5, tiles of 256 and a scale of 2, the shift is 0.5 x 0.2 x
        // 256 / 2 = 12.8 pixels. Dividing by the scale makes it shrink as the view zooms in.
        tiltX = f * b * 0.2f * tile / scale;
        tiltY = f * a * 0.1f * tile / scale;
    }

    // Fills the view record that the rest of the frame works from. The coordinate conversions also
    // read it later, so they answer for the frame drawn last.
    SphereViewSetup(&sv_, screenSize_, dpi, W, H, scale, offsetX * screenScale + tiltX,
                    offsetY * screenScale + tiltY, lerp2Dto3D_, frameTime,
                    isBackgroundLayerEnabled_ ? currentStateborderAlpha_ : 1.0f);
    // Limits drawing to the strip between the interface bars, with a pixel to spare on each side;
    // a screenshot gets the whole frame. GL counts rows from the bottom: with H = 1000, a top
    // border of 100 and a bottom border of 900, the strip starts at row 99 and is 802 high.
    if (!takeScreenshot_ && bottomUIBorder_ != 0.0f) {
        sv_.scissorRectX = 0;
        sv_.scissorRectY = int(float(H) - bottomUIBorder_ - 1.0f);
        sv_.scissorRectWidth = W;
        sv_.scissorRectHeight = int(bottomUIBorder_ - topUIBorder_ + 2.0f);
    }

    // The map and the weather are drawn only from tiles culled in this frame, so the calls below
    // test this flag.
    culledThisFrame_ = false;
    bool drawBackground = true, keptBackground = false;
    if (worldMap_ && worldMapGetTileSize() != 0) {
        tileCullingRun();
        culledThisFrame_ = true;
        if (jetStream_ && isBackgroundLayerEnabled_) {
            jetStreamResize();
            // Space and the world map under the weather, against the last frame: while they
            // and the layers under the particles stay, the weather engine keeps that frame.
            const BackgroundKey background{worldMap_ ? worldMapGetRevision() : 0,
                                           space_ ? spaceGetRevision() : 0, spaceAlpha_,
                                           isBackgroundLayerEnabled_};
            const bool same = hasLastBackground_ && background == lastBackground_;
            lastBackground_ = background;
            keptBackground = true;
            // False means that the weather engine still has the finished background from the last
            // frame, so space and map need not be drawn under it again.
            drawBackground = jetStreamPrepareFrame(dt, same);
        }
    }
    // A frame that did not take that path breaks the chain, so the next one cannot count as
    // unchanged against an older key.
    hasLastBackground_ = keptBackground;

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Comes before the scissor is set, because glClear obeys it and would leave the bars
    // uncleared.
    glClear(GL_COLOR_BUFFER_BIT);
    ApplyScissor(&sv_, W, H);

    if (isBackgroundLayerEnabled_) {
        if (space_ && drawBackground) spaceRender(dt, false);
        if (worldMap_ && culledThisFrame_ && drawBackground) worldMapRender(dt, false);
        if (jetStream_ && culledThisFrame_) jetStreamRender(dt);
    } else if (worldMap_ && culledThisFrame_) {
        worldMapRender(dt, true);  // keeps its per-frame state, draws nothing
    }
    if (worldMap_ && culledThisFrame_)
        worldMapRenderOverlays(dt, !(takeScreenshot_ && !takeScreenshotWithDetails_));
    // The second pass of the sky renderer, drawn over the map, the weather and the overlays.
    if (space_) spaceRender(dt, true);

    if (takeScreenshot_) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Read before the interface points are drawn, so they do not appear in the screenshot.
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, screenshotBuffer_.data());
        takeScreenshot_ = false;
    }
    uiPOIRender(dt, screenScale);

    isWeatherDataAvailable_ = jetStream_ && jetStreamHasData();
    weatherDataState_ = weatherDataStateOfFrame();
    isBackgroundDataAvailable_ = worldMap_ && worldMapGetMissingTileCount() == 0 &&
                                 (!elevationStreamer_ || elevationStreamerIsReady());
    glActiveTexture(GL_TEXTURE0);

    // Whether the next frame, drawn from the same, may differ: something moved in this one, or
    // (when nothing is known to move) this frame differs from the one before.
    const float easedAfter[6] = {
        currentStateborderAlpha_,   poiAlpha_, hvPOIAlpha_, spaceAlpha_, vectorAlpha_,
        deviceOrientationInfluence_};
    bool moved = jetStream_ && isBackgroundLayerEnabled_ && culledThisFrame_ && jetStreamIsMoving();
    for (int i = 0; i < 6; ++i) moved = moved || std::fabs(easedAfter[i] - eased[i]) > 1e-4f;
    const DrawInputs after =
        drawInputs(timeIndex, resolutionX, resolutionY, scale, offsetX, offsetY, allowDetailData);
    // A tile or a sky change that arrived during this draw may not be fully in the picture yet, so
    // it counts as movement.
    moved = moved || after.worldMapRevision != inputs.worldMapRevision ||
            after.spaceRevision != inputs.spaceRevision ||
            after.otherRevision != inputs.otherRevision;
    bool settled = false;
    if (moved) {
        // Drops the frame kept for comparison, so two still frames are needed after any movement:
        // the first is stored, the second is compared with it and can settle.
        settleFrameValid_ = false;
    } else {
        // The draw calls may have left another framebuffer bound, and the comparison reads from
        // the bound one.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // The comparison stands first because it also stores this frame; behind a failed test it
        // would be skipped, and the next frame would have nothing to match.
        settled = frameMatchesLast(W, H) && lastDraw_.valid && inputs == lastDraw_.inputs;
    }
    lastDraw_ = {true, settled, now(), inputs};
}

HVEarthController::DrawInputs HVEarthController::drawInputs(float timeIndex, int resolutionX,
                                                            int resolutionY, float scale,
                                                            float offsetX, float offsetY,
                                                            bool allowDetailData) const {
    // Two equal snapshots mean that a new draw should look the same. State that alters the picture
    // has to show up here, in a field or in one of the revisions, or a still window will not pick
    // it up.
    DrawInputs d;
    d.timeIndex = timeIndex;
    d.resolutionX = resolutionX;
    d.resolutionY = resolutionY;
    d.scale = scale;
    d.offsetX = offsetX;
    d.offsetY = offsetY;
    d.allowDetailData = allowDetailData;
    d.isClimateViewEnabled = isClimateViewEnabled_;
    d.screenScale = view_.screenScale;
    d.targetScreenScale = targetScreenScale_;
    d.lerp2Dto3D = lerp2Dto3D_;
    d.currentTimeIndex = currentTimeIndex_;
    d.currentHeightLevelIndex = currentHeightLevelIndex_;
    d.frameTime = dateTime_ > 0.0 ? uint64_t(dateTime_) : 0;  // whole seconds, as drawn
    d.propertyRevision = propertyRevision_;
    d.otherRevision = otherRevision_ + (uiPOIRenderer_ ? uiPOIRenderer_->revision() : 0);
    // An engine that does not exist counts as revision 0.
    d.worldMapRevision = worldMap_ ? worldMapGetRevision() : 0;
    d.spaceRevision = space_ ? spaceGetRevision() : 0;
    d.jetStreamRevision = jetStream_ ? jetStreamGetRevision() : 0;
    d.elevationRevision = elevationStreamer_ ? elevationStreamerGetRevision() : 0;
    return d;
}

bool HVEarthController::hasPendingDrawWork() const {
    // Work the draw step does: making the engines, handing the point sprites over, taking in
    // the borders of tiles.
    if (enginesWaitToBeMade()) return true;
    if (poiRenderer_ && poiRenderer_->hasWorkPending()) return true;
    // Borders too faint to be seen in the last frame keep no still window drawing.
    return worldMap_ && sv_.stateBorderAlpha >= 0.01f && worldMapHasBordersPending();
}

bool HVEarthController::needsDrawWithTimeIndex(float timeIndex, int resolutionX, int resolutionY,
                                               float scale, float offsetX, float offsetY,
                                               bool allowDetailData) const {
    if (isShutDown_) return false;
    // An unsettled frame is always followed by another, since only a second equal picture can
    // settle it.
    if (!lastDraw_.valid || !lastDraw_.settled || takeScreenshot_) return true;
    if (!(drawInputs(timeIndex, resolutionX, resolutionY, scale, offsetX, offsetY,
                     allowDetailData) == lastDraw_.inputs))
        return true;
    if (hasPendingDrawWork()) return true;
    // Even a settled window is drawn again once a second.
    return now() - lastDraw_.time >= 1.0;
}

// Asks only whether there is something new to show. Unlike needsDrawWithTimeIndex, it does not
// report a frame that has yet to settle, nor the redraw once a second.
bool HVEarthController::hasNewContentWithTimeIndex(float timeIndex, int resolutionX,
                                                   int resolutionY, float scale, float offsetX,
                                                   float offsetY, bool allowDetailData) const {
    if (isShutDown_) return false;
    if (!lastDraw_.valid || takeScreenshot_) return true;
    // The inputs were taken before the last draw, which may itself have moved a revision
    // (a fade, a tile put in place): that counts as new, once.
    if (!(drawInputs(timeIndex, resolutionX, resolutionY, scale, offsetX, offsetY,
                     allowDetailData) == lastDraw_.inputs))
        return true;
    return hasPendingDrawWork();
}

// Reads the bound framebuffer back and compares it byte by byte with the frame read before. The
// read makes the CPU wait for the GPU, so the draw step calls this only when nothing is known to
// have moved.
bool HVEarthController::frameMatchesLast(int width, int height) {
    const size_t bytes = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4;
    if (settleFrame_.size() != bytes) {
        settleFrame_.assign(bytes, 0);
        settleScratch_.assign(bytes, 0);
        // After a change of size the stored frame is only zeros, and a black picture must not
        // match it.
        settleFrameValid_ = false;
    }
    if (bytes == 0) return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, settleScratch_.data());
    const bool same = settleFrameValid_ && settleScratch_ == settleFrame_;
    // The frame just read becomes the stored one without a copy, and the older buffer is free for
    // the next read.
    settleFrame_.swap(settleScratch_);
    settleFrameValid_ = true;
    return same;
}

// --- Screenshots and conversions -------------------------------------------------------------

void HVEarthController::takeScreenshotNextFrameWithDetails(bool withDetails) {
    // The next draw fulfils the request and clears it; until then both draw queries answer yes. A
    // second call before that draw only replaces the choice of details.
    takeScreenshot_ = true;
    takeScreenshotWithDetails_ = withDetails;
}

// Cuts the largest centred part with the wanted ratio of width to height. A 400 x 200 source at
// ratio 1 keeps 200 columns from column 100; a 200 x 400 source keeps 200 rows from row 100.
RgbaImage HVEarthController::createCroppedImageFormByteArray(const uint8_t* bytes, int width,
                                                             int height, float targetAspectRatio) {
    RgbaImage out;
    // Written as a negated comparison so that a NaN ratio is refused along with zero and negative
    // ones. The result is then an empty image.
    if (!bytes || width <= 0 || height <= 0 || !(targetAspectRatio > 0.0f)) return out;
    const float d = float(width) / float(height), r = targetAspectRatio;
    int x0 = 0, y0 = 0, w = width, h = height;
    if (d < r) {
        // An extreme ratio could round the height down to 0; at least one row is kept.
        h = std::max(1, int(float(height) * d / r));
        y0 = (height - h) / 2;
    } else {
        w = std::max(1, int(float(width) * r / d));
        x0 = (width - w) / 2;
    }
    out.width = w;
    out.height = h;
    out.pixels.resize(size_t(w) * size_t(h) * 4);
    // Read-back rows run bottom-up; the image runs top-down.
    for (int y = 0; y < h; ++y) {
        // With 200 rows kept from row 100, output row 0 reads source row 299 and output row 199
        // reads row 100.
        const uint8_t* src = bytes + (size_t(y0 + h - 1 - y) * size_t(width) + size_t(x0)) * 4;
        uint8_t* dst = &out.pixels[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; ++x, src += 4, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            // The frame is cleared with alpha 0, so its own alpha could leave parts of the image
            // see-through.
            dst[3] = 255;
        }
    }
    return out;
}

// Scales by blending the four source pixels nearest to each output pixel. If either size is empty,
// so is the result.
RgbaImage HVEarthController::imageWithImage(const RgbaImage& image, int width, int height) {
    RgbaImage out;
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height) * 4);
    const float sx = float(image.width) / float(width), sy = float(image.height) / float(height);
    // Positions outside the image take the nearest edge pixel, which the blend needs at the
    // borders.
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, image.width - 1);
        y = std::clamp(y, 0, image.height - 1);
        return float(image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + size_t(c)]);
    };
    for (int y = 0; y < height; ++y) {
        const float fy = (float(y) + 0.5f) * sy - 0.5f;
        const int y0 = int(std::floor(fy));
        const float ty = fy - float(y0);
        for (int x = 0; x < width; ++x) {
            // Lines up pixel centres, not corners. From 4 columns to 2, column 0 falls at 0.5 and
            // mixes source columns 0 and 1 equally. From 2 to 4 it falls at -0.25, which floor
            // takes to -1 where a plain cast would give 0 and a negative weight.
            const float fx = (float(x) + 0.5f) * sx - 0.5f;
            const int x0 = int(std::floor(fx));
            const float tx = fx - float(x0);
            for (int c = 0; c < 4; ++c) {
                const float top = at(x0, y0, c) * (1 - tx) + at(x0 + 1, y0, c) * tx;
                const float bottom = at(x0, y0 + 1, c) * (1 - tx) + at(x0 + 1, y0 + 1, c) * tx;
                out.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] =
                    uint8_t(std::lround(top * (1 - ty) + bottom * ty));
            }
        }
    }
    return out;
}

RgbaImage HVEarthController::getLastScreenshotWithResX(int width, int height) const {
    // The height is tested here because the ratio below divides by it; a width of zero or less
    // fails the ratio test in the crop and ends as an empty image.
    if (screenshotBuffer_.empty() || height <= 0) return {};
    RgbaImage cropped =
        createCroppedImageFormByteArray(screenshotBuffer_.data(), int(screenshotResX_),
                                        int(screenshotResY_), float(width) / float(height));
    // A crop that already has the wanted size is returned without resampling.
    if (cropped.width == width && cropped.height == height) return cropped;
    return imageWithImage(cropped, width, height);
}

std::pair<float, float> HVEarthController::geoCoordinatesForPoint(float x, float y) const {
    float lon, lat;
    // A point that does not fall on the globe gives FLT_MAX twice, so the caller has to test for
    // that before using the result.
    if (!SphereViewScreenToGeo(&sv_, x, y, &lon, &lat)) return {FLT_MAX, FLT_MAX};
    return {lon * 180.0f / kEnginePi, lat * 180.0f / kEnginePi};
}

std::pair<float, float> HVEarthController::screenCoordinatesForGeoCoord(float longitude,
                                                                        float latitude,
                                                                        float* z) const {
    float x, y, depth;
    SphereViewGeoToScreen(&sv_, longitude * kEnginePi / 180.0f, latitude * kEnginePi / 180.0f, &x,
                          &y, &depth);
    // A caller that does not need the depth may pass null.
    if (z) *z = depth;
    return {x, y};
}
