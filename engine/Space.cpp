/*
 * Draws the star box, the moon and the sun's flare around the globe with three small GL programs
 * over static buffers. SpaceCreate fills the buffers and caches the uniform locations; the texture
 * setters take over the textures they are given. In a frame SpaceRender must run before
 * SpaceRenderForeground with the same view: it projects the sun, measures how much of it the globe
 * hides, draws box and moon, and leaves the results in _SpaceGL for the flare. The flag
 * sunBehindMoon decides which of the two calls draws the flare. Depth testing is left as the
 * caller has set it.
 */
#include "engine/Space.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/GLUtils.h"
#include "engine/SphereView.h"

namespace {

constexpr float kFlatViewLimit = 0.05f;  // below this blend the view is the flat map
// Box and moon are skipped when the sky's alpha is below this, the flare when its own faded alpha
// is.
constexpr float kMinAlpha = 0.02f;
constexpr float kMoonDistance = 60.335896f;  // Earth radii
constexpr float kMoonRadius = 0.272499f;     // Earth radii
// This makes 16 bands of 32 cells. The last point of a ring lies on the first but has the other
// end of the texture, so the seam needs no texture wrapping.
constexpr int kMoonRings = 17, kMoonPoints = 33;
constexpr int kMoonIndices = (kMoonRings - 1) * (kMoonPoints - 1) * 6;  // 3072

// Cube vertex: rotated into view space, eye at the cube's centre.
const char* kSkyboxVertex = R"(
attribute vec3 g_Position;
attribute vec2 g_TexCoord0;
uniform mat3 worldMatrix;
uniform vec4 projectWidthHeightZ;
uniform vec4 scaleOffsetZ;
varying vec2 v_uv;
void main() {
    vec3 p = (worldMatrix * g_Position) * projectWidthHeightZ.xyz;
    gl_Position = vec4(p.xy, p.z * scaleOffsetZ.x + scaleOffsetZ.y, p.z);
    v_uv = g_TexCoord0;
}
)";
// colorScale holds the sky's alpha in all four channels; with blending off, fading therefore
// darkens towards black.
const char* kSkyboxFragment = R"(
uniform sampler2D texture;
uniform vec4 colorScale;
varying vec2 v_uv;
void main() { gl_FragColor = texture2D(texture, v_uv) * colorScale; }
)";

// Unit sphere point: rotated (the normal), scaled to the moon's size on screen and placed at
// its screen position.
const char* kMoonVertex = R"(
attribute vec3 g_Position;
attribute vec2 g_TexCoord0;
uniform mat3 worldMatrix;
uniform vec4 moonPosition;
uniform vec4 widthHeightZ;
uniform vec4 scaleOffsetZ;
varying vec3 v_normal;
varying vec2 v_uv;
void main() {
    v_normal = worldMatrix * g_Position;
    vec3 p = v_normal * widthHeightZ.xyz + vec3(0.0, 0.0, 1.0);
    gl_Position = moonPosition + vec4(p.xy, p.z * scaleOffsetZ.x + scaleOffsetZ.y, p.z);
    v_uv = g_TexCoord0;
}
)";
// Light is the cosine to the sun plus 0.2: a point facing the sun gets 1.2, one at right angles
// 0.2, and from a cosine of -0.2 downwards the result is zero or negative, which a normalised
// colour buffer stores as black.
const char* kMoonFragment = R"(
uniform sampler2D texture;
uniform vec4 sunDir;
uniform vec4 colorScale;
varying vec3 v_normal;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(texture, v_uv) * (dot(sunDir.xyz, v_normal) + 0.2) * colorScale;
}
)";

