// Location dictionaries from untrusted property lists (the settings file, the cloud mirror, a
// hand-off): any dictionary gives a record; a record that passes its validity check turns back
// into a dictionary that gives an equal record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/LocationResult.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = platform::PropertyList::fromData(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!value || value->typeId() != QMetaType::QVariantMap) return 0;
    const model::LocationResult location(value->toMap());
    (void)location.objTimeZone();
    (void)location.description();
    const double km = location.distance(model::LocationResult::defaultSearchResult());
    // Positions are taken in single precision: beyond its range they have no distance.
    auto representable = [](double degrees) { return std::isfinite(float(degrees)); };
    if (representable(location.latitude().value_or(0)) &&
        representable(location.longitude().value_or(0)) && std::isnan(km))
        std::abort();
    if (location.checkValidity()) {
        const model::LocationResult again(location.asDict());
        if (!again.isEqual(location) || again.name() != location.name()) std::abort();
    }
    return 0;
}
