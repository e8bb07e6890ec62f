#pragma once
// The height scale along the altitude slider's track, as ticks without drawing them: a
// labelled tick at the lowest height and at every 1,000 units (every 5,000 when the highest
// height is 10,000 or more), short ticks every 200 units (every 1,000). Ticks stand where a
// walk in whole units from the lowest height would meet each multiple, but are found directly,
// so a range of tens of thousands of feet costs a few dozen steps.
#include <QString>
#include <vector>

namespace screens {

struct NumericScaleTick {
    double value;     // in the display unit
    double position;  // along the track, from the scale's start edge
    bool labelled;
};

struct NumericScaleSteps {
    int labelled, shortStep;
};

// The steps for a scale whose highest value is `max`.
NumericScaleSteps numericScaleSteps(double max);

// The ticks of the range `min` to `max` drawn along `length` units whose first and last
// `offset` are margin (the thumb's centre at either end). Nothing when min is not below max.
std::vector<NumericScaleTick> numericScaleTicks(double min, double max, double length,
                                                double offset);

// A tick's number: whole, without grouping.
QString numericScaleText(double value);

// The lowest and highest data heights in the altitude unit (0 metres, passed unchanged;
// otherwise converted and rounded to whole units).
struct HeightRange {
    double min, max;
};
HeightRange heightRangeInUnit(double minMeters, double maxMeters, unsigned unit);

}  // namespace screens