// The quad's corners at -1 and 1 are scaled about the sun's position. Both flare shaders read
// scaleAlpha: x and y are the half sizes, z is the brightness.
const char* kFlareVertex = R"(
attribute vec3 g_Position;
attribute vec2 g_TexCoord0;
uniform vec4 sunFlarePos;
uniform vec4 scaleAlpha;
varying vec2 v_uv;
void main() {
    gl_Position = vec4(sunFlarePos.xy + g_Position.xy * scaleAlpha.xy, 0.0, 1.0);
    v_uv = g_TexCoord0;
}
)";
const char* kFlareFragment = R"(
uniform sampler2D texture;
uniform vec4 scaleAlpha;
varying vec2 v_uv;
void main() { gl_FragColor = texture2D(texture, v_uv) * scaleAlpha.z; }
)";

// Fixed locations let bindVertices serve all three programs. GL applies such bindings only when a
// program is linked.
void bindSpaceAttributes(GLuint program) {
    glBindAttribLocation(program, 0, "g_Position");
    glBindAttribLocation(program, 1, "g_TexCoord0");
}

GLuint buildProgram(const char* vertex, const char* fragment) {
    return BuildGLProgram(&vertex, 1, &fragment, 1, bindSpaceAttributes);
}

// bindVertices relies on this order: 20 bytes a vertex, with the texture coordinate 12 bytes in.
struct Vertex {
    float x, y, z, u, v;
};

// The cube's six faces, two triangles each: (corner 0, 1, 2) and (2, 1, 3).
std::vector<Vertex> skyboxVertices() {
    struct Corner {
        float a, b, u, v;
    };
    // Per face: the plane and the corners' two free coordinates with their texture coordinates.
    struct Face {
        int axis;  // 0 x, 1 y, 2 z: the fixed coordinate
        float value;
        Corner c[4];
    };
    // The order is that of skyboxTextures, because SpaceDrawSkybox pairs face n with the six
    // vertices from 6 * n. Culling is off for the box, so the faces need not share a winding.
    static const Face faces[6] = {
        {2, 1, {{-1, -1, 0, 1}, {1, -1, 1, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}}},   // front
        {2, -1, {{-1, -1, 1, 1}, {1, -1, 0, 1}, {-1, 1, 1, 0}, {1, 1, 0, 0}}},  // back
        {0, -1, {{-1, -1, 0, 1}, {1, -1, 0, 0}, {-1, 1, 1, 1}, {1, 1, 1, 0}}},  // left
        {0, 1, {{-1, -1, 1, 1}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 0, 0}}},   // right
        {1, 1, {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}}},   // top
        {1, -1, {{-1, -1, 0, 1}, {1, -1, 1, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}}},  // bottom
    };
    std::vector<Vertex> out;
    for (const Face& f : faces) {
        // For the left face, axis 0 and value -1, the corner {1, -1, 0, 0} becomes the point (-1,
        // 1, -1) with texture coordinate (0, 0).
        auto vertex = [&](const Corner& c) {
            float p[3];
            p[f.axis] = f.value;
            // Faces on z take (x, y); faces on x take (y, z); faces on y take (x, z).
            const int first = f.axis == 0 ? 1 : 0, second = f.axis == 2 ? 1 : 2;
            p[first] = c.a;
            p[second] = c.b;
            return Vertex{p[0], p[1], p[2], c.u, c.v};
        };
        for (int i : {0, 1, 2, 2, 1, 3}) out.push_back(vertex(f.c[i]));
    }
    return out;
}

void moonGeometry(std::vector<Vertex>* vertices, std::vector<uint16_t>* indices) {
    for (int i = 0; i < kMoonRings; ++i) {
        // Ring 0 is the south pole, ring 8 the equator and ring 16 the north pole.
        const float lat = (float(i) * 0.0625f - 0.5f) * kEnginePi;
        for (int j = 0; j < kMoonPoints; ++j) {
            // Longitude runs backwards: on the equator, point 8 is at minus a quarter turn, (0, 0,
            // -1), with u = 0.75.
            const float lon = -float(j) * 0.03125f * 2.0f * kEnginePi;
            vertices->push_back({std::cos(lat) * std::cos(lon), std::sin(lat),
                                 std::cos(lat) * std::sin(lon), 1.0f - float(j) / 32.0f,
                                 1.0f - float(i) / 16.0f});
        }
    }
    for (int i = 0; i < kMoonRings - 1; ++i)
        for (int j = 0; j < kMoonPoints - 1; ++j) {
            // The cell's first corner; 33 and 34 reach into the next ring and hold only while
            // kMoonPoints is 33. Cell 0 gives (33, 34, 0) and (0, 34, 1); the highest index is
            // 560, which fits 16 bits. SpaceDrawMoon culls back faces, so the order of the corners
            // matters.
            const uint16_t a = uint16_t(kMoonPoints * i + j);
            for (int k : {a + 33, a + 34, int(a), int(a), a + 34, a + 1})
                indices->push_back(uint16_t(k));
        }
}

