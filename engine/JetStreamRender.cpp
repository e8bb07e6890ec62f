// The weather layers' frame driver: per-frame preparation, the choice and binding of the maps
// of the current time and height, the fades, and the field passes (temperature, climate,
// precipitation, isobars). A field is drawn onto the visible tiles into a quarter-size target,
// coloured through its table, smoothed, and composited over the frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ElevationStreamer.h"
#include "engine/JetStreamInternal.h"
#include "engine/PixelRoutines.h"
#include "engine/SphereTileCulling.h"
#include "engine/SphereView.h"
#include "engine/SystemUtils.h"

#ifndef GL_FRAGMENT_SHADER_DERIVATIVE_HINT_OES
#define GL_FRAGMENT_SHADER_DERIVATIVE_HINT_OES 0x8B8B
#endif

namespace {

constexpr float kActive = 0.02f;
const float kWhite[4] = {1, 1, 1, 1};

template <typename M>
M* acquire(_JetStreamGL* js, int32_t type, int32_t level, int32_t step, bool ahead = false) {
    return static_cast<M*>(ahead ? JetStreamAcquireMapAhead(js, type, level, step)
                                 : JetStreamAcquireMap(js, type, level, step));
}

// A map the frame lacks: the weather is not all there. For a layer that shows (not only a
// point query's preload) the map is noted, so that the driver can tell loading from failed.
void noteMissing(_JetStreamGL* js, bool shown, int32_t type, int32_t level, int32_t step) {
    js->hasData = 0;
    if (!shown) return;
    for (int32_t i = 0; i < js->missingMapCount; ++i)
        if (js->missingMaps[i][0] == type && js->missingMaps[i][1] == level &&
            js->missingMaps[i][2] == step)
            return;
    if (js->missingMapCount >= _JetStreamGL::kMaxMissingMaps) return;
    int32_t* entry = js->missingMaps[js->missingMapCount++];
    entry[0] = type;
    entry[1] = level;
    entry[2] = step;
}

// The first index of a floating position inside 0..count - 1.
int32_t firstIndex(float position, int32_t count) {
    if (!(position > 0.0f)) return 0;
    if (position >= float(count - 1)) return std::max(count - 1, 0);
    return int32_t(position);
}

bool loaded(const void* record) { return JetStreamRecordLoaded(record) != 0; }

template <typename M>
bool sameSize(const M* a, const M* b) {
    return a->width == b->width && a->height == b->height;
}

// Makes the texture of a 16-bit map (low byte to luminance, high byte to alpha) or an 8-bit
// one on first use: nearest filtering, repeating across the date line, clamped at the poles.
GLuint mapTexture(GLuint* texture, int32_t width, int32_t height, const void* pixels,
                  GLenum format) {
    if (*texture) return *texture;
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return *texture;
}

GLuint wordTexture(JetStreamWordMap* m) {
    return mapTexture(&m->texture, m->width, m->height, m->pixels, GL_LUMINANCE_ALPHA);
}

GLuint climateTexture(JetStreamClimateMap* m) {
    return mapTexture(&m->texture, m->width, m->height, m->pixels, GL_LUMINANCE);
}

// Both maps of a pair bound and present.
template <typename M>
bool pairPresent(M* const pair[2]) {
    return pair[0] && pair[1] && loaded(pair[0]) && loaded(pair[1]);
}

// Binds the pair (t0, t1) of a map type at level l0, keeping the last good pair when one is
// missing, and unbinding a pair that was evicted since it was bound.
template <typename M>
void bindPair(_JetStreamGL* js, int32_t type, float heightPosition, float timePosition, M* bound[2],
              int32_t* missing, bool shown) {
    const JetStreamIndices i = JetStreamStepIndices(js, type, heightPosition, timePosition);
    M* a = acquire<M>(js, type, i.l0, i.t0);
    M* b = acquire<M>(js, type, i.l0, i.t1);
    if (a && b) {
        bound[0] = a;
        bound[1] = b;
        *missing = 0;
    } else {
        *missing = 1;
        if (!a) noteMissing(js, shown, type, i.l0, i.t0);
        if (!b) noteMissing(js, shown, type, i.l0, i.t1);
    }
    if (bound[0] && !pairPresent(bound)) {
        bound[0] = bound[1] = nullptr;
        *missing = 1;
    }
}

// The scale and offset that take the data tile (u, r) of the frame's zoom level into the
// texture of an elevation tile (of that level or coarser), whose decoded region may stop short
// of its nominal area by its margins.
void elevationUV(const ElevationTile* t, int32_t zoomLevel, int32_t u, int32_t r, float out[4]) {
    const float n = float(1 << std::clamp(zoomLevel - t->level, 0, 30));
    const float w = float(t->width), h = float(t->height);
    out[0] = (w + float(t->marginLeft) - float(t->marginRight)) / (w * n);
    out[1] = (h + float(t->marginTop) - float(t->marginBottom)) / (h * n);
    out[2] = -float(t->marginLeft) / w + (float(u) - float(t->x) * n) * out[0];
    out[3] = -float(t->marginTop) / h + (float(r) - float(t->y) * n) * out[1];
}

// Elevation tiles of the data tile (u, r) on units 2 and 3: reference relief minus detailed
// relief corrects the temperature at 0.0065 degrees per metre. Without both tiles the
// correction is 0.
void bindElevationTiles(_JetStreamGL* js, const JetStreamDataProgram& p, GLuint texture0, int32_t u,
                        int32_t r) {
    const int32_t z = std::max(js->zoomLevel, 0);
    const int32_t d = std::clamp(z, 0, 3);
    ElevationStreamer* e = js->elevationStreamer;
    ElevationTile* reference = ElevationStreamerTileTexture(e, 1, z - d, u >> d, r >> d);
    ElevationTile* detail = ElevationStreamerTileTexture(e, 0, z - d, u >> d, r >> d);
    if (!reference || !detail || !reference->texture || !detail->texture) {
        JetStreamBindTexture(3, texture0, GL_NEAREST);
        JetStreamBindTexture(2, texture0, GL_NEAREST);
        glUniform4f(p.textureHeightRefScaleOffset, 0, 0, 0, 0);
        glUniform4f(p.textureHeightDetailScaleOffset, 0, 0, 0, 0);
        glActiveTexture(GL_TEXTURE0);
        return;
    }
    float uv[4];
    elevationUV(reference, z, u, r, uv);
    glUniform4fv(p.textureHeightRefScaleOffsetUV, 1, uv);
    elevationUV(detail, z, u, r, uv);
    glUniform4fv(p.textureHeightDetailScaleOffsetUV, 1, uv);
    const ElevationTile* tiles[2] = {reference, detail};
    const GLint sizes[2] = {p.textureHeightRefSize, p.textureHeightDetailSize};
    const GLint scales[2] = {p.textureHeightRefScaleOffset, p.textureHeightDetailScaleOffset};
    for (int32_t i = 0; i < 2; ++i) {
        const float w = float(tiles[i]->width), h = float(tiles[i]->height);
        glUniform4f(sizes[i], w - 0.001f, h - 0.001f, 1.0f / w, 1.0f / h);
        // The two height bytes (metres) in temperature-table units.
        glUniform4f(scales[i], 0.01305078f, 3.327949f, 0, 0);
    }
    // The streamer's textures filter nearest and clamp at the edges.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, detail->texture);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, reference->texture);
    glActiveTexture(GL_TEXTURE0);
}

// The field's quarter-size data in Q0 becomes colour through the table, is smoothed, and ends
// in Q0 again.
void colourAndSmooth(_JetStreamGL* js, GLuint table, GLint tableFilter, const SphereView* view) {
    JetStreamBindTarget(js, JetStreamQ1, view);
    JetStreamDrawPass(js, JetStreamPassLookup, js->targets[JetStreamQ0].texture, GL_NEAREST, table,
                      tableFilter, kWholeTarget, kWhite);
    JetStreamBindTarget(js, JetStreamQ0, view);
    const RenderTarget& q1 = js->targets[JetStreamQ1];
    const float texel[4] = {1, 1, 1.0f / float(q1.width), 1.0f / float(q1.height)};
    JetStreamDrawPass(js, JetStreamPassBoxFilter, q1.texture, GL_LINEAR, 0, 0, kWholeTarget, texel);
}

bool fieldTargetsReady(const _JetStreamGL* js) {
    return js->targets[JetStreamQ0].framebuffer && js->targets[JetStreamQ1].framebuffer;
}

void clearTarget() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Calls f(x, y, width, height) for each part of `outer` beside `inner` (at most four), both as
// glScissor takes them.
template <typename F>
void forEachBeside(const int outer[4], const int inner[4], F f) {
    const int ox0 = outer[0], oy0 = outer[1], ox1 = outer[0] + outer[2], oy1 = outer[1] + outer[3];
    const int ix0 = std::clamp(inner[0], ox0, ox1), ix1 = std::clamp(inner[0] + inner[2], ox0, ox1);
    const int iy0 = std::clamp(inner[1], oy0, oy1), iy1 = std::clamp(inner[1] + inner[3], oy0, oy1);
    auto part = [&f](int x0, int y0, int x1, int y1) {
        if (x1 > x0 && y1 > y0) f(x0, y0, x1 - x0, y1 - y0);
    };
    part(ox0, oy0, ox1, iy0);  // below
    part(ox0, iy1, ox1, oy1);  // above
    part(ox0, iy0, ix0, iy1);  // left
    part(ix1, iy0, ox1, iy1);  // right
}

// Notes that the rectangle r of a target may now hold something.
void markUsed(_JetStreamGL* js, int32_t target, const int r[4]) {
    if (r[2] <= 0 || r[3] <= 0) return;
    int32_t* u = js->targetUsed[target];
    if (u[2] <= 0 || u[3] <= 0) {
        u[0] = r[0], u[1] = r[1], u[2] = r[2], u[3] = r[3];
        return;
    }
    const int32_t x0 = std::min(u[0], r[0]), y0 = std::min(u[1], r[1]);
    const int32_t x1 = std::max(u[0] + u[2], r[0] + r[2]), y1 = std::max(u[1] + u[3], r[1] + r[3]);
    u[0] = x0, u[1] = y0, u[2] = x1 - x0, u[3] = y1 - y0;
}

// A field masked by the world map's alpha in T0 over the frame.
void compositeMasked(_JetStreamGL* js, float fade, const GLFramebufferState* screen,
                     const SphereView* view) {
    JetStreamRestoreTarget(screen, view);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float colour[4] = {1, 1, 1, fade};
    JetStreamDrawPass(js, JetStreamPassMasked, js->targets[JetStreamQ0].texture, GL_LINEAR,
                      js->targets[JetStreamT0].texture, GL_NEAREST, kWholeTarget, colour);
    glDisable(GL_BLEND);
}

// Packs the bound temperature maps as (level-0, level-1) pairs of t0 and t1 when they changed.
void uploadTemperature(_JetStreamGL* js) {
    JetStreamByteMap* const* m = js->boundTemperature;
    bool changed = false;
    for (int32_t i = 0; i < 4; ++i)
        changed = changed || m[i]->pixels != js->lastTemperatureBuffers[i] ||
                  m[i]->serial != js->lastTemperatureSerials[i];
    if (!changed) return;
    for (int32_t pair = 0; pair < 2; ++pair) {
        JetStreamByteMap* first = m[pair];
        JetStreamByteMap* second = m[pair + 2];
        if (!loaded(first) || !loaded(second) || !sameSize(first, second)) continue;
        const int32_t w = first->width, h = first->height;
        const int32_t bytes = w * h * 2;
        if (bytes > js->interleaveStagingSize) {
            AlignedFree(js->interleaveStaging);
            js->interleaveStaging = static_cast<uint8_t*>(AlignedAlloc(size_t(bytes), 16));
            js->interleaveStagingSize = js->interleaveStaging ? bytes : 0;
            if (!js->interleaveStaging) return;
        }
        InterleaveTwoByteChannels(js->interleaveStaging, first->pixels, second->pixels,
                                  size_t(w) * size_t(h));
        glBindTexture(GL_TEXTURE_2D, js->temperatureTextures[pair]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        int32_t* size = js->temperatureTextureSize[pair];
        if (size[0] == w && size[1] == h) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                            js->interleaveStaging);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA,
                         GL_UNSIGNED_BYTE, js->interleaveStaging);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            size[0] = w;
            size[1] = h;
        }
        for (int32_t i : {pair, pair + 2}) {
            js->lastTemperatureBuffers[i] = m[i]->pixels;
            js->lastTemperatureSerials[i] = m[i]->serial;
        }
    }
}

