// The weather-layer engine's record: creation, destruction, the slot storage and its map
// records, the default maps, the render targets and the busy flags.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/JetStreamInternal.h"
#include "engine/SystemUtils.h"

namespace {

// Sets up and tears down the engine record and gives access to the data maps it stores. A slot
// type maps to a record kind, and the kind decides both the record size and the clear function.
// JetStreamCreate corrects the descriptor first, since the map budget, the slot blocks and the use
// table are sized from it; JetStreamDestroy walks the same counts to clear and free. Slot storage
// is one pointer array per type and one contiguous block of steps per level, reached through
// JetStreamSlotRecord. Two atomic flags, jobFlag and slotLock, are taken before anything is freed.
size_t recordSize(JetStreamRecordKind kind) {
    switch (kind) {
        case JetStreamRecordVector:
            return sizeof(JetStreamVectorMap);
        case JetStreamRecordMip:
            return sizeof(JetStreamMipMap);
        case JetStreamRecordByte:
            return sizeof(JetStreamByteMap);
        case JetStreamRecordWord:
            return sizeof(JetStreamWordMap);
        case JetStreamRecordCloudSim:
            return sizeof(JetStreamCloudSimMap);
        case JetStreamRecordClimate:
            return sizeof(JetStreamClimateMap);
        case JetStreamRecordNone:
            break;
    }
    return 0;
}

void deleteTexture(GLuint* texture) {
    if (*texture) glDeleteTextures(1, texture);
    *texture = 0;
}

// The pixel buffers go back through AlignedFree but the level array itself through std::free, so
// whatever fills a chain has to allocate them in the matching way. A null array returns early,
// whatever the count says.
void freeLevels(JetStreamMipLevel* levels, int32_t count) {
    if (!levels) return;
    for (int32_t i = 0; i < count; ++i) AlignedFree(levels[i].pixels);
    std::free(levels);
}

// The clear functions share this void* signature so that clearMap can hold one per slot type.
// JetStreamDestroy runs them over slots that were not filled too, so they have to cope with a
// zeroed record.
void clearVectorMap(void* record) {
    auto* m = static_cast<JetStreamVectorMap*>(record);
    AlignedFree(m->uPixels);
    AlignedFree(m->vPixels);
    *m = JetStreamVectorMap{};
}

void clearMipMap(void* record) {
    auto* m = static_cast<JetStreamMipMap*>(record);
    freeLevels(m->levels, m->levelCount);
    *m = JetStreamMipMap{};
}

void clearByteMap(void* record) {
    auto* m = static_cast<JetStreamByteMap*>(record);
    AlignedFree(m->pixels);
    *m = JetStreamByteMap{};
}

void clearWordMap(void* record) {
    auto* m = static_cast<JetStreamWordMap*>(record);
    AlignedFree(m->pixels);
    deleteTexture(&m->texture);
    std::free(m->highsLows);
    *m = JetStreamWordMap{};
}

void clearCloudSimMap(void* record) {
    auto* m = static_cast<JetStreamCloudSimMap*>(record);
    freeLevels(m->levels, m->levelCount);
    deleteTexture(&m->texture);
    *m = JetStreamCloudSimMap{};
}

void clearClimateMap(void* record) {
    auto* m = static_cast<JetStreamClimateMap*>(record);
    AlignedFree(m->pixels);
    deleteTexture(&m->texture);
    *m = JetStreamClimateMap{};
}

// Must stay in step with recordSize: a kind missing here gives a null pointer, and
// JetStreamDestroy calls the stored function without testing it.
JetStreamClearFunc clearFunctionOf(JetStreamRecordKind kind) {
    switch (kind) {
        case JetStreamRecordVector:
            return clearVectorMap;
        case JetStreamRecordMip:
            return clearMipMap;
        case JetStreamRecordByte:
            return clearByteMap;
        case JetStreamRecordWord:
            return clearWordMap;
        case JetStreamRecordCloudSim:
            return clearCloudSimMap;
        case JetStreamRecordClimate:
            return clearClimateMap;
        case JetStreamRecordNone:
            break;
    }
    return nullptr;
}

uint8_t* filledBuffer(uint8_t first, uint8_t rest) {
    auto* p = static_cast<uint8_t*>(AlignedAlloc(4, 16));
    std::memset(p, rest, 4);
    p[0] = first;
    return p;
}

// Distinct cloud levels of the descriptor that lie inside `levels`.
int32_t cloudLevelCount(const JetStreamDescriptor* d, int32_t levels) {
    int32_t n = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t l = d->cloudLevelIndex[i];
        // Levels outside the slot type are skipped and repeats count once, because cloud layers on
        // one level share its maps. With indices {1, 1, 3} and 3 levels, the first 1 counts, the
        // second was seen already and 3 is out of range, so the result is 1.
        if (l < 0 || l >= levels) continue;
        bool seen = false;
        for (int32_t j = 0; j < i; ++j) seen = seen || d->cloudLevelIndex[j] == l;
        if (!seen) ++n;
    }
    return n;
}

}  // namespace

