/*
 * Turns a set of found places into an ordered, possibly shortened list. Places off the globe are
 * dropped, each remaining one is scored once, and a list of indices is sorted by those scores so
 * that the places move only at the end. The scores, places and indices stay linked by position
 * from scoring onwards.
 */
#include "screens/search/SearchRanking.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace screens {
namespace {

constexpr double kExactNameScore = 500;
constexpr double kScorePerInhabitant = 0.0001;
constexpr double kDistanceScale = 10000;
// Reached exactly by 100,000 inhabitants or by 1,000 km alone; a place must pass it to be lifted.
constexpr float kLiftingScore = 10;

}  // namespace

SearchRank searchRank(const model::LocationResult& place, const QString& searchText,
                      const std::optional<model::LocationCoordinate2D>& here) {
    SearchRank rank;
    rank.name = place.name().value_or(QString());
    // A place without a name gets no bonus, even for an empty search text.
    const double exact = place.name() && *place.name() == searchText ? kExactNameScore : 0.0;
    const float inhabitants = float(place.inhabitants().value_or(0));
    rank.score = float(exact + double(inhabitants) * kScorePerInhabitant);
    if (here) rank.score = float(double(rank.score) + kDistanceScale / place.distance(here));
    // Distances are never negative or NaN; should one be, the place goes by name.
    if (std::isnan(rank.score)) rank.score = 0;
    return rank;
}

bool ranksBefore(const SearchRank& a, const SearchRank& b) {
    // One score above 10 is enough for scores to decide: 12 beats 9, while 9 and 4 go by name.
    if ((a.score > kLiftingScore || b.score > kLiftingScore) && a.score != b.score)
        return a.score > b.score;
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
}

std::vector<model::LocationResult> rankedSearchResults(
    std::vector<model::LocationResult> places, const QString& searchText,
    const std::optional<model::LocationCoordinate2D>& here, size_t maxCount) {
    // Must run before scoring, since ranks[i] has to describe places[i].
    std::erase_if(places,
                  [](const model::LocationResult& place) { return !model::isOnGlobe(place); });
    std::vector<SearchRank> ranks;
    ranks.reserve(places.size());
    for (const auto& place : places) ranks.push_back(searchRank(place, searchText, here));
    std::vector<size_t> order(places.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // The default maxCount is far larger than the list, so it is capped to keep the iterator in
    // range.
    const auto end = order.begin() + ptrdiff_t(std::min(maxCount, order.size()));
    std::partial_sort(order.begin(), end, order.end(),
                      [&](size_t a, size_t b) { return ranksBefore(ranks[a], ranks[b]); });
    std::vector<model::LocationResult> sorted;
    sorted.reserve(size_t(end - order.begin()));
    // Each index occurs once in the order, so no place is moved from twice.
    for (auto i = order.begin(); i != end; ++i) sorted.push_back(std::move(places[*i]));
    return sorted;
}

}  // namespace screens
