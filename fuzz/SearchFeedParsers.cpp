// Feeds arbitrary documents to both readers of the place-search feed: every place they keep
// must be valid and turn into a location dictionary, a result and a failure must exclude each
// other, and in a well-formed answer the search client's cities are the city lookup's, less
// those whose position is no number or off the globe, and at most the count it asks for.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/LocationResult.h"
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
        for (const auto* places : {&found->cityNode, &found->poiNode}) {
            if (places->size() > services::SearchParser::kMaxPlaces) std::abort();
            for (const auto& place : *places)
                if (!model::isOnGlobe(place)) std::abort();
        }
        (void)found->toDictionary();
    }

    services::CitySearchParser lookup;
    const auto result = lookup.parseData(document);
    checkPlaces(result.searchResult);
    checkPlaces(result.poiResult);
    checkPlaces(lookup.dataarrayWeatherstation());
    (void)result.toDictionary();
    // The client reads names with their namespace prefix stripped; without prefixes both
    // readers see the same city elements, of which the client keeps some, in the same order.
    if (found && !lookup.error() && document.find(':') == std::string_view::npos) {
        size_t next = 0;
        for (const auto& city : found->cityNode) {
            while (next < result.searchResult.size() &&
                   result.searchResult[next].uid() != city.uid())
                ++next;
            if (next == result.searchResult.size()) std::abort();
            ++next;
        }
        // Nor more than the lookup read on the globe: the client also leaves out a position
        // whose text is no number, which the lookup reads as 0.
        size_t onGlobe = 0;
        for (const auto& city : result.searchResult) onGlobe += model::isOnGlobe(city) ? 1 : 0;
        if (found->cityNode.size() > onGlobe) std::abort();
    }
    return 0;
}
