#pragma once
// The one network request of every catalogue feed: a blocking GET that bypasses any cache.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace streaming {

inline constexpr double kDefaultFeedTimeoutSeconds = 20.0;
// The longest a feed request may take in all, and its largest answer: the whole catalogue is
// some hundred kilobytes. A server that drips its answer or never ends it fails the request.
inline constexpr double kDefaultFeedDeadlineSeconds = 60.0;
inline constexpr std::size_t kMaxFeedBytes = std::size_t(4) << 20;

struct FeedResponse {
    std::optional<std::string> data;  // the body, whatever the status; absent on failure
    std::optional<platform::Error> error;
    long status = 0;  // of the answer; 0 without one
};

// The answer's body regardless of its status; an empty body counts as a failure too, so
// that no caller reads "nothing" as an empty but valid feed.
// `timeoutSeconds` bounds the time without progress, `deadlineSeconds` the whole request.
FeedResponse fetchFeed(const std::string& url, double timeoutSeconds,
                       double deadlineSeconds = kDefaultFeedDeadlineSeconds,
                       std::size_t maxBytes = kMaxFeedBytes);

}  // namespace streaming
