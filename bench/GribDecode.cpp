// Decode throughput of ReadGRIBMessage against ecCodes on the same GRIB edition 1 messages
// (simple packing, 144 x 73 GFS fields), and of a constant field of the largest grid decoded
// (0 bits per value: a message of a hundred bytes). Counters: points decoded per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "streaming/GRIBMessage.h"
#include "tests/streaming/GribTestSupport.h"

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

// Decodes `bytes` as the wind-detail conversion does, once per iteration; points decoded.
int64_t DecodeRepeatedly(benchmark::State& state, const std::vector<uint8_t>& bytes) {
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
    return points;
}

void ReadGRIBMessageBytes(benchmark::State& state) {
    state.SetLabel(kFields[state.range(0)]);
    DecodeRepeatedly(state, Fixture(kFields[state.range(0)]));
}
BENCHMARK(ReadGRIBMessageBytes)->DenseRange(0, 4);

// 2048 x 2048 points (the largest grid), all 1.0: the decode is bound by writing the result.
void ReadGRIBMessageConstant(benchmark::State& state) {
    gribtest::MessageFields fields;
    fields.Ni = 2048;
    fields.Nj = 2048;
    fields.bitsPerValue = 0;
    fields.reference = {0x41, 0x10, 0x00, 0x00};
    const auto bytes = gribtest::BuildMessage(fields);
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
    state.SetBytesProcessed(DecodeRepeatedly(state, bytes));  // one byte written per point
}
BENCHMARK(ReadGRIBMessageConstant)->Unit(benchmark::kMillisecond);

// What writing the same bytes costs: the speed the constant decode can reach.
void FillBytes(benchmark::State& state) {
    const size_t n = size_t(2048) * 2048;
    for (auto _ : state) {
        auto* p = static_cast<uint8_t*>(std::malloc(n));
        std::memset(p, 128, n);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(FillBytes)->Unit(benchmark::kMillisecond);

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
