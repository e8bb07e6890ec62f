#pragma once
// Reading the places of the search feed "SearchFeed.php": the `city`, `poi` and
// `weatherstation` elements, whose attributes the search client and the city lookup read a
// little differently. Shared by the two parsers; not for use elsewhere.
#include <QVariantList>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/LocationResult.h"
#include "platform/XmlParser.h"

namespace services::searchfeed {

enum class PlaceKind { City, Poi, Weatherstation };

// The search client reads "provinceId" and "inhabitants" and gives a point of interest its id
// as city number; the city lookup reads neither and also knows weather stations.
enum class Reader { SearchClient, CityLookup };

// The kind of place an element of that name describes for the reader, or nothing.
std::optional<PlaceKind> placeKind(std::string_view elementName, Reader reader);

std::optional<std::string> attribute(const platform::XmlAttributes& attributes, const char* name);
// The leading integer of the text (blanks, a sign, digits; 0 without any), saturated at the
// 32-bit limits.
int32_t leadingInteger(const std::string& text);
// The leading decimal number of the text in single precision; 0 without one.
float leadingFloat(const std::string& text);

// A coordinate's text as the search client takes it: its leading decimal number in single
// precision; nothing for a text without one ("NaN", "abc", none at all) or a number too large
// for single precision.
std::optional<float> coordinateValue(const std::optional<std::string>& text);
// Whether the element names a place on the globe: its latitude and longitude are numbers
// (coordinateValue) within model::isOnGlobe.
bool hasPositionOnGlobe(const platform::XmlAttributes& attributes);

// Fills `place` from the element's attributes as `reader` does.
void readPlace(model::LocationResult& place, PlaceKind kind, Reader reader,
               const platform::XmlAttributes& attributes);

// The places in their dictionary form, for user info (only valid places reach the lists).
template <class Place>
QVariantList locationDictionaries(const std::vector<Place>& places) {
    QVariantList list;
    list.reserve(qsizetype(places.size()));
    for (const Place& place : places) list.append(place.asDict());
    return list;
}

// The element's name without its namespace prefix ("s:city" gives "city").
std::string_view localName(std::string_view qualifiedName);

}  // namespace services::searchfeed
