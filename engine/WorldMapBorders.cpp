/*
 * Carries border lines from disk to screen, one map tile at a time. WorldMapBordersChooseAndUpload
 * puts a wanted tile's key into the shared borderRequest, WorldMapBordersLoad fills its arrays on
 * the background step and sets done, and a later WorldMapBordersChooseAndUpload copies them into
 * the slot's GL buffers and frees the request. borderLock guards the request, while slots and GL
 * objects belong to the GL thread. WorldMapRenderOverlays then draws whatever the slots hold, and
 * fades it in.
 */
#include "engine/WorldMapBorders.h"

#include <algorithm>
#include <cstdio>

#include "engine/WorldMap.h"
#include "engine/WorldMapInternal.h"

const char* const WorldMapBorderFileNames[3] = {"border_inside", "border_outside", "border_admin1"};

namespace {

// Both sides only try the lock and skip their step when it is taken; nobody waits for it.
bool tryLock(std::atomic<int64_t>& lock) {
    // A failed exchange overwrites this with the lock's current value, so every try needs a fresh
    // 0.
    int64_t expected = 0;
    return lock.compare_exchange_strong(expected, 1);
}
// For the holder only: it takes the lock from 1 back to 0. An extra call would leave -1, and every
// later tryLock would fail.
void unlock(std::atomic<int64_t>& lock) { lock.fetch_add(-1); }

// The tile placement, then a depth that pushes lines on the far side of the globe past the far
// plane, and a factor that fades lines toward the limb.
const char* kBorderVertexMain = R"(
varying float v_limb;
void main() {
    Place();
    float z = lerp2DTo3DWidthHeightZ.w;
    gl_Position.z = (g_normal.z * g_final.z * 2.0 + 1.0 + z) * lerp2DTo3DWidthHeightZ.x;
    gl_Position.w = max(0.5, g_final.z);
    float f = (1.0 + (g_normal.z * z / g_final.z) * (1.0 + z) + z) * fresnelSpecularIntensity.x;
    f = f * f;
    v_limb = clamp(1.0 - f * f * 1.2, 0.0, 1.0);
}
)";
// The limb factor scales only the alpha, so lines near the limb blend into the globe and do not
// darken.
const char* kBorderFragment = R"(
uniform vec4 borderColor;
varying float v_limb;
void main() { gl_FragColor = vec4(borderColor.rgb, borderColor.a * v_limb); }
)";

// A slot counted 19 times is still passed over; at 20 it qualifies, until its borders are marked
// loaded.
bool wantsBorders(const TileSlot& s) {
    return !s.borderLoaded && s.useCount >= uint32_t(kBaseUseThreshold);
}

// Rounds down also below zero, where plain division rounds toward zero: for -3 and 8, q is 0 with
// a remainder, becomes -1, and the result is -8. 11 gives 8, and -8 stays -8. The step must not be
// 0.
int32_t floorToMultiple(int32_t value, int32_t step) {
    int32_t q = value / step;
    if (value % step != 0 && (value < 0) != (step < 0)) --q;
    return q * step;
}

}  // namespace

int WorldMapBuildBorderProgram(_WorldMapGL* wm) {
    const char* vs[] = {kWorldMapPlacement, kBorderVertexMain};
    const char* fs[] = {kBorderFragment};
    // The position is tied to attribute 0 because the draw code uses that index directly instead
    // of asking for it.
    const GLuint id =
        BuildGLProgram(vs, 2, fs, 1, [](GLuint p) { glBindAttribLocation(p, 0, "g_Position"); });
    BorderProgram& p = wm->border;
    // Cleared before the check, so a failed build leaves id 0, on which WorldMapRenderOverlays
    // draws nothing.
    p = BorderProgram{};
    p.id = id;
    if (!id) return 0;
    p.scaleOffset = glGetUniformLocation(id, "scaleOffset");
    p.scaleOffsetGeoCoords = glGetUniformLocation(id, "scaleOffsetGeoCoords");
    p.scaleOffsetZ = glGetUniformLocation(id, "scaleOffsetZ");
    p.lerp2DTo3DWidthHeightZ = glGetUniformLocation(id, "lerp2DTo3DWidthHeightZ");
    p.fresnelSpecularIntensity = glGetUniformLocation(id, "fresnelSpecularIntensity");
    p.worldMatrix = glGetUniformLocation(id, "worldMatrix");
    p.borderColor = glGetUniformLocation(id, "borderColor");
    return 1;
}

// Needs borderPathPrefix to hold a value. The name follows the prefix without a separator: "maps/"
// gives "maps/border_inside.psg".
void WorldMapBordersOpen(_WorldMapGL* wm) {
    for (int i = 0; i < kBorderFiles; ++i) {
        char path[4096];
        std::snprintf(path, sizeof path, "%s%s.psg", wm->borderPathPrefix->c_str(),
                      WorldMapBorderFileNames[i]);
        // A file that cannot be used prints why and contributes nothing; the others still do.
        PSGFileOpen(&wm->borderFiles[i], path);
    }
}

