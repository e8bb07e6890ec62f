// Data input of the weather-layer engine: the map-use table that records which maps are
// wanted (and bounds memory by evicting the least recently wanted), the scheduling question
// the streaming driver asks every update step, and the input functions that copy decoded maps
// into their slots.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/JetStreamInternal.h"
#include "engine/PixelRoutines.h"
#include "engine/SystemUtils.h"

namespace {

bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The record of an offered map when the engine takes it: a wanted slot inside the type's
// bounds, with sides the slot type accepts.
void* acceptedRecord(_JetStreamGL* js, int32_t type, int32_t width, int32_t height, int32_t level,
                     int32_t timeStep) {
    if (width <= 0 || height <= 0) return nullptr;
    if (type != JetStreamDataMapTypeWindDetail && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        return nullptr;
    void* record = JetStreamSlotRecord(js, type, level, timeStep);
    if (!record || !JetStreamIsMapWanted(js, type, level, timeStep)) return nullptr;
    ++js->revision;
    return record;
}

size_t pixelCount(int32_t width, int32_t height) { return size_t(width) * size_t(height); }

// (Re)sizes an owned plane; keeps it when it already has the size. Null when memory ran out.
uint8_t* plane(uint8_t* current, bool sameSize, size_t bytes) {
    if (current && sameSize) return current;
    AlignedFree(current);
    return static_cast<uint8_t*>(AlignedAlloc(bytes, 16));
}

void storeByteMap(_JetStreamGL* js, JetStreamByteMap* m, int32_t width, int32_t height,
                  const uint8_t* pixels) {
    const bool same = m->width == width && m->height == height;
    m->pixels = plane(m->pixels, same, pixelCount(width, height));
    if (!m->pixels) {
        *m = JetStreamByteMap{};
        return;
    }
    std::memcpy(m->pixels, pixels, pixelCount(width, height));
    m->width = width;
    m->height = height;
    m->serial = ++js->nextMapSerial;
    m->loaded = 1;
}

void storeWordMap(_JetStreamGL* js, JetStreamWordMap* m, int32_t width, int32_t height,
                  const uint16_t* pixels) {
    const bool same = m->width == width && m->height == height;
    const size_t bytes = pixelCount(width, height) * 2;
    m->pixels =
        reinterpret_cast<uint16_t*>(plane(reinterpret_cast<uint8_t*>(m->pixels), same, bytes));
    if (!m->pixels) {
        m->loaded = m->width = m->height = 0;
        return;
    }
    std::memcpy(m->pixels, pixels, bytes);
    // New pixels: a texture made from the old ones must be made again.
    if (m->texture) {
        glDeleteTextures(1, &m->texture);
        m->texture = 0;
    }
    // Centres found in the old pixels no longer hold; a standing request carries over.
    std::free(m->highsLows);
    m->highsLows = nullptr;
    m->highsLowsCount = 0;
    m->highsLowsDone = 0;
    m->width = width;
    m->height = height;
    m->serial = ++js->nextMapSerial;
    m->loaded = 1;
}

// Builds a reduced chain into `levels` (reusing buffers of the same sizes). Returns the level
// count, or 0 when memory ran out (the levels are then freed).
int32_t storeChain(JetStreamMipLevel*& levels, int32_t& levelCount, int32_t width, int32_t height,
                   const uint8_t* pixels) {
    const int32_t count = JetStreamChainLevelCount(width, height);
    const bool same =
        levels && levelCount == count && levels[0].width == width && levels[0].height == height;
    if (!same) {
        if (levels)
            for (int32_t i = 0; i < levelCount; ++i) AlignedFree(levels[i].pixels);
        std::free(levels);
        levels =
            static_cast<JetStreamMipLevel*>(std::calloc(size_t(count), sizeof(JetStreamMipLevel)));
        levelCount = count;
        if (!levels) {
            levelCount = 0;
            return 0;
        }
        int32_t w = width, h = height;
        for (int32_t i = 0; i < count; ++i) {
            levels[i].width = w;
            levels[i].height = h;
            levels[i].pixels = static_cast<uint8_t*>(AlignedAlloc(pixelCount(w, h), 16));
            if (!levels[i].pixels) {
                for (int32_t j = 0; j < i; ++j) AlignedFree(levels[j].pixels);
                std::free(levels);
                levels = nullptr;
                levelCount = 0;
                return 0;
            }
            w = w > 3 ? w / 2 : 1;
            h = h > 3 ? h / 2 : 1;
        }
    }
    std::memcpy(levels[0].pixels, pixels, pixelCount(width, height));
    for (int32_t i = 1; i < count; ++i)
        JetStreamReduceMax(levels[i].pixels, levels[i].width, levels[i].height,
                           levels[i - 1].pixels, levels[i - 1].width, levels[i - 1].height);
    return count;
}

void setVectorPair(_JetStreamGL* js, int32_t type, int32_t width, int32_t height, const uint8_t* u,
                   const uint8_t* v, int32_t timeStep, int32_t level) {
    if (!u || !v) return;
    auto* m =
        static_cast<JetStreamVectorMap*>(acceptedRecord(js, type, width, height, level, timeStep));
    if (!m) return;
    JetStreamTakeFlag(&js->slotLock);
    const bool same = m->width == width && m->height == height;
    const size_t bytes = pixelCount(width, height);
    m->uPixels = plane(m->uPixels, same, bytes);
    m->vPixels = plane(m->vPixels, same, bytes);
    if (!m->uPixels || !m->vPixels) {
        js->clearMap[type](m);
    } else {
        std::memcpy(m->uPixels, u, bytes);
        std::memcpy(m->vPixels, v, bytes);
        // The first pixel of the global wind is calm.
        if (type == JetStreamDataMapTypeWind) m->uPixels[0] = m->vPixels[0] = 128;
        m->width = width;
        m->height = height;
        m->loaded = 1;
    }
    JetStreamReleaseFlag(&js->slotLock);
}

}  // namespace

// ---- map-use table ----------------------------------------------------------------------------

void JetStreamStampMap(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep,
                       uint64_t stamp) {
    ++js->mapUseRevision;
    int32_t oldest = -1;
    for (int32_t i = 0; i < js->mapUseCount; ++i) {
        JetStreamMapUse& e = js->mapUse[i];
        if (e.type == type && e.level == level && e.timeStep == timeStep) {
            // Wanted again with the same stamp (twice in one binding): it keeps its place.
            if (e.stamp != stamp) e.order = ++js->wantSerial;
            e.stamp = stamp;
            return;
        }
        if (oldest < 0 || e.stamp < js->mapUse[oldest].stamp) oldest = i;
    }
    if (js->mapUseCount < js->descriptor.maxNumDataMapsInMemory) {
        js->mapUse[js->mapUseCount++] = {stamp, type, level, timeStep, ++js->wantSerial};
        return;
    }
    if (oldest < 0) return;
    JetStreamMapUse& e = js->mapUse[oldest];
    JetStreamTakeFlag(&js->slotLock);
    if (void* record = JetStreamSlotRecord(js, e.type, e.level, e.timeStep)) {
        js->clearMap[e.type](record);
        ++js->revision;
    }
    e = {stamp, type, level, timeStep, ++js->wantSerial};
    JetStreamReleaseFlag(&js->slotLock);
}

namespace {

JetStreamMapUse* findEntry(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep) {
    for (int32_t i = 0; i < js->mapUseCount; ++i) {
        JetStreamMapUse& e = js->mapUse[i];
        if (e.type == type && e.level == level && e.timeStep == timeStep) return &e;
    }
    return nullptr;
}

// A want that never makes a map less urgent than it already is: a step ahead that the same
// binding (or a later query) wants as shown stays shown.
void raiseStamp(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep, uint64_t stamp) {
    const JetStreamMapUse* e = findEntry(js, type, level, timeStep);
    if (e && e->stamp >= stamp) return;
    JetStreamStampMap(js, type, level, timeStep, stamp);
}

uint64_t wantStamp(const _JetStreamGL* js) { return js->binding ? js->bindStamp : GetTimeTicks(); }

int32_t nextStep(const _JetStreamGL* js, int32_t type, int32_t timeStep) {
    const int32_t next = std::min(timeStep + 1, js->descriptor.numTimeSteps[type] - 1);
    return next < 0 ? 0 : next;
}

}  // namespace

void* JetStreamAcquireMap(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep) {
    void* record = JetStreamSlotRecord(js, type, level, timeStep);
    if (!record) return nullptr;
    const uint64_t now = wantStamp(js);
    JetStreamStampMap(js, type, level, timeStep, now);
    // At the last step there is no step ahead: the map stays as urgent as it is shown.
    const int32_t next = nextStep(js, type, timeStep);
    if (next != timeStep) raiseStamp(js, type, level, next, now - 1);
    return JetStreamRecordLoaded(record) ? record : nullptr;
}

void* JetStreamAcquireMapAhead(_JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep) {
    void* record = JetStreamSlotRecord(js, type, level, timeStep);
    if (!record) return nullptr;
    const uint64_t ahead = wantStamp(js) - 1;
    raiseStamp(js, type, level, timeStep, ahead);
    raiseStamp(js, type, level, nextStep(js, type, timeStep), ahead);
    return JetStreamRecordLoaded(record) ? record : nullptr;
}

int32_t JetStreamIsMapWanted(const _JetStreamGL* js, int32_t type, int32_t level,
                             int32_t timeStep) {
    for (int32_t i = 0; i < js->mapUseCount; ++i) {
        const JetStreamMapUse& e = js->mapUse[i];
        if (e.type == type && e.level == level && e.timeStep == timeStep) return 1;
    }
    return 0;
}

int32_t JetStreamIsMapShown(const _JetStreamGL* js, int32_t type, int32_t level, int32_t timeStep) {
    for (int32_t i = 0; i < js->mapUseCount; ++i) {
        const JetStreamMapUse& e = js->mapUse[i];
        if (e.type == type && (level < 0 || e.level == level) && e.timeStep == timeStep &&
            e.stamp >= js->bindStamp)
            return 1;
    }
    return 0;
}

namespace {

// Missing, and wanted at the last binding or since: a map of a time or height the user has
// left is not asked for (nor retried) until it is wanted again.
bool isMissing(const _JetStreamGL* js, const JetStreamMapUse& e) {
    return e.type != 0 && e.stamp > js->previousBindStamp &&
           !JetStreamRecordLoaded(JetStreamSlotRecord(js, e.type, e.level, e.timeStep));
}

// Urgency order of the table's entries: the later want first; on equal stamps (the maps of
// one binding) the one wanted first.
bool moreUrgent(const _JetStreamGL* js, int32_t a, int32_t b) {
    const JetStreamMapUse &ea = js->mapUse[a], &eb = js->mapUse[b];
    return ea.stamp > eb.stamp || (ea.stamp == eb.stamp && ea.order < eb.order);
}

// The most urgent missing entry after `after` in urgency order (any, when `after` is -1); -1
// when there is none.
int32_t nextMissingEntry(const _JetStreamGL* js, int32_t after) {
    int32_t chosen = -1;
    for (int32_t i = 0; i < js->mapUseCount; ++i) {
        if (after >= 0 && !moreUrgent(js, after, i)) continue;
        if (chosen >= 0 && !moreUrgent(js, i, chosen)) continue;
        if (isMissing(js, js->mapUse[i])) chosen = i;
    }
    return chosen;
}

}  // namespace

int32_t JetStreamGetNextDataMapToLoad(_JetStreamGL* js, int32_t* type, int32_t* level,
                                      int32_t* timeStep, int32_t skip) {
    // The missing map of rank `skip` in urgency order. Passing over the first missing maps in
    // table order and then taking the most urgent of the rest (results may repeat) would name
    // the same map again and again while it cannot be loaded, and never the maps met before it
    // in the table: a map failing or past the service's steps starved the others.
    *type = 0;
    const int32_t rank = std::max(skip, 0);
    auto& cursor = js->nextMapCursor;
    const bool follows = cursor.rank >= 0 && cursor.rank == rank - 1 && cursor.entry >= 0 &&
                         cursor.mapUseRevision == js->mapUseRevision &&
                         cursor.revision == js->revision;
    int32_t entry = -1;
    if (follows) {
        entry = nextMissingEntry(js, cursor.entry);
    } else {
        for (int32_t r = 0; r <= rank; ++r) {
            entry = nextMissingEntry(js, entry);
            if (entry < 0) break;
        }
    }
    cursor = {entry >= 0 ? rank : -1, entry, js->mapUseRevision, js->revision};
    if (entry < 0) return 0;
    const JetStreamMapUse& chosen = js->mapUse[entry];
    *type = chosen.type;
    *level = chosen.level;
    *timeStep = chosen.timeStep;
    return 1;
}

// ---- reduced chains ---------------------------------------------------------------------------

int32_t JetStreamChainLevelCount(int32_t width, int32_t height) {
    if (width < 2 || height < 2) return 2;
    int32_t n = 0;
    for (int32_t side = std::min(width, height); side > 1; side >>= 1) ++n;
    return n + 2;
}

void JetStreamReduceMax(uint8_t* dst, int32_t dw, int32_t dh, const uint8_t* src, int32_t sw,
                        int32_t sh) {
    if (sw == 2 * dw && sh == 2 * dh) {
        DownsampleMax2x2(dst, dw, dh, src);
        return;
    }
    // A side that stops halving (3 or less, down to 1) takes its whole source side as one block.
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t y0 = sh == 2 * dh ? 2 * y : 0, y1 = sh == 2 * dh ? 2 * y + 2 : sh;
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t x0 = sw == 2 * dw ? 2 * x : 0, x1 = sw == 2 * dw ? 2 * x + 2 : sw;
            uint8_t m = 0;
            for (int32_t yy = y0; yy < y1; ++yy)
                for (int32_t xx = x0; xx < x1; ++xx) m = std::max(m, src[size_t(yy) * sw + xx]);
            dst[size_t(y) * dw + x] = m;
        }
    }
}

