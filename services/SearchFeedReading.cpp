/*
 * Translates the attributes of a feed element into a place and decides here how the two readers
 * differ. The steps are separate and rely on the caller for their order. placeKind() compares
 * whole names, so a namespace prefix has to be stripped with localName() first. readPlace() stores
 * whatever position it reads, and hasPositionOnGlobe() is the test that tells a real one from a
 * missing one.
 */
#include "services/SearchFeedReading.h"

#include <QString>
#include <cmath>

namespace services::searchfeed {

std::optional<PlaceKind> placeKind(std::string_view elementName, Reader reader) {
    if (elementName == "city") return PlaceKind::City;
    if (elementName == "poi") return PlaceKind::Poi;
    if (elementName == "weatherstation" && reader == Reader::CityLookup)
        return PlaceKind::Weatherstation;
    return std::nullopt;
}

std::optional<std::string> attribute(const platform::XmlAttributes& attributes, const char* name) {
    auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    return it->second;
}

int32_t leadingInteger(const std::string& text) {
    return model::dictionaryIntValue(QString::fromUtf8(text)).value_or(0);
}

float leadingFloat(const std::string& text) {
    return float(model::dictionaryDoubleValue(QString::fromUtf8(text)).value_or(0.0));
}

std::optional<float> coordinateValue(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto number = model::leadingDecimalNumber(QString::fromUtf8(*text));
    if (!number) return std::nullopt;
    const float value = float(*number);
    // A number beyond about 3.4e38 becomes infinite in single precision and counts as no
    // coordinate.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool hasPositionOnGlobe(const platform::XmlAttributes& attributes) {
    const auto latitude = coordinateValue(attribute(attributes, "latitude"));
    const auto longitude = coordinateValue(attribute(attributes, "longitude"));
    return latitude && longitude && model::isOnGlobe(*latitude, *longitude);
}

std::string_view localName(std::string_view qualifiedName) {
    const auto colon = qualifiedName.rfind(':');
    // The last colon counts: in "s:city" it is at 1, and the rest from 2 is "city". The result
    // points into the argument's characters and must not outlive them.
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

void readPlace(model::LocationResult& place, PlaceKind kind, Reader reader,
               const platform::XmlAttributes& attributes) {
    auto text = [&](const char* name) -> std::optional<QString> {
        if (auto value = attribute(attributes, name)) return QString::fromUtf8(*value);
        return std::nullopt;
    };
    // Numbers read as the platform reads them from absent text: 0.
    auto integer = [&](const char* name) {
        return leadingInteger(attribute(attributes, name).value_or(std::string()));
    };
    auto coordinate = [&](const char* name) {
        // The value is rounded to single precision before it is widened: "47.1" is stored as about
        // 47.0999985. Absent text gives 0, so an element without coordinates puts the place at 0,
        // 0.
        return double(leadingFloat(attribute(attributes, name).value_or(std::string())));
    };

    place.setUid(integer("id"));
    place.setLatitude(coordinate("latitude"));
    place.setLongitude(coordinate("longitude"));
    place.setName(text("name"));
    place.setCountryName(text("country-name"));
    place.setTimezone(text("timezone"));
    // For a weather station the attribute is not read, and the place keeps the country it had.
    if (kind != PlaceKind::Weatherstation) place.setCountry(integer("country"));

    auto provinceName = text("province-name");
    // Only a city may have no province name; the other places get the empty text.
    if (!provinceName && kind != PlaceKind::City) provinceName = QStringLiteral("");
    place.setProvinceName(provinceName);

    switch (kind) {
        case PlaceKind::City:
            place.setCity(integer("city"));
            place.setLocationType(0);
            break;
        case PlaceKind::Poi:
            // A `poi` with the id 77 gets uid 77 and city 77 here; for the city lookup its city
            // number is left as it was.
            if (reader == Reader::SearchClient) place.setCity(integer("id"));
            place.setLocationType(1);
            break;
        case PlaceKind::Weatherstation:
            place.setLocationType(2);
            break;
    }
    if (reader == Reader::SearchClient) {
        place.setProvinceID(integer("provinceId"));
        if (kind == PlaceKind::City) place.setInhabitants(integer("inhabitants"));
    }
}

}  // namespace services::searchfeed
