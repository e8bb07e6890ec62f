// Cloud billboards: where they come from and how they move. For every time step and cloud
// layer a slot record holds the billboards placed from that step's maps, with their positions
// carried one step ahead and one step back by the layer's wind. Four sets draw them: the shown
// pair (the step before the present time carried forward, fading out, and the step after it
// carried back, fading in) and a pair being prepared for a new view, which cross-fades in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/JetStreamInternal.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/SystemUtils.h"

namespace {

// Scatters cloud billboards over the visible tiles and moves them with the wind so that they
// follow the shown time. JetStreamCloudsUpdate drives each frame: it restarts sets after a time
// jump or a change of view, lets JetStreamCloudStepChange copy finished slot records into the
// sets, then has JetStreamCloudsBuild place new records, carry them and fade the sets. Slot
// records hold the source positions, while the sets own copies that move on independently. The
// shared state is js->clouds.state; JetStreamCloudsInit has to fill it first, and without slots
// the update returns at once.
constexpr float kCloudLayerSpeed[3] = {4.0f, 2.0f, 2.0f};
// About 1 / sqrt(2). Corner offsets are this times the size s, so before the aspect correction a
// corner lies s away from the centre.
constexpr float kCorner = 0.707107f;
// Nine records can be due at once (three steps, three layers), so a new view takes at least three
// frames to place if all their maps are there.
constexpr int32_t kBuildsPerFrame = 3;
// Pre-advection walks in steps of 0.1; a progress this close to its end counts as there.
constexpr float kProgressEnd = 0.001f;

float* newFloats(int32_t count) {
    const size_t bytes = size_t(std::max(count, 1)) * sizeof(float);
    auto* p = static_cast<float*>(AlignedAlloc(bytes, 16));
    if (p) std::memset(p, 0, bytes);
    return p;
}

void freeFloats(float** p) {
    AlignedFree(*p);
    *p = nullptr;
}

JetStreamCloudSet* setsOf(JetStreamCloudState& st, JetStreamCloudSet* out[4]) {
    out[0] = &st.shownFrom;
    out[1] = &st.shownTo;
    out[2] = &st.nextFrom;
    out[3] = &st.nextTo;
    return out[0];
}

// Leaves the buffers in place and marks them empty. With filled at 0 and the header dirty,
// JetStreamCloudFillSet fetches positions again; timePosition tells which moment those positions
// will stand for, and alpha 0 makes the layer fade in anew.
void clearLayers(JetStreamCloudSet* set, float timePosition) {
    for (JetStreamCloudSetLayer& l : set->layers) {
        l.drawable = l.filled = l.count = 0;
        l.timePosition = timePosition;
        l.alpha = 0.0f;
    }
}

void setHeader(JetStreamCloudSet* set, int32_t valid, int32_t dirty, int32_t slot,
               int32_t direction) {
    set->valid = valid;
    set->dirty = dirty;
    set->slot = slot;
    set->direction = direction;
}

// The set of step b carried ahead toward the present, and the set of the step after it carried
// back.
void restartFrom(JetStreamCloudSet* set, int32_t b) {
    // Direction 1 takes the ahead positions, which have been carried one whole step, so they stand
    // for time b + 1 and not b. JetStreamCloudAdvectSet then walks them back to the present.
    setHeader(set, 1, 1, b, 1);
    clearLayers(set, float(b + 1));
}

void restartTo(JetStreamCloudSet* set, int32_t b, int32_t slotCount) {
    // The mirror case: back positions of the next step have been carried to time b. At the last
    // step the slot wraps, so b = 9 of 10 steps takes slot 0.
    setHeader(set, 1, 1, (b + 1) % slotCount, 0);
    clearLayers(set, float(b));
}

// The step of a time position: its integer part inside the slot store.
int32_t baseStep(float timePosition, int32_t slotCount) {
    // The negated test also catches NaN, and the upper bound is checked before the cast so that a
    // huge value cannot overflow it. With 10 steps, 3.7 gives 3, 9.5 gives 9 and -1 gives 0.
    if (!(timePosition > 0.0f)) return 0;
    if (timePosition >= float(slotCount - 1)) return slotCount - 1;
    return int32_t(timePosition);
}

int32_t nearestIndex(float p, int32_t size) {
    // Positions beyond the map are held at its edge and do not wrap: with size 8, 0.5 gives 4 and
    // 1.2 gives 7.
    const float f = p * float(size);
    if (!(f > 0.0f)) return 0;
    return f < float(size - 1) ? int32_t(f) : size - 1;
}

const JetStreamVectorMap* windOf(const _JetStreamGL* js, int32_t layer, int32_t slot) {
    const JetStreamVectorMap* w = js->boundClouds[layer][slot].wind;
    return w && w->loaded ? w : &js->calmWindMap;
}

bool hasWind(const _JetStreamGL* js, int32_t layer, int32_t slot) {
    const JetStreamVectorMap* w = js->boundClouds[layer][slot].wind;
    // The calm placeholder has its loaded word set, so it must be ruled out by address. Otherwise
    // clouds would be carried with no wind and count as finished.
    return w && w != &js->calmWindMap && w->loaded;
}

// The time steps of the maps bound at the three time slots, as the binding chose them: the
// last step has no next one, so its second slot repeats it.
void slotSteps(const JetStreamCloudState& st, int32_t out[3]) {
    // With 10 steps, index 3 gives 3, 4, 5, index 8 gives 8, 9, 0 and index 9 gives 9, 9, 0.
    out[0] = st.timeIndex;
    out[1] = st.timeIndex < st.slotCount - 1 ? st.timeIndex + 1 : st.timeIndex;
    out[2] = (out[1] + 1) % st.slotCount;
}

// One billboard of cell (x, y) of a w x h chain level: jittered centre, size and its four
// corners.
void placeBillboard(JetStreamCloudSlotLayer* R, int32_t i, int32_t layer, int32_t x, int32_t y,
                    int32_t w, int32_t h, float aspect, const JetStreamByteMap* tsp) {
    // q is the width of one cell in map units of 0..1. The jitter depends only on layer and cell,
    // so placing the same cell again gives the same cloud. It moves the centre by up to half of q
    // and varies the size between 2.5 and 3.5 cells: at w = 256, s lies between about 0.0098 and
    // 0.0137.
    const float q = 1.0f / float(w);
    const uint32_t ux = uint32_t(x), uy = uint32_t(y), ul = uint32_t(layer);
    const float j1 = q * 0.5f * JetStreamCloudNoise(ul + ux + 57u * uy);
    const float j2 = q * 0.5f * JetStreamCloudNoise(ux + 57u * (ul + uy));
    const float cx = q * (float(x) + 0.5f) + j1;
    const float cy = (float(y) + 0.5f) / float(h) + j2;
    const float s = 3.0f * q + j1;
    R->backX[i] = cx;
    R->backY[i] = cy;
    const float ks = kCorner * s, ox = aspect * ks;
    // Four vertices of six floats: corner offset, texture coordinate, and a map position shifted
    // toward that corner. The order has to match padBillboard, where vertex k has texture
    // coordinate (k & 1, k >> 1).
    const float v[24] = {ox,  ks,  0, 0, cx + ks * 0.5f, cy + ks,  //
                         ox,  -ks, 1, 0, cx + ks * 0.5f, cy - ks,  //
                         -ox, ks,  0, 1, cx - ks * 0.5f, cy + ks,  //
                         -ox, -ks, 1, 1, cx - ks * 0.5f, cy - ks};
    std::memcpy(R->vertexData + size_t(i) * 24, v, sizeof v);
    if (R->tspData) {
        // Packs a per-billboard number below the map value. For i = 300 and a pixel of 51 this is
        // 44 / 65535 + 51 / 255, about 0.2007. The first part stays under 1 / 255, so it cannot
        // pass for the next pixel value.
        float value = float(i & 255) / 65535.0f;
        if (tsp && tsp->loaded && tsp->width > 0 && tsp->height > 0) {
            // The mask wraps a centre that the jitter pushed over the edge: at width 256, column
            // -2 becomes 254. It works only for power-of-two sides.
            const int32_t col = int32_t(cx * float(tsp->width)) & (tsp->width - 1);
            const int32_t row = int32_t(cy * float(tsp->height)) & (tsp->height - 1);
            value += float(tsp->pixels[size_t(row) * size_t(tsp->width) + size_t(col)]) / 255.0f;
        }
        for (int32_t k = 0; k < 4; ++k) R->tspData[size_t(i) * 4 + size_t(k)] = value;
    }
}

// An off-screen billboard of size 0 that only pads the count.
void padBillboard(JetStreamCloudSlotLayer* R, int32_t i) {
    R->backX[i] = R->backY[i] = -1.0f;
    float* v = R->vertexData + size_t(i) * 24;
    for (int32_t k = 0; k < 4; ++k) {
        const float corner[6] = {0, 0, float(k & 1), float(k >> 1), -1, -1};
        std::memcpy(v + k * 6, corner, sizeof corner);
    }
    if (R->tspData)
        for (int32_t k = 0; k < 4; ++k)
            R->tspData[size_t(i) * 4 + size_t(k)] = float(i & 255) / 65535.0f;
}

void resetSlots(JetStreamCloudState& st) {
    // Marks the records for placing again without freeing their arrays. The back walk counts from
    // 1 down to 0 and the ahead walk from -1 up to 0, in steps of 0.1.
    for (int32_t i = 0; i < st.slotCount * 3; ++i) {
        JetStreamCloudSlotLayer& r = st.slots[i];
        r.built = r.count = 0;
        r.backProgress = 1.0f;
        r.backDone = 0;
        r.aheadProgress = -1.0f;
        r.aheadDone = 0;
    }
}

}  // namespace

