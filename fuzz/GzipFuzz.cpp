// gzip and zlib inflation of arbitrary bytes, with a small output cap so that bombs end fast;
// what inflates must deflate and inflate back to the same bytes.
#include <cstdlib>

#include "platform/NSDataExtension.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto inflated = gzipInflate(input, 1 << 20);
    if (!inflated) return 0;
    const auto deflated = gzipDeflate(*inflated);
    if (!deflated || gzipInflate(*deflated, 1 << 20) != inflated) std::abort();
    return 0;
}
