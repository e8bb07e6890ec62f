// GL programs and static meshes of the weather layers' data passes: the 2-D passes over a
// full-screen triangle (copy, masked, darken, colour lookup, isolines, cloud combine, box
// filter) and the globe data programs that draw a field onto the visible tiles. GLSL ES 1.00.
#include <cstdint>
#include <initializer_list>

#include "engine/JetStreamInternal.h"

namespace {

// ---- 2-D passes -------------------------------------------------------------------------------

const char* kPassVertex = R"(
attribute vec3 g_Position;
attribute vec2 g_TexCoord0;
uniform vec4 scaleOffset;
varying vec2 v_texCoord;
void main() {
    gl_Position = vec4(g_Position.xy * scaleOffset.xy + scaleOffset.zw, g_Position.z, 1.0);
    v_texCoord = g_TexCoord0;
}
)";

const char* kPassFragmentHead = R"(
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform sampler2D texture2;
uniform sampler2D texture3;
uniform vec4 colorScale;
varying vec2 v_texCoord;
)";

const char* kCopyMain = R"(
void main() { gl_FragColor = texture2D(texture0, v_texCoord) * colorScale; }
)";

// The field's colour, shown only where the world map's alpha allows it.
const char* kMaskedMain = R"(
void main() {
    vec4 c = texture2D(texture0, v_texCoord);
    float mask = texture2D(texture1, v_texCoord).a;
    gl_FragColor = vec4(c.rgb * colorScale.rgb, c.a * colorScale.a * mask);
}
)";

// Premultiplied colour over a strongly attenuated background (blend one, source alpha).
const char* kDarkenMain = R"(
void main() {
    vec4 c = texture2D(texture0, v_texCoord) * colorScale;
    float k = 1.0 - c.a;
    k *= k;
    gl_FragColor = vec4(c.rgb * c.a, k * k);
}
)";

const char* kLookupMain = R"(
void main() {
    vec4 data = texture2D(texture0, v_texCoord);
    vec4 c = texture2D(texture1, data.xy);
    gl_FragColor = vec4(c.rgb * colorScale.rgb, c.a * colorScale.a * data.a);
}
)";

// A line about two pixels wide where the line distance crosses one half on the rising side of
// the fraction.
const char* kSmoothLineDerivatives = R"(
float LineWidth(float d) { return 2.0 * length(vec2(dFdx(d), dFdy(d))); }
)";
const char* kSmoothLineFixed = R"(
float LineWidth(float d) { return 0.1; }
)";
// An isoline's coverage at fraction d of the band; none where the gap mark f is set.
const char* kSmoothLine = R"(
float SmoothLine(float d, float f) {
    float w = max(LineWidth(d), 0.0001);
    float t = clamp(1.0 - abs(0.5 - d) / w, 0.0, 1.0);
    if (f >= 0.5) t = 0.0;
    return t * t * (3.0 - 2.0 * t);
}
)";
const char* kIsolineMain = R"(
void main() {
    vec4 data = texture2D(texture0, v_texCoord);
    vec4 c = texture2D(texture1, vec2(data.y, 0.0));
    float line = SmoothLine(data.x, data.z);
    gl_FragColor = vec4(c.rgb * colorScale.rgb, c.a * colorScale.a * data.a * line);
}
)";

// The same isolines as a layer of their own, premultiplied (colour times coverage, coverage),
// kept while they stand still.
const char* kIsolineLayerMain = R"(
void main() {
    vec4 data = texture2D(texture0, v_texCoord);
    vec4 c = texture2D(texture1, vec2(data.y, 0.0));
    float i = c.a * colorScale.a * data.a * SmoothLine(data.x, data.z);
    gl_FragColor = vec4(c.rgb * i, i);
}
)";

// Three cloud levels in red, green and blue and thunderstorm flashes in alpha: the four cloud
// sets weighted and summed (at the sets' resolution; the sum stays within 0..1, as the
// weights of a layer add up to at most 1) ...
const char* kCloudSumMain = R"(
uniform vec4 layerScale0;
uniform vec4 layerScale1;
uniform vec4 layerScale2;
uniform vec4 layerScale3;
void main() {
    gl_FragColor = texture2D(texture0, v_texCoord) * layerScale0
                 + texture2D(texture1, v_texCoord) * layerScale1
                 + texture2D(texture2, v_texCoord) * layerScale2
                 + texture2D(texture3, v_texCoord) * layerScale3;
}
)";

