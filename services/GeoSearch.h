#pragma once
// The result of a place search and the protocol of the feed reader that produces it.
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "model/LocationResult.h"
#include "platform/Error.h"
#include "services/CitiesNode.h"

namespace services {

// Keys of the result in its dictionary form, read by the screens that show it.
inline constexpr char kCityNodeKey[] = "CityNode";
inline constexpr char kPOINodeKey[] = "POINode";
// The city paging record ("SearchInfo", as in the city lookup's result).
inline constexpr char kGeoSearchInfoKey[] = "SearchInfo";
inline constexpr char kSearchMethodKey[] = "SearchMethod";

// The values of "SearchMethod": by name, by position, by location id.
inline constexpr char kLocationSearch[] = "LocationSearch";
inline constexpr char kLBSSearch[] = "LBSSearch";
inline constexpr char kLocationLookup[] = "LocationLookup";

struct GeoSearchResult {
    std::vector<model::LocationResult> cityNode;  // valid cities, in feed order
    std::vector<model::LocationResult> poiNode;   // valid points of interest, in feed order
    CitiesNode searchInfo;                        // paging of the cities
    std::optional<std::string> searchMethod;      // set by the service, not by the reader

    // {"CityNode", "POINode" (location dictionaries), "SearchInfo", "SearchMethod"}.
    QVariantMap toDictionary() const;
};

// What the feed reader reports to the service that runs it.
class GeoSearchDelegate {
public:
    virtual ~GeoSearchDelegate() = default;
    virtual void searchFailedWithError(const std::optional<platform::Error>& error) = 0;
    virtual void searchReceived(const GeoSearchResult& result) {}
};

}  // namespace services
