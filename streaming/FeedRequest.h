#pragma once
// The one network request of every catalogue feed: a blocking GET that bypasses any cache.
#include <optional>
#include <string>

#include "platform/Error.h"

namespace streaming {

inline constexpr double kDefaultFeedTimeoutSeconds = 20.0;

struct FeedResponse {
    std::optional<std::string> data;  // the body, whatever the status; absent on failure
    std::optional<platform::Error> error;
};

// The answer's body regardless of its status; an empty body counts as a failure too, so
// that no caller reads "nothing" as an empty but valid feed.
FeedResponse fetchFeed(const std::string& url, double timeoutSeconds);

}  // namespace streaming