// ... and the sum, weighted per layer by the pass, combined into white cloud.
const char* kCloudCombineMain = R"(
uniform vec4 layerScale0;
void main() {
    vec4 s = texture2D(texture0, v_texCoord) * layerScale0;
    float lowMedium = s.x * (1.0 - s.y) + s.y;
    float a = lowMedium + max(0.0, s.z - lowMedium);
    a = 0.9 * a + a * s.w;
    gl_FragColor = vec4(1.0, 1.0, 1.0, a) * colorScale;
}
)";

// colorScale.zw: the source's texel size.
const char* kBoxFilterMain = R"(
void main() {
    vec2 h = 0.5 * colorScale.zw;
    gl_FragColor = 0.25 * (texture2D(texture0, v_texCoord + vec2(-h.x, -h.y))
                         + texture2D(texture0, v_texCoord + vec2(h.x, -h.y))
                         + texture2D(texture0, v_texCoord + vec2(-h.x, h.y))
                         + texture2D(texture0, v_texCoord + h));
}
)";

// Premultiplied colour over its own shadow: black, offset by colorScale.xy (texture units),
// as far as the frame reaches.
const char* kShadowedMain = R"(
void main() {
    vec4 c = texture2D(texture0, v_texCoord);
    vec2 s = v_texCoord - colorScale.xy;
    float inside = step(0.0, s.x) * step(s.x, 1.0) * step(0.0, s.y) * step(s.y, 1.0);
    float shadow = texture2D(texture0, s).a * inside;
    gl_FragColor = vec4(c.rgb, 1.0 - (1.0 - c.a) * (1.0 - shadow));
}
)";

// The kept frame (texture0) with what lies over it, blended here as the separate passes would
// blend it: the particles (texture1, premultiplied) over their shadow (offset by colorScale.xy,
// at strength colorScale.w), then the isolines' layer (texture2) at its coverage.
const char* kKeptMain = R"(
void main() {
    vec4 d = texture2D(texture0, v_texCoord);
#ifdef PARTICLES
    vec4 c = texture2D(texture1, v_texCoord);
    vec2 s = v_texCoord - colorScale.xy;
    float inside = step(0.0, s.x) * step(s.x, 1.0) * step(0.0, s.y) * step(s.y, 1.0);
    float shadow = texture2D(texture1, s).a * inside * colorScale.w;
    float a = 1.0 - (1.0 - c.a) * (1.0 - shadow);
    d = vec4(c.rgb, a) + d * (1.0 - a);
#endif
#ifdef ISOLINES
    vec4 l = texture2D(texture2, v_texCoord);
    d = vec4(l.rgb, l.a * l.a) + d * (1.0 - l.a);
#endif
    gl_FragColor = d;
}
)";

// ---- globe data programs ----------------------------------------------------------------------

// A tile vertex on the flat map and on the globe, blended by the view, with the rim fade.
const char* kDataVertex = R"(
attribute vec2 g_Position;
attribute vec2 g_TexCoord0;
uniform vec4 scaleOffset;
uniform vec4 scaleOffsetUV;
uniform vec4 scaleOffsetGeoCoords;
uniform vec4 scaleOffsetZ;
uniform vec4 lerp2DTo3DWidthHeightZ;
uniform mat3 worldMatrix;
uniform vec4 lerpDataFresnelAlpha;
uniform vec4 textureHeightRefScaleOffsetUV;
uniform vec4 textureHeightDetailScaleOffsetUV;
varying vec2 v_data;
varying vec4 v_height;
varying float v_alpha;
void main() {
    v_data = g_TexCoord0 * scaleOffsetUV.xy + scaleOffsetUV.zw;
    v_height = vec4(g_TexCoord0 * textureHeightRefScaleOffsetUV.xy + textureHeightRefScaleOffsetUV.zw,
                    g_TexCoord0 * textureHeightDetailScaleOffsetUV.xy
                        + textureHeightDetailScaleOffsetUV.zw);
    vec2 p2 = g_Position * scaleOffset.xy + scaleOffset.zw;
    vec2 g = g_Position * scaleOffsetGeoCoords.xy + scaleOffsetGeoCoords.zw;
    float c = cos(g.y);
    vec3 w = worldMatrix * vec3(c * cos(g.x), sin(g.y), c * sin(g.x));
    vec3 p3 = w * lerp2DTo3DWidthHeightZ.yzw + vec3(0.0, 0.0, 1.0);
    vec3 flat3 = vec3(p2, 1.0);
    vec3 f = flat3 + (p3 - flat3) * lerp2DTo3DWidthHeightZ.x;
    float zScale = lerp2DTo3DWidthHeightZ.w;
    float rim = (w.z * zScale) / f.z;
    float r = (1.1 + rim * (1.0 + zScale) + zScale) * lerpDataFresnelAlpha.y;
    v_alpha = (1.0 - r * r * r) * lerpDataFresnelAlpha.z;
    gl_Position = vec4(f.x, f.y, f.z * scaleOffsetZ.x + scaleOffsetZ.y, f.z);
}
)";

