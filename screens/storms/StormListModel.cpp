/*
 * Turns the reader's storms into rows and texts, and passes a picked row on to the reader's
 * events. A row number is an index into the reader's storms as they are at the call, and both
 * texts and picks go through the bounds check in stormAtRow(). Without storms row 0 still counts
 * as a row but finds no storm, so it shows the sentence and a tap on it does nothing.
 */
#include "screens/storms/StormListModel.h"

#include <QLocale>
#include <algorithm>

#include "screens/storms/StormListTexts.h"

namespace screens {

StormListModel::StormListModel(StringLookup strings, const platform::UserDefaults& defaults)
    : strings_(std::move(strings)), defaults_(defaults) {}

bool StormListModel::setDateTime(const QDateTime& dateTime) {
    if (dateTime == dateTime_) return false;
    dateTime_ = dateTime;
    return true;
}

int StormListModel::numberOfRows() const {
    return std::max<int>(1, reader_ ? int(reader_->storms().size()) : 0);
}

const app::HVStorm* StormListModel::stormAtRow(int row) const {
    if (!reader_ || row < 0 || size_t(row) >= reader_->storms().size()) return nullptr;
    return &reader_->storms()[size_t(row)];
}

StormListModel::RowTexts StormListModel::textsForRow(int row) const {
    const app::HVStorm* storm = stormAtRow(row);
    if (!storm) return {QString(), QString(), StormListTexts::noStormsText(strings_)};
    const app::HVStormSample sample = storm->stormSampleForDateTime(dateTime_);
    return {storm->name(), StormListTexts::descriptionForStorm(*storm, sample, strings_),
            StormListTexts::metricsForStorm(*storm, sample, defaults_, QLocale(), strings_)};
}

bool StormListModel::didSelectRow(int row, QWidget* listView) const {
    const app::HVStorm* storm = stormAtRow(row);
    if (!storm) return false;
    // The events are held weakly: once they are gone nobody is told, yet the answer is still true.
    if (const auto events = reader_->events().lock()) events->focusStorm(*storm, listView);
    return true;
}

double StormListModel::popoverHeight(const std::vector<double>& rowHeights, bool isPhone) {
    const size_t limit = size_t(isPhone ? kPhoneVisibleRows : kTabletVisibleRows);
    const size_t shown = std::min(rowHeights.size(), limit);
    double height = 0;
    for (size_t i = 0; i < shown; ++i) {
        // The last row shown counts half when more follow: the user sees that the list scrolls.
        const bool half = i + 1 == shown && rowHeights.size() > shown;
        // Four rows of 80 on a phone give 80 + 40 - 1 = 119; exactly two give 159.
        height += half ? rowHeights[i] / 2 : rowHeights[i];
    }
    return height - 1;
}

}  // namespace screens
