#pragma once
// Reader of PVR version 2 texture files (52-byte header ending in the tag "PVR!"). PVRTC data
// is handed to GL as is when the GL decodes it, else decoded to RGBA here.
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PVRPixelFormat {
    RGBA4444,
    RGBA5551,
    RGBA8888,
    RGB565,
    RGB888,
    I8,
    AI88,
    BGRA8888,
    A8,
    PVRTC2,
    PVRTC4,
};

struct PVRLevel {
    int width, height;
    std::vector<uint8_t> bytes;  // as stored in the file
};

struct PVRImage {
    PVRPixelFormat format;
    bool hasAlpha;
    std::vector<PVRLevel> levels;  // largest first
};

// Parses a whole file. A missing file returns false quietly; a bad or truncated one returns
// false with a line on standard error.
bool PVRReadFile(const std::string& path, PVRImage* image);
bool PVRReadMemory(const uint8_t* data, size_t size, PVRImage* image, std::string* error);

// Decodes one PVRTC level (bpp 2 or 4) of the given pixel size to RGBA bytes, top row first as
// stored. `size` must hold the level (see PVRTCLevelSize); returns empty otherwise.
std::vector<uint8_t> PVRTCDecompress(const uint8_t* data, size_t size, int width, int height,
                                     int bpp);
size_t PVRTCLevelSize(int width, int height, int bpp);

struct PVRTexture {
    GLuint name = 0;  // 0 when the file could not be loaded
    int width = 0, height = 0;
    int numLevels = 0;
};

// Loads the file as a GL texture on the current context: linear filtering, trilinear
// minification over a full mip chain, clamped edges.
PVRTexture PVRTextureLoad(const std::string& path);
PVRTexture PVRTextureCreate(const PVRImage& image);
