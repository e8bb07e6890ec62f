/*
 * Reads PVR version 2 texture files and makes GL textures from them, decoding PVRTC in software
 * where the driver lacks it. PVRTextureLoad runs the whole path: PVRReadFile loads the bytes,
 * PVRReadMemory checks the header and splits the data into mip levels, and PVRTextureCreate
 * uploads each level. For PVRTC without the extension, uploadLevel goes through PVRTCDecompress,
 * which unpacks the blocks and blends two low-resolution colour images by a weight per pixel. The
 * reading half needs no GL, while creating a texture needs a current context.
 */
#include "engine/PVRTexture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/ByteOrder.h"
#include "engine/GLUtils.h"

#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
// These belong to an extension, so the included GL headers may lack them.
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif

namespace {

constexpr size_t kHeaderSize = 52;
constexpr uint32_t kTag = 0x21525650;  // "PVR!" little-endian
constexpr uint32_t kFlagTwiddled = 0x200;
constexpr uint32_t kFlagCubeMap = 0x1000;
constexpr uint32_t kFlagAlpha = 0x8000;
// Bounds both sides, so that the int arithmetic on sizes further down stays in range: 16384 *
// 16384 is 2^28 pixels.
constexpr int kMaxSize = 16384;

// Several type codes can lead to the same format. For an unknown code the function returns false
// and leaves *format untouched.
bool formatForType(uint32_t type, PVRPixelFormat* format) {
    static const struct {
        uint32_t type;
        PVRPixelFormat format;
    } table[] = {
        {0x10, PVRPixelFormat::RGBA4444}, {0x11, PVRPixelFormat::RGBA5551},
        {0x12, PVRPixelFormat::RGBA8888}, {0x13, PVRPixelFormat::RGB565},
        {0x15, PVRPixelFormat::RGB888},   {0x16, PVRPixelFormat::I8},
        {0x17, PVRPixelFormat::AI88},     {0x1A, PVRPixelFormat::BGRA8888},
        {0x1B, PVRPixelFormat::A8},       {0x0C, PVRPixelFormat::PVRTC2},
        {0x18, PVRPixelFormat::PVRTC2},   {0x0D, PVRPixelFormat::PVRTC4},
        {0x19, PVRPixelFormat::PVRTC4},
    };
    for (const auto& entry : table)
        if (entry.type == type) {
            *format = entry.format;
            return true;
        }
    return false;
}

bool isPVRTC(PVRPixelFormat f) {
    return f == PVRPixelFormat::PVRTC2 || f == PVRPixelFormat::PVRTC4;
}

int bitsPerPixel(PVRPixelFormat f) {
    switch (f) {
        case PVRPixelFormat::RGBA8888:
        case PVRPixelFormat::BGRA8888:
            return 32;
        case PVRPixelFormat::RGB888:
            return 24;
        case PVRPixelFormat::I8:
        case PVRPixelFormat::A8:
            return 8;
        case PVRPixelFormat::PVRTC2:
            return 2;
        case PVRPixelFormat::PVRTC4:
            return 4;
        // The formats left here are RGBA4444, RGBA5551, RGB565 and AI88, each with two bytes per
        // pixel.
        default:
            return 16;
    }
}

// PVRTC levels have a minimum stored size, so they cannot be computed from the pixel count alone.
// The other formats are taken as tightly packed rows without padding.
size_t levelSize(PVRPixelFormat f, int w, int h) {
    if (f == PVRPixelFormat::PVRTC2) return PVRTCLevelSize(w, h, 2);
    if (f == PVRPixelFormat::PVRTC4) return PVRTCLevelSize(w, h, 4);
    return size_t(w) * size_t(h) * size_t(bitsPerPixel(f)) / 8;
}

// Zero is not a power of two here; without the first test it would pass.
bool isPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Levels from the given size down to 1 x 1.
int mipChainLength(uint32_t width, uint32_t height) {
    // The longer side decides: 8 x 2 gives 8, 4, 2 and 1, so 4 levels.
    int levels = 1;
    for (uint32_t s = std::max(width, height); s > 1; s >>= 1) ++levels;
    return levels;
}

// --- PVRTC -------------------------------------------------------------------------------

// Colours with 5-bit red, green and blue and 4-bit alpha.
struct Color {
    int r, g, b, a;
};

// Takes the low 16 bits of the colour word. Bit 0 is the block's mode flag, so blue has one bit
// less than in colour B. Short channels are widened to 5 bits by repeating their top bits: a full
// 4-bit blue of 0x1e becomes 0x1f. Translucent alpha has 3 bits shifted up by one, so it reaches
// at most 14, and only opaque colours have 15.
Color colorA(uint32_t c) {
    if (c & 0x8000)  // opaque: RGB 554
        return {int((c >> 10) & 0x1f), int((c >> 5) & 0x1f), int((c & 0x1e) | ((c & 0x1e) >> 4)),
                0xf};
    // translucent: ARGB 3443
    return {int(((c & 0xf00) >> 7) | ((c & 0xf00) >> 11)),
            int(((c & 0xf0) >> 3) | ((c & 0xf0) >> 7)), int(((c & 0xe) << 1) | ((c & 0xe) >> 2)),
            int((c & 0x7000) >> 11)};
}

// Takes the high 16 bits of the colour word, where no bit is lost to the mode flag. Translucent
// channels have 4 bits, and their top bit is repeated to fill the fifth.
Color colorB(uint32_t c) {
    if (c & 0x80000000u)  // opaque: RGB 555
        return {int((c >> 26) & 0x1f), int((c >> 21) & 0x1f), int((c >> 16) & 0x1f), 0xf};
    // translucent: ARGB 3444
    return {int(((c & 0xf000000) >> 23) | ((c & 0xf000000) >> 27)),
            int(((c & 0xf00000) >> 19) | ((c & 0xf00000) >> 23)),
            int(((c & 0xf0000) >> 15) | ((c & 0xf0000) >> 19)), int((c & 0x70000000) >> 27)};
}

// Blocks are stored in Morton order over the block grid.
uint32_t twiddle(uint32_t xSize, uint32_t ySize, uint32_t x, uint32_t y) {
    // Interleaves the bits of y (even places) and x (odd places) over the shorter side, then puts
    // the remaining bits of the longer side on top. In a 4 x 2 grid, x 3 and y 1 give 3 from the
    // interleaved bits plus 1 << 2 from the rest of x, so block 7. Both sizes must be powers of
    // two.
    uint32_t minDimension = xSize, rest = y, out = 0, src = 1, dst = 1;
    int shift = 0;
    if (ySize < xSize) {
        minDimension = ySize;
        rest = x;
    }
    while (src < minDimension) {
        if (y & src) out |= dst;
        if (x & src) out |= dst << 1;
        src <<= 1;
        dst <<= 2;
        ++shift;
    }
    return out | ((rest >> shift) << (2 * shift));
}

struct Block {
    Color a, b;
    int mode;          // 4 bpp: punch-through; 2 bpp: 0 direct, 1 H+V, 2 H only, 3 V only
    int8_t mod[4][8];  // raw 2-bit modulation values by row and column
};

Block unpackBlock(uint32_t modulation, uint32_t colour, int bpp) {
    // Bit 0 of the colour word is the mode. The empty braces zero the modulation values, which
    // matters for the 2 bpp pixels that are not stored.
    Block blk{colorA(colour), colorB(colour), int(colour & 1), {}};
    uint32_t bits = modulation;
    if (bpp == 4) {
        // The first pixel sits in the lowest bits, and the rows follow from the top.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x, bits >>= 2) blk.mod[y][x] = int8_t(bits & 3);
        return blk;
    }
    // The direct 2 bpp mode has one bit for each of the 32 pixels, so a pixel takes either colour
    // A (0) or colour B (3) with no blend.
    if (!blk.mode) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x, bits >>= 1) blk.mod[y][x] = (bits & 1) ? 3 : 0;
        return blk;
    }
    // Interpolated mode: the low bit of the first value chooses H+V or H-only/V-only, and the
    // low bit of the centre value (row 2, column 4) then chooses between those two.
    if (bits & 1) {
        blk.mode = (bits & (1u << 20)) ? 3 : 2;
        // Bit 20 has served as the selector, so the value's high bit is copied into it. The centre
        // value can then only be 0 or 3.
        if (bits & (1u << 21))
            bits |= 1u << 20;
        else
            bits &= ~(1u << 20);
    }
    // The same repair for the first value, whose low bit was also used as a selector.
    if (bits & 2)
        bits |= 1;
    else
        bits &= ~1u;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            if (((x ^ y) & 1) == 0) {
                blk.mod[y][x] = int8_t(bits & 3);
                bits >>= 2;
            }
    return blk;
}

}  // namespace