GLuint makeBuffer(GLenum target, const void* data, size_t size) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, GLsizeiptr(size), data, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    return name;
}

void bindVertices(GLuint buffer) {
    // The buffer must be bound first: each attribute pointer remembers the buffer bound when it is
    // set.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
}

// Undoes bindVertices and the moon's index binding, so that later draws from client memory do not
// read these buffers.
void unbindVertices() {
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// A power of two shares no bit with its predecessor: 8 & 7 is 0, while 6 & 5 is 4.
bool isSpacePowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Takes the given texture or makes one from the pixels, and sets its sampling.
GLuint takeTexture(int32_t width, int32_t height, const void* pixels, GLuint name, bool trilinear) {
    // Unpack alignment is state of the whole context, so the caller's value is read here and put
    // back at the end.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool made = name == 0;
    if (made) glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (made) {
        const int32_t w = std::max(width, 0), h = std::max(height, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (trilinear && pixels && w * h > 1) {
            const auto levels = SpaceBuildMipChain(w, h, static_cast<const uint8_t*>(pixels));
            int32_t lw = w, lh = h;
            for (size_t i = 0; i < levels.size(); ++i) {
                // Halved just as SpaceBuildMipChain does, so that size and data agree: 8 x 2 goes
                // to 4 x 1, 2 x 1 and 1 x 1. The chain leaves out the top level, hence i + 1.
                lw = std::max(1, lw / 2);
                lh = std::max(1, lh / 2);
                glTexImage2D(GL_TEXTURE_2D, GLint(i + 1), GL_RGBA, lw, lh, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, levels[i].data());
            }
        }
    } else if (trilinear && isSpacePowerOfTwo(width) && isSpacePowerOfTwo(height)) {
        // A loaded file may bring fewer levels than down to 1 x 1; GL ES 2.0 then samples an
        // incomplete texture as black. Make the whole chain from the top level.
        glGenerateMipmap(GL_TEXTURE_2D);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmap filter would make a texture with level 0 alone incomplete, so it is set only for
    // trilinear sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Clamping keeps a face's edge from blending with the opposite edge, and GL ES 2.0 requires it
    // for sizes that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    return name;
}

void replaceTexture(GLuint* slot, GLuint name) {
    // The slot owns its texture, but setting the name it already holds must not delete it.
    if (*slot && *slot != name) glDeleteTextures(1, slot);
    *slot = name;
}

float signOf(float v) { return v > 0.0f ? 1.0f : -1.0f; }

// The sun's place on the screen and how much of it the globe covers.
void SpaceUpdateSun(_SpaceGL* s, const SphereView* v) {
    float x, y, z;
    SphereViewRotateBySpace(v, v->sunDirX * 10000.0f, v->sunDirY * 10000.0f, v->sunDirZ * 10000.0f,
                            &x, &y, &z);
    // x, y and c all carry the factor 10000, so it cancels in the two divisions; sunDepth keeps it
    // and is used here for its sign.
    const float c = v->scaleZ3D * z;
    s->sunFlareX = v->aspectRatio * x / c;
    s->sunFlareY = y / c;
    s->sunDepth = c;
    // For a sun behind the eye the division mirrors the position, so the test is skipped and the
    // last occlusion stays. Otherwise the test segment runs from the sun away from the screen's
    // centre: at an aspect ratio of 0.5, (0.4, -0.2) leads to (0.425, -0.25).
    if (c > 0.0f)
        s->sunOcclusion =
            SpaceSunOcclusion(v, s->sunFlareX, s->sunFlareY,
                              s->sunFlareX + 0.05f * v->aspectRatio * signOf(s->sunFlareX),
                              s->sunFlareY + 0.05f * signOf(s->sunFlareY), 16);
}

void SpaceDrawSkybox(_SpaceGL* s, const SphereView* v, float alpha) {
    if (!s->skyboxProgram) return;
    // The box is the backdrop and is seen from inside, so it overwrites what is there and draws
    // both sides of its triangles.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(s->skyboxProgram);
    glUniformMatrix3fv(s->skyboxWorldMatrix, 1, GL_FALSE, v->spaceMatrix);
    glUniform4f(s->skyboxProjectWidthHeightZ, v->aspectRatio, 1.0f, v->scaleZ3D, 0.0f);
    glUniform4f(s->skyboxScaleOffsetZ, v->perspectiveScaleZ, v->perspectiveOffsetZ, 0.0f, 0.0f);
    glUniform4f(s->skyboxColorScale, alpha, alpha, alpha, alpha);
    glUniform1i(s->skyboxTexture, 0);
    glActiveTexture(GL_TEXTURE0);
    bindVertices(s->skyboxBuffer);
    for (int face = 0; face < 6; ++face) {
        glBindTexture(GL_TEXTURE_2D, s->skyboxTextures[face]);
        glDrawArrays(GL_TRIANGLES, face * 6, 6);
    }
    unbindVertices();
}

void SpaceDrawMoon(_SpaceGL* s, const SphereView* v, float alpha) {
    // Screen position and depth of the moon's centre.
    const float mx = v->aspectRatio * s->moonPosition[0];
    // moonPosition comes in as a view-space point and leaves as screen position and depth.
    // SpaceRender must refill it before each call, or it would be divided twice.
    const float c = v->scaleZ3D * s->moonPosition[2];
    s->moonPosition[0] = mx / c;
    s->moonPosition[1] = s->moonPosition[1] / c;
    s->moonPosition[2] = c;
    const float rx = v->scaleX3D * kMoonRadius, ry = v->scaleY3D * kMoonRadius;
    // Set before the program check, because the place of the flare in the frame depends on it even
    // if the moon itself cannot be drawn.
    s->sunBehindMoon =
        SpaceSunBehindMoon(v, s->sunFlareX, s->sunFlareY, s->moonPosition[0], s->moonPosition[1]);

    if (!s->moonProgram) return;
    glDisable(GL_BLEND);
    // Culling leaves the half of the sphere that faces the eye, so the far side cannot paint over
    // it.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glUseProgram(s->moonProgram);
    glUniformMatrix3fv(s->moonWorldMatrix, 1, GL_FALSE, v->moonMatrix);
    glUniform4f(s->moonSunDir, v->moonLightDirX, v->moonLightDirY, v->moonLightDirZ, 0.0f);
    // The shader adds this to a position whose w is already about 1, so the last component must be
    // 0.
    glUniform4f(s->moonMoonPosition, s->moonPosition[0], s->moonPosition[1], 0.0f, 0.0f);
    // The third value keeps w within scaleZ3D * 0.01 of 1, so the sphere is placed nearly without
    // perspective. Its size does not depend on the moon's depth.
    glUniform4f(s->moonWidthHeightZ, rx, ry, v->scaleZ3D * 0.01f, 0.0f);
    glUniform4f(s->moonScaleOffsetZ, v->perspectiveScaleZ, v->perspectiveOffsetZ, 0.0f, 0.0f);
    glUniform4f(s->moonColorScale, alpha, alpha, alpha, alpha);
    glUniform1i(s->moonTexture_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s->moonTexture);
    bindVertices(s->moonBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->moonIndexBuffer);
    glDrawElements(GL_TRIANGLES, kMoonIndices, GL_UNSIGNED_SHORT, nullptr);
    unbindVertices();
    glDisable(GL_CULL_FACE);
}

void SpaceDrawSunFlare(_SpaceGL* s, float dt, const SphereView* v, float alpha) {
    float step = std::fabs(dt);
    // Above an occlusion of 0.3 the flare fades out, otherwise in; a dt of 0.2 covers the whole
    // range. Behind the moon it still fades in, since the moon is painted over it.
    if (s->sunOcclusion > 0.3f && !s->sunBehindMoon) step = -step;
    const float flare = std::clamp(s->flareAlpha + 5.0f * step, 0.0f, 1.0f) * alpha;
    // Counts while the brightness still changes. Fade and count come before the early return, so
    // they go on while nothing is drawn.
    if (std::fabs(flare - s->flareAlpha) > 1e-4f) ++s->revision;
    s->flareAlpha = flare;
    if (s->sunDepth < 0.0f || s->flareAlpha < kMinAlpha || !s->flareProgram) return;
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Purely additive: black texels leave the frame as it is, and the texture's alpha has no
    // effect on the colour.
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_CULL_FACE);
    glUseProgram(s->flareProgram);
    // Half the flare's height in device units: 0.75 when uncovered, 0.6 at an occlusion of 0.2.
    // The aspect ratio on x keeps it square.
    const float k = (1.0f - s->sunOcclusion) * 0.75f;
    glUniform4f(s->flareSunFlarePos, s->sunFlareX, s->sunFlareY, 0.0f, 1.0f);
    glUniform4f(s->flareScaleAlpha, k * v->aspectRatio, k, s->flareAlpha, 1.0f);
    glUniform1i(s->flareTexture_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s->flareTexture);
    bindVertices(s->flareBuffer);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    unbindVertices();
    glDisable(GL_BLEND);
}

}  // namespace

std::vector<std::vector<uint8_t>> SpaceBuildMipChain(int32_t width, int32_t height,
                                                     const uint8_t* pixels) {
    std::vector<std::vector<uint8_t>> levels;
    if (!pixels || width <= 0 || height <= 0) return levels;
    const uint8_t* src = pixels;
    int32_t w = width, h = height;
    while (w > 1 || h > 1) {
        // An odd side loses its last row or column: 5 x 3 becomes 2 x 1, read from columns 0 to 3
        // and rows 0 and 1.
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<uint8_t> next(size_t(nw) * size_t(nh) * 4);
        for (int32_t y = 0; y < nh; ++y) {
            // A side of 1 has no second row or column: repeat the one there is.
            const int32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int32_t x = 0; x < nw; ++x) {
                const int32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                for (int c = 0; c < 4; ++c) {
                    auto at = [&](int32_t px, int32_t py) {
                        return int(src[(size_t(py) * size_t(w) + size_t(px)) * 4 + size_t(c)]);
                    };
                    // The sum is at most 1020 and the shift rounds down: 10, 11, 11 and 11 give
                    // 10.
                    next[(size_t(y) * size_t(nw) + size_t(x)) * 4 + size_t(c)] =
                        uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) >> 2);
                }
            }
        }
        levels.push_back(std::move(next));
        // next is empty after the move, so the following level must read from the stored copy.
        src = levels.back().data();
        w = nw;
        h = nh;
    }
    return levels;
}

