// The globe facade with the real streaming driver against the stand-in service on a free port,
// headless: the catalogue connection, live temperature at two time steps, the service going
// away (issues, then lost, with what was drawn kept) and coming back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/HVEarthController.h"
#include "engine/JetStreamInternal.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "streaming/MapService.h"
#include "streaming/WorldMapStreamingService.h"
#include "tests/engine/JetStreamScene.h"
#include "tests/support/GlContext.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/QtApp.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestDates.h"

namespace {

using namespace streaming;
namespace fs = std::filesystem;

constexpr double kNoon = 946728000.0;  // 2000-01-01 12:00 UTC: before every step of the data
constexpr int kWindSlot = 1;
constexpr int kTemperatureSlot = 4;
constexpr int kPressureSlot = 5;

using testsupport::systemSeconds;

// The driver as the facade makes it, keeping the weather-layer engine it was last given so
// that the test can look into its slots.
class ObservedStreaming : public WorldMapStreamingService {
public:
    using WorldMapStreamingService::WorldMapStreamingService;
    void updateStreamingForWorldMap(_WorldMapGL* worldMap, _JetStreamGL* jetStream) override {
        lastJetStream = jetStream;
        WorldMapStreamingService::updateStreamingForWorldMap(worldMap, jetStream);
    }
    _JetStreamGL* lastJetStream = nullptr;
};

class StandinGlobe : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        testsupport::ensureQtApp();
        caches =
            fs::path(testing::TempDir()) / ("nubi_standin_globe_" + std::to_string(::getpid()));
        fs::remove_all(caches);
        fs::create_directories(caches);
        platform::paths::setCachesDirectory(caches.string());
        platform::paths::setResourcesDirectory(std::string(NUBI_SOURCE_DIR) + "/resources");
        standin = std::make_unique<testsupport::StandinProcess>();
        makeController();
    }
    void makeController() {
        HVEarthView view;
        view.now = [] { return kNoon; };
        view.makeStreamingService = [this] {
            auto data = WorldMapDataService::create(
                nullptr, [this] { return systemSeconds() + clockOffset; }, standin->base());
            auto s = std::make_unique<ObservedStreaming>(createSharedEGLTextureUploader(),
                                                         std::move(data));
            streaming = s.get();
            return s;
        };
        controller = std::make_unique<HVEarthController>(std::move(view));
        controller->setIsLightingEnabled(false);  // the sun stands where the clock says
    }
    void TearDown() override {
        controller.reset();
        standin.reset();
        platform::paths::setResourcesDirectory("");
        platform::paths::setCachesDirectory("");
        fs::remove_all(caches);
    }

    // The view's offsets: Africa at scale 2.5.
    std::pair<float, float> offsets() const {
        float x, y;
        jetstreamtest::centreOffsets(gl.width(), 2.5f, 15.0f, 5.0f, &x, &y);
        return {x, y};
    }
    // One update and one draw step over Africa, then the main queue's callbacks.
    void frame(float dt = 1.0f / 30) {
        const auto [x, y] = offsets();
        controller->updateWithTimeIndex(timeIndex, dt, altitude);
        controller->renderEarthWithTimeIndex(timeIndex, dt, gl.width(), gl.height(), 2.5f, x, y,
                                             true, gl.framebuffer());
        platform::runMainLoopFor(0.002);
    }
    bool needsDraw() const {
        const auto [x, y] = offsets();
        return controller->needsDrawWithTimeIndex(timeIndex, gl.width(), gl.height(), 2.5f, x, y,
                                                  true);
    }
    // Frames until `done` holds, at most `seconds` long.
    bool framesUntil(const std::function<bool()>& done, double seconds = 60) {
        const double end = systemSeconds() + seconds;
        while (systemSeconds() < end) {
            frame();
            if (done()) return true;
        }
        return false;
    }
    // The time on the clock the app is given.
    double clockNow() const { return systemSeconds() + clockOffset; }
    // Frames until the stand-in has answered nothing for a moment and no time-step list is on
    // its way (at most a minute, a guard against a hang): what the app asked for is answered
    // and taken in before the test's clock moves on, however slow the machine.
    void framesUntilQuiet() {
        const double guard = systemSeconds() + 60;
        size_t logged = standin->logBytes();
        double quietSince = systemSeconds();
        while (systemSeconds() < guard) {
            frame();
            const size_t bytes = standin->logBytes();
            if (bytes != logged || !MapService::productionDownloadsInProgress().empty()) {
                logged = bytes;
                quietSince = systemSeconds();
            } else if (systemSeconds() - quietSince >= 0.2) {
                return;
            }
        }
    }
    // The test's clock moves on to `when` (or stays, when that has passed) once what was asked
    // is answered, and a frame follows.
    void advanceClockTo(double when) {
        framesUntilQuiet();
        clockOffset += std::max(0.0, when - clockNow());
        frame();
    }
    // When the list of that level is next asked for, while it waits on a pause of its own.
    std::optional<double> nextListRequest(int dataType, const HeightLevel& level) {
        return streaming->worldMapDataService()->nextListRequestTime(
            WorldMapDataService::dataTypeParamIDs()[size_t(dataType)] +
            std::to_string(level.serverPressure()));
    }
    // The earliest of those times over every level; nothing while no list waits.
    std::optional<double> nextListRequest() {
        std::optional<double> next;
        for (int type = 0; type < kNumHeightLevelDataTypes; ++type)
            for (const HeightLevel& level : streaming->worldMapDataService()->heightLevels(type))
                if (const auto at = nextListRequest(type, level))
                    next = std::min(next.value_or(*at), *at);
        return next;
    }
    // The temperature map of that time step at the lowest level is in the engine.
    bool temperatureLoaded(int timeStep) const {
        _JetStreamGL* js = streaming ? streaming->lastJetStream : nullptr;
        return js && JetStreamRecordLoaded(JetStreamSlotRecord(js, kTemperatureSlot, 0, timeStep));
    }
    // The pressure map of that time step is in the engine.
    bool pressureLoaded(int timeStep) const {
        _JetStreamGL* js = streaming ? streaming->lastJetStream : nullptr;
        return js && JetStreamRecordLoaded(JetStreamSlotRecord(js, kPressureSlot, 0, timeStep));
    }
    int lastStep() const { return streaming->GetNumTimeIndicesForDataType(3) - 1; }
    // The wind maps of both time steps at both height levels around the shown height are in
    // the engine.
    bool windLoaded(int timeStep, int nextStep) const {
        _JetStreamGL* js = streaming ? streaming->lastJetStream : nullptr;
        const float height = controller->currentHeightLevelIndex();
        const int below = int(height),
                  above = std::min(below + 1, streaming->numHeightLevels() - 1);
        if (!js) return false;
        for (int level : {below, above})
            for (int step : {timeStep, nextStep})
                if (!JetStreamRecordLoaded(JetStreamSlotRecord(js, kWindSlot, level, step)))
                    return false;
        return true;
    }
    // The altitude slider's position of 7 km, between the 500 and the 300 hPa levels.
    void showSevenKilometres() {
        altitude = 0.76f;
        frame();
        ASSERT_GT(controller->currentHeightLevelIndex(), 2.0f);
        ASSERT_LT(controller->currentHeightLevelIndex(), 3.0f);
    }
    // The base map, the relief and the borders are all in, the eased values settle, and the map
    // of this step is drawn with them until nothing is left to change: the picture no longer
    // depends on when each of them arrived.
    void settle() {
        ASSERT_TRUE(framesUntil([&] { return controller->isBackgroundDataAvailable(); }));
        for (int i = 0; i < 40; ++i) frame();
        for (int i = 0; i < 3; ++i) frame(1.0f);
        ASSERT_TRUE(framesUntil([&] { return !needsDraw(); }, 10));
    }

    testsupport::GlContext gl{128, 128};
    fs::path caches;
    std::unique_ptr<testsupport::StandinProcess> standin;
    ObservedStreaming* streaming = nullptr;
    std::unique_ptr<HVEarthController> controller;
    float timeIndex = 0.0f, altitude = 0.0f;
    double clockOffset = 0.0;
};

}  // namespace

