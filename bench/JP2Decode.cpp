// Decode throughput of PluviJP2Image (memory stream, interleaved output) against a plain
// OpenJPEG decode of the same file the way opj_decompress does it (file stream, full decode,
// planar output). Same files, same strict decoder set-up, one thread each.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/PluviJP2Image.h"

namespace {

// A 1024 x 512 16-bit field (lossy 9/7), a 256 x 128 16-bit field (lossless 5/3), and a
// 128 x 96 field in 32-pixel tiles.
const char* const kFiles[] = {"bench16.jp2", "grey16.jp2", "tiled16.jp2"};

std::string path(int64_t index) {
    return std::string(NUBI_SOURCE_DIR) + "/tests/fixtures/jp2/" + kFiles[index];
}

std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void PluviJP2ImageWholeDecode(benchmark::State& state) {
    const std::vector<uint8_t> bytes = readFile(path(state.range(0)));
    uint64_t samples = 0;
    for (auto _ : state) {
        PluviJP2ImageScope scope;
        PluviJP2ImageInitWithMemory(&scope.image, bytes.data(), bytes.size());
        if (!PluviJP2ImageDecode(&scope.image)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(scope.image.pixels);
        samples = uint64_t(scope.image.width) * scope.image.height * scope.image.numComponents;
    }
    state.SetLabel(kFiles[state.range(0)]);
    state.counters["samples/s"] = benchmark::Counter(double(samples) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

// Streams and codecs are both void* in OpenJPEG's API: one deleter type each.
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

void OpenJPEGFileDecode(benchmark::State& state) {
    const std::string file = path(state.range(0));
    uint64_t samples = 0;
    for (auto _ : state) {
        std::unique_ptr<opj_stream_t, StreamDeleter> stream(
            opj_stream_create_default_file_stream(file.c_str(), OPJ_TRUE));
        std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(OPJ_CODEC_JP2));
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_setup_decoder(codec.get(), &parameters);
        opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
        opj_image_t* raw = nullptr;
        const bool header = opj_read_header(stream.get(), codec.get(), &raw);
        std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
        if (!header || !opj_decode(codec.get(), stream.get(), image.get()) ||
            !opj_end_decompress(codec.get(), stream.get())) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(image->comps[0].data);
        samples = uint64_t(image->comps[0].w) * image->comps[0].h * image->numcomps;
    }
    state.SetLabel(kFiles[state.range(0)]);
    state.counters["samples/s"] = benchmark::Counter(double(samples) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(PluviJP2ImageWholeDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenJPEGFileDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
