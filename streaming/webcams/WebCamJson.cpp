/*
 * Reads a JSON value by testing its type before each get, so a value of the wrong type comes back
 * as nothing instead of throwing. The directory reader drops a webcam whose id or either degree
 * reads as nothing.
 */
#include "streaming/webcams/WebCamJson.h"

#include <charconv>
#include <cmath>
#include <string>

namespace streaming::webcamjson {

using nlohmann::json;

std::optional<uint64_t> idValue(const json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < 0) return std::nullopt;
        return uint64_t(i);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The negated test also refuses NaN. The bound is 2^64, as converting a double outside the
        // range is undefined: 12.0 gives 12, 12.5 nothing.
        if (!(d >= 0.0 && d < 18446744073709551616.0) || d != std::floor(d)) return std::nullopt;
        return uint64_t(d);
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        uint64_t id = 0;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), id);
        // Parsing stops at the first unusable character, so "12a" is refused here.
        if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return id;
    }
    return std::nullopt;
}

std::optional<double> numberValue(const json& v) {
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // from_chars accepts "inf" and "nan" as text.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace streaming::webcamjson
