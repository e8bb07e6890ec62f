/*
 * Serves heights from two JPEG 2000 rasters as OpenGL textures, decoding only the tiles the globe
 * keeps asking for. Each lookup counts a hit in the stream's tile pool, and a tile with enough
 * hits waits for decoding. The GL thread's upload step hands one waiting tile per stream to a
 * background decode through the atomic flags decodeRequested and decodeDone, and stores the result
 * on a later pass. Until a tile arrives, lookups fall back to coarser tiles still in the pool.
 * Creation comes before any other call, and destruction waits for a running decode.
 */
#include "engine/ElevationStreamer.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/SystemUtils.h"

namespace {

// Hits a tile needs before it is decoded: its first request counts as 1, so 19 more lookups
// follow. Tiles that only flash by while the view moves cost no decode.
constexpr uint32_t kHotThreshold = 20;
constexpr int32_t kMaxLevel = 29;  // 2^(level+1) columns still fit an int

// Levels of a raster of `v` rows: the smallest L with 2^L >= v.
int32_t ceilLog2(int64_t v) {
    // 1000 and 1024 both give 10, 1025 gives 11; zero and negative values give 0. The shift is
    // done in 64 bits so that it can pass the largest 32-bit height.
    int32_t l = 0;
    while ((int64_t(1) << l) < v) ++l;
    return l;
}

// For a stream that holds nothing yet: the pool's slot array is replaced without freeing an older
// one.
void ElevationStreamInit(ElevationStream* s, int32_t capacity, int32_t index) {
    s->index = index;
    s->width = s->height = 0;
    s->maxReduce = s->finestLevel = 0;
    s->raster = PluviJP2Image{};
    s->streamingTile.decodeRequested = 0;
    s->streamingTile.decodeDone = 0;
    s->streamingTile.level = s->streamingTile.x = s->streamingTile.y = 0;
    s->streamingTile.marginLeft = s->streamingTile.marginTop = 0;
    s->streamingTile.marginRight = s->streamingTile.marginBottom = 0;
    TileDataPoolInit(&s->pool, capacity, kHotThreshold, ElevationTileRelease);
    // The whole world at level 0 is wanted from the start.
    TileDataPoolPin(&s->pool, 0, 0, 0);
    // Level 0 is two tiles wide and one high, so these two pins cover it. A pool of fewer than two
    // slots silently leaves out what does not fit.
    TileDataPoolPin(&s->pool, 0, 1, 0);
}

// Waiting means looked up since the last aging step, wanted often enough and still without data.
// Aging leaves pinned slots alone, so they can wait without being looked up. The clamp keeps a
// negative hit count from turning into a huge unsigned number.
bool isWaiting(const SphereTileDataPool* pool, const SphereTileData& s) {
    return s.age == 0 && !s.data && uint32_t(std::max(s.hits, 0)) >= pool->hotThreshold;
}

// Needs a current GL context and leaves the caller's texture binding and unpack alignment as they
// were. Edge tiles can have any size, and OpenGL ES 2.0 samples such textures only with clamped
// edges and a filter without mipmaps, hence the four parameters.
GLuint createHeightTexture(const ElevationTile* tile) {
    GLint previousTexture = 0, previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows of an odd width are not 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Little-endian samples: the low byte lands in luminance, the high byte in alpha.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, tile->width, tile->height, 0,
                 GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, tile->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    return name;
}

}  // namespace

// --- Tile pool -------------------------------------------------------------------------------

void TileDataPoolInit(SphereTileDataPool* pool, int32_t capacity, uint32_t hotThreshold,
                      SphereTileReleaseFunc release) {
    pool->allPresent = 0;
    pool->revision = 0;
    pool->capacity = std::max(capacity, 0);
    pool->pinnedCount = 0;
    pool->hotThreshold = hotThreshold;
    pool->release = release;
    pool->slots = new SphereTileData[size_t(pool->capacity)];
    for (int32_t i = 0; i < pool->capacity; ++i) {
        pool->slots[i] = SphereTileData{};
        // Age -1 marks a slot never used. Without it the zeroed slots would all match a search for
        // tile 0, 0 of level 0.
        pool->slots[i].age = -1;
    }
}

