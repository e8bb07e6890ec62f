/*
 * Fills the per-frame view record and converts with it between pixels and longitude and latitude.
 * SphereViewSetup must run first; the other view functions only read the record. A point goes to
 * the screen twice, by a linear formula for the flat map and by worldMatrix and a perspective
 * divide for the globe, and lerp2Dto3DRendering blends the two places. SphereViewScreenToGeo runs
 * these steps backwards, but picks one of the two maps instead of blending, and finds the globe's
 * surface with RaySphereIntersect.
 */
#include "engine/SphereView.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Rotation about the vertical axis by `a` times the rotation about the horizontal axis by `b`.
void setRotation(float* m, float a, float b) {
    // The result is a pure rotation, so its transpose is its inverse, which SphereViewScreenToGeo
    // relies on.
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    m[0] = ca;
    m[1] = sa * sb;
    m[2] = sa * cb;
    m[3] = 0.0f;
    m[4] = cb;
    m[5] = -sb;
    m[6] = -sa;
    m[7] = ca * sb;
    m[8] = ca * cb;
}

void rowTimes(const float* m, float x, float y, float z, float* ox, float* oy, float* oz) {
    *ox = x * m[0] + y * m[3] + z * m[6];
    *oy = x * m[1] + y * m[4] + z * m[7];
    *oz = x * m[2] + y * m[5] + z * m[8];
}

// Into (-pi, pi]: the flat reading lands at most a few turns away.
float normalizeLongitude(float lon) {
    // fmod keeps the sign and leaves less than one turn, so a single correction is enough: 4.0
    // becomes -2.283.
    lon = std::fmod(lon, kEngineTwoPi);
    if (lon > kEnginePi)
        lon -= kEngineTwoPi;
    else if (lon <= -kEnginePi)
        lon += kEngineTwoPi;
    return lon;
}

// The globe's outline is a circle about the frame's centre: seen from the eye at d radii from
// the centre (d = 1 / scaleZ3D), it spans d / sqrt(d^2 - 1) times scaleX3D and scaleY3D. The
// flat map spans the frame's width (it repeats) and its own height. Between the two, or when
// the outline covers the frame, any part.
void setContentRect(SphereView* v) {
    v->contentRectX = v->contentRectY = v->contentRectWidth = v->contentRectHeight = 0;
    float x0 = -1.0f, x1 = 1.0f, y0 = -1.0f, y1 = 1.0f;
    const float t = v->lerp2Dto3DRendering;
    if (t >= 0.9999f) {
        const float d = v->depthSpaceOffset / v->scaleZ3D;
        // With the eye on or inside the globe the root below has no usable value. The negated test
        // also returns for a NaN.
        if (!(d > 1.001f)) return;
        // 5 % more: the wind particles ride a little above the ground.
        const float k = 1.05f * d / std::sqrt(d * d - 1.0f);
        x1 = std::fabs(v->scaleX3D) * k;
        y1 = std::fabs(v->scaleY3D) * k;
        x0 = -x1;
        y0 = -y1;
    } else if (t <= 0.0001f) {
        y0 = v->offsetY;
        y1 = v->offsetY + v->scaleY;
    } else {
        return;
    }
    // 16 pixels for the offset shadows and the filtering of the smaller targets.
    constexpr float kMargin = 16.0f;
    const float W = float(v->targetResX), H = float(v->targetResY);
    auto pixel = [](float ndc, float size, float margin) {
        const float p = (ndc + 1.0f) * 0.5f * size + margin;
        return p < 0.0f ? 0.0f : p > size ? size : p;
    };
    // Rounds outwards, after the margin and the clamp to the frame: x1 = 0.3637 and W = 1000 give
    // left 302 and right 698.
    const int left = int(std::floor(pixel(x0, W, -kMargin)));
    const int right = int(std::ceil(pixel(x1, W, kMargin)));
    const int bottom = int(std::floor(pixel(y0, H, -kMargin)));
    const int top = int(std::ceil(pixel(y1, H, kMargin)));
    if (left <= 0 && bottom <= 0 && right >= v->targetResX && top >= v->targetResY) return;
    v->contentRectX = left;
    v->contentRectY = bottom;
    // An empty part stays one pixel, so that it never reads as "any part".
    v->contentRectWidth = std::max(right - left, 1);
    v->contentRectHeight = std::max(top - bottom, 1);
}

}  // namespace

