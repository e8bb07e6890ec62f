/*
 * Draws a tiled world map with OpenGL, flat or as a globe, from textures kept in a fixed pool of
 * tile slots. Each frame, renderFrame first settles and ages the slots and eases the fades, then
 * draws a small lighting image, the atmosphere ring, the land tiles and the data overlay, in that
 * order. The slots tie drawing to loading: the passes ask WorldMapGetTileTexture for tiles,
 * WorldMapGetNextTileToLoad reports the ones still wanted, and WorldMapSetTile stores what
 * arrives. Changes that can alter the picture are counted in the revision. Calls that create, draw
 * or delete need the GL context current.
 */
#include "engine/WorldMap.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/WorldMapInternal.h"
#include "engine/WorldMapPOI.h"

namespace {

// ---- shaders -----------------------------------------------------------------------------

const char* kSpecularReflection = R"(
float ComputeSpecular(vec3 n, float intensity) {
    vec3 view = normalize(vec3(n.x, n.y, 1.0));
    float s = clamp(dot(reflect(view, n), sunDirAmbient.xyz), 0.0, 1.0);
    s *= s; s *= s; s *= s; s *= s;
    return s * intensity;
}
)";
// Has the same signature as the reflecting version, so either text can stand in front of the
// lighting functions that call ComputeSpecular.
const char* kSpecularNone = R"(
float ComputeSpecular(vec3 n, float intensity) { return 0.0; }
)";
// The factor 3 and offset 0.5 squeeze the day-night change into a narrow band: a dot product of 0
// gives 0.5, and full day or night is reached at 1/6 or -1/6. The ambient part in w is added
// afterwards, so an ambient of 1 lights the night side fully.
const char* kLightingSun = R"(
vec2 ComputeLighting(vec3 normal, float intensity) {
    vec3 n = normalize(normal);
    float diffuse = clamp(clamp(dot(n, sunDirAmbient.xyz) * 3.0 + 0.5, 0.0, 1.0)
                          + sunDirAmbient.w, 0.0, 1.0);
    return vec2(diffuse, ComputeSpecular(n, intensity));
}
)";
const char* kLightingConstant = R"(
vec2 ComputeLighting(vec3 normal, float intensity) { return vec2(1.0, 0.0); }
)";

// Place() must run first, because the lighting reads the normal it leaves in g_normal. Lighting is
// worked out per vertex and interpolated over the triangles.
const char* kLightingVertexMain = R"(
varying vec2 v_light;
void main() {
    Place();
    v_light = ComputeLighting(g_normal, fresnelSpecularIntensity.y);
}
)";
// Red carries the diffuse part and green the specular part; ApplyOffscreenLighting reads them back
// as l.x and l.y, so the two shaders must agree.
const char* kLightingFragment = R"(
varying vec2 v_light;
void main() { gl_FragColor = vec4(v_light.x, v_light.y, 0.0, 1.0); }
)";

// v_screen turns the projected position into 0..1 over the frame, which is how a land pixel finds
// its place in the lighting image, whatever that image's size. The fresnel intensity is multiplied
// in before squaring, so an intensity of 0.5 leaves a quarter of the rim.
const char* kLandVertexMain = R"(
attribute vec2 g_TexCoord0;
uniform vec4 scaleOffsetUVAlpha;
varying vec2 v_texCoord;
varying vec2 v_screen;
varying float v_fresnel;
void main() {
    Place();
    v_texCoord = g_TexCoord0 * scaleOffsetUVAlpha.x + scaleOffsetUVAlpha.yz;
    v_screen = g_final.xy / g_final.z * 0.5 + 0.5;
    float z = lerp2DTo3DWidthHeightZ.w;
    float f = (1.0 + (g_normal.z * z / g_final.z) * (1.0 + z) + z) * fresnelSpecularIntensity.x;
    v_fresnel = f * f;
}
)";

// Land fragment pieces: the specular mask, the lighting, the fresnel rim and the alpha.
const char* kLandFragmentHead = R"(
uniform sampler2D textureWorldMap;
uniform sampler2D textureLighting;
uniform vec4 colorMaskData;
uniform vec4 scaleOffsetUVAlpha;
uniform vec4 atmosphereColor;
uniform vec4 urbanLightColor;
varying vec2 v_texCoord;
varying vec2 v_screen;
varying float v_fresnel;
)";
// Lets the glint through only where blue outweighs red and green. A colour of (0.1, 0.1, 0.3)
// gives -0.8 + 1.5 = 0.7 of it; a grey of 0.1 gives -0.3, clamped to none.
const char* kGetSpecularMask = R"(
float GetSpecular(vec4 c, vec4 l) { return l.y * clamp(dot(c.rgb, vec3(-4.0, -4.0, 5.0)), 0.0, 1.0); }
)";
const char* kGetSpecularNone = R"(
float GetSpecular(vec4 c, vec4 l) { return 0.0; }
)";
// The base texture's alpha says where urban light shines. It is weighted by 1 - diffuse squared,
// so it is gone in full daylight and strongest at diffuse 0.
const char* kApplyLightingLit = R"(
vec3 ApplyOffscreenLighting(vec4 c, out float diffuse, out float specular) {
    vec4 l = texture2D(textureLighting, v_screen);
    diffuse = l.x;
    specular = GetSpecular(c, l);
    return c.rgb * diffuse + specular
         + urbanLightColor.rgb * clamp(c.a * (1.0 - diffuse * diffuse), 0.0, 1.0);
}
)";
// Diffuse 1 and specular 0 are the neutral values: ApplyFresnel then applies the rim at full
// strength.
const char* kApplyLightingPlain = R"(
vec3 ApplyOffscreenLighting(vec4 c, out float diffuse, out float specular) {
    diffuse = 1.0;
    specular = 0.0;
    return c.rgb;
}
)";
// The rim colour is dimmed by the diffuse light, so it darkens on the night side, and it gives way
// where a glint is showing.
const char* kApplyFresnel = R"(
vec3 ApplyFresnel(vec3 colour, float diffuse, float specular) {
    return mix(colour, atmosphereColor.rgb * diffuse, v_fresnel * (1.0 - specular));
}
)";
const char* kApplyFresnelNone = R"(
vec3 ApplyFresnel(vec3 colour, float diffuse, float specular) { return colour; }
)";
// For the overlay the texture's own alpha counts. The plain version must ignore it, because in a
// base tile alpha holds the urban light and not coverage.
const char* kGetAlphaOverlay = R"(
float GetAlpha(vec4 c, float mask) { return c.a * mask; }
)";
const char* kGetAlphaPlain = R"(
float GetAlpha(vec4 c, float mask) { return mask; }
)";
// The output alpha has two uses, chosen by the uniforms. With colorMaskData.w 1 and
// scaleOffsetUVAlpha.w 0 it stores how well the colour matches the mask; with colorMaskData.w 0 it
// is just the blend strength in scaleOffsetUVAlpha.w.
const char* kLandFragmentMain = R"(
void main() {
    vec4 c = texture2D(textureWorldMap, v_texCoord);
    float dataMask = clamp(dot(c.rgb, colorMaskData.rgb), 0.0, 1.0);
    float diffuse, specular;
    vec3 colour = ApplyOffscreenLighting(c, diffuse, specular);
    colour = ApplyFresnel(colour, diffuse, specular);
    gl_FragColor = vec4(colour, GetAlpha(c, scaleOffsetUVAlpha.w + dataMask * colorMaskData.w));
}
)";