void WorldMapBordersChooseAndUpload(_WorldMapGL* wm) {
    BorderRequest& r = wm->borderRequest;
    // Choosing and uploading take the lock separately, so the background step may get in between.
    // The first wanting slot wins, and an open request blocks further choices until its result is
    // taken.
    if (tryLock(wm->borderLock)) {
        if (r.level == -1) {
            for (const TileSlot& s : wm->slots)
                if (wantsBorders(s)) {
                    r.level = s.level;
                    r.x = s.x;
                    r.y = s.y;
                    r.done = 0;
                    break;
                }
        }
        unlock(wm->borderLock);
    }
    if (!tryLock(wm->borderLock)) return;
    if (r.level != -1 && r.done) {
        // The slot is searched again by key, since it may have been given to another tile during
        // the read. Testing wantsBorders again keeps loaded borders from being overwritten and
        // their buffers leaked.
        const int32_t index = WorldMapFindSlot(wm, r.level, r.x, r.y);
        if (index >= 0 && wantsBorders(wm->slots[size_t(index)])) {
            TileSlot& s = wm->slots[size_t(index)];
            // Set even when the tile has no lines; otherwise the same empty tile would be chosen
            // again and again and hold up those behind it.
            s.borderLoaded = 1;
            // Two floats make a vertex: 10 floats count as 5 vertices.
            s.borderVertexCount = uint32_t(r.vertices.size() / 2);
            s.borderIndexCount = uint32_t(r.indices.size());
            if (s.borderVertexCount) {
                glGenBuffers(1, &s.borderIndexBuffer);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.borderIndexBuffer);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(2 * r.indices.size()),
                             r.indices.data(), GL_STATIC_DRAW);
                glGenBuffers(1, &s.borderVertexBuffer);
                glBindBuffer(GL_ARRAY_BUFFER, s.borderVertexBuffer);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(4 * r.vertices.size()), r.vertices.data(),
                             GL_STATIC_DRAW);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
            }
        }
        // Dropped when the slot went meanwhile; the arrays keep their room for the next tile.
        r.vertices.clear();
        r.indices.clear();
        r.level = -1;
        r.done = 0;
    }
    unlock(wm->borderLock);
}

// Holds the lock for the whole read. The GL thread skips its step meanwhile and does not stall.
void WorldMapBordersLoad(_WorldMapGL* wm) {
    if (!tryLock(wm->borderLock)) return;
    BorderRequest& r = wm->borderRequest;
    if (r.level != -1 && !r.done && wm->borderPathPrefix) {
        PSGReadTile(wm->borderFiles, kBorderFiles, r.level, r.x, r.y, &r.vertices, &r.indices);
        // Set whatever the read delivered: empty arrays end as a loaded tile without lines.
        r.done = 1;
    }
    unlock(wm->borderLock);
}

// Needs the GL context. Zeroing the names makes a second call harmless, and clearing borderLoaded
// lets the tile be requested again.
void WorldMapDeleteSlotBorders(TileSlot& s) {
    if (s.borderVertexBuffer) glDeleteBuffers(1, &s.borderVertexBuffer);
    if (s.borderIndexBuffer) glDeleteBuffers(1, &s.borderIndexBuffer);
    s.borderVertexBuffer = s.borderIndexBuffer = 0;
    s.borderVertexCount = s.borderIndexCount = 0;
    s.borderLoaded = 0;
}

// Takes no lock, so the background step must have ended. The slots' buffers are not deleted here.
void WorldMapBordersDestroy(_WorldMapGL* wm) {
    for (PSGFile& f : wm->borderFiles) PSGFileRelease(&f);
    wm->borderRequest = BorderRequest{};
    if (wm->border.id) glDeleteProgram(wm->border.id);
    wm->border = BorderProgram{};
}

