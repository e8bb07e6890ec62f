/*
 * Keeps one table of quantities that links a table row, a user-defaults key, a picker category and
 * the entries on offer. selectRow loads the picker's entries and title and remembers the category;
 * pickerSelection and pickerDidSelectRow then work on that remembered category, so selectRow has
 * to come first. The chosen index lives in the user defaults alone and is read back whenever a
 * detail text or the picker's selection is asked for.
 */
#include "screens/settings/WeatherUnitsModel.h"

#include <array>

#include "model/DataStore.h"
#include "model/PluviMapping.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/WeatherRecords.h"

namespace screens {

namespace {

using model::PluviMapping;

struct Quantity {
    const char* caption;  // localisation key; also the picker's title
    const char* key;      // user-defaults key
    WeatherUnitsModel::PickCategory category;
    // Shorter lists leave the remaining slots null, so loops must stop at entryCount: temperature
    // fills slots 0 and 1, and slots 2 to 4 are null.
    std::array<const char*, 5> entries;  // localisation keys, index = stored value
    int entryCount;
    QString (*unitName)(int stored);
};

// Table order. The entries follow PluviMapping's numbering (temperature's 2, kelvin, is not
// offered; neither is the distance).
const std::array<Quantity, WeatherUnitsModel::kNumberOfRows> kQuantities = {{
    {"Temperature",
     model::defaultskeys::kTemperature,
     WeatherUnitsModel::Temperature,
     {"°C", "°F"},
     2,
     [](int u) { return PluviMapping::tempUnitForUnit(unsigned(u)); }},
    {"Wind",
     model::defaultskeys::kWind,
     WeatherUnitsModel::Wind,
     {"Beaufort", "Knots", "km/h", "m/s", "mph"},
     5,
     [](int u) { return PluviMapping::windUnitForUnit(u); }},
    {"Pressure",
     model::defaultskeys::kPressure,
     WeatherUnitsModel::Pressure,
     {"hPa", "inHg", "Torr"},
     3,
     [](int u) { return PluviMapping::pressureUnitForUnit(unsigned(u)); }},
    {"Precipitation",
     model::defaultskeys::kPrecipitation,
     WeatherUnitsModel::Precipitation,
     {"mm", "inch"},
     2,
     [](int u) { return PluviMapping::precipitationUnitForUnit(unsigned(u)); }},
    {"Altitude",
     model::defaultskeys::kAltitude,
     WeatherUnitsModel::Altitude,
     {"m", "ft"},
     2,
     [](int u) { return PluviMapping::altitudeUnitForUnit(unsigned(u)); }},
}};

// Finds a quantity by its place in the table; null for a row outside it, which the callers turn
// into an empty result.
const Quantity* quantityAt(int row) {
    return row >= 0 && row < int(kQuantities.size()) ? &kQuantities[size_t(row)] : nullptr;
}

// Finds a quantity by category, which is not its row number: temperature is row 0 but category 2.
// None matches no entry, so the result is null until a row has been selected.
const Quantity* quantityOf(int category) {
    for (const Quantity& quantity : kQuantities)
        if (quantity.category == category) return &quantity;
    return nullptr;
}

}  // namespace

WeatherUnitsModel::WeatherUnitsModel(platform::UserDefaults& defaults,
                                     platform::NotificationQueue& queue, StringLookup strings,
                                     const void* sender)
    : defaults_(defaults), queue_(queue), strings_(std::move(strings)), sender_(sender) {}

QString WeatherUnitsModel::captionForRow(int row) const {
    const Quantity* quantity = quantityAt(row);
    return quantity ? strings_(QString::fromUtf8(quantity->caption)) : QString();
}

QString WeatherUnitsModel::keyForRow(int row) {
    const Quantity* quantity = quantityAt(row);
    return quantity ? QString::fromLatin1(quantity->key) : QString();
}

// Reads the stored value at each call, so a pick shows as soon as it is stored. The value is not
// checked against entryCount, and the name comes straight from PluviMapping without passing
// through strings_.
QString WeatherUnitsModel::detailForRow(int row) const {
    const Quantity* quantity = quantityAt(row);
    if (!quantity) return {};
    return quantity->unitName(int(defaults_.integerForKey(QString::fromLatin1(quantity->key))));
}

void WeatherUnitsModel::selectRow(int row) {
    const Quantity* quantity = quantityAt(row);
    // Leaving before anything is cleared keeps the former entries, title and category together
    // when the row is out of range.
    if (!quantity) return;
    pickerItems_.clear();
    for (int i = 0; i < quantity->entryCount; ++i)
        pickerItems_ << strings_(QString::fromUtf8(quantity->entries[size_t(i)]));
    selectedPickCat_ = quantity->category;
    pickerTitle_ = captionForRow(row);
}

std::optional<int> WeatherUnitsModel::pickerSelection() const {
    const Quantity* quantity = quantityOf(selectedPickCat_);
    if (!quantity) return std::nullopt;
    const qint64 stored = defaults_.integerForKey(QString::fromLatin1(quantity->key));
    // Compared at full 64-bit width before the cast to int, so a huge stored number cannot shrink
    // into a valid index. Temperature with 2 stored has only entries 0 and 1 and gives nothing.
    if (stored < 0 || stored >= quantity->entryCount) return std::nullopt;
    return int(stored);
}

// The row is stored as given, so it must be an index into the current pickerItems().
void WeatherUnitsModel::pickerDidSelectRow(int row) {
    if (const Quantity* quantity = quantityOf(selectedPickCat_))
        defaults_.setInteger(row, QString::fromLatin1(quantity->key));
    // Queued after the value is stored, so that observers reading the defaults find the new
    // choice.
    queue_.enqueueNotification(
        {services::kHVUserDefaultsDidChangeNotification, sender_, QVariantMap()});
}

}  // namespace screens
