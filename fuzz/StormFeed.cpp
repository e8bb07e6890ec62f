// Feeds arbitrary documents to the storm feed reader: a read always ends loaded, a failure
// leaves the storms of the read before (none for a new reader), every storm kept has a forecast
// that has not ended, gusts are never below the wind, and sampling any storm at any of its
// times (and around them) holds. Whatever the reader reads, the weather-data service takes as
// a storm feed.
#include <QDateTime>
#include <QTimeZone>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/storms/HVStormReader.h"
#include "platform/XmlDictionary.h"
#include "streaming/WorldMapDataService.h"

namespace {

// A feed of one storm whose forecast never ends.
constexpr std::string_view kKnownFeed =
    "<tc><stormdata name=\"Known\"><fcst_track><fcst_hour hour=\"0\"><lon>10</lon>"
    "<lat>20</lat><validtime>2999-01-01 00:00:00</validtime></fcst_hour></fcst_track>"
    "</stormdata></tc>";

void checkTrack(const std::vector<app::HVStormSample>& track) {
    for (const auto& s : track)
        if (s.gust_kt() < s.wind_kt()) std::abort();
}

void checkSampling(const app::HVStorm& storm) {
    for (const auto* track : {&storm.obs(), &storm.forecast()}) {
        for (const auto& s : *track) {
            if (!s.validDateTime()) continue;
            for (qint64 offset : {-3600, -1, 0, 1, 1800})
                (void)storm.stormSampleForDateTime(s.validDateTime()->addSecs(offset));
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
    for (const auto& storm : reader.storms()) {
        if (storm.forecast().empty()) std::abort();
        bool current = !omit.isValid();
        for (const auto& s : storm.forecast())
            current |= s.validDateTime() && *s.validDateTime() >= omit;
        if (!current) std::abort();
        checkTrack(storm.obs());
        checkTrack(storm.forecast());
        checkSampling(storm);
    }
    return 0;
}