// The smallest stored level is 2 x 2 blocks of 8 bytes. A 1 x 1 level at 4 bpp therefore counts as
// 8 x 8 and takes 8 * 8 * 4 / 8 = 32 bytes.
size_t PVRTCLevelSize(int width, int height, int bpp) {
    const size_t w = size_t(std::max(width, bpp == 2 ? 16 : 8));
    const size_t h = size_t(std::max(height, 8));
    return w * h * size_t(bpp) / 8;
}

// Returns tightly packed RGBA rows of width x height, or an empty vector if the arguments do not
// describe a whole PVRTC level.
std::vector<uint8_t> PVRTCDecompress(const uint8_t* data, size_t size, int width, int height,
                                     int bpp) {
    if ((bpp != 2 && bpp != 4) || width <= 0 || height <= 0 || !isPowerOfTwo(uint32_t(width)) ||
        !isPowerOfTwo(uint32_t(height)) || size < PVRTCLevelSize(width, height, bpp))
        return {};
    const int bw = bpp == 2 ? 8 : 4, bh = 4;
    // Levels below the minimum size are stored padded: decode the padded image, keep the corner.
    const int pw = std::max(width, 2 * bw), ph = std::max(height, 2 * bh);
    const int nx = pw / bw, ny = ph / bh;

    std::vector<Block> blocks(size_t(nx) * size_t(ny));
    for (int by = 0; by < ny; ++by)
        for (int bx = 0; bx < nx; ++bx) {
            // Each block is 8 bytes: the modulation word, then the colour word.
            const uint8_t* p =
                data + size_t(twiddle(uint32_t(nx), uint32_t(ny), uint32_t(bx), uint32_t(by))) * 8;
            blocks[size_t(by) * size_t(nx) + size_t(bx)] = unpackBlock(le32(p), le32(p + 4), bpp);
        }
    auto blockAt = [&](int bx, int by) -> const Block& {
        // Block coordinates wrap around the edges, so -1 means the last column. The added nx is
        // needed because % keeps the sign of a negative number in C++.
        bx = (bx % nx + nx) % nx;
        by = (by % ny + ny) % ny;
        return blocks[size_t(by) * size_t(nx) + size_t(bx)];
    };
    static const int repVals[4] = {0, 3, 5, 8};
    // Modulation weight in eighths; 10 is added for punch-through (transparent) pixels.
    auto rawAt = [&](int x, int y) {
        // Wraps by pixel. The padded sides are even, so a wrapped neighbour keeps its place in the
        // chequerboard.
        x = (x % pw + pw) % pw;
        y = (y % ph + ph) % ph;
        return repVals[blockAt(x / bw, y / bh).mod[y % bh][x % bw]];
    };
    auto weightAt = [&](int x, int y) -> int {
        const Block& blk = blockAt(x / bw, y / bh);
        const int raw = blk.mod[y % bh][x % bw];
        if (bpp == 4) {
            if (!blk.mode) return repVals[raw];
            // Value 2 gives 14, which is weight 4 plus the transparency mark of 10. Values 0, 1
            // and 3 give plain weights.
            static const int punch[4] = {0, 4, 14, 8};
            return punch[raw];
        }
        // Pixels that have a value of their own use it directly. In the interpolated modes the
        // others average their neighbours, which may lie in the next block.
        if (blk.mode == 0 || ((x ^ y) & 1) == 0) return repVals[raw];
        // The added 2 rounds to nearest: neighbours 8, 8, 5 and 3 give 26 / 4 = 6.
        if (blk.mode == 1)
            return (rawAt(x, y - 1) + rawAt(x, y + 1) + rawAt(x - 1, y) + rawAt(x + 1, y) + 2) / 4;
        if (blk.mode == 2) return (rawAt(x - 1, y) + rawAt(x + 1, y) + 1) / 2;
        return (rawAt(x, y - 1) + rawAt(x, y + 1) + 1) / 2;
    };

    // Colours A and B are bilinear between the block centres, at (bw*bh) times their value.
    const int colourShift = bpp == 2 ? 7 : 6, alphaShift = bpp == 2 ? 5 : 4;
    // Removes the interpolation scale and widens 5 bits to 8 in one step, keeping the fraction
    // bits until then. At 4 bpp a full channel is 31 * 16 = 496, and 496 >> 6 plus 496 >> 1 is 7 +
    // 248 = 255.
    auto expand = [&](int num) { return (num >> colourShift) + (num >> (colourShift - 5)); };
    // The same for 4-bit alpha: at 4 bpp, 15 * 16 = 240 gives 15 + 240 = 255.
    auto expandAlpha = [&](int num) { return (num >> alphaShift) + (num >> (alphaShift - 4)); };

    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Colours belong to block centres, so the position is moved back by half a block to find
        // the four blocks around the pixel.
        const int ys = y - bh / 2;
        // Division in C++ rounds towards zero, so negative positions need this form to round down.
        // For y 0 with bh 4, ys is -2, by is -1 and fy is 2: halfway between the wrapped last row
        // and row 0.
        const int by = ys >= 0 ? ys / bh : (ys - bh + 1) / bh;
        const int fy = ys - by * bh;
        for (int x = 0; x < width; ++x) {
            const int xs = x - bw / 2;
            const int bx = xs >= 0 ? xs / bw : (xs - bw + 1) / bw;
            const int fx = xs - bx * bw;
            const Block& P = blockAt(bx, by);
            const Block& Q = blockAt(bx + 1, by);
            const Block& R = blockAt(bx, by + 1);
            const Block& S = blockAt(bx + 1, by + 1);
            // The four weights add up to bw * bh, which is the scale that expand and expandAlpha
            // take out again.
            const int wp = (bw - fx) * (bh - fy), wq = fx * (bh - fy), wr = (bw - fx) * fy,
                      ws = fx * fy;
            auto lerp = [&](int Color::*c, const Color Block::*which) {
                return (P.*which).*c * wp + (Q.*which).*c * wq + (R.*which).*c * wr +
                       (S.*which).*c * ws;
            };
            const int ar = expand(lerp(&Color::r, &Block::a)),
                      ag = expand(lerp(&Color::g, &Block::a));
            const int ab = expand(lerp(&Color::b, &Block::a)),
                      aa = expandAlpha(lerp(&Color::a, &Block::a));
            const int br = expand(lerp(&Color::r, &Block::b)),
                      bg = expand(lerp(&Color::g, &Block::b));
            const int bb = expand(lerp(&Color::b, &Block::b)),
                      ba = expandAlpha(lerp(&Color::a, &Block::b));

            int m = weightAt(x, y);
            // The largest plain weight is 8, so anything above 10 carries the transparency mark,
            // which is removed before the blend.
            const bool punchThrough = m > 10;
            if (punchThrough) m -= 10;
            uint8_t* o = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Blends in eighths: weight 0 gives colour A, 8 gives colour B, and 4 the middle of
            // both.
            o[0] = uint8_t((ar * (8 - m) + br * m) / 8);
            o[1] = uint8_t((ag * (8 - m) + bg * m) / 8);
            o[2] = uint8_t((ab * (8 - m) + bb * m) / 8);
            o[3] = punchThrough ? 0 : uint8_t((aa * (8 - m) + ba * m) / 8);
        }
    }
    return out;
}

