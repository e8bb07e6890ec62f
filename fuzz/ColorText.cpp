// Colour texts from data: malformed text gives nothing, and a colour read writes back as the
// same text in lower case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/Components.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto color = model::Components::colorWithHex(text, 1.0f);
    if (color && model::Components::asHex(*color) != text.toLower()) std::abort();
    return 0;
}
