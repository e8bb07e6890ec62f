// Background decode throughput per request type, in megabytes of input a second: the
// 16-bit JPEG 2000 pressure field, the precipitation and cloud-simulation HVG containers and
// the GRIB wind-detail fields, each through the whole conversion of one request; then the
// steps of the precipitation conversion alone, to show which one costs most.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/PixelRoutines.h"
#include "engine/PluviJP2Image.h"
#include "streaming/GRIBMessage.h"
#include "streaming/HVGReader.h"
#include "streaming/StreamedImage.h"
#include "streaming/WorldMapStreamingService.h"
#include "tools/hvgwrite/HVGWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Paths are taken from the source tree's root, so the benchmarks can run from any working
// directory. A file that can't be opened gives an empty vector, not an error, and the caller
// passes that on as its input.
Bytes readFile(const std::string& relative) {
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Encodes in memory: the buffer writes straight into `out`, which is declared first so that it
// outlives the buffer.
Bytes png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(out.begin(), out.end());
}

// A cloud-simulation container like the server's: three levels of 512 x 256 grey fields with
// their mipmap chains down to 64 x 32, as PNG.
Bytes cloudContainer() {
    std::vector<hvgwrite::HVGWriterEntry> entries;
    for (int level : {850, 500, 300}) {
        QImage field(512, 256, QImage::Format_Grayscale8);
        // The value stays between 28 and 228 (128 plus or minus 100), so the cast to a byte never
        // wraps. `level` only shifts the phase of the sine, which gives the three fields different
        // content to compress.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x)
                field.scanLine(y)[x] =
                    uint8_t(128 + 100 * std::sin(x / 23.0 + level) * std::cos(y / 17.0));
        hvgwrite::HVGWriterEntry entry{3, level, {}};
        // Widths 512, 256, 128 and 64 give four blobs an entry, largest first, so the container
        // holds 12 PNGs. Each one is scaled from the full field, not from the previous size.
        for (int w = 512; w >= 64; w /= 2) entry.blobs.push_back(png(field.scaled(w, w / 2)));
        entries.push_back(entry);
    }
    return hvgwrite::HVGWrite(entries);
}

// Times one request's conversion again and again on the same input. The service and the descriptor
// with its bytes are made once, outside the timed loop; each pass makes a new request that shares
// the descriptor, so creating the request is part of the measured time.
void convert(benchmark::State& state, int type, const Bytes& bytes) {
    streaming::WorldMapStreamingService service;
    auto desc = std::make_shared<streaming::NGImageDescriptor>();
    desc->setImageData(bytes);
    for (auto _ : state) {
        auto request = streaming::ImageDownloadData::initGRIBDataType(type, 0, 0);
        request->setImageDesc(desc);
        service.convert(*request);
        // A request whose type is no longer the one asked for counts as a failed conversion. The
        // return leaves the loop at once, so no throughput is set for that run.
        if (request->type() != type) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(request->images());
    }
    // The rate counts encoded input bytes, not decoded pixels: 100 passes over a 2 MB file count
    // as 200 MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void Pressure16BitJP2(benchmark::State& state) {
    convert(state, streaming::ImageDownloadDataTypePressure,
            readFile("tests/fixtures/jp2/bench16.jp2"));
}
void PrecipitationHVG(benchmark::State& state) {
    convert(state, streaming::ImageDownloadDataTypePrecipitation,
            readFile("tests/fixtures/hvg/preca.hvg"));
}
// The container is built before `convert` starts its loop, so drawing and PNG encoding are not
// timed.
void CloudSimulationHVG(benchmark::State& state) {
    convert(state, streaming::ImageDownloadDataTypeCloudSim, cloudContainer());
}
void WindDetailGRIBBundle(benchmark::State& state) {
    convert(state, streaming::ImageDownloadDataTypeWindDetailU,
            readFile("resources/wrf/wind/20130808_1200_0_10u.grb"));
}
// Same request type as the bundle benchmark above; only the input file differs.
void WindGRIBGlobal(benchmark::State& state) {
    convert(state, streaming::ImageDownloadDataTypeWindDetailU,
            readFile("tests/fixtures/grib/gfs_10u_13bit.grib1"));
}

