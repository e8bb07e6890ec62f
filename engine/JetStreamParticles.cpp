// Wind as tens of thousands of short streaks. The particles live in map coordinates and are
// advanced on the CPU every frame, four at a time; the GPU draws each as a quad turned along its
// wind (one triangle around the quad's cone). They are reborn a slice at a time (128 slices, 60 a
// second), fade in after birth and out before their slice comes round again.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/JetStreamInternal.h"
#include "engine/SphereView.h"
#include "engine/SystemUtils.h"

namespace {

// The particle arrays hold 128 consecutive runs of one column count each, so slice s starts at
// index s * columns. At the cap of 512 columns that is 65536 particles.
constexpr int32_t kSlices = 128;
// 128 / 32 gives four batches, and drawParticles reads visibleEnd[3] as the grand total, so a
// change here has to be carried there.
constexpr int32_t kBatchSlices = 32;
// A particle is drawn as one triangle.
constexpr int32_t kCorners = 3;
// A batch draws 32 slices of 3 vertices per particle through 16-bit indices.
constexpr int32_t kMaxColumns = 512;
// At the cap a batch has 512 * 32 * 3 = 49152 vertices, so its highest index is 49151.
static_assert(kMaxColumns * kBatchSlices * kCorners <= 65536);
// Marks a velocity that has no history yet. Wind values are a byte minus 128, so they stay within
// -128 to 127 and cannot be mistaken for it. Birth writes it and the next advection replaces it
// before the vertices are filled, so it is not uploaded.
constexpr float kNewborn = -100000.0f;

// ---- program ----------------------------------------------------------------------------------

const char* kParticleVertex = R"(
attribute vec4 g_FixPositionTexCoord;
attribute vec4 g_ParticlePosVel;
attribute vec4 g_ParticleColor;
uniform vec4 scaleOffset;
uniform vec4 particleScale;
uniform vec4 birthOffsetScale;
uniform vec4 scaleOffsetGeoCoords;
uniform vec4 lerp2DTo3DWidthHeightZ;
uniform vec4 scaleOffsetZ;
uniform mat3 worldMatrix;
varying vec2 v_texCoord;
varying vec4 v_colour;
void main() {
    vec2 position = g_ParticlePosVel.xz;
    vec2 velocity = g_ParticlePosVel.yw;
    vec2 p = position * scaleOffset.xy + scaleOffset.zw;
    p.x -= scaleOffset.x * floor(p.x / scaleOffset.x + 0.5);
    float speedAlpha = (clamp(5.0 * length(velocity), 2.5, 50.0) - 2.5) / 47.5;
    // Longitudes close up toward the poles: the east component stretches on the map.
    float k = 1.0 / max(cos((position.y - 0.5) * 3.14159), 0.01);
    vec2 w = vec2(velocity.x * k, velocity.y);
    vec2 d = w / max(length(w), 1e-6);
    vec3 s = abs(birthOffsetScale.xyz - g_FixPositionTexCoord.y);
    float birth = min(1.0, birthOffsetScale.w * min(min(s.x, s.y), s.z));
    v_colour = vec4(g_ParticleColor.rgb, birth * min(10.0 * speedAlpha, 1.0));
    // The streak's quad: corner c (0 to 1 across) lies at p + (0.5 - c.x) e + (0.5 - c.y) f on
    // the map, and on the globe where that point's longitude and latitude put it.
    float globe = lerp2DTo3DWidthHeightZ.x;
    vec2 size = vec2(particleScale.x * (k * globe + 1.0 - globe), particleScale.y);
    vec2 e = vec2(d.y, -d.x) * particleScale.z * size;
    vec2 f = vec2(d.x, d.y) * particleScale.w * speedAlpha * size;
    // The triangle around the cone reaches past the quad: its corners are placed in the plane
    // of the quad's four corners, where the quad's own two triangles would show them, rather
    // than on the globe (whose curve would move the streak near the rim). That plane, from the
    // globe's point at p and its first and second derivatives (the corners' own points differ
    // from these by a few millionths of the radius): the corners' mean, and the steps across.
    vec2 g = p * scaleOffsetGeoCoords.xy + scaleOffsetGeoCoords.zw;
    vec2 ge = e * scaleOffsetGeoCoords.xy, gf = f * scaleOffsetGeoCoords.xy;
    float cy = cos(g.y), sy = sin(g.y), cx = cos(g.x), sx = sin(g.x);
    vec3 n = vec3(cy * cx, sy, cy * sx);
    vec3 nx = vec3(-cy * sx, 0.0, cy * cx), ny = vec3(-sy * cx, cy, -sy * sx);
    vec3 nxx = vec3(-cy * cx, 0.0, -cy * sx), nxy = vec3(sy * sx, 0.0, -sy * cx);
    vec3 mean = n + 0.125 * (nxx * (ge.x * ge.x + gf.x * gf.x)
                             + 2.0 * nxy * (ge.x * ge.y + gf.x * gf.y)
                             - n * (ge.y * ge.y + gf.y * gf.y));
    vec3 scale3 = lerp2DTo3DWidthHeightZ.yzw;
    vec3 centre = (worldMatrix * mean) * scale3 + vec3(0.0, 0.0, 1.0);
    vec3 across = -(worldMatrix * (nx * ge.x + ny * ge.y)) * scale3;
    vec3 along = -(worldMatrix * (nx * gf.x + ny * gf.y)) * scale3;
    centre = mix(vec3(p, 1.0), centre, globe);
    across = mix(vec3(-e, 0.0), across, globe);
    along = mix(vec3(-f, 0.0), along, globe);
    vec2 t = g_FixPositionTexCoord.zw;
    vec3 q = centre + (t.x - 0.5) * across + (t.y - 0.5) * along;
    v_texCoord = t;
    gl_Position = vec4(q.x, q.y, q.z * scaleOffsetZ.x + scaleOffsetZ.y, q.z);
}
)";

// A cone: 1 in the middle of the quad, 0 from 15/32 of its side out. (Worked out here rather
// than read from a texture: the software GL's sampling cost twice what the cone does.)
const char* kParticleFragment = R"(
varying vec2 v_texCoord;
varying vec4 v_colour;
void main() {
    float cone = max(0.0, 1.0 - length((v_texCoord - 0.5) * 2.1333333));
    float a = cone * v_colour.a;
    gl_FragColor = vec4(v_colour.rgb * a, a);
}
)";

// The locations must match the attribute numbers that drawParticles enables. They take effect only
// when a program is linked, which is why this is handed to BuildGLProgram as a callback rather
// than called afterwards.
void bindParticleAttributes(GLuint program) {
    glBindAttribLocation(program, 0, "g_FixPositionTexCoord");
    glBindAttribLocation(program, 1, "g_ParticlePosVel");
    glBindAttribLocation(program, 2, "g_ParticleColor");
}

JetStreamParticleProgram buildProgram() {
    const char* vs[] = {kParticleVertex};
    const char* fs[] = {kParticleFragment};
    JetStreamParticleProgram p{};
    p.id = BuildGLProgram(vs, 1, fs, 1, bindParticleAttributes);
    // A failed build returns the zeroed record; JetStreamParticlesDraw tests the id and draws
    // nothing.
    if (!p.id) return p;
    // A name the linked program does not use yields -1, which the glUniform calls ignore without
    // an error.
    auto at = [&p](const char* name) { return glGetUniformLocation(p.id, name); };
    p.scaleOffset = at("scaleOffset");
    p.particleScale = at("particleScale");
    p.birthOffsetScale = at("birthOffsetScale");
    p.scaleOffsetGeoCoords = at("scaleOffsetGeoCoords");
    p.lerp2DTo3DWidthHeightZ = at("lerp2DTo3DWidthHeightZ");
    p.scaleOffsetZ = at("scaleOffsetZ");
    p.worldMatrix = at("worldMatrix");
    return p;
}

// ---- particle set -----------------------------------------------------------------------------

template <typename T>
T* alignedArray(size_t count) {
    // The vector path uses aligned loads and stores on these arrays, which fault on an address
    // that is not a multiple of 16.
    return static_cast<T*>(AlignedAlloc(count * sizeof(T), 16));
}