// ---- budget and noise -------------------------------------------------------------------------

int32_t JetStreamCloudBudget(int32_t numCloudParticlesMax, int32_t wideIndices) {
    if (numCloudParticlesMax <= 0) return 0;
    // The rounding to a multiple of 4 matters to JetStreamCloudPlace, which pads its count to a
    // multiple of 4 and would otherwise write past arrays of this length. A maximum of 1000 gives
    // 166, rounded up to 168; 120000 gives 20000, cut to 16384 with 16-bit indices.
    int32_t n = int32_t(AlignUp(size_t(numCloudParticlesMax / 6), 4));
    // Four vertices a billboard: 16-bit indices reach 16384 billboards.
    if (!wideIndices) n = std::min(n, 65536 / 4);
    return n;
}

float JetStreamCloudNoise(uint32_t n) {
    // Unsigned: the hash relies on wrapping at 32 bits.
    n = (n << 13) ^ n;
    // The mask drops the top bit, so v / 2^30 lies in 0..2 and the result in -1..1. For n = 0, v
    // is 1376312589 and the result about -0.28.
    const uint32_t v = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return 1.0f - float(v) / 1073741824.0f;
}

// ---- state ------------------------------------------------------------------------------------

JetStreamCloudSlotLayer* JetStreamCloudSlotRecord(_JetStreamGL* js, int32_t step, int32_t layer) {
    JetStreamCloudState& st = js->clouds.state;
    if (!st.slots || step < 0 || step >= st.slotCount || layer < 0 || layer > 2) return nullptr;
    return &st.slots[step * 3 + layer];
}