// Data textures use nearest filtering: each program filters itself from the four texels
// around the sample point.
const char* kDataFragmentHead = R"(
uniform sampler2D textureData0;
uniform sampler2D textureData1;
uniform vec4 textureSize;
uniform vec4 customDataScaleOffset;
uniform vec4 lerpDataFresnelAlpha;
varying vec2 v_data;
varying vec4 v_height;
varying float v_alpha;
void Corner(vec2 uv, vec4 size, out vec2 base, out vec2 f) {
    vec2 p = uv * size.xy - 0.5;
    vec2 i = floor(p);
    f = p - i;
    base = (i + 0.5) * size.zw;
}
)";

// The bilinear value of a program's Value() from the four texels around the sample point.
const char* kSampleValue = R"(
float Sample(sampler2D s, vec2 uv) {
    vec2 base, f;
    Corner(uv, textureSize, base, f);
    float a = Value(texture2D(s, base));
    float b = Value(texture2D(s, base + vec2(textureSize.z, 0.0)));
    float c = Value(texture2D(s, base + vec2(0.0, textureSize.w)));
    float d = Value(texture2D(s, base + textureSize.zw));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
)";

// Two height levels packed in one texture, mixed by the level fraction.
const char* kTemperatureValue = R"(
float Value(vec4 t) { return t.x * customDataScaleOffset.x + t.a * customDataScaleOffset.y; }
)";
const char* kTemperature = R"(
float Temperature() {
    return mix(Sample(textureData0, v_data), Sample(textureData1, v_data), lerpDataFresnelAlpha.x);
}
)";
const char* kTemperatureMain = R"(
void main() {
    float v = Temperature();
    gl_FragColor = vec4(v, v, v, v_alpha);
}
)";

// 16-bit heights (low byte in luminance, high byte in alpha) in temperature-table units.
const char* kTemperatureHeightMain = R"(
uniform sampler2D textureHeightReference;
uniform sampler2D textureHeightDetail;
uniform vec4 textureHeightRefScaleOffset;
uniform vec4 textureHeightDetailScaleOffset;
uniform vec4 textureHeightRefSize;
uniform vec4 textureHeightDetailSize;
float HeightValue(vec4 t, vec4 so) { return t.x * so.x + t.a * so.y + so.z; }
float Height(sampler2D s, vec2 uv, vec4 size, vec4 so) {
    vec2 base, f;
    Corner(uv, size, base, f);
    float a = HeightValue(texture2D(s, base), so);
    float b = HeightValue(texture2D(s, base + vec2(size.z, 0.0)), so);
    float c = HeightValue(texture2D(s, base + vec2(0.0, size.w)), so);
    float d = HeightValue(texture2D(s, base + size.zw), so);
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
void main() {
    float v = Temperature()
            + Height(textureHeightReference, v_height.xy, textureHeightRefSize,
                     textureHeightRefScaleOffset)
            - Height(textureHeightDetail, v_height.zw, textureHeightDetailSize,
                     textureHeightDetailScaleOffset);
    gl_FragColor = vec4(v, v, v, v_alpha);
}
)";