TEST_F(StandinGlobe, LiveTemperatureSurvivesTheServiceGoingAwayAndComingBack) {
    // The catalogue comes in, the engines are made, and the first maps arrive.
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }));
    EXPECT_TRUE(controller->isWorldMapinitialized());
    EXPECT_EQ(controller->dataServiceConnectionStatus(), 4);
    const int last = lastStep();
    ASSERT_GE(last, 6);

    // Temperature half a day on (night over Africa where the first step had day) is streamed
    // and drawn.
    controller->setIsTemperatureEnabled(true);
    const int shown = last / 2;
    timeIndex = float(shown) / float(last);
    ASSERT_TRUE(framesUntil([&] { return temperatureLoaded(shown); }));
    settle();
    const auto drawn = gl.readPixels();
    EXPECT_TRUE(testsupport::matchesGolden("streaming/standin-temperature", drawn, gl.width(),
                                           gl.height()));

    // The service goes away while another step is wanted: its loads fail (issues), and with
    // no answer for ten seconds the connection counts as lost. Frames keep running.
    const int port = standin->port();
    standin.reset();
    const int missed = shown + 3;  // the engine asks for the step after the shown one too
    ASSERT_LE(missed, last);
    timeIndex = float(missed) / float(last);
    ASSERT_TRUE(framesUntil([&] { return controller->dataServiceConnectionStatus() == 2; }));
    clockOffset += 11;  // the failures expire and the loads are tried again, without answer
    ASSERT_TRUE(framesUntil([&] { return controller->dataServiceConnectionStatus() == 3; }));
    EXPECT_FALSE(temperatureLoaded(missed));

    // What was drawn is still there.
    timeIndex = float(shown) / float(last);
    settle();
    EXPECT_TRUE(testsupport::matchesGolden("streaming/standin-temperature", gl.readPixels(),
                                           gl.width(), gl.height()));

    // The service comes back on its address: the step it missed arrives.
    standin = std::make_unique<testsupport::StandinProcess>(
        std::vector<std::string>{"--port", std::to_string(port)});
    clockOffset += 11;
    timeIndex = float(missed) / float(last);
    ASSERT_TRUE(framesUntil([&] { return temperatureLoaded(missed); }));
    ASSERT_TRUE(framesUntil([&] { return controller->dataServiceConnectionStatus() == 4; }, 5));
    EXPECT_TRUE(controller->isWeatherDataAvailable());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The service goes away and comes back on its address with a new model run, dated from an hour