void JetStreamCloudsInit(_JetStreamGL* js, const SphereTileCullingInfo* culling) {
    JetStreamCloudSystem& c = js->clouds;
    JetStreamCloudState& st = c.state;
    c.stateCreated = 1;
    const int32_t n = c.cloudCount;
    const int32_t levels = culling ? culling->maxNumLevels : 0;
    // Room for every tile of the finest culling level. Should the allocation fail, the capacity
    // becomes 0 and JetStreamCollectVisibleTiles stores no tiles.
    const int32_t capacity =
        levels > 0 ? culling->levelSizeX[levels - 1] * culling->levelSizeY[levels - 1] : 0;
    for (JetStreamVisibleTiles* t : {&st.currentTiles, &st.newTiles}) {
        *t = JetStreamVisibleTiles{};
        t->tiles = newFloats(2 * capacity);
        t->capacity = t->tiles ? capacity : 0;
    }
    st.slotCount = std::max(js->descriptor.numTimeSteps[JetStreamDataMapTypeCloudSim], 0);
    if (n > 0 && st.slotCount > 0) {
        st.slots = static_cast<JetStreamCloudSlotLayer*>(
            std::calloc(size_t(st.slotCount) * 3, sizeof(JetStreamCloudSlotLayer)));
        for (int32_t i = 0; i < st.slotCount * 3; ++i) {
            JetStreamCloudSlotLayer& r = st.slots[i];
            r.layer = i % 3;
            r.backX = newFloats(n);
            r.backY = newFloats(n);
            r.aheadX = newFloats(n);
            r.aheadY = newFloats(n);
            r.vertexData = newFloats(24 * n);
            if (r.layer == 0) r.tspData = newFloats(4 * n);
        }
        resetSlots(st);
    }
    JetStreamCloudSet* sets[4];
    setsOf(st, sets);
    for (JetStreamCloudSet* set : sets) {
        *set = JetStreamCloudSet{};
        for (int32_t l = 0; l < 3; ++l) {
            JetStreamCloudSetLayer& sl = set->layers[l];
            sl.layer = l;
            if (n <= 0) continue;
            sl.positionX = newFloats(n);
            sl.positionY = newFloats(n);
            sl.positionStaging = newFloats(8 * n);
            GLuint b[3];
            glGenBuffers(3, b);
            sl.positionBuffer = b[0];
            sl.attributeBuffer = b[1];
            sl.tspBuffer = b[2];
            // Storage once, so that the frames only write into it.
            glBindBuffer(GL_ARRAY_BUFFER, sl.positionBuffer);
            // Bytes per billboard: 32 for four x, y pairs, 96 for the 24 vertex floats and 16 for
            // four thunderstorm values. These sizes must match the uploads in JetStreamCloudUpload
            // and JetStreamCloudFillSet.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * 32, nullptr, GL_STREAM_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, sl.attributeBuffer);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * 96, nullptr, GL_STATIC_DRAW);
            if (l == 0) {
                glBindBuffer(GL_ARRAY_BUFFER, sl.tspBuffer);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * 16, nullptr, GL_STATIC_DRAW);
            }
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    st.timeIndex = -1;
    st.initialized = 0;
}

void JetStreamCloudsRelease(_JetStreamGL* js) {
    JetStreamCloudState& st = js->clouds.state;
    JetStreamCloudSet* sets[4];
    setsOf(st, sets);
    for (JetStreamCloudSet* set : sets)
        for (JetStreamCloudSetLayer& sl : set->layers) {
            freeFloats(&sl.positionX);
            freeFloats(&sl.positionY);
            freeFloats(&sl.positionStaging);
            GLuint b[3] = {sl.positionBuffer, sl.attributeBuffer, sl.tspBuffer};
            if (b[0]) glDeleteBuffers(3, b);
            sl.positionBuffer = sl.attributeBuffer = sl.tspBuffer = 0;
        }
    freeFloats(&st.currentTiles.tiles);
    freeFloats(&st.newTiles.tiles);
    if (st.slots) {
        for (int32_t i = 0; i < st.slotCount * 3; ++i) {
            JetStreamCloudSlotLayer& r = st.slots[i];
            for (float** p : {&r.backX, &r.backY, &r.aheadX, &r.aheadY, &r.vertexData, &r.tspData})
                freeFloats(p);
        }
        std::free(st.slots);
    }
    st = JetStreamCloudState{};
    js->clouds.stateCreated = 0;
}

void JetStreamCloudReset(_JetStreamGL* js) {
    JetStreamCloudState& st = js->clouds.state;
    JetStreamCloudSet* sets[4];
    setsOf(st, sets);
    for (JetStreamCloudSet* set : sets) clearLayers(set, 0.0f);
    setHeader(&st.shownFrom, 0, 0, 0, 1);
    setHeader(&st.shownTo, 0, 0, 0, 0);
    setHeader(&st.nextFrom, 0, 0, 0, 1);
    setHeader(&st.nextTo, 0, 0, 0, 0);
    // Unlike any list the culling can give: the next frame takes its view as new.
    st.currentTiles.numTilesX = st.currentTiles.numTilesY = 0;
    st.currentTiles.zoomLevel = -1;
}

// ---- visible tiles ----------------------------------------------------------------------------

void JetStreamCollectVisibleTiles(JetStreamVisibleTiles* tiles, SphereTileCullingInfo* culling) {
    const RenderTileParameters& r = culling->rtp;
    tiles->render3DContent = int32_t(r.render3DContent);
    tiles->tileStartIndexX = r.tileStartIndexX;
    tiles->tileStartIndexY = r.tileStartIndexY;
    tiles->numTilesXToDraw = r.numTilesXToDraw;
    tiles->numTilesYToDraw = r.numTilesYToDraw;
    tiles->numTilesX = r.numTilesX;
    tiles->numTilesY = r.numTilesY;
    tiles->zoomLevel = r.zoomLevel;
    tiles->count = 0;
    if (r.numTilesX <= 0 || r.numTilesY <= 0) return;
    const float nx = float(r.numTilesX), ny = float(r.numTilesY);
    for (int32_t i = 0; i < r.numTilesYToDraw; ++i)
        for (int32_t j = 0; j < r.numTilesXToDraw; ++j) {
            int32_t u, row;
            JetStreamWindowTile(culling, i, j, &u, &row);
            if (r.render3DContent && !SphereTileCullingTileInfo(culling, u, row)->visible) continue;
            // A flat window wider than the globe repeats its columns: the list keeps what fits.
            if (tiles->count >= tiles->capacity) return;
            // Stored as fractions of the tile grid, so tile 3 of 8 is 0.375; JetStreamCloudPlace
            // scales them back to cells of whichever map level it uses.
            tiles->tiles[2 * tiles->count] = float(u) / nx;
            tiles->tiles[2 * tiles->count + 1] = float(row) / ny;
            ++tiles->count;
        }
}

int32_t JetStreamSameVisibleTiles(const JetStreamVisibleTiles* a, const JetStreamVisibleTiles* b) {
    if (a->render3DContent != b->render3DContent || a->tileStartIndexX != b->tileStartIndexX ||
        a->tileStartIndexY != b->tileStartIndexY || a->numTilesXToDraw != b->numTilesXToDraw ||
        a->numTilesYToDraw != b->numTilesYToDraw || a->numTilesX != b->numTilesX ||
        a->numTilesY != b->numTilesY || a->zoomLevel != b->zoomLevel)
        return 0;
    // On the flat map the window fields above settle which tiles are listed. On the globe, culling
    // can change the list inside an unchanged window, so the tiles themselves are compared.
    if (!a->render3DContent) return 1;
    if (a->count != b->count) return 0;
    return a->count == 0 ||
           std::memcmp(a->tiles, b->tiles, size_t(a->count) * 2 * sizeof(float)) == 0;
}

// ---- per frame --------------------------------------------------------------------------------

void JetStreamCloudsUpdate(_JetStreamGL* js, float timePosition, float frameSeconds,
                           const SphereView* view, SphereTileCullingInfo* culling) {
    JetStreamCloudState& st = js->clouds.state;
    if (!st.slots || st.slotCount <= 0) return;
    if (!st.initialized) JetStreamCloudReset(js);
    const int32_t b = baseStep(timePosition, st.slotCount);
    // A move of one step is left to JetStreamCloudStepChange, which can reuse a set. Setting
    // timeIndex here keeps that method from treating the jump as a step change as well.
    if (st.initialized && std::abs(st.timeIndex - b) > 1) {
        // A jump: both shown sets start again at the new step, and so does a pair still being
        // prepared, which would otherwise swap in the clouds of the old step.
        st.timeIndex = b;
        restartFrom(&st.shownFrom, b);
        restartTo(&st.shownTo, b, st.slotCount);
        if (st.nextFrom.valid) restartFrom(&st.nextFrom, b);
        if (st.nextTo.valid) restartTo(&st.nextTo, b, st.slotCount);
    }
    auto busy = [](const JetStreamCloudSet& s) {
        return s.dirty || s.layers[0].filled || s.layers[1].filled || s.layers[2].filled;
    };
    // A new view is taken up only when the next pair is idle. Its layers stay filled until
    // JetStreamCloudSwapSets clears them, so a pair that is loading or fading in finishes first,
    // and steady panning cannot restart it over and over.
    if (!busy(st.nextFrom) && !busy(st.nextTo)) {
        JetStreamCollectVisibleTiles(&st.newTiles, culling);
        if (!JetStreamSameVisibleTiles(&st.newTiles, &st.currentTiles)) {
            JetStreamCollectVisibleTiles(&st.currentTiles, culling);
            // The placement depends on the visible tiles, so the records are void for the new
            // view. Shown layers that are already filled draw on from their own copies.
            resetSlots(st);
            st.timeIndex = b;
            restartFrom(&st.nextFrom, b);
            restartTo(&st.nextTo, b, st.slotCount);
        }
    }
    JetStreamCloudStepChange(js, timePosition, b);
    JetStreamCloudsBuild(js, frameSeconds, view);
    st.initialized = 1;
}

void JetStreamCloudStepChange(_JetStreamGL* js, float timePosition, int32_t b) {
    JetStreamCloudState& st = js->clouds.state;
    const float old = st.lastTimePosition;
    st.lastTimePosition = timePosition;
    // Past the last step there is no next one to blend toward.
    const float fraction = timePosition - float(b);
    // With 10 steps, 3.4 gives 0.4, while 12 is held at step 9 and gives 0.
    st.timeFraction = b < st.slotCount - 1 && fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    if (b != st.timeIndex) {
        st.timeIndex = b;
        const float delta = timePosition - old;
        // Going from step 3 to 4, the set that held step 4 as the later one becomes the earlier
        // one and keeps its clouds, position and alpha. The set of step 3 moves to the other place
        // and restarts below with step 5. Going back from 4 to 3, the set of step 4 becomes the
        // later one and the other restarts with step 3.
        std::swap(st.shownFrom, st.shownTo);
        std::swap(st.nextFrom, st.nextTo);
        const std::pair<JetStreamCloudSet*, JetStreamCloudSet*> pairs[2] = {
            {&st.shownFrom, &st.shownTo}, {&st.nextFrom, &st.nextTo}};
        for (const auto& [P, Q] : pairs) {
            if (delta < 0.0f && P->valid) {
                setHeader(P, P->valid, 1, st.timeIndex, 1);
                clearLayers(P, float(st.timeIndex + 1));
            }
            if (delta >= 0.0f && Q->valid) {
                setHeader(Q, Q->valid, 1, (st.timeIndex + 1) % st.slotCount, 0);
                clearLayers(Q, float(st.timeIndex));
            }
        }
    }
    // The fill runs before JetStreamCloudsBuild in the same frame, so a record finished there
    // reaches its set in the next frame.
    JetStreamCloudFillSet(js, &st.nextFrom);
    JetStreamCloudFillSet(js, &st.nextTo);
    JetStreamCloudFillSet(js, &st.shownFrom);
    JetStreamCloudFillSet(js, &st.shownTo);
}

void JetStreamCloudFillSet(_JetStreamGL* js, JetStreamCloudSet* set) {
    if (!set->dirty) return;
    int32_t filled = 0;
    for (int32_t l = 0; l < 3; ++l) {
        JetStreamCloudSetLayer& sl = set->layers[l];
        if (!sl.filled) {
            const JetStreamCloudSlotLayer* R = JetStreamCloudSlotRecord(js, set->slot, l);
            const bool done = R && R->built && (set->direction ? R->aheadDone : R->backDone);
            if (done) {
                const float* x = set->direction ? R->aheadX : R->backX;
                const float* y = set->direction ? R->aheadY : R->backY;
                // Copied because the set goes on moving its positions every frame, while the
                // record must keep its own for another set to start from.
                std::memcpy(sl.positionX, x, size_t(R->count) * sizeof(float));
                std::memcpy(sl.positionY, y, size_t(R->count) * sizeof(float));
                sl.filled = 1;
                sl.count = R->count;
                if (sl.count > 0) {
                    glBindBuffer(GL_ARRAY_BUFFER, sl.attributeBuffer);
                    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sl.count) * 96, R->vertexData);
                    if (R->tspData) {
                        glBindBuffer(GL_ARRAY_BUFFER, sl.tspBuffer);
                        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sl.count) * 16, R->tspData);
                    }
                }
            }
        }
        filled += sl.filled;
    }
    // Layers may arrive in different frames. One without clouds counts as filled too, so it does
    // not hold the set dirty.
    if (filled == 3) set->dirty = 0;
}