JetStreamRecordKind JetStreamRecordKindOf(int32_t type) {
    switch (type) {
        case JetStreamDataMapTypeWind:
        case JetStreamDataMapTypeWindDetail:
            return JetStreamRecordVector;
        case JetStreamDataMapTypeCloudLayer:
            return JetStreamRecordMip;
        case JetStreamDataMapTypeTemperature:
        case JetStreamDataMapTypeThunderstorm:
        case JetStreamDataMapTypeSeaSurfaceTemperature:
        case JetStreamDataMapTypeTemperatureMin:
        case JetStreamDataMapTypeTemperatureMax:
            return JetStreamRecordByte;
        case JetStreamDataMapTypePressure:
        case JetStreamDataMapTypePrecipitation:
            return JetStreamRecordWord;
        case JetStreamDataMapTypeCloudSim:
            return JetStreamRecordCloudSim;
        case JetStreamDataMapTypePrecipitationDays:
        case JetStreamDataMapTypePrecipitationAmount:
        case JetStreamDataMapTypeSunshine:
            return JetStreamRecordClimate;
        default:
            return JetStreamRecordNone;
    }
}

// ---- busy flags -------------------------------------------------------------------------------

int32_t JetStreamTryFlag(std::atomic<int64_t>* flag) {
    // On failure compare_exchange_strong writes the value it found into expected, so this has to
    // be a fresh local holding 0 for each call.
    int64_t expected = 0;
    return flag->compare_exchange_strong(expected, 1) ? 1 : 0;
}

void JetStreamTakeFlag(std::atomic<int64_t>* flag) {
    while (!JetStreamTryFlag(flag)) usleep(0);
}

// For the holder only. Releasing a free flag would leave -1, and JetStreamTryFlag, which expects
// 0, would fail from then on.
void JetStreamReleaseFlag(std::atomic<int64_t>* flag) { flag->fetch_add(-1); }

// ---- slots ------------------------------------------------------------------------------------

void* JetStreamSlotRecord(const _JetStreamGL* js, int32_t type, int32_t level, int32_t step) {
    // Type 0 has no storage, hence the test for zero. The other bounds come from the descriptor as
    // JetStreamCreate corrected it, so a type without levels is turned away before its null slot
    // array is read.
    if (type <= 0 || type >= kJetStreamNumDataMapTypes) return nullptr;
    if (level < 0 || level >= js->descriptor.numLevels[type]) return nullptr;
    if (step < 0 || step >= js->descriptor.numTimeSteps[type]) return nullptr;
    const size_t size = recordSize(JetStreamRecordKindOf(type));
    // The steps of a level lie back to back: step 3 of a 48-byte record kind would start 144 bytes
    // into the block.
    return static_cast<char*>(js->slotArrays[type][level]) + size * size_t(step);
}

int32_t JetStreamRecordLoaded(const void* record) {
    // Every record kind begins with its `loaded` word.
    return record ? *static_cast<const int32_t*>(record) : 0;
}

