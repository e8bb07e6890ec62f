// Cloud drawing: each of the four cloud sets goes into its own low-resolution target, one colour
// channel per cloud layer (red low, green medium, blue high) and alpha for thunderstorm
// flashes; one pass sums the four, weighted, into a fifth target of their size, and two passes
// lay the sum over the frame as a soft offset shadow and white cloud.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/JetStreamInternal.h"
#include "engine/SphereView.h"

#ifndef GL_MAX_EXT
#define GL_MAX_EXT 0x8008
#endif

namespace {

// Shared by every engine of the process; only grows.
float cloudTotalTime = 0.0f;

// A billboard at its advected centre, its corner offset scaled like the map, on the flat map
// and on the globe, blended by the view.
const char* kCloudVertex = R"(
attribute vec2 g_Position;
attribute vec4 g_TexCoord0;
attribute vec2 g_GRIBUV;
uniform vec4 scaleOffset;
uniform vec4 scaleOffsetGeoCoords;
uniform vec4 scaleOffsetZ;
uniform vec4 lerp2DTo3DWidthHeightZ;
uniform mat3 worldMatrix;
varying vec2 v_texCoord;
varying vec2 v_gribUV;
void Project() {
    v_texCoord = g_TexCoord0.zw;
    v_gribUV = g_GRIBUV;
    vec2 p = g_Position * scaleOffset.xy + scaleOffset.zw;
    p.x -= scaleOffset.x * floor(p.x / scaleOffset.x + 0.5);
    p += g_TexCoord0.xy * scaleOffset.y;
    vec2 g = (g_Position + g_TexCoord0.xy) * scaleOffsetGeoCoords.xy + scaleOffsetGeoCoords.zw;
    g.y = clamp(g.y, -1.57079, 1.57079);
    float c = cos(g.y);
    vec3 w = worldMatrix * vec3(c * cos(g.x), sin(g.y), c * sin(g.x));
    vec3 p3 = w * lerp2DTo3DWidthHeightZ.yzw + vec3(0.0, 0.0, 1.0);
    vec3 flat3 = vec3(p, 1.0);
    vec3 f = flat3 + (p3 - flat3) * lerp2DTo3DWidthHeightZ.x;
    gl_Position = vec4(f.x, f.y, f.z * scaleOffsetZ.x + scaleOffsetZ.y, f.z);
}
)";
const char* kCloudVertexMain = R"(
void main() { Project(); }
)";
// A billboard's thunderstorm value is the same at its four corners: one too far from this
// frame's level to flash (see the fragment program) is moved out of the view whole, before it
// costs any rasterising.
const char* kThunderstormVertexMain = R"(
attribute float g_TSP;
uniform vec4 scaleCoverage;
varying float v_tsp;
void main() {
    Project();
    v_tsp = g_TSP;
    if (abs(g_TSP - scaleCoverage.w) * 250.0 > 1.001) gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
}
)";

// A soft disc: 1 in the middle, falling to 0 at the billboard's inscribed circle.
const char* kCloudFragmentHead = R"(
uniform sampler2D cloudTextureGRIB;
uniform vec4 scaleCoverage;
varying vec2 v_texCoord;
varying vec2 v_gribUV;
float Falloff() {
    vec2 r = v_texCoord * 2.0 - 1.0;
    float d = dot(r, r);
    return max(0.0, 1.0 - d * d * d);
}
)";
const char* kCloudFragmentMain = R"(
void main() {
    float a = texture2D(cloudTextureGRIB, v_gribUV).r * Falloff() * scaleCoverage.x;
    gl_FragColor = vec4(a);
}
)";
// Billboards whose thunderstorm value lies within 1/250 of this frame's level light up.
const char* kThunderstormFragmentMain = R"(
varying float v_tsp;
void main() {
    float flash = clamp(1.0 - abs(v_tsp - scaleCoverage.w) * 250.0, 0.0, 1.0);
    float a = flash * Falloff() * texture2D(cloudTextureGRIB, v_gribUV).r;
    gl_FragColor = vec4(a);
}
)";

void bindCloudAttributes(GLuint program) {
    glBindAttribLocation(program, 0, "g_Position");
    glBindAttribLocation(program, 1, "g_TexCoord0");
    glBindAttribLocation(program, 2, "g_GRIBUV");
    glBindAttribLocation(program, 3, "g_TSP");
}