const char* kAtmosphereVertexHead = R"(
attribute vec2 g_Position;
attribute vec2 g_TexCoord0;
uniform vec4 lerp2DTo3DWidthHeightZ;
uniform vec4 fresnelSpecularIntensity;
uniform vec4 sunDirAmbient;
uniform vec4 atmosphereColor;
varying vec3 v_colour;
varying float v_alpha;
)";
// The ring is placed straight in view space, without the world matrix, so the sun direction it
// gets must already be rotated. Taking the brighter of a normal tilted forward and one tilted back
// lights the rim when the sun is on either side of it. Alpha is clamped per vertex: the inner 3
// becomes 1 before interpolation, so the ring fades evenly from 1 to 0 outwards.
const char* kAtmosphereVertexMain = R"(
void main() {
    float z = lerp2DTo3DWidthHeightZ.w;
    vec3 p = vec3(g_Position.x * lerp2DTo3DWidthHeightZ.y, g_Position.y * lerp2DTo3DWidthHeightZ.z,
                  1.0 - z * z * z);
    gl_Position = vec4(p, p.z);
    vec3 n = vec3(g_Position, -0.5);
    float d = max(ComputeLighting(n, 0.0).x, ComputeLighting(vec3(n.xy, 0.5), 0.0).x);
    v_colour = atmosphereColor.rgb * d;
    v_alpha = clamp(g_TexCoord0.x, 0.0, 1.0) * fresnelSpecularIntensity.x;
}
)";
const char* kAtmosphereFragment = R"(
varying vec3 v_colour;
varying float v_alpha;
void main() { gl_FragColor = vec4(v_colour, v_alpha); }
)";

// These locations match the attribute indices bindMesh and drawAtmosphere enable. GL applies a
// binding only when the program is linked, so it cannot be changed on a finished program.
void bindTileAttributes(GLuint program) {
    glBindAttribLocation(program, 0, "g_Position");
    glBindAttribLocation(program, 1, "g_TexCoord0");
}

// One structure serves programs with different uniforms: a name a program lacks gets location -1,
// which the glUniform calls silently ignore. A failed build, id 0, returns early, and the passes
// test for that id.
Program locate(GLuint id) {
    Program p;
    p.id = id;
    if (!id) return p;
    auto at = [id](const char* name) { return glGetUniformLocation(id, name); };
    p.scaleOffset = at("scaleOffset");
    p.scaleOffsetGeoCoords = at("scaleOffsetGeoCoords");
    p.scaleOffsetUVAlpha = at("scaleOffsetUVAlpha");
    p.scaleOffsetZ = at("scaleOffsetZ");
    p.colorMaskData = at("colorMaskData");
    p.lerp2DTo3DWidthHeightZ = at("lerp2DTo3DWidthHeightZ");
    p.fresnelSpecularIntensity = at("fresnelSpecularIntensity");
    p.worldMatrix = at("worldMatrix");
    p.sunDirAmbient = at("sunDirAmbient");
    p.textureWorldMap = at("textureWorldMap");
    p.textureLighting = at("textureLighting");
    p.atmosphereColor = at("atmosphereColor");
    p.urbanLightColor = at("urbanLightColor");
    return p;
}

// Builds the programs; stops at the first one that fails, leaving the rest 0.
void buildPrograms(_WorldMapGL* wm) {
    // Order matters on failure: a program that fails here leaves all those below it unbuilt, and
    // the passes then skip their drawing.
    if (!WorldMapBuildBorderProgram(wm)) return;
    // The index is wm->lightingActive: 0 takes the constant light, 1 the sun.
    for (int i = 0; i < kAtmospherePrograms; ++i) {
        const char* vs[] = {kAtmosphereVertexHead, kSpecularNone,
                            i ? kLightingSun : kLightingConstant, kAtmosphereVertexMain};
        const char* fs[] = {kAtmosphereFragment};
        wm->atmosphere[i] = locate(BuildGLProgram(vs, 4, fs, 1, bindTileAttributes));
        if (!wm->atmosphere[i].id) return;
    }
    for (int i = 0; i < kLandPrograms; ++i) {
        // The index is a set of bits that useLandProgram's callers put together the same way: 1
        // lit, 2 specular, 4 fresnel, 8 overlay. Index 13 = 8 + 4 + 1 is a lit overlay tile with a
        // rim and no glint.
        const bool lit = i & 1, specular = i & 2, fresnel = i & 4, overlay = i & 8;
        const char* vs[] = {kWorldMapPlacement, kLandVertexMain};
        const char* fs[] = {kLandFragmentHead,
                            specular ? kGetSpecularMask : kGetSpecularNone,
                            lit ? kApplyLightingLit : kApplyLightingPlain,
                            fresnel ? kApplyFresnel : kApplyFresnelNone,
                            overlay ? kGetAlphaOverlay : kGetAlphaPlain,
                            kLandFragmentMain};
        wm->land[i] = locate(BuildGLProgram(vs, 2, fs, 6, bindTileAttributes));
        if (!wm->land[i].id) return;
    }
    for (int i = 0; i < kLightingPrograms; ++i) {
        // Bit 1 is the sun and bit 2 the glint, matching the index lightingPass computes. Only the
        // position is bound, since this shader takes no texture coordinates.
        const bool lit = i & 1, specular = i & 2;
        const char* vs[] = {kWorldMapPlacement, specular ? kSpecularReflection : kSpecularNone,
                            lit ? kLightingSun : kLightingConstant, kLightingVertexMain};
        const char* fs[] = {kLightingFragment};
        wm->lighting[i] = locate(BuildGLProgram(
            vs, 4, fs, 1, [](GLuint p) { glBindAttribLocation(p, 0, "g_Position"); }));
        if (!wm->lighting[i].id) return;
    }
    WorldMapBuildVectorPrograms(wm);
}