// ---- input functions --------------------------------------------------------------------------

void JetStreamSetWindData(_JetStreamGL* js, int32_t width, int32_t height, const uint8_t* u,
                          const uint8_t* v, int32_t timeStep, int32_t level) {
    setVectorPair(js, JetStreamDataMapTypeWind, width, height, u, v, timeStep, level);
}

void JetStreamSetWindDetailData(_JetStreamGL* js, int32_t width, int32_t height, const uint8_t* u,
                                const uint8_t* v, int32_t timeStep, int32_t level) {
    setVectorPair(js, JetStreamDataMapTypeWindDetail, width, height, u, v, timeStep, level);
}

void JetStreamSetDataMap(_JetStreamGL* js, int32_t type, int32_t width, int32_t height,
                         const uint8_t* pixels, int32_t timeStep, int32_t level) {
    // Only the single-plane 8-bit maps: any other slot holds another record kind.
    if (JetStreamRecordKindOf(type) != JetStreamRecordByte || !pixels) return;
    auto* m =
        static_cast<JetStreamByteMap*>(acceptedRecord(js, type, width, height, level, timeStep));
    if (!m) return;
    JetStreamTakeFlag(&js->slotLock);
    storeByteMap(js, m, width, height, pixels);
    JetStreamReleaseFlag(&js->slotLock);
}

