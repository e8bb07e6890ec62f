// Feeds arbitrary documents to both readers of the place-search feed: every place they keep
// must be valid and turn into a location dictionary, a result and a failure must exclude each
// other, and the two readers must agree on the cities they find in a well-formed answer.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/CitySearchParser.h"
#include "services/SearchParser.h"

namespace {

template <class Place>
void checkPlaces(const std::vector<Place>& places) {
    for (const Place& place : places) {
        if (!place.checkValidity()) std::abort();
        (void)place.asDict();  // throws for a place without name or coordinates
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);

    services::SearchParser search;
    const auto found = search.parseAnswer(document);
    if (found.has_value() == search.error().has_value()) std::abort();
    if (found) {
        checkPlaces(found->cityNode);
        checkPlaces(found->poiNode);
        (void)found->toDictionary();
    }

    services::CitySearchParser lookup;
    const auto result = lookup.parseData(document);
    checkPlaces(result.searchResult);
    checkPlaces(result.poiResult);
    checkPlaces(lookup.dataarrayWeatherstation());
    (void)result.toDictionary();
    // The client reads names with their namespace prefix stripped; without prefixes both
    // readers see the same city elements.
    if (found && !lookup.error() && document.find(':') == std::string_view::npos &&
        found->cityNode.size() != result.searchResult.size())
        std::abort();
    return 0;
}