void createMeshes(_WorldMapGL* wm) {
    // Tiles reach a hair beyond their edge, so neighbours overlap slightly and rounding does not
    // open cracks between them.
    const float e = 1.00001f;
    // Two counter-clockwise triangles: (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1); v = 1 - y.
    const float q[6][4] = {{0, 0, 0, e}, {e, 0, e, e}, {e, e, e, 0},
                           {0, 0, 0, e}, {e, e, e, 0}, {0, e, 0, 0}};
    glGenBuffers(1, &wm->quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, wm->quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(q), q, GL_STATIC_DRAW);

    // An eighth of 1.00001: eight steps end at the same slightly enlarged edge as the quad.
    const float step = 0.12500125f;
    float grid[kGridSide * kGridSide][4];
    for (int a = 0; a < kGridSide; ++a)
        for (int b = 0; b < kGridSide; ++b) {
            const float x = float(a) * step, y = float(b) * step;
            float* v = grid[kGridSide * a + b];
            v[0] = x;
            v[1] = y;
            v[2] = x;
            v[3] = 1.0f - y;
        }
    uint16_t indices[kGridIndices];
    int n = 0;
    for (int a = 0; a < kGridSide - 1; ++a)
        for (int b = 0; b < kGridSide - 1; ++b) {
            // Index a runs along x and b along y, so c + 9 is the next point in x and c + 1 the
            // next in y. The literal 9 and 10 hold for a grid of 9 points a side and must change
            // along with kGridSide.
            const uint16_t c = uint16_t(kGridSide * a + b);
            // Both triangles run counter-clockwise, (1,0) (1,1) (0,0) and (0,0) (1,1) (0,1); the
            // tile passes cull back faces, so the opposite order would make them vanish.
            const uint16_t tri[6] = {uint16_t(c + 9),  uint16_t(c + 10), c, c,
                                     uint16_t(c + 10), uint16_t(c + 1)};
            for (uint16_t t : tri) indices[n++] = t;
        }
    glGenBuffers(1, &wm->gridBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, wm->gridBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(grid), grid, GL_STATIC_DRAW);
    glGenBuffers(1, &wm->gridIndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wm->gridIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);

    float ring[kRingPairs * 2][4];
    for (int i = 0; i < kRingPairs; ++i) {
        // Steps are a 64th of a turn, so pair 64 falls on the angle of pair 0 and closes the
        // strip. The divisor and kRingPairs belong together.
        const float a = float(i) * 6.2831853f / 64.0f;
        const float c = std::cos(a), s = std::sin(a);
        float* inner = ring[2 * i];
        float* outer = ring[2 * i + 1];
        // The inner edge lies inside the globe's outline at radius 1, where the land drawn later
        // covers it; the third value is the edge's alpha before clamping.
        inner[0] = 0.98f * c, inner[1] = 0.98f * s, inner[2] = 3.0f, inner[3] = 1.0f;
        outer[0] = 1.035f * c, outer[1] = 1.035f * s, outer[2] = 0.0f, outer[3] = 1.0f;
    }
    glGenBuffers(1, &wm->atmosphereBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, wm->atmosphereBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(ring), ring, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Clearing the name makes a second call on the same field do nothing.
void deleteTexture(GLuint& t) {
    if (t) glDeleteTextures(1, &t);
    t = 0;
}

void resetSlot(TileSlot& s) {
    deleteTexture(s.baseTexture);
    // After an overlay swap, shown and loaded name the same texture, which must be deleted once.
    // The comparison has to come before overlayLoaded is deleted, since that sets it to 0.
    if (s.overlayShown != s.overlayLoaded) deleteTexture(s.overlayShown);
    deleteTexture(s.overlayLoaded);
    WorldMapDeleteSlotBorders(s);
    s = TileSlot{};
}

// Gives the key a slot: the first free one from index 2, else the one unused for longest
// (more than one frame), ties to the lowest index. Returns -1 when none qualifies.
int32_t assignSlot(_WorldMapGL* wm, int32_t level, int32_t x, int32_t y) {
    const int32_t n = int32_t(wm->slots.size());
    int32_t winner = -1;
    // Starting at 1 means a slot used in this frame or the last cannot be taken from a tile on
    // screen.
    uint32_t oldest = 1;
    // Slots 0 and 1 hold the two level 0 tiles and are left out, so there is a last ancestor for
    // landPass to fall back on.
    for (int32_t i = 2; i < n; ++i) {
        const TileSlot& s = wm->slots[i];
        if (s.baseTexture == 0 && s.useCount == 0) {
            winner = i;
            break;
        }
        // A framesSinceUse of -1 becomes 4294967295 as unsigned, so such a slot counts as older
        // than any slot in use. The strict comparison leaves ties with the lowest index.
        if (uint32_t(s.framesSinceUse) > oldest) {
            oldest = uint32_t(s.framesSinceUse);
            winner = i;
        }
    }
    if (winner < 0) return -1;
    TileSlot& s = wm->slots[winner];
    // Must come before the key is written: it frees the old tile's textures and borders and resets
    // every field.
    resetSlot(s);
    s.level = level;
    s.x = x;
    s.y = y;
    // The request that led here counts as the first use. That is enough for the overlay to be
    // wanted at once, while the base texture waits for kBaseUseThreshold uses.
    s.useCount = 1;
    s.framesSinceUse = 0;
    return winner;
}

// A framesSinceUse of 0 means asked for since the slots were last aged, so a tile that has left
// the view drops out of the queue by itself. The use threshold spares base loads for tiles that
// are only passed over.
bool pendingBase(const TileSlot& s) {
    return s.framesSinceUse == 0 && s.baseTexture == 0 && s.useCount >= kBaseUseThreshold;
}
// A refused tile is not offered again while the flag stands.
bool pendingOverlay(const TileSlot& s) {
    return s.framesSinceUse == 0 && s.overlayLoaded == 0 && !s.overlayRefused && s.useCount >= 1;
}

GLuint createTexture(int32_t width, int32_t height, const void* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and without this
    // line the texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

void maintainSlots(_WorldMapGL* wm) {
    // The overlay moves to a new time step on all tiles at once, when every wanted tile of
    // the new step has arrived or been refused.
    if (!wm->overlaySwap) {
        // Assume the step is complete and take it back at the first tile that is in use and still
        // has neither an overlay nor a refusal. This has to run before the slots are aged below,
        // because it relies on framesSinceUse being 0 for the last frame's tiles.
        wm->overlaySwap = 1;
        for (const TileSlot& s : wm->slots)
            if (s.framesSinceUse == 0 && s.useCount >= 1 && s.overlayLoaded == 0 &&
                !s.overlayRefused) {
                wm->overlaySwap = 0;
                break;
            }
        if (wm->overlaySwap)
            for (TileSlot& s : wm->slots) {
                // The old step's texture is freed unless it is the new one as well. A refused tile
                // has nothing loaded, so its shown texture becomes 0.
                if (s.overlayShown != s.overlayLoaded) deleteTexture(s.overlayShown);
                s.overlayShown = s.overlayLoaded;
            }
    }
    // The two root slots do not age, so until their base textures arrive they remain wanted. The
    // mark -1 is kept as it is; adding one would make an untouched slot look freshly used.
    for (size_t i = 2; i < wm->slots.size(); ++i)
        if (wm->slots[i].framesSinceUse != -1) ++wm->slots[i].framesSinceUse;
    WorldMapBordersChooseAndUpload(wm);
    // Starts the frame's flag afresh; landPass can still raise it for missing or fading tiles.
    wm->incomplete = wm->mapEngineDataEnabled && !wm->overlaySwap;
    // Asked without the wanted flag, so this check neither assigns slots nor adds uses.
    // renderFrame draws nothing until both roots are here.
    wm->baseReady =
        WorldMapGetTileTexture(wm, 0, 0, 0, 0) > 0 && WorldMapGetTileTexture(wm, 0, 1, 0, 0) > 0;
}

// Stores a setting, counting a change in the revision.
template <typename T>
void setAndCount(_WorldMapGL* wm, T& field, T value) {
    if (field == value) return;
    field = value;
    ++wm->revision;
}

// Eases toward the target and stops on it once the rest is below a quarter of an 8-bit step:
// a still globe then draws the same frame twice (the colour mask's targets are larger, but it
// is read against bytes, too).
inline float approach(float value, float target, float fraction) {
    // From 0.998 toward 1 with fraction 0.6 the next value is 0.9992; the rest of 0.0008 is under
    // 1/1024, so the result is exactly 1. Callers clamp the fraction to 0..1, which rules out
    // overshooting.
    const float next = value + (target - value) * fraction;
    return std::fabs(target - next) < 1.0f / 1024.0f ? target : next;
}

// Per-tile uniforms shared by the lighting, land and overlay passes.
void setTileUniforms(const Program& p, const TileWalk& t) {
    const RenderTileParameters& r = t.culling->rtp;
    const SphereView* v = t.view;
    // The place in the view follows the running index, start plus i, while the longitude below
    // follows t.column, the same column used to look up the texture.
    glUniform4f(p.scaleOffset, r.tileScaleX, r.tileScaleY,
                v->offsetX + float(r.tileStartIndexX + t.i) * r.tileScaleX,
                v->offsetY + float(r.tileStartIndexY + t.j) * r.tileScaleY);
    // Radians per tile, with the origin moved to -pi and -pi/2. With 4 columns a step is pi/2, and
    // column 3 starts at 3pi/2 - pi = pi/2.
    const float lonStep = 2.0f * kEnginePi / float(r.numTilesX);
    const float latStep = kEnginePi / float(r.numTilesY);
    glUniform4f(p.scaleOffsetGeoCoords, lonStep, latStep, float(t.column) * lonStep - kEnginePi,
                float(r.tileStartIndexY + t.j) * latStep - kEnginePi / 2.0f);
}

void setFrameUniforms(const _WorldMapGL* wm, const Program& p, const SphereView* v,
                      const SphereTileCullingInfo* c, float widthHeightScale) {
    glUniformMatrix3fv(p.worldMatrix, 1, GL_FALSE, v->worldMatrix);
    glUniform4f(p.sunDirAmbient, c->rtp.sunDirX, c->rtp.sunDirY, c->rtp.sunDirZ, wm->ambient);
    glUniform4f(p.scaleOffsetZ, v->perspectiveScaleZ, v->perspectiveOffsetZ, 0, 0);
    const float lerp = v->lerp2Dto3DRendering;
    // Both effects are multiplied by the 2D-to-3D blend, so they disappear as the globe flattens.
    glUniform4f(p.fresnelSpecularIntensity, lerp * wm->fresnelFade, lerp * wm->specularFade, 1, 1);
    glUniform4f(p.lerp2DTo3DWidthHeightZ, lerp, widthHeightScale * v->scaleX3D,
                widthHeightScale * v->scaleY3D, v->scaleZ3D);
}

// Binds the tile mesh and returns how to draw it.
bool bindMesh(const _WorldMapGL* wm, bool grid, bool texCoords) {
    glBindBuffer(GL_ARRAY_BUFFER, grid ? wm->gridBuffer : wm->quadBuffer);
    // Vertices are 16 bytes: x, y, then u, v from byte 8. The returned flag has to reach drawMesh,
    // because the index buffer is bound for the grid only.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    if (texCoords) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    } else {
        // Switched off because an earlier pass may have left it on, and the lighting programs have
        // no texture coordinates.
        glDisableVertexAttribArray(1);
    }
    if (grid) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wm->gridIndexBuffer);
    return grid;
}

void drawMesh(bool grid) {
    if (grid)
        glDrawElements(GL_TRIANGLES, kGridIndices, GL_UNSIGNED_SHORT, nullptr);
    else
        glDrawArrays(GL_TRIANGLES, 0, 6);
}

void lightingPass(_WorldMapGL* wm, const SphereView* v, SphereTileCullingInfo* c) {
    GLFramebufferState saved;
    // The caller's framebuffer is put back at the end, so the later passes draw into the frame
    // again.
    SaveFramebufferState(&saved);
    RenderTargetBind(&wm->lightingTarget);
    // The whole image, whatever the frame's scissor: that box is in frame pixels, and on this
    // quarter-size image it would leave rows and columns of an older frame, which the land
    // pass then reads as night.
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST);
    if (scissored) glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Lighting is computed at the vertices, so even a flat map needs the grid while it is lit: a
    // quad would stretch the day-night edge between its four corners.
    const bool grid = bindMesh(wm, c->rtp.render3DContent || wm->lightingActive, false);
    // Draws the tiles slightly larger than landPass does. The image is small and filtered, and
    // without the margin land at the globe's edge would blend with the cleared black. The margin
    // is 2% at scaleX 1 and 0.2% at scaleX 10.
    const float k = 1.0f + 0.02f / v->scaleX;
    const Program* current = nullptr;
    WorldMapWalkTiles(v, c, wm->specularFade, [&](const TileWalk& t, TileInfo&) {
        const Program& p = wm->lighting[wm->lightingActive + 2 * t.specularBit];
        if (!p.id) return;
        // Uniform values stay with their program, so the frame's values are sent only when the
        // program changes from the tile before.
        if (&p != current) {
            glUseProgram(p.id);
            setFrameUniforms(wm, p, v, c, k);
            current = &p;
        }
        setTileUniforms(p, t);
        drawMesh(grid);
    });
    if (scissored) glEnable(GL_SCISSOR_TEST);
    RestoreFramebufferState(&saved);
}