void freeSet(JetStreamParticleSystem& ps) {
    for (void* p : {static_cast<void*>(ps.positionX), static_cast<void*>(ps.positionY),
                    static_cast<void*>(ps.velocityX), static_cast<void*>(ps.velocityY),
                    static_cast<void*>(ps.particleColours), static_cast<void*>(ps.vertices),
                    static_cast<void*>(ps.vertexColours), static_cast<void*>(ps.visibleIndices)})
        AlignedFree(p);
    // Null pointers and a zero capacity are the state the rest of the code reads as "no
    // particles", so a freed set can be passed to birth, update and drawing.
    ps.positionX = ps.positionY = ps.velocityX = ps.velocityY = ps.vertices = nullptr;
    ps.particleColours = ps.vertexColours = nullptr;
    ps.visibleIndices = nullptr;
    GLuint buffers[] = {ps.staticBuffer, ps.indexBuffer, ps.vertexBuffer, ps.colourBuffer,
                        ps.visibleIndexBuffer};
    // GL skips names that are 0, so a set whose buffers were never created goes through here as
    // well.
    glDeleteBuffers(5, buffers);
    ps.staticBuffer = ps.indexBuffer = ps.vertexBuffer = ps.colourBuffer = 0;
    ps.visibleIndexBuffer = 0;
    ps.particleColumns = ps.particleCapacity = 0;
}

// Appends the triangle of particle q (of its batch) to a list of n indices.
inline int32_t addTriangle(uint16_t* indices, int32_t n, int32_t q) {
    // q counts from the start of its batch, not of the whole set, which keeps the index within 16
    // bits: q = 5 gives vertices 15, 16 and 17.
    const uint16_t a = uint16_t(q * kCorners);
    const uint16_t triangle[kCorners] = {a, uint16_t(a + 1), uint16_t(a + 2)};
    std::memcpy(indices + n, triangle, sizeof triangle);
    // The new length goes back to the caller, which passes it in again for the next triangle.
    return n + kCorners;
}

// The triangles of one batch of 32 slices: (column, slice, corner u, corner v) per vertex. The
// triangle is the smallest one with even sides around the cone (its circle of radius 15/32 in
// the middle of the quad, rounded outward): the cone's fragments with half as many triangles
// as the quad's. Its corners turn the same way as the quad's triangles did.
void buildBatchGeometry(JetStreamParticleSystem& ps) {
    const int32_t columns = ps.particleColumns;
    const size_t particles = size_t(kBatchSlices) * size_t(columns);
    float* corners = alignedArray<float>(particles * kCorners * 4);
    uint16_t* indices = alignedArray<uint16_t>(particles * kCorners);
    // If either array is missing, both buffer names stay 0 and JetStreamParticlesDraw leaves early
    // on them.
    if (corners && indices) {
        // With r = 15/32 = 0.46875 around the centre (0.5, 0.5), the flat side lies at 0.5 - r =
        // 0.03125, the tip at 0.5 + 2r = 1.4375, and the side corners at 0.5 plus and minus r *
        // sqrt(3) = 0.8119. The order of the corners decides which way the triangle turns, and so
        // whether face culling keeps it.
        static const float kCorner[kCorners][2] = {
            {0.5f, 1.4375f}, {1.3119f, 0.03125f}, {-0.3119f, 0.03125f}};
        size_t q = 0;
        int32_t n = 0;
        for (int32_t slice = 0; slice < kBatchSlices; ++slice)
            for (int32_t j = 0; j < columns; ++j, ++q) {
                for (int32_t c = 0; c < kCorners; ++c) {
                    float* v = corners + (q * kCorners + size_t(c)) * 4;
                    v[0] = float(j) / float(columns);
                    // The slice runs only from 0 to 31/128. All four batches share this buffer,
                    // and drawParticles moves the birth position by the batch's first slice
                    // instead.
                    v[1] = float(slice) / float(kSlices);
                    v[2] = kCorner[c][0];
                    v[3] = kCorner[c][1];
                }
                // The walk is slice by slice, then column by column, the same order as the
                // particle arrays, so vertex 3q of a batch belongs to its particle q.
                n = addTriangle(indices, n, int32_t(q));
            }
        ps.staticBuffer = JetStreamNewBuffer(GL_ARRAY_BUFFER, corners,
                                             GLsizeiptr(particles * kCorners * 4 * sizeof(float)));
        ps.indexBuffer = JetStreamNewBuffer(GL_ELEMENT_ARRAY_BUFFER, indices,
                                            GLsizeiptr(particles * kCorners * sizeof(uint16_t)));
    }
    AlignedFree(corners);
    AlignedFree(indices);
}

// ---- advection --------------------------------------------------------------------------------

// One set of four bound vector maps ([level][step]) with their fractions.
struct WindSet {
    // Entries 0 and 1 are two time steps of one level, 2 and 3 the same steps of the other. The
    // pointers are borrowed from the maps and hold only while those stay loaded, so a set is
    // gathered anew for each advection.
    const uint8_t* u[4];
    const uint8_t* v[4];
    int32_t width[4], height[4];
    float timeFraction, levelFraction;
};

// What one frame's advection reads, gathered once.
struct Advection {
    // `detail` is filled only when useDetail is true; otherwise its pointers are null and must not
    // be sampled.
    WindSet wind, detail;
    bool useDetail;
    // These are filled even when the colours follow speed, with the full map standing in for
    // absent maps.
    const uint8_t* temperature[4];
    int32_t temperatureWidth[4], temperatureHeight[4];
    bool byTemperature;
    // Looked up with colourIndex's result, so it needs entries 0 through 255.
    const uint32_t* table;
    // Map units moved per unit of wind for this frame, where the whole map is 1 wide and 1 high.
    float step;
    bool globe;
};

template <typename M>
const M* presentOr(const M* m, const M* fallback) {
    // A record can still be bound after its pixels are gone, so the loaded flag counts as well as
    // the pointer.
    return m && m->loaded ? m : fallback;
}

// `type` picks the time and level fractions that go with the bound maps; wind and detail wind each
// have their own.
WindSet windSet(const _JetStreamGL* js, JetStreamVectorMap* const bound[4], int32_t type) {
    WindSet s{};
    for (int32_t k = 0; k < 4; ++k) {
        // An evicted map reads as calm rather than from a cleared record.
        const JetStreamVectorMap* m = presentOr<JetStreamVectorMap>(bound[k], &js->calmWindMap);
        s.u[k] = m->uPixels;
        s.v[k] = m->vPixels;
        s.width[k] = m->width;
        s.height[k] = m->height;
    }
    s.timeFraction = js->timeFraction[type];
    s.levelFraction = js->levelFraction[type];
    return s;
}

Advection advectionInputs(const _JetStreamGL* js, float step, const SphereView* view) {
    const JetStreamLayerSettings& s = js->settings;
    Advection a{};
    a.wind = windSet(js, js->boundWind, JetStreamDataMapTypeWind);
    // The detail area moves with its own maps only once they are there; until then the global
    // wind carries the particles through it.
    a.useDetail = js->descriptor.loadWindDetailData != 0;
    for (const JetStreamVectorMap* m : js->boundWindDetail)
        a.useDetail = a.useDetail && m && m->loaded && m != &js->calmWindMap;
    if (a.useDetail) a.detail = windSet(js, js->boundWindDetail, JetStreamDataMapTypeWindDetail);
    const int32_t colouring = JetStreamGetParticleColouring(js);
    a.byTemperature = colouring == JetStreamParticleColouringTemperature;
    for (int32_t k = 0; k < 4; ++k) {
        const JetStreamByteMap* m =
            presentOr<JetStreamByteMap>(js->boundParticleTemperature[k], &js->fullMap);
        a.temperature[k] = m->pixels;
        a.temperatureWidth[k] = m->width;
        a.temperatureHeight[k] = m->height;
    }
    // This tests the colouring in effect, not the setting, so the table always agrees with
    // byTemperature and a temperature table is not indexed by speed.
    a.table = colouring == JetStreamParticleColouringTemperature ? js->temperatureTable
              : colouring == JetStreamParticleColouringSpeed     ? js->windTable
                                                                 : js->whiteTable;
    a.step = (s.windSpeedAbsolute ? 0.00052f : 0.004f) * step;
    // The vertex program multiplies positions by scaleY, so dividing by it here keeps the pace on
    // screen the same at every zoom: doubling scaleY halves the step on the map. With absolute
    // speed the step on the map is kept, and streaks cross the screen faster when zoomed in.
    if (!s.windSpeedAbsolute) a.step /= view->scaleY;
    a.globe = view->lerp2Dto3DRendering > 0.5f;
    return a;
}

