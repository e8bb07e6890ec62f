/*
 * Checks PVR textures at three depths: raw PVRTC blocks expanded to RGBA, a whole file parsed from
 * memory, and a file on disk turned into a GL texture. Inputs are assembled here word by word, so
 * expected pixels can be worked out by hand from the modulation and colour words. The first two
 * groups need no GL context; the last runs in a fixture that owns a context and a temporary
 * directory, and two of its tests read texels back through a framebuffer. Broken input has to end
 * in an empty result, an error text or texture name 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/GLUtils.h"
#include "engine/PVRTexture.h"
#include "tests/support/GlContext.h"

namespace {

// Appends the lowest byte first, whatever the host's byte order: 0x0000ffff becomes ff ff 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A PVR version 2 file: header, then the levels' bytes.
std::vector<uint8_t> pvrFile(uint32_t width, uint32_t height, uint32_t mipmaps, uint32_t flags,
                             const std::vector<uint8_t>& data, uint32_t bpp) {
    // The header is 13 words, 52 bytes, which is also its first value. Height comes before width,
    // the data length is the sixth word (byte 20) and the tag the twelfth (byte 44); the tests
    // below corrupt those two by offset. `mipmaps` counts the levels below the base one, so 2
    // means three levels in `data`.
    std::vector<uint8_t> f;
    for (uint32_t v : {52u, height, width, mipmaps, flags, uint32_t(data.size()), bpp, 0u, 0u, 0u,
                       0u, 0x21525650u, 1u})
        put32(f, v);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// PVRTC block: modulation word, then colour word.
void putBlock(std::vector<uint8_t>& out, uint32_t modulation, uint32_t colour) {
    put32(out, modulation);
    put32(out, colour);
}

// Opaque colour A red (RGB 554) and opaque colour B blue (RGB 555).
constexpr uint32_t kRedBlue = 0x80000000u | (31u << 16) | 0x8000u | (31u << 10);

// Identical blocks make the result independent of block order and of blending between neighbours:
// whatever is interpolated, colours A and B stay the same over the whole image. A pixel then
// depends on its modulation alone.
std::vector<uint8_t> uniformPVRTC(int blocks, uint32_t modulation, uint32_t colour) {
    std::vector<uint8_t> d;
    for (int i = 0; i < blocks; ++i) putBlock(d, modulation, colour);
    return d;
}

// A directory of its own for one object, deleted with all its contents by the destructor. The
// process id keeps parallel test runs apart, the counter keeps objects within one process apart.
class TempDir {
public:
    TempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("pvrtest_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const auto p = path_ / name;
        // `name` may contain folders, as in "sky/face.pvr", and an ofstream does not create them.
        std::filesystem::create_directories(p.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller gets the path to open.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

// Reads level 0 of a texture by drawing nothing: attach it to a framebuffer and read back.
std::vector<uint8_t> readTexture(GLuint tex, int w, int h) {
    // The binding is put back at the end, so the caller's framebuffer stays current after the
    // temporary one is deleted.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    // A texture that cannot be attached gives an empty vector, which the callers catch by checking
    // the size before they index into it.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    else
        px.clear();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fb);
    return px;
}

}  // namespace

// One modulation word with the colour expected from it over red A and blue B. At 4 bpp a pixel has
// two bits, so 0x55555555 gives all pixels code 1 and 0xaaaaaaaa code 2. Mixed values are cut, not
// rounded: 5/8 of 255 is 159.4, giving 159, and 3/8 is 95.6, giving 95.
struct ModulationCase {
    uint32_t modulation;
    bool punchThrough;
    uint8_t r, g, b, a;
};

class PVRTC4Uniform : public testing::TestWithParam<ModulationCase> {};

TEST_P(PVRTC4Uniform, EveryPixelMixesColoursAAndB) {
    const ModulationCase& c = GetParam();
    // The lowest bit of the colour word switches the block to punch-through mode; colour A's own
    // bits start above it.
    const uint32_t colour = kRedBlue | (c.punchThrough ? 1u : 0u);
    const auto data = uniformPVRTC(4, c.modulation, colour);
    const auto rgba = PVRTCDecompress(data.data(), data.size(), 8, 8, 4);
    ASSERT_EQ(rgba.size(), 8u * 8u * 4u);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        ASSERT_EQ(rgba[i + 0], c.r) << i;
        ASSERT_EQ(rgba[i + 1], c.g) << i;
        ASSERT_EQ(rgba[i + 2], c.b) << i;
        ASSERT_EQ(rgba[i + 3], c.a) << i;
    }
}

// Weights 0, 3/8, 5/8 and 1 of colour B; in punch-through mode 0, 1/2 (transparent), 1.
INSTANTIATE_TEST_SUITE_P(Cases, PVRTC4Uniform,
                         testing::Values(ModulationCase{0x00000000u, false, 255, 0, 0, 255},
                                         ModulationCase{0x55555555u, false, 159, 0, 95, 255},
                                         ModulationCase{0xaaaaaaaau, false, 95, 0, 159, 255},
                                         ModulationCase{0xffffffffu, false, 0, 0, 255, 255},
                                         ModulationCase{0x55555555u, true, 127, 0, 127, 255},
                                         ModulationCase{0xaaaaaaaau, true, 127, 0, 127, 0},
                                         ModulationCase{0xffffffffu, true, 0, 0, 255, 255}));

// Modulation 0 takes colour A alone, so the translucent black in B cannot affect the values
// checked.
TEST(PVRTC, TranslucentColoursCarryTheirAlpha) {
    // Colour A translucent: alpha 3 of 7 (bits 14-12), red 15 of 15; B translucent black.
    const uint32_t colour = (3u << 12) | (15u << 8);
    const auto data = uniformPVRTC(4, 0, colour);
    const auto rgba = PVRTCDecompress(data.data(), data.size(), 8, 8, 4);
    ASSERT_FALSE(rgba.empty());
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[3], 0x66);  // 3 bits 011 -> 4 bits 0110 -> 0x66
}

TEST(PVRTC, BlocksAreTwiddledAndCentresTakeTheirOwnColour) {
    // 8 x 8 at 4 bpp is 2 x 2 blocks stored in Morton order: (0,0), (0,1), (1,0), (1,1).
    const uint32_t red = 0x8000u | (31u << 10), green = 0x8000u | (31u << 5), blue = 0x8000u | 0x1e,
                   white = 0xffffu;
    std::vector<uint8_t> d;
    // White has the mode bit set as well, which does no harm here: modulation 0 means pure colour
    // A in either mode. Colour B is opaque black and stays unused.
    for (uint32_t c : {red, green, blue, white}) putBlock(d, 0, c | 0x80000000u);
    const auto rgba = PVRTCDecompress(d.data(), d.size(), 8, 8, 4);
    ASSERT_FALSE(rgba.empty());
    // Points at the red byte of pixel (x, y). Blocks are 4 x 4 with their colour centred on offset
    // (2, 2), hence the samples at 2 and 6.
    auto at = [&](int x, int y) { return &rgba[size_t(y * 8 + x) * 4]; };
    EXPECT_EQ(at(2, 2)[0], 255);  // block (0,0): red
    EXPECT_EQ(at(2, 2)[1], 0);
    EXPECT_EQ(at(2, 6)[1], 255);  // block (0,1): green
    EXPECT_EQ(at(2, 6)[0], 0);
    EXPECT_EQ(at(6, 2)[2], 255);  // block (1,0): blue
    EXPECT_EQ(at(6, 2)[0], 0);
    EXPECT_EQ(at(6, 6)[0], 255);  // block (1,1): white
    EXPECT_EQ(at(6, 6)[1], 255);
    // Between two centres the colour is blended (red and blue, half way).
    EXPECT_GT(at(4, 2)[0], 100);
    // Column 4 lies midway between the centres at 2 and 6, so red and blue should each be near
    // 127; row 2 runs through the centres, so the lower blocks add nothing.
    EXPECT_GT(at(4, 2)[2], 100);
}

// The mode bit of kRedBlue is clear, which selects one bit per pixel: 0 is colour A, 1 is colour
// B.
TEST(PVRTC, TwoBppDirectModeUsesOneBitPerPixel) {
    // 16 x 8 at 2 bpp is 2 x 2 blocks of 8 x 4; the low 16 bits cover the block's first 2 rows.
    const auto data = uniformPVRTC(4, 0x0000ffffu, kRedBlue);
    const auto rgba = PVRTCDecompress(data.data(), data.size(), 16, 8, 2);
    ASSERT_EQ(rgba.size(), 16u * 8u * 4u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
            // The pattern repeats with the block height of 4, so rows 0, 1, 4 and 5 are blue and
            // the rest red.
            const bool blue = (y % 4) < 2;
            ASSERT_EQ(p[0], blue ? 0 : 255) << x << "," << y;
            ASSERT_EQ(p[2], blue ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
}

// The mode bit is set here. Bit 0 of the modulation word is cleared, yet the first pixel must
// still come out as pure B: read as code 2 it would have weight 5/8 and a red of 95.
TEST(PVRTC, TwoBppInterpolatedModeAveragesTheNeighbours) {
    // Stored values all 3 (colour B); the others average their stored neighbours: also B.
    const auto data = uniformPVRTC(4, 0xffffffffu & ~1u, kRedBlue | 1u);
    const auto rgba = PVRTCDecompress(data.data(), data.size(), 16, 8, 2);
    ASSERT_FALSE(rgba.empty());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        ASSERT_EQ(rgba[i], 0) << i / 4;
        ASSERT_EQ(rgba[i + 2], 255) << i / 4;
    }
}

TEST(PVRTC, SmallLevelsAreDecodedFromTheirPaddedBlocks) {
    // A level takes at least 2 x 2 blocks of 8 bytes, so tiny ones still need 32 bytes. Above that
    // the size follows the pixels: 64 x 32 at 4 bits is 1024.
    EXPECT_EQ(PVRTCLevelSize(2, 2, 4), 32u);
    EXPECT_EQ(PVRTCLevelSize(1, 1, 2), 32u);
    EXPECT_EQ(PVRTCLevelSize(64, 32, 4), 1024u);
    const auto data = uniformPVRTC(4, 0, kRedBlue);
    const auto rgba = PVRTCDecompress(data.data(), data.size(), 2, 2, 4);
    // The padding is cropped away: 2 x 2 pixels of 4 bytes are returned, not the 8 x 8 that were
    // stored.
    ASSERT_EQ(rgba.size(), 16u);
    EXPECT_EQ(rgba[0], 255);
    // Too few bytes, or a size that is not a power of two, gives nothing.
    EXPECT_TRUE(PVRTCDecompress(data.data(), 31, 2, 2, 4).empty());
    // 32 bytes would be enough for 2 x 2 blocks, so it is the width of 6 that is refused, not the
    // length.
    EXPECT_TRUE(PVRTCDecompress(data.data(), data.size(), 6, 8, 4).empty());
}

TEST(PVRFile, ReadsLevelsAndRefusesBrokenFiles) {
    std::vector<uint8_t> levels;
    // 16, 4 and 1 pixels of 4 bytes make 84 bytes holding their own offsets. The last level starts
    // at byte 80, so its first byte must read 80.
    for (int i = 0; i < (4 * 4 + 2 * 2 + 1) * 4; ++i) levels.push_back(uint8_t(i));
    const auto good = pvrFile(4, 4, 2, 0x12 | 0x100, levels, 32);
    PVRImage image;
    std::string error;
    ASSERT_TRUE(PVRReadMemory(good.data(), good.size(), &image, &error)) << error;
    EXPECT_EQ(image.format, PVRPixelFormat::RGBA8888);
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[1].width, 2);
    EXPECT_EQ(image.levels[2].bytes.size(), 4u);
    EXPECT_EQ(image.levels[2].bytes[0], uint8_t(80));

    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto badTag = good;
    badTag[44] = 'X';
    // Three mipmaps mean four levels, but a 4 x 4 image is down to 1 x 1 at the third.
    std::vector<uint8_t> tooManyLevels = pvrFile(4, 4, 3, 0x12, levels, 32);
    // The inputs to be refused. The huge size needs 2^62 bytes, which 32-bit arithmetic would wrap
    // to 0, and the 12 x 8 PVRTC file carries the 48 bytes its area asks for, leaving its width as
    // the reason.
    const Bad bad[] = {
        {"truncated data", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"bad tag", badTag},
        {"too many levels", tooManyLevels},
        {"zero size", pvrFile(0, 4, 0, 0x12, levels, 32)},
        {"huge size", pvrFile(1u << 30, 1u << 30, 0, 0x12, levels, 32)},
        {"unknown format", pvrFile(4, 4, 0, 0x7f, levels, 32)},
        {"PVRTC not power of two", pvrFile(12, 8, 0, 0x19, std::vector<uint8_t>(48), 4)},
        {"data length past the end",
         [&] {
             // Raises the low byte of the data length from 84 to 255 while 84 bytes follow the
             // header.
             auto f = good;
             f[20] = 0xff;
             return f;
         }()},
    };
    for (const Bad& b : bad) {
        // Cleared so that a message left by the previous case cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(PVRReadMemory(b.bytes.data(), b.bytes.size(), &image, &error)) << b.name;
        EXPECT_FALSE(error.empty()) << b.name;
    }
}

// A fatal failure in SetUp keeps the test body from running, so no GL call is made without a
// working context.
class PVRLoadGl : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    testsupport::GlContext gl{16, 16};
    TempDir dir;
};

TEST_F(PVRLoadGl, UncompressedFileBecomesATrilinearTexture) {
    std::vector<uint8_t> levels;
    // Red rises by 16 per texel, so a swapped row or column shows in the comparison. The smaller
    // levels hold other values, which would reveal a wrong level or offset.
    for (int i = 0; i < 4 * 4; ++i) levels.insert(levels.end(), {uint8_t(i * 16), 10, 200, 255});
    for (int i = 0; i < 2 * 2 + 1; ++i) levels.insert(levels.end(), {1, 2, 3, 4});
    const std::string path = dir.write("sky/face.pvr", pvrFile(4, 4, 2, 0x12 | 0x100, levels, 32));
    const PVRTexture tex = PVRTextureLoad(path);
    ASSERT_NE(tex.name, 0u);
    EXPECT_EQ(tex.width, 4);
    EXPECT_EQ(tex.height, 4);
    EXPECT_EQ(tex.numLevels, 3);
    glBindTexture(GL_TEXTURE_2D, tex.name);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto px = readTexture(tex.name, 4, 4);
    ASSERT_EQ(px.size(), 64u);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.end()),
              std::vector<uint8_t>(levels.begin(), levels.begin() + 64));
    glDeleteTextures(1, &tex.name);
}

TEST_F(PVRLoadGl, SingleLevelAndGreyFormatsUpload) {
    // GL's default unpack alignment of 4 would look for the second row at byte 4 instead of 3 and
    // run past the six bytes.
    std::vector<uint8_t> grey = {0, 50, 100, 150, 200, 250};  // 3 x 2, rows not 4-byte aligned
    const PVRTexture tex = PVRTextureLoad(dir.write("grey.pvr", pvrFile(3, 2, 0, 0x16, grey, 8)));
    ASSERT_NE(tex.name, 0u);
    EXPECT_EQ(tex.numLevels, 1);
    glBindTexture(GL_TEXTURE_2D, tex.name);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    // With one level a mipmap filter would leave the texture incomplete, so plain linear is
    // expected.
    EXPECT_EQ(minFilter, GL_LINEAR);
    glDeleteTextures(1, &tex.name);
}

TEST_F(PVRLoadGl, PVRTCFileIsDecodedWhenTheGlLacksIt) {
    // With the extension the blocks could be uploaded as they are, and a compressed texture need
    // not be readable through a framebuffer.
    if (HasGLExtension("GL_IMG_texture_compression_pvrtc")) GTEST_SKIP() << "GL decodes PVRTC";
    // 8 x 8 at 4 bpp with levels 4, 2 and 1 (each padded to 2 x 2 blocks): all colour B.
    const auto data = uniformPVRTC(16, 0xffffffffu, kRedBlue);
    const std::string path = dir.write("moon/moon.pvr", pvrFile(8, 8, 3, 0x19 | 0x100, data, 4));
    const PVRTexture tex = PVRTextureLoad(path);
    ASSERT_NE(tex.name, 0u);
    EXPECT_EQ(tex.numLevels, 4);
    const auto px = readTexture(tex.name, 8, 8);
    ASSERT_EQ(px.size(), 256u);
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i], 0);
        ASSERT_EQ(px[i + 2], 255);
    }
    glBindTexture(GL_TEXTURE_2D, tex.name);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    glDeleteTextures(1, &tex.name);
}

TEST_F(PVRLoadGl, MissingOrTruncatedFileGivesNoTexture) {
    EXPECT_EQ(PVRTextureLoad(dir.path() + "/absent.pvr").name, 0u);
    const auto data = uniformPVRTC(4, 0, kRedBlue);
    auto file = pvrFile(8, 8, 0, 0x19, data, 4);
    // Drops the last block, so the header still announces 32 bytes where 24 remain.
    file.erase(file.end() - 8, file.end());
    const PVRTexture tex = PVRTextureLoad(dir.write("cut.pvr", file));
    EXPECT_EQ(tex.name, 0u);
    EXPECT_EQ(tex.width, 0);
    // The refusal must not leave a GL error behind for a later check to trip over.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