// Pressure: 16 bits with the high byte in alpha. A line every 1 / scale of the range.
const char* kPressureValue = R"(
float Value(vec4 t) { return t.a + t.x / 255.0; }
)";
const char* kIsobar = R"(
void Isobar(float p) {
    float f = fract(p * customDataScaleOffset.x + customDataScaleOffset.y);
    float d = 1.0 - 2.0 * abs(f - 0.5);
    gl_FragColor = vec4(d * d * d, p, f, v_alpha);
}
)";
const char* kPressureMain = R"(
void main() {
    Isobar(mix(Sample(textureData0, v_data), Sample(textureData1, v_data),
               lerpDataFresnelAlpha.x));
}
)";
const char* kPressureOneStepMain = R"(
void main() { Isobar(Sample(textureData0, v_data)); }
)";

// Precipitation: the type in the top two bits, the amount below; both filtered separately.
const char* kPrecipitationValue = R"(
vec2 TypeAmount(vec4 t) {
    float q = 4.0 * (t.a + t.x / 256.0);
    float type = floor(q);
    return vec2(type, q - type);
}
void Precipitation(vec2 ta) {
    float amount = ta.y - 2.0 / 256.0;
    float row = floor(ta.x + 0.5) * 0.25 + 0.125;
    gl_FragColor = vec4(amount, row, amount, v_alpha);
}
)";
const char* kPrecipitationMain = R"(
vec2 Sample(sampler2D s, vec2 uv) {
    vec2 base, f;
    Corner(uv, textureSize, base, f);
    vec2 a = TypeAmount(texture2D(s, base));
    vec2 b = TypeAmount(texture2D(s, base + vec2(textureSize.z, 0.0)));
    vec2 c = TypeAmount(texture2D(s, base + vec2(0.0, textureSize.w)));
    vec2 d = TypeAmount(texture2D(s, base + textureSize.zw));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
void main() {
    Precipitation(mix(Sample(textureData0, v_data), Sample(textureData1, v_data),
                      lerpDataFresnelAlpha.x));
}
)";
const char* kPrecipitationTwoTapsMain = R"(
vec2 Sample(sampler2D s, vec2 uv) {
    vec2 base, f;
    Corner(uv, textureSize, base, f);
    return mix(TypeAmount(texture2D(s, base)),
               TypeAmount(texture2D(s, base + vec2(textureSize.z, 0.0))), f.x);
}
void main() {
    Precipitation(mix(Sample(textureData0, v_data), Sample(textureData1, v_data),
                      lerpDataFresnelAlpha.x));
}
)";

// Climate maps: taps at the sample point and one texel right, up and diagonally.
const char* kClimateMain = R"(
float Sample(sampler2D s, vec2 uv) {
    vec2 f = fract(uv * textureSize.xy);
    float a = texture2D(s, uv).x;
    float b = texture2D(s, uv + vec2(textureSize.z, 0.0)).x;
    float c = texture2D(s, uv + vec2(0.0, textureSize.w)).x;
    float d = texture2D(s, uv + textureSize.zw).x;
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
void main() {
    float v = mix(Sample(textureData0, v_data), Sample(textureData1, v_data),
                  lerpDataFresnelAlpha.x);
    gl_FragColor = vec4(v, v, v, v_alpha);
}
)";

void bindAttributes(GLuint program) {
    glBindAttribLocation(program, 0, "g_Position");
    glBindAttribLocation(program, 1, "g_TexCoord0");
}

JetStreamPassProgram locatePass(GLuint id) {
    JetStreamPassProgram p{};
    p.id = id;
    auto at = [id](const char* name) { return id ? glGetUniformLocation(id, name) : -1; };
    p.scaleOffset = at("scaleOffset");
    p.colorScale = at("colorScale");
    const char* textures[4] = {"texture0", "texture1", "texture2", "texture3"};
    const char* layers[4] = {"layerScale0", "layerScale1", "layerScale2", "layerScale3"};
    for (int i = 0; i < 4; ++i) {
        p.texture[i] = at(textures[i]);
        p.layerScale[i] = at(layers[i]);
    }
    if (id) {
        glUseProgram(id);
        for (int i = 0; i < 4; ++i)
            if (p.texture[i] >= 0) glUniform1i(p.texture[i], i);
    }
    return p;
}