// The nearest pixel's index along one side of n pixels: the product cut toward zero, kept
// inside 0..n - 1 (a position that is not a number reads the last pixel). The vector path
// takes the same steps lane by lane.
inline int32_t pixelIndex(float position, int32_t n) {
    // With n = 360, position 0.5 gives pixel 180, while 1.0 gives 360 and is pulled back to 359.
    // The form of the comparisons matters: a NaN fails `c < last` and becomes the last pixel, just
    // as _mm_min_ps returns its second operand.
    float c = position * float(n);
    const float last = float(n - 1);
    c = c < last ? c : last;
    c = c > 0.0f ? c : 0.0f;
    return int32_t(c);
}

// The vector path writes its mixes in this same form, a + (b - a) * f, so both paths round alike.
inline float mix(float a, float b, float f) { return a + (b - a) * f; }

// The four maps' values at (x, y), mixed by the two fractions; `plane` picks u or v.
inline float sampleSet(const uint8_t* const plane[4], const int32_t width[4],
                       const int32_t height[4], float x, float y, float timeFraction,
                       float levelFraction) {
    // Each map is read at its nearest pixel and with its own size, so the four may differ in
    // resolution. Only time and level are interpolated: values 100, 120, 140, 160 with fractions
    // 0.5 and 0.25 give 110 and 150, then 120.
    float s[4];
    for (int32_t k = 0; k < 4; ++k)
        s[k] = float(plane[k][pixelIndex(x, width[k]) + pixelIndex(y, height[k]) * width[k]]);
    return mix(mix(s[0], s[1], timeFraction), mix(s[2], s[3], timeFraction), levelFraction);
}

inline uint32_t colourIndex(float value) {
    // Both callers pass values that are not negative. Speeds can pass the top of the table (a
    // diagonal wind near 180 scales to about 361), and those, like a NaN, take entry 255.
    const float c = value < 255.0f ? value : 255.0f;
    return uint32_t(int32_t(c));
}

// The colour moves an eighth of the way toward the table's colour, per byte.
void blendColours(uint32_t colours[4], const uint32_t target[4]) {
    // Each byte becomes c/2 + c/4 + c/8 + t/8 with every term cut to a whole number. The largest
    // sum is 127 + 63 + 31 + 31 = 252, so no addition overflows a byte.
    uint8_t half[16], quarter[16], eighth[16], toward[16], sum[16];
    uint32_t a[4], b[4];
    ShiftBytesRight16(half, colours, 1);
    ShiftBytesRight16(quarter, colours, 2);
    ShiftBytesRight16(eighth, colours, 3);
    ShiftBytesRight16(toward, target, 3);
    std::memcpy(a, half, 16);
    std::memcpy(b, quarter, 16);
    AddBytes16(sum, a, b);
    std::memcpy(a, sum, 16);
    std::memcpy(b, eighth, 16);
    AddBytes16(sum, a, b);
    std::memcpy(a, sum, 16);
    std::memcpy(b, toward, 16);
    AddBytes16(sum, a, b);
    std::memcpy(colours, sum, 16);
}

void writeVertices(JetStreamParticleSystem& ps, int32_t i) {
    // The order x, u, y, v is what the vertex program expects, taking the position from .xz and
    // the velocity from .yw. All three corners carry the same data; what tells them apart is the
    // static buffer.
    float* v = ps.vertices + size_t(i) * kCorners * 4;
    for (int32_t c = 0; c < kCorners; ++c) {
        v[4 * c + 0] = ps.positionX[i];
        v[4 * c + 1] = ps.velocityX[i];
        v[4 * c + 2] = ps.positionY[i];
        v[4 * c + 3] = ps.velocityY[i];
    }
}

#if defined(__SSE2__)

// The lanes of Cos4, step for step.
__m128 cos4Lanes(__m128 in) {
    // Cosine is even, so clearing the sign bit loses nothing and only non-negative angles are
    // handled below.
    const __m128 x = _mm_and_ps(in, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.2732395f)));
    // Rounds the count of eighth turns up to an even number, which leaves a remainder within about
    // an eighth turn of zero, where the polynomials hold. For x = 1 the product 1.27 is cut to 1
    // and becomes 2.
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 fj = _mm_cvtepi32_ps(j);
    // The three constants add up to a quarter of pi. The first has so few bits that its product
    // with a small fj is exact; subtracting in this order keeps low bits that a single rounded
    // constant would lose.
    const __m128 y = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(fj, _mm_set1_ps(0.78515625f))),
                                           _mm_mul_ps(fj, _mm_set1_ps(2.4187565e-4f))),
                                _mm_mul_ps(fj, _mm_set1_ps(3.7748951e-8f)));
    const __m128 z = _mm_mul_ps(y, y);
    // c becomes the cosine of the remainder, 1 - z/2 plus higher terms, and s below its sine. Both
    // are worked out for all lanes, since each lane may need a different one.
    __m128 c = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.4433157e-5f), z), _mm_set1_ps(1.3887316e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.1666646e-2f));
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    c = _mm_add_ps(_mm_sub_ps(c, _mm_mul_ps(_mm_set1_ps(0.5f), z)), _mm_set1_ps(1.0f));
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515296e-4f), z), _mm_set1_ps(8.3321612e-3f));
    s = _mm_sub_ps(_mm_mul_ps(s, z), _mm_set1_ps(1.6666655e-1f));
    s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), y), y);
    // Shifts the octant for a cosine. For x = 1, j is 2 and k is 0, so the lane takes the sine and
    // negates it: the remainder is -0.5708, its sine -0.5403, and the result 0.5403. For j = 0, k
    // is -2, which has both tested bits set: plain cosine, no negation.
    const __m128i k = _mm_sub_epi32(j, _mm_set1_epi32(2));
    const __m128 useSin =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, _mm_set1_epi32(2)), _mm_setzero_si128()));
    __m128 r = _mm_or_ps(_mm_and_ps(useSin, s), _mm_andnot_ps(useSin, c));
    const __m128 negate =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, _mm_set1_epi32(4)), _mm_setzero_si128()));
    return _mm_xor_ps(r, _mm_and_ps(negate, _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000)))));
}

