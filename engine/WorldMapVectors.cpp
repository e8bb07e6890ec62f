/*
 * Keeps lines, markers and filled areas as records of geographic points and draws them on the
 * globe, the flat map or a blend of the two. A shape's header must be set before its points,
 * because the header sizes the point array. Setters compare new values with the stored ones, so
 * repeated identical input leaves finished geometry alone, while a changed point marks it stale.
 * The render call rebuilds stale geometry when the shape is next drawn, uploads it into one shared
 * pair of buffers and applies widths and colours as uniforms. The revision counter on the engine
 * rises with changes to what would be drawn.
 */
#include "engine/WorldMapVectors.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/WorldMapInternal.h"

namespace {

// Lines are offset sideways in screen units; on the globe the offset becomes degrees, wider
// in longitude by 1 / cos(latitude) so that the line keeps its width on the sphere. Far-side
// geometry is pushed past the far plane as for the borders.
const char* kVectorVertex = R"(
attribute vec4 g_Position;
attribute vec3 g_TexCoordScale;
attribute vec4 g_Color;
uniform vec4 scaleOffset;
uniform vec4 vectorScaleWidths;
uniform mat3 worldMatrix;
uniform vec4 lerp2DTo3DWidthHeightZ;
uniform vec4 scaleOffsetZ;
uniform vec4 scaleOffsetGeoCoords;
varying vec4 v_color;
varying vec4 v_uvScale;
void main() {
    float s = g_TexCoordScale.z;
    vec2 offset = g_Position.zw * vectorScaleWidths.xy * s;
    vec2 flatPoint = g_Position.xy * scaleOffset.xy + scaleOffset.zw + offset;
    vec2 geoOffset = offset / scaleOffset.xy;
    float latitude = g_Position.y * scaleOffsetGeoCoords.y + scaleOffsetGeoCoords.w;
    geoOffset.x /= max(cos(latitude), 0.001);
    vec2 geo = (g_Position.xy + geoOffset) * scaleOffsetGeoCoords.xy + scaleOffsetGeoCoords.zw;
    float c = cos(geo.y);
    vec3 normal = worldMatrix * vec3(c * cos(geo.x), sin(geo.y), c * sin(geo.x));
    vec3 globe = normal * lerp2DTo3DWidthHeightZ.yzw + vec3(0.0, 0.0, 1.0);
    vec3 flat3 = vec3(flatPoint, 1.0);
    float blend = lerp2DTo3DWidthHeightZ.x;
    vec3 position = flat3 + (globe - flat3) * blend;
    float z = lerp2DTo3DWidthHeightZ.w;
    gl_Position = vec4(position.xy, (normal.z * position.z * 2.0 + 1.0 + z) * blend,
                       max(0.5, position.z));
    v_color = g_Color;
    v_uvScale = vec4(g_TexCoordScale.xy, s, 1.0 / max(s, 0.0001));
}
)";

// Both distance functions give 1 at the centre of a shape and 0 at its edge, and differ in the
// outline: at uv (0.6, 0.8) the square one gives 0.2, the round one 0.
const char* kDistanceSquare = R"(
float ComputeDistance(vec2 uv) { return 1.0 - max(abs(uv.x), abs(uv.y)); }
)";
const char* kDistanceRound = R"(
float ComputeDistance(vec2 uv) { return 1.0 - sqrt(uv.x * uv.x + uv.y * uv.y); }
)";
// A soft edge of 0.002 screen units and a border band around distance w2 from the edge.
const char* kVectorFragment = R"(
uniform vec4 color;
uniform vec4 colorBorder;
uniform vec4 vectorScaleWidths;
varying vec4 v_color;
varying vec4 v_uvScale;
float Ramp(float e0, float e1, float x) {
    float t = clamp((x - e0) / max(e1 - e0, 0.000001), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
void main() {
    float d = ComputeDistance(v_uvScale.xy);
    float w1 = vectorScaleWidths.z * v_uvScale.z;
    float w2 = vectorScaleWidths.w * v_uvScale.w;
    float edge = Ramp(0.0, 0.002 / max(w1, 0.000001), d);
    float border = Ramp(1.0 - 2.0 * w2, 1.0, 1.0 - abs(w2 - d));
    vec4 c = mix(color, colorBorder, border);
    gl_FragColor = vec4(c.rgb, c.a * edge) * v_color;
}
)";

// These numbers must match the attribute pointers set in WorldMapRenderVectors.
void bindVectorAttributes(GLuint program) {
    glBindAttribLocation(program, 0, "g_Position");
    glBindAttribLocation(program, 1, "g_TexCoordScale");
    glBindAttribLocation(program, 2, "g_Color");
}

// The pointer is good only until WorldMapSetNumVectors replaces the array.
VectorRecord* record(_WorldMapGL* wm, int32_t index) {
    if (index < 0 || size_t(index) >= wm->vectors.size()) return nullptr;
    return &wm->vectors[size_t(index)];
}

}  // namespace

