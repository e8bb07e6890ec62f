// Feeds arbitrary documents to the storm feed reader: a read always ends loaded, a failure
// leaves the storms of the read before (none for a new reader), every storm kept has a forecast
// that has not ended, gusts are never below the wind, every place kept (a storm's, its track
// points', its cone's) lies on the globe, what is kept stays within the reader's bounds, and
// sampling any storm at any of its times (and around them) holds and stays on the globe.
// Whatever the reader reads, the weather-data service takes as a storm feed.
#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/storms/HVStormReader.h"
#include "model/LocationResult.h"
#include "platform/XmlDictionary.h"
#include "streaming/WorldMapDataService.h"

namespace {

// A feed of one storm whose forecast never ends.
constexpr std::string_view kKnownFeed =
    "<tc><stormdata name=\"Known\"><fcst_track><fcst_hour hour=\"0\"><lon>10</lon>"
    "<lat>20</lat><validtime>2999-01-01 00:00:00</validtime></fcst_hour></fcst_track>"
    "</stormdata></tc>";

using app::HVStormReader;

// A place as the reader keeps it: latitude within the poles, longitude within a turn and a half
// (tracks moved across the date line lie in (-360, 0]).
bool onGlobe(double longitude, double latitude) {
    return std::isfinite(longitude) && std::isfinite(latitude) && std::abs(latitude) <= 90.0 &&
           std::abs(longitude) <= model::kFarthestLongitude;
}

void checkTrack(const std::vector<app::HVStormSample>& track) {
    if (track.size() > HVStormReader::kMaxTrackSamples) std::abort();
    for (const auto& s : track) {
        if (s.gust_kt() < s.wind_kt()) std::abort();
        if (!onGlobe(s.longitude(), s.latitude())) std::abort();
    }
}

void checkSampling(const app::HVStorm& storm) {
    for (const auto* track : {&storm.obs(), &storm.forecast()}) {
        for (const auto& s : *track) {
            if (!s.validDateTime()) continue;
            for (qint64 offset : {-3600, -1, 0, 1, 1800}) {
                const app::HVStormSample at =
                    storm.stormSampleForDateTime(s.validDateTime()->addSecs(offset));
                if (!onGlobe(at.longitude(), at.latitude())) std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);

    const auto dict = platform::dictionaryForXMLData(document);
    if (dict.ok() && dict->size() != 1) std::abort();

    // Half the inputs omit nothing.
    const QDateTime omit =
        size % 2 ? QDateTime(QDate(2024, 9, 10), QTime(12, 0), QTimeZone::utc()) : QDateTime();
    app::HVStormReader reader;
    const auto status = reader.readStormData(document, omit);
    if (!reader.isLoaded()) std::abort();
    if (!dict.ok() && status.ok()) std::abort();
    if (!status.ok() && !reader.storms().empty()) std::abort();
    if (status.ok() && !streaming::WorldMapDataService::isReadableStormFeed(document)) std::abort();

    // A reader that holds storms keeps them when the document cannot be read.
    app::HVStormReader known;
    if (!known.readStormData(kKnownFeed, omit).ok() || known.storms().size() != 1) std::abort();
    const uint64_t generation = known.generation();
    const auto again = known.readStormData(document, omit);
    if (again.ok() != status.ok() || !known.isLoaded()) std::abort();
    if (!again.ok() && (known.storms().size() != 1 || known.generation() != generation))
        std::abort();
    if (again.ok() && known.storms().size() != reader.storms().size()) std::abort();
    if (reader.storms().size() > HVStormReader::kMaxStorms) std::abort();
    size_t trackSamples = 0, conePoints = 0;
    for (const auto& storm : reader.storms()) {
        if (storm.forecast().empty()) std::abort();
        if (storm.name().size() > HVStormReader::kMaxNameLength) std::abort();
        // The storm's own place is its first forecast point's, as the feed gave it.
        if (!onGlobe(storm.longitude(), storm.latitude()) || std::abs(storm.longitude()) > 180.0)
            std::abort();
        trackSamples += storm.obs().size() + storm.forecast().size();
        if (const auto& cone = storm.cone10()) {
            if (cone->size() > HVStormReader::kMaxConePoints) std::abort();
            conePoints += cone->size();
            for (const app::StormConePoint& p : *cone)
                if (!onGlobe(p.x, p.y)) std::abort();
        }
        bool current = !omit.isValid();
        for (const auto& s : storm.forecast())
            current |= s.validDateTime() && *s.validDateTime() >= omit;
        if (!current) std::abort();
        checkTrack(storm.obs());
        checkTrack(storm.forecast());
        checkSampling(storm);
    }
    if (trackSamples > HVStormReader::kMaxFeedTrackSamples ||
        conePoints > HVStormReader::kMaxFeedConePoints)
        std::abort();
    return 0;
}
