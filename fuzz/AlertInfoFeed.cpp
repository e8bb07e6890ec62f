// Feeds arbitrary bytes to the alert definitions reader and, as a stored definitions file,
// to the archive reader: neither crashes, and what the reader gives archives and reads back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/KeyedArchive.h"
#include "services/HVAlertInfoParser.h"

using services::HVWarnInfoDescriptor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HVWarnInfoDescriptor::registerArchiveClass();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    services::HVAlertInfoParser parser;
    const auto result = parser.parseAlertInfoData(input, "en", "en_US");
    QVariantList root;
    for (const auto& info : result.warningList) {
        if (!info) std::abort();
        (void)info->asDict();
        root.push_back(platform::codableVariant(info));
    }
    if (const auto archived = platform::KeyedArchiver::archivedDataWithRootObject(root)) {
        const auto back = platform::KeyedUnarchiver::unarchivedObject(
            *archived, {HVWarnInfoDescriptor::kClassName});
        if (!back || back->toList().size() != root.size()) std::abort();
    }
    (void)platform::KeyedUnarchiver::unarchivedObject(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
        {HVWarnInfoDescriptor::kClassName});
    return 0;
}
