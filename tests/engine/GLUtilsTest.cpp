/*
 * Pins down the helpers that the engine leans on, first those that need no GL, then the GL ones.
 * Tests named GLUtils run on plain strings and structs, while those on the GLUtilsGl fixture get a
 * context of their own, 64 by 32, and stop before the body if it failed to start. Expected values
 * are mostly worked out by hand, so a change in rounding, byte order or clipping shows up as a
 * wrong number. The render target test depends on call order: state is saved first, and restored
 * before the target is destroyed.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/GLUtils.h"
#include "engine/SphereView.h"
#include "engine/SystemUtils.h"
#include "tests/support/GlContext.h"
#include "tests/support/Sanitizers.h"

namespace {

const char* kVertex =
    "attribute vec2 g_Position; void main() { gl_Position = vec4(g_Position, 0.0, 1.0); }";
const char* kFragment = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";

// A binding takes effect only when the program is linked, so the builder has to run this callback
// before its link step.
void bindPosition(GLuint program) { glBindAttribLocation(program, 0, "g_Position"); }

}  // namespace

TEST(SystemUtils, AlignUpRoundsToTheAlignment) {
    EXPECT_EQ(AlignUp(17, 16), 32u);
    // A value already on a boundary stays where it is, and 0 counts as one.
    EXPECT_EQ(AlignUp(32, 16), 32u);
    EXPECT_EQ(AlignUp(0, 16), 0u);
    EXPECT_EQ(AlignUp(1, 4), 4u);
}

TEST(SystemUtils, AlignedAllocIsAligned) {
    // 1 and 17 are not multiples of the alignment, 4096 is. Filling each block touches every byte
    // asked for, which lets a sanitizer catch a short one.
    for (size_t size : {1u, 17u, 4096u}) {
        void* p = AlignedAlloc(size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xab, size);
        AlignedFree(p);
    }
    // 256 is more than malloc promises by itself, so this alignment has to come from the helper.
    void* big = AlignedAlloc(64, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 256, 0u);
    AlignedFree(big);
}

// A freed block of a frame's size stays the heap's top, ready for the next frame, instead of
// going back to the system and being faulted in again.
TEST(SystemUtils, RetainFreedHeapKeepsAFreedBlock) {
    if (testsupport::underSanitizer())
        GTEST_SKIP() << "the sanitizer's allocator has its own thresholds";
    RetainFreedHeap();
    // 8 MiB is far above glibc's default mmap threshold. Without the call before it, such a block
    // would get its own mapping and be unmapped on free, never reaching the heap's top.
    constexpr size_t kSize = size_t(8) << 20;
    char* block = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kSize);
    std::free(block);
    // keepcost is the size of the free chunk at the heap's top. The block merges with whatever was
    // free there, so it may be larger than kSize.
    EXPECT_GE(mallinfo2().keepcost, kSize);
}

TEST(SystemUtils, Cos4MatchesTheCosine) {
    const auto c = Cos4({0.0f, 0.5f, -1.0f, 4.0f});
    EXPECT_NEAR(c[0], 1.0f, 1e-7f);
    EXPECT_NEAR(c[1], 0.8775826f, 1e-7f);
    EXPECT_NEAR(c[2], 0.5403023f, 1e-7f);
    EXPECT_NEAR(c[3], -0.6536436f, 1e-7f);
    // The sweep covers about three periods on either side of zero, so the argument must be reduced
    // correctly. Lanes 0 and 1 get x and -x and must agree, as the cosine is even.
    for (float x = -20.0f; x < 20.0f; x += 0.37f) {
        const auto r = Cos4({x, -x, x * 0.5f, x + 0.1f});
        EXPECT_NEAR(r[0], std::cos(x), 2e-6f) << x;
        EXPECT_NEAR(r[1], std::cos(x), 2e-6f) << x;
        EXPECT_NEAR(r[2], std::cos(x * 0.5f), 2e-6f) << x;
        EXPECT_NEAR(r[3], std::cos(x + 0.1f), 2e-6f) << x;
    }
}

TEST(SystemUtils, ByteLanesAddAndShift) {
    // Bytes wrap on their own and carry nothing into the next: in the second word 0x80 + 0x80 and
    // 0xff + 0x01 both give 0. Results are listed lowest byte first, so 0x04030201 + 0x01010101
    // reads 2, 3, 4, 5.
    const uint32_t a[4] = {0x04030201u, 0xff000080u, 0, 0x01010101u};
    const uint32_t b[4] = {0x01010101u, 0x01000080u, 0, 0xfefefefeu};
    uint8_t out[16];
    AddBytes16(out, a, b);
    const uint8_t sum[16] = {2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(out, sum, 16), 0);

    // Each byte shifts alone and fills with zeros: 0x10, 0x20, 0x40, 0x80 become 1, 2, 4, 8, and
    // 0xff becomes 15 with no bits from its neighbour.
    const uint32_t v[4] = {0x80402010u, 0xffffffffu, 0x00000001u, 0x7f7f7f7fu};
    ShiftBytesRight16(out, v, 4);
    const uint8_t shifted[16] = {1, 2, 4, 8, 15, 15, 15, 15, 0, 0, 0, 0, 7, 7, 7, 7};
    EXPECT_EQ(std::memcmp(out, shifted, 16), 0);
    ShiftBytesRight16(out, v, 8);
    const uint8_t zeros[16] = {};
    EXPECT_EQ(std::memcmp(out, zeros, 16), 0);
}

TEST(SystemUtils, ClockRunsForward) {
    EXPECT_DOUBLE_EQ(GetSecondsPerTick(), 1e-9);
    const uint64_t t0 = GetTimeTicks();
    // 2,000,000 ns is the 0.002 s checked below. The upper bound is loose to allow for a busy
    // machine, yet still catches a wrong unit.
    timespec ts{0, 2000000};
    nanosleep(&ts, nullptr);
    const double dt = TicksToSeconds(int64_t(GetTimeTicks() - t0));
    EXPECT_GE(dt, 0.002);
    EXPECT_LT(dt, 1.0);
}

TEST(GLUtils, ExtensionTestMatchesWholeWordsOnly) {
    // A match must be bounded by spaces or the ends of the list. A longer name that merely starts
    // the same must not end the search, as the fourth case shows, and an empty name or one
    // containing a space gives 0.
    struct Case {
        const char* list;
        const char* name;
        int expected;
    } cases[] = {
        {"GL_A GL_EXT_blend_minmax GL_B", "GL_EXT_blend_minmax", 1},
        {"GL_EXT_blend_minmax", "GL_EXT_blend_minmax", 1},
        {"GL_EXT_blend_minmax_extra", "GL_EXT_blend_minmax", 0},
        {"GL_EXT_blend_minmax_extra GL_EXT_blend_minmax", "GL_EXT_blend_minmax", 1},
        {"XGL_EXT_blend_minmax", "GL_EXT_blend_minmax", 0},
        {"GL_A GL_B", "", 0},
        {"GL_A GL_B", "GL_A GL_B", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtensionListHas(c.list, c.name), c.expected) << c.list;
}

TEST(GLUtils, PrefixAddsPrecisionAndDerivatives) {
    const char* src[] = {"a", "b"};
    int count = 2;
    auto plain = PrefixShaderSources(src, &count, 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(plain[0], "precision highp float;\n");
    EXPECT_STREQ(plain[2], "b");
    // The count is both input and output. The first call raised it to 3, so it is set back to the
    // number of sources.
    count = 2;
    auto deriv = PrefixShaderSources(src, &count, 1);
    ASSERT_EQ(count, 4);
    // GLSL ES wants #extension ahead of any ordinary code, so it has to precede the precision
    // statement.
    EXPECT_STREQ(deriv[0], "#extension GL_OES_standard_derivatives : enable\n");
    EXPECT_STREQ(deriv[1], "precision highp float;\n");
    EXPECT_STREQ(deriv[2], "a");
}

class GLUtilsGl : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    testsupport::GlContext gl{64, 32};
};

TEST_F(GLUtilsGl, BuildsProgramsAndRefusesBrokenOnes) {
    GLuint program = BuildGLProgram(&kVertex, 1, &kFragment, 1, bindPosition);
    ASSERT_NE(program, 0u);
    EXPECT_EQ(glGetAttribLocation(program, "g_Position"), 0);
    // Starting at -1 keeps a failed query from passing as 0. Shaders still attached would outlive
    // their deletion until the program itself goes.
    GLint attached = -1;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);
    glDeleteProgram(program);

    const char* broken = "void main() { gl_FragColor = nonsense; }";
    EXPECT_EQ(BuildGLProgram(&kVertex, 1, &broken, 1, bindPosition), 0u);
    // GLSL ES has no implicit conversion from int to vec4, so this fails in the vertex stage,
    // whereas the case above fails in the fragment stage.
    const char* brokenVertex = "void main() { gl_Position = 1; }";
    EXPECT_EQ(BuildGLProgram(&brokenVertex, 1, &kFragment, 1, nullptr), 0u);

    // Derivatives need the switch in a strict ES 2.0 context.
    const char* deriv = "varying vec2 v; void main() { gl_FragColor = vec4(dFdx(v.x)); }";
    const char* vs =
        "attribute vec2 g_Position; varying vec2 v; void main() { v = g_Position; gl_Position = "
        "vec4(g_Position, 0.0, 1.0); }";
    if (HasGLExtension("GL_OES_standard_derivatives")) {
        GLuint p = BuildGLProgramEx(&vs, 1, &deriv, 1, bindPosition, 1);
        EXPECT_NE(p, 0u);
        glDeleteProgram(p);
    }
    EXPECT_EQ(BuildGLProgramEx(&vs, 1, &deriv, 1, bindPosition, 0), 0u);
    EXPECT_EQ(HasBlendMinMax(), HasGLExtension("GL_EXT_blend_minmax"));
    EXPECT_EQ(HasBlendMinMax(), HasBlendMinMax());
}

TEST_F(GLUtilsGl, ScissorFollowsTheViewRecordAndTargetSize) {
    SphereView v{};
    SphereViewSetup(&v, 4.0f, 100, 64, 32, 1.0f, 0, 0, 1.0f, 0, 0.0f);
    ApplyScissor(&v, 64, 32);
    // With no rectangle set after the setup, the scissor test stays off.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    v.scissorRectX = 10;
    v.scissorRectY = 4;
    v.scissorRectWidth = 30;
    // Taller than the 32 rows of the target on purpose: ApplyScissor passes the height on
    // unclipped, unlike ContentScissorRect.
    v.scissorRectHeight = 100;
    GLint box[4];
    ApplyScissor(&v, 64, 32);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[2], 30);
    EXPECT_EQ(box[3], 100);

    // Half the width and half the height: the height gains one row.
    RenderTarget half{32, 16, 0, 0};
    ApplyScissorForRenderTarget(&v, &half);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The scale is 32/64, so 10, 4 and 30 become 5, 2 and 15. The height is 100/2 + 1 = 51.
    EXPECT_EQ(box[0], 5);
    EXPECT_EQ(box[1], 2);
    EXPECT_EQ(box[2], 15);
    EXPECT_EQ(box[3], 51);
}

// The rectangle the weather layers draw in, copy and clear stays inside the target, also where
// the view's scissor reaches past it: a frame without bars has its insets at 0 and the bottom
// one at the frame's height, a row below and above the frame.
TEST(GLUtils, ContentScissorRectStaysInsideTheTarget) {
    // Rectangles are x, y, width, height in the 64 by 32 view, and an all-zero one sets no limit.
    // In the fourth case the scale is a quarter: rows 4 to 14 become 1 to 3.5, widened to 1 to 4,
    // hence height 3. In the third, rows 2 to 42 are cut at 32, leaving 30.
    struct Case {
        int scissor[4], content[4], width, height, expected[4];
    } cases[] = {
        {{0, -1, 64, 34}, {0, 0, 0, 0}, 64, 32, {0, 0, 64, 32}},    // no bars, any part
        {{0, -1, 64, 34}, {0, 0, 0, 0}, 16, 8, {0, 0, 16, 8}},      // ... on a quarter target
        {{0, -1, 64, 34}, {8, 2, 40, 40}, 64, 32, {8, 2, 40, 30}},  // a globe past the top
        {{0, 0, 0, 0}, {8, 4, 20, 10}, 16, 8, {2, 1, 5, 3}},        // scaled outward
        {{0, 7, 64, 18}, {0, 0, 0, 0}, 64, 32, {0, 7, 64, 18}},     // bars at both edges
    };
    for (const Case& c : cases) {
        SphereView v{};
        SphereViewSetup(&v, 4.0f, 100, 64, 32, 1.0f, 0, 0, 1.0f, 0, 0.0f);
        v.scissorRectX = c.scissor[0], v.scissorRectY = c.scissor[1];
        v.scissorRectWidth = c.scissor[2], v.scissorRectHeight = c.scissor[3];
        v.contentRectX = c.content[0], v.contentRectY = c.content[1];
        v.contentRectWidth = c.content[2], v.contentRectHeight = c.content[3];
        int r[4];
        ContentScissorRect(&v, c.width, c.height, r);
        EXPECT_EQ(std::vector<int>(r, r + 4), std::vector<int>(c.expected, c.expected + 4))
            << c.width << "x" << c.height << " scissor y " << c.scissor[1] << " content "
            << c.content[2];
    }
}

TEST_F(GLUtilsGl, RenderTargetDrawsAndRestoresTheFramebuffer) {
    glViewport(0, 0, 64, 32);
    GLFramebufferState before;
    SaveFramebufferState(&before);
    // The context draws into a framebuffer of its own, so restoring has to bring back this name
    // and not assume 0.
    EXPECT_EQ(GLuint(before.framebuffer), gl.framebuffer());

    RenderTarget rt = RenderTargetCreate(16, 8, 0);
    ASSERT_NE(rt.framebuffer, 0u);
    ASSERT_NE(rt.texture, 0u);
    GLFramebufferState after;
    SaveFramebufferState(&after);
    // Creating a target must leave the caller's binding and viewport as they were.
    EXPECT_EQ(after.framebuffer, before.framebuffer);
    EXPECT_EQ(after.viewportWidth, 64);

    RenderTargetBind(&rt);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Zeroed first, so that a read which fails cannot yield the 255 expected in red.
    uint8_t px[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    // Deleting a bound framebuffer makes GL fall back to 0, so the old one is bound again before
    // the target goes.
    RestoreFramebufferState(&before);

    RenderTargetDestroy(&rt);
    EXPECT_EQ(rt.framebuffer, 0u);
    EXPECT_EQ(rt.texture, 0u);

    // Half-float texels: a complete target, or none at all where the GL cannot render them.
    RenderTarget half = RenderTargetCreate(8, 8, 2);
    EXPECT_EQ(half.framebuffer == 0, half.texture == 0);
    if (half.framebuffer) {
        RenderTargetBind(&half);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        RestoreFramebufferState(&before);
    }
    // Runs even if creation gave no target, so destroying one whose names are 0 must raise no GL
    // error. The error flag stays set until read, so the check below covers the whole test.
    RenderTargetDestroy(&half);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