void drawAtmosphere(_WorldMapGL* wm, const SphereView* v, float dt) {
    // The ring waits until the globe is practically complete, then eases in. Its visibility moves
    // only while this function is called.
    const float target = v->lerp2Dto3DRendering > 0.99f ? 1.0f : 0.0f;
    wm->atmosphereVisibility =
        approach(wm->atmosphereVisibility, target, std::clamp(5.0f * dt, 0.0f, 1.0f));
    const Program& p = wm->atmosphere[wm->lightingActive];
    if (!p.id) return;
    glUseProgram(p.id);
    float sx, sy, sz;
    // The ring's normals are in view space, so the sun is turned into that space here; the tile
    // passes send the world matrix instead.
    SphereViewRotateBySpace(v, v->sunDirX, v->sunDirY, v->sunDirZ, &sx, &sy, &sz);
    NormalizeVector3(&sx, &sy, &sz);
    glUniform4f(p.sunDirAmbient, sx, sy, sz, wm->ambient);
    const float lerp = v->lerp2Dto3DRendering;
    glUniform4f(p.lerp2DTo3DWidthHeightZ, lerp, v->scaleX3D, v->scaleY3D, v->scaleZ3D);
    glUniform4f(p.fresnelSpecularIntensity, lerp * wm->fresnelFade * wm->atmosphereVisibility,
                lerp * wm->specularFade, 1, 1);
    glUniform4f(p.atmosphereColor, wm->atmosphereColor[0], wm->atmosphereColor[1],
                wm->atmosphereColor[2], 1);
    glBindBuffer(GL_ARRAY_BUFFER, wm->atmosphereBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Alpha is left alone: the ring must change the frame's colour but not the mask value kept in
    // its alpha.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kRingPairs * 2);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void setLandUniforms(const _WorldMapGL* wm, const Program& p) {
    glUniform4f(p.atmosphereColor, wm->atmosphereColor[0], wm->atmosphereColor[1],
                wm->atmosphereColor[2], 1);
    glUniform4f(p.urbanLightColor, wm->urbanLightColor[0], wm->urbanLightColor[1],
                wm->urbanLightColor[2], 1);
    // The units match the bindings in landPass: tile textures on unit 0, the lighting image on
    // unit 1.
    glUniform1i(p.textureWorldMap, 0);
    glUniform1i(p.textureLighting, 1);
}

// The land programs' lighting bit: lit only while there is a lighting image to sample.
int32_t landLightingBit(const _WorldMapGL* wm) {
    return wm->lightingActive && wm->lightingTarget.texture ? 1 : 0;
}

// Switches to land program `index` unless it is already in use; null when it failed to build.
const Program* useLandProgram(const _WorldMapGL* wm, int index, const Program*& current,
                              const SphereView* v, const SphereTileCullingInfo* c) {
    const Program& p = wm->land[index];
    if (!p.id) return nullptr;
    // `current` must start as null in each pass, because other passes change the program in
    // between. It is compared by address within wm->land.
    if (&p != current) {
        glUseProgram(p.id);
        setFrameUniforms(wm, p, v, c, 1.0f);
        setLandUniforms(wm, p);
        current = &p;
    }
    return &p;
}

void landPass(_WorldMapGL* wm, const SphereView* v, SphereTileCullingInfo* c, float dt) {
    const RenderTileParameters& r = c->rtp;
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, wm->lightingTarget.texture);
    // Back to unit 0, or the tile textures bound below would replace the lighting image.
    // overlayPass relies on this state, too.
    glActiveTexture(GL_TEXTURE0);
    const bool grid = bindMesh(wm, r.render3DContent, true);
    const float* mask = wm->colorMask;
    const Program* current = nullptr;
    WorldMapWalkTiles(v, c, wm->specularFade, [&](const TileWalk& t, TileInfo& info) {
        // Lit, glint and rim together give 1 + 2 + 4 = 7; the overlay bit stays clear here.
        const Program* program =
            useLandProgram(wm, landLightingBit(wm) + 2 * t.specularBit + 4 * wm->fresnelActive,
                           current, v, c);
        if (!program) return;
        const Program& p = *program;
        setTileUniforms(p, t);

        // Find the tile's own texture and the nearest loaded ancestor to fall back on.
        int32_t level = r.zoomLevel, x = t.column, y = t.row;
        float scale = 1, uOffset = 0, vOffset = 0;
        GLuint own = 0, fallback = 0;
        float fbScale = 1, fbU = 0, fbV = 0;
        // Asking as wanted is what gets a missing tile loaded: the first request takes a slot,
        // later frames raise its use count.
        int64_t found = WorldMapGetTileTexture(wm, level, x, y, WorldMapQueryWanted);
        bool searchUp = true;
        if (found > 0) {
            if (wm->worldFade >= 0.99f) {
                own = GLuint(found);
                // A tile that has finished its own fade covers its ancestor completely, so the
                // search is skipped.
                searchUp = info.fade < kTileFadeTime;
            } else {
                fallback = GLuint(found);
                searchUp = false;
            }
        } else {
            wm->incomplete = 1;
        }
        // Each step halves the part of the texture used and adds the tile's half within its
        // parent. Column 5 gives offset 0.5 in parent 2, then 0.25 in grandparent 1 at scale 0.25:
        // the second quarter of columns 4 to 7.
        while (searchUp && level > 0) {
            scale *= 0.5f;
            uOffset = (uOffset + float(x & 1)) * 0.5f;
            vOffset = (vOffset + float(y & 1)) * 0.5f;
            x >>= 1;
            y >>= 1;
            --level;
            // Without the wanted flag a missing ancestor gets no slot, but one that is present
            // counts as used and is kept from eviction.
            found = WorldMapGetTileTexture(wm, level, x, y, 0);
            if (found > 0) {
                fallback = GLuint(found);
                fbScale = scale, fbU = uOffset, fbV = vOffset;
                break;
            }
            wm->incomplete = 1;
        }

        float timer = 0;
        if (own) {
            glBindTexture(GL_TEXTURE_2D, own);
            // Drawn opaque, with the data mask going into the frame's alpha.
            glUniform4f(p.colorMaskData, mask[0], mask[1], mask[2], 1);
            glUniform4f(p.scaleOffsetUVAlpha, 1, 0, 0, 0);
            drawMesh(grid);
            // Time since the tile's own texture first showed. Without an own texture the timer
            // stays 0, so the fade starts from the beginning when one arrives.
            timer = info.fade + dt;
        }
        if (fallback && timer < kTileFadeTime) {
            wm->incomplete = 1;
            glBindTexture(GL_TEXTURE_2D, fallback);
            if (timer > 0 || wm->worldFade < 0.99f) {
                const bool worldFading = wm->worldFade < 0.99f;
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                // In a tile's cross-fade the alpha channel keeps the mask the own texture has just
                // written; only the map's fade-in writes alpha as well.
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, worldFading);
                const float alpha = worldFading ? wm->worldFade : 1.0f - timer / kTileFadeTime;
                glUniform4f(p.colorMaskData, mask[0], mask[1], mask[2], 0);
                glUniform4f(p.scaleOffsetUVAlpha, fbScale, fbU, fbV, alpha);
                drawMesh(grid);
                glDisable(GL_BLEND);
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            } else {
                // Nothing of its own to show yet, so the ancestor's part is drawn opaque and
                // supplies the mask in alpha.
                glUniform4f(p.colorMaskData, mask[0], mask[1], mask[2], 1);
                glUniform4f(p.scaleOffsetUVAlpha, fbScale, fbU, fbV, 0);
                drawMesh(grid);
            }
        }
        // The tile still cross-fades from its stand-in: the picture moves.
        if (own && fallback && timer < kTileFadeTime) wm->tilesFading = 1;
        info.fade = timer;
    });
}