int SphereViewEqual(const SphereView* a, const SphereView* b) {
    // Field by field around the padding before `time`.
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // A field added between perspectiveOffsetZ and sunDirX would need its own test here, and any
    // padding that arises after sunDirX would be compared too.
    constexpr size_t head = offsetof(SphereView, perspectiveOffsetZ) + sizeof(float);
    constexpr size_t tail = offsetof(SphereView, sunDirX);
    return std::memcmp(x, y, head) == 0 && a->time == b->time &&
           std::memcmp(x + tail, y + tail, sizeof(SphereView) - tail) == 0;
}

SphereViewTimeFractions SphereViewComputeTimeFractions(uint64_t time) {
    SphereViewTimeFractions f;
    // Thirty years of 365.25 days make 10957.5 days, half a day more than the calendar has, and
    // the 0.5 makes up for it: time 946728000 gives days = 0.5. For earlier times fmod keeps the
    // minus sign of the fractions.
    f.days = (double(time) / 31557600.0 + 1970.0 - 2000.0) * 365.25 + 0.5;
    f.yearFraction = std::fmod(f.days / 365.25, 1.0);
    f.dayFraction = std::fmod(f.days, 1.0);
    return f;
}

void SphereViewSetup(SphereView* v, float screenSize, int dpi, int targetResX, int targetResY,
                     float scale, float offsetX, float offsetY, float lerp2Dto3D, uint64_t time,
                     float stateBorderAlpha) {
    v->screenSize = screenSize;
    v->dpi = dpi;
    v->targetResX = targetResX;
    v->targetResY = targetResY;
    v->aspectRatio = float(targetResY) / float(targetResX);
    // The map is scaleX * sphereAspectRatio wide and scaleY high, in a frame that spans 2 each
    // way. A frame of 1000 by 500 at scale 1 gets 1 * 2 and 2, an exact fit. Scale and resolution
    // are divisors and must not be zero.
    v->scaleY = 2.0f * scale;
    v->scaleX = v->aspectRatio * 2.0f * scale;
    v->offsetX = 2.0f * scale * offsetX / float(targetResX) - 1.0f;
    v->offsetY = -1.0f - 2.0f * scale * offsetY / float(targetResY);
    v->sphereAspectRatio = 2.0f;
    v->lerp2Dto3DRendering = lerp2Dto3D;
    // geoOffsetY is the latitude at the frame's centre; geoOffsetX is minus the longitude there,
    // less a quarter turn, up to whole turns. The 1000 by 500 frame without offsets gives 0 and
    // -pi/2.
    v->geoOffsetX = (v->offsetX / v->scaleX + 1.0f) * kEnginePi - kEngineHalfPi;
    v->geoOffsetY = -kEnginePi * (v->offsetY / v->scaleY + 1.0f) + kEngineHalfPi;

    v->time = time;
    const SphereViewTimeFractions f = SphereViewComputeTimeFractions(time);
    // At dayFraction 0.5 this is geoOffsetX less a full turn, so spaceMatrix equals worldMatrix up
    // to rounding and the sun stands over longitude 0 at noon UTC.
    const float sunAngle = v->geoOffsetX - kEnginePi - kEngineTwoPi * float(f.dayFraction);

    const double pi = kEnginePi;
    // The phase equals ten days of the year, so the lowest value, -23 degrees, falls ten days
    // before yearFraction reaches 0.
    const double declination =
        -23.0 * std::cos(2.0 * pi * f.yearFraction + 0.1720242301215055) / 180.0 * pi;
    v->sunDirX = float(std::cos(declination));
    v->sunDirY = float(std::sin(declination));
    v->sunDirZ = 0.0f;

    const double moonFraction = std::fmod((f.days + 26.13405) / 29.53, 1.0);
    const double moon = 2.0 * pi * moonFraction - 0.4712388753890991;
    v->moonDirX = float(std::cos(moon));
    v->moonDirY = float(0.0895896 * std::sin(moon));
    v->moonDirZ = float(std::sin(moon));
    v->moonLightDirX = float(std::cos(pi / 2.0 - moon));
    v->moonLightDirY = float(std::sin(declination));
    v->moonLightDirZ = float(std::sin(pi / 2.0 - moon));

    setRotation(v->worldMatrix, v->geoOffsetX, v->geoOffsetY);
    setRotation(v->spaceMatrix, sunAngle, v->geoOffsetY);
    // A quarter turn combined with a tilt of 6.68 degrees.
    static const float moonMatrix[9] = {7.5497901e-08f, 0.11632404f,    0.99321133f,
                                        0.0f,           0.99321133f,    -0.11632404f,
                                        -1.0f,          8.7822212e-09f, 7.4985373e-08f};
    for (int i = 0; i < 9; ++i) v->moonMatrix[i] = moonMatrix[i];

    v->scale3D = 0.15f;
    v->scaleX3D = v->scaleX * 0.15f;
    v->scaleY3D = v->scaleY * 0.15f;
    v->stateBorderAlpha = stateBorderAlpha;
    // With these two values the divisor 0.5 * z + 1 runs from 0.5 to 1.5 over the globe, so
    // projecting its points never divides by zero.
    v->scaleZ3D = 0.5f;
    v->depthSpaceOffset = 1.0f;
    v->nearPlaneZ = 0.1f;
    v->farPlaneZ = 10.0f;
    // Both follow from the planes, 10 / 9.9 and -0.1 * 10 / 9.9, and must change with them.
    v->perspectiveScaleZ = 1.0101011f;
    v->perspectiveOffsetZ = -0.1010101f;
    v->scissorRectX = v->scissorRectY = v->scissorRectWidth = v->scissorRectHeight = 0;
    // Comes last because it reads the blend, the offsets and the 3D scales set above.
    setContentRect(v);
}