// later: the old run's files are gone. The step that was missed meanwhile comes from the new
// run, the map that was shown is replaced by the new run's, and while the service answers (if
// only "not found") the connection is not blamed.
TEST_F(StandinGlobe, WeatherFollowsTheNewRunOfAServiceThatWasAway) {
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }));
    const int last = lastStep();
    ASSERT_GE(last, 6);
    controller->setIsTemperatureEnabled(true);
    const int shown = 2;
    timeIndex = float(shown) / float(last);
    ASSERT_TRUE(framesUntil([&] { return temperatureLoaded(shown); }));
    const double firstStep = streaming->GetDateAtFloatingTimeIndex(0, 3);

    const int port = standin->port();
    standin.reset();
    const int missed = shown + 3;
    timeIndex = float(missed) / float(last);
    ASSERT_TRUE(framesUntil([&] { return controller->dataServiceConnectionStatus() == 2; }));
    EXPECT_FALSE(temperatureLoaded(missed));

    standin = std::make_unique<testsupport::StandinProcess>(
        std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_EQ(standin->control("/_standin/run", {{"hours", "1"}}), 200);
    clockOffset += 11;  // the failures of the time away expire
    // The deadlines below only guard against a hang.
    ASSERT_TRUE(framesUntil(
        [&] {
            return temperatureLoaded(missed) &&
                   streaming->GetDateAtFloatingTimeIndex(0, 3) == firstStep + 3600;
        },
        180));
    EXPECT_TRUE(standin->waitForLog(" 404 ")) << "the old run's files are gone";
    // The shown step's map of the old run is loaded again from the new run's file.
    const QString newShown =
        QDateTime::fromSecsSinceEpoch(qint64(firstStep) + 3600 + shown * 10800, QTimeZone::utc())
            .toString("yyyyMMdd_HHmm");
    const std::string request = "GET /grib/t/" + newShown.toStdString() + "/";
    ASSERT_TRUE(
        framesUntil([&] { return standin->log().find(request) != std::string::npos; }, 180));
    ASSERT_TRUE(framesUntil([&] { return controller->dataServiceConnectionStatus() == 4; }, 180));
    timeIndex = float(shown) / float(last);
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 180));
}

// The wind at 7 km in the last hours of the forecast (its last interval) and at its very end:
// the maps of both steps are asked for at both heights and arrive, and the wind is drawn.
TEST_F(StandinGlobe, WindComesInTheLastHoursOfTheForecast) {
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }));
    controller->setIsWindEnabled(true);
    showSevenKilometres();
    const int last = lastStep();
    const struct {
        float time;
        int first, second;
    } cases[] = {{float(last) - 0.5f, last - 1, last}, {float(last), last, last}};
    for (const auto& c : cases) {
        SCOPED_TRACE("at step " + std::to_string(c.time));
        timeIndex = c.time / float(last);
        // The deadline only guards against a hang.
        ASSERT_TRUE(framesUntil([&] { return windLoaded(c.first, c.second); }, 30));
        EXPECT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 5));
    }
    // The step before the last, at both heights: "_021" of a forecast of 24 hours.
    char name[32];
    std::snprintf(name, sizeof name, "_%03d.", (last - 1) * 3);
    for (const char* level : {"/500/u_500", "/300/u_300", "/500/v_500", "/300/v_300"})
        EXPECT_GE(standin->logCount(std::string(level) + name), 1) << level << name;
}