JetStreamCloudProgram buildCloudProgram(const char* vertexMain, const char* fragmentMain) {
    const char* vs[] = {kCloudVertex, vertexMain};
    const char* fs[] = {kCloudFragmentHead, fragmentMain};
    JetStreamCloudProgram p{};
    p.id = BuildGLProgram(vs, 2, fs, 2, bindCloudAttributes);
    auto at = [&p](const char* name) { return p.id ? glGetUniformLocation(p.id, name) : -1; };
    p.scaleOffset = at("scaleOffset");
    p.scaleOffsetGeoCoords = at("scaleOffsetGeoCoords");
    p.scaleOffsetZ = at("scaleOffsetZ");
    p.lerp2DTo3DWidthHeightZ = at("lerp2DTo3DWidthHeightZ");
    p.worldMatrix = at("worldMatrix");
    // The billboard's shape is computed, not sampled: no puff texture is bound.
    p.cloudTexture = at("cloudTexture");
    p.cloudTextureGRIB = at("cloudTextureGRIB");
    p.scaleCoverage = at("scaleCoverage");
    if (p.id) {
        glUseProgram(p.id);
        if (p.cloudTextureGRIB >= 0) glUniform1i(p.cloudTextureGRIB, 0);
    }
    return p;
}

// Per billboard with first vertex a: a + 2, a + 3, a and a, a + 3, a + 1.
template <typename Index>
GLuint buildIndexBuffer(int32_t billboards) {
    std::vector<Index> indices(size_t(billboards) * 6);
    for (int32_t i = 0; i < billboards; ++i) {
        const Index a = Index(4 * i);
        const Index quad[6] = {Index(a + 2), Index(a + 3), a, a, Index(a + 3), Index(a + 1)};
        std::memcpy(indices.data() + size_t(i) * 6, quad, sizeof quad);
    }
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(Index)),
                 indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return b;
}

// The cloud cover of a map as a texture: luminance, linear, repeating across the date line and
// clamped at the poles; made on first use.
GLuint JetStreamCloudTexture(JetStreamCloudSimMap* map) {
    if (map->texture) return map->texture;
    const JetStreamMipLevel& level = map->levels[0];
    glGenTextures(1, &map->texture);
    glBindTexture(GL_TEXTURE_2D, map->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, level.width, level.height, 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, level.pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return map->texture;
}

// Binds a set layer's billboards with the cover of its layer and time slot; false when there is
// nothing to draw.
bool bindLayer(_JetStreamGL* js, const JetStreamCloudProgram& p, const JetStreamCloudSetLayer& sl,
               int32_t layer, int32_t slot, const SphereView* view) {
    if (!p.id || !sl.drawable || sl.count == 0 || !(sl.alpha > 0.0f)) return false;
    JetStreamCloudSimMap* sim = js->boundClouds[layer][slot].sim;
    if (!sim || !sim->loaded || sim->levelCount <= 0) return false;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, JetStreamCloudTexture(sim));
    glBindBuffer(GL_ARRAY_BUFFER, sl.positionBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, sl.attributeBuffer);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
    glUniform4f(p.scaleOffset, view->scaleX * view->sphereAspectRatio, view->scaleY, view->offsetX,
                view->offsetY);
    glUniform4f(p.scaleOffsetGeoCoords, kEngineTwoPi, kEnginePi, -kEnginePi, -kEngineHalfPi);
    return true;
}

void JetStreamCloudLayerDraw(_JetStreamGL* js, const JetStreamCloudSet* set, int32_t layer,
                             int32_t slot, const SphereView* view) {
    const JetStreamCloudSystem& c = js->clouds;
    const JetStreamCloudSetLayer& sl = set->layers[layer];
    if (!bindLayer(js, c.cloudProgram, sl, layer, slot, view)) return;
    // Without the maximum blend, overlapping billboards add up: take less of each.
    glUniform4f(c.cloudProgram.scaleCoverage, c.blendMinMax ? 1.0f : 0.75f, 0, 0, 0);
    glDrawElements(GL_TRIANGLES, 6 * sl.count, c.indexType, nullptr);
}

void JetStreamThunderstormDraw(_JetStreamGL* js, const JetStreamCloudSet* set, int32_t slot,
                               float frameSeconds, const SphereView* view) {
    const JetStreamCloudSystem& c = js->clouds;
    const JetStreamCloudSetLayer& sl = set->layers[0];
    if (!bindLayer(js, c.thunderstormProgram, sl, 0, slot, view)) return;
    glBindBuffer(GL_ARRAY_BUFFER, sl.tspBuffer);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, 4, nullptr);
    glUniform4f(c.thunderstormProgram.scaleCoverage, 1, 0, 0,
                JetStreamFlashLevel(frameSeconds, cloudTotalTime));
    glDrawElements(GL_TRIANGLES, 6 * sl.count, c.indexType, nullptr);
    glDisableVertexAttribArray(3);
}

