// Feeds arbitrary documents to the production-feed reader: its time stamps and records must
// stay consistent (every record's date is among the time stamps). The height it names is read
// as a catalogue level and as a level value, as the data catalogue matches answers to levels.
#include "streaming/ProductionFeedParser.h"

#include <QCoreApplication>

#include "streaming/HeightLevel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The readers report on the main queue: an application object takes the reports, and each run
// hands them out, as the app's loop would.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);  // kept for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    auto parser = streaming::ProductionFeedParser::create();
    parser->parseData(document, [](auto result, auto error) {
        if (!result) std::abort();
        if (result->timestamps.has_value() == error.has_value()) std::abort();
        if (!result->mtimes) return;
        for (const auto& record : *result->mtimes) {
            if (!record.dtg.isValid() || !record.mtime.isValid()) std::abort();
            if (std::find(result->timestamps->begin(), result->timestamps->end(), record.dtg) ==
                result->timestamps->end())
                std::abort();
        }
        if (streaming::ProductionFeedResult::fromVariant(result->toVariant()) != *result)
            std::abort();
        if (result->height) {
            const streaming::HeightLevel level(*result->height);
            if (level.isValid() && (level.pressure() < 0 || level.altitude() < -1000))
                std::abort();
            if (const auto value = streaming::HeightLevel::levelValueOfText(*result->height))
                if (*value < 0) std::abort();
        }
    });
    QCoreApplication::sendPostedEvents();
    return 0;
}