// Wind at 7 km coloured by temperature while the temperature fails (an error at every try) or
// hangs (an answer that takes a minute): the wind is asked for and drawn within seconds all
// the same, coloured by speed meanwhile; once the error stops, the temperature comes too.
TEST_F(StandinGlobe, WindComesWhileItsColouringTemperatureFails) {
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }));
    controller->setIsWindEnabled(true);
    controller->setIsWindTemperatureEnabled(true);
    showSevenKilometres();
    const int last = lastStep();
    const struct {
        const char* kind;
        int step;
    } faults[] = {{"500", 2}, {"slow:60", 5}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.kind);
        ASSERT_EQ(standin->setFault("/grib/t/", fault.kind), 200);
        timeIndex = (float(fault.step) + 0.5f) / float(last);
        // A wind held behind the temperature would never come with the error, and only after
        // the minute-long answers with the slow fault: the deadline lies well short of that.
        ASSERT_TRUE(framesUntil([&] { return windLoaded(fault.step, fault.step + 1); }, 30));
        // It came while the temperature still fails or hangs.
        _JetStreamGL* js = streaming->lastJetStream;
        EXPECT_FALSE(
            JetStreamRecordLoaded(JetStreamSlotRecord(js, kTemperatureSlot, 2, fault.step)));
        EXPECT_FALSE(controller->isWeatherDataAvailable());
        EXPECT_EQ(JetStreamGetParticleColouring(js), JetStreamParticleColouringSpeed);
        if (std::string(fault.kind) == "500") {
            // The wind's loads may have taken all the room until now: the temperature is
            // asked for by the frames that follow, which go on meanwhile.
            EXPECT_TRUE(framesUntil([&] { return standin->logCount(" 500 ") > 0; }, 30))
                << standin->log();
            ASSERT_EQ(standin->clearFaults(), 200);
            ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 30));
        }
        ASSERT_EQ(standin->clearFaults(), 200);
    }
}

// Files without bytes: the service answers the temperature with nothing at all (status 200):
// each file is asked for once and then waits out the pause, the weather is missing and no
// empty file is kept. With empty files in the cache, once the service answers again, each is
// fetched once and replaced by the map, which is drawn.
TEST_F(StandinGlobe, FilesWithoutBytesAreFailedLoads) {
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }));
    controller->setIsTemperatureEnabled(true);
    const int last = lastStep();
    const int shown = 4;
    ASSERT_LT(shown + 1, last);
    ASSERT_EQ(standin->setFault("/grib/t/", "empty"), 200);
    const size_t from = standin->log().size();
    timeIndex = (float(shown) + 0.5f) / float(last);
    // The targets of the temperature's requests since `from`, each with its count.
    auto requests = [&] {
        std::map<std::string, int> counts;
        const std::string log = standin->log().substr(from);
        for (size_t at = log.find("GET /grib/t/"); at != std::string::npos;
             at = log.find("GET /grib/t/", at + 1))
            ++counts[log.substr(at + 4, log.find(' ', at + 4) - at - 4)];
        return counts;
    };
    const double start = systemSeconds();
    while (systemSeconds() - start < 4) frame();
    const auto once = requests();
    ASSERT_GE(once.size(), 2u);
    for (const auto& [target, count] : once) EXPECT_EQ(count, 1) << target;
    _JetStreamGL* js = streaming->lastJetStream;
    EXPECT_EQ(streaming->stateOfMissingWeatherData(js), WeatherDataState::Missing);
    EXPECT_FALSE(temperatureLoaded(shown));

    // Nothing of the empty answers is in the cache; empty files are put there.
    const auto& data = streaming->worldMapDataService();
    std::vector<std::string> files;
    for (int step : {shown, shown + 1}) {
        const auto order = data->gribLoadOrder(step, 0, HeightLevelDataTypeT);
        ASSERT_TRUE(order);
        const auto file = data->mapService()->filePathForImageDescriptor(*order);
        ASSERT_TRUE(file);
        EXPECT_FALSE(fs::exists(*file)) << *file;
        fs::create_directories(fs::path(*file).parent_path());
        std::ofstream out(*file, std::ios::binary);
        files.push_back(*file);
    }
    ASSERT_EQ(standin->clearFaults(), 200);
    clockOffset += 11;  // the pause is over
    ASSERT_TRUE(
        framesUntil([&] { return temperatureLoaded(shown) && temperatureLoaded(shown + 1); }, 30));
    for (const auto& [target, count] : requests()) EXPECT_LE(count, 2) << target;
    for (const std::string& file : files) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_GT(fs::file_size(file), 0u) << file;
    }
    EXPECT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 10));
}