// Adds up, per slot type, how many steps and levels a frame can bind, capped by what the
// descriptor offers. With 10 wind steps, 5 wind levels and two distinct cloud levels, the wind
// term is min(10, 4) * min(5, 2 + 2) = 16 maps. JetStreamCreate raises the memory limit to this
// sum.
int32_t JetStreamFrameMapBudget(const JetStreamDescriptor* d) {
    auto steps = [d](int32_t type, int32_t most) { return std::min(d->numTimeSteps[type], most); };
    auto levels = [d](int32_t type, int32_t most) { return std::min(d->numLevels[type], most); };
    // A binding wants t0 and t1 and, a tick later, the step after each; the clouds add the
    // step after t1 and its successor. Levels: the particles' pair, the temperature layer's
    // level 0 and the three cloud levels.
    int32_t n = steps(1, 4) * levels(1, 2 + cloudLevelCount(d, d->numLevels[1]));
    if (d->loadWindDetailData) n += steps(2, 3) * levels(2, 2);
    n += steps(3, 4) * levels(3, cloudLevelCount(d, d->numLevels[3]));
    n += steps(4, 3) * levels(4, 3);
    n += steps(5, 3) * levels(5, 1);
    n += steps(6, 4) * levels(6, cloudLevelCount(d, d->numLevels[6]));
    n += steps(7, 3) * levels(7, 1);
    n += steps(8, 4) * levels(8, 1);
    // The monthly types: a climate series (the chart of a place) wants every month of all six
    // at once, which also covers what the climate view and the monthly temperatures bind.
    for (int32_t t = JetStreamDataMapTypeSeaSurfaceTemperature; t <= JetStreamDataMapTypeSunshine;
         ++t)
        n += d->numTimeSteps[t] * levels(t, 1);
    return n;
}

void JetStreamRebuildRenderTargets(_JetStreamGL* js, int32_t width, int32_t height) {
    js->lower.valid = 0;          // the kept frame goes with T2 ...
    js->lower.isolinesValid = 0;  // ... and the isolines' layer with T0
    for (RenderTarget& t : js->targets) RenderTargetDestroy(&t);
    for (int32_t i = 0; i < JetStreamTargetCount; ++i) {
        // Targets before JetStreamH0 get full size, those from there up to JetStreamQ0 half and
        // the rest a quarter. A width of 1001 gives 1001, 500 and 250; the max with 1 keeps a tiny
        // view from asking for an empty texture.
        const int32_t shift = i < JetStreamH0 ? 0 : i < JetStreamQ0 ? 1 : 2;
        js->targets[i] =
            RenderTargetCreate(std::max(1, width >> shift), std::max(1, height >> shift), 0);
        // A new texture holds anything: the first bound draw clears all of it.
        int32_t* used = js->targetUsed[i];
        used[0] = used[1] = 0;
        used[2] = js->targets[i].width;
        used[3] = js->targets[i].height;
    }
}

// ---- create and destroy -----------------------------------------------------------------------

_JetStreamGL* JetStreamCreate(const JetStreamDescriptor* descriptor) {
    auto* js = new _JetStreamGL{};
    js->descriptor = *descriptor;
    JetStreamDescriptor& d = js->descriptor;
    // Type 0 holds no data; counts below zero mean none.
    d.numTimeSteps[0] = 0;
    d.numLevels[0] = 0;
    for (int32_t t = 1; t < kJetStreamNumDataMapTypes; ++t) {
        d.numTimeSteps[t] = std::max(d.numTimeSteps[t], 0);
        d.numLevels[t] = std::max(d.numLevels[t], 0);
    }
    // The budget covers at least everything one frame binds.
    d.maxNumDataMapsInMemory = std::max(d.maxNumDataMapsInMemory, JetStreamFrameMapBudget(&d));

    js->temperatureMissing = 1;
    js->boundTemperatureType = JetStreamDataMapTypeTemperature;
    js->precipitationMissing = 1;
    js->pressureMissing = 1;
    js->climateMissing = 1;

    for (int32_t t = 0; t < kJetStreamNumDataMapTypes; ++t)
        js->clearMap[t] = clearFunctionOf(JetStreamRecordKindOf(t));

    for (int32_t t = 1; t < kJetStreamNumDataMapTypes; ++t) {
        const int32_t levels = d.numLevels[t];
        if (levels == 0) continue;
        // A type without levels keeps its null array, which JetStreamDestroy tests for. calloc
        // leaves the records zeroed, so their loaded word reads 0 until a map is stored. With 0
        // time steps one record is still allocated, but JetStreamSlotRecord refuses to reach it.
        js->slotArrays[t] = static_cast<void**>(std::calloc(size_t(levels), sizeof(void*)));
        const size_t size = recordSize(JetStreamRecordKindOf(t));
        for (int32_t l = 0; l < levels; ++l)
            js->slotArrays[t][l] = std::calloc(size_t(std::max(d.numTimeSteps[t], 1)), size);
    }

    // The cloud code subtracts 128 from wind bytes, so a map of 128s means no movement. Bound
    // pointers start at these 1 x 1 placeholders so that they are not null before the first
    // binding.
    js->calmWindMap = {1, 1, 1, filledBuffer(128, 128), filledBuffer(128, 128)};
    js->fullMap = {1, 1, 1, filledBuffer(255, 0), 0};
    for (int32_t i = 0; i < 4; ++i) {
        js->boundTemperature[i] = &js->fullMap;
        js->boundParticleTemperature[i] = &js->fullMap;
        js->boundWind[i] = &js->calmWindMap;
        js->boundWindDetail[i] = &js->calmWindMap;
    }

    JetStreamBuildColorTables(js);

    JetStreamBuildPrograms(js);
    JetStreamCreateMeshes(js);
    JetStreamCreateColorTextures(js);
    glGenTextures(2, js->temperatureTextures);

    JetStreamParticlesCreate(js);
    JetStreamCloudsCreate(js);

    // Has to come after the budget raised maxNumDataMapsInMemory, or the table could be too short
    // for the maps of one frame.
    js->mapUse = static_cast<JetStreamMapUse*>(
        std::calloc(size_t(std::max(d.maxNumDataMapsInMemory, 1)), sizeof(JetStreamMapUse)));
    js->mapUseCount = 0;
    js->nextMapCursor.rank = -1;
    js->jobFlag.store(0);
    js->slotLock.store(0);
    return js;
}