void setViewUniforms(const JetStreamCloudProgram& p, const SphereView* view) {
    if (!p.id) return;
    glUseProgram(p.id);
    glUniformMatrix3fv(p.worldMatrix, 1, GL_FALSE, view->worldMatrix);
    glUniform4f(p.lerp2DTo3DWidthHeightZ, view->lerp2Dto3DRendering, view->scaleX3D, view->scaleY3D,
                view->scaleZ3D);
    glUniform4f(p.scaleOffsetZ, view->perspectiveScaleZ, view->perspectiveOffsetZ, 0, 0);
}

int32_t firstCloudTarget(const SphereView* view) {
    return view->dpi >= 200 ? JetStreamQ0 : JetStreamH0;
}

}  // namespace

// ---- flashes ----------------------------------------------------------------------------------

float JetStreamFlashFactor(float frameSeconds) {
    const float c = (frameSeconds - 0.033f) / 0.017f;
    if (c < 0.0f) return 0.9f;
    if (c > 1.0f) return 0.4f;
    return 0.9f - 0.5f * c;
}

float JetStreamFlashLevel(float frameSeconds, float totalTime) {
    const float o = std::pow(std::cos(1000.0f * totalTime) * 0.5f + 0.5f, 0.2f);
    return JetStreamFlashFactor(frameSeconds) * o * 1.5f + 0.1f;
}

float JetStreamCloudTotalTime() { return cloudTotalTime; }
void JetStreamSetCloudTotalTime(float seconds) { cloudTotalTime = seconds; }

// ---- lifecycle --------------------------------------------------------------------------------

void JetStreamCloudsCreate(_JetStreamGL* js) {
    JetStreamCloudSystem& c = js->clouds;
    const int32_t wide = HasGLExtension("GL_OES_element_index_uint");
    c.cloudCount = JetStreamCloudBudget(js->descriptor.numCloudParticlesMax, wide);
    c.cloudVertexCount = 4 * c.cloudCount;
    c.cloudIndexCount = 6 * c.cloudCount;
    c.blendMinMax = HasBlendMinMax();
    c.cloudProgram = buildCloudProgram(kCloudVertexMain, kCloudFragmentMain);
    c.thunderstormProgram = buildCloudProgram(kThunderstormVertexMain, kThunderstormFragmentMain);
    glUseProgram(0);
    if (c.cloudCount <= 0) return;
    c.workList = static_cast<int32_t*>(std::malloc(size_t(c.cloudCount) * 8 * sizeof(int32_t)));
    // 16-bit indices while they reach every vertex.
    if (c.cloudVertexCount > 65536) {
        c.indexType = GL_UNSIGNED_INT;
        c.indexBuffer = buildIndexBuffer<uint32_t>(c.cloudCount);
    } else {
        c.indexType = GL_UNSIGNED_SHORT;
        c.indexBuffer = buildIndexBuffer<uint16_t>(c.cloudCount);
    }
}

void JetStreamCloudsDestroy(_JetStreamGL* js) {
    JetStreamCloudSystem& c = js->clouds;
    if (c.indexBuffer) glDeleteBuffers(1, &c.indexBuffer);
    for (JetStreamCloudProgram* p : {&c.cloudProgram, &c.thunderstormProgram})
        if (p->id) glDeleteProgram(p->id);
    std::free(c.workList);
    JetStreamCloudsRelease(js);
    c = JetStreamCloudSystem{};
}

// ---- frame ------------------------------------------------------------------------------------

bool JetStreamCloudsAdvance(_JetStreamGL* js, float timePosition, float frameSeconds,
                            const SphereView* view, SphereTileCullingInfo* culling) {
    JetStreamCloudSystem& c = js->clouds;
    if (!js->cloudsActive) {
        c.state.initialized = 0;
        return false;
    }
    if (!c.stateCreated) JetStreamCloudsInit(js, culling);
    if (!c.state.slots) return false;  // no billboards or no time steps
    JetStreamCloudsUpdate(js, timePosition, std::fabs(frameSeconds), view, culling);
    return true;
}

bool JetStreamCloudsKeepLayers(const _JetStreamGL* js, const SphereView* view) {
    const int32_t first = firstCloudTarget(view);
    // The field passes draw into Q0 and Q1, large particle frames into H0.
    return first == JetStreamH0 && JetStreamParticlesTarget(js, view) != JetStreamH0;
}

void JetStreamCloudsRender(_JetStreamGL* js, float frameSeconds, const SphereView* view,
                           bool flashesOnly) {
    frameSeconds = std::fabs(frameSeconds);
    GLFramebufferState saved;
    SaveFramebufferState(&saved);
    JetStreamCloudsDraw(js, frameSeconds, view, flashesOnly);
    JetStreamCloudsSum(js, view);
    JetStreamRestoreTarget(&saved, view);
    JetStreamCloudsComposite(js, view);
}