float SpaceSunOcclusion(const SphereView* v, float ax, float ay, float bx, float by,
                        int32_t depth) {
    auto onGlobe = [v](float u, float w) {
        // Device units become pixels with y turned over: at a height of 1000, w = 0.5 is pixel
        // 250.
        const float x = float(v->targetResX) * (u * 0.5f + 0.5f);
        const float y = float(v->targetResY) * (-w * 0.5f + 0.5f);
        float lon, lat;
        return SphereViewScreenToGeo(v, x, y, &lon, &lat) != 0;
    };
    const bool a = onGlobe(ax, ay), b = onGlobe(bx, by);
    // Equal ends settle the segment at once, so one that crosses the edge twice counts as wholly
    // on or wholly off.
    if (a && b) return 1.0f;
    if (!a && !b) return 0.0f;
    // The mixed piece left at the last level counts as covered; at depth 16 it is 1/65536 of the
    // segment.
    if (depth <= 0) return 1.0f;
    const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
    // The ends differ, so exactly one half is mixed again and the other returns at once. Depth 16
    // thus takes at most 33 calls.
    return 0.5f * (SpaceSunOcclusion(v, ax, ay, mx, my, depth - 1) +
                   SpaceSunOcclusion(v, mx, my, bx, by, depth - 1));
}