// Frees what the slot held before giving it to another tile. The release function may delete a
// texture, so a loaded slot must be reset on the GL thread. The revision moves only if something
// loaded is lost.
void TileDataPoolResetSlot(SphereTileDataPool* pool, SphereTileData* slot, int32_t level, int32_t x,
                           int32_t y, int32_t hits) {
    if (slot->data || slot->tile) ++pool->revision;
    AlignedFree(slot->data);
    if (slot->tile && pool->release) pool->release(slot->tile);
    *slot = SphereTileData{};
    slot->level = level;
    slot->x = x;
    slot->y = y;
    slot->hits = hits;
}

// Pinned tiles fill the slots from the front, and whatever occupied such a slot is dropped, so pin
// before the first request. Starting at the threshold makes them due for decoding without further
// hits.
void TileDataPoolPin(SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y) {
    if (pool->pinnedCount >= pool->capacity) return;
    TileDataPoolResetSlot(pool, &pool->slots[pool->pinnedCount], level, x, y,
                          int32_t(pool->hotThreshold));
    pool->pinnedCount += 1;
}

int32_t TileDataPoolFind(const SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y) {
    for (int32_t i = 0; i < pool->capacity; ++i) {
        const SphereTileData& s = pool->slots[i];
        if (s.age != -1 && s.level == level && s.x == x && s.y == y) return i;
    }
    return -1;
}

// Null means not loaded, whether the tile is unknown or still waiting; in both cases the lookup
// counts if the tile has a slot. A result stays valid only until its slot is reset or its data is
// replaced.
SphereTileData* TileDataPoolLookup(SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y,
                                   int32_t request) {
    const int32_t i = TileDataPoolFind(pool, level, x, y);
    if (i < 0) {
        if (request) TileDataPoolRequest(pool, level, x, y);
        return nullptr;
    }
    SphereTileData& s = pool->slots[i];
    s.age = 0;
    if (s.hits < INT32_MAX) s.hits += 1;  // a pinned tile is looked up for the life of the app
    return s.data ? &s : nullptr;
}

// Takes a free slot first, and otherwise evicts one. Pinned slots are never considered.
void TileDataPoolRequest(SphereTileDataPool* pool, int32_t level, int32_t x, int32_t y) {
    int32_t chosen = -1;
    for (int32_t i = pool->pinnedCount; i < pool->capacity && chosen < 0; ++i) {
        const SphereTileData& s = pool->slots[i];
        if (!s.data && s.hits == 0) chosen = i;
    }
    if (chosen < 0) {
        // The least recently used slot not used in the last two aging steps.
        int32_t oldest = 1;
        // Since oldest starts at 1, only ages of 2 or more qualify: among ages 1, 2 and 5 the slot
        // of age 5 goes, and with ages 0 and 1 alone nothing does.
        for (int32_t i = pool->pinnedCount; i < pool->capacity; ++i) {
            const SphereTileData& s = pool->slots[i];
            if (isWaiting(pool, s)) continue;
            if (s.age > oldest) {
                oldest = s.age;
                chosen = i;
            }
        }
    }
    if (chosen < 0) return;  // every slot is in use: ask again later
    // The single hit also keeps the slot from looking free to the next request.
    TileDataPoolResetSlot(pool, &pool->slots[chosen], level, x, y, 1);
}

// Skips n waiting slots and returns the next one, or -1. The order is by slot index, so pinned
// tiles come first.
int32_t TileDataPoolFindDecodeCandidate(const SphereTileDataPool* pool, int32_t n) {
    for (int32_t i = 0; i < pool->capacity; ++i) {
        if (!isWaiting(pool, pool->slots[i])) continue;
        if (n-- == 0) return i;
    }
    return -1;
}

// Returns 0 and leaves the outputs untouched when nothing waits.
int32_t TileDataPoolNextToDecode(const SphereTileDataPool* pool, int32_t* level, int32_t* x,
                                 int32_t* y) {
    const int32_t i = TileDataPoolFindDecodeCandidate(pool, 0);
    if (i < 0) return 0;
    *level = pool->slots[i].level;
    *x = pool->slots[i].x;
    *y = pool->slots[i].y;
    return 1;
}

