#pragma once
// The per-frame view record of the globe: the camera of the flat map and of the globe at
// once, the blend between them, and the sun and moon directions of the frame's time.
// Angles are radians, longitude east and latitude north positive.
#include <cstdint>

// The engine's pi is this single-precision value everywhere (not the exact pi).
constexpr float kEnginePi = 3.1415925f;
constexpr float kEngineHalfPi = 1.5707963f;
constexpr float kEngineTwoPi = 6.283185f;

struct SphereView {
    float screenSize;  // screen diagonal class: 10 tablet, 4 phone
    int dpi;           // screen scale x 100
    int targetResX, targetResY;
    float aspectRatio;  // targetResY / targetResX
    float scaleX, scaleY;
    float offsetX, offsetY;
    float sphereAspectRatio;
    float lerp2Dto3DRendering;  // 0 flat map, 1 globe
    float geoOffsetX, geoOffsetY;
    float worldMatrix[9];
    float spaceMatrix[9];
    float moonMatrix[9];
    float scale3D;
    float scaleX3D, scaleY3D, scaleZ3D;
    float depthSpaceOffset;
    float nearPlaneZ, farPlaneZ;
    float perspectiveScaleZ, perspectiveOffsetZ;
    uint64_t time;  // whole seconds since 1970-01-01 00:00 UTC
    float sunDirX, sunDirY, sunDirZ;
    float stateBorderAlpha;
    float moonDirX, moonDirY, moonDirZ;
    float moonLightDirX, moonLightDirY, moonLightDirZ;
    int scissorRectX, scissorRectY, scissorRectWidth, scissorRectHeight;  // all 0: no scissor
    // The part of the frame that the globe, or the flat map, and what the weather layers draw
    // on it can cover (pixels, origin bottom left, as glScissor takes them); all 0: any part.
    int contentRectX, contentRectY, contentRectWidth, contentRectHeight;
};

// Every field the same (bit for bit): a frame drawn from either is the same.
int SphereViewEqual(const SphereView* a, const SphereView* b);

// Days since 2000-01-01 00:00 UTC and the fractions of the year and the day at `time`.
struct SphereViewTimeFractions {
    double days;
    double yearFraction;
    double dayFraction;
};
SphereViewTimeFractions SphereViewComputeTimeFractions(uint64_t time);

void SphereViewSetup(SphereView* view, float screenSize, int dpi, int targetResX, int targetResY,
                     float scale, float offsetX, float offsetY, float lerp2Dto3D, uint64_t time,
                     float stateBorderAlpha);

// x, y: pixels, origin top left. Returns 1 when the point lies on the map or the globe.
int SphereViewScreenToGeo(const SphereView* view, float x, float y, float* longitude,
                          float* latitude);
void SphereViewGeoToScreen(const SphereView* view, float longitude, float latitude, float* x,
                           float* y, float* z);
void SphereViewGeoToScreenAndPoint(const SphereView* view, float longitude, float latitude,
                                   float* x, float* y, float* z, float* px, float* py, float* pz);

// Returns 1 and the nearer point when the line meets the sphere in two points.
int RaySphereIntersect(float ox, float oy, float oz, float dx, float dy, float dz, float cx,
                       float cy, float cz, float radius, float* x, float* y, float* z);

// The row vector (x, y, z) times worldMatrix or spaceMatrix.
void SphereViewRotateByWorld(const SphereView* view, float x, float y, float z, float* ox,
                             float* oy, float* oz);
void SphereViewRotateBySpace(const SphereView* view, float x, float y, float z, float* ox,
                             float* oy, float* oz);
void NormalizeVector3(float* x, float* y, float* z);