// The pressure's time-step list fails (an error page at every try) while the lists of every
// other field come: the weather-layer engine is made all the same, the temperature and the wind
// are asked for and drawn, and the weather of the shown time counts as missing (the
// pressure's). That list alone is asked again after its own pause, and once the service
// answers it the pressure comes; the catalogue is not asked for again.
TEST_F(StandinGlobe, AFailingListHoldsBackNoOtherLayer) {
    const std::string list = "//MapService.php?method=getDtgsForGribParameter&parameter=msl&";
    ASSERT_EQ(standin->setFault(list, "500"), 200);
    controller->setIsTemperatureEnabled(true);
    controller->setIsWindEnabled(true);
    controller->setIsIsobareEnabled(true);
    // The other fields waited minutes for the failing list: the deadline lies well short of it.
    auto windAtTheGround = [&] {
        _JetStreamGL* js = streaming->lastJetStream;
        return js && JetStreamRecordLoaded(JetStreamSlotRecord(js, kWindSlot, 0, 0));
    };
    ASSERT_TRUE(framesUntil([&] { return temperatureLoaded(0) && windAtTheGround(); }, 30));
    EXPECT_EQ(streaming->GetNumTimeIndicesForDataType(6), 0);
    EXPECT_GT(streaming->GetNumTimeIndicesForDataType(3), 1);
    EXPECT_TRUE(framesUntil(
        [&] { return controller->weatherDataState() == WeatherDataState::Missing; }, 10));
    EXPECT_FALSE(controller->isWeatherDataAvailable());
    EXPECT_FALSE(pressureLoaded(0));

    // Not asked again within its pause (10 s from its last failure; the test looks for two
    // seconds of it, or up to half a second before it ends).
    const auto& data = streaming->worldMapDataService();
    auto now = [&] { return systemSeconds() + clockOffset; };
    auto pauseLeft = [&] {
        const auto next = data->nextListRequestTime("msl0");
        return next ? *next - now() : -1.0;
    };
    ASSERT_TRUE(framesUntil([&] { return pauseLeft() > 1 && pauseLeft() <= 10; }, 15));
    // The stand-in logs a request as it answers it: the log has caught up well before.
    const double logged = now() + 0.3;
    while (now() < logged) frame();
    const int asked = standin->logCount("parameter=msl&");
    ASSERT_GE(asked, 1);
    const double until = std::min(now() + pauseLeft() - 0.5, now() + 2);
    while (now() < until) frame();
    EXPECT_EQ(standin->logCount("parameter=msl&"), asked);

    ASSERT_EQ(standin->clearFaults(), 200);
    clockOffset += 11;  // the pause is over
    ASSERT_TRUE(framesUntil([&] { return pressureLoaded(0); }, 30));
    EXPECT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 10));
    EXPECT_EQ(controller->weatherDataState(), WeatherDataState::Available);
    EXPECT_EQ(standin->logCount("getGribParameters"), 1);
}