int SphereViewScreenToGeo(const SphereView* v, float x, float y, float* longitude,
                          float* latitude) {
    const float a = 2.0f * x / float(v->targetResX) - 1.0f;
    const float b = 1.0f - 2.0f * y / float(v->targetResY);

    float lon = kEngineTwoPi / (v->scaleX * v->sphereAspectRatio) * (a - v->offsetX) + kEnginePi;
    const float lat = kEnginePi / v->scaleY * (b - v->offsetY) - kEngineHalfPi;
    // The map repeats sideways, so only the latitude can miss it. The flat reading stays in the
    // outputs even when the globe is missed below.
    lon = normalizeLongitude(lon);
    *longitude = lon;
    *latitude = lat;
    if (v->lerp2Dto3DRendering < 0.9f)
        return (lat >= -kEngineHalfPi && lat <= kEngineHalfPi) ? 1 : 0;

    // A line through the pixel between the depths of the far and the near side of the globe.
    const float g = v->scaleZ3D, h = v->depthSpaceOffset;
    // With g = 0.5 and h = 1 these are -1 and -0.5: the line starts on the plane that touches the
    // globe nearest the eye and runs away from the eye. The factor h + g * z undoes the
    // perspective divide at each depth.
    const float zFar = h / (g / ((-1.0f - g) / (g + h)) - g);
    const float zNear = h / (g / (-g / (g + h)) - g);
    const float ox = a / v->scaleX3D * (h + g * zFar), oy = b / v->scaleY3D * (h + g * zFar);
    float dx = a / v->scaleX3D * (h + g * zNear) - ox;
    float dy = b / v->scaleY3D * (h + g * zNear) - oy;
    float dz = zNear - zFar;
    NormalizeVector3(&dx, &dy, &dz);
    float qx, qy, qz;
    if (!RaySphereIntersect(ox, oy, zFar, dx, dy, dz, 0.0f, 0.0f, 0.0f, 1.0f, &qx, &qy, &qz))
        return 0;

    // Taking rows instead of columns applies the transpose, which turns the hit point back into
    // the globe's own axes.
    const float* m = v->worldMatrix;
    const float ex = m[0] * qx + m[1] * qy + m[2] * qz;
    const float ey = m[3] * qx + m[4] * qy + m[5] * qz;
    const float ez = m[6] * qx + m[7] * qy + m[8] * qz;
    *latitude = std::asin(ey);
    *longitude = normalizeLongitude(std::atan2(ez, ex));
    return 1;
}