// Takes over the tile in every case: it ends up in the slot or is released. The bytes are copied
// because the next decode reuses the raster's buffer. The revision also counts a call that finds
// no slot.
void TileDataPoolStore(SphereTileDataPool* pool, const void* bytes, int32_t size, int32_t level,
                       int32_t x, int32_t y, ElevationTile* tile) {
    ++pool->revision;
    const int32_t i = TileDataPoolFind(pool, level, x, y);
    uint8_t* copy =
        i >= 0 && size > 0 ? static_cast<uint8_t*>(AlignedAlloc(size_t(size), 16)) : nullptr;
    if (!copy) {
        // Replaced while it was decoding (or no memory): the tile has no home.
        if (tile && pool->release) pool->release(tile);
        return;
    }
    std::memcpy(copy, bytes, size_t(size));
    SphereTileData& s = pool->slots[i];
    AlignedFree(s.data);
    // Storing the same tile object again must not release it.
    if (s.tile && s.tile != tile && pool->release) pool->release(s.tile);
    s.data = copy;
    s.dataSize = size;
    s.tile = tile;
}

// Recomputes allPresent from scratch, then ages the slots. Tiles below the hit threshold do not
// hold it back, so a passing request does not make the relief incomplete. The check must precede
// the increment, because a slot waits only at age 0.
void TileDataPoolAge(SphereTileDataPool* pool) {
    pool->allPresent = 1;
    for (int32_t i = 0; i < pool->capacity; ++i) {
        SphereTileData& s = pool->slots[i];
        if (s.age == -1) continue;
        // Pinned tiles are wanted too: the relief is not complete before they arrive.
        if (isWaiting(pool, s)) pool->allPresent = 0;
        if (i >= pool->pinnedCount && s.age < INT32_MAX) s.age += 1;
    }
}

// A second call does nothing. With a capacity of 0, later searches and requests find an empty
// pool.
void TileDataPoolDestroy(SphereTileDataPool* pool) {
    if (!pool->slots) return;
    for (int32_t i = 0; i < pool->capacity; ++i) {
        AlignedFree(pool->slots[i].data);
        if (pool->slots[i].tile && pool->release) pool->release(pool->slots[i].tile);
    }
    delete[] pool->slots;
    pool->slots = nullptr;
    pool->capacity = 0;
    pool->pinnedCount = 0;
}

// Needs the GL context if a texture was made. The pixels are not freed here: they belong to the
// pool slot.
void ElevationTileRelease(ElevationTile* tile) {
    if (!tile) return;
    if (tile->texture) glDeleteTextures(1, &tile->texture);
    delete tile;
}

// --- Streamer --------------------------------------------------------------------------------

void ElevationStreamerCreate(ElevationStreamer* e, int32_t tileSize, int32_t capacity) {
    e->tileSize = tileSize;
    // A tile size of 256 gives 8. The decode adds levels to this exponent instead of multiplying
    // sizes.
    e->tileSizeLog2 = ceilLog2(std::max(tileSize, 1));
    for (int32_t i = 0; i < 2; ++i) ElevationStreamInit(&e->streams[i], capacity, i);
    e->busy = 0;
}

// The busy flag is not taken here, so this must not overlap a background decode, which reads the
// same raster. A refused source leaves the stream empty with size 0.
void ElevationStreamerSetSource(ElevationStreamer* e, int32_t index, const void* bytes,
                                size_t length) {
    if (index < 0 || index > 1) return;
    ElevationStream* s = &e->streams[index];
    PluviJP2ImageRelease(&s->raster);
    s->width = s->height = 0;
    if (!PluviJP2ImageInitWithMemory(&s->raster, bytes, length) ||
        !PluviJP2ImageReadHeader(&s->raster) || s->raster.pixelBytes == 0) {
        PluviJP2ImageRelease(&s->raster);
        return;
    }
    const PluviJP2Image& r = s->raster;
    const char* refusal = nullptr;
    // Tiles are uploaded as two bytes per sample.
    if (r.numComponents != 1 || r.precision < 16)
        refusal = "one component of 16 bits expected";
    else if (int64_t(r.height) < e->tileSize)  // its finest level would lie above level 0
        refusal = "lower than one tile";
    if (refusal) {
        std::fprintf(stderr, "elevation stream %d: raster of %ux%u, %u components of %u bits: %s\n",
                     index, r.width, r.height, r.numComponents, r.precision, refusal);
        PluviJP2ImageRelease(&s->raster);
        return;
    }
    s->width = int32_t(r.width);
    s->height = int32_t(r.height);
    const int32_t levels = ceilLog2(s->height);
    // With 1024 rows and tiles of 256, levels is 10, the finest level 2 and the largest reduction
    // 6, which still leaves 1024 / 64 = 16 rows.
    s->maxReduce = levels - 4;
    s->finestLevel = levels - e->tileSizeLog2;
}

