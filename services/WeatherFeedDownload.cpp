/*
 * Fetches a forecast on a worker queue, parses it into the store there, and reports start, failure
 * or completion on the main queue. The blocks passed to the queues each hold a shared pointer to
 * the download, which keeps it alive between the steps. The received bytes are guarded by the
 * download's own mutex and the store by the context's mutex, and the two are not held together.
 */
#include "services/WeatherFeedDownload.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "services/ServiceRequest.h"
#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"

namespace services {

std::shared_ptr<WeatherFeedDownload> WeatherFeedDownload::create(
    const std::string& url, const model::Location& location, WeatherStoreContext& context,
    std::shared_ptr<WeatherService> service) {
    // Construction and start are separate steps because start() calls shared_from_this(), which
    // works only once a shared pointer owns the object. The private constructor also rules out
    // make_shared.
    std::shared_ptr<WeatherFeedDownload> download(
        new WeatherFeedDownload(location, context, std::move(service)));
    download->start(url);
    return download;
}

WeatherFeedDownload::WeatherFeedDownload(const model::Location& location,
                                         WeatherStoreContext& context,
                                         std::shared_ptr<WeatherService> service)
    : location_(WeatherServiceParser::placeOf(location)),
      context_(context),
      service_(std::move(service)) {
    // Read once here, so a delegate set on the service later hears nothing of this download.
    serviceDelegate_ = service_->serviceDelegate();
}

// Returns a copy, since the worker may write the bytes while another thread asks for them.
std::string WeatherFeedDownload::receivedData() const {
    std::lock_guard lock(mutex_);
    return receivedData_;
}

void WeatherFeedDownload::start(const std::string& url) {
    const int64_t uid = location_.uid().value_or(0);
    // Queued before the worker block, so the start notice enters the main queue ahead of any
    // outcome. A location without a uid is reported as 0.
    platform::dispatchMain([self = shared_from_this(), uid] {
        if (auto delegate = self->serviceDelegate_.lock()) {
            delegate->downloadStartedForServiceLocationID(*self->service_, uid);
            delegate->downloadStartedForServiceUserInfo(
                *self->service_,
                {{kWeatherUidKey, qint64(uid)}, {kHVPluviUpdatedTypeKey, kHVPluviUpdatedTypeFull}});
        }
    });
    platform::dispatchGlobal([self = shared_from_this(), url, uid] {
        const platform::HttpResult answer =
            serviceGet(ServiceFeed::WeatherFeed, url, kTimeoutSeconds);
        if (!answer.ok()) {
            platform::dispatchMain([self, uid, error = answer.error] {
                if (auto delegate = self->serviceDelegate_.lock())
                    delegate->downloadFailedForServiceWithErrorLocationID(*self->service_, error,
                                                                          uid);
            });
            // Runs on the worker without waiting for the failure notice, so the delegate may hear
            // of the failure before or after the location leaves the pending list.
            self->service_->removeObjectFromPending(uid);
            return;
        }
        {
            // The inner block releases the mutex before store() runs. store() locks it again
            // through receivedData(), and a std::mutex held by the same thread would deadlock.
            std::lock_guard lock(self->mutex_);
            self->receivedData_ = answer.response.body;
        }
        const bool stored = self->store();
        platform::dispatchMain([self, uid, stored] {
            const auto delegate = self->serviceDelegate_.lock();
            if (!stored) {
                // Here the request succeeded but its content was not stored, so the failure is
                // reported without an error value.
                if (delegate)
                    delegate->downloadFailedForServiceWithErrorLocationID(*self->service_,
                                                                          std::nullopt, uid);
                return;
            }
            // The delegate hears first, then the observers. The notification is posted even when
            // the delegate is gone.
            if (delegate) delegate->downloadCompleteForServiceLocationID(*self->service_, uid);
            platform::NotificationCenter::defaultCenter().postNotificationName(
                kHVPluviUpdated, self.get(),
                {{kWeatherUidKey, qint64(uid)}, {kHVPluviUpdatedTypeKey, kHVPluviUpdatedTypeFull}});
        });
    });
}

bool WeatherFeedDownload::store() {
    // Copied before the context is locked, so the download's mutex is already free again while the
    // parser works.
    const std::string bytes = receivedData();
    try {
        WeatherServiceParser parser([service = service_] { return service->now(); });
        // Held through the parse and the count, so other users of the context's mutex do not see a
        // half-written forecast.
        std::lock_guard lock(context_.mutex());
        parser.getWeatherForSearchResultWithDataInContextAutosave(location_, bytes, context_, true);
        // A feed that parses but yields no record counts as not stored, as does one that throws
        // ParseError.
        return parser.recordCount() > 0;
    } catch (const ParseError&) {
        return false;
    }
}

}  // namespace services
