// Feeds arbitrary bytes as a featured-content answer: reading the property list and listing
// its feeds never crashes, and every feed listed has the type "feed".
#include <cstdint>
#include <cstdlib>

#include "platform/PropertyList.h"
#include "services/AddOnService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list = platform::PropertyList::fromData(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!list) return 0;
    for (const QVariant& feed : services::AddOnService::searchForFeedItems(list->toMap()))
        if (feed.toMap().value(services::kFeaturedTypeKey).toString() != "feed") std::abort();
    return 0;
}
