// Feeds arbitrary documents to the production-feed reader: its time stamps and records must
// stay consistent (every record's date is among the time stamps). The height it names is read
// as a catalogue level and as a level value, as the data catalogue matches answers to levels.
// Then the catalogue client's lists are made of the result: the sorted stamps, and each stamp's
// first record, checked against a plain walk of the records; and of the steps it keeps of the
// result, whose lists are the whole lists' ends. A short input is also read as one date, in the
// feed's own form as the date reader reads it.
#include "streaming/ProductionFeedParser.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "streaming/HeightLevel.h"
#include "streaming/MapService.h"

// The readers report on the main queue: an application object takes the reports, and each run
// hands them out, as the app's loop would.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);  // kept for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    auto parser = streaming::ProductionFeedParser::create();
    if (size <= 40) {
        const auto read = parser->parseDate(document);
        const auto expected = parser->formatter().parse(document);
        if (read.has_value() != expected.has_value()) std::abort();
        if (read && (read->toMSecsSinceEpoch() != expected->toMSecsSinceEpoch() ||
                     read->timeSpec() != expected->timeSpec()))
            std::abort();
    }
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
        const auto stamps = streaming::MapService::productionTimeStampList(*result);
        if (stamps.size() > 40 || !std::is_sorted(stamps.begin(), stamps.end())) std::abort();
        std::vector<QDateTime> sorted = *result->timestamps;
        std::stable_sort(sorted.begin(), sorted.end());
        const auto files = streaming::MapService::productionFileList(*result);
        size_t next = 0;
        for (const QDateTime& stamp : sorted) {
            const auto first =
                std::find_if(result->mtimes->begin(), result->mtimes->end(),
                             [&stamp](const auto& record) { return record.dtg == stamp; });
            if (first == result->mtimes->end()) continue;
            if (next >= files.size() || files[next] != *first) std::abort();
            ++next;
        }
        if (next != files.size()) std::abort();
        // What is kept of a long list: its ends, and no more.
        constexpr size_t kEnd = streaming::MapService::kProductionStepsKeptAtEachEnd;
        const auto kept = streaming::MapService::keptProductionSteps(*result);
        if (streaming::MapService::productionTimeStampList(kept) != stamps) std::abort();
        if (result->timestamps->size() <= 2 * kEnd && result->mtimes->size() <= 2 * kEnd) {
            if (kept != *result) std::abort();
        } else if (kept.timestamps->size() > 4 * kEnd || kept.mtimes->size() > 2 * kEnd) {
            std::abort();
        }
        const auto keptFiles = streaming::MapService::productionFileList(kept);
        if (files.size() <= 2 * kEnd) {
            if (keptFiles != files) std::abort();
        } else if (keptFiles.size() != 2 * kEnd ||
                   !std::equal(keptFiles.begin(), keptFiles.begin() + kEnd, files.begin()) ||
                   !std::equal(keptFiles.end() - kEnd, keptFiles.end(), files.end() - kEnd)) {
            std::abort();
        }
        if (result->height) {
            const streaming::HeightLevel level(*result->height);
            if (level.isValid() && (level.pressure() < 0 || level.altitude() < -1000)) std::abort();
            if (const auto value = streaming::HeightLevel::levelValueOfText(*result->height))
                if (*value < 0) std::abort();
        }
    });
    QCoreApplication::sendPostedEvents();
    return 0;
}