void JetStreamCloudsBuild(_JetStreamGL* js, float frameSeconds, const SphereView* view) {
    JetStreamCloudState& st = js->clouds.state;
    const uint64_t start = GetTimeTicks();
    // A record is built only from the maps of its own step: at the last step the second slot
    // repeats the step, and its maps must not stand in for the step after the wrap.
    int32_t steps[3];
    slotSteps(st, steps);
    int32_t builds = 0;
    // Steps form the outer loop, so the three layers of the present step get their turn before
    // those of later steps when the frame's limit is reached.
    for (int32_t k = 0; k < 3 && builds < kBuildsPerFrame; ++k)
        for (int32_t l = 0; l < 3 && builds < kBuildsPerFrame; ++l) {
            const JetStreamCloudMaps& m = js->boundClouds[l][k];
            if (!m.sim || !m.layer || !hasWind(js, l, k)) continue;
            JetStreamCloudSlotLayer* R = JetStreamCloudSlotRecord(js, steps[k], l);
            if (!R || R->built) continue;
            JetStreamCloudPlace(js, view, R, l, k);
            R->built = 1;
            ++builds;
        }
    JetStreamCloudSet* sets[4];
    setsOf(st, sets);
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t l = 0; l < 3; ++l) {
            // The movement blends two neighbouring wind maps, so both must be there. At timeIndex
            // 3, pass 0 moves the sets, carries record 3 ahead and record 4 back; pass 1 carries 4
            // ahead and 5 back, which readies the clouds that a move to step 4 will need.
            if (!hasWind(js, l, j) || !hasWind(js, l, j + 1)) continue;
            if (j == 0)
                for (JetStreamCloudSet* set : sets)
                    JetStreamCloudAdvectSet(js, view, set, l, frameSeconds);
            JetStreamCloudPreAdvectAhead(
                js, view, JetStreamCloudSlotRecord(js, (st.timeIndex + j) % st.slotCount, l), j);
            JetStreamCloudPreAdvectBack(
                js, view, JetStreamCloudSlotRecord(js, (st.timeIndex + j + 1) % st.slotCount, l),
                j);
        }
    JetStreamCloudSwapSets(js);
    js->cloudBuildTime =
        0.1 * TicksToSeconds(int64_t(GetTimeTicks() - start)) + 0.9 * js->cloudBuildTime;
}