// Every mask lane must be all ones or all zeros, as the SSE comparisons give; SSE2 has no blend
// instruction.
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128i pixelIndices(__m128 x, __m128 y, int32_t width, int32_t height) {
    auto side = [](__m128 p, int32_t n) {
        __m128 c = _mm_mul_ps(p, _mm_set1_ps(float(n)));
        // The limit has to be the second operand: _mm_min_ps returns that one for a NaN, which
        // matches the scalar pixelIndex.
        c = _mm_min_ps(c, _mm_set1_ps(float(n - 1)));
        c = _mm_max_ps(c, _mm_setzero_ps());
        return _mm_cvttps_epi32(c);
    };
    const __m128i ix = side(x, width), iy = side(y, height);
    // iy x width: both below 2^31 and non-negative; 16-bit halves keep SSE2's multiply.
    const __m128i w = _mm_set1_epi32(width);
    // This multiply handles only lanes 0 and 2, so the next one runs on a copy shifted down by one
    // lane for 1 and 3.
    const __m128i lo = _mm_mul_epu32(iy, w);
    const __m128i hi = _mm_mul_epu32(_mm_srli_si128(iy, 4), w);
    // The low halves of the products sit in lanes 0 and 2. The shuffles bring them together and
    // the unpack interleaves them back into the order 0, 1, 2, 3.
    const __m128i rows = _mm_unpacklo_epi32(_mm_shuffle_epi32(lo, _MM_SHUFFLE(0, 0, 2, 0)),
                                            _mm_shuffle_epi32(hi, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_add_epi32(ix, rows);
}

inline __m128 gather(const uint8_t* plane, const int32_t index[4]) {
    // SSE2 cannot load from four separate addresses, so the bytes are fetched one at a time. The
    // indices must already be clamped, as pixelIndices leaves them.
    return _mm_cvtepi32_ps(
        _mm_setr_epi32(plane[index[0]], plane[index[1]], plane[index[2]], plane[index[3]]));
}

// The u and v of a wind set at four positions, mixed by its fractions, minus the calm 128.
void sampleWind4(const WindSet& s, __m128 x, __m128 y, __m128* u, __m128* v) {
    __m128 su[4], sv[4];
    for (int32_t k = 0; k < 4; ++k) {
        // One set of indices serves u and v, because both planes of a map share its width and
        // height.
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        pixelIndices(x, y, s.width[k], s.height[k]));
        su[k] = gather(s.u[k], index);
        sv[k] = gather(s.v[k], index);
    }
    const __m128 tf = _mm_set1_ps(s.timeFraction), lf = _mm_set1_ps(s.levelFraction);
    auto mix4 = [](__m128 a, __m128 b, __m128 f) {
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
    };
    // Wind bytes are stored with 128 as zero, so the result runs from -128 to 127. Taking it off
    // after the mix, as the scalar path does, keeps the two in step.
    const __m128 calm = _mm_set1_ps(128.0f);
    *u = _mm_sub_ps(mix4(mix4(su[0], su[1], tf), mix4(su[2], su[3], tf), lf), calm);
    *v = _mm_sub_ps(mix4(mix4(sv[0], sv[1], tf), mix4(sv[2], sv[3], tf), lf), calm);
}

#endif

}  // namespace

int32_t JetStreamGetParticleColouring(const _JetStreamGL* js) {
    const JetStreamLayerSettings& s = js->settings;
    // Temperature takes precedence over speed when both are set. While it is missing, the speed
    // colours are used even if windSpeed itself is off.
    if (s.windTemperature) {
        // Without the temperature of the particles' height and time the colour would come
        // from the full map's 255, the table's 64 C, which is black: the particles keep the
        // speed's colours, which the wind legend explains, until it arrives.
        bool present = true;
        for (const JetStreamByteMap* m : js->boundParticleTemperature)
            present = present && m && m->loaded && m != &js->fullMap;
        return present ? JetStreamParticleColouringTemperature : JetStreamParticleColouringSpeed;
    }
    return s.windSpeed ? JetStreamParticleColouringSpeed : JetStreamParticleColouringWhite;
}

// ---- set-up -----------------------------------------------------------------------------------

void JetStreamParticlesCreate(_JetStreamGL* js) {
    JetStreamParticleSystem& ps = js->particles;
    ps.program = buildProgram();
    // The generator multiplies its state, so it has to start from something other than 0. The
    // particle arrays are not made here: the first birth at a new target size does that.
    ps.randomState = 1;
}

void JetStreamParticlesDestroy(_JetStreamGL* js) {
    JetStreamParticleSystem& ps = js->particles;
    freeSet(ps);
    if (ps.program.id) glDeleteProgram(ps.program.id);
    // Clearing the id lets a later draw return early instead of using a deleted program.
    ps.program = JetStreamParticleProgram{};
}

int32_t JetStreamParticleColumns(const _JetStreamGL* js, const SphereView* view) {
    // A positive limit in the descriptor is taken as the particle count; otherwise the count comes
    // from the target's area, one particle for a square a tenth of an inch on a side.
    int64_t n = js->descriptor.numWindParticlesMax;
    if (n <= 0) {
        const int64_t perParticle =
            std::max<int64_t>(1, int64_t(float(view->dpi) * float(view->dpi) * 0.01f));
        // For 1920 x 1080 at 96 dpi, a particle gets 92 pixels, so n is 2073600 / 92 = 22539. That
        // makes 22539 / 128 = 176 columns, or 22528 particles. The product is taken in 64 bits so
        // that large targets do not overflow.
        n = int64_t(std::max(view->targetResX, 0)) * int64_t(std::max(view->targetResY, 0)) /
            perParticle;
    }
    const int64_t columns = std::max<int64_t>(1, n / kSlices);
    // A multiple of four lets the advection loops take four particles at a time with nothing left
    // over, and starts each slice on a 16-byte boundary. The cap is itself a multiple of four.
    return int32_t(std::min<int64_t>(AlignUp(size_t(columns), 4), kMaxColumns));
}

void JetStreamParticlesResize(_JetStreamGL* js, int32_t columns) {
    JetStreamParticleSystem& ps = js->particles;
    // The old set goes first and nothing is carried over, so a resize restarts every particle.
    freeSet(ps);
    // Repeats the rounding and limits of JetStreamParticleColumns, since a caller may pass any
    // count: 0 or less becomes 4.
    columns = std::clamp(int32_t(AlignUp(size_t(std::max(columns, 1)), 4)), 4, kMaxColumns);
    const size_t capacity = size_t(kSlices) * size_t(columns);
    ps.positionX = alignedArray<float>(capacity);
    ps.positionY = alignedArray<float>(capacity);
    ps.velocityX = alignedArray<float>(capacity);
    ps.velocityY = alignedArray<float>(capacity);
    ps.particleColours = alignedArray<uint32_t>(capacity);
    ps.vertices = alignedArray<float>(capacity * kCorners * 4);
    ps.vertexColours = alignedArray<uint32_t>(capacity * kCorners);
    ps.visibleIndices = alignedArray<uint16_t>(capacity * kCorners);
    if (!ps.positionX || !ps.positionY || !ps.velocityX || !ps.velocityY || !ps.particleColours ||
        !ps.vertices || !ps.vertexColours || !ps.visibleIndices) {
        freeSet(ps);  // no particles rather than a half-made set
        return;
    }
    ps.particleColumns = columns;
    // Set only once every array exists. Other functions test this one number instead of checking
    // each pointer.
    ps.particleCapacity = int32_t(capacity);
    // Until they are born, particles sit at the map's first pixel with no velocity, and the vertex
    // program gives a streak without speed an alpha of 0.
    std::memset(ps.positionX, 0, capacity * sizeof(float));
    std::memset(ps.positionY, 0, capacity * sizeof(float));
    std::memset(ps.velocityX, 0, capacity * sizeof(float));
    std::memset(ps.velocityY, 0, capacity * sizeof(float));
    std::memset(ps.particleColours, 0xff, capacity * 4);
    std::memset(ps.vertices, 0, capacity * kCorners * 4 * sizeof(float));
    std::memset(ps.vertexColours, 0xff, capacity * kCorners * sizeof(uint32_t));
    ps.birthCursor = 0;
    ps.birthAccumulator = 0.0f;
    // Has to follow the assignment of particleColumns, which it reads.
    buildBatchGeometry(ps);
    // Only the names are made here; drawParticles gives these buffers their storage each frame.
    glGenBuffers(1, &ps.vertexBuffer);
    glGenBuffers(1, &ps.colourBuffer);
    glGenBuffers(1, &ps.visibleIndexBuffer);
}

void JetStreamParticlesSeed(_JetStreamGL* js, uint32_t seed) {
    // The generator's states are 1 .. 2^31 - 2.
    seed %= 2147483647u;
    // A state of 0 would stay 0 for good, so seeds that reduce to 0, such as 2147483647, start
    // from 1. Equal seeds give equal sequences.
    js->particles.randomState = seed ? seed : 1;
}

float JetStreamParticlesRandom(_JetStreamGL* js) {
    uint32_t& s = js->particles.randomState;
    // Brings back a state that was set directly to a value outside the generator's range.
    if (s == 0 || s >= 2147483647u) s = 1;
    // The product can need about 47 bits, hence the 64-bit step before the remainder. From state 1
    // the next state is 48271, which returns 377 / 16777216.
    s = uint32_t(uint64_t(s) * 48271u % 2147483647u);
    // The top 24 of the 31 bits: exact in a float and always below 1.
    return float(s >> 7) * (1.0f / 16777216.0f);
}

