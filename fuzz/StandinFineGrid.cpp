// The stand-in's refinement of the set's field files on arbitrary bytes: the first byte picks
// the form the name gives (PNG, JPEG 2000, HVG, GRIB), the rest is the file. Every input must
// be refined or refused cleanly, and a refined GRIB message must decode again.
#include <string>

#include "streaming/GRIBMessage.h"
#include "tools/standin/FineGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kNames[] = {"u_10_000.png", "msl_0_000.jp2", "preca_0_000.hvg",
                                         "gfs_10u_10_000.grb"};
    const char* name = kNames[data[0] % 4];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto refined = standin::refineFieldFile(data[0] % 4 == 0 ? "u" : "x", name, bytes);
    if (refined && data[0] % 4 == 3) {
        grib::GRIBRecord record;
        if (!grib::DecodeGRIBRecord(reinterpret_cast<const uint8_t*>(refined->data()),
                                    refined->size(), record))
            __builtin_trap();
    }
    return 0;
}