// Program 0 has the square outline and program 1 the round one, the same numbering
// WorldMapRenderVectors uses to choose. Stops with 0 at the first program that fails.
int WorldMapBuildVectorPrograms(_WorldMapGL* wm) {
    for (int i = 0; i < kVectorPrograms; ++i) {
        const char* vs[] = {kVectorVertex};
        // The distance function comes first because GLSL needs it declared before main calls it.
        const char* fs[] = {i ? kDistanceRound : kDistanceSquare, kVectorFragment};
        const GLuint id = BuildGLProgram(vs, 1, fs, 2, bindVectorAttributes);
        VectorProgram& p = wm->vectorPrograms[i];
        // Cleared before the check, so a failed build leaves no old uniform locations behind.
        p = VectorProgram{};
        p.id = id;
        if (!id) return 0;
        auto at = [id](const char* name) { return glGetUniformLocation(id, name); };
        p.scaleOffset = at("scaleOffset");
        p.color = at("color");
        p.colorBorder = at("colorBorder");
        p.vectorScaleWidths = at("vectorScaleWidths");
        p.worldMatrix = at("worldMatrix");
        p.lerp2DTo3DWidthHeightZ = at("lerp2DTo3DWidthHeightZ");
        p.scaleOffsetZ = at("scaleOffsetZ");
        p.scaleOffsetGeoCoords = at("scaleOffsetGeoCoords");
    }
    return 1;
}

void WorldMapVectorsCreate(_WorldMapGL* wm) {
    glGenBuffers(1, &wm->vectorVertexBuffer);
    glGenBuffers(1, &wm->vectorIndexBuffer);
    // One work area for the tessellation of all shapes, which is done one shape at a time.
    wm->vectorScratch.resize(VectorScratchVertices);
}

void WorldMapVectorsDestroy(_WorldMapGL* wm) {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<VectorRecord>().swap(wm->vectors);
    GLuint buffers[] = {wm->vectorVertexBuffer, wm->vectorIndexBuffer};
    glDeleteBuffers(2, buffers);
    // Zeroed names make a second call harmless, since glDeleteBuffers ignores 0.
    wm->vectorVertexBuffer = wm->vectorIndexBuffer = 0;
    for (VectorProgram& p : wm->vectorPrograms) {
        if (p.id) glDeleteProgram(p.id);
        p = VectorProgram{};
    }
}

void WorldMapSetNumVectors(_WorldMapGL* wm, int32_t count) {
    ++wm->revision;
    // Emptied before the resize so that no old record survives, even when the count stays the
    // same. Headers and points must then be set again.
    std::vector<VectorRecord>().swap(wm->vectors);
    wm->vectors.resize(size_t(std::max(count, 0)));
}

void WorldMapSetVector(_WorldMapGL* wm, int32_t index, int32_t numPoints, int32_t type,
                       int32_t shapeType, int32_t scaleType, float width, float borderWidth,
                       float r, float g, float b, float a, float borderR, float borderG,
                       float borderB, float borderA) {
    VectorRecord* v = record(wm, index);
    if (!v || numPoints < 0) return;
    // Set again at every update step: only a change counts.
    const float colour[4] = {r, g, b, a}, border[4] = {borderR, borderG, borderB, borderA};
    // Colours are compared by their bytes, so 0.0 and -0.0 count as different.
    if (size_t(numPoints) != v->points.size() || type != v->type || shapeType != v->shapeType ||
        scaleType != v->scaleType || width != v->width || borderWidth != v->borderWidth ||
        std::memcmp(v->color, colour, sizeof colour) != 0 ||
        std::memcmp(v->borderColor, border, sizeof border) != 0)
        ++wm->revision;
    // Only these three values shape the geometry. Widths and colours reach the shader as uniforms,
    // so changing them needs no new tessellation.
    if (size_t(numPoints) != v->points.size() || type != v->type || shapeType != v->shapeType) {
        // Every point goes back to its default, so the caller has to send all of them again.
        v->points.assign(size_t(numPoints), VectorPointRecord{});
        std::vector<VectorVertex>().swap(v->vertices);
        std::vector<uint16_t>().swap(v->indices);
        v->geometryValid = 0;
        v->type = type;
        v->shapeType = shapeType;
    }
    v->scaleType = scaleType;
    v->width = width;
    v->borderWidth = borderWidth;
    std::memcpy(v->color, colour, sizeof colour);
    std::memcpy(v->borderColor, border, sizeof border);
}

