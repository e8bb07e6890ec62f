/*
 * Turns a value range and a legend type into ticks, labels and a unit to draw. Values stay in the
 * units of the data (metres per second, millimetres, hectopascals, degrees Celsius) through all
 * the layout; only the label text is converted to the user's unit. The unit number must therefore
 * be the one legendUnitForLIT() picks for the same type, since step, format and unit text all read
 * it by type. Measuring is left to the caller, so no widget or font is needed here.
 */
#include "screens/legends/LegendScale.h"

#include <algorithm>
#include <cmath>

#include "model/DataStore.h"
#include "model/PluviMapping.h"
#include "platform/UserDefaults.h"
#include "screens/legends/LegendInfoType.h"

namespace screens {

using model::PluviMapping;

namespace {

// Metres per second to knots as the legend has always converted them.
constexpr float kMetresPerSecondPerKnot = 0.52f;
constexpr double kLongTick = 10, kShortTick = 8;
constexpr double kShortTickMinSpacing = 5;
// The least room between two labels, and between a label and the unit.
constexpr double kLabelGap = 2;
constexpr int kMaxLabelInterval = 300;
// A scale never has more ticks than this, whatever values it is given.
constexpr int kMaxTicks = 10000;

// These types share the user's unit, the step and the label format.
bool isTemperature(int lit) {
    return lit == lit::kTemperature || lit == lit::kTemperatureMinMax ||
           lit == lit::kTemperatureSeaSurface;
}

}  // namespace

LegendUnits LegendUnits::fromDefaults(const platform::UserDefaults& defaults) {
    namespace keys = model::defaultskeys;
    LegendUnits units;
    // The stored numbers are taken as they are, with no range check.
    units.temperature = unsigned(defaults.integerForKey(QString::fromUtf8(keys::kTemperature)));
    units.wind = int(defaults.integerForKey(QString::fromUtf8(keys::kWind)));
    units.pressure = unsigned(defaults.integerForKey(QString::fromUtf8(keys::kPressure)));
    units.precipitation = unsigned(defaults.integerForKey(QString::fromUtf8(keys::kPrecipitation)));
    return units;
}

int legendUnitForLIT(int lit, const LegendUnits& units) {
    if (isTemperature(lit)) return int(units.temperature);
    switch (lit) {
        case lit::kWind:
            return units.wind;
        case lit::kPrecipitation:
        case lit::kPrecipitationAmount:
            return int(units.precipitation);
        case lit::kPressure:
            return int(units.pressure);
        default:
            // Types without a choice of unit; legendFormattedValue() and legendUnitText() do not
            // look at the number for them.
            return 0;
    }
}

// The step is in data units, chosen to come out even in the shown unit: 2.6 metres per second /
// 0.52 is 5 knots, and 101.6 mm is 4 inches. Each result is above zero, which the layout needs
// because it divides by the step and counts upwards with it.
float legendDeltaPerTick(int lit, int unit) {
    if (isTemperature(lit)) return unit == PluviMapping::Celsius ? 8.0f : 10.0f;
    switch (lit) {
        case lit::kWind:
            switch (unit) {
                case PluviMapping::Beaufort:
                    return 1.0f;
                case PluviMapping::Knots:
                    return 2.6f;
                case PluviMapping::KilometresPerHour:
                    return 2.8089888f;
                case PluviMapping::MilesPerHour:
                    return 2.26f;
                default:
                    return 5.0f;
            }
        case lit::kPrecipitation:
            return unit == PluviMapping::Metric ? 5.0f : 2.54f;
        case lit::kPressure:
            return unit >= 0 && unit <= 2 ? 20.0f : 5.0f;
        case lit::kPrecipitationAmount:
            return unit == PluviMapping::Metric ? 200.0f : 101.6f;
        default:
            return 1.0f;
    }
}

QString legendFormattedValue(int lit, float value, int unit) {
    if (isTemperature(lit))
        return QString::asprintf(
            "%1.0f", PluviMapping::mapTemperature(value, PluviMapping::Celsius, unsigned(unit)));
    switch (lit) {
        case lit::kWind:
            // The conversion starts from knots, so metres per second are first divided by the
            // factor: 5.2 becomes 10 knots.
            return QString::asprintf(
                "%1.0f", PluviMapping::mapKnotsToUnit(unit, value / kMetresPerSecondPerKnot));
        case lit::kPrecipitation:
        case lit::kPrecipitationAmount: {
            const double shown = PluviMapping::mapMMToUnit(unsigned(unit), value);
            // Inches need the decimals: a step of 2.54 mm is 0.10 inch and would vanish in whole
            // numbers.
            return QString::asprintf(unit == PluviMapping::Imperial ? "%0.2f" : "%0.0f", shown);
        }
        case lit::kPressure: {
            const double shown = PluviMapping::mapHpaToUnit(unsigned(unit), value);
            return QString::asprintf(unit == PluviMapping::InchesOfMercury ? "%0.1f" : "%0.0f",
                                     shown);
        }
        case lit::kPrecipitationDays:
        case lit::kSunHours:
            return QString::asprintf("%1.0f", double(value));
        default:
            // Cloud cover, storms and the footer have no scale, so they get no value text.
            return QString();
    }
}

QString legendUnitText(int lit, int unit, const StringLookup& strings) {
    if (isTemperature(lit)) return PluviMapping::tempUnitForUnit(unsigned(unit));
    switch (lit) {
        case lit::kWind:
            return PluviMapping::windUnitForUnit(unit);
        case lit::kPrecipitation:
        case lit::kPrecipitationAmount:
            return PluviMapping::precipitationUnitForUnit(unsigned(unit));
        case lit::kPressure:
            return PluviMapping::pressureUnitForUnit(unsigned(unit));
        case lit::kPrecipitationDays:
            // Without a lookup function the key itself is shown; calling an empty std::function
            // would throw.
            return strings ? strings(QStringLiteral("Days")) : QStringLiteral("Days");
        case lit::kSunHours:
            return strings ? strings(QStringLiteral("HoursUnit")) : QStringLiteral("HoursUnit");
        default:
            return QString();
    }
}

// Places the unit first, then derives the tick spacing from the range, then the label interval
// from the spacing, and last walks the values from start to end. Positions are in the view's
// coordinates, with the strip's left edge at 0.
LegendScaleLayout layoutLegendScale(const LegendScaleInput& in, const LegendTextMeasure& measure) {
    LegendScaleLayout out;
    const double W = in.width, H = in.height;
    const QSizeF unitSize = measure(in.unitText);
    // Centred in the right margin: at a width of 290 and a margin of 50 the centre is at 265.
    // Being set before the range check, the unit is there even when the range cannot be drawn.
    out.unit = {in.unitText, QRectF(QPointF(W - in.marginRight / 2 - unitSize.width() / 2,
                                            H - unitSize.height()),
                                    unitSize)};

    // A NaN end would never satisfy the loop's end test, so such ranges are turned away here, as
    // are reversed ones.
    if (!std::isfinite(in.startValue) || !std::isfinite(in.endValue) || in.startValue > in.endValue)
        return out;
    const float step = legendDeltaPerTick(in.lit, in.unit);
    const double stripWidth = W - in.marginRight;
    // May be fractional, as the end need not fall on a tick. From -40 to 40 degrees Celsius with a
    // step of 8 there are 10 steps, and a strip of 240 gives a spacing of 24.
    const double steps = double(in.endValue - in.startValue) / double(step);
    // A strip of a single value has one tick: any spacing does.
    out.tickSpacing = steps > 0 ? stripWidth / steps : stripWidth;
    const double d = out.tickSpacing;

    const double zeroWidth = measure(QStringLiteral("0000")).width();
    out.labelInterval = kMaxLabelInterval;
    // Finds the smallest number of ticks that leaves room for four digits. With a spacing of 24
    // and "0000" 25 wide, n = 1 fails and n = 2 gives 48, so every second tick is labelled. If
    // nothing fits, the maximum set above stays.
    for (int n = 1; n <= kMaxLabelInterval; ++n) {
        if (n * d > zeroWidth) {
            out.labelInterval = n;
            break;
        }
    }
    // Concerns only the unlabelled ticks of the ordinary scale; long ticks are drawn however close
    // they are.
    const bool drawShortTicks = d >= kShortTickMinSpacing;
    const bool beaufort = in.lit == lit::kWind && in.unit == model::PluviMapping::Beaufort;

    auto tick = [&](double x, bool isLong) {
        // The lower end comes first: at a height of 44 a long tick runs from 32 up to 22, a short
        // one from 30.
        out.ticks.push_back({x, H / 2 + (isLong ? kLongTick : kShortTick), H / 2, isLong});
    };
    auto label = [&](double x, const QString& text) {
        const QSizeF size = measure(text);
        // Keeps the first label, centred on x = 0, from being cut off at the left edge.
        const double left = std::max(0.0, std::round(x - size.width() / 2));
        const QRectF rect(QPointF(left, H - size.height()), size);
        // Labels wider than "0000" (inches, with their decimals) would run into each other
        // (the first, kept off the left edge, most of all) or into the unit: such a label is
        // left out, its tick stays.
        if (!out.labels.empty() && rect.left() < out.labels.back().rect.right() + kLabelGap) return;
        if (!in.unitText.isEmpty() && rect.intersects(out.unit.rect)) return;
        out.labels.push_back({text, rect});
    };

    QString previousText;
    int counted = 0;
    // The count is bounded because a huge range would otherwise give a tick for each of its steps.
    for (int k = 0; k < kMaxTicks; ++k) {
        // Computed from k each time, since adding the step repeatedly would pile up rounding
        // errors. A value equal to the end still gets its tick.
        const float value = in.startValue + float(k) * step;
        if (value > in.endValue) break;
        const double x = k == 0 ? 0.0 : k * d;
        if (beaufort) {
            // Several metres per second share one force: each force is marked once.
            const QString text = legendFormattedValue(in.lit, value, in.unit);
            if (counted > 0 && text == previousText) continue;
            previousText = text;
            // The second force marked gets a short tick without a label, and the others a long one
            // with a label. Starting at force 0, that labels 0, skips 1 and goes on with 2. The
            // label interval plays no part here; label() itself drops what would overlap.
            if (counted++ == 1) {
                tick(x, false);
            } else {
                tick(x, true);
                label(x, text);
            }
        } else if (k % out.labelInterval == 0) {
            tick(x, true);
            label(x, legendFormattedValue(in.lit, value, in.unit));
        } else if (drawShortTicks) {
            tick(x, false);
        }
    }
    return out;
}

}  // namespace screens
