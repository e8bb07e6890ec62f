/*
 * Collects the places of a search answer in one pass over its XML, as the delegate of the XML
 * parser. parseData() clears the state, runs the parser, which calls didStartElement() for the
 * opening tags, and then copies the lists and paging records into the result. The members keep the
 * same data for the accessors until the next parse, so two threads must not use one instance at
 * once.
 */
#include "services/CitySearchParser.h"

#include "services/GeoService.h"
#include "services/SearchFeedReading.h"

namespace services {

using searchfeed::PlaceKind;
using searchfeed::Reader;

QVariantMap CitySearchResult::toDictionary() const {
    return {{kSearchResultKey, searchfeed::locationDictionaries(searchResult)},
            {kPOIResultKey, searchfeed::locationDictionaries(poiResult)},
            {kSearchInfoKey, searchInfo.toDictionary()},
            {kPOIInfoKey, poiInfo.toDictionary()},
            {kWeatherstationInfoKey, weatherstationInfo.toDictionary()}};
}

CitySearchParser::CitySearchParser() {
    dataarraySearch_.reserve(5);
    dataarrayPOI_.reserve(5);
    dataarrayWeatherstation_.reserve(5);
}

CitySearchResult CitySearchParser::parseData(std::optional<std::string_view> data) {
    dataarraySearch_.clear();
    dataarrayPOI_.clear();
    dataarrayWeatherstation_.clear();
    // The records are reset because readOffsets() keeps an offset whose attribute is absent, which
    // would otherwise carry over a value from the previous answer.
    citiesNode_ = poiNode_ = weatherstationNode_ = CitiesNode();
    sawCityList_ = false;
    error_.reset();

    if (!data) {
        error_ = platform::Error{kGeoServiceSearchFailed, kGeoServiceSearchFailedCode,
                                 "no data to read"};
    } else {
        platform::XmlParser parser(*this);
        if (!parser.parse(*data)) {
            error_ = parser.parserError();
        } else if (!sawCityList_) {
            // Well-formed XML of another kind ends here. An empty `cities` element does not, since
            // its start tag alone sets the flag.
            error_ = platform::Error{kGeoServiceSearchFailed, kGeoServiceSearchFailedCode,
                                     "the answer holds no city list"};
        }
    }
    return CitySearchResult{dataarraySearch_, dataarrayPOI_, citiesNode_, poiNode_,
                            weatherstationNode_};
}

void CitySearchParser::didStartElement(const std::string& name,
                                       const platform::XmlAttributes& attributes) {
    if (name == "cities") {
        sawCityList_ = true;
        citiesNode_.readOffsets(attributes);
        return;
    }
    if (name == "pois") {
        poiNode_.readOffsets(attributes);
        return;
    }
    const auto kind = searchfeed::placeKind(name, Reader::CityLookup);
    if (!kind) return;
    SearchResult place;
    searchfeed::readPlace(place, *kind, Reader::CityLookup, attributes);
    // The check comes before the switch, because each case moves the place into its list.
    if (!place.checkValidity()) return;
    switch (*kind) {
        case PlaceKind::City:
            dataarraySearch_.push_back(std::move(place));
            break;
        case PlaceKind::Poi:
            dataarrayPOI_.push_back(std::move(place));
            break;
        case PlaceKind::Weatherstation:
            dataarrayWeatherstation_.push_back(std::move(place));
            break;
    }
}

}  // namespace services
