#include "app/storms/HVStorm.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace app {

namespace {

using Track = std::vector<HVStormSample>;

bool isTimed(const HVStormSample& s) { return s.validDateTime().has_value(); }
qint64 msecs(const HVStormSample& s) { return s.validDateTime()->toMSecsSinceEpoch(); }

int countTimed(const Track& track) {
    int n = 0;
    for (const auto& s : track) n += isTimed(s);
    return n;
}

const HVStormSample* firstTimed(const Track& track) {
    for (const auto& s : track)
        if (isTimed(s)) return &s;
    return nullptr;
}

const HVStormSample* lastTimed(const Track& track) {
    for (auto it = track.rbegin(); it != track.rend(); ++it)
        if (isTimed(*it)) return &*it;
    return nullptr;
}

// The timed sample after, or before, `s` in its track.
const HVStormSample* nextTimed(const Track& track, const HVStormSample* s) {
    for (const HVStormSample* p = s + 1; p != track.data() + track.size(); ++p)
        if (isTimed(*p)) return p;
    return nullptr;
}

const HVStormSample* previousTimed(const Track& track, const HVStormSample* s) {
    for (const HVStormSample* p = s; p != track.data();)
        if (isTimed(*--p)) return p;
    return nullptr;
}

double lerp(double a, double b, double f) { return a + f * (b - a); }

}  // namespace

int32_t roundToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return int32_t(r);
}

HVStormSample HVStorm::stormSampleForDateTime(const QDateTime& dateTime) const {
    const qint64 t = dateTime.toMSecsSinceEpoch();
    const int observedCount = countTimed(obs_);
    const int forecastCount = countTimed(forecast_);
    if (observedCount == 0 && forecastCount == 0) return {};
    if (observedCount == 1 && forecastCount == 0) return *firstTimed(obs_);
    if (observedCount == 0 && forecastCount == 1) return *firstTimed(forecast_);

    // The last observation at or before t; before the whole observed track, its start.
    const HVStormSample* observed = nullptr;
    for (auto it = obs_.rbegin(); it != obs_.rend() && !observed; ++it)
        if (isTimed(*it) && msecs(*it) <= t) observed = &*it;
    if (!observed && observedCount > 0) return *firstTimed(obs_);

    // The first forecast at or after t; after the whole forecast track, its end.
    const HVStormSample* next = nullptr;
    for (auto it = forecast_.begin(); it != forecast_.end() && !next; ++it)
        if (isTimed(*it) && msecs(*it) >= t) next = &*it;
    if (!next && forecastCount > 0) return *lastTimed(forecast_);

    const HVStormSample* firstForecast = firstTimed(forecast_);
    if (observedCount == 0 && next == firstForecast) return *next;

    const HVStormSample* earlier =
        next && next != firstForecast ? previousTimed(forecast_, next) : observed;
    const HVStormSample* nextObserved = observed ? nextTimed(obs_, observed) : nullptr;
    const HVStormSample* later = nextObserved ? nextObserved : next;
    assert(earlier);
    // After the last observation of a storm without forecast: where it was last seen.
    if (!later) return *earlier;
    const qint64 span = msecs(*later) - msecs(*earlier);
    // The last observation and the first forecast often share their time: at that moment
    // the storm is the later of the two.
    if (span == 0) return *later;

    const double f = double(t - msecs(*earlier)) / double(span);
    HVStormSample s;
    s.setLongitude(lerp(earlier->longitude(), later->longitude(), f));
    s.setLatitude(lerp(earlier->latitude(), later->latitude(), f));
    s.setWind_kt(lerp(earlier->wind_kt(), later->wind_kt(), f));
    s.setGust_kt(lerp(earlier->gust_kt(), later->gust_kt(), f));
    s.setSpeed_kt(lerp(earlier->speed_kt(), later->speed_kt(), f));
    s.setHour(roundToInt32(lerp(earlier->hour(), later->hour(), f)));
    s.setCategory(roundToInt32(lerp(earlier->category(), later->category(), f)));
    s.setStage(f < 0.5 ? earlier->stage() : later->stage());
    s.setValidDateTime(dateTime);
    return s;
}

}  // namespace app