// A data catalogue naming a hundred thousand levels of the temperature (its own four, then
// levels whose time-step lists the service does not have): the wind and the other fields after
// it are in the catalogue all the same, and the wind comes. Of the temperature's levels the first
// 64 are taken. The sixty the service lacks answer 404, and are asked for again after a pause
// that doubles from 10 s up to the lists' refresh, then once a refresh: they were asked every
// 10 s, six requests a second.
TEST_F(StandinGlobe, WindComesWithADataCatalogueOfManyTemperatureLevels) {
    controller.reset();
    streaming = nullptr;
    standin = std::make_unique<testsupport::StandinProcess>(
        std::vector<std::string>{"--many-levels", "100000"});
    makeController();
    controller->setIsWindEnabled(true);
    auto windAtTheGround = [&] {
        _JetStreamGL* js = streaming ? streaming->lastJetStream : nullptr;
        return js && JetStreamRecordLoaded(JetStreamSlotRecord(js, kWindSlot, 0, 0));
    };
    ASSERT_TRUE(framesUntil(windAtTheGround, 60));
    const auto& data = streaming->worldMapDataService();
    EXPECT_EQ(data->heightLevels(HeightLevelDataTypeT).size(),
              WorldMapDataService::kMaxHeightLevelsPerParameter);
    EXPECT_EQ(data->heightLevels(HeightLevelDataTypeV).size(), 4u);
    EXPECT_GT(data->GetNumTimeIndicesForDataType(HeightLevelDataTypeMsl), 1);

    // The lacking levels' lists fail together and wait together: the earliest and the latest of
    // their next requests.
    const size_t lacking = WorldMapDataService::kMaxHeightLevelsPerParameter - 4;
    auto lackingNext = [&] {
        std::optional<std::pair<double, double>> span;
        size_t waiting = 0;
        for (const HeightLevel& level : data->heightLevels(HeightLevelDataTypeT)) {
            const auto next = nextListRequest(HeightLevelDataTypeT, level);
            if (!next) continue;
            ++waiting;
            span = std::pair(std::min(span ? span->first : *next, *next),
                             std::max(span ? span->second : *next, *next));
        }
        return waiting == lacking ? span : std::nullopt;
    };
    const std::string gone = "&version=1.3 404 ";
    // Round after round, to each next request: the pause after the k-th answer in a row is
    // 10 s times 2^(k-1), up to the lists' refresh, and nothing is asked in between. (The
    // rounds before the wind came are counted, not timed.)
    std::optional<double> askedAt;
    for (int rounds = 0; rounds < 9; ++rounds) {
        framesUntilQuiet();
        const int asked = standin->logCount(gone);
        ASSERT_EQ(asked % int(lacking), 0) << asked;
        const int answers = asked / int(lacking);
        ASSERT_GE(answers, 1);
        SCOPED_TRACE(answers);
        const auto next = lackingNext();
        ASSERT_TRUE(next);
        EXPECT_LT(next->second - next->first, 2);
        const double pause = std::min(10 * std::ldexp(1.0, answers - 1),
                                      WorldMapDataService::kListRefreshSeconds);
        // Counted from the answers, which came within seconds of the asking.
        if (askedAt) {
            EXPECT_GE(next->first - *askedAt, pause - 1);
            EXPECT_LE(next->second - *askedAt, pause + 5);
        }
        advanceClockTo(next->second);
        askedAt = clockNow();
        if (answers >= 8) break;
    }
    framesUntilQuiet();
    EXPECT_EQ(standin->logCount(gone), 9 * int(lacking));
    EXPECT_TRUE(windAtTheGround());
    EXPECT_EQ(standin->logCount("getGribParameters"), 1);
}

// The service answers every time-step list "not found" (404) for a minute, then serves them
// again: the weather comes within seconds of the minute's end. Each list is asked for again
// after a pause doubling from 10 s, three times in the minute: at a steady 10 s it was six, and
// the lists' refresh, the pause before, kept a minute's outage's weather away for six minutes.
TEST_F(StandinGlobe, TheWeatherComesSoonAfterAMinuteOfListsNotFound) {
    ASSERT_EQ(standin->setFault("//MapService.php?method=getDtgsForGribParameter&", "404"), 200);
    controller->setIsTemperatureEnabled(true);
    ASSERT_TRUE(framesUntil(
        [&] { return controller->weatherDataState() == WeatherDataState::Missing; }, 30));
    const auto& data = streaming->worldMapDataService();
    // The lists' first answers are in: the minute starts. To each next request, or its end.
    const double outage = clockNow();
    while (clockNow() < outage + 60) {
        advanceClockTo(std::min(nextListRequest().value_or(outage + 60), outage + 60));
        EXPECT_EQ(controller->weatherDataState(), WeatherDataState::Missing);
    }
    framesUntilQuiet();
    EXPECT_EQ(standin->logCount("parameter=t&pressurelevel=2&"), 3) << "at 0, 10 and 30 s";

    ASSERT_EQ(standin->clearFaults(), 200);
    const double ended = clockNow();
    while (data->GetNumTimeIndicesForDataType(HeightLevelDataTypeT) == 0 &&
           clockNow() < ended + 400) {
        const auto next = nextListRequest();
        ASSERT_TRUE(next);
        advanceClockTo(*next);
        framesUntilQuiet();
    }
    EXPECT_LE(clockNow() - ended, 40);
    EXPECT_TRUE(framesUntil([&] { return temperatureLoaded(0); }, 60));
    EXPECT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 10));
}