void JetStreamCloudsDraw(_JetStreamGL* js, float frameSeconds, const SphereView* view,
                         bool flashesOnly) {
    JetStreamCloudSystem& c = js->clouds;
    JetStreamCloudState& st = c.state;
    cloudTotalTime += frameSeconds;
    const int32_t first = firstCloudTarget(view);
    for (int32_t k = 0; k < 4; ++k)
        if (!js->targets[first + k].framebuffer) return;

    glEnable(GL_BLEND);
    if (c.blendMinMax) {
        // Overlapping billboards of one layer keep the densest value.
        glBlendEquation(GL_MAX_EXT);
        glBlendFunc(GL_ONE, GL_ONE);
    } else {
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    }
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.indexBuffer);
    setViewUniforms(c.thunderstormProgram, view);
    setViewUniforms(c.cloudProgram, view);

    const JetStreamLayerSettings& s = js->settings;
    const int32_t layerOn[3] = {s.cloudLow, s.cloudMedium, s.cloudHigh};
    const JetStreamCloudSet* sets[4] = {&st.shownFrom, &st.shownTo, &st.nextFrom, &st.nextTo};
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t slot = k & 1;
        JetStreamBindTarget(js, first + k, view);
        // Only the flashes' alpha is cleared when the layers' channels are kept.
        glColorMask(!flashesOnly, !flashesOnly, !flashesOnly, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(c.cloudProgram.id);
        for (int32_t l = 0; l < 3 && !flashesOnly; ++l) {
            if (!layerOn[l]) continue;
            glColorMask(l == 0, l == 1, l == 2, GL_FALSE);
            JetStreamCloudLayerDraw(js, sets[k], l, slot, view);
        }
        if (s.thunderstorm) {
            glUseProgram(c.thunderstormProgram.id);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            JetStreamThunderstormDraw(js, sets[k], slot, frameSeconds, view);
        }
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
    glDisableVertexAttribArray(2);
}

void JetStreamCloudsSum(_JetStreamGL* js, const SphereView* view) {
    const JetStreamCloudState& st = js->clouds.state;
    const int32_t first = firstCloudTarget(view);
    for (int32_t k = 0; k <= 4; ++k)
        if (!js->targets[first + k].framebuffer) return;
    // The sets of the shown and of the next view, each weighted by its side of the time step
    // and by its layers' fades.
    const float f = st.timeFraction, g = 1.0f - f;
    const JetStreamCloudSet* sets[4] = {&st.shownFrom, &st.shownTo, &st.nextFrom, &st.nextTo};
    JetStreamBindTarget(js, first + 4, view);
    glDisable(GL_BLEND);
    const float white[4] = {1, 1, 1, 1};
    const JetStreamPassProgram* p =
        JetStreamUsePass(js, JetStreamPassCloudSum, kWholeTarget, white);
    if (!p) return;
    for (int32_t k = 0; k < 4; ++k) {
        const JetStreamCloudSetLayer* l = sets[k]->layers;
        const float w = (k & 1) ? f : g;
        const float v[4] = {w * l[0].alpha, w * l[1].alpha, w * l[2].alpha, w * l[0].alpha};
        glUniform4fv(p->layerScale[k], 1, v);
    }
    // The targets have the sum's size: each texel read as it is.
    for (int32_t k = 3; k >= 0; --k)
        JetStreamBindTexture(k, js->targets[first + k].texture, GL_NEAREST);
    JetStreamDrawFullScreen(js);
}

void JetStreamCloudsComposite(_JetStreamGL* js, const SphereView* view) {
    const RenderTarget& sum = js->targets[firstCloudTarget(view) + 4];
    if (!sum.framebuffer) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    JetStreamBindTexture(0, sum.texture, GL_LINEAR);
    // A shadow of the low and medium clouds, offset down and right; then the clouds, the high
    // ones at a fifth.
    const float shadowOffset[4] = {1, 1, view->aspectRatio * 0.01f, -0.01f};
    const float shadowColour[4] = {0, 0, 0, 0.8f * js->cloudFade};
    const float cloudOffset[4] = {1, 1, 0, 0};
    const float cloudColour[4] = {1, 1, 1, js->cloudFade};
    const float shadowMask[4] = {1, 1, 0, 0}, cloudMask[4] = {1, 1, 0.2f, 1};
    const float* offsets[2] = {shadowOffset, cloudOffset};
    const float* colours[2] = {shadowColour, cloudColour};
    const float* masks[2] = {shadowMask, cloudMask};
    for (int32_t pass = 0; pass < 2; ++pass) {
        const JetStreamPassProgram* p =
            JetStreamUsePass(js, JetStreamPassCloudCombine, offsets[pass], colours[pass]);
        if (!p) break;
        glUniform4fv(p->layerScale[0], 1, masks[pass]);
        JetStreamDrawFullScreen(js);
    }
    glDisable(GL_BLEND);
}
