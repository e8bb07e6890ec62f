#pragma once
// Error domains and codes of the map catalogue client.
#include "platform/Error.h"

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

}  // namespace streaming