void WorldMapRenderOverlays(_WorldMapGL* wm, float dt, const SphereView* v,
                            SphereTileCullingInfo* c) {
    if (v->stateBorderAlpha < 0.01f) return;
    const BorderProgram& p = wm->border;
    if (!p.id) return;
    const RenderTileParameters& r = c->rtp;
    // Also protects the divisions by numTilesX and numTilesY in the tile walk and in
    // floorToMultiple.
    if (r.numTilesX <= 0 || r.numTilesY <= 0) return;

    glUseProgram(p.id);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float lerp = v->lerp2Dto3DRendering;
    glUniformMatrix3fv(p.worldMatrix, 1, GL_FALSE, v->worldMatrix);
    glUniform4f(p.lerp2DTo3DWidthHeightZ, lerp, v->scaleX3D, v->scaleY3D, v->scaleZ3D);
    glUniform4f(p.scaleOffsetZ, v->perspectiveScaleZ, v->perspectiveOffsetZ, 0, 0);
    // On the flat map lerp is 0, so the shader's f is 0 and v_limb is 1: no limb fade there.
    glUniform4f(p.fresnelSpecularIntensity, lerp * wm->fresnelFade, lerp * wm->specularFade, 1, 1);
    glUniform4f(p.scaleOffsetGeoCoords, 1, 1, 0, 0);  // the vertices are radians already
    glEnableVertexAttribArray(0);
    glDisableVertexAttribArray(1);

    WorldMapWalkTiles(v, c, wm->specularFade, [&](const TileWalk& t, TileInfo& info) {
        // With the globe base hidden the land pass counts no tiles: count them here, so that
        // borders keep loading.
        if (wm->drawingDisabled)
            WorldMapGetTileTexture(wm, r.zoomLevel, t.column, t.row, WorldMapQueryWanted);
        // Searched only after the count above, which may just have assigned the slot.
        const int32_t index = WorldMapFindSlot(wm, r.zoomLevel, t.column, t.row);
        if (index < 0 || !wm->slots[size_t(index)].borderLoaded) {
            wm->incomplete = 1;
            // Held at 0 while the lines are absent, so the fade starts from the beginning once
            // they arrive.
            info.borderFadeTimer = 0;
            return;
        }
        const TileSlot& s = wm->slots[size_t(index)];
        if (s.borderVertexCount == 0) {
            info.borderFadeTimer = 0;
            return;
        }
        // Which copy of the sideways-repeating flat map the tile lies in.
        const int32_t copy = floorToMultiple(r.tileStartIndexX + t.i, r.numTilesX);
        // Longitude spans 2 pi and latitude pi, hence the divisors. Longitude 0 falls in the
        // middle of its map copy: with 8 tiles across and copy -8, at offsetX - 4 * tileScaleX.
        glUniform4f(p.scaleOffset, v->scaleX * v->sphereAspectRatio / (2.0f * kEnginePi),
                    v->scaleY / kEnginePi,
                    v->offsetX + (float(r.numTilesX) / 2.0f + float(copy)) * r.tileScaleX,
                    v->offsetY + float(r.numTilesY) * r.tileScaleY / 2.0f);
        // The timer advances after the draw, so the first frame has alpha 0; at 0.05 s it is 0.25,
        // and from 0.2 s on it stays 1.
        const float alpha = std::min(1.0f, info.borderFadeTimer / kTileFadeTime);
        glUniform4f(p.borderColor, 1, 1, 1, alpha * v->stateBorderAlpha);
        glBindBuffer(GL_ARRAY_BUFFER, s.borderVertexBuffer);
        // The pointer refers to the buffer bound at this moment, so the bind must come first. The
        // stride of 8 bytes is two floats.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.borderIndexBuffer);
        glDrawElements(GL_LINES, GLsizei(s.borderIndexCount), GL_UNSIGNED_SHORT, nullptr);
        if (alpha < 1.0f) ++wm->revision;  // fading in
        info.borderFadeTimer += dt;
    });

    glDisable(GL_BLEND);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Either count pointer may be null; without a slot the counts are left untouched.
int32_t WorldMapGetTileBorders(const _WorldMapGL* wm, int32_t level, int32_t x, int32_t y,
                               uint32_t* vertexCount, uint32_t* indexCount) {
    const int32_t index = WorldMapFindSlot(wm, level, x, y);
    if (index < 0) return -1;
    const TileSlot& s = wm->slots[size_t(index)];
    if (vertexCount) *vertexCount = s.borderVertexCount;
    if (indexCount) *indexCount = s.borderIndexCount;
    return s.borderLoaded;
}

int32_t WorldMapHasBordersPending(const _WorldMapGL* wm) {
    if (!tryLock(wm->borderLock)) return 1;  // the reader holds the request
    // A tile that is read but not yet uploaded still counts, because done is not looked at.
    const int32_t pending = wm->borderRequest.level != -1;
    unlock(wm->borderLock);
    return pending;
}

// The outputs are written only when 1 is returned, and each may be null.
int32_t WorldMapGetBorderRequest(const _WorldMapGL* wm, int32_t* level, int32_t* x, int32_t* y) {
    if (!tryLock(wm->borderLock)) return -1;
    const BorderRequest& r = wm->borderRequest;
    const int32_t pending = r.level != -1;
    if (pending) {
        if (level) *level = r.level;
        if (x) *x = r.x;
        if (y) *y = r.y;
    }
    unlock(wm->borderLock);
    return pending;
}
