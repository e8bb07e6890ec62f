/*
 * Downloads an answer of the place search and turns its XML into two lists of places and two sets
 * of offsets. The body goes through the XML parser, which calls back for each opening tag; those
 * callbacks fill the member lists and nodes, and these are then copied into the result that the
 * delegate and the caller get. Because the members carry the state of a parse and have no lock, an
 * instance can read several answers in turn but not two at once.
 */
#include "services/SearchParser.h"

#include "services/SearchFeedReading.h"
#include "services/ServiceRequest.h"

namespace services {

using searchfeed::PlaceKind;
using searchfeed::Reader;

QVariantMap GeoSearchResult::toDictionary() const {
    QVariantMap dict{{kCityNodeKey, searchfeed::locationDictionaries(cityNode)},
                     {kPOINodeKey, searchfeed::locationDictionaries(poiNode)},
                     {kGeoSearchInfoKey, searchInfo.toDictionary()}};
    // Without a method the key is absent rather than present with an empty value. Results from
    // parseAnswer() take this path, since it passes nullopt.
    if (searchMethod) dict.insert(kSearchMethodKey, QString::fromStdString(*searchMethod));
    return dict;
}

SearchParser::SearchParser() = default;

std::optional<GeoSearchResult> SearchParser::searchForLocationOffset(int64_t /*offset*/,
                                                                     const std::string& url) {
    // Only the error is cleared here. The lists are emptied in parseAnswer(), so after a failed
    // download the accessors still give the places of the previous answer.
    error_.reset();
    platform::HttpResult answer = serviceGet(ServiceFeed::SearchFeed, url, kTimeoutSeconds);
    if (!answer.ok()) {
        error_ = answer.error;
        return std::nullopt;
    }
    // An error page is no answer, even when it happens to be XML.
    const long status = answer.response.status;
    // Every 2xx status goes on to the parser; 304 or 404 ends here with an error.
    if (status < 200 || status > 299) {
        error_ =
            platform::Error{platform::kURLErrorDomain, platform::URLErrorBadServerResponse,
                            "the search service answered with status " + std::to_string(status)};
        return std::nullopt;
    }
    return parseAnswer(answer.response.body);
}

std::optional<GeoSearchResult> SearchParser::parseAnswer(std::string_view data) {
    dataarraySearch_.clear();
    dataarrayPOI_.clear();
    citiesNode_ = poiNode_ = CitiesNode();
    error_.reset();

    platform::XmlParser parser(*this);
    // Callbacks run during this call, so a body that breaks off halfway leaves the places read so
    // far in the lists, but neither the delegate nor the caller is given them.
    if (!parser.parse(data)) {
        // Kept for the caller, who reports the failed request once.
        error_ = parser.parserError();
        return std::nullopt;
    }
    GeoSearchResult result{dataarraySearch_, dataarrayPOI_, citiesNode_, std::nullopt};
    // The delegate is called on this thread before the method returns, and skipped if it no longer
    // exists.
    if (auto delegate = searchDelegate_.lock()) delegate->searchReceived(result);
    return result;
}

void SearchParser::didStartElement(const std::string& qualifiedName,
                                   const platform::XmlAttributes& attributes) {
    const std::string_view name = searchfeed::localName(qualifiedName);
    if (name == "cities") {
        citiesNode_.readOffsets(attributes);
        return;
    }
    if (name == "pois") {
        poiNode_.readOffsets(attributes);
        return;
    }
    const auto kind = searchfeed::placeKind(name, Reader::SearchClient);
    if (!kind) return;
    auto& places = *kind == PlaceKind::City ? dataarraySearch_ : dataarrayPOI_;
    // Each kind has its own count: with 20 cities kept, a 21st is dropped while points of interest
    // are still taken.
    if (places.size() >= kMaxPlaces) return;
    // A position that is no number would read as 0, one off the globe as the pole.
    if (!searchfeed::hasPositionOnGlobe(attributes)) return;
    model::LocationResult place;
    searchfeed::readPlace(place, *kind, Reader::SearchClient, attributes);
    if (!place.checkValidity()) return;
    places.push_back(std::move(place));
}

}  // namespace services