// Runs after landPass and depends on the state it leaves: culling on, blending off, the lighting
// image on unit 1 and unit 0 active.
void overlayPass(_WorldMapGL* wm, const SphereView* v, SphereTileCullingInfo* c) {
    const RenderTileParameters& r = c->rtp;
    if (wm->mapEngineDataTranslucent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    const bool grid = bindMesh(wm, r.render3DContent, true);
    const float* mask = wm->colorMask;
    const Program* current = nullptr;
    WorldMapWalkTiles(v, c, wm->specularFade, [&](const TileWalk& t, TileInfo&) {
        // This request counts as a use as well, so with the overlay on a tile reaches its base
        // threshold in fewer frames.
        const int64_t texture = WorldMapGetTileTexture(
            wm, r.zoomLevel, t.column, t.row, WorldMapQueryWanted | WorldMapQueryOverlay);
        // Nothing has arrived yet, so the land shows through; -1 goes on to the dark tile below.
        if (texture == 0) return;
        const Program* program = useLandProgram(
            wm, landLightingBit(wm) + 2 * t.specularBit + 4 * wm->fresnelActive + 8, current, v, c);
        if (!program) return;
        const Program& p = *program;
        setTileUniforms(p, t);
        // A refused tile shows dark at half strength.
        glBindTexture(GL_TEXTURE_2D, texture < 0 ? 0 : GLuint(texture));
        glUniform4f(p.colorMaskData, mask[0], mask[1], mask[2], 0);
        glUniform4f(p.scaleOffsetUVAlpha, 1, 0, 0, texture < 0 ? 0.5f : 1.0f);
        drawMesh(grid);
    });
    if (wm->mapEngineDataTranslucent) glDisable(GL_BLEND);
}

}  // namespace