// ---- placement --------------------------------------------------------------------------------

void JetStreamCloudPlace(_JetStreamGL* js, const SphereView* view, JetStreamCloudSlotLayer* R,
                         int32_t layer, int32_t slot) {
    JetStreamCloudSystem& c = js->clouds;
    const JetStreamVisibleTiles& tiles = c.state.currentTiles;
    const JetStreamCloudMaps& maps = js->boundClouds[layer][slot];
    const JetStreamCloudSimMap* S = maps.sim;
    const JetStreamMipMap* F = maps.layer;
    const int32_t cloudCount = c.cloudCount;
    int32_t count = 0;
    const bool usable = S && F && S->loaded && F->loaded && S->levelCount > 0 &&
                        F->levelCount > 0 && tiles.numTilesX > 0 && tiles.numTilesY > 0 &&
                        c.workList && cloudCount > 0;
    if (usable) {
        const float aspect = tiles.render3DContent ? 0.5f : view->aspectRatio;
        const JetStreamByteMap* tsp = js->boundThunderstorm[slot];
        // The level whose rows match the tiles' rows, or the finest level with n x n cells a
        // tile.
        int32_t e = -1, n = 1, f = tiles.numTilesY;
        // Level 0 is the finest. With heights 512, 256, 128, 64 and so on, 64 tile rows match
        // level 3 at one cell a tile. A chain of one level skips this loop: a height of 256 then
        // gives n = 4, or 16 cells a tile.
        for (int32_t lv = S->levelCount - 2; lv >= 0 && e < 0; --lv)
            if (S->levels[lv].height == tiles.numTilesY) e = lv;
        if (e < 0) {
            e = 0;
            f = S->levels[0].height;
            n = f / tiles.numTilesY;
        }
        int32_t* list = c.workList;
        const int32_t listCapacity = 4 * cloudCount;
        int32_t listCount = 0;
        for (int32_t t = 0; t < tiles.count && listCount < cloudCount; ++t) {
            const float u = tiles.tiles[2 * t], v = tiles.tiles[2 * t + 1];
            const int32_t x0 = int32_t(std::lround(float(n) * float(tiles.numTilesX) * u));
            // Tile rows and map rows count in opposite directions. With f = 64 and n = 1, tile row
            // 10 gives y0 = 54 and so map row 53.
            const int32_t y0 = f - int32_t(std::lround(float(n) * float(tiles.numTilesY) * v));
            for (int32_t i = 0; i < n && listCount < cloudCount; ++i)
                for (int32_t j = 0; j < n && listCount < cloudCount; ++j) {
                    list[2 * listCount] = x0 + i;
                    list[2 * listCount + 1] = y0 - j - 1;
                    ++listCount;
                }
        }
        int32_t begin = 0;
        // Works through the list level by level. The children of a split cell are appended behind
        // end and become the next, finer pass, so begin and end have to fence off the cells of the
        // current level.
        for (int32_t lv = e; lv >= 0; --lv) {
            const int32_t end = listCount;
            const JetStreamMipLevel& sl = S->levels[lv];
            // The layer field steers subdivision only where its chain matches the cover's.
            const JetStreamMipLevel* fl = lv < F->levelCount ? &F->levels[lv] : nullptr;
            if (fl && (fl->width != sl.width || fl->height != sl.height)) fl = nullptr;
            // Coarse cells split more readily: the threshold is 31 at level 3 and 127 at level 1.
            const int32_t split = 255 >> lv;
            for (int32_t idx = begin; idx < end; ++idx) {
                const int32_t x = list[2 * idx], y = list[2 * idx + 1];
                // Cells off the map (a map of other proportions than the tiles) hold nothing.
                if (x < 0 || y < 0 || x >= sl.width || y >= sl.height) continue;
                const size_t at = size_t(y) * size_t(sl.width) + size_t(x);
                if (sl.pixels[at] <= 9) continue;
                const int32_t pending = listCount - idx;
                // pending counts this cell and those still waiting. A split swaps one cell for
                // four, so it needs count + pending + 3 <= cloudCount for each waiting cell to
                // keep a billboard. With cloudCount 100 and count 40, a pending of 57 may still
                // split and 58 may not.
                const bool room = count + pending + 2 < cloudCount && listCount + 4 < listCapacity;
                if (lv > 0 && fl && fl->pixels[at] >= split && room) {
                    const int32_t children[8] = {2 * x, 2 * y,     2 * x + 1, 2 * y,
                                                 2 * x, 2 * y + 1, 2 * x + 1, 2 * y + 1};
                    std::memcpy(list + 2 * listCount, children, sizeof children);
                    listCount += 4;
                } else if (count < cloudCount) {
                    placeBillboard(R, count++, layer, x, y, sl.width, sl.height, aspect, tsp);
                }
            }
            begin = end;
        }
    }
    while (count % 4 != 0) padBillboard(R, count++);
    R->count = count;
    std::memcpy(R->aheadX, R->backX, size_t(count) * sizeof(float));
    std::memcpy(R->aheadY, R->backY, size_t(count) * sizeof(float));
}