// The GL thread's step for each stream: store a finished tile, choose the next one, age the pool.
void ElevationStreamerUpload(ElevationStreamer* e) {
    for (ElevationStream& s : e->streams) {
        ElevationStreamingTile& st = s.streamingTile;
        // While a decode is pending its stream is skipped entirely, aging included, so ages count
        // completed steps rather than frames.
        if (!s.raster.data || st.decodeRequested.load()) continue;
        if (st.decodeDone.load()) {
            if (s.raster.pixels) {
                auto* tile = new ElevationTile{nullptr,
                                               s.index,
                                               int32_t(s.raster.width),
                                               int32_t(s.raster.height),
                                               0,
                                               st.level,
                                               st.x,
                                               st.y,
                                               st.marginLeft,
                                               st.marginTop,
                                               st.marginRight,
                                               st.marginBottom};
                // The raster's width and height now describe the decoded region; the full size was
                // kept in the stream when the source was set.
                TileDataPoolStore(&s.pool, s.raster.pixels, int32_t(s.raster.pixelBytes), st.level,
                                  st.x, st.y, tile);
            } else {
                // Nothing came out of that region: let other tiles go first, and try it again
                // once it has been wanted as often as a new tile.
                const int32_t i = TileDataPoolFind(&s.pool, st.level, st.x, st.y);
                if (i >= 0 && !s.pool.slots[i].data) s.pool.slots[i].hits = 1;
            }
            st.decodeDone = 0;
        }
        int32_t level, x, y;
        if (TileDataPoolNextToDecode(&s.pool, &level, &x, &y)) {
            st.level = level;
            st.x = x;
            st.y = y;
            // Set last: from here on the decoding thread may read the level and position.
            st.decodeRequested = 1;
        }
        // Comes after the choice, since aging moves unpinned slots off age 0 and they would no
        // longer count as waiting.
        TileDataPoolAge(&s.pool);
    }
}

// Runs off the GL thread and makes no GL calls. It turns the tile's position into a rectangle of
// full-resolution raster pixels and a reduction, the number of times the resolution is halved.
void ElevationStreamerDecode(ElevationStreamer* e) {
    for (ElevationStream& s : e->streams) {
        ElevationStreamingTile& st = s.streamingTile;
        if (!st.decodeRequested.load() || !s.raster.data) continue;
        const int32_t L = ceilLog2(s.height);
        const int32_t regionLog2 = e->tileSizeLog2 + st.level;  // world rows at the tile's level
        int64_t x = st.x, y = st.y, extent;
        int32_t reduce = 0;
        if (regionLog2 <= L) {
            // With 1024 rows and tiles of 256, level 0 gives reduction 2 and an extent of 1024,
            // level 2 gives reduction 0 and an extent of 256. Either way 256 rows come out.
            reduce = std::max(0, std::min(L - regionLog2, s.maxReduce));
            extent = int64_t(e->tileSize) << reduce;
        } else {
            // The raster is coarser than the level: the tile is a part of one raster pixel.
            const int32_t d = regionLog2 - L;
            if (d > e->tileSizeLog2) {
                extent = 1;
                x >>= std::min(d - e->tileSizeLog2, 62);
                y >>= std::min(d - e->tileSizeLog2, 62);
            } else {
                extent = e->tileSize >> d;
            }
        }
        // The nominal square can reach past the raster, whose height need not be a power of two;
        // only the clamped part is decoded.
        const int64_t nx0 = x * extent, ny0 = y * extent;
        const int64_t nx1 = nx0 + extent, ny1 = ny0 + extent;
        const int64_t dx0 = std::clamp<int64_t>(nx0, 0, s.width);
        const int64_t dy0 = std::clamp<int64_t>(ny0, 0, s.height);
        const int64_t dx1 = std::clamp<int64_t>(nx1, 0, s.width);
        const int64_t dy1 = std::clamp<int64_t>(ny1, 0, s.height);
        const PluviJP2DecodeRegion region{reduce, int32_t(dx0), int32_t(dy0), int32_t(dx1),
                                          int32_t(dy1)};
        PluviJP2ImageDecodeRegion(&s.raster, &region);
        if (s.raster.pixels) {
            // Margins are in decoded pixels; for a tile overlapping the raster, left and top are 0
            // or more, right and bottom 0 or less. With 600 rows, tiles of 256 and level 1, row 1
            // spans 512 to 1024: the bottom margin is (600 - 1024) >> 1 = -212, leaving 44 rows.
            st.marginLeft = int32_t((dx0 - nx0) >> reduce);
            st.marginTop = int32_t((dy0 - ny0) >> reduce);
            st.marginRight = int32_t((dx1 - nx1) >> reduce);
            st.marginBottom = int32_t((dy1 - ny1) >> reduce);
        }
        // Done before no longer requested: the GL thread reads the result once it sees neither
        // a request nor a missing result.
        st.decodeDone = 1;
        st.decodeRequested = 0;
    }
}