void temperaturePass(_JetStreamGL* js, const GLFramebufferState* screen, const SphereView* view,
                     SphereTileCullingInfo* culling) {
    if (!js->temperatureActive || js->boundTemperature[0] == &js->fullMap) return;
    if (!js->offscreenActive || !fieldTargetsReady(js)) return;
    uploadTemperature(js);
    const int32_t* size = js->temperatureTextureSize[0];
    if (size[0] == 0) return;  // nothing uploaded yet

    JetStreamBindTarget(js, JetStreamQ0, view);
    clearTarget();
    if (!js->temperatureMissing)
        js->temperatureTimeFraction = js->timeFraction[js->boundTemperatureType];
    const bool height =
        js->elevationStreamer && js->dataPrograms[JetStreamDataTemperatureHeight].id;
    // The level fraction is the forecast temperature's: in the minimum-and-maximum view it
    // mixes the two monthly maps.
    const float lf = js->levelFraction[JetStreamDataMapTypeTemperature];
    JetStreamDrawDataTiles(js, height ? JetStreamDataTemperatureHeight : JetStreamDataTemperature,
                           js->temperatureTextures[0], js->temperatureTextures[1],
                           js->temperatureTimeFraction, size[0], size[1], 1.0f - lf, lf, 0, 1.0f,
                           view, culling);
    colourAndSmooth(js, js->temperatureTableTexture, GL_NEAREST, view);
    compositeMasked(js, js->temperatureFade, screen, view);
}

