// The downloads of the weather service: the observation download the queries start, the
// forecast downloads, the queue trimming and the reports to the delegate.
#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/Http.h"
#include "platform/NotificationCenter.h"
#include "services/ServiceRequest.h"
#include "services/WeatherService.h"
#include "services/WeatherServiceParser.h"
#include "services/WeatherStore.h"

namespace services {

namespace {

using Kind = WeatherDownloadBlockOperation::Kind;

// A missing address becomes a failed answer of the same shape as a network failure, so the
// downloads need one failure path only: hasBytes() is false for it and no request goes out.
platform::HttpResult request(const std::optional<std::string>& url) {
    if (!url) {
        platform::HttpResult failed;
        failed.error = platform::Error{platform::kURLErrorDomain, platform::URLErrorBadURL,
                                       "no feed address without a service delegate"};
        return failed;
    }
    return serviceGet(ServiceFeed::WeatherFeed, *url, WeatherService::kRequestTimeoutSeconds);
}

// An answer that went well but brought an empty body counts as no feed, so the parser is not
// started on it.
bool hasBytes(const platform::HttpResult& answer) {
    return answer.ok() && !answer.response.body.empty();
}

platform::Error cancelledError() {
    return {platform::kURLErrorDomain, platform::URLErrorCancelled, "the download was cancelled"};
}

}  // namespace

// ---- reports

void WeatherService::reportToDelegate(std::function<void(WeatherServiceDelegate&)> report) {
    // The block holds the service by a shared pointer, which keeps it alive until the report has
    // run. The delegate is looked up inside the block, on the main queue, so one that has gone
    // since the call gets no report.
    platform::dispatchMain([self = shared_from_this(), report = std::move(report)] {
        if (auto delegate = self->delegate()) report(*delegate);
    });
}

// `type` is copied into a QString because the report runs later than this call. The inner closure
// can hold a bare `this`, since reportToDelegate() keeps the service alive around it.
void WeatherService::reportStarted(int64_t uid, const char* type) {
    reportToDelegate([this, uid, type = QString(type)](WeatherServiceDelegate& delegate) {
        delegate.downloadStartedForServiceLocationID(*this, uid);
        delegate.downloadStartedForServiceUserInfo(
            *this, {{kWeatherUidKey, qint64(uid)}, {kHVPluviUpdatedTypeKey, type}});
    });
}

// Calls the delegate at once on the calling thread, where the other reports go through the main
// queue.
void WeatherService::reportNotNeeded(int64_t uid) {
    if (auto d = delegate()) d->downloadNotNeededForServiceLocationID(*this, uid);
}

// Posts on the thread of the caller, so the downloads call it from inside their main-queue blocks.
void WeatherService::postUpdated(int64_t uid, const char* type) {
    platform::NotificationCenter::defaultCenter().postNotificationName(
        kHVPluviUpdated, this, {{kWeatherUidKey, qint64(uid)}, {kHVPluviUpdatedTypeKey, type}});
}

// ---- the pieces of a download

std::optional<std::string> WeatherService::feedURL(const char* script, int64_t uid) {
    const auto owner = delegate();
    if (!owner) return std::nullopt;
    std::string url = owner->serverForService(*this) + owner->pathForService(*this);
    // The string_view compares the characters of the script name; comparing the two pointers would
    // depend on where the constants are stored. For id 7 the result ends in "?lid=7".
    if (std::string_view(script) == kObsFeedScript)
        return url + "/" + kObsFeedScript + "?lid=" + std::to_string(uid);
    if (std::string_view(script) == kPhoneFeedScript)
        url += kPhoneFeedScript;  // no separator after the path: the service's own address
    else
        url = url + "/" + script;
    return platform::urlWithQueryItems(url, {{"lid", std::to_string(uid)}});
}

// Parses and commits one feed, and turns the exceptions of the parser and the store into a
// returned error, so that none of them leaves an operation's body. An empty result means success.
std::optional<platform::Error> WeatherService::storeFeed(const model::Location& location,
                                                         const std::string& bytes) {
    try {
        WeatherStoreContext& writer = saveMoc();
        WeatherServiceParser parser(clock_);
        // The parser expects its caller to hold the context's mutex. It stays locked until this
        // function returns, so downloads finishing together write one after the other.
        std::lock_guard lock(writer.mutex());
        parser.getWeatherForSearchResultWithDataInContextAutosave(location, bytes, writer, true);
        // A feed without any record of the location would leave it pending for ever: no merge
        // would announce it.
        if (parser.recordCount() == 0)
            return platform::Error{kWeatherFeedErrorDomain, kWeatherFeedEmptyCode,
                                   "the feed holds no weather of the location"};
        return std::nullopt;
    } catch (const ParseError& e) {
        // A ParseError may carry no error of its own; the callers take an empty result for
        // success, so a general one stands in.
        return e.error().value_or(platform::Error{
            kWeatherFeedErrorDomain, kWeatherFeedUnreadableCode, "the feed could not be read"});
    } catch (const HVPersistantStoreException& e) {
        return platform::Error{kHVPersistantStoreException, 0, e.reason()};
    }
}

// Wraps a download's body so that its completion block can tell a download that ran from one
// cancelled while it waited. A body that ran must clear its pending entry itself or leave it to a
// later step.
std::shared_ptr<WeatherDownloadBlockOperation> WeatherService::makeOperation(
    Kind kind, int64_t uid, WeatherDownloadBlockOperation::Body body) {
    auto operation = std::make_shared<WeatherDownloadBlockOperation>(
        [body = std::move(body)](platform::Operation& op) {
            // Set before the body starts: from here on the completion block leaves the pending
            // lists, the delegate and the caller's handler to the body.
            static_cast<WeatherDownloadBlockOperation&>(op).ran_.store(true);
            body(op);
        },
        kind);
    operation->setUid(uid);
    // A download cancelled before it ran gives its location back to the list of its kind, so
    // that the next query may queue it again.
    std::weak_ptr<WeatherService> weakSelf = weak_from_this();
    // The operation owns its completion block, so a shared pointer to itself in there would keep
    // both alive for ever.
    std::weak_ptr<WeatherDownloadBlockOperation> weakOperation = operation;
    operation->setCompletionBlock([weakSelf, weakOperation] {
        const auto self = weakSelf.lock();
        const auto op = weakOperation.lock();
        if (!self || !op || op->ran_.load()) return;
        const auto uid = op->uid();
        if (!uid) return;
        if (op->kind() == Kind::Observation)
            self->removeObsPending(*uid);
        else
            self->removeObjectFromPending(*uid);
        // The flag is set by trimQueue() just before it cancels. The delegate then hears
        // "complete" for a download that never ran, which closes the "started" it was told when
        // the forecast was queued.
        if (op->reportsCompletionWhenCancelled_.load())
            self->reportToDelegate([service = self.get(), uid = *uid](WeatherServiceDelegate& d) {
                d.downloadCompleteForServiceLocationID(*service, uid);
            });
        if (op->cancelled_) platform::dispatchMain(op->cancelled_);
    });
    return operation;
}

// Makes room for one more forecast by cancelling at most one waiting operation, of either kind.
// `reportCompletion` concerns the operation cancelled here, not the one about to be added.
void WeatherService::trimQueue(bool reportCompletion) {
    const auto operations = weatherDownloadQueue_->operations();
    const int count = int(operations.size());
    if (count < kTrimQueueLength) return;
    // The oldest is left alone; of the next ones, the first that waits goes.
    const int last = std::max(1, count - kTrimQueueLength);
    // With exactly kTrimQueueLength operations `last` is 1 and just the second is looked at; with
    // three more it is 3, so indexes 1 to 3 are tried. If all of those are running or done,
    // nothing is cancelled.
    for (int i = 1; i <= last && i < count; ++i) {
        const auto& operation = operations[size_t(i)];
        if (operation->isExecuting() || operation->isCancelled() || operation->isFinished())
            continue;
        // Stored before cancel(), because the completion block reads it once the cancel takes
        // effect.
        if (auto download = std::dynamic_pointer_cast<WeatherDownloadBlockOperation>(operation))
            download->reportsCompletionWhenCancelled_.store(reportCompletion);
        operation->cancel();
        return;
    }
}

// ---- the observation download

bool WeatherService::updateObsWeatherFromServerForLocation(const model::Location& location) {
    const auto id = location.uid();
    if (!id) return false;
    const int64_t uid = *id;
    // Asked before the observation mutex is taken, so that mutex is not held during the call.
    const bool forecastPending = isPending(uid);
    {
        std::lock_guard lock(pendingObsDownloadsMutex_);
        if (forecastPending || std::find(pendingObsDownloads_.begin(), pendingObsDownloads_.end(),
                                         uid) != pendingObsDownloads_.end())
            return false;
        // Search and insertion happen under one lock, so two threads asking for the same location
        // cannot both queue it.
        pendingObsDownloads_.push_back(uid);
    }
    auto body = [self = shared_from_this(), place = WeatherServiceParser::placeOf(location),
                 uid](platform::Operation&) {
        // Reported when the download starts to run; a forecast is reported as started when it is
        // queued.
        self->reportStarted(uid, kHVPluviUpdatedTypeObs);
        const platform::HttpResult answer = request(self->feedURL(kObsFeedScript, uid));
        if (!hasBytes(answer)) {
            // Offline or no answer: nothing to tell; the next query tries again.
            self->removeObsPending(uid);
            return;
        }
        const auto error = self->storeFeed(place, answer.response.body);
        // After a failure there is no merge to wait for, so the location is freed at once, before
        // the delegate hears of it.
        if (error) self->removeObsPending(uid);
        platform::dispatchMain([self, uid, error] {
            if (auto delegate = self->delegate()) {
                if (error)
                    delegate->downloadFailedForServiceWithErrorLocationID(*self, error, uid);
                else
                    delegate->downloadCompleteForServiceLocationID(*self, uid);
            }
            // The location stays pending until the merge has announced it.
            if (!error) self->postUpdated(uid, kHVPluviUpdatedTypeObs);
        });
    };
    auto operation = makeOperation(Kind::Observation, uid, std::move(body));
    // Low priority lets waiting forecasts go ahead of observations.
    operation->setQueuePriority(platform::OperationQueuePriority::Low);
    weatherDownloadQueue_->addOperation(std::move(operation));
    return true;
}

// ---- the forecast downloads

bool WeatherService::updateWeatherFromServerForLocation(const model::Location& location) {
    return updateWeatherFromServerForLocationAsynchronous(location, true);
}

// Downloads and stores one forecast on the calling thread, then reports on the main queue. The
// caller must have added the location to the pending list; both ways out of here remove it again.
void WeatherService::forecastDownload(int64_t uid, const model::LocationResult& place) {
    const platform::HttpResult answer = request(feedURL(kWeatherFeedScript, uid));
    // Noted once the request is over and whatever its outcome, so failed attempts count too.
    noteDownloadAttempt(uid);
    if (!hasBytes(answer)) {
        removeObjectFromPending(uid);
        platform::dispatchMain([self = shared_from_this(), uid, error = answer.error] {
            if (auto delegate = self->delegate())
                delegate->downloadFailedForServiceWithErrorLocationID(*self, error, uid);
        });
        return;
    }
    const auto error = storeFeed(place, answer.response.body);
    // The order matters: delegate first, then the notification, and the location is freed last.
    // Whoever asks for the same forecast from within one of those calls still finds it pending and
    // is refused.
    platform::dispatchMain([self = shared_from_this(), uid, error] {
        if (auto delegate = self->delegate()) {
            if (error)
                delegate->downloadFailedForServiceWithErrorLocationID(*self, error, uid);
            else
                delegate->downloadCompleteForServiceLocationID(*self, uid);
        }
        if (!error) self->postUpdated(uid, kHVPluviUpdatedTypeFull);
        self->removeObjectFromPending(uid);
    });
}

// True means that the download was accepted, or has run when `asynchronous` is false; whether it
// succeeded is told to the delegate only.
bool WeatherService::updateWeatherFromServerForLocationAsynchronous(const model::Location& location,
                                                                    bool asynchronous) {
    const auto id = location.uid();
    if (!id) return false;
    const int64_t uid = *id;
    // Checks and claims the location in one call; each later step relies on this claim.
    if (!addPending(uid)) return false;
    reportStarted(uid, kHVPluviUpdatedTypeFull);
    auto body = [self = shared_from_this(), place = WeatherServiceParser::placeOf(location),
                 uid](platform::Operation& operation) {
        // Cancelled by the trimming between its look and the cancel: it gave its place back.
        if (operation.isCancelled()) return;
        self->forecastDownload(uid, place);
    };
    if (!asynchronous) {
        // A plain operation that nobody cancels, just to satisfy the body's parameter. There is no
        // completion block on this path.
        platform::Operation onThisThread;
        body(onThisThread);
        return true;
    }
    // Trimmed before the new operation is added, so the new one can't be chosen for cancelling.
    trimQueue(true);
    weatherDownloadQueue_->addOperation(makeOperation(Kind::Forecast, uid, std::move(body)));
    return true;
}

// The variant that answers a handler: neither the delegate nor the notification is used for its
// outcome. Refusals call the handler at once on the calling thread, outcomes of the download on
// the main queue.
bool WeatherService::updateWeatherFromServerForLocationCompletionHandler(
    const model::Location& location, CompletionHandler handler) {
    const auto id = location.uid();
    if (!id) {
        if (handler)
            handler(false, platform::Error{kHVLocationIDUnknown, kHVLocationIDUnknownCode,
                                           "the location has no id"});
        return false;
    }
    const int64_t uid = *id;
    if (!addPending(uid)) {
        if (handler)
            handler(false, platform::Error{kHVDownloadPending, kHVDownloadPendingCode,
                                           "a forecast download of the location is pending"});
        return false;
    }
    auto body = [self = shared_from_this(), place = WeatherServiceParser::placeOf(location), uid,
                 handler](platform::Operation& operation) {
        if (operation.isCancelled()) return;
        const platform::HttpResult answer = request(self->feedURL(kWeatherFeedScript, uid));
        self->noteDownloadAttempt(uid);
        const std::optional<platform::Error> error =
            hasBytes(answer) ? self->storeFeed(place, answer.response.body) : answer.error;
        // Freed before the handler is queued, so a handler may ask for the same location again.
        self->removeObjectFromPending(uid);
        if (handler)
            platform::dispatchMain([handler, error] { handler(!error.has_value(), error); });
    };
    auto operation = makeOperation(Kind::Forecast, uid, std::move(body));
    // Cancelled before it ran, the download still answers its caller, once.
    if (handler) operation->cancelled_ = [handler] { handler(false, cancelledError()); };
    // The handler set above answers for a cancelled download of this kind, so the one trimmed here
    // is not reported to the delegate as complete.
    trimQueue(false);
    weatherDownloadQueue_->addOperation(std::move(operation));
    return true;
}

// Blocks the calling thread for the whole download and reports to nobody; the result is the only
// answer. As nothing outlives the call, `location` is used directly instead of a copy.
bool WeatherService::syncUpdateWeatherFromServerForLocation(const model::Location& location) {
    const auto id = location.uid();
    if (!id) return false;
    const int64_t uid = *id;
    if (!addPending(uid)) return false;
    std::optional<std::string> url = feedURL(kPhoneFeedScript, uid);
    if (!url)
        url = platform::urlWithQueryItems(developmentFeedURL(), {{"lid", std::to_string(uid)}});
    const platform::HttpResult answer = request(url);
    // storeFeed() returns an error or nothing, so "not" means that the weather was stored.
    const bool stored = hasBytes(answer) && !storeFeed(location, answer.response.body);
    // Stored or not, the location is free again: the merge carries the stored weather.
    removeObjectFromPending(uid);
    return stored;
}

}  // namespace services
