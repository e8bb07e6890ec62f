// What one relief tile costs the background step against decoding the whole raster: the
// detail relief of the bundle (4096 x 2048, tiles of 512), a finest-level tile region (512 x
// 512 samples at full resolution), a level-0 tile (a quarter of the raster at a quarter of the
// resolution, as the streamer asks for it) and the whole raster at full resolution, in one run.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ElevationStreamer.h"

namespace {

std::vector<uint8_t> readRaster() {
    std::ifstream in(std::string(NUBI_SOURCE_DIR) + "/resources/elevation/elevation_srtm.jp2",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void decode(benchmark::State& state, const PluviJP2DecodeRegion* region) {
    const std::vector<uint8_t> bytes = readRaster();
    PluviJP2ImageScope scope;
    if (!PluviJP2ImageInitWithMemory(&scope.image, bytes.data(), bytes.size())) {
        state.SkipWithError("no raster: run tools/relief/make_relief.sh");
        return;
    }
    for (auto _ : state) {
        if (!PluviJP2ImageDecodeRegion(&scope.image, region)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(scope.image.pixels);
    }
    state.SetLabel(std::to_string(scope.image.width) + "x" + std::to_string(scope.image.height));
}

// Level 2 (the finest), tile (5, 1): raster pixels 2560..3072 x 512..1024, no reduction.
void ReliefFinestTile(benchmark::State& state) {
    const PluviJP2DecodeRegion region{0, 2560, 512, 3072, 1024};
    decode(state, &region);
}

// Level 0, tile (1, 0): the eastern half at a quarter of the resolution.
void ReliefLevelZeroTile(benchmark::State& state) {
    const PluviJP2DecodeRegion region{2, 2048, 0, 4096, 2048};
    decode(state, &region);
}

// The streamer's own step: request, background decode and store of one finest tile.
void ReliefStreamerStep(benchmark::State& state) {
    const std::vector<uint8_t> bytes = readRaster();
    ElevationStreamer e{};
    ElevationStreamerCreate(&e, 512, 40);
    ElevationStreamerSetSource(&e, 0, bytes.data(), bytes.size());
    ElevationStream& s = e.streams[0];
    if (!s.raster.data) {
        state.SkipWithError("no raster: run tools/relief/make_relief.sh");
        ElevationStreamerDestroy(&e);
        return;
    }
    s.streamingTile.level = 2;
    s.streamingTile.x = 5;
    s.streamingTile.y = 1;
    for (auto _ : state) {
        s.streamingTile.decodeRequested = 1;
        ElevationStreamerUpdateAsync(&e);
        benchmark::DoNotOptimize(s.raster.pixels);
    }
    ElevationStreamerDestroy(&e);
}

void ReliefWholeRaster(benchmark::State& state) { decode(state, nullptr); }

}  // namespace

BENCHMARK(ReliefFinestTile)->Unit(benchmark::kMillisecond);
BENCHMARK(ReliefLevelZeroTile)->Unit(benchmark::kMillisecond);
BENCHMARK(ReliefStreamerStep)->Unit(benchmark::kMillisecond);
BENCHMARK(ReliefWholeRaster)->Unit(benchmark::kMillisecond);