// ---- movement ---------------------------------------------------------------------------------

void JetStreamCloudAdvect(_JetStreamGL* js, const SphereView* view, float step, int32_t slotA,
                          int32_t slotB, float mix, int32_t layer, float* x, float* y,
                          int32_t count) {
    const float d = step * 0.2f;
    const float k = kCloudLayerSpeed[layer] * 0.001f;
    const JetStreamVectorMap* a = windOf(js, layer, slotA);
    const JetStreamVectorMap* b = windOf(js, layer, slotB);
    const bool globe = view->lerp2Dto3DRendering > 0.5f;
    // Reads four lanes at a time, so count must be a multiple of 4. The padding in
    // JetStreamCloudPlace sees to that.
    for (int32_t i = 0; i < count; i += 4) {
        float u[4], v[4];
        std::array<float, 4> angle;
        for (int32_t lane = 0; lane < 4; ++lane) {
            const float px = x[i + lane], py = y[i + lane];
            const size_t ia = size_t(nearestIndex(px, a->width)) +
                              size_t(nearestIndex(py, a->height)) * size_t(a->width);
            const size_t ib = size_t(nearestIndex(px, b->width)) +
                              size_t(nearestIndex(py, b->height)) * size_t(b->width);
            const float ua = float(a->uPixels[ia]) - 128.0f, va = float(a->vPixels[ia]) - 128.0f;
            const float ub = float(b->uPixels[ib]) - 128.0f, vb = float(b->vPixels[ib]) - 128.0f;
            // mix 0 gives the wind of slotB and mix 1 that of slotA, so callers pass the later
            // slot as slotA. Bytes 156 and 116 become 28 and -12; at mix 0.25 that is -12 + 0.25 *
            // 40 = -2, before the scaling by k.
            u[lane] = k * (ub + mix * (ua - ub));
            v[lane] = k * (vb + mix * (va - vb));
            angle[lane] = (py - 0.5f) * 3.14159f;
        }
        const std::array<float, 4> cosine = Cos4(angle);
        for (int32_t lane = 0; lane < 4; ++lane) {
            // Circles of latitude shrink toward the poles, so the same wind covers more of x
            // there: twice as much at 60 degrees, where the cosine is 0.5.
            const float c = 1.0f / cosine[lane];
            const float uu = u[lane], vv = v[lane];
            // On the flat map a cloud keeps its speed however far the latitude stretches x.
            const float f = globe ? 1.0f
                                  : std::sqrt(uu * uu + vv * vv + 0.0001f) /
                                        std::sqrt(uu * c * uu * c + vv * vv + 0.0001f);
            x[i + lane] += uu * c * f * d;
            y[i + lane] += vv * f * d;
        }
    }
}

