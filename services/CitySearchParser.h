#pragma once
// Reads an answer of the search feed "SearchFeed.php" into search results grouped by kind
// (cities, points of interest, weather stations), each list with its paging record. Used to
// look up a favourite's location id by its country and city numbers ("cid").
//
// parseData() always answers with what it could read. error() tells a caller that must not
// mistake a broken answer for "no such place" whether the data was a search feed at all.
#include <QVariantMap>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/XmlParser.h"
#include "services/CitiesNode.h"
#include "services/SearchResult.h"

namespace services {

// Keys of the result in its dictionary form.
inline constexpr char kSearchResultKey[] = "SearchResult";
inline constexpr char kPOIResultKey[] = "POIResult";
inline constexpr char kSearchInfoKey[] = "SearchInfo";
inline constexpr char kPOIInfoKey[] = "POIInfo";
inline constexpr char kWeatherstationInfoKey[] = "WeatherstationInfo";

struct CitySearchResult {
    std::vector<SearchResult> searchResult;  // the cities, in feed order
    std::vector<SearchResult> poiResult;     // the points of interest, in feed order
    CitiesNode searchInfo;                   // paging of the cities
    CitiesNode poiInfo;                      // paging of the points of interest
    CitiesNode weatherstationInfo;           // the feed pages no weather stations: initial

    // The dictionary form (places as location dictionaries), as it travels in user info.
    QVariantMap toDictionary() const;
};

class CitySearchParser : private platform::XmlParserDelegate {
public:
    CitySearchParser();

    // Parses synchronously on the calling thread. Missing data or data that is not XML gives
    // the lists read so far (empty for nothing).
    CitySearchResult parseData(std::optional<std::string_view> data);

    // Why the last parsed data was no search feed: no data, XML that is not well-formed, or
    // a document without a city list (`cities`). Nothing for a feed, even one without cities.
    const std::optional<platform::Error>& error() const { return error_; }

    const std::vector<SearchResult>& dataarraySearch() const { return dataarraySearch_; }
    const std::vector<SearchResult>& dataarrayPOI() const { return dataarrayPOI_; }
    // Built by the parser, but named by no key of the result.
    const std::vector<SearchResult>& dataarrayWeatherstation() const {
        return dataarrayWeatherstation_;
    }
    const CitiesNode& citiesNode() const { return citiesNode_; }
    const CitiesNode& poiNode() const { return poiNode_; }
    const CitiesNode& weatherstationNode() const { return weatherstationNode_; }

private:
    void didStartElement(const std::string& name,
                         const platform::XmlAttributes& attributes) override;

    std::vector<SearchResult> dataarraySearch_, dataarrayPOI_, dataarrayWeatherstation_;
    CitiesNode citiesNode_, poiNode_, weatherstationNode_;
    bool sawCityList_ = false;
    std::optional<platform::Error> error_;
};

}  // namespace services
