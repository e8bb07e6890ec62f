// Answers of the webcam directory: whatever arrives, the webcams read from it have a place on
// the globe, and a failure is told apart from an empty list.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "streaming/webcams/WebCamsTravel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list = streaming::WebCamsTravel::parseWebCamDirectoryAnswer(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!list) return 0;
    for (const streaming::WebCamListing& w : *list) {
        if (!std::isfinite(w.longitude) || !std::isfinite(w.latitude) ||
            std::fabs(w.longitude) > 180.0 || std::fabs(w.latitude) > 90.0)
            std::abort();
    }
    return 0;
}