// Never blocks: a call that finds another decode running returns at once, and a later call picks
// up the request.
void ElevationStreamerUpdateAsync(ElevationStreamer* e) {
    int64_t expected = 0;
    if (!e->busy.compare_exchange_strong(expected, 1)) return;
    ElevationStreamerDecode(e);
    e->busy.fetch_add(-1);
}

// Returns the tile or its nearest loaded ancestor, so the caller must read level and position from
// the result. Runs on the GL thread, as it may create a texture.
ElevationTile* ElevationStreamerTileTexture(ElevationStreamer* e, int32_t index, int32_t level,
                                            int32_t x, int32_t y) {
    if (index < 0 || index > 1) return nullptr;
    ElevationStream& s = e->streams[index];
    if (!s.raster.data || level < 0 || level > kMaxLevel || x < 0 || y < 0 ||
        x >= (int32_t(2) << level) || y >= (int32_t(1) << level))
        return nullptr;
    // Finer levels hold no more detail, so they share the finest tile above them: with a finest
    // level of 2, column 37 of level 5 becomes 37 >> 3 = 4.
    if (level > s.finestLevel) {
        x >>= level - s.finestLevel;
        y >>= level - s.finestLevel;
        level = s.finestLevel;
    }
    SphereTileData* slot = TileDataPoolLookup(&s.pool, level, x, y, 1);
    while (!slot && level > 0) {
        --level;
        x >>= 1;
        y >>= 1;
        // Ancestors are looked up without being requested, which refreshes those in the pool and
        // keeps them from being evicted while they stand in.
        slot = TileDataPoolLookup(&s.pool, level, x, y, 0);
    }
    if (!slot || !slot->tile) return nullptr;
    ElevationTile* tile = slot->tile;
    // Set on each call, because storing new data replaces the slot's buffer.
    tile->pixels = slot->data;
    if (!tile->texture) tile->texture = createHeightTexture(tile);
    return tile;
}

// Changes when tiles arrive or loaded ones go. The sum may wrap, so compare it for equality only.
uint32_t ElevationStreamerGetRevision(const ElevationStreamer* e) {
    return e->streams[0].pool.revision + e->streams[1].pool.revision;
}

// A stream with a raster is not ready before its first aging step, since allPresent starts at 0.
int32_t ElevationStreamerIsReady(const ElevationStreamer* e) {
    for (const ElevationStream& s : e->streams) {
        // A stream without a raster has nothing to wait for.
        if (s.raster.data && !s.pool.allPresent) return 0;
    }
    return 1;
}

// Call on the GL thread, as it deletes tile textures. The first 100 tries for the busy flag are
// close together, for a decode about to end; after that it sleeps a millisecond between tries.
void ElevationStreamerDestroy(ElevationStreamer* e) {
    int64_t expected = 0;
    bool taken = e->busy.compare_exchange_strong(expected, 1);
    for (int i = 0; i < 99 && !taken; ++i) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(0));
        // A failed exchange writes the current value into expected, so it must be reset or the
        // next try would succeed against a taken flag.
        expected = 0;
        taken = e->busy.compare_exchange_strong(expected, 1);
    }
    // A decode still running reads the rasters and writes the streaming tiles: freeing them now
    // would pull them from under it, so wait for it however long it takes.
    while (!taken) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        expected = 0;
        taken = e->busy.compare_exchange_strong(expected, 1);
    }
    for (ElevationStream& s : e->streams) {
        TileDataPoolDestroy(&s.pool);
        PluviJP2ImageRelease(&s.raster);
        s.width = s.height = 0;
    }
    // The flag stays taken: a background step that comes late finds nothing to do.
}
