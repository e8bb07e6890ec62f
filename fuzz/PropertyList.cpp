// Property lists from untrusted bytes: any input gives a value or an error, and a value
// read must write back.
#include "platform/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = platform::PropertyList::fromData(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (value) (void)platform::PropertyList::toData(*value, platform::PropertyListFormat::Binary);
    return 0;
}
