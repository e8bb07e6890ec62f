// Decode throughput of ReadGRIBMessage against ecCodes on the same GRIB edition 1 messages
// (simple packing, 144 x 73 GFS fields). Counters: points decoded per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "streaming/GRIBMessage.h"

#ifdef NUBI_HAVE_ECCODES
#include <eccodes.h>
#endif

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/grib/" + name + ".grib1",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kFields[] = {"gfs_sd_8bit", "gfs_10u_13bit", "gfs_2t_16bit", "gfs_sp_24bit",
                               "gfs_soilt_bitmap"};

void ReadGRIBMessageBytes(benchmark::State& state) {
    const auto bytes = Fixture(kFields[state.range(0)]);
    state.SetLabel(kFields[state.range(0)]);
    int64_t points = 0;
    for (auto _ : state) {
        GRIBMessage<uint8_t> m{};
        if (ReadGRIBMessage(bytes.data(), bytes.size(), &m, 1.0, 127.5, 0.0, 255.0) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(m.data);
        points += int64_t(m.Ni) * m.Nj;
        std::free(m.data);
    }
    state.counters["points"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(ReadGRIBMessageBytes)->DenseRange(0, 4);

#ifdef NUBI_HAVE_ECCODES
void EcCodesDoubles(benchmark::State& state) {
    const auto bytes = Fixture(kFields[state.range(0)]);
    state.SetLabel(kFields[state.range(0)]);
    std::vector<double> values;
    int64_t points = 0;
    for (auto _ : state) {
        codes_handle* h = codes_handle_new_from_message(nullptr, bytes.data(), bytes.size());
        size_t size = 0;
        if (!h || codes_get_size(h, "values", &size) != 0) {
            state.SkipWithError("ecCodes failed");
            break;
        }
        values.resize(size);
        codes_get_double_array(h, "values", values.data(), &size);
        benchmark::DoNotOptimize(values.data());
        points += int64_t(size);
        codes_handle_delete(h);
    }
    state.counters["points"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}
BENCHMARK(EcCodesDoubles)->DenseRange(0, 4);
#endif

}  // namespace