void climatePass(_JetStreamGL* js, const GLFramebufferState* screen, const SphereView* view,
                 SphereTileCullingInfo* culling) {
    if (!js->climateActive || !pairPresent(js->boundClimate)) return;
    if (!js->offscreenActive || !fieldTargetsReady(js)) return;
    const int32_t k = std::clamp(js->settings.climateDataType, 0, 2);
    JetStreamClimateMap* a = js->boundClimate[0];
    JetStreamClimateMap* b = js->boundClimate[1];
    const GLuint t0 = climateTexture(a), t1 = climateTexture(b);

    JetStreamBindTarget(js, JetStreamQ0, view);
    clearTarget();
    if (!js->climateMissing) js->climateTimeFraction = js->timeFraction[js->climateSlotType[k]];
    JetStreamDrawDataTiles(js, JetStreamDataClimate, t0, t1, js->climateTimeFraction, a->width,
                           a->height, 1.0f, 0.0f, 0, 1.0f, view, culling);
    colourAndSmooth(js, js->climateTableTexture[k], GL_NEAREST, view);
    compositeMasked(js, js->climateFade, screen, view);
}

void precipitationPass(_JetStreamGL* js, const GLFramebufferState* screen, const SphereView* view,
                       SphereTileCullingInfo* culling) {
    if (!js->precipitationActive || !pairPresent(js->boundPrecipitation)) return;
    if (!fieldTargetsReady(js)) return;
    JetStreamWordMap* a = js->boundPrecipitation[0];
    JetStreamWordMap* b = js->boundPrecipitation[1];
    const GLuint t0 = wordTexture(a), t1 = wordTexture(b);
    if (!js->precipitationMissing)
        js->precipitationTimeFraction = js->timeFraction[JetStreamDataMapTypePrecipitation];
    const int32_t program = js->dataPrograms[JetStreamDataPrecipitation].id
                                ? JetStreamDataPrecipitation
                                : JetStreamDataPrecipitationTwoTaps;
    const float f = js->precipitationFade;
    // Rain and mixed precipitation darken what lies below; snow then brightens it.
    for (int32_t variant = 0; variant < 2; ++variant) {
        JetStreamBindTarget(js, JetStreamQ0, view);
        clearTarget();
        JetStreamDrawDataTiles(js, program, t0, t1, js->precipitationTimeFraction, a->width,
                               a->height, 1.0f, 0.0f, 0, 1.0f, view, culling);
        colourAndSmooth(js, js->precipitationTableTexture[variant], GL_LINEAR, view);
        JetStreamRestoreTarget(screen, view);
        glEnable(GL_BLEND);
        if (variant == 0) {
            // The frame's alpha stays as it is: blended as the colour, it would turn 1 wherever
            // there is no rain, which the pass bounded to the globe does only about it (a grab
            // of the frame showed the rectangle). Nothing drawn later reads it.
            glBlendFuncSeparate(GL_ONE, GL_SRC_ALPHA, GL_ZERO, GL_ONE);
            const float colour[4] = {1, 1, 1, f};
            JetStreamDrawPass(js, JetStreamPassDarken, js->targets[JetStreamQ0].texture, GL_LINEAR,
                              0, 0, kWholeTarget, colour);
        } else {
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            const float colour[4] = {f, f, f, f};
            JetStreamDrawPass(js, JetStreamPassCopy, js->targets[JetStreamQ0].texture, GL_LINEAR, 0,
                              0, kWholeTarget, colour);
        }
        glDisable(GL_BLEND);
    }
}

// The isobars' line distances into Q0; false when none show.
bool isobarData(_JetStreamGL* js, const SphereView* view, SphereTileCullingInfo* culling) {
    if (!js->isobarActive || !pairPresent(js->boundPressure)) return false;
    if (!fieldTargetsReady(js)) return false;
    JetStreamWordMap* a = js->boundPressure[0];
    JetStreamWordMap* b = js->boundPressure[1];
    const GLuint t0 = wordTexture(a), t1 = wordTexture(b);

    JetStreamBindTarget(js, JetStreamQ0, view);
    clearTarget();
    if (js->derivatives) glHint(GL_FRAGMENT_SHADER_DERIVATIVE_HINT_OES, GL_NICEST);
    // A line every 8, 4 or 2 hPa of the 200 hPa range as the view zooms in.
    static const float kScale[3] = {25, 50, 100};
    static const float kOffset[3] = {0.325f, 0.245f, 0.105f};
    const int32_t i = std::clamp(int32_t(view->scaleY / 12.0f), 0, 2);
    if (!js->pressureMissing)
        js->pressureTimeFraction = js->timeFraction[JetStreamDataMapTypePressure];
    const int32_t program = js->dataPrograms[JetStreamDataPressure].id
                                ? JetStreamDataPressure
                                : JetStreamDataPressureOneStep;
    JetStreamDrawDataTiles(js, program, t0, t1, js->pressureTimeFraction, a->width, a->height,
                           kScale[i], kOffset[i], 0, 1.0f, view, culling);
    return true;
}

void isobarPass(_JetStreamGL* js, const GLFramebufferState* screen, const SphereView* view,
                SphereTileCullingInfo* culling) {
    if (!isobarData(js, view, culling)) return;
    JetStreamRestoreTarget(screen, view);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float colour[4] = {1, 1, 1, js->isobarFade};
    JetStreamDrawPass(js, JetStreamPassIsoline, js->targets[JetStreamQ0].texture, GL_LINEAR,
                      js->pressureTableTexture, GL_NEAREST, kWholeTarget, colour);
    glDisable(GL_BLEND);
}

// The frame's part that the kept frame covers, as glScissor takes it.
void lowerRect(const _JetStreamGL* js, const SphereView* view, int r[4]) {
    if (js->lower.wholeFrame) {
        r[0] = r[1] = 0, r[2] = view->targetResX, r[3] = view->targetResY;
        return;
    }
    ContentScissorRect(view, view->targetResX, view->targetResY, r);
}

bool sameIsolines(const JetStreamIsolineKey& a, const JetStreamIsolineKey& b) {
    return SphereViewEqual(&a.view, &b.view) && a.heightPosition == b.heightPosition &&
           a.timePosition == b.timePosition && a.fade == b.fade && a.revision == b.revision &&
           a.wholeFrame == b.wholeFrame;
}

