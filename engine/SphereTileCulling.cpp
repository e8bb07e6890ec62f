/*
 * Picks the zoom level and the window of map tiles to draw for a view, and on the globe marks
 * which of them can be seen. SphereTileCulling first computes the window from the flat map; with
 * 3-D content it takes that window as a seed and grows it a row or column at a time while the new
 * border shows a visible tile. Corners are projected once per call and cached in a grid of the
 * finest level, which is cleared at the start because it depends on the view. Visibility is
 * written only for tiles seeded or tested, so others keep values from earlier calls.
 */
#include "engine/SphereTileCulling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/SphereView.h"
#include "engine/SystemUtils.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

constexpr float kPi = 3.1415925f;

// Non-negative remainder.
inline int32_t wrap(int32_t v, int32_t n) {
    // The % operator keeps the sign of v: for wrap(-1, 8) it gives -1, and the result is 7.
    int32_t r = v % n;
    return r < 0 ? r + n : r;
}

float specularAtPoint(const SphereTileCullingInfo* info, float x, float y, float z) {
    // The ray from the eye is mirrored at the point, with (x, y, z) itself as the normal, which
    // must have length 1 for that, and compared with the sun's direction. The eighth power narrows
    // the glint: a cosine of 0.5 gives about 0.004, below the seed's limit of 0.01, and 0.6 about
    // 0.017.
    float ex = x, ey = y, ez = 1.0f;
    NormalizeVector3(&ex, &ey, &ez);
    const float d = 2.0f * (ex * x + ey * y + ez * z);
    const float qx = ex - d * x, qy = ey - d * y, qz = ez - d * z;
    float s = info->rtp.sunDirX * qx + info->rtp.sunDirY * qy + info->rtp.sunDirZ * qz;
    s = std::max(0.0f, s);
    const float s2 = s * s, s4 = s2 * s2;
    return s4 * s4;
}

float specularAtGridPoint(const SphereTileCullingInfo* info, const SphereView* view, int32_t c,
                          int32_t r) {
    // Column 0 is longitude -180 degrees and the middle column 0; row 0 is latitude 90 degrees.
    const float lon = float(c) / float(info->rtp.numTilesX) * 2.0f * kPi - kPi;
    const float lat = kPi / 2.0f - float(r) * kPi / float(info->rtp.numTilesY);
    float x, y, z;
    SphereViewRotateByWorld(view, std::cos(lon) * std::cos(lat), std::sin(lat),
                            std::sin(lon) * std::cos(lat), &x, &y, &z);
    return specularAtPoint(info, x, y, z);
}

// The cached projection of a finest-grid corner, computed on first use in the frame.
const TileCornerInfo& corner(SphereTileCullingInfo* info, const SphereView* view, int32_t c,
                             int32_t r) {
    // Scales the corner up to the finest grid so that all zoom levels can use one array: with 10
    // levels at zoom 7, corner (3, 1) is stored at (12, 4).
    const int32_t s = info->maxNumLevels - info->rtp.zoomLevel - 1;
    const uint32_t cx = uint32_t(c) << s, cy = uint32_t(r) << s;
    TileCornerInfo& e = info->tileCornerVisibility[cy * info->numTileCornersX + cx];
    // All zero means not yet projected. Setting v[3] to 1 marks the entry as filled, and 1 also
    // passes the fourth bounds test, which runs from 0 to 2.
    if (e.v[0] == 0.0f && e.v[1] == 0.0f && e.v[2] == 0.0f && e.v[3] == 0.0f) {
        const float lon = float(c) / float(info->rtp.numTilesX) * 2.0f * kPi - kPi;
        const float lat = kPi / 2.0f - float(r) * kPi / float(info->rtp.numTilesY);
        float x, y, z, px, py, pz;
        SphereViewGeoToScreenAndPoint(view, lon, lat, &x, &y, &z, &px, &py, &pz);
        e.v[0] = x;
        e.v[1] = y;
        e.v[2] = z;
        e.v[3] = 1.0f;
        e.specular = 0.0f;
        if (info->rtp.computeSpecularVisibility)
            e.specular = specularAtPoint(info, px, py, pz) != 0.0f ? 1.0f : 0.0f;
    }
    return e;
}