JetStreamDataProgram locateData(GLuint id) {
    JetStreamDataProgram p{};
    p.id = id;
    auto at = [id](const char* name) { return id ? glGetUniformLocation(id, name) : -1; };
    p.scaleOffset = at("scaleOffset");
    p.scaleOffsetUV = at("scaleOffsetUV");
    p.scaleOffsetGeoCoords = at("scaleOffsetGeoCoords");
    p.scaleOffsetZ = at("scaleOffsetZ");
    p.lerp2DTo3DWidthHeightZ = at("lerp2DTo3DWidthHeightZ");
    p.worldMatrix = at("worldMatrix");
    p.lerpDataFresnelAlpha = at("lerpDataFresnelAlpha");
    p.textureSize = at("textureSize");
    p.customDataScaleOffset = at("customDataScaleOffset");
    p.textureData0 = at("textureData0");
    p.textureData1 = at("textureData1");
    p.colorTable = at("colorTable");
    p.textureHeightRefScaleOffsetUV = at("textureHeightRefScaleOffsetUV");
    p.textureHeightDetailScaleOffsetUV = at("textureHeightDetailScaleOffsetUV");
    p.textureHeightRefScaleOffset = at("textureHeightRefScaleOffset");
    p.textureHeightDetailScaleOffset = at("textureHeightDetailScaleOffset");
    p.textureHeightRefSize = at("textureHeightRefSize");
    p.textureHeightDetailSize = at("textureHeightDetailSize");
    p.textureHeightReference = at("textureHeightReference");
    p.textureHeightDetail = at("textureHeightDetail");
    if (id) {
        glUseProgram(id);
        if (p.textureData0 >= 0) glUniform1i(p.textureData0, 0);
        if (p.textureData1 >= 0) glUniform1i(p.textureData1, 1);
        if (p.colorTable >= 0) glUniform1i(p.colorTable, 2);
        if (p.textureHeightReference >= 0) glUniform1i(p.textureHeightReference, 2);
        if (p.textureHeightDetail >= 0) glUniform1i(p.textureHeightDetail, 3);
    }
    return p;
}

GLuint buildPass(const char* main, const char* extra = nullptr, int derivatives = 0,
                 const char* defines = "", const char* extra2 = "") {
    const char* vs[] = {kPassVertex};
    const char* fs[] = {defines, kPassFragmentHead, extra ? extra : "", extra2, main};
    return BuildGLProgramEx(vs, 1, fs, 5, bindAttributes, derivatives);
}

// The fragment stage from the shared head and the given pieces, in order.
GLuint buildData(std::initializer_list<const char*> pieces) {
    const char* vs[] = {kDataVertex};
    const char* fs[6] = {kDataFragmentHead};
    int n = 1;
    for (const char* p : pieces) fs[n++] = p;
    return BuildGLProgram(vs, 1, fs, n, bindAttributes);
}

}  // namespace