// The isobars as a premultiplied layer in T0 (clear beside the content rectangle), drawn again
// only when they change (the view, the time, the data or the fade); false when none show.
bool isolineLayer(_JetStreamGL* js, float heightPosition, float timePosition,
                  const SphereView* view, SphereTileCullingInfo* culling) {
    JetStreamLowerCache& c = js->lower;
    JetStreamIsolineKey key{};
    key.view = *view;
    key.heightPosition = heightPosition;
    key.timePosition = timePosition;
    key.fade = js->isobarFade;
    key.revision = js->revision;
    key.wholeFrame = c.wholeFrame;
    if (c.isolinesValid && sameIsolines(key, c.isolines)) return c.isolinesShown;
    const RenderTarget& layer = js->targets[JetStreamT0];
    c.isolinesShown = layer.framebuffer && isobarData(js, view, culling);
    if (c.isolinesShown) {
        int rect[4];
        ContentScissorRect(view, layer.width, layer.height, rect);
        JetStreamBindTargetRect(js, JetStreamT0, rect);
        clearTarget();
        glDisable(GL_BLEND);
        const float colour[4] = {1, 1, 1, js->isobarFade};
        JetStreamDrawPass(js, JetStreamPassIsolineLayer, js->targets[JetStreamQ0].texture,
                          GL_LINEAR, js->pressureTableTexture, GL_NEAREST, kWholeTarget, colour);
    }
    c.isolines = key;
    c.isolinesValid = 1;
    return c.isolinesShown;
}

// Copies the frame's rectangle r (as glScissor takes it) into the same place of `texture`.
void copyFrameRect(GLuint texture, const int r[4]) {
    if (r[2] <= 0 || r[3] <= 0) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, r[0], r[1], r[0], r[1], r[2], r[3]);
}

// The frame, bounded to the kept frame's part of it, for the kept frame to go back.
void bindKeptFrame(const _JetStreamGL* js, const GLFramebufferState* screen,
                   const SphereView* view) {
    RestoreFramebufferState(screen);
    if (js->lower.wholeFrame)
        ApplyScissorForFramebufferState(view, screen);
    else
        ApplyContentScissor(view, screen->viewportWidth, screen->viewportHeight);
    glDisable(GL_BLEND);
}

// Copies the frame's part that the layers drawn so far cover into T2, when the frame is to be
// kept.
void keepFrame(_JetStreamGL* js, const SphereView* view) {
    JetStreamLowerCache& c = js->lower;
    if (!c.keep || !js->targets[JetStreamT2].texture) return;
    int r[4];
    lowerRect(js, view, r);
    copyFrameRect(js->targets[JetStreamT2].texture, r);
    markUsed(js, JetStreamT2, r);
    c.cached = c.last;
    c.valid = 1;
}

// The kept frame under the particles back in the frame, with this frame's particles and
// isobars over it: in one pass while the particles go through their target, else the kept
// frame first and the layers over it as usual.
void restoreKeptFrame(_JetStreamGL* js, float heightPosition, float timePosition,
                      float frameSeconds, const GLFramebufferState* screen, const SphereView* view,
                      SphereTileCullingInfo* culling) {
    const GLuint kept = js->targets[JetStreamT2].texture;
    const int32_t target = JetStreamParticlesTarget(js, view);
    if (target < 0 && js->particlesActive) {
        bindKeptFrame(js, screen, view);
        JetStreamDrawPass(js, JetStreamPassCopy, kept, GL_NEAREST, 0, 0, kWholeTarget, kWhite);
        JetStreamParticlesUpdate(js, heightPosition, timePosition, frameSeconds, view);
        isobarPass(js, screen, view, culling);
        return;
    }
    const bool particles =
        JetStreamParticlesUpdate(js, heightPosition, timePosition, frameSeconds, view, false);
    const bool isolines = isolineLayer(js, heightPosition, timePosition, view, culling);
    bindKeptFrame(js, screen, view);
    if (!particles && !isolines) {
        JetStreamDrawPass(js, JetStreamPassCopy, kept, GL_NEAREST, 0, 0, kWholeTarget, kWhite);
        return;
    }
    const int32_t pass = !particles ? JetStreamPassKeptIsolines
                         : isolines ? JetStreamPassKeptParticlesIsolines
                                    : JetStreamPassKeptParticles;
    const float scale[4] = {JetStreamParticleShadowX(view), JetStreamParticleShadowY, 0.0f,
                            js->descriptor.enableParticleShadows ? 1.0f : 0.0f};
    if (!JetStreamUsePass(js, pass, kWholeTarget, scale)) return;
    JetStreamBindTexture(2, isolines ? js->targets[JetStreamT0].texture : 0, GL_NEAREST);
    JetStreamBindTexture(1, particles ? js->targets[target].texture : 0, GL_LINEAR);
    JetStreamBindTexture(0, kept, GL_NEAREST);
    JetStreamDrawFullScreen(js);
}

// Leaves the GL state as the other engines expect it.
void resetState() {
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (int32_t unit = 3; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
}

// ---- the frame under the particles, kept across frames --------------------------------------

// The settings the layers under the particles are drawn from (the particles' and the isobars'
// own left out).
JetStreamLayerSettings lowerSettings(JetStreamLayerSettings s) {
    s.wind = s.windTemperature = s.windSpeed = s.windSpeedAbsolute = s.isobar = 0;
    s.windSpeedAbsoluteScale = 0.0f;
    return s;
}

bool sameKey(const JetStreamLowerKey& a, const JetStreamLowerKey& b) {
    return SphereViewEqual(&a.view, &b.view) && a.heightPosition == b.heightPosition &&
           a.timePosition == b.timePosition &&
           std::memcmp(&a.settings, &b.settings, sizeof a.settings) == 0 &&
           a.revision == b.revision && a.elevationRevision == b.elevationRevision;
}

// FNV-1a over a value's bytes.
template <typename T>
void mix(uint64_t* h, const T& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof value; ++i) *h = (*h ^ p[i]) * 1099511628211ull;
}

// What the layers under the particles show, besides their key: the fades, the bound maps and
// the clouds' sets and records.
struct LowerState {
    float fades[4];
    uint64_t hash;
};

LowerState lowerState(const _JetStreamGL* js) {
    LowerState l{{js->temperatureFade, js->climateFade, js->cloudFade, js->precipitationFade},
                 1469598103934665603ull};
    uint64_t* h = &l.hash;
    for (const JetStreamByteMap* m : js->boundTemperature) {
        mix(h, m);
        mix(h, m ? m->serial : 0u);
    }
    for (const JetStreamWordMap* m : js->boundPrecipitation) mix(h, m);
    for (const JetStreamClimateMap* m : js->boundClimate) mix(h, m);
    for (const auto& layer : js->boundClouds)
        for (const JetStreamCloudMaps& m : layer) {
            mix(h, m.wind);
            mix(h, m.layer);
            mix(h, m.sim);
        }
    for (const JetStreamByteMap* m : js->boundThunderstorm) mix(h, m);
    const int32_t flags[7] = {
        js->temperatureMissing, js->precipitationMissing, js->climateMissing, js->cloudsActive,
        js->temperatureActive,  js->precipitationActive,  js->climateActive};
    mix(h, flags);
    const JetStreamCloudState& st = js->clouds.state;
    mix(h, st.initialized);
    mix(h, st.timeFraction);
    mix(h, st.timeIndex);
    for (const JetStreamCloudSet* set : {&st.shownFrom, &st.shownTo, &st.nextFrom, &st.nextTo}) {
        const int32_t header[4] = {set->valid, set->dirty, set->slot, set->direction};
        mix(h, header);
        for (const JetStreamCloudSetLayer& sl : set->layers) {
            const int32_t counts[3] = {sl.drawable, sl.filled, sl.count};
            const float times[2] = {sl.timePosition, sl.alpha};
            mix(h, counts);
            mix(h, times);
        }
    }
    // Records still being built or carried change the sets later.
    for (int32_t i = 0; st.slots && i < st.slotCount * 3; ++i) {
        const JetStreamCloudSlotLayer& r = st.slots[i];
        const int32_t done[4] = {r.built, r.count, r.backDone, r.aheadDone};
        const float progress[2] = {r.backProgress, r.aheadProgress};
        mix(h, done);
        mix(h, progress);
    }
    return l;
}

