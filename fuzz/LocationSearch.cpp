// Search texts typed by the user: any text gives an answer without touching the SQL, and a
// place stored under a name is found by that name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "model/LocationStore.h"

namespace {

model::LocationResult place(int32_t uid, const QString& name) {
    model::LocationResult result;
    result.setUid(uid);
    result.setName(name);
    result.setLatitude(50.0);
    result.setLongitude(10.0);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A store in memory, made again every 50 runs so that it stays small.
    static std::unique_ptr<model::LocationStore> store;
    static int32_t runs = 0;
    if (!store || runs % 50 == 0) {
        store = std::make_unique<model::LocationStore>(":memory:");
        store->addLocation(place(1, QStringLiteral("New York")));
        store->addLocation(place(2, QStringLiteral("Zürich")));
    }
    ++runs;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)model::LocationStore::searchPattern(text);
    (void)store->localSearchLocations(text);
    if (text.size() >= 2 && store->addLocation(place(1000 + runs % 50, text))) {
        const auto found = store->localSearchLocations(text);
        bool seen = false;
        for (const auto& result : found.value_or(std::vector<model::LocationResult>()))
            seen = seen || result.uid() == 1000 + runs % 50;
        if (!seen) std::abort();
    }
    return 0;
}
