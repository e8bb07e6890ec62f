#include "screens/slider/NumericScale.h"

#include <algorithm>
#include <cmath>

#include "model/PluviMapping.h"

namespace screens {

NumericScaleSteps numericScaleSteps(double max) {
    return max < 10000.0 ? NumericScaleSteps{1000, 200} : NumericScaleSteps{5000, 1000};
}

namespace {

// The whole part, as the walk took it (towards zero).
bool isMultiple(double value, int step) { return std::fmod(std::trunc(value), step) == 0.0; }

}  // namespace

std::vector<NumericScaleTick> numericScaleTicks(double min, double max, double length,
                                                double offset) {
    std::vector<NumericScaleTick> ticks;
    if (!(min < max)) return ticks;
    const NumericScaleSteps steps = numericScaleSteps(max);
    const double start = std::round(offset);
    const double perUnit = (length - 2.0 * offset) / (max - min);
    ticks.push_back({min, start, true});
    // The walk visits min + k for every whole k and marks the visits whose whole part (towards
    // zero) is a multiple of the short step. Here each multiple m is met directly: its visits
    // are the v = min + k in [m, m + 1) above zero, (m - 1, m] below zero, (-1, 1) at zero.
    const double step = steps.shortStep;
    for (double m = std::floor(min / step) * step; m <= max; m += step) {
        const double low = m > 0.0 ? m : m - 1.0;
        const double high = m < 0.0 ? m : m + 1.0;
        double k = std::max(1.0, std::ceil(low - min));
        if (m <= 0.0 && min + k <= low) k += 1.0;  // the interval is open at its low end
        for (;; k += 1.0) {
            const double v = min + k;
            if (v > max || (m >= 0.0 ? v >= high : v > high)) break;
            ticks.push_back({v, start + k * perUnit, isMultiple(v, steps.labelled)});
        }
    }
    return ticks;
}

QString numericScaleText(double value) {
    return QString::number(static_cast<long long>(std::llround(value)));
}

HeightRange heightRangeInUnit(double minMeters, double maxMeters, unsigned unit) {
    if (unit == 0) return {minMeters, maxMeters};
    return {std::round(model::PluviMapping::mapMetersToUnit(unit, minMeters)),
            std::round(model::PluviMapping::mapMetersToUnit(unit, maxMeters))};
}

}  // namespace screens
