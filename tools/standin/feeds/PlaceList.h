#pragma once
// The sample set's places (search/places.txt.gz, made by tools/makeplaces): the place search
// finds them and the weather feed answers for them. Lines of tab-separated fields: uid, city,
// country, country name, name, inhabitants, latitude, longitude, time zone, and the English
// name where the list's sources give one apart from the local name ("Rome" for "Roma"); "#"
// begins a comment; bad lines are left out.
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/standin/DataSet.h"

namespace standin {

// Every parse of a number in a request or a list: the whole text, nothing else.
template <class Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

inline std::optional<double> finiteNumber(std::string_view text) {
    auto value = wholeNumber<double>(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

struct PlaceList {
    static constexpr char kFile[] = "search/places.txt.gz";

    struct Place {
        int64_t uid = 0;
        int city = 0;
        int country = 0;
        std::string countryName, name, timezone;
        int64_t inhabitants = 0;
        double latitude = 0, longitude = 0;
        QString folded;  // the name without case and marks, for the search
        QString foldedEnglish;  // the same of the English name; empty without one
    };
    std::vector<Place> places;
    std::vector<size_t> byInhabitants;  // indices, most inhabitants first
    std::unordered_map<int64_t, size_t> byUid;
    std::map<std::pair<int, int>, size_t> byCountryAndCity;

    // Without case and marks.
    static QString fold(const QString& text);
    static std::shared_ptr<PlaceList> read(const std::string& text);
    // The set's list; nothing when it has none.
    static std::shared_ptr<const PlaceList> load(const DataSet& data);

    const Place* find(int64_t uid) const {
        const auto it = byUid.find(uid);
        return it == byUid.end() ? nullptr : &places[it->second];
    }
};

}  // namespace standin
