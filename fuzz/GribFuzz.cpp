// The GRIB decoder on arbitrary bytes: every input must decode or fail cleanly.
#include <cstdlib>

#include "streaming/GRIBMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GRIBMessage<uint8_t> bytes{};
    if (ReadGRIBMessage(data, size, &bytes, 1.0, 127.5, 0.0, 255.0) == 0) {
        // Touch every element so that a short allocation shows.
        unsigned sum = 0;
        for (size_t i = 0, n = size_t(bytes.Ni) * size_t(bytes.Nj); i < n; ++i)
            sum += bytes.data[i];
        std::free(bytes.data);
        if (sum == 0xFFFFFFFFu) std::abort();
    }
    GRIBMessage<float> floats{};
    if (ReadGRIBMessage(data, size, &floats, 2.0, -1.0, -1e30, 1e30) == 0) std::free(floats.data);
    return 0;
}