void WorldMapCreate(_WorldMapGL** handle, int32_t numSlots, const char* borderPathPrefix) {
    auto* wm = new _WorldMapGL;
    buildPrograms(wm);
    createMeshes(wm);
    wm->poi = WorldMapPOIsCreate();
    if (borderPathPrefix) wm->borderPathPrefix = borderPathPrefix;
    // A negative count becomes an empty pool. With fewer than two slots a root tile has no place,
    // so baseReady stays 0 and no map is drawn.
    wm->slots.assign(size_t(std::max(numSlots, 0)), TileSlot{});
    for (int32_t i = 0; i < 2 && i < numSlots; ++i) {
        TileSlot& s = wm->slots[i];
        s.level = 0;
        s.x = i;
        s.y = 0;
        // The roots start at the threshold and so are wanted at once, before anything has been
        // drawn; drawing itself waits for them.
        s.useCount = kBaseUseThreshold;
        s.framesSinceUse = 0;
    }
    if (wm->borderPathPrefix) WorldMapBordersOpen(wm);
    WorldMapVectorsCreate(wm);
    *handle = wm;
}

void WorldMapDestroy(_WorldMapGL** handle) {
    _WorldMapGL* wm = *handle;
    if (!wm) return;
    GLuint buffers[] = {wm->quadBuffer, wm->gridBuffer, wm->gridIndexBuffer, wm->atmosphereBuffer};
    glDeleteBuffers(4, buffers);
    RenderTargetDestroy(&wm->lightingTarget);
    for (Program& p : wm->land)
        if (p.id) glDeleteProgram(p.id);
    for (Program& p : wm->lighting)
        if (p.id) glDeleteProgram(p.id);
    for (Program& p : wm->atmosphere)
        if (p.id) glDeleteProgram(p.id);
    // The border loader may still hold its lock: wait a little, then go on regardless.
    for (int tries = 0; tries <= 100; ++tries) {
        int64_t expected = 0;
        if (wm->borderLock.compare_exchange_strong(expected, 1)) break;
        sched_yield();
    }
    for (TileSlot& s : wm->slots) resetSlot(s);
    WorldMapPOIsDestroy(wm->poi);
    WorldMapBordersDestroy(wm);
    WorldMapVectorsDestroy(wm);
    delete wm;
    *handle = nullptr;
}