// The service publishes a new model run while the user moves the slider, and another twenty
// seconds later. The files the lists named are then gone (404), which brings the lists anew, at
// most once in 30 s: the weather of each run comes within a minute of it. Rounds of the lists
// once waited six minutes for the one before, and the second run's weather as long.
TEST_F(StandinGlobe, TheWeatherFollowsTwoNewRunsInARow) {
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }));
    const int last = lastStep();
    ASSERT_GE(last, 7);
    controller->setIsTemperatureEnabled(true);
    const auto& data = streaming->worldMapDataService();
    // The engine asks for the shown step and the next: each step shown here is new to it.
    timeIndex = 1.0f / float(last);
    ASSERT_TRUE(framesUntil([&] { return temperatureLoaded(1); }));
    const double firstStep = data->GetDateAtFloatingTimeIndex(0, HeightLevelDataTypeT);
    const struct {
        int run, step;
    } runs[] = {{1, 3}, {2, 6}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.run);
        if (r.run == 2)
            for (int second = 0; second < 20; ++second) advanceClockTo(clockNow() + 1);
        ASSERT_EQ(standin->control("/_standin/run", {{"hours", "1"}}), 200);
        const double published = clockNow();
        timeIndex = float(r.step) / float(last);
        auto back = [&] {
            return temperatureLoaded(r.step) &&
                   data->GetDateAtFloatingTimeIndex(0, HeightLevelDataTypeT) ==
                       firstStep + 3600 * r.run;
        };
        while (!back() && clockNow() < published + 120) advanceClockTo(clockNow() + 1);
        EXPECT_TRUE(back());
        EXPECT_LE(clockNow() - published, 60);
    }
    EXPECT_GE(standin->logCount(" 404 "), 2);
    EXPECT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 10));
}

// Every time-step list fails (an error page at every try) while the catalogues and the storm
// feed come: from the lists' first failures on, the weather of the shown time is missing, not
// loading, and stays so while the lists are asked again on their own pauses; neither the data
// catalogue nor the storm feed is asked for again with them, and the storms held stay. Once the
// service answers the lists, the weather comes.
TEST_F(StandinGlobe, EveryListFailingIsMissingWeatherUntilOneComes) {
    const std::string lists = "getDtgsForGribParameter";
    ASSERT_EQ(standin->setFault("//MapService.php?method=" + lists + "&", "500"), 200);
    controller->setIsTemperatureEnabled(true);
    // The deadline lies well short of the catalogue walk's minute.
    ASSERT_TRUE(framesUntil(
        [&] { return controller->weatherDataState() == WeatherDataState::Missing; }, 30));
    EXPECT_FALSE(streaming->lastJetStream);  // no field has time steps to make it with
    const auto& data = streaming->worldMapDataService();
    ASSERT_TRUE(framesUntil([&] { return data->tropicalStormData().has_value(); }, 10));
    const uint64_t storms = data->tropicalStormDataRevision();
    // How many lists wait out the pause after their failure, none of them being asked or due;
    // -1 while one is.
    auto waitingLists = [&] {
        const double now = systemSeconds() + clockOffset;
        int waiting = 0;
        for (int type = 0; type < kNumHeightLevelDataTypes; ++type)
            for (const HeightLevel& level : data->heightLevels(type)) {
                const auto next = data->nextListRequestTime(
                    WorldMapDataService::dataTypeParamIDs()[size_t(type)] +
                    std::to_string(level.serverPressure()));
                if (!next) continue;
                if (*next <= now || *next > now + 10) return -1;
                ++waiting;
            }
        return waiting;
    };
    ASSERT_TRUE(framesUntil([&] { return waitingLists() >= 3; }, 10));
    const int failing = waitingLists();
    const int asked = standin->logCount(lists);
    ASSERT_GE(asked, failing);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        clockOffset += 11;  // every list's pause is over
        bool missing = true;
        ASSERT_TRUE(framesUntil(
            [&] {
                missing = missing && controller->weatherDataState() == WeatherDataState::Missing;
                return standin->logCount(lists) >= asked + failing * round &&
                       waitingLists() == failing;
            },
            30));
        EXPECT_TRUE(missing);
    }
    EXPECT_EQ(standin->logCount("getGribParameters"), 1);
    EXPECT_EQ(standin->logCount("/storms/tc.xml"), 1);
    ASSERT_TRUE(data->tropicalStormData());
    EXPECT_EQ(data->tropicalStormDataRevision(), storms);

    ASSERT_EQ(standin->clearFaults(), 200);
    clockOffset += 11;
    ASSERT_TRUE(framesUntil([&] { return controller->isWeatherDataAvailable(); }, 30));
    EXPECT_EQ(controller->weatherDataState(), WeatherDataState::Available);
    EXPECT_EQ(standin->logCount("/storms/tc.xml"), 1);
}

