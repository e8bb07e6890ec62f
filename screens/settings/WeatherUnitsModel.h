#pragma once
// The rules of the units screen, without widgets: the five quantities in table order, each
// stored as the index of its chosen entry under an integer user-defaults key (the unit
// numbering of PluviMapping, so the entries' order must never change), the picker's entries
// and title for the quantity being chosen, and the announcement of every choice with
// "HVUserDefaultsDidChangeNotification" through the coalescing notification queue, so that
// several choices within one turn of the event loop reach the observers once.
#include <QString>
#include <QStringList>
#include <optional>

#include "screens/StringLookup.h"

namespace platform {
class NotificationQueue;
class UserDefaults;
}  // namespace platform

namespace screens {

class WeatherUnitsModel {
public:
    // The quantity being chosen.
    enum PickCategory {
        None = 0,
        Wind = 1,
        Temperature = 2,
        Pressure = 3,
        Precipitation = 4,
        Altitude = 5
    };
    static constexpr int kNumberOfRows = 5;

    // `defaults`, `queue` and `sender` (the notifications' object) outlive the model.
    WeatherUnitsModel(platform::UserDefaults& defaults, platform::NotificationQueue& queue,
                      StringLookup strings, const void* sender);

    // The row's caption (also the picker's title for it) and the user-defaults key.
    QString captionForRow(int row) const;
    static QString keyForRow(int row);
    // The unit name of the stored value, from PluviMapping (also for a value no entry offers,
    // such as kelvin).
    QString detailForRow(int row) const;

    // A row was chosen: its entries and title go to the picker.
    void selectRow(int row);
    const QStringList& pickerItems() const { return pickerItems_; }
    const QString& pickerTitle() const { return pickerTitle_; }
    int selectedPickCat() const { return selectedPickCat_; }
    // The entry to show selected when the picker opens: the stored value, or nothing when no
    // entry offers it.
    std::optional<int> pickerSelection() const;

    // An entry was picked: stored as the quantity's index, then announced.
    void pickerDidSelectRow(int row);

private:
    platform::UserDefaults& defaults_;
    platform::NotificationQueue& queue_;
    StringLookup strings_;
    const void* sender_;
    QStringList pickerItems_;
    QString pickerTitle_;
    int selectedPickCat_ = None;
};

}  // namespace screens
