#pragma once
// The storm list's rules: one row per storm of the reader (one row saying there are none when
// it has none), each row's texts for the storm's sample at the list's date, a tap that turns
// the globe to the storm, and the popover's height. The widget (NGStormListViewController)
// only forwards.
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "app/storms/HVStormReader.h"
#include "screens/StringLookup.h"

class QWidget;

namespace platform {
class UserDefaults;
}

namespace screens {

class StormListModel {
public:
    // Rows a popover shows at most before the list scrolls.
    static constexpr int kPhoneVisibleRows = 2;
    static constexpr int kTabletVisibleRows = 3;

    struct RowTexts {
        QString name, description, metrics;
        bool operator==(const RowTexts&) const = default;
    };

    // Texts from `strings`; the wind unit from `defaults` and the measurement system from the
    // default locale, both read when a row is filled.
    StormListModel(StringLookup strings, const platform::UserDefaults& defaults);

    const std::shared_ptr<app::HVStormReader>& stormReader() const { return reader_; }
    void setStormReader(std::shared_ptr<app::HVStormReader> reader) { reader_ = std::move(reader); }
    const QDateTime& dateTime() const { return dateTime_; }
    // Answers whether the date differs from the one the rows show (only then it is kept and
    // the rows must be filled again).
    bool setDateTime(const QDateTime& dateTime);

    // The number of storms, at least 1.
    int numberOfRows() const;
    // The reader's storm at `row`; null past the storms.
    const app::HVStorm* stormAtRow(int row) const;
    // A storm's name, kind and speeds at the list's date; without a storm only the sentence
    // that there are none, in place of the speeds.
    RowTexts textsForRow(int row) const;
    // A storm's row turns the globe to it, clear of `listView` (the reader's events delegate
    // is told); answers whether a storm was picked.
    bool didSelectRow(int row, QWidget* listView) const;

    // The popover's height for rows of `rowHeights` (every row): the first rows up to the
    // idiom's limit, the last shown one counting half when more rows follow, less 1 point.
    static double popoverHeight(const std::vector<double>& rowHeights, bool isPhone);

private:
    StringLookup strings_;
    const platform::UserDefaults& defaults_;
    std::shared_ptr<app::HVStormReader> reader_;
    QDateTime dateTime_;
};

}  // namespace screens