void testTile(SphereTileCullingInfo* info, const SphereView* view, int32_t column, int32_t row) {
    float specular = 0.0f;
    TileInfo* t = SphereTileCullingTileInfo(info, column, row);
    t->visible = IsNEONAvailable() ? SphereTileVisibleVector(info, view, column, row, &specular)
                                   : SphereTileVisibleScalar(info, view, column, row, &specular);
    if (specular > 0.01f) t->specular = 1;
}

// Tests the window row `i` over the window columns -1 .. min(numTilesXToDraw + 2, nX) - 2.
bool testWindowRow(SphereTileCullingInfo* info, const SphereView* view, int32_t i) {
    RenderTileParameters& p = info->rtp;
    // Window rows count from the bottom and tile rows from the top: with 8 rows and a start of 2,
    // i = 0 is tile row 5.
    const int32_t row = wrap(p.numTilesY - 1 - i - p.tileStartIndexY, p.numTilesY);
    // One column beyond each side is tested too: a window of 4 in 16 runs from -1 to 4. A full one
    // of 8 in 8 runs from -1 to 6, so no column is tested twice.
    const int32_t last = std::min(p.numTilesXToDraw + 2, p.numTilesX) - 2;
    bool any = false;
    for (int32_t j = -1; j <= last; ++j) {
        const int32_t column = wrap(j + p.tileStartIndexX, p.numTilesX);
        testTile(info, view, column, row);
        // There is no early exit, because each tile needs its own flag even after one was found
        // visible.
        any |= SphereTileCullingTileInfo(info, column, row)->visible != 0;
    }
    return any;
}

// Covers the window's rows as they stand now, so rows added earlier in the same round are
// included.
bool testWindowColumn(SphereTileCullingInfo* info, const SphereView* view, int32_t j) {
    RenderTileParameters& p = info->rtp;
    const int32_t column = wrap(j + p.tileStartIndexX, p.numTilesX);
    bool any = false;
    for (int32_t i = 0; i < p.numTilesYToDraw; ++i) {
        const int32_t row = wrap(p.numTilesY - 1 - i - p.tileStartIndexY, p.numTilesY);
        testTile(info, view, column, row);
        any |= SphereTileCullingTileInfo(info, column, row)->visible != 0;
    }
    return any;
}

void cullGlobe(SphereTileCullingInfo* info, const SphereView* view) {
    RenderTileParameters& p = info->rtp;
    // Seed: the flat window is taken as visible without a test.
    for (int32_t i = 0; i < p.numTilesYToDraw; ++i) {
        const int32_t row = wrap(p.numTilesY - 1 - i - p.tileStartIndexY, p.numTilesY);
        for (int32_t j = 0; j < p.numTilesXToDraw; ++j) {
            const int32_t column = wrap(j + p.tileStartIndexX, p.numTilesX);
            TileInfo* t = SphereTileCullingTileInfo(info, column, row);
            t->visible = 1;
            if (p.computeSpecularVisibility) {
                float s = std::max(
                    std::max(specularAtGridPoint(info, view, column, row),
                             specularAtGridPoint(info, view, column + 1, row)),
                    std::max(specularAtGridPoint(info, view, column, row + 1),
                             specularAtGridPoint(info, view, column + 1, row + 1)));
                t->specular = s > 0.01f ? 1 : 0;
            }
        }
    }
    // Grow the window while its new border rows and columns still hold visible tiles.
    bool rowAfter = true, rowBefore = true, columnBefore = true, columnAfter = true;
    // A side whose new border is empty stops for good. The loop ends because rows stop at the
    // poles and columns at a full turn.
    while (rowAfter || rowBefore || columnBefore || columnAfter) {
        if (rowAfter) {
            if (p.tileStartIndexY + p.numTilesYToDraw < p.numTilesY) {
                // The old count is the index of the row being added.
                const int32_t i = p.numTilesYToDraw++;
                rowAfter = testWindowRow(info, view, i);
            } else {
                rowAfter = false;
            }
        }
        if (rowBefore) {
            if (p.tileStartIndexY >= 1) {
                // Moving the start renumbers the window, so the new row has index 0.
                --p.tileStartIndexY;
                ++p.numTilesYToDraw;
                rowBefore = testWindowRow(info, view, 0);
            } else {
                rowBefore = false;
            }
        }
        if (columnBefore) {
            if (p.numTilesXToDraw < p.numTilesX) {
                // The start may become negative; wrap brings it into range when tiles are looked
                // up.
                --p.tileStartIndexX;
                ++p.numTilesXToDraw;
                columnBefore = testWindowColumn(info, view, 0);
            } else {
                columnBefore = false;
            }
        }
        if (columnAfter) {
            if (p.numTilesXToDraw < p.numTilesX) {
                ++p.numTilesXToDraw;
                columnAfter = testWindowColumn(info, view, p.numTilesXToDraw - 1);
            } else {
                columnAfter = false;
            }
        }
    }
}

