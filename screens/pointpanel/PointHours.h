#pragma once
// The point weather panel's values from a location's stored forecast hours at the date the
// globe shows: the hour nearest to that date, and between it and its neighbour the values
// interpolated in time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace screens {

// What the panel reads of a forecast hour. Dates are seconds since 1970; -9999 marks a
// missing value.
struct HourValues {
    double date = 0;
    double tt = -9999, ff = -9999, dd = -9999;
    std::uint32_t symbol = 0;
};

// What the panel shows: temperature, wind speed and direction (-9999 when missing) and the
// symbol code (0 for none).
struct PointValues {
    double tt = -9999, ff = -9999, dd = -9999;
    std::uint32_t symbol = 0;
    bool operator==(const PointValues&) const = default;
};

// The hour nearest to a date and, where there is one, the pair of hours around it.
struct HourChoice {
    std::optional<std::size_t> nearest;
    std::optional<std::size_t> earlier, later;  // both or neither
};

// The nearest hour is the first of the smallest whole-second distances. One before `date`
// pairs with the hour after it (none after the last); one at or after `date` pairs with the
// hour before it, from the third hour on (the first two stand alone).
HourChoice chooseHours(std::span<const HourValues> hours, double date);

// The values at `date`: with a pair, temperature and wind speed interpolated between the two
// hours (missing when either hour misses it), the direction too unless the two directions
// lie more than 179 degrees apart (then the earlier one's), and the earlier hour's symbol;
// without a pair, the nearest hour's values; without hours, nothing.
PointValues valuesFromHours(std::span<const HourValues> hours, double date);

}  // namespace screens
