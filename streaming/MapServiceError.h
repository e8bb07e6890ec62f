#pragma once
// Error domains and codes of the map catalogue client.
#include "platform/Error.h"
#include "platform/Http.h"

namespace streaming {

inline constexpr const char* kMapInvalidFeedDomain = "MapInvalidFeedDomain";
inline constexpr const char* kMapParserDomain = "MapParserDomain";
inline constexpr long kMapFeedErrorCode = 1313;
inline constexpr const char* kInvalidFeedDataDescription = "invalid feed data retrieved";
inline constexpr const char* kParameterValueNotSetReason = "Parameter value not set";

// A feed answer that holds nothing usable.
inline platform::Error invalidFeedError() {
    return platform::Error{kMapInvalidFeedDomain, kMapFeedErrorCode, kInvalidFeedDataDescription};
}

// A feed that names no product.
inline platform::Error parameterNotSetError() {
    return platform::Error{kMapParserDomain, kMapFeedErrorCode, kParameterValueNotSetReason};
}

inline constexpr const char* kMapFeedGoneDomain = "MapFeedGoneDomain";

// Statuses by which the service says it has no such thing (404) or no longer has it (410).
inline bool isGoneStatus(long status) { return status == 404 || status == 410; }

// A feed the service answered with such a status and nothing readable: it has no such feed (a
// product or level it does not have). The code is the status.
inline platform::Error feedGoneError(long status) {
    return platform::Error{kMapFeedGoneDomain, status, "the service has no such feed"};
}

inline bool isFeedGoneError(const platform::Error& error) {
    return error.domain == kMapFeedGoneDomain;
}

// A request that got no answer from the service at all: it could not be reached, stopped
// answering or broke off. An answer that was an error page does not count.
inline bool isNoAnswerError(const platform::Error& error) {
    if (error.domain != platform::kURLErrorDomain) return false;
    switch (error.code) {
        case platform::URLErrorUnknown:
        case platform::URLErrorTimedOut:
        case platform::URLErrorCannotFindHost:
        case platform::URLErrorCannotConnectToHost:
        case platform::URLErrorNetworkConnectionLost:
        case platform::URLErrorSecureConnectionFailed:
            return true;
        default:
            return false;
    }
}

}  // namespace streaming