// Fades below 1e-4 a frame no longer show.
bool sameState(const LowerState& a, const LowerState& b) {
    for (int32_t i = 0; i < 4; ++i)
        if (std::fabs(a.fades[i] - b.fades[i]) > 1e-4f) return false;
    return a.hash == b.hash;
}

// The end of the weather's draw step: the frame's framebuffer and scissor back, the GL state
// reset, and the target's size noted.
void finishDraw(_JetStreamGL* js, const SphereView* view, const GLFramebufferState* screen) {
    RestoreFramebufferState(screen);
    ApplyScissorForFramebufferState(view, screen);
    resetState();
    js->lastTargetWidth = view->targetResX;
    js->lastTargetHeight = view->targetResY;
    js->preloadMask = 0;
}

// Advances the layers' state to this frame (fades, births, maps, clouds); false when anything
// under the particles moved. Notes whether anything that shows moves at all.
bool advanceFrame(_JetStreamGL* js, float heightPosition, float timePosition, float frameSeconds,
                  const SphereView* view, SphereTileCullingInfo* culling) {
    const LowerState before = lowerState(js);
    const float isobarFade = js->isobarFade;
    JetStreamUpdateFades(js, frameSeconds);
    js->zoomLevel = culling->rtp.zoomLevel;
    JetStreamParticlesBirth(js, frameSeconds, view);
    JetStreamBindMaps(js, heightPosition, timePosition);
    js->cloudsAdvanced = JetStreamCloudsAdvance(js, timePosition, frameSeconds, view, culling);
    const bool still = sameState(before, lowerState(js));
    // Thunderstorms flash at every frame; the particles always move.
    js->moving = !still || std::fabs(js->isobarFade - isobarFade) > 1e-4f || js->particlesActive ||
                 (js->cloudsAdvanced && js->settings.thunderstorm);
    return still;
}

}  // namespace

// ---- indices and binding ----------------------------------------------------------------------

JetStreamIndices JetStreamStepIndices(_JetStreamGL* js, int32_t type, float heightPosition,
                                      float timePosition) {
    const int32_t levels = js->descriptor.numLevels[type];
    const int32_t steps = js->descriptor.numTimeSteps[type];
    JetStreamIndices r{};
    r.l0 = r.l1 = firstIndex(heightPosition, levels);
    r.t0 = r.t1 = firstIndex(timePosition, steps);
    js->levelFraction[type] = 0.0f;
    js->timeFraction[type] = 0.0f;
    // Positions below 0 (or not numbers) stand at the first level or step.
    const float h = heightPosition > 0.0f ? heightPosition : 0.0f;
    const float t = timePosition > 0.0f ? timePosition : 0.0f;
    if (r.l0 < levels - 1) {
        r.l1 = r.l0 + 1;
        js->levelFraction[type] = h - float(r.l0);
        if (js->levelFraction[type] == 0.0f) r.l1 = r.l0;
    }
    if (r.t0 < steps - 1) {
        r.t1 = r.t0 + 1;
        js->timeFraction[type] = t - float(r.t0);
        // The clouds keep the next step bound even on a whole step.
        if (js->timeFraction[type] == 0.0f && !js->cloudsActive) r.t1 = r.t0;
    }
    return r;
}

namespace {

void bindMapsOfFrame(_JetStreamGL* js, float heightPosition, float timePosition);

}  // namespace

void JetStreamBindMaps(_JetStreamGL* js, float heightPosition, float timePosition) {
    // One stamp for every map of the shown time (asked in the order bound), one tick less for
    // the steps ahead; two bindings never share a stamp or its tick before.
    js->previousBindStamp = js->bindStamp;
    js->bindStamp = std::max(GetTimeTicks(), js->previousBindStamp + 2);
    ++js->mapUseRevision;  // what counts as wanted has changed
    js->binding = 1;
    bindMapsOfFrame(js, heightPosition, timePosition);
    js->binding = 0;
}