void SphereViewGeoToScreenAndPoint(const SphereView* v, float longitude, float latitude, float* x,
                                   float* y, float* z, float* px, float* py, float* pz) {
    // Picks the copy of the map nearest the centre. At most one turn is corrected, so the sum must
    // lie within one and a half turns of zero.
    float c = longitude + v->geoOffsetX + kEngineHalfPi;
    if (c > kEnginePi)
        c -= kEngineTwoPi;
    else if (c < -kEnginePi)
        c += kEngineTwoPi;
    const float x2 = v->scaleX * 0.5f * v->sphereAspectRatio / kEngineTwoPi * c + 0.5f;
    const float y2 = -v->scaleY / kEngineTwoPi * (latitude - v->geoOffsetY) + 0.5f;

    const float cosLat = std::cos(latitude);
    SphereViewRotateByWorld(v, std::cos(longitude) * cosLat, std::sin(latitude),
                            std::sin(longitude) * cosLat, px, py, pz);
    const float w = 1.0f / (v->scaleZ3D * *pz + v->depthSpaceOffset);
    const float x3 = 0.5f * *px * v->scaleX3D * w + 0.5f;
    const float y3 = -0.5f * *py * v->scaleY3D * w + 0.5f;

    // At t = 1, z is 1 at the point nearest the eye, 0 on the outline (pz = -0.5) and -1 at the
    // far pole, so its sign separates the visible side from the hidden one. On the flat map it is
    // 1.
    const float t = v->lerp2Dto3DRendering;
    *x = float(v->targetResX) * (x2 + t * (x3 - x2));
    *y = float(v->targetResY) * (y2 + t * (y3 - y2));
    *z = 1.0f +
         t * (-1.0f - v->scaleZ3D - (v->scaleZ3D + v->depthSpaceOffset) * v->scaleZ3D * *pz * w);
}

void SphereViewGeoToScreen(const SphereView* v, float longitude, float latitude, float* x, float* y,
                           float* z) {
    float px, py, pz;
    SphereViewGeoToScreenAndPoint(v, longitude, latitude, x, y, z, &px, &py, &pz);
}

int RaySphereIntersect(float ox, float oy, float oz, float dx, float dy, float dz, float cx,
                       float cy, float cz, float radius, float* x, float* y, float* z) {
    const float mx = ox - cx, my = oy - cy, mz = oz - cz;
    // The quadratic's leading coefficient is taken as 1, so the direction must have unit length.
    const float b = mx * dx + my * dy + mz * dz;
    const float c = mx * mx + my * my + mz * mz - radius * radius;
    const float disc = b * b - c;
    // A line that only touches the sphere counts as a miss, and the outputs stay unwritten.
    if (disc <= 0.0f) return 0;
    // The smaller root can be negative: the point may lie behind the origin.
    const float t = -b - std::sqrt(disc);
    *x = ox + t * dx;
    *y = oy + t * dy;
    *z = oz + t * dz;
    return 1;
}

void SphereViewRotateByWorld(const SphereView* v, float x, float y, float z, float* ox, float* oy,
                             float* oz) {
    rowTimes(v->worldMatrix, x, y, z, ox, oy, oz);
}

void SphereViewRotateBySpace(const SphereView* v, float x, float y, float z, float* ox, float* oy,
                             float* oz) {
    rowTimes(v->spaceMatrix, x, y, z, ox, oy, oz);
}

void NormalizeVector3(float* x, float* y, float* z) {
    const float len = std::sqrt(*x * *x + *y * *y + *z * *z);
    // A zero vector is left as it is, to avoid dividing by zero.
    if (len <= 0.0f) return;
    *x /= len;
    *y /= len;
    *z /= len;
}
