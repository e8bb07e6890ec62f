// Feeds arbitrary documents to the weather feed parser over a store of its own: a feed is
// stored whole or not at all, the records it writes are the rows it adds or changes and no
// more than its bounds, every hour it writes has a time and a sunshine value and is a record
// of its own, and the value and time rules keep to their ranges whatever text they get.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"

namespace {

int64_t rows(sqlite3* db) {
    platform::SqliteStatement count(
        db,
        "SELECT (SELECT count(*) FROM ws_obs) + (SELECT count(*) FROM ws_day) + "
        "(SELECT count(*) FROM ws_hour) + (SELECT count(*) FROM ws_range)");
    if (count.step() != SQLITE_ROW) std::abort();
    return *count.int64Column(0);
}

void checkRules(std::string_view text) {
    const double value = services::WeatherServiceParser::weatherNumberFromString(text);
    if (value != -9999 && !(std::abs(value) <= FLT_MAX)) std::abort();
    if (const auto time = services::WeatherServiceParser::safeParseFullTimestamp(text)) {
        if (!time->isValid() || std::abs(time->toSecsSinceEpoch()) > 100'000'000'000LL)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A store in memory, made again every 200 runs so that it stays small.
    static std::unique_ptr<services::WeatherStore> store;
    static int runs = 0;
    if (!store || runs++ % 200 == 0) {
        store = services::WeatherStore::open(":memory:");
        if (!store) std::abort();
    }
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    checkRules(document);

    model::LocationResult place;
    place.setUid(7);
    place.setName(QStringLiteral("Berlin"));
    place.setLatitude(52.52);
    place.setLongitude(13.41);
    place.setTimezone(QStringLiteral("Europe/Berlin"));
    const QDateTime now(QDate(2013, 5, 1), QTime(12, 0), Qt::UTC);
    services::WeatherServiceParser parser([&] { return now; });

    auto& writer = store->writerContext();
    std::lock_guard lock(writer.mutex());
    const int64_t before = rows(writer.connection());
    bool stored = true;
    try {
        parser.getWeatherForSearchResultWithDataInContextAutosave(place, document, writer, true);
    } catch (const services::ParseError& e) {
        stored = false;
        if (!e.error()) std::abort();
    }
    const int64_t after = rows(writer.connection());
    if (writer.hasChanges()) std::abort();
    if (!stored && after != before) std::abort();
    if (stored && (after < before || after - before > parser.recordCount())) std::abort();
    using Parser = services::WeatherServiceParser;
    if (parser.recordCount() > Parser::kMaxFeedObservations + Parser::kMaxFeedDays +
                                   Parser::kMaxFeedHours + Parser::kMaxFeedIntervals)
        std::abort();
    if (parser.currentHours().size() > size_t(Parser::kMaxFeedHours)) std::abort();
    std::set<const void*> written;
    for (const auto& hour : parser.currentHours()) {
        if (!hour->date.isValid() || !hour->insertDtg.isValid() || !hour->sun) std::abort();
        if (!written.insert(hour.get()).second) std::abort();  // a stored hour reused twice
    }
    return 0;
}
