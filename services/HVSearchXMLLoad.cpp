/*
 * Builds a search address, fetches it on the global queue and reports on the main queue. Both
 * factories create the loader first and then call start(), which takes the endpoint from the
 * delegate and hands a strong reference to the queued work. The delegate is held weakly and locked
 * afresh for the report, so it may vanish while the request runs. The loader's fields are written
 * before the work is queued and only read by it afterwards.
 */
#include "services/HVSearchXMLLoad.h"

#include <QLocale>
#include <cstdio>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "services/ServiceRequest.h"

namespace services {

namespace {

std::string languageQuery() {
    return "&lang=" + platform::percentEscape(QLocale().name().toStdString());
}

}  // namespace

HVSearchXMLLoad::HVSearchXMLLoad(std::weak_ptr<HVSearchDelegate> delegate)
    : delegate_(std::move(delegate)) {}

std::shared_ptr<HVSearchXMLLoad> HVSearchXMLLoad::searchWithSearchString(
    const QString& text, std::weak_ptr<HVSearchDelegate> delegate, int64_t offset) {
    // The constructor is private, so make_shared() cannot be used; a shared pointer must own the
    // loader before start() calls shared_from_this().
    std::shared_ptr<HVSearchXMLLoad> loader(new HVSearchXMLLoad(std::move(delegate)));
    loader->searchstring_ = text;
    loader->start("?search=" + platform::percentEscape(text.toStdString()) +
                  "&limit=" + std::to_string(kLimit) + languageQuery() +
                  "&offsetCity=" + std::to_string(offset));
    return loader;
}

std::shared_ptr<HVSearchXMLLoad> HVSearchXMLLoad::searchWithLon(
    double longitude, double latitude, std::weak_ptr<HVSearchDelegate> delegate,
    int64_t /*offset*/) {
    std::shared_ptr<HVSearchXMLLoad> loader(new HVSearchXMLLoad(std::move(delegate)));
    char position[96];
    // Longitude goes first, and %2f sets only a minimum width, so six decimals are written: 8.5
    // and 47.25 give "?next=8.500000,47.250000".
    std::snprintf(position, sizeof position, "?next=%2f,%2f", longitude, latitude);
    loader->start(position + languageQuery() + "&limit=" + std::to_string(kLimit));
    return loader;
}

void HVSearchXMLLoad::start(const std::string& query) {
    auto delegate = delegate_.lock();
    if (!delegate) return;  // no endpoint to build the address from
    searchServer_ = delegate->serverForDownload(*this);
    searchPath_ = delegate->pathForDownload(*this);
    url_ = searchServer_ + searchPath_ + query;

    platform::dispatchGlobal([self = shared_from_this()] {
        platform::HttpResult answer =
            serviceGet(ServiceFeed::SearchFeed, *self->url_, kTimeoutSeconds);
        const bool answered =
            answer.ok() && answer.response.status >= 200 && answer.response.status <= 299;
        auto parser = std::make_shared<CitySearchParser>();
        CitySearchResult result;
        if (answered) result = parser->parseData(answer.response.body);
        platform::dispatchMain([self, answered, parser, result = std::move(result)]() mutable {
            auto delegate = self->delegate_.lock();
            // No answer, or a status outside 200 to 299, posts the no-connection notification with
            // or without a delegate; the unreadable body below posts none.
            if (!answered) {
                platform::NotificationCenter::defaultCenter().postNotificationName(
                    kNoConnectionNotification, self.get());
                if (delegate) delegate->searchFailed();
                return;
            }
            // A body that is not the feed is a failure, not an empty result.
            if (parser->error()) {
                if (delegate) delegate->searchFailed();
                return;
            }
            // Empty after a search by position, which sets no search text.
            result.searchInfo.searchTerm = self->searchstring_;
            if (delegate) delegate->searchReceived(result);
            platform::NotificationQueue::defaultQueue().enqueueNotification(
                {kSearchUpdatedNotification,
                 self.get(),
                 {{kSearchResultsKey, result.toDictionary()}}});
        });
    });
}

}  // namespace services
