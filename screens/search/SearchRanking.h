#pragma once
// The order of the places a local search finds: a place whose name is exactly the typed text,
// a large population or a short distance from the user lifts it above the rest (its score
// passes 10); places that score 10 or less on both sides, and places of equal score, go by
// name.
//
// Score = 500 for an exact (case-sensitive) name, plus inhabitants x 0.0001, plus, when the
// user's position is known, 10000 / distance in km (a place at the user's position scores
// infinity); each step is summed in double precision and kept in single precision.
#include <QString>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "model/LocationResult.h"

namespace screens {

struct SearchRank {
    float score = 0;
    QString name;
};

SearchRank searchRank(const model::LocationResult& place, const QString& searchText,
                      const std::optional<model::LocationCoordinate2D>& here);

// Whether `a` comes before `b`. A strict weak order, so that std::sort may use it: equal
// scores (two infinite ones too) fall back to the names.
bool ranksBefore(const SearchRank& a, const SearchRank& b);

// The first `maxCount` of the places in ranked order; each place is scored once. A place whose
// position is off the globe (as a store filled by earlier builds may hold) is left out.
std::vector<model::LocationResult> rankedSearchResults(
    std::vector<model::LocationResult> places, const QString& searchText,
    const std::optional<model::LocationCoordinate2D>& here,
    size_t maxCount = std::numeric_limits<size_t>::max());

}  // namespace screens