namespace {

void bindMapsOfFrame(_JetStreamGL* js, float heightPosition, float timePosition) {
    const JetStreamLayerSettings& s = js->settings;
    const JetStreamDescriptor& d = js->descriptor;
    js->hasData = 1;
    js->missingMapCount = 0;
    if (!js->windOrCloudsActive && !s.isobar && !s.temperature && !s.precipitation &&
        !s.climateData && !js->preloadMask)
        return;

    if (js->particlesActive || (js->preloadMask & 3)) {
        js->relativeHeight = d.numLevels[1] > 0 ? heightPosition / float(d.numLevels[1]) : 0.0f;
        const JetStreamIndices i = JetStreamStepIndices(js, 1, heightPosition, timePosition);
        JetStreamVectorMap* m[4] = {acquire<JetStreamVectorMap>(js, 1, i.l0, i.t0),
                                    acquire<JetStreamVectorMap>(js, 1, i.l0, i.t1),
                                    acquire<JetStreamVectorMap>(js, 1, i.l1, i.t0),
                                    acquire<JetStreamVectorMap>(js, 1, i.l1, i.t1)};
        const bool all = m[0] && m[1] && m[2] && m[3];
        for (int32_t k = 0; k < 4; ++k) js->boundWind[k] = all ? m[k] : &js->calmWindMap;
        const int32_t levels[4] = {i.l0, i.l0, i.l1, i.l1}, steps[4] = {i.t0, i.t1, i.t0, i.t1};
        for (int32_t k = 0; k < 4; ++k)
            if (!m[k]) noteMissing(js, s.wind != 0, 1, levels[k], steps[k]);
        for (int32_t k = 0; k < 4; ++k) js->boundWindDetail[k] = &js->calmWindMap;
        if (d.loadWindDetailData) {
            const JetStreamIndices j = JetStreamStepIndices(js, 2, heightPosition, timePosition);
            JetStreamVectorMap* n[4] = {acquire<JetStreamVectorMap>(js, 2, j.l0, j.t0),
                                        acquire<JetStreamVectorMap>(js, 2, j.l0, j.t1),
                                        acquire<JetStreamVectorMap>(js, 2, j.l1, j.t0),
                                        acquire<JetStreamVectorMap>(js, 2, j.l1, j.t1)};
            if (n[0] && n[1] && n[2] && n[3])
                for (int32_t k = 0; k < 4; ++k) js->boundWindDetail[k] = n[k];
        }
    }

    const bool particleTemperature = js->particlesActive && s.windTemperature;
    const bool temperatureLayer = js->temperatureActive || (js->preloadMask & 4);
    if (particleTemperature || temperatureLayer) {
        const JetStreamIndices i = JetStreamStepIndices(js, 4, heightPosition, timePosition);
        for (int32_t k = 0; k < 4; ++k) js->boundParticleTemperature[k] = &js->fullMap;
        if (particleTemperature) {
            JetStreamByteMap* m[4] = {acquire<JetStreamByteMap>(js, 4, i.l0, i.t0),
                                      acquire<JetStreamByteMap>(js, 4, i.l0, i.t1),
                                      acquire<JetStreamByteMap>(js, 4, i.l1, i.t0),
                                      acquire<JetStreamByteMap>(js, 4, i.l1, i.t1)};
            if (m[0] && m[1] && m[2] && m[3])
                for (int32_t k = 0; k < 4; ++k) js->boundParticleTemperature[k] = m[k];
            const int32_t levels[4] = {i.l0, i.l0, i.l1, i.l1};
            const int32_t steps[4] = {i.t0, i.t1, i.t0, i.t1};
            for (int32_t k = 0; k < 4; ++k)
                if (!m[k]) noteMissing(js, s.wind != 0, 4, levels[k], steps[k]);
        }
        if (temperatureLayer) {
            static const int32_t kTypes[5][2] = {{4, 4}, {10, 10}, {11, 11}, {10, 11}, {9, 9}};
            const int32_t view = s.temperatureViewType >= 0 && s.temperatureViewType <= 4
                                     ? s.temperatureViewType
                                     : 0;
            const int32_t A = kTypes[view][0], B = kTypes[view][1];
            // The monthly types have their own levels and steps (twelve months): their
            // indices come from them, not from the forecast's steps, which may be fewer.
            const JetStreamIndices own =
                A == JetStreamDataMapTypeTemperature
                    ? i
                    : JetStreamStepIndices(js, A, heightPosition, timePosition);
            js->boundTemperatureType = A;
            const int32_t first = s.temperatureAtHeightLevel ? own.l0 : 0;
            const int32_t second = s.temperatureAtHeightLevel ? own.l1 : 0;
            auto level = [&](int32_t type, int32_t l) {
                return std::min(l, std::max(d.numLevels[type] - 1, 0));
            };
            auto step = [&](int32_t type, int32_t t) {
                return std::min(t, std::max(d.numTimeSteps[type] - 1, 0));
            };
            const int32_t types[4] = {A, A, B, B};
            const int32_t levels[4] = {level(A, first), level(A, first), level(B, second),
                                       level(B, second)};
            const int32_t steps[4] = {step(A, own.t0), step(A, own.t1), step(B, own.t0),
                                      step(B, own.t1)};
            JetStreamByteMap* m[4];
            for (int32_t k = 0; k < 4; ++k)
                m[k] = acquire<JetStreamByteMap>(js, types[k], levels[k], steps[k]);
            // The pairs are packed into one texture each: all four must have one size.
            const bool present = m[0] && m[1] && m[2] && m[3] && sameSize(m[0], m[1]) &&
                                 sameSize(m[0], m[2]) && sameSize(m[0], m[3]);
            if (present) {
                for (int32_t k = 0; k < 4; ++k) js->boundTemperature[k] = m[k];
                js->temperatureMissing = 0;
            } else {
                js->temperatureMissing = 1;
                js->hasData = 0;
                for (int32_t k = 0; k < 4; ++k)
                    if (!m[k]) noteMissing(js, s.temperature != 0, types[k], levels[k], steps[k]);
            }
        }
    }

    if (s.isobar || (js->preloadMask & 8))
        bindPair(js, JetStreamDataMapTypePressure, heightPosition, timePosition, js->boundPressure,
                 &js->pressureMissing, s.isobar != 0);
    if (s.precipitation || (js->preloadMask & 16))
        bindPair(js, JetStreamDataMapTypePrecipitation, heightPosition, timePosition,
                 js->boundPrecipitation, &js->precipitationMissing, s.precipitation != 0);

    if (js->cloudsActive || (js->preloadMask & 64)) {
        const JetStreamIndices i = JetStreamStepIndices(js, 6, heightPosition, timePosition);
        const int32_t steps = d.numTimeSteps[6];
        const int32_t slot[3] = {i.t0, i.t1, steps > 0 ? (i.t1 + 1) % steps : 0};
        for (int32_t layer = 0; layer < 3; ++layer) {
            const int32_t level = d.cloudLevelIndex[layer];
            for (int32_t k = 0; k < 3; ++k) {
                // The third slot prepares the next transition: a step ahead of the shown two.
                JetStreamCloudMaps& c = js->boundClouds[layer][k];
                c.wind = acquire<JetStreamVectorMap>(js, 1, level, slot[k], k == 2);
                c.layer = acquire<JetStreamMipMap>(js, 3, level, slot[k], k == 2);
                c.sim = acquire<JetStreamCloudSimMap>(js, 6, level, slot[k], k == 2);
                if (k < 2) {
                    const bool shown = s.cloud != 0;
                    if (!c.wind) noteMissing(js, shown, 1, level, slot[k]);
                    if (!c.sim) noteMissing(js, shown, 6, level, slot[k]);
                    if (!c.layer && js->cloudsActive) noteMissing(js, shown, 3, level, slot[k]);
                }
                if (!c.wind) c.wind = &js->calmWindMap;
            }
        }
        for (int32_t k = 0; k < 3; ++k)
            js->boundThunderstorm[k] = acquire<JetStreamByteMap>(js, 8, 0, slot[k], k == 2);
    }

    // Point queries of the climate value want its maps too.
    if (s.climateData || (js->preloadMask & 256)) {
        const int32_t type = js->climateSlotType[std::clamp(s.climateDataType, 0, 2)];
        const JetStreamIndices i = JetStreamStepIndices(js, type, heightPosition, timePosition);
        JetStreamClimateMap* a = acquire<JetStreamClimateMap>(js, type, 0, i.t0);
        JetStreamClimateMap* b = acquire<JetStreamClimateMap>(js, type, 0, i.t1);
        if (a && b) {
            js->boundClimate[0] = a;
            js->boundClimate[1] = b;
            js->climateMissing = 0;
        } else {
            js->climateMissing = 1;
            if (!a) noteMissing(js, s.climateData != 0, type, 0, i.t0);
            if (!b) noteMissing(js, s.climateData != 0, type, 0, i.t1);
        }
        if (js->boundClimate[0] && !pairPresent(js->boundClimate)) {
            js->boundClimate[0] = js->boundClimate[1] = nullptr;
            js->climateMissing = 1;
        }
    }
}

}  // namespace