void JetStreamSetTSPData(_JetStreamGL* js, int32_t width, int32_t height, const uint8_t* pixels,
                         int32_t timeStep) {
    JetStreamSetDataMap(js, JetStreamDataMapTypeThunderstorm, width, height, pixels, timeStep, 0);
}

static void setWordMap(_JetStreamGL* js, int32_t type, int32_t width, int32_t height,
                       const uint16_t* pixels, int32_t timeStep) {
    if (!pixels) return;
    auto* m = static_cast<JetStreamWordMap*>(acceptedRecord(js, type, width, height, 0, timeStep));
    if (!m) return;
    JetStreamTakeFlag(&js->slotLock);
    storeWordMap(js, m, width, height, pixels);
    JetStreamReleaseFlag(&js->slotLock);
}

void JetStreamSetPressureData(_JetStreamGL* js, int32_t width, int32_t height,
                              const uint16_t* pixels, int32_t timeStep) {
    setWordMap(js, JetStreamDataMapTypePressure, width, height, pixels, timeStep);
}

void JetStreamSetPrecipitationData(_JetStreamGL* js, int32_t width, int32_t height,
                                   const uint16_t* pixels, int32_t timeStep) {
    setWordMap(js, JetStreamDataMapTypePrecipitation, width, height, pixels, timeStep);
}

