// The read side of the weather service: a location's observation, days, hours and intervals
// from the main context, and whether they are fresh enough. Main thread only.
#include <algorithm>

#include "services/WeatherService.h"
#include "services/WeatherStore.h"

namespace services {

namespace {

// Gives an invalid QDateTime for an empty vector, which callers test with isValid() before
// trimming. The validity test also lets the first record set the start value, since there is
// nothing to compare it with yet.
template <class Record>
QDateTime newestWrite(const std::vector<std::shared_ptr<Record>>& records) {
    QDateTime newest;
    for (const auto& record : records)
        if (!newest.isValid() || record->insertDtg > newest) newest = record->insertDtg;
    return newest;
}

template <class Record>
void sortByDate(std::vector<std::shared_ptr<Record>>& records) {
    // A stable sort keeps records of equal date in the order the fetch gave them, which is
    // ascending id.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a->date < b->date; });
}

}  // namespace

// Callers run this before any other work, because they later dereference the pointer unchecked. A
// null location and one without a uid both throw the same NilLocationException.
int64_t WeatherService::requireUid(const model::Location* location) {
    if (!location || !location->uid()) throw NilLocationException();
    return *location->uid();
}

template <class Record>
std::vector<std::shared_ptr<Record>> WeatherService::fetch(const char* templateName,
                                                           const model::HVTimeRange& range,
                                                           int64_t uid) {
    // The single date stays unset: the templates used here take a span, and bindVariables passes
    // over parameters that a statement does not name.
    WeatherFetchVariables variables;
    variables.uid = uid;
    variables.date2000 = range.startDtg();
    variables.dateEnd2000 = range.endDtg();
    // A failed fetch answers nothing.
    return moc()
        .executeFetchRequest<Record>(templateName, variables, WeatherSortOrder::DateAscending)
        .valueOr({});
}

namespace {

// Rows come newest date first, so front() is the latest observation. A limit of 0 adds no LIMIT
// clause, and a failed fetch looks the same as having no rows.
WeatherService::Observations observations(WeatherStoreContext& main, int64_t uid, int limit = 0) {
    WeatherFetchVariables variables;
    variables.uid = uid;
    return main
        .executeFetchRequest<WSObs>("ConcreteObsFetchRequest", variables,
                                    WeatherSortOrder::DateDescending, limit)
        .valueOr({});
}

}  // namespace

// ---- observations

WeatherService::Observations WeatherService::weatherLastObsForLocationObsOnlyAutoupdate(
    const model::Location* location, bool obsOnly, bool autoupdate) {
    const int64_t uid = requireUid(location);
    // Without obsOnly the full weather check takes over, and the autoupdate argument plays no
    // part.
    if (!obsOnly) return weatherLastObsForLocation(location);

    WeatherStoreContext& main = moc();
    Observations found = observations(main, uid);
    // Stays true for a location without any stored observation, so a fresh placeholder leads
    // straight to a download when autoupdate is set.
    bool needed = true;
    if (!found.empty()) {
        needed = isObsUpdateNeededForLocation(*location);
    } else {
        // A new location answers at once, with missing values dated long enough ago to count
        // as stale; the downloaded observation is later written into this record.
        auto placeholder = std::make_shared<WSObs>();
        placeholder->uid = uid;
        placeholder->date = now().addSecs(-kPlaceholderAgeSeconds);
        placeholder->insertDtg = now().addSecs(-kPlaceholderAgeSeconds);
        for (auto* value : {&placeholder->tt, &placeholder->td, &placeholder->n, &placeholder->ww,
                            &placeholder->symbol, &placeholder->dd, &placeholder->ff,
                            &placeholder->ffg, &placeholder->rrr, &placeholder->rrrh})
            *value = kWeatherMissingValue;
        // insertObject opens a transaction that stays open if a later step fails, so rollback() is
        // needed to end it. The placeholder is returned either way; after a rollback it is just an
        // object without a row.
        if (!main.insertObject(placeholder) || !main.save()) main.rollback();
        found = {placeholder};
    }
    // Exactly one of the two happens on each call: a download request, or a report that none is
    // needed. With autoupdate off the report goes out even when the observation is stale.
    if (autoupdate && needed)
        updateObsWeatherFromServerForLocation(*location);
    else
        reportNotNeeded(uid);
    return found;
}

WeatherService::Observations WeatherService::weatherLastObsForLocationObsOnly(
    const model::Location* location, bool obsOnly) {
    return weatherLastObsForLocationObsOnlyAutoupdate(location, obsOnly, true);
}

WeatherService::Observations WeatherService::weatherLastObsForLocation(
    const model::Location* location) {
    const int64_t uid = requireUid(location);
    // The rows are read before any update is requested, so the caller gets what is stored at once
    // and does not wait for new data.
    Observations found = observations(moc(), uid);
    if (isUpdateNeededForLocation(*location))
        updateWeatherFromServerForLocation(*location);
    else
        reportNotNeeded(uid);
    return found;
}

bool WeatherService::isObsUpdateNeededForLocation(const model::Location& location) {
    const auto uid = location.uid();
    if (!uid) return true;
    // A pending full download also counts, so an observation request is not started on top of it.
    if (isPending(*uid) || isObsPending(*uid)) return false;
    try {
        const Observations newest = observations(moc(), *uid, 1);
        if (newest.empty()) return true;
        // The row as stored now, not as this object last saw it.
        if (!moc().refreshObject(*newest.front())) return true;
        const QDateTime written = newest.front()->insertDtg;
        return !written.isValid() || written < now().addSecs(-kMaxAgeSeconds);
    } catch (const std::exception&) {
        // A lookup that throws is treated like missing data: the answer is yes, and the caller may
        // download.
        return true;
    }
}

// ---- forecast

bool WeatherService::isUpdateNeededForLocation(const model::Location& location) {
    const auto uid = location.uid();
    if (!uid) return true;
    // A recent attempt blocks a new one even if it brought no data, which keeps repeated calls
    // from asking the server each time.
    if (isPending(*uid) || recentDownloadAttempt(*uid)) return false;
    // The forecast's freshness is judged by one sample, the day records in the range from day 1 to
    // day 2 counted from now(). If none is stored, an update is needed whatever the other days
    // hold.
    const Days tomorrow =
        fetch<WSDay>("DayFetchRequest", model::HVTimeRange::utcTimeRangeFromDay(1, 2, now()), *uid);
    if (tomorrow.empty()) return true;
    return tomorrow.front()->insertDtg < now().addSecs(-kMaxAgeSeconds);
}

WeatherService::Hours WeatherService::weatherDataHoursForRange(const model::HVTimeRange& range,
                                                               const model::Location* location) {
    const int64_t uid = requireUid(location);
    // While parentSaving_ is set the answer is empty, and neither the store nor the update check
    // is touched. An empty result therefore does not prove that the store has no hours.
    if (parentSaving_.load()) return {};
    Hours hours = fetch<WSHour>("HoursFetchRequest", range, uid);
    // The check only decides whether to report; this method starts no download itself.
    if (!isUpdateNeededForLocation(*location)) reportNotNeeded(uid);
    // Hours an older feed left behind (their times no longer in the newest) drop out.
    if (const QDateTime newest = newestWrite(hours); newest.isValid()) {
        const QDateTime since = newest.addSecs(-kHoursWindowSeconds);
        // The window counts back from the newest write among the fetched rows, not from the
        // present, so old data stays visible when nothing newer has come. An hour written exactly
        // at the window's edge is dropped: with a window of 3600 s and a newest write at 12:00:00,
        // 11:00:00 goes and 11:00:01 stays.
        std::erase_if(hours, [&](const auto& hour) { return !(hour->insertDtg > since); });
    }
    sortByDate(hours);
    return hours;
}

WeatherService::Days WeatherService::weatherDataDaysForRangeLocation(
    const model::HVTimeRange& range, const model::Location* location) {
    return weatherDataDaysForRangeLocationAsynchronous(range, location, true);
}

WeatherService::Days WeatherService::weatherDataDaysForRangeLocationAsynchronous(
    const model::HVTimeRange& range, const model::Location* location, bool asynchronous) {
    const int64_t uid = requireUid(location);
    if (parentSaving_.load()) return {};
    Days days = fetch<WSDay>("DayFetchRequest", range, uid);
    if (const QDateTime newest = newestWrite(days); newest.isValid()) {
        const QDateTime since = newest.addSecs(-kDaysWindowSeconds);
        // Unlike the hours, a day written exactly at the window's edge is kept.
        std::erase_if(days, [&](const auto& day) { return day->insertDtg < since; });
    }
    sortByDate(days);
    if (days.empty()) {
        // Having no days at all asks for a download without looking at recent attempts. This is
        // the only branch that uses the asynchronous argument.
        updateWeatherFromServerForLocationAsynchronous(*location, asynchronous);
    } else if (days.front()->insertDtg < now().addSecs(-kMaxAgeSeconds)) {
        // The age is taken from the earliest day left after trimming and sorting. If it is stale
        // but a download was tried recently, the call neither downloads nor reports.
        if (!recentDownloadAttempt(uid)) updateWeatherFromServerForLocation(*location);
    } else {
        reportNotNeeded(uid);
    }
    return days;
}

WeatherService::Ranges WeatherService::weatherDataIntervalForRange(
    const model::HVTimeRange& range, const model::Location* location) {
    const int64_t uid = requireUid(location);
    if (parentSaving_.load()) return {};
    Ranges ranges = fetch<WSRange>("RangeFetchRequest", range, uid);
    if (!isUpdateNeededForLocation(*location)) reportNotNeeded(uid);
    // Intervals are not trimmed by write time as hours and days are; every fetched one is
    // returned.
    sortByDate(ranges);
    return ranges;
}

}  // namespace services
