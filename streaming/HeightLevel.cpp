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
    pressure_ = serverPressure_;
    // Small values are heights above ground in metres, not pressures.
    if (pressure_ <= 10) pressure_ = int32_t(HeightToAtmPressureInhPa(pressure_));
    altitude_ = int32_t(AtmPressureToHeightInM(pressure_));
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