void WorldMapSetVectorPoint(_WorldMapGL* wm, int32_t vectorIndex, int32_t pointIndex,
                            float longitude, float latitude, float scale) {
    static const uint8_t white[4] = {255, 255, 255, 255};
    WorldMapSetVectorPointColor(wm, vectorIndex, pointIndex, longitude, latitude, scale, white);
}

void WorldMapSetVectorPointColor(_WorldMapGL* wm, int32_t vectorIndex, int32_t pointIndex,
                                 float longitude, float latitude, float scale,
                                 const uint8_t color[4]) {
    VectorRecord* v = record(wm, vectorIndex);
    if (!v || pointIndex < 0 || size_t(pointIndex) >= v->points.size()) return;
    VectorPointRecord& p = v->points[size_t(pointIndex)];
    // While the geometry is stale, even an identical point goes through and raises the revision.
    if (p.longitude == longitude && p.latitude == latitude && p.scale == scale &&
        std::memcmp(p.color, color, 4) == 0 && v->geometryValid)
        return;
    ++wm->revision;
    p.longitude = longitude;
    p.latitude = latitude;
    p.scale = scale;
    std::memcpy(p.color, color, 4);
    // One changed point makes the whole shape tessellate again, but not before it is next drawn,
    // so setting many points costs one rebuild.
    v->geometryValid = 0;
}