int32_t SpaceCreate(_SpaceGL** handle) {
    // The braces zero every field, and the checks elsewhere take 0 as no program or no texture.
    // The caller can pass the handle to SpaceDestroy even when this returns 0.
    auto* s = new _SpaceGL{};
    *handle = s;
    const std::vector<Vertex> sky = skyboxVertices();
    s->skyboxBuffer = makeBuffer(GL_ARRAY_BUFFER, sky.data(), sky.size() * sizeof(Vertex));
    const Vertex flare[6] = {{-1, 1, 0, 0, 1},  {1, 1, 0, 1, 1}, {-1, -1, 0, 0, 0},
                             {-1, -1, 0, 0, 0}, {1, 1, 0, 1, 1}, {1, -1, 0, 1, 0}};
    s->flareBuffer = makeBuffer(GL_ARRAY_BUFFER, flare, sizeof flare);
    std::vector<Vertex> moon;
    std::vector<uint16_t> indices;
    moonGeometry(&moon, &indices);
    s->moonBuffer = makeBuffer(GL_ARRAY_BUFFER, moon.data(), moon.size() * sizeof(Vertex));
    s->moonIndexBuffer =
        makeBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size() * sizeof(uint16_t));

    s->skyboxProgram = buildProgram(kSkyboxVertex, kSkyboxFragment);
    if (GLuint p = s->skyboxProgram) {
        s->skyboxWorldMatrix = glGetUniformLocation(p, "worldMatrix");
        s->skyboxProjectWidthHeightZ = glGetUniformLocation(p, "projectWidthHeightZ");
        s->skyboxScaleOffsetZ = glGetUniformLocation(p, "scaleOffsetZ");
        s->skyboxTexture = glGetUniformLocation(p, "texture");
        s->skyboxColorScale = glGetUniformLocation(p, "colorScale");
    }
    s->moonProgram = buildProgram(kMoonVertex, kMoonFragment);
    if (GLuint p = s->moonProgram) {
        s->moonScaleOffsetZ = glGetUniformLocation(p, "scaleOffsetZ");
        s->moonWidthHeightZ = glGetUniformLocation(p, "widthHeightZ");
        s->moonWorldMatrix = glGetUniformLocation(p, "worldMatrix");
        s->moonMoonPosition = glGetUniformLocation(p, "moonPosition");
        s->moonSunDir = glGetUniformLocation(p, "sunDir");
        s->moonTexture_ = glGetUniformLocation(p, "texture");
        s->moonColorScale = glGetUniformLocation(p, "colorScale");
    }
    s->flareProgram = buildProgram(kFlareVertex, kFlareFragment);
    if (GLuint p = s->flareProgram) {
        s->flareSunFlarePos = glGetUniformLocation(p, "sunFlarePos");
        s->flareScaleAlpha = glGetUniformLocation(p, "scaleAlpha");
        s->flareTexture_ = glGetUniformLocation(p, "texture");
    }
    glUseProgram(0);
    return s->skyboxProgram && s->moonProgram && s->flareProgram ? 1 : 0;
}

