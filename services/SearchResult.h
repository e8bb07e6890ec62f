#pragma once
// A place found by the place search, in the form the globe's map annotations take: a location
// record whose coordinate is its latitude and longitude.
#include "model/LocationResult.h"

namespace services {

class SearchResult : public model::LocationResult {
public:
    using LocationResult::LocationResult;
    SearchResult() = default;
};

}  // namespace services