// ---- birth ------------------------------------------------------------------------------------

void JetStreamParticlesBirth(_JetStreamGL* js, float frameSeconds, const SphereView* view) {
    JetStreamParticleSystem& ps = js->particles;
    // The last size is only compared here, not updated; whoever owns it must store the new one, or
    // every call would rebuild the set.
    if (view->targetResX != js->lastTargetWidth || view->targetResY != js->lastTargetHeight)
        JetStreamParticlesResize(js, JetStreamParticleColumns(js, view));
    // Tested after the resize, because a failed allocation leaves a capacity of 0.
    if (!js->particlesActive || ps.particleCapacity == 0) return;
    const uint64_t start = GetTimeTicks();

    // 60 slices a second: a particle lives 128 / 60 seconds.
    float owed = ps.birthAccumulator + std::fabs(frameSeconds) * 60.0f;
    // A frame time that is infinite or not a number is dropped; kept in the accumulator, it would
    // spoil every later frame.
    if (!std::isfinite(owed)) owed = 0.0f;
    const float whole = std::floor(owed);
    // The fraction is carried over so that short frames add up. At 144 frames a second each one
    // owes 0.417 slices: two frames give none, the third reaches 1.25, bears one slice and keeps
    // 0.25.
    ps.birthAccumulator = owed - whole;
    // More than a full round of slices changes nothing more.
    const int32_t n = int32_t(std::min(whole, float(kSlices)));
    if (n == 0) return;

    // The visible part of the map and a margin of 7 % around it.
    const float W = 1.0f / view->scaleX, H = view->sphereAspectRatio / view->scaleY;
    // Turns the left screen edge back into map coordinates. With scaleX = 1 and offsetX = -1 the
    // range is -0.07 to 1.07, and the parts outside 0 to 1 are wrapped at birth.
    float x0 = W * (-(view->offsetX + 1.0f) / 2.0f) - 0.07f * W, xRange = 1.14f * W;
    const float y0 = H * (-(view->offsetY + 1.0f) / 2.0f) - 0.07f * H;
    float yRange = 1.14f * H, yStart = y0;
    // Latitude does not wrap, so the range is cut at both poles, the upper end first while y0 is
    // still the start. For y0 = -0.07 and a range of 1.14 it becomes 1.07 here, then 1.0 starting
    // at 0 below.
    if (y0 + yRange > 1.0f) yRange = 1.0f - y0;
    if (y0 < 0.0f) {
        yRange += y0;
        yStart = 0.0f;
    }
    const int32_t columns = ps.particleColumns;
    const bool wind = js->settings.wind != 0;
    if (!wind) {
        // Reborn slices are parked on the calm first pixel until the last streak is gone.
        x0 = xRange = yStart = yRange = 0.0f;
        // Falls by the slices reborn in this call, so it reaches 0 only after a full round, when
        // no particle from before the switch is left.
        js->aliveParticleCount = std::max(js->aliveParticleCount - columns * n, 0);
    } else {
        js->aliveParticleCount = ps.particleCapacity;
    }
    // Once the map has begun to bend into a globe, the flat rectangle above no longer describes
    // what is visible, so positions are picked on the screen and projected back.
    const bool globe = wind && view->lerp2Dto3DRendering > 0.05f;
    const int32_t first = columns * ps.birthCursor;
    // The run stops at the last slice rather than wrapping: with the cursor at 126 and n = 5,
    // slices 126 and 127 are reborn and the cursor returns to 0.
    const int32_t end = std::min(columns * (ps.birthCursor + n), ps.particleCapacity);
    for (int32_t i = first; i < end; ++i) {
        // Both numbers are drawn for every particle, used or not, so the random sequence advances
        // by the same amount whatever the projection answers.
        const float r1 = JetStreamParticlesRandom(js), r2 = JetStreamParticlesRandom(js);
        if (globe) {
            float lon, lat;
            // A screen point beside the globe has no longitude and latitude. That particle keeps
            // its old position but still starts a new life there.
            if (SphereViewScreenToGeo(view, float(view->targetResX) * (1.14f * r1 - 0.07f),
                                      float(view->targetResY) * (1.14f * r2 - 0.07f), &lon, &lat)) {
                // Longitude -pi to pi maps to 0 to 1, so the zero meridian lies at 0.5; latitude
                // is mapped the same way over its half turn.
                ps.positionX[i] = lon / (2.0f * kEnginePi) + 0.5f;
                ps.positionY[i] = lat / kEnginePi + 0.5f;
            }
        } else {
            float x = x0 + xRange * r1;
            if (x < 0.0f) x += 1.0f;
            if (x > 1.0f) x -= 1.0f;
            ps.positionX[i] = x;
            ps.positionY[i] = yStart + yRange * r2;
        }
        // Without the marker, the particle would drift off with the smoothed velocity of its
        // previous place.
        ps.velocityX[i] = kNewborn;
        ps.velocityY[i] = kNewborn;
    }
    ps.birthCursor += n;
    if (ps.birthCursor > kSlices - 1) ps.birthCursor = 0;
    const double seconds = TicksToSeconds(int64_t(GetTimeTicks() - start));
    // A running average that gives the latest call a weight of one tenth.
    js->respawnTime = 0.1 * seconds + 0.9 * js->respawnTime;
}

// ---- advection --------------------------------------------------------------------------------

void JetStreamParticlesAdvectScalar(_JetStreamGL* js, float step, const SphereView* view) {
    JetStreamParticleSystem& ps = js->particles;
    // Both paths take their inputs from the same function, so they can differ only in the
    // arithmetic of the loop.
    const Advection a = advectionInputs(js, step, view);
    for (int32_t base = 0; base < ps.particleCapacity; base += 4) {
        std::array<float, 4> angle;
        for (int32_t l = 0; l < 4; ++l) angle[l] = (ps.positionY[base + l] - 0.5f) * kEnginePi;
        // The cosine belongs to the latitude before the move; the vector path also takes it before
        // updating y.
        const std::array<float, 4> cosine = Cos4(angle);
        uint32_t target[4];
        for (int32_t l = 0; l < 4; ++l) {
            const int32_t i = base + l;
            float x = ps.positionX[i], y = ps.positionY[i];
            float du, dv;
            const bool inDetail = a.useDetail && JetStreamDetailPosition(js, x, y, &du, &dv);
            // A particle uses one wind set or the other as a whole; the two are not blended at the
            // border of the detail area.
            const WindSet& s = inDetail ? a.detail : a.wind;
            const float sx = inDetail ? du : x, sy = inDetail ? dv : y;
            const float nu =
                sampleSet(s.u, s.width, s.height, sx, sy, s.timeFraction, s.levelFraction) - 128.0f;
            const float nv =
                sampleSet(s.v, s.width, s.height, sx, sy, s.timeFraction, s.levelFraction) - 128.0f;
            float u = nu, v = nv;
            // A particle with history moves a tenth of the way toward the local wind each frame:
            // at 100 over calm air it goes to 90, then 81. A newborn takes the wind directly,
            // since mixing with the marker would hurl it across the map.
            if (ps.velocityX[i] > kNewborn) {
                u = 0.9f * ps.velocityX[i] + 0.1f * nu;
                v = 0.9f * ps.velocityY[i] + 0.1f * nv;
            }
            // The poles stretch no further than the particle program does.
            const float c = cosine[l] > 0.01f ? cosine[l] : 0.01f;
            const float k = 1.0f / c;
            float f = 1.0f;
            // On the flat map the east component is stretched to give the right heading, and f
            // then restores the original length. At 60 degrees latitude k is 2, so u = 10, v = 0
            // becomes 20 with f close to 0.5, a step of 10 again. The small constant avoids 0 / 0
            // in calm air.
            if (!a.globe) {
                const float uk = u * k;
                f = std::sqrt(u * u + v * v + 0.0001f) / std::sqrt(uk * uk + v * v + 0.0001f);
            }
            x += u * k * f * a.step;
            y += v * f * a.step;
            // Only longitude wraps. A latitude that drifts past 0 or 1 is left as it is, and
            // sampling then reads the edge row through pixelIndex.
            if (x > 1.0f) x -= 1.0f;
            if (x < 0.0f) x += 1.0f;
            ps.positionX[i] = x;
            ps.positionY[i] = y;
            ps.velocityX[i] = u;
            ps.velocityY[i] = v;
            // Has to come after the stores above, since it reads the position and velocity back
            // from the arrays.
            writeVertices(ps, i);
            // Temperature is read at the new position and mixed with the global wind's fractions,
            // even inside the detail area. Speed is scaled so that 127 reaches the table's last
            // entry.
            const float value =
                a.byTemperature ? sampleSet(a.temperature, a.temperatureWidth, a.temperatureHeight,
                                            x, y, a.wind.timeFraction, a.wind.levelFraction)
                                : std::sqrt(u * u + v * v) * 255.0f / 127.0f;
            target[l] = a.table[colourIndex(value)];
        }
        // Done once the four targets are known, because the blend works on 16 bytes, four colours,
        // at a time.
        blendColours(ps.particleColours + base, target);
        for (int32_t l = 0; l < 4; ++l)
            for (int32_t c = 0; c < kCorners; ++c)
                ps.vertexColours[size_t(base + l) * kCorners + size_t(c)] =
                    ps.particleColours[base + l];
    }
}