void JetStreamUpdateFades(_JetStreamGL* js, float frameSeconds) {
    const float k = frameSeconds < 0.0f ? 0.0f : std::min(1.0f, 2.0f * frameSeconds);
    const JetStreamLayerSettings& s = js->settings;
    // The fades stop on their targets once the rest could no longer show (a quarter of an
    // 8-bit step), so that still layers draw the same frame twice.
    auto ease = [k](float& fade, bool on) {
        const float target = on ? 1.0f : 0.0f;
        fade += (target - fade) * k;
        if (std::fabs(target - fade) < 1.0f / 1024.0f) fade = target;
    };
    ease(js->cloudFade, s.cloud);
    ease(js->temperatureFade, s.temperature && !js->temperatureMissing);
    ease(js->isobarFade, s.isobar && !js->pressureMissing);
    ease(js->precipitationFade, s.precipitation && !js->precipitationMissing);
    ease(js->climateFade, s.climateData && !js->climateMissing);
}

// ---- drawing helpers --------------------------------------------------------------------------

void JetStreamBindTarget(_JetStreamGL* js, int32_t target, const SphereView* view) {
    const RenderTarget& t = js->targets[target];
    int r[4];
    ContentScissorRect(view, t.width, t.height, r);
    JetStreamBindTargetRect(js, target, r);
}

void JetStreamBindTargetRect(_JetStreamGL* js, int32_t target, const int rect[4]) {
    const RenderTarget& t = js->targets[target];
    RenderTargetBind(&t);
    // What earlier frames left beside the rectangle goes: only when the rectangle moved or
    // shrank since.
    int32_t* used = js->targetUsed[target];
    bool cleared = false;
    forEachBeside(used, rect, [&cleared](int x, int y, int w, int h) {
        if (!cleared) {
            glEnable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            cleared = true;
        }
        glScissor(x, y, w, h);
        clearTarget();
    });
    used[0] = rect[0], used[1] = rect[1], used[2] = rect[2], used[3] = rect[3];
    if (rect[0] <= 0 && rect[1] <= 0 && rect[2] >= t.width && rect[3] >= t.height) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect[0], rect[1], rect[2], rect[3]);
}

void JetStreamRestoreTarget(const GLFramebufferState* state, const SphereView* view) {
    RestoreFramebufferState(state);
    ApplyContentScissor(view, state->viewportWidth, state->viewportHeight);
}

void JetStreamBindTexture(int32_t unit, GLuint texture, GLint filter) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
}

const JetStreamPassProgram* JetStreamUsePass(const _JetStreamGL* js, int32_t pass,
                                             const float scaleOffset[4], const float colour[4]) {
    const JetStreamPassProgram& p = js->passPrograms[pass];
    if (!p.id) return nullptr;
    glUseProgram(p.id);
    glUniform4fv(p.scaleOffset, 1, scaleOffset);
    glUniform4fv(p.colorScale, 1, colour);
    return &p;
}

void JetStreamDrawFullScreen(const _JetStreamGL* js) {
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, js->fullScreenTriangle);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(12));
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void JetStreamDrawPass(const _JetStreamGL* js, int32_t pass, GLuint texture0, GLint filter0,
                       GLuint texture1, GLint filter1, const float scaleOffset[4],
                       const float colour[4]) {
    if (!JetStreamUsePass(js, pass, scaleOffset, colour)) return;
    if (texture1) JetStreamBindTexture(1, texture1, filter1);
    JetStreamBindTexture(0, texture0, filter0);
    JetStreamDrawFullScreen(js);
}

void JetStreamWindowTile(const SphereTileCullingInfo* culling, int32_t i, int32_t j,
                         int32_t* column, int32_t* row) {
    const RenderTileParameters& r = culling->rtp;
    *row = (r.numTilesY - 1 - (r.tileStartIndexY + i)) % r.numTilesY;
    if (*row < 0) *row += r.numTilesY;
    int32_t u = r.tileStartIndexX % r.numTilesX;
    if (u < 0) u += r.numTilesX;
    *column = (u + j) % r.numTilesX;
}

void JetStreamDrawDataTiles(_JetStreamGL* js, int32_t program, GLuint texture0, GLuint texture1,
                            float timeFraction, int32_t dataWidth, int32_t dataHeight,
                            float valueScale, float valueOffset, GLuint colourTable, float alpha,
                            const SphereView* view, SphereTileCullingInfo* culling) {
    const JetStreamDataProgram& p = js->dataPrograms[program];
    if (!p.id || dataWidth <= 0 || dataHeight <= 0) return;
    const RenderTileParameters& r = culling->rtp;
    if (r.numTilesX <= 0 || r.numTilesY <= 0) return;
    glUseProgram(p.id);
    glUniform4f(p.lerp2DTo3DWidthHeightZ, view->lerp2Dto3DRendering, view->scaleX3D, view->scaleY3D,
                view->scaleZ3D);
    glUniform4f(p.scaleOffsetZ, view->perspectiveScaleZ, view->perspectiveOffsetZ, 0, 0);
    glUniform4f(p.lerpDataFresnelAlpha, timeFraction, view->lerp2Dto3DRendering, alpha, 0);
    glUniformMatrix3fv(p.worldMatrix, 1, GL_FALSE, view->worldMatrix);
    glUniform4f(p.textureSize, float(dataWidth), float(dataHeight), 1.0f / float(dataWidth),
                1.0f / float(dataHeight));
    glUniform4f(p.customDataScaleOffset, valueScale, valueOffset, 0, 0);
    glUniform4f(p.textureHeightRefScaleOffsetUV, 1, 1, 0, 0);
    glUniform4f(p.textureHeightDetailScaleOffsetUV, 1, 1, 0, 0);
    if (colourTable) JetStreamBindTexture(2, colourTable, GL_NEAREST);
    JetStreamBindTexture(1, texture1, GL_NEAREST);
    JetStreamBindTexture(0, texture0, GL_NEAREST);

    const bool grid = r.render3DContent != 0;
    glBindBuffer(GL_ARRAY_BUFFER, grid ? js->tileGrid : js->tileQuad);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    if (grid) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, js->tileGridIndices);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    const bool height = program == JetStreamDataTemperatureHeight;
    const float nx = float(r.numTilesX), ny = float(r.numTilesY);
    for (int32_t i = 0; i < r.numTilesYToDraw; ++i) {
        const int32_t t = r.tileStartIndexY + i;
        for (int32_t j = 0; j < r.numTilesXToDraw; ++j) {
            int32_t u, row;
            JetStreamWindowTile(culling, i, j, &u, &row);
            if (grid && !SphereTileCullingTileInfo(culling, u, row)->visible) continue;
            glUniform4f(p.scaleOffset, r.tileScaleX, r.tileScaleY,
                        view->offsetX + r.tileScaleX * float(r.tileStartIndexX + j),
                        view->offsetY + r.tileScaleY * float(t));
            glUniform4f(p.scaleOffsetGeoCoords, 2.0f * kEnginePi / nx, kEnginePi / ny,
                        float(u) * 2.0f * kEnginePi / nx - kEnginePi,
                        float(t) * kEnginePi / ny - kEnginePi / 2.0f);
            glUniform4f(p.scaleOffsetUV, 1.0f / nx, -1.0f / ny, float(u) / nx,
                        1.0f - float(row) / ny);
            if (height) bindElevationTiles(js, p, texture0, u, row);
            if (grid)
                glDrawElements(GL_TRIANGLES, 384, GL_UNSIGNED_SHORT, nullptr);
            else
                glDrawArrays(GL_TRIANGLES, 0, 6);
        }
    }
}

