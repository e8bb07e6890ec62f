/*
 * Turns the engine's values at a point into a short text and a unit label for one layer.
 * pickerReadout lets pickerDataType choose the layer, so the data asked for and the text shown
 * follow the same precedence. It tests a value for absence before converting it to the user's unit
 * and formatting it. Precipitation and climate have their own helpers, and a climate amount goes
 * through the precipitation one. Units and translations come in as arguments, so a changed setting
 * shows once the caller reads the units again.
 */
#include "screens/pointpanel/PickerReadout.h"

#include <QLocale>
#include <QRegularExpression>
#include <climits>
#include <cmath>

#include "model/DataStore.h"
#include "model/PluviMapping.h"
#include "platform/UserDefaults.h"

namespace screens {

using model::PluviMapping;

namespace {

constexpr int kTemperatureBit = 4, kWindSpeedBit = 1, kPressureBit = 8, kPrecipitationBits = 48,
              kCloudBit = 64, kClimateBit = 256;
constexpr int kSnow = 2;

// Absent, NaN, infinite and marker values all count as missing. Truncating takes in fractions
// beside the marker, so -9999.4 is missing too.
bool isMissing(const std::optional<float>& value) {
    return !value || !std::isfinite(*value) || std::trunc(*value) == model::kMissingValue;
}

// Folds the forms of missing into the one marker number, for helpers that take a plain double.
double valueOrMissing(const std::optional<float>& value) {
    return isMissing(value) ? model::kMissingValue : double(*value);
}

QString dash() { return QStringLiteral("-"); }

// Rounds, where integerPart cuts: 13.7 gives "14" here and "13" there.
QString wholeNumber(double value) { return QString::asprintf("%1.0f", value); }

// "%d" of the value: its integer part.
QString integerPart(double value) {
    // The negated comparison also sends NaN to the dash. Casting NaN or a value beyond the int
    // range would be undefined.
    if (!(std::fabs(value) < double(INT_MAX))) return dash();
    return QString::number(int(value));
}

// A snow amount of 3 stays 3 and gets the label "cm". For imperial it becomes 30 first, because
// the formatter works from millimetres, and the unit's own label stays.
PickerReadout precipitation(double mm, int type, unsigned unit, bool snowRule) {
    QString label = PluviMapping::precipitationUnitForUnit(unit);
    if (snowRule && type == kSnow) {
        // Snow is given in centimetres.
        if (unit == PluviMapping::Imperial)
            mm *= 10;
        else
            label = QStringLiteral("cm");
    }
    return {PluviMapping::formattedPrecipitationString(mm, unit, true), label};
}

PickerReadout climate(const HVPointData& data, const MainLayers& layers, const PickerUnits& units,
                      const StringLookup& strings) {
    const std::optional<float>& cli = data.cli;
    switch (layers.climateDataType) {
        case 0:
            return {isMissing(cli) ? dash() : wholeNumber(*cli), strings(QStringLiteral("Days"))};
        case 1:
            // A climate amount comes without a type, so the snow rule is off and the label stays
            // that of the unit.
            return precipitation(valueOrMissing(cli), 0, units.precipitation, false);
        case 2:
            return {isMissing(cli) ? dash() : wholeNumber(*cli),
                    strings(QStringLiteral("HoursUnit"))};
        // An unknown data type still gives a readout, a dash without a unit, so the picker does
        // not go as it would with no layer on.
        default:
            return {dash(), QString()};
    }
}

}  // namespace

PickerUnits PickerUnits::fromDefaults(const platform::UserDefaults& defaults) {
    namespace keys = model::defaultskeys;
    PickerUnits units;
    units.temperature = unsigned(defaults.integerForKey(keys::kTemperature));
    units.wind = int(defaults.integerForKey(keys::kWind));
    units.pressure = unsigned(defaults.integerForKey(keys::kPressure));
    units.precipitation = unsigned(defaults.integerForKey(keys::kPrecipitation));
    return units;
}

std::optional<int> pickerDataType(const MainLayers& layers) {
    // The order of the tests is the precedence: with wind and clouds both on, wind is returned.
    if (layers.temperature) return kTemperatureBit;
    if (layers.wind) return kWindSpeedBit;
    if (layers.precipitation) return kPrecipitationBits;
    if (layers.isobars) return kPressureBit;
    if (layers.clouds) return kCloudBit;
    if (layers.climate) return kClimateBit;
    return std::nullopt;
}

std::optional<PickerReadout> pickerReadout(const MainLayers& layers, const HVPointData& data,
                                           const PickerUnits& units, const StringLookup& strings) {
    const std::optional<int> type = pickerDataType(layers);
    if (!type) return std::nullopt;
    switch (*type) {
        case kTemperatureBit:
            // The missing test must come before the conversion: -9999 turned into Fahrenheit is
            // -17966.2, which no longer matches the marker.
            return PickerReadout{
                isMissing(data.tt)
                    ? dash()
                    : localizedNumber(QStringLiteral("%1.1f"),
                                      PluviMapping::mapTemperature(*data.tt, PluviMapping::Celsius,
                                                                   units.temperature),
                                      strings),
                PluviMapping::tempUnitForUnit(units.temperature)};
        case kWindSpeedBit:
            return PickerReadout{isMissing(data.ff) ? dash()
                                                    : wholeNumber(PluviMapping::mapKnotsToUnit(
                                                          units.wind, *data.ff)),
                                 PluviMapping::windUnitForUnit(units.wind)};
        // An absent type counts as 0, which is not snow, so the amount keeps the unit's label.
        case kPrecipitationBits:
            return precipitation(valueOrMissing(data.rrr), data.rrrType.value_or(0),
                                 units.precipitation, true);
        case kPressureBit: {
            QString text = dash();
            if (!isMissing(data.ppp)) {
                const double shown = PluviMapping::mapHpaToUnit(units.pressure, *data.ppp);
                // Inches need the decimal, as readings lie close together around 29.9. In the
                // other units the fraction is cut, so 1013.8 reads "1013".
                text = units.pressure == PluviMapping::InchesOfMercury
                           ? localizedNumber(QStringLiteral("%0.1f"), shown, strings)
                           : integerPart(shown);
            }
            return PickerReadout{text, PluviMapping::pressureUnitForUnit(units.pressure)};
        }
        case kCloudBit:
            // Cloud cover is a fraction: 0.75 reads "75".
            return PickerReadout{isMissing(data.n) ? dash() : wholeNumber(*data.n * 100.0),
                                 QStringLiteral("%")};
        default:
            return climate(data, layers, units, strings);
    }
}

QString localizedNumber(const QString& formatKey, double value, const StringLookup& strings) {
    // One "%f" conversion with an optional width and precision between plain texts.
    static const QRegularExpression plainFormat(
        QStringLiteral("^([^%]*)%(\\d{0,2})(?:\\.(\\d{1,2}))?f([^%]*)$"));
    // The translated text is parsed and never handed to printf, so one holding "%s" or a second
    // conversion is turned down instead of being read against the double. The key is tried next,
    // then a plain number.
    QRegularExpressionMatch match = plainFormat.match(strings ? strings(formatKey) : formatKey);
    if (!match.hasMatch()) match = plainFormat.match(formatKey);
    if (!match.hasMatch()) return QString::number(value);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Without a precision the format means six decimals, as in printf.
    const int precision = match.capturedLength(3) ? match.captured(3).toInt() : 6;
    const QString number = locale.toString(value, 'f', precision);
    // The width pads with spaces on the left and never cuts: "%6.1f" gives 3.14 three leading
    // spaces before "3.1".
    const int width = match.captured(2).toInt();
    return match.captured(1) + number.rightJustified(width, u' ') + match.captured(4);
}

}  // namespace screens