// Takes the scalar path's steps on four particles at once, with masks in place of branches. A
// change to one path has to be made in the other, or the motion will depend on the machine. Built
// without SSE2, it simply calls the scalar version.
void JetStreamParticlesAdvectVector(_JetStreamGL* js, float step, const SphereView* view) {
#if defined(__SSE2__)
    JetStreamParticleSystem& ps = js->particles;
    const Advection a = advectionInputs(js, step, view);
    const __m128 newborn = _mm_set1_ps(kNewborn);
    const __m128 keep = _mm_set1_ps(0.9f), take = _mm_set1_ps(0.1f);
    const __m128 pi = _mm_set1_ps(kEnginePi), half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), tiny = _mm_set1_ps(0.0001f);
    const __m128 stepV = _mm_set1_ps(a.step);
    const __m128 west = _mm_set1_ps(js->detailWest), south = _mm_set1_ps(js->detailSouth);
    const __m128 detailWidth = _mm_set1_ps(js->detailEast - js->detailWest);
    const __m128 detailHeight = _mm_set1_ps(js->detailNorth - js->detailSouth);
    // SSE2 has no shift for bytes. The 16-bit shifts below push bits of each upper byte into its
    // neighbour, and these masks clear them.
    const __m128i low7 = _mm_set1_epi8(0x7f), low6 = _mm_set1_epi8(0x3f),
                  low5 = _mm_set1_epi8(0x1f);
    for (int32_t base = 0; base < ps.particleCapacity; base += 4) {
        __m128 x = _mm_load_ps(ps.positionX + base), y = _mm_load_ps(ps.positionY + base);
        __m128 nu, nv;
        // All four lanes read the global wind first; lanes inside the detail area are overwritten
        // afterwards.
        sampleWind4(a.wind, x, y, &nu, &nv);
        if (a.useDetail) {
            // Goes from map position to degrees, then to a fraction of the detail area: x = 0.75
            // is 90 degrees east, and du is how far that lies between the west and east edges.
            const __m128 du = _mm_div_ps(
                _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(360.0f), x), _mm_set1_ps(180.0f)),
                           west),
                detailWidth);
            const __m128 dv = _mm_div_ps(
                _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(180.0f), y), _mm_set1_ps(90.0f)),
                           south),
                detailHeight);
            // The edges count as inside, and a position that is not a number fails the comparisons
            // and stays with the global wind.
            const __m128 inside =
                _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(du, zero), _mm_cmple_ps(du, one)),
                           _mm_and_ps(_mm_cmpge_ps(dv, zero), _mm_cmple_ps(dv, one)));
            // Skips the second sampling when none of the four is inside, which saves eight maps'
            // worth of gathers.
            if (_mm_movemask_ps(inside)) {
                __m128 eu, ev;
                // Lanes outside are sampled too. pixelIndices clamps them to valid pixels, and the
                // selects below throw their values away.
                sampleWind4(a.detail, du, dv, &eu, &ev);
                nu = select(inside, eu, nu);
                nv = select(inside, ev, nv);
            }
        }
        const __m128 oldU = _mm_load_ps(ps.velocityX + base);
        const __m128 oldV = _mm_load_ps(ps.velocityY + base);
        // The east component alone decides, as birth sets the marker in both.
        const __m128 grown = _mm_cmpgt_ps(oldU, newborn);
        const __m128 u =
            select(grown, _mm_add_ps(_mm_mul_ps(keep, oldU), _mm_mul_ps(take, nu)), nu);
        const __m128 v =
            select(grown, _mm_add_ps(_mm_mul_ps(keep, oldV), _mm_mul_ps(take, nv)), nv);
        const __m128 c =
            _mm_max_ps(cos4Lanes(_mm_mul_ps(_mm_sub_ps(y, half), pi)), _mm_set1_ps(0.01f));
        const __m128 k = _mm_div_ps(one, c);
        const __m128 uk = _mm_mul_ps(u, k);
        __m128 f = one;
        if (!a.globe) {
            const __m128 vv = _mm_mul_ps(v, v);
            f = _mm_div_ps(_mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(u, u), vv), tiny)),
                           _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(uk, uk), vv), tiny)));
        }
        x = _mm_add_ps(x, _mm_mul_ps(_mm_mul_ps(uk, f), stepV));
        y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(v, f), stepV));
        // The upper test runs before the lower one, in the scalar path's order.
        x = select(_mm_cmpgt_ps(x, one), _mm_sub_ps(x, one), x);
        x = select(_mm_cmplt_ps(x, zero), _mm_add_ps(x, one), x);
        _mm_store_ps(ps.positionX + base, x);
        _mm_store_ps(ps.positionY + base, y);
        _mm_store_ps(ps.velocityX + base, u);
        _mm_store_ps(ps.velocityY + base, v);

        // Three vertices of (x, u, y, v) per particle.
        const __m128 xuLow = _mm_unpacklo_ps(x, u), yvLow = _mm_unpacklo_ps(y, v);
        const __m128 xuHigh = _mm_unpackhi_ps(x, u), yvHigh = _mm_unpackhi_ps(y, v);
        // The unpacks give x0 u0 x1 u1 and y0 v0 y1 v1. Joining the low halves makes particle 0's
        // vertex and the high halves particle 1's; the second pair does the same for 2 and 3. Note
        // that _mm_movehl_ps puts its second argument first.
        const __m128 vertex[4] = {_mm_movelh_ps(xuLow, yvLow), _mm_movehl_ps(yvLow, xuLow),
                                  _mm_movelh_ps(xuHigh, yvHigh), _mm_movehl_ps(yvHigh, xuHigh)};
        float* out = ps.vertices + size_t(base) * kCorners * 4;
        for (int32_t l = 0; l < 4; ++l)
            for (int32_t corner = 0; corner < kCorners; ++corner)
                _mm_store_ps(out + 4 * (kCorners * l + corner), vertex[l]);

        __m128 value;
        if (a.byTemperature) {
            __m128 t[4];
            for (int32_t m = 0; m < 4; ++m) {
                alignas(16) int32_t index[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(index),
                                pixelIndices(x, y, a.temperatureWidth[m], a.temperatureHeight[m]));
                t[m] = gather(a.temperature[m], index);
            }
            const __m128 tf = _mm_set1_ps(a.wind.timeFraction);
            const __m128 lf = _mm_set1_ps(a.wind.levelFraction);
            const __m128 t0 = _mm_add_ps(t[0], _mm_mul_ps(_mm_sub_ps(t[1], t[0]), tf));
            const __m128 t1 = _mm_add_ps(t[2], _mm_mul_ps(_mm_sub_ps(t[3], t[2]), tf));
            value = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), lf));
        } else {
            const __m128 speed = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v)));
            value = _mm_div_ps(_mm_mul_ps(speed, _mm_set1_ps(255.0f)), _mm_set1_ps(127.0f));
        }
        alignas(16) int32_t index[4];
        // The cap and the cut toward zero are those of colourIndex, so both paths choose the same
        // table entry.
        _mm_store_si128(reinterpret_cast<__m128i*>(index),
                        _mm_cvttps_epi32(_mm_min_ps(value, _mm_set1_ps(255.0f))));
        const __m128i target =
            _mm_setr_epi32(int32_t(a.table[index[0]]), int32_t(a.table[index[1]]),
                           int32_t(a.table[index[2]]), int32_t(a.table[index[3]]));
        __m128i colour =
            _mm_load_si128(reinterpret_cast<const __m128i*>(ps.particleColours + base));
        // The per-byte sum of blendColours. Because every term is cut, a colour settles a little
        // below its target: with both at 255 it goes 252, 251, 249, 248 and stays at 248.
        colour = _mm_add_epi8(_mm_add_epi8(_mm_and_si128(_mm_srli_epi16(colour, 1), low7),
                                           _mm_and_si128(_mm_srli_epi16(colour, 2), low6)),
                              _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(colour, 3), low5),
                                           _mm_and_si128(_mm_srli_epi16(target, 3), low5)));
        _mm_store_si128(reinterpret_cast<__m128i*>(ps.particleColours + base), colour);
        // Three copies of each of the four colours: c0 c0 c0 c1, c1 c1 c2 c2, c2 c3 c3 c3.
        static_assert(kCorners == 3);
        // The array is 16-byte aligned and four particles take 4 * 3 * 4 = 48 bytes, so each group
        // starts aligned and fills exactly three registers.
        auto* copies = reinterpret_cast<__m128i*>(ps.vertexColours + size_t(base) * kCorners);
        _mm_store_si128(copies + 0, _mm_shuffle_epi32(colour, _MM_SHUFFLE(1, 0, 0, 0)));
        _mm_store_si128(copies + 1, _mm_shuffle_epi32(colour, _MM_SHUFFLE(2, 2, 1, 1)));
        _mm_store_si128(copies + 2, _mm_shuffle_epi32(colour, _MM_SHUFFLE(3, 3, 3, 2)));
    }