template <typename T>
T* zeroedArray(size_t count) {
    // calloc may return null for a count of 0, so at least one element is asked for and null means
    // failure alone.
    return static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
}

}  // namespace

int32_t SphereTileCullingCreate(SphereTileCullingInfo* info, int32_t numLevels) {
    // Zeroed before anything else, so that SphereTileCullingDestroy can run after a failure at any
    // later step.
    std::memset(info, 0, sizeof(*info));
    if (numLevels < 1 || numLevels > SphereTileCullingMaxLevels) {
        std::fprintf(stderr, "SphereTileCullingCreate: refusing %d levels (1 to %d allowed)\n",
                     numLevels, SphereTileCullingMaxLevels);
        return 0;
    }
    info->maxNumLevels = numLevels;
    info->levelSizeX = zeroedArray<int32_t>(size_t(numLevels));
    info->levelSizeY = zeroedArray<int32_t>(size_t(numLevels));
    info->tileInfo = zeroedArray<TileInfo*>(size_t(numLevels));
    // Corners of the finest level, one more than its tiles each way: 3 levels end at 8 x 4 tiles
    // and need 9 x 5.
    info->numTileCornersX = (1u << numLevels) + 1;
    info->numTileCornersY = (1u << (numLevels - 1)) + 1;
    const size_t corners = size_t(info->numTileCornersX) * info->numTileCornersY;
    // The vector test reads corners and bounds with aligned SSE loads, so both blocks are
    // allocated at their types' alignment. Their contents start undefined and are cleared below.
    info->tileCornerVisibility = static_cast<TileCornerInfo*>(
        std::aligned_alloc(alignof(TileCornerInfo), corners * sizeof(TileCornerInfo)));
    info->rtp.ip = static_cast<InternalParameters*>(
        std::aligned_alloc(alignof(InternalParameters), sizeof(InternalParameters)));
    bool ok = info->levelSizeX && info->levelSizeY && info->tileInfo &&
              info->tileCornerVisibility && info->rtp.ip;
    // Level i has 2 << i by 1 << i tiles: 2 x 1 at level 0, 16 x 8 at level 3.
    for (int32_t i = 0; ok && i < numLevels; ++i) {
        info->levelSizeX[i] = 2 << i;
        info->levelSizeY[i] = 1 << i;
        info->tileInfo[i] = zeroedArray<TileInfo>(size_t(2 << i) * size_t(1 << i));
        ok = info->tileInfo[i] != nullptr;
    }
    if (!ok) {
        std::fprintf(stderr, "SphereTileCullingCreate: out of memory for %d levels\n", numLevels);
        SphereTileCullingDestroy(info);
        return 0;
    }
    std::memset(info->tileCornerVisibility, 0, corners * sizeof(TileCornerInfo));
    std::memset(info->rtp.ip, 0, sizeof(InternalParameters));
    return 1;
}