void JetStreamCloudPreAdvectAhead(_JetStreamGL* js, const SphereView* view,
                                  JetStreamCloudSlotLayer* R, int32_t windSlot) {
    if (!R || !R->built || R->aheadDone) return;
    if (R->aheadProgress < -kProgressEnd) {
        // One tenth of a step per call, so ten calls carry the clouds a whole step. The mix rises
        // from 0 to 0.9, from the wind of windSlot toward that of the slot after it.
        JetStreamCloudAdvect(js, view, 0.1f, windSlot + 1, windSlot, R->aheadProgress + 1.0f,
                             R->layer, R->aheadX, R->aheadY, R->count);
        R->aheadProgress += 0.1f;
    }
    // Ten additions of 0.1 need not land exactly on 0. Without the tolerance a small remainder
    // could cause an eleventh step.
    if (!(R->aheadProgress < -kProgressEnd)) R->aheadDone = 1;
}

void JetStreamCloudPreAdvectBack(_JetStreamGL* js, const SphereView* view,
                                 JetStreamCloudSlotLayer* R, int32_t windSlot) {
    if (!R || !R->built || R->backDone) return;
    if (R->backProgress > kProgressEnd) {
        // Walks against the wind from the later step, so the mix starts at 1, the later map, and
        // falls to 0.1.
        JetStreamCloudAdvect(js, view, -0.1f, windSlot + 1, windSlot, R->backProgress, R->layer,
                             R->backX, R->backY, R->count);
        R->backProgress -= 0.1f;
    }
    if (!(R->backProgress > kProgressEnd)) R->backDone = 1;
}

