#pragma once
// Relief for the globe: square tiles of 16-bit terrain heights cut on demand out of two
// JPEG 2000 rasters of the whole world held compressed in memory. Stream 0 holds the detailed
// relief, stream 1 the coarse reference relief. A tile is decoded on a background thread at
// the resolution its level needs and uploaded as a luminance-alpha texture (low byte in
// luminance, high byte in alpha) on the GL thread the first time it is drawn.
//
// Tiles follow the engine's grid: level z has 2^(z+1) columns and 2^z rows of `tileSize`
// pixels, column 0 at 180 W, row 0 at the north pole. Each stream keeps its tiles in a
// small pool that decodes a tile only once it has been wanted repeatedly and reuses the
// least recently used slot.
//
// Threads: ElevationStreamerUpdateAsync runs on a background thread under the busy flag; every
// other function runs on the GL thread. The stream's two decode flags are the only hand-over.
#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>

#include "engine/PluviJP2Image.h"

// A decoded tile as the weather layers read it. The margins are the parts of the tile's
// nominal area that lie outside the raster, in decoded pixels: left and top 0 or more, right
// and bottom 0 or less.
struct ElevationTile {
    const uint8_t* pixels;  // 16-bit heights, rows from the north; set at every access
    int32_t streamIndex;
    int32_t width, height;  // of the decoded region
    GLuint texture;         // 0 until the tile is first drawn
    int32_t level, x, y;
    int32_t marginLeft, marginTop, marginRight, marginBottom;
};

// One slot of a tile pool.
struct SphereTileData {
    int32_t age;  // -1 empty; 0 used since the last aging step
    int32_t hits;
    int32_t level, x, y;
    uint8_t* data;  // decoded bytes, 16-byte aligned; null until decoded
    int32_t dataSize;
    ElevationTile* tile;
};

using SphereTileReleaseFunc = void (*)(ElevationTile* tile);

struct SphereTileDataPool {
    uint32_t allPresent;  // no wanted tile waits for its decode
    uint32_t revision;    // counts the tiles stored and dropped
    int32_t capacity;
    int32_t pinnedCount;    // the first slots, never aged or replaced
    uint32_t hotThreshold;  // lookups before a missing tile is decoded
    SphereTileData* slots;
    SphereTileReleaseFunc release;
};

// The tile in work of one stream. The GL thread sets the key and then `decodeRequested`; the
// background step writes the region, pixels and margins, then sets `decodeDone` and clears
// `decodeRequested`.
struct ElevationStreamingTile {
    std::atomic<uint32_t> decodeRequested;
    std::atomic<uint32_t> decodeDone;
    int32_t level, x, y;
    int32_t marginLeft, marginTop, marginRight, marginBottom;
};

struct ElevationStream {
    int32_t index;
    int32_t width, height;  // of the raster; 0 without one
    int32_t maxReduce;      // log2 height - 4
    int32_t finestLevel;    // log2 height - tileSizeLog2
    PluviJP2Image raster;
    SphereTileDataPool pool;
    ElevationStreamingTile streamingTile;
};

struct ElevationStreamer {
    ElevationStream streams[2];
    int32_t tileSize;
    int32_t tileSizeLog2;
    std::atomic<int64_t> busy;  // 0 free, 1 taken by a decode step or by destroy
};

// `tileSize` is a power of two (the facade passes 512); `capacity` tiles per stream (40).
void ElevationStreamerCreate(ElevationStreamer* streamer, int32_t tileSize, int32_t capacity);
// Copies the JPEG 2000 file into the stream and reads its header. A raster that is not one
// component of 16 bits, or lower than one tile, is refused with a message; the stream then
// stays empty. Set-up only, before the first update step: a running decode reads the raster.
void ElevationStreamerSetSource(ElevationStreamer* streamer, int32_t streamIndex, const void* bytes,
                                size_t length);
// GL thread, once per update: stores a finished decode and names the next tile to decode.
void ElevationStreamerUpload(ElevationStreamer* streamer);
// Background, once per frame: decodes the named tiles unless another step holds the flag.
void ElevationStreamerUpdateAsync(ElevationStreamer* streamer);
// The decode itself, for the caller that holds the busy flag.
void ElevationStreamerDecode(ElevationStreamer* streamer);
// The best tile there is for (level, x, y) of the stream, with its texture, or null: the tile
// itself, the finest-level tile that covers it, or a coarser one while it is missing.
ElevationTile* ElevationStreamerTileTexture(ElevationStreamer* streamer, int32_t streamIndex,
                                            int32_t level, int32_t x, int32_t y);
// Changes whenever a tile of either stream is stored or dropped.
uint32_t ElevationStreamerGetRevision(const ElevationStreamer* streamer);
// 1 when no wanted tile of either stream waits for its decode.
int32_t ElevationStreamerIsReady(const ElevationStreamer* streamer);
// Waits for a decode in progress, then frees both streams; the caller frees the streamer.
void ElevationStreamerDestroy(ElevationStreamer* streamer);

// The tile pool.
void TileDataPoolInit(SphereTileDataPool* pool, int32_t capacity, uint32_t hotThreshold,
                      SphereTileReleaseFunc release);
void TileDataPoolPin(SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y);
void TileDataPoolResetSlot(SphereTileDataPool* pool, SphereTileData* slot, int32_t level, int32_t x,
                           int32_t y, int32_t hits);
int32_t TileDataPoolFind(const SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y);
// Counts a use of the tile; returns its slot when it holds data. A tile without a slot gets
// one when `request` is set and a slot can be freed.
SphereTileData* TileDataPoolLookup(SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y,
                                   int32_t request);
void TileDataPoolRequest(SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y);
// The n-th slot (pinned first) that waits for its decode, or -1.
int32_t TileDataPoolFindDecodeCandidate(const SphereTileDataPool* pool, int32_t n);
// 1 and the key of the first tile that waits for its decode, else 0.
int32_t TileDataPoolNextToDecode(const SphereTileDataPool* pool, int32_t* level, int32_t* x,
                                 int32_t* y);
// The slot of the key takes an aligned copy of the bytes and the tile; without a slot the tile
// is released.
void TileDataPoolStore(SphereTileDataPool* pool, const void* bytes, int32_t size, int32_t level,
                       int32_t x, int32_t y, ElevationTile* tile);
void TileDataPoolAge(SphereTileDataPool* pool);
void TileDataPoolDestroy(SphereTileDataPool* pool);

// Deletes the tile's texture and frees it.
void ElevationTileRelease(ElevationTile* tile);