void WorldMapRenderVectors(_WorldMapGL* wm, float, const SphereView* view, float opacity) {
    if (opacity < 0.02f || wm->vectors.empty()) return;
    // Brings the longitude offset back into -pi to pi with at most one turn: 3/4 pi plus the half
    // pi gives 5/4 pi, which becomes -3/4 pi. One turn is enough while the sum stays within three
    // pi of zero.
    float e = view->geoOffsetX + kEngineHalfPi;
    if (e > kEnginePi)
        e -= kEngineTwoPi;
    else if (e < -kEnginePi)
        e += kEngineTwoPi;

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // An attribute pointer remembers the buffer bound when it is set, so the binding comes first.
    // The loop only replaces the contents of these buffers, so the pointers hold for every shape.
    glBindBuffer(GL_ARRAY_BUFFER, wm->vectorVertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, wm->vectorIndexBuffer);
    const GLsizei stride = sizeof(VectorVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(VectorVertex, u)));
    glEnableVertexAttribArray(2);
    // Colour bytes are normalized, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(VectorVertex, color)));

    const float lerp = view->lerp2Dto3DRendering;
    for (VectorRecord& v : wm->vectors) {
        // Tested before the tessellation, so a shape too faint to see costs no rebuild. The fill's
        // alpha decides alone: a clear fill hides the border as well.
        if (v.color[3] * opacity < 0.02f || v.points.empty()) continue;
        if (!v.geometryValid) VectorTessellate(&v, wm->vectorScratch.data());
        // Tessellation can leave a shape without valid geometry. It is skipped here and tried
        // again at the next render.
        if (!v.geometryValid) continue;
        const VectorProgram& p = wm->vectorPrograms[v.shapeType == 1 ? 1 : 0];
        if (!p.id) continue;
        float w, b;
        if (v.scaleType == 1) {
            // The width grows with the zoom here. The border fraction is divided by scaleX so that
            // the border does not: w times b is always borderWidth / 360.
            w = v.width * view->scaleX / 360.0f;
            b = v.width != 0.0f ? v.borderWidth / v.width / view->scaleX : 0.0f;
        } else {
            // The width is in target pixels here: 4 on a target 800 high gives 0.005. Clip space
            // is 2 high, so on the flat map a unit offset at scale 1 moves the edge 2 pixels to
            // each side.
            w = v.width / float(view->targetResY);
            // The border is a fraction of the width, and a zero width gives 0 instead of a
            // division by zero.
            b = v.width != 0.0f ? v.borderWidth / v.width : 0.0f;
        }
        glUseProgram(p.id);
        // Turns degrees into flat-map clip coordinates. geoOffsetY is in radians and names the
        // latitude at the centre: at pi / 4, latitude 45 gives scaleY / 4 - scaleY / 4 = 0.
        glUniform4f(p.scaleOffset, view->scaleX * view->sphereAspectRatio / 360.0f,
                    view->scaleY / 180.0f, view->scaleX * e / kEnginePi,
                    -view->scaleY * view->geoOffsetY / kEnginePi);
        glUniformMatrix3fv(p.worldMatrix, 1, GL_FALSE, view->worldMatrix);
        // The first value blends the two projections: 0 is the flat map, 1 the globe.
        glUniform4f(p.lerp2DTo3DWidthHeightZ, lerp, view->scaleX3D, view->scaleY3D, view->scaleZ3D);
        glUniform4f(p.scaleOffsetZ, view->perspectiveScaleZ, view->perspectiveOffsetZ, 0, 0);
        // Degrees to radians for the globe projection, with no offset.
        glUniform4f(p.scaleOffsetGeoCoords, kEnginePi / 180.0f, kEnginePi / 180.0f, 0, 0);
        glUniform4f(p.color, v.color[0], v.color[1], v.color[2], v.color[3] * opacity);
        glUniform4f(p.colorBorder, v.borderColor[0], v.borderColor[1], v.borderColor[2],
                    v.borderColor[3] * opacity);
        // The first two values offset the vertices in x and y, the third sizes the soft edge and
        // the fourth places the border band.
        glUniform4f(p.vectorScaleWidths, w * view->aspectRatio, w, w, b);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.vertices.size() * sizeof(VectorVertex)),
                     v.vertices.data(), GL_STREAM_DRAW);
        // The vertices of lines and curves already form one strip in order; the other types need
        // their index list.
        if (v.type == VectorTypeLine || v.type == VectorTypeCurve) {
            glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(v.vertices.size()));
        } else {
            // Indices are 16 bits wide, hence two bytes each, so a shape can address at most 65536
            // vertices.
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(2 * v.indices.size()),
                         v.indices.data(), GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, GLsizei(v.indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
    }
    glDisable(GL_BLEND);
    for (GLuint a = 0; a < 3; ++a) glDisableVertexAttribArray(a);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

int32_t WorldMapGetNumVectors(const _WorldMapGL* wm) { return int32_t(wm->vectors.size()); }

int32_t WorldMapGetVectorInfo(const _WorldMapGL* wm, int32_t index, WorldMapVectorInfo* info) {
    if (index < 0 || size_t(index) >= wm->vectors.size()) return 0;
    const VectorRecord& v = wm->vectors[size_t(index)];
    // A null info still returns 1, which makes the call a plain test for whether the shape exists.
    if (info) {
        info->numPoints = int32_t(v.points.size());
        info->type = v.type;
        info->shapeType = v.shapeType;
        info->scaleType = v.scaleType;
        // While this is 0 the two counts below may still describe the geometry from before the
        // last change.
        info->geometryValid = v.geometryValid;
        info->numVertices = int32_t(v.vertices.size());
        info->numIndices = int32_t(v.indices.size());
        info->width = v.width;
        info->borderWidth = v.borderWidth;
        std::memcpy(info->color, v.color, sizeof v.color);
        std::memcpy(info->borderColor, v.borderColor, sizeof v.borderColor);
    }
    return 1;
}

int32_t WorldMapGetVectorPoint(const _WorldMapGL* wm, int32_t vectorIndex, int32_t pointIndex,
                               float* longitude, float* latitude, float* scale) {
    if (vectorIndex < 0 || size_t(vectorIndex) >= wm->vectors.size()) return 0;
    const VectorRecord& v = wm->vectors[size_t(vectorIndex)];
    // On a 0 return the output values are left untouched.
    if (pointIndex < 0 || size_t(pointIndex) >= v.points.size()) return 0;
    const VectorPointRecord& p = v.points[size_t(pointIndex)];
    if (longitude) *longitude = p.longitude;
    if (latitude) *latitude = p.latitude;
    if (scale) *scale = p.scale;
    return 1;
}
