#pragma once
// The sky behind and in front of the globe in the 3-D view: a sky box of six star-field
// faces, the moon as a textured sphere lit from the sun's direction, and the sun as an additive
// flare sprite that shrinks and fades when the globe covers it and goes behind the moon when
// the moon covers it. Nothing is drawn in the flat view. GL thread only.
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

struct SphereView;

struct _SpaceGL {
    float sunFlareX, sunFlareY;  // normalised device units
    float sunDepth;
    float sunOcclusion;  // share of the flare's test segment over the globe, 0..1
    int32_t sunBehindMoon;

    GLuint skyboxBuffer, skyboxProgram;
    GLint skyboxWorldMatrix, skyboxProjectWidthHeightZ, skyboxScaleOffsetZ, skyboxTexture,
        skyboxColorScale;
    GLuint skyboxTextures[6];  // front, back, left, right, top, bottom

    GLuint moonBuffer, moonIndexBuffer, moonProgram;
    GLint moonScaleOffsetZ, moonWidthHeightZ, moonWorldMatrix, moonMoonPosition, moonSunDir,
        moonTexture_, moonColorScale;
    GLuint moonTexture;

    GLuint flareBuffer, flareProgram;
    GLint flareSunFlarePos, flareScaleAlpha, flareTexture_;
    GLuint flareTexture;

    float flareAlpha;  // 0..1
    uint32_t revision;  // see SpaceGetRevision
    // The moon: its direction in view space times its distance, then during the moon pass its
    // screen position (x, y) and depth.
    float moonPosition[3];
};

// Builds the geometry and the three programs; 1 when all three programs were built. The handle
// is set either way: a program that failed draws nothing.
int32_t SpaceCreate(_SpaceGL** handle);
// Faces 0 to 5: front, back, left, right, top, bottom. With a texture name the renderer takes
// that texture (and deletes it at the end); without one it makes one from the RGBA pixels
// (power-of-two sizes; no pixels leave it undefined).
void SpaceSetSkyboxTexture(_SpaceGL* space, int32_t face, int32_t width, int32_t height,
                           const void* pixels, GLuint name);
void SpaceSetSunFlareTexture(_SpaceGL* space, int32_t width, int32_t height, const void* pixels,
                             GLuint name);
// The moon is sampled trilinearly: a given texture of power-of-two size gets its mip chain
// made here, a made one gets every level down to 1 x 1.
void SpaceSetMoonTexture(_SpaceGL* space, int32_t width, int32_t height, const void* pixels,
                         GLuint name);
// Before the globe: the sun's position and occlusion, the sky box, the flare when the moon
// covers the sun, the moon. `alpha` fades the whole sky.
void SpaceRender(_SpaceGL* space, float deltaTime, const SphereView* view, float alpha);
// After all other layers: the flare when the moon does not cover the sun.
void SpaceRenderForeground(_SpaceGL* space, float deltaTime, const SphereView* view, float alpha);
void SpaceDestroy(_SpaceGL** handle);
// Changes whenever the next frame of space may differ from the last with the same view: a
// texture changed or the sun's flare faded in the last frame.
uint32_t SpaceGetRevision(const _SpaceGL* space);

// Whether the sun's flare at (flareX, flareY) lies behind the moon's disc at (moonX, moonY),
// both in normalised device units: their distance, with x in the frame's height units when
// the frame is wider than high, is below the disc's radius (of both screen axes).
int32_t SpaceSunBehindMoon(const SphereView* view, float flareX, float flareY, float moonX,
                           float moonY);

// Whether the sun's flare at (flareX, flareY) lies behind the moon's disc at (moonX, moonY),
// both in normalised device units: their distance, with x in the frame's height units when
// the frame is wider than high, is below the disc's radius (of both screen axes).
int32_t SpaceSunBehindMoon(const SphereView* view, float flareX, float flareY, float moonX,
                           float moonY);

// Share of the segment from (ax, ay) to (bx, by), in normalised device units, that lies over
// the map or globe, found by halving the segment `depth` times where it crosses the edge.
float SpaceSunOcclusion(const SphereView* view, float ax, float ay, float bx, float by,
                        int32_t depth);

// The RGBA mip chain of a texture made from pixels: every level down to 1 x 1, each texel the
// mean of its 2 x 2 block of the level before (edge texels repeated where a side is 1).
// Level i is width >> i by height >> i, at least 1; level 0 is not included.
std::vector<std::vector<uint8_t>> SpaceBuildMipChain(int32_t width, int32_t height,
                                                     const uint8_t* pixels);
