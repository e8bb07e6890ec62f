#pragma once
// How the values of the webcam directory's JSON answers read: a webcam's id and its degrees,
// each a JSON number or a decimal text.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace streaming::webcamjson {

// An unsigned 64-bit id from a whole number or a decimal text; nothing for anything else.
std::optional<uint64_t> idValue(const nlohmann::json& v);
// A finite number from a number or a decimal text; nothing for anything else.
std::optional<double> numberValue(const nlohmann::json& v);

}  // namespace streaming::webcamjson