#else
    JetStreamParticlesAdvectScalar(js, step, view);
#endif
}

void JetStreamParticlesAdvect(_JetStreamGL* js, float step, const SphereView* view) {
    const uint64_t start = GetTimeTicks();
    // Whatever the processor, this answer only chooses between the two functions; the vector one
    // decides at build time whether it has SSE2 code to run.
    if (IsNEONAvailable())
        JetStreamParticlesAdvectVector(js, step, view);
    else
        JetStreamParticlesAdvectScalar(js, step, view);
    const double seconds = TicksToSeconds(int64_t(GetTimeTicks() - start));
    js->advectionTime = 0.1 * seconds + 0.9 * js->advectionTime;
}

// ---- drawing ----------------------------------------------------------------------------------

bool JetStreamParticlesCull(_JetStreamGL* js, const SphereView* view) {
    JetStreamParticleSystem& ps = js->particles;
    // False tells drawParticles to use the static indices and draw everything. The test is valid
    // only on the finished globe, as on a partly flat map the far side may still be in view.
    if (view->lerp2Dto3DRendering < 0.9999f || !ps.visibleIndices || ps.drawFarSide) return false;
    // The eye stands 1 / z radii from the centre, z the depth scale (raised with the height
    // as the vertex program raises it): a point of the globe faces it while its turned normal
    // has z below -z. A streak reaches about 0.05 / scale radians from its particle; twice
    // that, and more, is the margin.
    const float z = view->scaleZ3D + 0.03f * js->relativeHeight;
    // The margin shrinks as the view closes in: scaleY = 2 adds 0.1 + 0.02, scaleY = 4 only 0.05 +
    // 0.02. The inner floor keeps a tiny scale from making it grow without bound.
    const float limit = -z + 0.1f / std::max(view->scaleY * 0.5f, 0.1f) + 0.02f;
    // Stored column by column, as the upload without transposing shows, so elements 2, 5 and 8 are
    // the row that yields the turned normal's z.
    const float* m = view->worldMatrix;
    const int32_t batch = kBatchSlices * ps.particleColumns;
    int32_t n = 0;
    for (int32_t b = 0; b < kSlices / kBatchSlices; ++b) {
        const int32_t first = b * batch;
        // Counts within the batch, because the indices must start from 0 for each batch's own
        // vertex offset.
        int32_t q = 0;
#if defined(__SSE2__)
        const __m128 twoPi = _mm_set1_ps(2.0f * kEnginePi), pi = _mm_set1_ps(kEnginePi);
        const __m128 halfPi = _mm_set1_ps(0.5f * kEnginePi);
        for (; q + 4 <= batch; q += 4) {
            const __m128 lon =
                _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(ps.positionX + first + q), twoPi), pi);
            const __m128 lat =
                _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(ps.positionY + first + q), pi), halfPi);
            // Sines come from the same routine, as sin(a) = cos(a - pi/2).
            const __m128 cosLat = cos4Lanes(lat), sinLat = cos4Lanes(_mm_sub_ps(lat, halfPi));
            const __m128 cosLon = cos4Lanes(lon), sinLon = cos4Lanes(_mm_sub_ps(lon, halfPi));
            const __m128 nz =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[2]), _mm_mul_ps(cosLat, cosLon)),
                                      _mm_mul_ps(_mm_set1_ps(m[5]), sinLat)),
                           _mm_mul_ps(_mm_set1_ps(m[8]), _mm_mul_ps(cosLat, sinLon)));
            const int near = _mm_movemask_ps(_mm_cmplt_ps(nz, _mm_set1_ps(limit)));
            for (int32_t lane = 0; lane < 4; ++lane)
                if (near & (1 << lane)) n = addTriangle(ps.visibleIndices, n, q + lane);
        }
#endif
        // Handles whole batches when there is no SSE2, and whatever a group of four would leave
        // over.
        for (; q < batch; ++q) {
            const float lon = ps.positionX[first + q] * 2.0f * kEnginePi - kEnginePi;
            const float lat = ps.positionY[first + q] * kEnginePi - 0.5f * kEnginePi;
            const float c = std::cos(lat);
            const float nz =
                m[2] * c * std::cos(lon) + m[5] * std::sin(lat) + m[8] * c * std::sin(lon);
            if (nz < limit) n = addTriangle(ps.visibleIndices, n, q);
        }
        // A running total, not a count: batch b owns the indices from visibleEnd[b - 1] up to
        // here, and an empty batch repeats the previous value.
        ps.visibleEnd[b] = n;
    }
    return true;
}