// *image is assigned only after every check has passed, so on failure it keeps its old content.
// The error text is optional.
bool PVRReadMemory(const uint8_t* data, size_t size, PVRImage* image, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (size < kHeaderSize) return fail("too short for a PVR header");
    uint32_t h[13];
    // All 13 header words are read as little-endian, whatever the host's byte order.
    for (int i = 0; i < 13; ++i) h[i] = le32(data + 4 * i);
    if (h[0] != kHeaderSize || h[11] != kTag) return fail("not a PVR version 2 file");
    const uint32_t height = h[1], width = h[2], numMipmaps = h[3], flags = h[4], dataLength = h[5];
    if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize)
        return fail("bad texture size");
    PVRPixelFormat format;
    char buf[64];
    if (!formatForType(flags & 0xff, &format)) {
        std::snprintf(buf, sizeof buf, "unsupported pixel format 0x%x", flags & 0xff);
        return fail(buf);
    }
    if ((flags & kFlagCubeMap) || h[12] > 1) return fail("several surfaces are not supported");
    // The decoder's block order is defined over power-of-two grids only.
    if (isPVRTC(format) && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        return fail("PVRTC texture size is not a power of two");
    if (!isPVRTC(format) && (flags & kFlagTwiddled))
        return fail("twiddled pixels are not supported");
    // The count in the header leaves out the top level. A 256 x 256 texture has a chain of 9, so
    // at most 8 are accepted here.
    if (numMipmaps >= uint32_t(mipChainLength(width, height)))
        return fail("more mip levels than the size allows");
    // The first check of the function ensures that the size is at least the header's, so this
    // subtraction cannot wrap.
    if (dataLength > size - kHeaderSize) return fail("file is truncated");

    PVRImage out;
    out.format = format;
    // For PVRTC, RGB formats and I8 the header flag alone decides; the listed formats have an
    // alpha channel by their layout.
    out.hasAlpha = (flags & kFlagAlpha) != 0 || format == PVRPixelFormat::RGBA4444 ||
                   format == PVRPixelFormat::RGBA5551 || format == PVRPixelFormat::RGBA8888 ||
                   format == PVRPixelFormat::BGRA8888 || format == PVRPixelFormat::AI88 ||
                   format == PVRPixelFormat::A8;
    size_t offset = kHeaderSize;
    const size_t end = kHeaderSize + dataLength;
    int w = int(width), hgt = int(height);
    for (uint32_t level = 0; level <= numMipmaps; ++level) {
        const size_t n = levelSize(format, w, hgt);
        // offset does not pass end, so the difference is the room left. Bytes after the last level
        // are ignored.
        if (n > end - offset) return fail("file is truncated");
        out.levels.push_back({w, hgt, std::vector<uint8_t>(data + offset, data + offset + n)});
        offset += n;
        // Each side halves but stops at 1, so 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        w = std::max(1, w / 2);
        hgt = std::max(1, hgt / 2);
    }
    *image = std::move(out);
    return true;
}