// The service answers a catalogue with an error page, half a catalogue, an answer past the
// feed's size cap or nothing at all, at every try. The globe says what is true for the whole
// outage, across the requests made after each pause. With the map catalogue in (a first start,
// or a returning one whose map catalogue is on the disk) the world shows, its weather is
// missing, not loading, and the network is not blamed. With the map catalogue failing on a
// first start the connection screen is told the service refused it (5), not that it is still
// connecting (1) nor that the network failed (3). Once the service answers again the weather
// comes, the next request being at most the longest pause away.
TEST_F(StandinGlobe, AFailingCatalogueSaysSoUntilItAnswersAndTheWeatherComes) {
    const std::string dataCatalogue = "//MapService.php?method=getGribParameters&";
    const std::string mapCatalogue = "//MapService.php?method=getParameters&";
    const struct Case {
        const char* name;
        std::string prefix;
        const char* fault;
        bool returning;  // the map catalogue is on the disk from an earlier start
        bool worldShown;
        int status;  // the engine's connection status during the outage
    } cases[] = {
        {"data catalogue: error page", dataCatalogue, "500", false, true, 1},
        {"data catalogue: half an answer", dataCatalogue, "malformed", false, true, 1},
        {"data catalogue: huge answer", dataCatalogue, "huge", false, true, 1},
        {"data catalogue: empty answer", dataCatalogue, "empty", false, true, 1},
        {"data catalogue: error page, returning start", dataCatalogue, "500", true, true, 1},
        {"map catalogue: error page", mapCatalogue, "500", false, false, 5},
        {"map catalogue: huge answer", mapCatalogue, "huge", false, false, 5},
    };
    auto data = [&]() -> WorldMapDataService& { return *streaming->worldMapDataService(); };
    // A start without the catalogues in memory; without any cache unless returning.
    auto start = [&](bool keepCaches) {
        controller.reset();
        streaming = nullptr;
        if (!keepCaches) {
            fs::remove_all(caches);
            fs::create_directories(caches);
        }
        MapService::emptyClassWideCaches();
        clockOffset = 0;
        makeController();
        frame();
        ASSERT_TRUE(streaming);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(standin->clearFaults(), 200);
        ASSERT_EQ(standin->setFault(c.prefix, c.fault), 200);
        ASSERT_NO_FATAL_FAILURE(start(false));
        if (c.returning) {
            ASSERT_TRUE(framesUntil(
                [&] { return data().isMapServiceInfoLoaded() && data().hasCatalogueFailed(); }));
            ASSERT_NO_FATAL_FAILURE(start(true));
        }
        const size_t from = standin->log().size();

        ASSERT_TRUE(framesUntil([&] { return data().catalogueFailureCount() > 0; }));
        if (c.worldShown) ASSERT_TRUE(framesUntil([&] { return controller->isWorldVisible(); }));
        // Two more requests after their pauses, failing as well; every frame meanwhile, also
        // while a request is under way, says the same.
        int framesSeen = 0, framesOff = 0;
        for (int request = 0; request < 2; ++request) {
            const int failures = data().catalogueFailureCount();
            EXPECT_LE(data().nextPermissibleServiceConnectionTime() - data().now(),
                      WorldMapDataService::kMaxCatalogueRetrySeconds);
            clockOffset += WorldMapDataService::kMaxCatalogueRetrySeconds;
            ASSERT_TRUE(framesUntil([&] {
                ++framesSeen;
                if (controller->weatherDataState() != WeatherDataState::Missing ||
                    controller->dataServiceConnectionStatus() != c.status ||
                    controller->isWorldVisible() != c.worldShown)
                    ++framesOff;
                return data().catalogueFailureCount() > failures;
            }));
        }
        EXPECT_EQ(framesOff, 0) << "of " << framesSeen << " frames";
        EXPECT_EQ(controller->weatherDataState(), WeatherDataState::Missing);
        EXPECT_EQ(controller->dataServiceConnectionStatus(), c.status);
        EXPECT_FALSE(data().isConnectionLost());
        EXPECT_FALSE(data().hasConnectionIssues());
        EXPECT_EQ(streaming->GetNumTimeIndicesForDataType(3), 0);
        if (c.returning) EXPECT_EQ(standin->logCount(mapCatalogue, from), 0);

        ASSERT_EQ(standin->clearFaults(), 200);
        clockOffset += WorldMapDataService::kMaxCatalogueRetrySeconds;
        // The deadline only guards against a hang.
        ASSERT_TRUE(framesUntil([&] {
            return controller->weatherDataState() == WeatherDataState::Available &&
                   controller->isWeatherDataAvailable();
        }));
        EXPECT_GT(streaming->GetNumTimeIndicesForDataType(3), 0);
        EXPECT_EQ(controller->dataServiceConnectionStatus(), 4);
        EXPECT_TRUE(framesUntil([&] { return controller->isWorldVisible(); }));
    }
}