void SphereTileCullingDestroy(SphereTileCullingInfo* info) {
    // The pointer array may be missing after a failed create; slots not yet filled are null, which
    // free ignores.
    if (info->tileInfo)
        for (int32_t i = 0; i < info->maxNumLevels; ++i) std::free(info->tileInfo[i]);
    std::free(info->tileInfo);
    std::free(info->levelSizeX);
    std::free(info->levelSizeY);
    std::free(info->tileCornerVisibility);
    std::free(info->rtp.ip);
    // A zeroed info has no levels, so a second destroy or a later SphereTileCulling does nothing.
    std::memset(info, 0, sizeof(*info));
}

// Indexes the current zoom level without wrapping, so column and row must already be in range.
TileInfo* SphereTileCullingTileInfo(SphereTileCullingInfo* info, int32_t column, int32_t row) {
    const int32_t z = info->rtp.zoomLevel;
    return &info->tileInfo[z][column + row * info->levelSizeX[z]];
}

void SphereTileCulling(SphereTileCullingInfo* info, const SphereView* v, int32_t tileSize,
                       float specularFade) {
    if (info->maxNumLevels < 1 || tileSize <= 0) return;
    RenderTileParameters& p = info->rtp;
    std::memset(info->tileCornerVisibility, 0,
                size_t(info->numTileCornersX) * info->numTileCornersY * sizeof(TileCornerInfo));
    p.render3DContent = v->lerp2Dto3DRendering > 0.05f;

    float bias = 0.0f;
    int32_t minLevel = 0;
    if (p.render3DContent) {
        // The bias is -1 until geoOffsetY reaches two thirds of a quarter turn either way, then
        // falls to -2 at the full quarter, which picks coarser tiles there.
        bias = std::min(-1.0f, 1.0f - 3.0f * std::fabs(v->geoOffsetY) / (kPi / 2.0f));
        minLevel = 1;
    }
    // The level is the number of doublings that brings tiles to their size on screen: scaleY 3,
    // height 1024 and tile size 256 give log2(6), about 2.58, so level 3 without bias and level 2
    // with a bias of -1.
    const float level =
        std::ceil(bias + std::log(v->scaleY * float(v->targetResY) * 0.5f / float(tileSize)) /
                             std::log(2.0f));
    // A non-finite level (a zero-sized frame) falls back to the coarsest one.
    int32_t z = std::isfinite(level) ? int32_t(std::clamp(level, -64.0f, 64.0f)) : minLevel;
    // The upper limit is applied last and wins: with a single level the result is 0 even on the
    // globe.
    z = std::min(std::max(z, minLevel), info->maxNumLevels - 1);
    p.tileSize = tileSize;
    p.numTilesX = 2 << z;
    p.numTilesY = 1 << z;
    p.zoomLevel = z;

    const float nX = float(p.numTilesX), nY = float(p.numTilesY);
    // r is tiles per device unit. With nX 8, scaleX 2 and offsetX -2 it is 2, the start is tile 2
    // and the count 4, so tiles 2 to 5 exactly fill -1 to 1.
    const float r = nX * 0.5f / v->scaleX;
    p.tileStartIndexX = int32_t(std::floor(r * (-1.0f - v->offsetX)));
    const int32_t yStart = int32_t(std::floor(nY / v->scaleY * (-1.0f - v->offsetY)));
    p.tileScaleX = v->scaleX / nY;
    p.tileScaleY = v->scaleY / nY;
    const int32_t yCount = int32_t(std::ceil(
        nY / v->scaleY * (1.0f - (v->offsetY + p.tileScaleY * float(std::max(yStart, 0))))));
    p.numTilesXToDraw =
        int32_t(std::ceil(r * (1.0f - (v->offsetX + p.tileScaleX * float(p.tileStartIndexX)))));
    // Rows are cut at the map's edges, while columns may start below 0 because the map goes round.
    p.tileStartIndexY = std::max(yStart, 0);
    p.numTilesYToDraw = std::min(yCount, p.numTilesY - p.tileStartIndexY);

    // Upper limits for a corner's x, y, depth and constant fourth value; the lower limit is 0 for
    // all four.
    p.ip->bounds[0] = float(v->targetResX);
    p.ip->bounds[1] = float(v->targetResY);
    p.ip->bounds[2] = 1.0f;
    p.ip->bounds[3] = 2.0f;

    float sx, sy, sz;
    // The sun is turned into view space, where specularAtPoint has its points.
    SphereViewRotateBySpace(v, v->sunDirX, v->sunDirY, v->sunDirZ, &sx, &sy, &sz);
    NormalizeVector3(&sx, &sy, &sz);
    p.sunDirX = sx;
    p.sunDirY = sy;
    p.sunDirZ = sz;

    p.computeSpecularVisibility = z >= 3 && specularFade > 0.02f;

    // On the globe a column may appear only once, so the count is capped at a full turn. The
    // remainder keeps its sign: a start of -20 with 16 columns becomes -4.
    if (v->lerp2Dto3DRendering > 0.5f) {
        if (p.tileStartIndexX < -p.numTilesX) p.tileStartIndexX %= p.numTilesX;
        p.numTilesXToDraw = std::min(p.numTilesXToDraw, p.numTilesX);
    }
    // In the flat view the window is the whole result and no tile flags are written.
    if (p.render3DContent) cullGlobe(info, v);
}