void JetStreamCloudAdvectSet(_JetStreamGL* js, const SphereView* view, JetStreamCloudSet* set,
                             int32_t layer, float frameSeconds) {
    JetStreamCloudSetLayer& sl = set->layers[layer];
    if (!sl.filled) return;
    const JetStreamCloudState& st = js->clouds.state;
    // A set carried ahead from step 3 starts at time 4. At a present time of 3.4 diff is -0.6, so
    // it moves by -0.1 a frame, and alpha starts to rise once diff is within 0.2. From an alpha of
    // 0.1 on, whatever is left is covered in one move.
    const float diff = float(st.timeIndex) + st.timeFraction - sl.timePosition;
    if (std::fabs(diff) > 0.0001f || !sl.drawable) {
        // Small steps until the set shows, so that a far jump cannot tear the clouds apart.
        const float h = sl.alpha < 0.1f ? std::clamp(diff, -0.1f, 0.1f) : diff;
        JetStreamCloudAdvect(js, view, h, 1, 0, st.timeFraction, layer, sl.positionX, sl.positionY,
                             sl.count);
        JetStreamCloudUpload(&sl);
        sl.timePosition += h;
    }
    if (std::fabs(diff) < 0.2f) sl.alpha = std::min(1.0f, sl.alpha + frameSeconds);
}

void JetStreamCloudUpload(JetStreamCloudSetLayer* layer) {
    float* s = layer->positionStaging;
    for (int32_t i = 0; i < layer->count; ++i)
        for (int32_t k = 0; k < 4; ++k) {
            s[8 * i + 2 * k] = layer->positionX[i];
            s[8 * i + 2 * k + 1] = layer->positionY[i];
        }
    if (layer->count > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, layer->positionBuffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(layer->count) * 32, s);
    }
    layer->drawable = 1;
}

void JetStreamCloudSwapSets(_JetStreamGL* js) {
    JetStreamCloudState& st = js->clouds.state;
    bool ready = true;
    for (int32_t l = 0; l < 3; ++l) {
        const JetStreamCloudSetLayer& f = st.nextFrom.layers[l];
        const JetStreamCloudSetLayer& t = st.nextTo.layers[l];
        ready = ready && f.filled && f.alpha >= 1.0f && t.filled && t.alpha >= 1.0f;
        // The shown pair fades out as the pair of the new view fades in.
        if (f.filled) st.shownFrom.layers[l].alpha = 1.0f - f.alpha;
        if (t.filled) st.shownTo.layers[l].alpha = 1.0f - t.alpha;
    }
    if (!ready) return;
    // The swap trades whole sets, buffers included, so nothing is copied or allocated. The old
    // shown pair is then emptied, which makes the next pair idle and lets JetStreamCloudsUpdate
    // take up another view.
    std::swap(st.shownFrom, st.nextFrom);
    std::swap(st.shownTo, st.nextTo);
    clearLayers(&st.nextFrom, 0.0f);
    clearLayers(&st.nextTo, 0.0f);
    setHeader(&st.nextFrom, 0, 0, 0, 1);
    setHeader(&st.nextTo, 0, 0, 0, 0);
}
