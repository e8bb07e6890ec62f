#include "streaming/HeightLevel.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace streaming {
namespace {

constexpr double kSeaLevelPressure = 1013.25;
constexpr double kLapseFactor = 2.25577e-5;
constexpr double kExponent = 5.25588;
constexpr double kInverseExponent = 0.1902630958088845;  // 1 / 5.25588
constexpr double kTopOfFormula = 44330.0;
constexpr double kHeightAtZeroPressure = 44330.7607;
constexpr int32_t kHighestHeightLevel = 10;      // metres above ground
constexpr int32_t kHighestPressureLevel = 1100;  // hPa, above any pressure at sea level

// The leading integer of a text, as the catalogue's level strings are read: optional white
// space and sign, then digits; 0 when there are none. Saturates instead of overflowing.
int32_t leadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            value = std::numeric_limits<int32_t>::max() + int64_t(negative);
            break;
        }
    }
    return int32_t(negative ? -value : value);
}

}  // namespace

HeightLevel::HeightLevel(const std::string& serverLevel)
    : serverPressureStr_(serverLevel), serverPressure_(leadingInteger(serverLevel)) {
    // Outside these bounds the conversions leave the range of the integers they fill.
    isValid_ = serverPressure_ >= 0 && serverPressure_ <= kHighestPressureLevel;
    if (!isValid_) return;
    pressure_ = serverPressure_;
    // Small values are heights above ground in metres, not pressures.
    if (pressure_ <= kHighestHeightLevel) pressure_ = int32_t(HeightToAtmPressureInhPa(pressure_));
    altitude_ = int32_t(AtmPressureToHeightInM(pressure_));
}

std::optional<int32_t> HeightLevel::levelValueOfText(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    const std::string number = text.substr(begin, end - begin);
    if (number.empty() || number.size() > 32) return std::nullopt;
    // Digits, optionally a fraction of zeros: "850", "0850", "850.0".
    size_t i = 0;
    while (i < number.size() && std::isdigit(static_cast<unsigned char>(number[i]))) ++i;
    if (i == 0) return std::nullopt;
    if (i < number.size()) {
        if (number[i] != '.') return std::nullopt;
        for (size_t j = i + 1; j < number.size(); ++j)
            if (number[j] != '0') return std::nullopt;
    }
    int64_t value = 0;
    for (size_t j = 0; j < i; ++j) {
        value = value * 10 + (number[j] - '0');
        if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return int32_t(value);
}

double HeightLevel::adequatePow(double base, double exponent) {
    return std::exp(std::log(base) * exponent);
}

double HeightLevel::HeightToAtmPressureInhPa(double metres) {
    if (metres > kTopOfFormula) return 0;
    return kSeaLevelPressure * adequatePow(1.0 - kLapseFactor * metres, kExponent);
}

double HeightLevel::AtmPressureToHeightInM(double hPa) {
    if (hPa <= 0) return kHeightAtZeroPressure;
    return (adequatePow(hPa / kSeaLevelPressure, kInverseExponent) - 1.0) / -kLapseFactor;
}

}  // namespace streaming