bool PVRReadFile(const std::string& path, PVRImage* image) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing bundle file leaves its feature empty without noise.
        if (errno != ENOENT) std::fprintf(stderr, "cannot open PVR file %s\n", path.c_str());
        return false;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::string error;
    if (!PVRReadMemory(bytes.data(), bytes.size(), image, &error)) {
        std::fprintf(stderr, "PVR file %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

namespace {

// GL format and type of the uncompressed formats GL takes as they are.
void glFormatOf(PVRPixelFormat f, GLenum* format, GLenum* type) {
    *format = GL_RGBA;
    *type = GL_UNSIGNED_BYTE;
    switch (f) {
        case PVRPixelFormat::RGBA4444:
            *type = GL_UNSIGNED_SHORT_4_4_4_4;
            break;
        case PVRPixelFormat::RGBA5551:
            *type = GL_UNSIGNED_SHORT_5_5_5_1;
            break;
        case PVRPixelFormat::RGB565:
            *format = GL_RGB;
            *type = GL_UNSIGNED_SHORT_5_6_5;
            break;
        case PVRPixelFormat::RGB888:
            *format = GL_RGB;
            break;
        case PVRPixelFormat::I8:
            *format = GL_LUMINANCE;
            break;
        case PVRPixelFormat::AI88:
            *format = GL_LUMINANCE_ALPHA;
            break;
        case PVRPixelFormat::A8:
            *format = GL_ALPHA;
            break;
        // RGBA8888 needs nothing beyond the defaults set above. uploadLevel deals with BGRA8888
        // and PVRTC before it gets here.
        default:
            break;
    }
}

// Uploads one level into the bound texture; false when it cannot be decoded.
bool uploadLevel(const PVRImage& image, const PVRLevel& lv, GLint level, bool nativePVRTC) {
    const GLsizei w = lv.width, h = lv.height;
    if (isPVRTC(image.format)) {
        const int bpp = image.format == PVRPixelFormat::PVRTC2 ? 2 : 4;
        // With the extension the stored bytes go to the driver as they are, including the padding
        // of small levels. The alpha flag picks the RGB or RGBA variant.
        if (nativePVRTC) {
            const GLenum fmt = bpp == 2 ? (image.hasAlpha ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
                                                          : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG)
                                        : (image.hasAlpha ? GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG
                                                          : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG);
            glCompressedTexImage2D(GL_TEXTURE_2D, level, fmt, w, h, 0, GLsizei(lv.bytes.size()),
                                   lv.bytes.data());
            return true;
        }
        // Without it the level is decoded on the CPU and uploaded as RGBA, which takes 8 or 16
        // times the memory of the compressed blocks for all but the smallest levels.
        const std::vector<uint8_t> rgba =
            PVRTCDecompress(lv.bytes.data(), lv.bytes.size(), w, h, bpp);
        if (rgba.empty()) return false;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        return true;
    }
    if (image.format == PVRPixelFormat::BGRA8888) {
        // Core ES 2.0 has no BGRA upload format, so red and blue are swapped in a copy; the image
        // itself is const.
        std::vector<uint8_t> rgba(lv.bytes);
        for (size_t p = 0; p + 3 < rgba.size(); p += 4) std::swap(rgba[p], rgba[p + 2]);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        return true;
    }
    GLenum format, type;
    glFormatOf(image.format, &format, &type);
    // ES 2.0 requires the internal format to equal the pixel format, so the same value is passed
    // twice.
    glTexImage2D(GL_TEXTURE_2D, level, GLint(format), w, h, 0, format, type, lv.bytes.data());
    return true;
}

}  // namespace

PVRTexture PVRTextureCreate(const PVRImage& image) {
    PVRTexture tex;
    if (image.levels.empty()) return tex;
    const bool native = isPVRTC(image.format) && HasGLExtension("GL_IMG_texture_compression_pvrtc");

    // The caller's texture binding and unpack alignment are saved here and put back before
    // returning, on failure too.
    GLint previousTexture = 0, previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    // Clears errors left by earlier GL calls, which would otherwise be taken for a failed upload
    // below.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are packed without padding. An RGB888 row 3 pixels wide has 9 bytes, but with the
    // default alignment of 4 GL would step 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool ok = true;
    // Stops at the first level that cannot be decoded or that GL refuses.
    for (size_t i = 0; i < image.levels.size() && ok; ++i)
        ok = uploadLevel(image, image.levels[i], GLint(i), native) && glGetError() == GL_NO_ERROR;

    const PVRLevel& top = image.levels.front();
    const bool pot = isPowerOfTwo(uint32_t(top.width)) && isPowerOfTwo(uint32_t(top.height));
    // ES 2.0 samples mip levels only over a complete power-of-two chain.
    const bool mipmapped = image.levels.size() > 1 && pot &&
                           int(image.levels.size()) == mipChainLength(top.width, top.height);
    // A mipmap filter over an incomplete chain would make the texture sample as black, so such
    // images use plain linear filtering on the top level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // ES 2.0 also demands clamping for textures whose sides are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    if (!ok) {
        // Partly filled textures are not kept: the name is deleted and the caller gets the default
        // record.
        glDeleteTextures(1, &name);
        return tex;
    }
    tex.name = name;
    tex.width = top.width;
    tex.height = top.height;
    tex.numLevels = int(image.levels.size());
    return tex;
}

PVRTexture PVRTextureLoad(const std::string& path) {
    PVRImage image;
    if (!PVRReadFile(path, &image)) return {};
    return PVRTextureCreate(image);
}