void SpaceSetSkyboxTexture(_SpaceGL* s, int32_t face, int32_t width, int32_t height,
                           const void* pixels, GLuint name) {
    // A wrong face changes nothing, and a given texture then stays with the caller.
    if (face < 0 || face > 5) return;
    ++s->revision;
    replaceTexture(&s->skyboxTextures[face], takeTexture(width, height, pixels, name, false));
}

void SpaceSetSunFlareTexture(_SpaceGL* s, int32_t width, int32_t height, const void* pixels,
                             GLuint name) {
    ++s->revision;
    replaceTexture(&s->flareTexture, takeTexture(width, height, pixels, name, false));
}

void SpaceSetMoonTexture(_SpaceGL* s, int32_t width, int32_t height, const void* pixels,
                         GLuint name) {
    ++s->revision;
    replaceTexture(&s->moonTexture, takeTexture(width, height, pixels, name, true));
}

int32_t SpaceSunBehindMoon(const SphereView* v, float flareX, float flareY, float moonX,
                           float moonY) {
    // Must use the same radii as SpaceDrawMoon, so that the test follows the size of the disc
    // drawn.
    const float rx = v->scaleX3D * kMoonRadius, ry = v->scaleY3D * kMoonRadius;
    // Distances in the frame's height units: x is squeezed by the aspect ratio on screen.
    const float toHeight = v->aspectRatio < 1.0f ? 1.0f / v->aspectRatio : 1.0f;
    // At an aspect ratio of 0.5, an x distance of 0.1 counts as 0.2.
    const float dx = (flareX - moonX) * toHeight;
    const float dy = flareY - moonY;
    // The limit is larger than either radius: 0.1 and 0.2 give about 0.224.
    return dx * dx + dy * dy < rx * rx + ry * ry;
}