void JetStreamDestroy(_JetStreamGL** handle) {
    _JetStreamGL* js = *handle;
    if (!js) return;
    // A background job still reading the engine is waited for: freeing under it would crash.
    JetStreamTakeFlag(&js->jobFlag);
    JetStreamTakeFlag(&js->slotLock);
    js->jobFlag.store(0);
    js->slotLock.store(0);

    if (js->highsLowsPyramid) JetStreamPyramidDestroy(js->highsLowsPyramid);
    js->highsLowsPyramid = nullptr;
    js->mapUseCount = 0;
    std::free(js->mapUse);
    js->mapUse = nullptr;

    glDeleteTextures(2, js->temperatureTextures);
    AlignedFree(js->interleaveStaging);
    js->interleaveStaging = nullptr;

    JetStreamParticlesDestroy(js);
    JetStreamCloudsDestroy(js);
    JetStreamDeleteProgramsAndMeshes(js);
    for (RenderTarget& t : js->targets) RenderTargetDestroy(&t);

    // Uses the corrected counts that JetStreamCreate allocated with. Records are cleared before
    // their block is freed, because the block holds the pointers to their pixels and the names of
    // their textures.
    for (int32_t t = 1; t < kJetStreamNumDataMapTypes; ++t) {
        if (!js->slotArrays[t]) continue;
        for (int32_t l = 0; l < js->descriptor.numLevels[t]; ++l) {
            for (int32_t s = 0; s < js->descriptor.numTimeSteps[t]; ++s)
                js->clearMap[t](JetStreamSlotRecord(js, t, l, s));
            std::free(js->slotArrays[t][l]);
        }
        std::free(js->slotArrays[t]);
        js->slotArrays[t] = nullptr;
    }

    AlignedFree(js->calmWindMap.uPixels);
    AlignedFree(js->calmWindMap.vPixels);
    AlignedFree(js->fullMap.pixels);
    JetStreamDestroyColorTables(js);
    delete js;
    *handle = nullptr;
}

void JetStreamSetLayerSettings(_JetStreamGL* js, const JetStreamLayerSettings* settings) {
    js->settings = *settings;
}

void JetStreamSetElevationStreamer(_JetStreamGL* js, ElevationStreamer* streamer) {
    js->elevationStreamer = streamer;
}

int32_t JetStreamHasData(const _JetStreamGL* js) { return js->hasData; }

int32_t JetStreamGetMissingDataMap(const _JetStreamGL* js, int32_t index, int32_t* type,
                                   int32_t* level, int32_t* timeStep) {
    // Outside the recorded range the three outputs stay untouched, so a caller can count index up
    // from 0 until the result is 0.
    if (index < 0 || index >= js->missingMapCount) return 0;
    *type = js->missingMaps[index][0];
    *level = js->missingMaps[index][1];
    *timeStep = js->missingMaps[index][2];
    return 1;
}
uint32_t JetStreamGetRevision(const _JetStreamGL* js) { return js->revision; }
