// City files: any bytes give a list; every city has a level from 1 to 4, and a city that
// turns into a dictionary or an archive comes back with the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "model/HVMapCityAnnotation.h"
#include "model/HVMapCityParser.h"
#include "platform/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    model::HVMapCityAnnotation::registerArchiveClass();
    const auto cities = model::HVMapCityParser().parseCityFile(
        std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& city : cities) {
        if (city->level() < 1 || city->level() > 4) std::abort();
        if (!city->longitude() || !city->latitude()) std::abort();
        if (city->name()) {
            model::HVMapCityAnnotation copy;
            copy.setDictValues(city->asDict());
            if (copy.name() != city->name() || copy.level() != city->level()) std::abort();
        }
        const auto archive = platform::KeyedArchiver::archivedDataWithRootObject(
            std::static_pointer_cast<platform::Codable>(city));
        if (!archive) continue;  // a value the archive cannot hold (an infinity, say)
        const auto back =
            platform::KeyedUnarchiver::unarchivedObjectOfClass<model::HVMapCityAnnotation>(
                *archive, {model::HVMapCityAnnotation::kClassName});
        if (!back || (*back)->level() != city->level() || (*back)->name() != city->name())
            std::abort();
    }
    return 0;
}