GLuint JetStreamNewBuffer(GLenum target, const void* data, GLsizeiptr size) {
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(target, b);
    glBufferData(target, size, data, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    return b;
}

void JetStreamBuildPrograms(_JetStreamGL* js) {
    js->derivatives = HasGLExtension("GL_OES_standard_derivatives");
    JetStreamPassProgram* pass = js->passPrograms;
    pass[JetStreamPassCopy] = locatePass(buildPass(kCopyMain));
    pass[JetStreamPassMasked] = locatePass(buildPass(kMaskedMain));
    pass[JetStreamPassDarken] = locatePass(buildPass(kDarkenMain));
    pass[JetStreamPassLookup] = locatePass(buildPass(kLookupMain));
    pass[JetStreamPassIsoline] = locatePass(
        buildPass(kIsolineMain, js->derivatives ? kSmoothLineDerivatives : kSmoothLineFixed,
                  js->derivatives, "", kSmoothLine));
    pass[JetStreamPassCloudSum] = locatePass(buildPass(kCloudSumMain));
    pass[JetStreamPassCloudCombine] = locatePass(buildPass(kCloudCombineMain));
    pass[JetStreamPassBoxFilter] = locatePass(buildPass(kBoxFilterMain));
    pass[JetStreamPassShadowed] = locatePass(buildPass(kShadowedMain));
    pass[JetStreamPassIsolineLayer] = locatePass(
        buildPass(kIsolineLayerMain, js->derivatives ? kSmoothLineDerivatives : kSmoothLineFixed,
                  js->derivatives, "", kSmoothLine));
    pass[JetStreamPassKeptIsolines] =
        locatePass(buildPass(kKeptMain, nullptr, 0, "#define ISOLINES 1\n"));
    pass[JetStreamPassKeptParticles] =
        locatePass(buildPass(kKeptMain, nullptr, 0, "#define PARTICLES 1\n"));
    pass[JetStreamPassKeptParticlesIsolines] =
        locatePass(buildPass(kKeptMain, nullptr, 0, "#define PARTICLES 1\n#define ISOLINES 1\n"));

    JetStreamDataProgram* data = js->dataPrograms;
    data[JetStreamDataTemperature] =
        locateData(buildData({kTemperatureValue, kSampleValue, kTemperature, kTemperatureMain}));
    data[JetStreamDataPressure] =
        locateData(buildData({kPressureValue, kSampleValue, kIsobar, kPressureMain}));
    data[JetStreamDataPrecipitation] =
        locateData(buildData({kPrecipitationValue, kPrecipitationMain}));
    data[JetStreamDataClimate] = locateData(buildData({kClimateMain}));
    data[JetStreamDataTemperatureHeight] = locateData(
        buildData({kTemperatureValue, kSampleValue, kTemperature, kTemperatureHeightMain}));
    // The simpler forms stand in for a program the GL cannot build.
    if (!data[JetStreamDataPressure].id)
        data[JetStreamDataPressureOneStep] =
            locateData(buildData({kPressureValue, kSampleValue, kIsobar, kPressureOneStepMain}));
    if (!data[JetStreamDataPrecipitation].id)
        data[JetStreamDataPrecipitationTwoTaps] =
            locateData(buildData({kPrecipitationValue, kPrecipitationTwoTapsMain}));
    glUseProgram(0);
}

void JetStreamCreateMeshes(_JetStreamGL* js) {
    const float triangle[15] = {-1, -1, 0, 0, 0, 3, -1, 0, 2, 0, -1, 3, 0, 0, 2};
    js->fullScreenTriangle = JetStreamNewBuffer(GL_ARRAY_BUFFER, triangle, sizeof triangle);
    const float quad[24] = {0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 0};
    js->tileQuad = JetStreamNewBuffer(GL_ARRAY_BUFFER, quad, sizeof quad);
    // Slightly above 1/8, so that neighbouring tiles overlap.
    const float s = 0.12500125f;
    float grid[81 * 4];
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            float* v = grid + 4 * (j * 9 + i);
            v[0] = float(j) * s;
            v[1] = float(i) * s;
            v[2] = float(j) * s;
            v[3] = 1.0f - float(i) * s;
        }
    js->tileGrid = JetStreamNewBuffer(GL_ARRAY_BUFFER, grid, sizeof grid);
    uint16_t indices[384];
    int n = 0;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
            const uint16_t a = uint16_t(9 * j + i);
            const uint16_t cell[6] = {uint16_t(a + 9),  uint16_t(a + 10), a, a,
                                      uint16_t(a + 10), uint16_t(a + 1)};
            for (uint16_t c : cell) indices[n++] = c;
        }
    js->tileGridIndices = JetStreamNewBuffer(GL_ELEMENT_ARRAY_BUFFER, indices, sizeof indices);
}

void JetStreamDeleteProgramsAndMeshes(_JetStreamGL* js) {
    GLuint buffers[] = {js->fullScreenTriangle, js->tileQuad, js->tileGrid, js->tileGridIndices};
    glDeleteBuffers(4, buffers);
    js->fullScreenTriangle = js->tileQuad = js->tileGrid = js->tileGridIndices = 0;
    for (JetStreamPassProgram& p : js->passPrograms)
        if (p.id) glDeleteProgram(p.id);
    for (JetStreamDataProgram& p : js->dataPrograms)
        if (p.id) glDeleteProgram(p.id);
    for (JetStreamPassProgram& p : js->passPrograms) p = JetStreamPassProgram{};
    for (JetStreamDataProgram& p : js->dataPrograms) p = JetStreamDataProgram{};
}