namespace {

void drawParticles(_JetStreamGL* js, const SphereView* view, float size) {
    JetStreamParticleSystem& ps = js->particles;
    const JetStreamParticleProgram& p = ps.program;
    const size_t capacity = size_t(ps.particleCapacity);
    glBindBuffer(GL_ARRAY_BUFFER, ps.vertexBuffer);
    // Allocating the storage anew each frame lets the driver keep last frame's copy for drawing
    // still under way instead of waiting for it. The whole set is sent even when only some
    // particles are visible.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity * kCorners * 4 * sizeof(float)), ps.vertices,
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, ps.colourBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity * kCorners * sizeof(uint32_t)),
                 ps.vertexColours, GL_STREAM_DRAW);

    glUseProgram(p.id);
    // The horizontal factor from map position to screen. It appears both here and, inverted, in
    // the uniform below, and the two must agree.
    const float wide = view->scaleX * view->sphereAspectRatio;
    // Undoes scaleOffset, going from a screen position back to radians: longitude is position * 2
    // pi - pi and latitude position * pi - pi / 2.
    glUniform4f(p.scaleOffsetGeoCoords, 2.0f * kEnginePi / wide, kEnginePi / view->scaleY,
                -kEnginePi - view->offsetX * 2.0f * kEnginePi / wide,
                -kEnginePi / 2.0f - view->offsetY * kEnginePi / view->scaleY);
    // The raised depth has to equal the z in JetStreamParticlesCull, or streaks near the rim would
    // be dropped while still in view.
    glUniform4f(p.lerp2DTo3DWidthHeightZ, view->lerp2Dto3DRendering, view->scaleX3D, view->scaleY3D,
                view->scaleZ3D + 0.03f * js->relativeHeight);
    glUniform4f(p.scaleOffsetZ, view->perspectiveScaleZ, view->perspectiveOffsetZ, 0, 0);
    glUniformMatrix3fv(p.worldMatrix, 1, GL_FALSE, view->worldMatrix);
    glUniform4f(p.scaleOffset, wide, view->scaleY, view->offsetX, view->offsetY);
    // The larger screen side sets the size: at aspect ratio 2 the factors are 0.01 * size across
    // and half that up, at 0.5 they are half across and the full value up.
    const float s = 0.01f * size / std::max(1.0f, view->aspectRatio);
    glUniform4f(p.particleScale, s * view->aspectRatio, s, 1.0f, 6.0f);

    glEnable(GL_CULL_FACE);
    // Drops triangles that turn the front way, so which ones remain depends on the corner order in
    // buildBatchGeometry. The end of the function sets back-face mode again and switches culling
    // off.
    glCullFace(GL_FRONT);
    glBindBuffer(GL_ARRAY_BUFFER, ps.staticBuffer);
    glEnableVertexAttribArray(0);
    // Set once for all batches, since they share the same corners and slice positions.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    const bool culled = JetStreamParticlesCull(js, view);
    if (culled) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ps.visibleIndexBuffer);
        // visibleEnd[3] is the last running total, so this uploads exactly the indices the cull
        // wrote, two bytes each.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ps.visibleEnd[3]) * 2, ps.visibleIndices,
                     GL_STREAM_DRAW);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ps.indexBuffer);
    }
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const size_t batch = size_t(kBatchSlices) * size_t(ps.particleColumns);
    for (int32_t b = 0; b < kSlices / kBatchSlices; ++b) {
        // Static indices are the same for each batch and start at 0; culled ones lie one batch
        // after another in a single list.
        const int32_t start = culled && b > 0 ? ps.visibleEnd[b - 1] : 0;
        const int32_t count = culled ? ps.visibleEnd[b] - start : int32_t(batch * kCorners);
        // A batch wholly on the far side has nothing to draw.
        if (count == 0) continue;
        const size_t first = batch * size_t(b);
        glBindBuffer(GL_ARRAY_BUFFER, ps.vertexBuffer);
        // 16-bit indices cannot reach the whole set, so the attribute pointers move to the batch's
        // first vertex and the indices start again at 0.
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 16,
                              reinterpret_cast<void*>(first * kCorners * 16));
        glBindBuffer(GL_ARRAY_BUFFER, ps.colourBuffer);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4,
                              reinterpret_cast<void*>(first * kCorners * 4));
        // The cursor as seen from this batch, with copies one round before and after so the fade
        // works across the wrap. With the cursor at 64, batch 1 gets c = 0.25; its slice 8 lies at
        // 0.0625, a distance of 0.1875, and is drawn at 3 * 0.1875 = 0.56 strength. A third of a
        // round away it is at full strength.
        const float c = float(ps.birthCursor - kBatchSlices * b) / float(kSlices);
        glUniform4f(p.birthOffsetScale, c - 1.0f, c, c + 1.0f, 3.0f);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT,
                       reinterpret_cast<void*>(size_t(start) * 2));
    }
    glDisableVertexAttribArray(2);
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
}

}  // namespace

int32_t JetStreamParticlesTarget(const _JetStreamGL* js, const SphereView* view) {
    // More than 1024 x 1024 pixels on a dense screen. Such a view takes JetStreamH0 even when
    // shadows are on.
    const bool large =
        view->dpi >= 200 && int64_t(view->targetResX) * int64_t(view->targetResY) > 1048576;
    const bool shadows = js->descriptor.enableParticleShadows != 0;
    const int32_t target = large ? JetStreamH0 : shadows ? JetStreamT1 : -1;
    // -1 means drawing straight into the current frame, which is also the fallback when the chosen
    // target has no framebuffer.
    return target >= 0 && js->targets[target].framebuffer ? target : -1;
}

void JetStreamParticlesDraw(_JetStreamGL* js, const SphereView* view, float size, bool composite) {
    JetStreamParticleSystem& ps = js->particles;
    // Covers a failed program, a failed allocation and failed batch geometry, each of which leaves
    // one of these at 0.
    if (!ps.program.id || ps.particleCapacity == 0 || !ps.staticBuffer || !ps.indexBuffer) return;
    const bool shadows = js->descriptor.enableParticleShadows != 0;
    const int32_t target = JetStreamParticlesTarget(js, view);
    glEnable(GL_BLEND);
    // The fragment program already multiplies its colour by alpha, so the source factor is one.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (target < 0) {
        // `size` and `composite` matter differently here: drawing directly uses the given size,
        // and with nothing offscreen there is nothing to lay over.
        drawParticles(js, view, size);
        glDisable(GL_BLEND);
        return;
    }
    // Offscreen, then laid over the frame (with a drop shadow first when asked).
    GLFramebufferState screen;
    // Has to be saved before the target is bound, so that the frame can be restored after the
    // offscreen pass.
    SaveFramebufferState(&screen);
    JetStreamBindTarget(js, target, view);
    // Transparent black is the empty value for premultiplied colour; any other would show over the
    // whole frame in the final pass.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    drawParticles(js, view, view->screenSize >= 7.0f ? 1.0f : 2.0f);
    JetStreamRestoreTarget(&screen, view);
    // The streaks stay in the target's texture for the caller, which can find it through
    // JetStreamParticlesTarget.
    if (!composite) {
        glDisable(GL_BLEND);
        return;
    }
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const GLuint texture = js->targets[target].texture;
    const float whole[4] = {1, 1, 0, 0};
    if (shadows) {
        // The streaks over their black shadow, offset right and down (in texture units), in
        // one pass: premultiplied colour over premultiplied black adds up exactly.
        const float offset[4] = {JetStreamParticleShadowX(view), JetStreamParticleShadowY, 0, 0};
        JetStreamDrawPass(js, JetStreamPassShadowed, texture, GL_LINEAR, 0, 0, whole, offset);
    } else {
        const float white[4] = {1, 1, 1, 1};
        JetStreamDrawPass(js, JetStreamPassCopy, texture, GL_LINEAR, 0, 0, whole, white);
    }
    glDisable(GL_BLEND);
}

// One frame for the particles: advect, then draw, as the draw uploads what the advection wrote.
// Returns false, having drawn nothing, when the particles are inactive or have no storage. Birth
// is a separate call.
bool JetStreamParticlesUpdate(_JetStreamGL* js, float heightPosition, float timePosition,
                              float frameSeconds, const SphereView* view, bool composite) {
    JetStreamParticleSystem& ps = js->particles;
    if (!js->particlesActive || ps.particleCapacity == 0) return false;
    const JetStreamLayerSettings& s = js->settings;
    // With forecast-time motion the particles move by the change of the time position, or at
    // a steady pace while it stands still.
    float d = std::clamp(timePosition - ps.lastTimePosition, -1.0f, 1.0f);
    // Written as a negation so that a NaN also falls back to the steady pace. A jump of 5 in the
    // time position counts as 1, and a backward change keeps its sign, carrying the particles
    // against the wind.
    if (!(std::fabs(d) >= 0.001f)) d = s.windSpeedAbsoluteScale * frameSeconds;
    // Recorded even when absolute speed is off, so switching it on later does not see one large
    // old difference.
    ps.lastTimePosition = timePosition;
    JetStreamParticlesAdvect(js, s.windSpeedAbsolute ? d : frameSeconds, view);
    JetStreamParticlesDraw(js, view, 2.0f, composite);
    return true;
}
