/*
 * Runs one GET under the three limits and turns the outcome into either data or an error, never
 * both.
 */
#include "streaming/FeedRequest.h"

#include "platform/Http.h"
#include "streaming/MapServiceError.h"

namespace streaming {

FeedResponse fetchFeed(const std::string& url, double timeoutSeconds, double deadlineSeconds,
                       std::size_t maxBytes) {
    platform::HttpOptions options;
    options.timeoutSeconds = timeoutSeconds;
    options.totalTimeoutSeconds = deadlineSeconds;
    options.maxBodyBytes = maxBytes;
    platform::HttpResult result = platform::httpGet(url, options);
    if (result.error) return {std::nullopt, result.error};
    const long status = result.response.status;
    // Only emptiness is judged here: a 404 with a page comes back as data, so callers that care
    // must check the status.
    if (result.response.body.empty()) return {std::nullopt, invalidFeedError(), status};
    return {std::move(result.response.body), std::nullopt, status};
}

}  // namespace streaming