void SpaceRender(_SpaceGL* s, float dt, const SphereView* v, float alpha) {
    if (v->lerp2Dto3DRendering < kFlatViewLimit) return;
    // The sun comes first, since the moon pass compares against its position.
    SpaceUpdateSun(s, v);
    SphereViewRotateBySpace(v, v->moonDirX, v->moonDirY, v->moonDirZ, &s->moonPosition[0],
                            &s->moonPosition[1], &s->moonPosition[2]);
    for (float& p : s->moonPosition) p *= kMoonDistance;
    if (alpha >= kMinAlpha) SpaceDrawSkybox(s, v, alpha);
    // Behind the moon the flare goes first, so that the moon covers it.
    if (s->sunBehindMoon) SpaceDrawSunFlare(s, dt, v, alpha);
    // This pass renews sunBehindMoon after the flare above has read the value of the last moon
    // pass; SpaceRenderForeground then sees the new one. With the moon behind the eye the pass is
    // skipped and the flag stays.
    if (alpha >= kMinAlpha && s->moonPosition[2] >= 0.0f) SpaceDrawMoon(s, v, alpha);
}

void SpaceRenderForeground(_SpaceGL* s, float dt, const SphereView* v, float alpha) {
    if (v->lerp2Dto3DRendering < kFlatViewLimit) return;
    if (!s->sunBehindMoon) SpaceDrawSunFlare(s, dt, v, alpha);
}

// The counter can wrap around, so compare for inequality, not order.
uint32_t SpaceGetRevision(const _SpaceGL* s) { return s->revision; }

void SpaceDestroy(_SpaceGL** handle) {
    _SpaceGL* s = *handle;
    if (!s) return;
    // GL ignores the name 0 in these calls, so a partly built object can be destroyed too. The
    // context that holds the objects must be current.
    glDeleteBuffers(1, &s->skyboxBuffer);
    glDeleteProgram(s->skyboxProgram);
    glDeleteTextures(6, s->skyboxTextures);
    glDeleteBuffers(1, &s->flareBuffer);
    glDeleteProgram(s->flareProgram);
    glDeleteTextures(1, &s->flareTexture);
    glDeleteBuffers(1, &s->moonBuffer);
    glDeleteBuffers(1, &s->moonIndexBuffer);
    glDeleteProgram(s->moonProgram);
    glDeleteTextures(1, &s->moonTexture);
    delete s;
    *handle = nullptr;
}