// Returns a texture name, 0 when there is nothing yet, or -1 for a refused overlay. A miss returns
// 0 even when a slot has just been assigned.
int64_t WorldMapGetTileTexture(_WorldMapGL* wm, int32_t level, int32_t x, int32_t y,
                               int32_t flags) {
    const int32_t index = WorldMapFindSlot(wm, level, x, y);
    if (index < 0) {
        if (flags & WorldMapQueryWanted) assignSlot(wm, level, x, y);
        return 0;
    }
    TileSlot& s = wm->slots[index];
    // Any hit, wanted or not, restarts the slot's age and so holds off eviction.
    s.framesSinceUse = 0;
    if (flags & WorldMapQueryWanted) ++s.useCount;
    if (!(flags & WorldMapQueryOverlay)) return s.baseTexture;
    if (s.overlayRefused) return -1;
    // The shown step has priority, so tiles of the new step stay hidden until maintainSlots swaps
    // them all. A tile with nothing shown uses its new texture straight away.
    return s.overlayShown ? s.overlayShown : s.overlayLoaded;
}

// `skip` passes over that many waiting tiles, so a caller with loads already running can ask for
// the next: 0 gives the first, 1 the second. Slots are searched from index 0, which puts the root
// tiles first. On a 0 result the outputs are untouched.
int32_t WorldMapGetNextTileToLoad(_WorldMapGL* wm, int32_t* level, int32_t* x, int32_t* y,
                                  int32_t skip, int32_t kind) {
    if ((kind == 1 && !wm->mapEngineDataEnabled) || wm->drawingDisabled) return 0;
    const TileSlot* found = nullptr;
    int32_t passed = 0;
    for (const TileSlot& s : wm->slots) {
        if (!(kind == 1 ? pendingOverlay(s) : pendingBase(s))) continue;
        if (passed++ == skip) {
            found = &s;
            break;
        }
    }
    if (!found) return 0;
    *level = found->level;
    *x = found->x;
    *y = found->y;
    return 1;
}

// The map takes ownership of `texture`: it is kept in the slot, or deleted when the slot is gone.
// With 0 given, a texture is made from `pixels`.
void WorldMapSetTile(_WorldMapGL* wm, int32_t width, int32_t height, const void* pixels,
                     int32_t level, int32_t x, int32_t y, int32_t isDataTile, GLuint texture) {
    ++wm->revision;
    // The first tile to arrive sets the size for good; while it is 0, renderFrame draws nothing.
    if (wm->tileSize == 0) wm->tileSize = width;
    const int32_t index = WorldMapFindSlot(wm, level, x, y);
    if (index < 0) {
        // Evicted while it was loading.
        if (texture) glDeleteTextures(1, &texture);
        return;
    }
    TileSlot& s = wm->slots[index];
    if (!texture && pixels && width > 0 && height > 0)
        texture = createTexture(width, height, pixels);
    if (!texture) {
        // With neither a texture nor pixels the overlay is marked refused, so maintainSlots stops
        // waiting for this tile and it is not offered for loading again.
        s.overlayRefused = 1;
        return;
    }
    GLuint& target = isDataTile ? s.overlayLoaded : s.baseTexture;
    // A replaced texture is freed, except when it is the same one delivered again or the overlay
    // still on screen, which the swap frees later.
    if (target && target != texture && target != s.overlayShown) glDeleteTextures(1, &target);
    target = texture;
}

void WorldMapUpdateAsync(_WorldMapGL* wm) {
    int64_t expected = 0;
    // Acts as a lock that does not wait: a second call during a load returns at once and leaves
    // the flag alone. Only the call that set it takes it back to 0.
    if (!wm->backgroundBusy.compare_exchange_strong(expected, 1)) return;
    WorldMapBordersLoad(wm);
    wm->backgroundBusy.fetch_add(-1);
}

namespace {
void renderFrame(_WorldMapGL* wm, float dt, const SphereView* v, SphereTileCullingInfo* c);
}  // namespace

// Compares the eased values before and after the frame and counts the revision up when something
// moved, so a caller watching it knows the picture is still changing.
void WorldMapRender(_WorldMapGL* wm, float dt, const SphereView* v, SphereTileCullingInfo* c) {
    const float before[8] = {wm->colorMask[0], wm->colorMask[1],        wm->colorMask[2],
                             wm->worldFade,    wm->lightingFade,        wm->specularFade,
                             wm->fresnelFade,  wm->atmosphereVisibility};
    // Taken before renderFrame, which works it out anew; the change itself makes the map appear
    // and must count.
    const int32_t baseReady = wm->baseReady;
    renderFrame(wm, dt, v, c);
    // Fades below 1e-4 a frame no longer show.
    const float after[8] = {wm->colorMask[0], wm->colorMask[1],        wm->colorMask[2],
                            wm->worldFade,    wm->lightingFade,        wm->specularFade,
                            wm->fresnelFade,  wm->atmosphereVisibility};
    bool moved = wm->tilesFading || baseReady != wm->baseReady;
    for (int i = 0; i < 8; ++i) moved = moved || std::fabs(after[i] - before[i]) > 1e-4f;
    if (moved) ++wm->revision;
}

