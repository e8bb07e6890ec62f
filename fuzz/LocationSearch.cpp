// Search texts typed by the user: any text gives an answer without touching the SQL, and a
// place stored under a name is found by that name. The local search shows what it finds as
// the place search screen does: ranked, at most its bound, never a place off the globe (places
// are stored at positions that are no number or off the globe too, as earlier builds kept them).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "model/LocationStore.h"
#include "screens/search/PlaceSearchModel.h"
#include "screens/search/SearchRanking.h"

namespace {

struct Position {
    double latitude, longitude;
};

// Where the runs' places are stored, in turn.
constexpr Position kPositions[] = {
    {50.0, 10.0},
    {90.0, 180.0},
    {-90.0, -540.0},
    {95.0, 10.0},
    {-90.5, 10.0},
    {10.0, 541.0},
    {1e20, 10.0},
    {10.0, -1e20},
    {std::numeric_limits<double>::quiet_NaN(), 10.0},
    {10.0, std::numeric_limits<double>::infinity()},
};

model::LocationResult place(int32_t uid, const QString& name, Position at = kPositions[0]) {
    model::LocationResult result;
    result.setUid(uid);
    result.setName(name);
    result.setLatitude(at.latitude);
    result.setLongitude(at.longitude);
    return result;
}

// What the screen shows of a local search, checked; whether `uid` is among it.
bool shownHolds(std::vector<model::LocationResult> found, const QString& text, int32_t runs,
                int32_t uid) {
    const auto here = runs % 2 ? std::optional<model::LocationCoordinate2D>()
                               : model::LocationCoordinate2D{52.5, 13.4};
    const size_t count = found.size();
    const auto shown = screens::rankedSearchResults(std::move(found), text, here,
                                                    screens::PlaceSearchModel::kMaxLocalPlaces);
    if (shown.size() > count || shown.size() > screens::PlaceSearchModel::kMaxLocalPlaces)
        std::abort();
    bool seen = false;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!model::isOnGlobe(shown[i])) std::abort();
        if (i > 0 && screens::ranksBefore(screens::searchRank(shown[i], text, here),
                                          screens::searchRank(shown[i - 1], text, here)))
            std::abort();
        seen = seen || shown[i].uid() == uid;
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A store in memory, made again every 50 runs so that it stays small.
    static std::unique_ptr<model::LocationStore> store;
    static int32_t runs = 0;
    if (!store || runs % 50 == 0) {
        store = std::make_unique<model::LocationStore>(":memory:");
        store->addLocation(place(1, QStringLiteral("New York")));
        store->addLocation(place(2, QStringLiteral("Zürich")));
    }
    ++runs;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)model::LocationStore::searchPattern(text);
    if (const auto found = store->localSearchLocations(text))
        (void)shownHolds(*found, text, runs, 0);
    const int32_t uid = 1000 + runs % 50;
    const Position at = kPositions[size_t(runs) % std::size(kPositions)];
    if (text.size() >= 2 && store->addLocation(place(uid, text, at))) {
        const auto found = store->localSearchLocations(text);
        bool seen = false;
        for (const auto& result : found.value_or(std::vector<model::LocationResult>()))
            seen = seen || result.uid() == uid;
        // Stored with a position that is no number (which the file keeps as none), a place is
        // not read back as a whole; any other is found by its name.
        const bool whole = !std::isnan(at.latitude) && !std::isnan(at.longitude);
        if (seen != whole) std::abort();
        // Fewer than the bound match in a store of at most 52 places: it shows when on the globe.
        if (shownHolds(found.value_or(std::vector<model::LocationResult>()), text, runs, uid) !=
            model::isOnGlobe(at.latitude, at.longitude))
            std::abort();
    }
    return 0;
}