int32_t SphereTileVisibleScalar(SphereTileCullingInfo* info, const SphereView* view,
                                int32_t column, int32_t row, float* specular) {
    *specular = 0.0f;
    // A tile of level 0 spans half the globe, so its four corners say too little to reject it.
    if (info->rtp.zoomLevel == 0) return 1;
    float mx[4], mn[4], glint = 0.0f;
    for (int k = 0; k < 4; ++k) {
        // The two bits of k pick the corner: k = 2 is (column, row + 1).
        const TileCornerInfo& e = corner(info, view, column + (k & 1), row + (k >> 1));
        for (int l = 0; l < 4; ++l) {
            mx[l] = k ? std::max(mx[l], e.v[l]) : e.v[l];
            mn[l] = k ? std::min(mn[l], e.v[l]) : e.v[l];
        }
        glint = std::max(glint, e.specular);
    }
    // Compares the box round the corners with the frame, so a tile is dropped only when all its
    // corners lie beyond the same side: at a width of 1000, x from -50 to 20 stays.
    for (int l = 0; l < 4; ++l)
        if (!(mx[l] > 0.0f && info->rtp.ip->bounds[l] > mn[l])) return 0;
    if (info->rtp.computeSpecularVisibility) *specular = glint;
    return 1;
}

int32_t SphereTileVisibleVector(SphereTileCullingInfo* info, const SphereView* view,
                                int32_t column, int32_t row, float* specular) {
#if defined(__SSE2__)
    *specular = 0.0f;
    if (info->rtp.zoomLevel == 0) return 1;
    const TileCornerInfo& a = corner(info, view, column, row);
    const TileCornerInfo& b = corner(info, view, column + 1, row);
    const TileCornerInfo& c = corner(info, view, column, row + 1);
    const TileCornerInfo& d = corner(info, view, column + 1, row + 1);
    // Each corner's four values go through the bounds test side by side. The references above stay
    // valid while later corners are filled, since the array is not reallocated.
    const __m128 va = _mm_load_ps(a.v), vb = _mm_load_ps(b.v);
    const __m128 vc = _mm_load_ps(c.v), vd = _mm_load_ps(d.v);
    const __m128 mx = _mm_max_ps(_mm_max_ps(va, vb), _mm_max_ps(vc, vd));
    const __m128 mn = _mm_min_ps(_mm_min_ps(va, vb), _mm_min_ps(vc, vd));
    const __m128 ok = _mm_and_ps(_mm_cmpgt_ps(mx, _mm_setzero_ps()),
                                 _mm_cmpgt_ps(_mm_load_ps(info->rtp.ip->bounds), mn));
    if (_mm_movemask_ps(ok) != 0xF) return 0;
    if (info->rtp.computeSpecularVisibility)
        *specular = std::max(std::max(a.specular, b.specular), std::max(c.specular, d.specular));
    return 1;
#else
    return SphereTileVisibleScalar(info, view, column, row, specular);
#endif
}
