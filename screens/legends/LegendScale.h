#pragma once
// The value scale under a legend's colour strip, laid out as tick lines and labels without
// drawing them: a pure function of the scale view's size, the values at the strip's ends,
// the legend info type and the user's unit. HVLegendAnnotations paints the result.
//
// The strip runs from x = 0 to the view's width less the right margin, where the unit text
// stands. Values are in the engine's units (degrees Celsius, metres per second, millimetres,
// hectopascals, days, hours); steps are too, labels are in the user's unit.
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

#include "screens/StringLookup.h"

namespace platform {
class UserDefaults;
}

namespace screens {

// The user's unit settings, read when a legend is drawn.
struct LegendUnits {
    unsigned temperature = 0;    // 0 Celsius, 1 Fahrenheit, 2 Kelvin
    int wind = 0;                // 0 Beaufort, 1 knots, 2 km/h, 3 m/s, 4 mph
    unsigned pressure = 0;       // 0 hPa, 1 inHg, 2 Torr
    unsigned precipitation = 0;  // 0 mm, 1 inch

    static LegendUnits fromDefaults(const platform::UserDefaults& defaults);
};

// The unit setting that applies to a LIT (0 for types without one).
int legendUnitForLIT(int lit, const LegendUnits& units);
// The value step between two ticks, in the engine's units.
float legendDeltaPerTick(int lit, int unit);
// The label of a value in the user's unit; empty for types without a scale.
QString legendFormattedValue(int lit, float value, int unit);
// The unit text drawn right of the strip; empty for types without a scale.
QString legendUnitText(int lit, int unit, const StringLookup& strings);

// The size of a text in the scale's font.
using LegendTextMeasure = std::function<QSizeF(const QString&)>;

struct LegendScaleInput {
    double width = 0, height = 0;  // the scale view's size
    float startValue = 0, endValue = 0;
    int lit = 0;
    int unit = 0;
    QString unitText;
    double marginRight = 50;
};

// A tick runs from (x, y1) up to (x, y2).
struct LegendTick {
    double x, y1, y2;
    bool isLong;
};

struct LegendLabel {
    QString text;
    QRectF rect;  // where the text stands, its top-left corner and measured size
};

struct LegendScaleLayout {
    double tickSpacing = 0;  // points between two ticks
    int labelInterval = 1;   // every n-th tick is labelled (not for Beaufort)
    std::vector<LegendTick> ticks;
    std::vector<LegendLabel> labels;
    LegendLabel unit;
};

// Long ticks are 10 points, short ones 8, both hanging from the view's middle; short ticks are
// left out when ticks are closer than 5 points. Labels sit on the view's bottom edge, centred
// under their tick but never left of 0; a label stands at every n-th tick, n the smallest
// interval wider than "0000" (at most 300), and none runs into the label before it or into the
// unit text (such a label is left out). Wind in Beaufort labels each force once, the
// second force with a short tick only. No ticks when the start lies above the end.
LegendScaleLayout layoutLegendScale(const LegendScaleInput& input,
                                    const LegendTextMeasure& measure);

}  // namespace screens