namespace {

void renderFrame(_WorldMapGL* wm, float dt, const SphereView* v, SphereTileCullingInfo* c) {
    wm->tilesFading = 0;
    maintainSlots(wm);
    // Picked by 1 for land plus 2 for water. For a colour of (0.1, 0.1, 0.4) the land row gives
    // 0.5 + 0.5 - 2 = -1, clamped to 0, and the water row -0.5 - 0.5 + 4 = 3, clamped to 1.
    const float maskTarget[4][3] = {{0, 0, 0}, {5, 5, -5}, {-5, -5, 10}, {5, 5, 5}};
    const float* target =
        maskTarget[(wm->temperatureOnLand ? 1 : 0) + (wm->temperatureOnWater ? 2 : 0)];
    const float maskFraction = std::clamp(2.0f * dt, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
        wm->colorMask[i] = approach(wm->colorMask[i], target[i], maskFraction);

    // The slots have been aged and the mask eased by now, so loading goes on, but the fades below
    // hold still until there is a map to show.
    if (v->targetResX == 0 || v->targetResY == 0 || wm->tileSize == 0 || !wm->baseReady) return;

    const float r5 = std::clamp(5.0f * std::fabs(dt), 0.0f, 1.0f);
    const float r4 = std::clamp(4.0f * std::fabs(dt), 0.0f, 1.0f);
    wm->worldFade = approach(wm->worldFade, 1.0f, r5);
    wm->lightingFade = approach(wm->lightingFade, wm->lightingEnabled ? 1.0f : 0.0f, r4);
    // With the lighting faded out ambient is 1, which lights everything fully; faded in it is the
    // set intensity. Half faded with an intensity of 0.2 gives 0.6.
    wm->ambient = 1.0f + wm->lightingFade * (wm->ambientLightIntensity - 1.0f);
    // The glint goes away beyond a combined scale of 15 and the rim beyond 20, that is, when
    // zoomed in.
    const bool glint = wm->specularEnabled && wm->lightingEnabled && v->scaleX + v->scaleY <= 15.0f;
    wm->specularFade = approach(wm->specularFade, glint ? 1.0f : 0.0f, r4);
    wm->fresnelFade = approach(wm->fresnelFade, v->scaleX + v->scaleY > 20.0f ? 0.0f : 1.0f, r4);
    // These flags are also indices and bits for choosing programs, so they must stay 0 or 1. Below
    // 0.02 the effect hardly shows and the cheaper programs are used.
    wm->lightingActive = wm->lightingFade > 0.02f;
    wm->fresnelActive = c->rtp.render3DContent && wm->fresnelFade > 0.02f;

    // Comes after the fades, so they are up to date when drawing is switched on again.
    if (wm->drawingDisabled) return;

    if (v->targetResX != wm->lightingTargetResX || v->targetResY != wm->lightingTargetResY) {
        RenderTargetDestroy(&wm->lightingTarget);
        // A quarter of the frame, but at least a pixel: a frame under 4 pixels is lit too.
        wm->lightingTarget =
            RenderTargetCreate(std::max(1, v->targetResX / 4), std::max(1, v->targetResY / 4), 0);
        if (wm->lightingTarget.texture) {
            // Linear filtering smooths the small image when landPass stretches it over the frame.
            glBindTexture(GL_TEXTURE_2D, wm->lightingTarget.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glBindTexture(GL_TEXTURE_2D, 0);
            // Only a target that exists counts as made: a failure is tried again next frame.
            wm->lightingTargetResX = v->targetResX;
            wm->lightingTargetResY = v->targetResY;
        }
    }

    if ((wm->lightingActive || wm->fresnelActive) && wm->lightingTarget.framebuffer)
        lightingPass(wm, v, c);
    // Before the land, so the opaque tiles cover the ring's inner edge.
    if (c->rtp.render3DContent && wm->fresnelFade >= 0.05f) drawAtmosphere(wm, v, dt);
    landPass(wm, v, c, dt);
    if (wm->mapEngineDataEnabled) overlayPass(wm, v, c);

    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_CULL_FACE);
}

}  // namespace

// Drops what was loaded for the old time but keeps the shown textures, so the old step stays on
// screen until maintainSlots can swap in the new one.
void WorldMapDataTimeChanged(_WorldMapGL* wm) {
    ++wm->revision;
    // Reopens the swap; with overlayLoaded at 0 the visible tiles are wanted again.
    wm->overlaySwap = 0;
    for (TileSlot& s : wm->slots) {
        if (s.overlayLoaded != s.overlayShown) deleteTexture(s.overlayLoaded);
        s.overlayLoaded = 0;
    }
}

// The old picture cannot stand in for another kind of data, so the shown textures go too, and
// refusals are lifted so those tiles are asked for again.
void WorldMapDataTypesChanged(_WorldMapGL* wm) {
    ++wm->revision;
    wm->overlaySwap = 0;
    for (TileSlot& s : wm->slots) {
        // Compared before either is deleted, so a texture held by both fields is freed once.
        if (s.overlayLoaded != s.overlayShown) deleteTexture(s.overlayLoaded);
        deleteTexture(s.overlayShown);
        s.overlayLoaded = 0;
        s.overlayRefused = 0;
    }
}

// Sets only the target; renderFrame eases the light in or out over the following frames.
void WorldMapSetLightingEnabled(_WorldMapGL* wm, int32_t enabled) {
    setAndCount(wm, wm->lightingEnabled, enabled);
}
void WorldMapSetSpecularEnabled(_WorldMapGL* wm, int32_t enabled) {
    setAndCount(wm, wm->specularEnabled, enabled);
}
void WorldMapSetMapEngineDataEnabled(_WorldMapGL* wm, int32_t enabled) {
    setAndCount(wm, wm->mapEngineDataEnabled, enabled);
}
void WorldMapSetMapEngineDataTranslucent(_WorldMapGL* wm, int32_t translucent) {
    setAndCount(wm, wm->mapEngineDataTranslucent, translucent);
}
void WorldMapSetTemperatureSurfaces(_WorldMapGL* wm, int32_t onWater, int32_t onLand) {
    setAndCount(wm, wm->temperatureOnWater, onWater);
    setAndCount(wm, wm->temperatureOnLand, onLand);
}
void WorldMapSetLightIntensities(_WorldMapGL* wm, float ambient, float urban) {
    setAndCount(wm, wm->ambientLightIntensity, ambient);
    // Unequal factors tint the urban light warm: an `urban` of 1 gives (1.4, 1.2, 0.6). Values
    // above 1 are cut off when the colour is written.
    setAndCount(wm, wm->urbanLightColor[0], urban * 1.4f);
    setAndCount(wm, wm->urbanLightColor[1], urban * 1.2f);
    setAndCount(wm, wm->urbanLightColor[2], urban * 0.6f);
}
// Also stops WorldMapGetNextTileToLoad from offering tiles, while WorldMapRender goes on ageing
// slots and easing fades.
void WorldMapSetDrawingDisabled(_WorldMapGL* wm, int32_t disabled) {
    setAndCount(wm, wm->drawingDisabled, disabled);
}
// The number is unsigned and can wrap around, so compare it for being different, not for being
// larger.
uint32_t WorldMapGetRevision(const _WorldMapGL* wm) { return wm->revision; }
float WorldMapGetSpecularFade(const _WorldMapGL* wm) { return wm->specularFade; }
int32_t WorldMapGetTileSize(const _WorldMapGL* wm) { return wm->tileSize; }
int32_t WorldMapIsBaseReady(const _WorldMapGL* wm) { return wm->baseReady; }
// The result is a flag, 0 or 1, and not a number of tiles; it is also 1 while tiles are fading or
// the overlay waits for its swap.
int32_t WorldMapGetMissingTileCount(const _WorldMapGL* wm) { return wm->incomplete; }
WorldMapPOIState* WorldMapGetPOIState(const _WorldMapGL* wm) { return wm ? wm->poi : nullptr; }
