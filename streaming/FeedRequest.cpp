#include "streaming/FeedRequest.h"

#include "platform/Http.h"
#include "streaming/MapServiceError.h"

namespace streaming {

FeedResponse fetchFeed(const std::string& url, double timeoutSeconds) {
    platform::HttpOptions options;
    options.timeoutSeconds = timeoutSeconds;
    platform::HttpResult result = platform::httpGet(url, options);
    if (result.error) return {std::nullopt, result.error};
    if (result.response.body.empty()) return {std::nullopt, invalidFeedError()};
    return {std::move(result.response.body), std::nullopt};
}

}  // namespace streaming