void JetStreamSetClimateData(_JetStreamGL* js, int32_t index, int32_t width, int32_t height,
                             const uint8_t* pixels, int32_t month) {
    if (index < 0 || index > 2 || !pixels) return;
    const int32_t type = js->climateSlotType[index];
    auto* m = static_cast<JetStreamClimateMap*>(acceptedRecord(js, type, width, height, 0, month));
    if (!m) return;
    JetStreamTakeFlag(&js->slotLock);
    const bool same = m->width == width && m->height == height;
    m->pixels = plane(m->pixels, same, pixelCount(width, height));
    if (!m->pixels) {
        js->clearMap[type](m);
    } else {
        std::memcpy(m->pixels, pixels, pixelCount(width, height));
        if (m->texture) glDeleteTextures(1, &m->texture);
        m->texture = 0;
        m->width = width;
        m->height = height;
        m->loaded = 1;
    }
    JetStreamReleaseFlag(&js->slotLock);
}

// A map with a reduced chain (cloud simulation or cloud-layer field).
template <typename M>
static void setChainMap(_JetStreamGL* js, int32_t type, int32_t width, int32_t height,
                        const uint8_t* pixels, int32_t timeStep, int32_t level) {
    if (!pixels) return;
    auto* m = static_cast<M*>(acceptedRecord(js, type, width, height, level, timeStep));
    if (!m) return;
    JetStreamTakeFlag(&js->slotLock);
    if constexpr (std::is_same_v<M, JetStreamCloudSimMap>) {
        // New pixels: the texture is made again when a draw needs it.
        if (m->texture) glDeleteTextures(1, &m->texture);
        m->texture = 0;
    }
    m->loaded = storeChain(m->levels, m->levelCount, width, height, pixels) > 0;
    JetStreamReleaseFlag(&js->slotLock);
}

void JetStreamSetCloudSimData(_JetStreamGL* js, int32_t width, int32_t height,
                              const uint8_t* pixels, int32_t timeStep, int32_t level) {
    setChainMap<JetStreamCloudSimMap>(js, JetStreamDataMapTypeCloudSim, width, height, pixels,
                                      timeStep, level);
}

void JetStreamSetCloudLayerData(_JetStreamGL* js, int32_t width, int32_t height,
                                const uint8_t* pixels, int32_t timeStep, int32_t level) {
    setChainMap<JetStreamMipMap>(js, JetStreamDataMapTypeCloudLayer, width, height, pixels,
                                 timeStep, level);
}

void JetStreamSetWindDetailBounds(_JetStreamGL* js, float west, float south, float east,
                                  float north) {
    js->detailWest = west;
    js->detailSouth = south;
    js->detailEast = east;
    js->detailNorth = north;
}