// ---- frame ------------------------------------------------------------------------------------

void JetStreamResize(_JetStreamGL* js, const SphereView* view) {
    const JetStreamLayerSettings& s = js->settings;
    js->particlesActive = s.wind || js->aliveParticleCount > 0;
    js->cloudsActive = s.cloud || js->cloudFade > kActive;
    js->windOrCloudsActive = s.wind || s.cloud;
    js->temperatureActive = s.temperature || js->temperatureFade > kActive;
    js->isobarActive = s.isobar || js->isobarFade > kActive;
    js->precipitationActive = s.precipitation || js->precipitationFade > kActive;
    js->climateActive = s.climateData || js->climateFade > kActive;
    js->offscreenActive = js->temperatureActive || js->climateActive;

    if (view->targetResX != js->lastTargetWidth || view->targetResY != js->lastTargetHeight)
        JetStreamRebuildRenderTargets(js, view->targetResX, view->targetResY);

    // The fields show only where the world map's alpha lets them: they need the frame under
    // them as a texture. A frame with alpha is drawn as it is, and its part that the fields
    // can cover copied into T0 when they need it; one without alpha is drawn into T0 and T0
    // copied over it.
    if (js->offscreenActive && !js->targets[JetStreamT0].framebuffer) js->offscreenActive = 0;
    js->maskFromFrame = 0;
    if (js->offscreenActive) {
        GLint alphaBits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        js->maskFromFrame = alphaBits >= 8;
    }
    if (js->offscreenActive && !js->maskFromFrame) {
        SaveFramebufferState(&js->savedFramebuffer);
        const RenderTarget& t0 = js->targets[JetStreamT0];
        RenderTargetBind(&t0);
        ApplyScissorForRenderTarget(view, &t0);
        // The caller draws its background into it, up to the view's scissor.
        int r[4];
        ViewScissorRect(view, t0.width, t0.height, r);
        markUsed(js, JetStreamT0, r);
    }
}

int32_t JetStreamIsMoving(const _JetStreamGL* js) { return js->moving; }

int32_t JetStreamPrepareFrame(_JetStreamGL* js, float heightPosition, float timePosition,
                              float frameSeconds, const SphereView* view,
                              SphereTileCullingInfo* culling, int32_t background) {
    JetStreamLowerCache& c = js->lower;
    const bool stateStill =
        advanceFrame(js, heightPosition, timePosition, frameSeconds, view, culling);
    JetStreamLowerKey key{};
    key.view = *view;
    key.heightPosition = heightPosition;
    key.timePosition = timePosition;
    key.settings = lowerSettings(js->settings);
    key.revision = js->revision;
    key.elevationRevision =
        js->elevationStreamer ? ElevationStreamerGetRevision(js->elevationStreamer) : 0;
    // Thunderstorms flash at every frame: then only the frame under the clouds can be kept,
    // while the cloud sets' targets keep their layers.
    const bool flashing = js->cloudsAdvanced && js->settings.thunderstorm;
    const int32_t underClouds = flashing && JetStreamCloudsKeepLayers(js, view);
    const int32_t wholeFrame = background == JetStreamBackgroundSameWholeFrame;
    const bool still = background != JetStreamBackgroundChanged && flashing == underClouds &&
                       c.hasLast && sameKey(key, c.last) && stateStill;
    if (!still || wholeFrame != c.wholeFrame || underClouds != c.underClouds) c.valid = 0;
    c.restore = still && c.valid && sameKey(key, c.cached);
    // A frame like its last is likely to come again: keep it.
    c.keep = still && !c.restore;
    c.wholeFrame = wholeFrame;
    c.underClouds = underClouds;
    c.last = key;
    c.hasLast = 1;
    c.prepared = 1;
    // The background is not drawn into T0 after all.
    if (c.restore && js->offscreenActive && !js->maskFromFrame) {
        RestoreFramebufferState(&js->savedFramebuffer);
        ApplyScissorForFramebufferState(view, &js->savedFramebuffer);
    }
    return c.restore ? 0 : 1;
}

void JetStreamRender(_JetStreamGL* js, float heightPosition, float timePosition, float frameSeconds,
                     const SphereView* view, SphereTileCullingInfo* culling) {
    JetStreamLowerCache& c = js->lower;
    if (!c.prepared) {
        advanceFrame(js, heightPosition, timePosition, frameSeconds, view, culling);
        c.restore = c.keep = c.valid = c.hasLast = 0;
    }
    c.prepared = 0;
    // A frame drawn anew may draw into T0.
    if (!c.restore) c.isolinesValid = 0;
    if (c.restore && !c.underClouds) {
        // Nothing was drawn under the layers: the kept frame goes back under this frame's
        // particles and isobars.
        GLFramebufferState screen;
        SaveFramebufferState(&screen);
        restoreKeptFrame(js, heightPosition, timePosition, frameSeconds, &screen, view, culling);
        finishDraw(js, view, &screen);
        return;
    } else if (!c.restore && js->offscreenActive && js->maskFromFrame) {
        int r[4];
        ContentScissorRect(view, view->targetResX, view->targetResY, r);
        copyFrameRect(js->targets[JetStreamT0].texture, r);
        markUsed(js, JetStreamT0, r);
    } else if (!c.restore && js->offscreenActive) {
        RestoreFramebufferState(&js->savedFramebuffer);
        ApplyScissorForFramebufferState(view, &js->savedFramebuffer);
        glDisable(GL_BLEND);
        JetStreamDrawPass(js, JetStreamPassCopy, js->targets[JetStreamT0].texture, GL_NEAREST, 0, 0,
                          kWholeTarget, kWhite);
    }
    GLFramebufferState screen;
    SaveFramebufferState(&screen);

    if (c.restore) {
        // The kept frame under the clouds goes back; the clouds' flashes and everything over
        // them are drawn as usual.
        bindKeptFrame(js, &screen, view);
        JetStreamDrawPass(js, JetStreamPassCopy, js->targets[JetStreamT2].texture, GL_NEAREST, 0, 0,
                          kWholeTarget, kWhite);
    } else {
        temperaturePass(js, &screen, view, culling);
        climatePass(js, &screen, view, culling);
    }
    if (c.underClouds) keepFrame(js, view);
    if (js->cloudsAdvanced) JetStreamCloudsRender(js, frameSeconds, view, c.restore != 0);
    precipitationPass(js, &screen, view, culling);
    if (!c.underClouds) keepFrame(js, view);
    JetStreamParticlesUpdate(js, heightPosition, timePosition, frameSeconds, view);
    isobarPass(js, &screen, view, culling);

    // What the other engines draw next may reach past the globe.
    finishDraw(js, view, &screen);
}