// The precipitation conversion's steps, on the same container.
struct PrecipitationParts {
    // Declared first because the constructor reads from it. The blob pointers are used after the
    // local reader is gone and are never freed here, so treat them as views into these bytes:
    // don't change or copy the struct while they are in use.
    Bytes container = readFile("tests/fixtures/hvg/preca.hvg");
    const uint8_t* amounts = nullptr;
    uint32_t amountsSize = 0;
    const uint8_t* types = nullptr;
    uint32_t typesSize = 0;
    PrecipitationParts() {
        HVGReader reader;
        HVGReaderInit(&reader, container.data(), container.size());
        // Index 1 gives the amounts, decoded below as JPEG 2000, and index 0 the type image; the
        // two go to different decoders.
        amountsSize = HVGReaderGetBlob(&reader, 1, 0, &amounts);
        typesSize = HVGReaderGetBlob(&reader, 0, 0, &types);
    }
};

void StepValidateContainer(benchmark::State& state) {
    PrecipitationParts p;
    for (auto _ : state)
        benchmark::DoNotOptimize(validateHVG(p.container.data(), p.container.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.container.size()));
}
void StepDecodeAmountsJP2(benchmark::State& state) {
    PrecipitationParts p;
    for (auto _ : state) {
        PluviJP2ImageScope jp2;
        PluviJP2ImageInitWithMemory(&jp2.image, p.amounts, p.amountsSize);
        PluviJP2ImageDecode(&jp2.image);
        benchmark::DoNotOptimize(jp2.image.pixels);
    }
    // The rate is based on the whole container, though only one blob is decoded. The precipitation
    // steps all share this base, so their rates compare directly with each other and with
    // PrecipitationHVG.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.container.size()));
}
void StepDecodeTypeImage(benchmark::State& state) {
    PrecipitationParts p;
    for (auto _ : state) {
        streaming::ImageData d = streaming::imageDataFromImage(
            streaming::decodeStreamedImage(p.types, p.typesSize), true);
        benchmark::DoNotOptimize(d.data);
        // The pixel block belongs to the caller; without this each pass would leak one decoded
        // image. The release is timed too.
        std::free(d.data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.container.size()));
}
void StepPackPrecipitation(benchmark::State& state) {
    PrecipitationParts p;
    // 32,768 constant values stand in for decoded fields. The routine gets a single count, so all
    // three buffers must hold at least that many elements. `p` serves only for the container size
    // in the rate.
    const size_t count = 256 * 128;
    std::vector<uint16_t> amounts(count, 1234), out(count);
    std::vector<uint8_t> types(count, 2);
    for (auto _ : state) {
        PackPrecipitationValueAndType(out.data(), amounts.data(), types.data(), count);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.container.size()));
}
void StepGRIBDecodeOnly(benchmark::State& state) {
    const Bytes bytes = readFile("tests/fixtures/grib/gfs_10u_13bit.grib1");
    for (auto _ : state) {
        grib::GRIBRecord record;
        benchmark::DoNotOptimize(grib::DecodeGRIBRecord(bytes.data(), bytes.size(), record));
    }
    // Based on the GRIB file's own size, as in WindGRIBGlobal, which reads the same file; the gap
    // between the two is what the conversion costs beyond decoding.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(Pressure16BitJP2)->Unit(benchmark::kMillisecond);
BENCHMARK(PrecipitationHVG)->Unit(benchmark::kMillisecond);
BENCHMARK(CloudSimulationHVG)->Unit(benchmark::kMillisecond);
BENCHMARK(WindDetailGRIBBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(WindGRIBGlobal)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepValidateContainer)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepDecodeAmountsJP2)->Unit(benchmark::kMillisecond);
BENCHMARK(StepDecodeTypeImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepPackPrecipitation)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepGRIBDecodeOnly)->Unit(benchmark::kMicrosecond);
