/*
 * Wraps the OpenGL ES calls for offscreen drawing, scissoring and shader building. Creating a
 * target saves the framebuffer and viewport, builds its objects and puts both back, so it can be
 * done between draws. The scissor functions derive from one helper that scales the view's
 * rectangle to a target's size; one family applies it as scaled, the other first cuts it to the
 * target and the content rectangle. Program building prefixes the sources, compiles both shaders,
 * lets the caller bind attributes and links, with 0 as the result of any failure.
 */
#include "engine/GLUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/SphereView.h"

#ifndef GL_HALF_FLOAT_OES
#define GL_HALF_FLOAT_OES 0x8D61
#endif

// Covers the framebuffer binding and the viewport only; scissor, texture and other state stay with
// the caller.
void SaveFramebufferState(GLFramebufferState* state) {
    GLint fb = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    glGetIntegerv(GL_VIEWPORT, viewport);
    state->framebuffer = fb;
    state->viewportX = viewport[0];
    state->viewportY = viewport[1];
    state->viewportWidth = viewport[2];
    state->viewportHeight = viewport[3];
}

void RestoreFramebufferState(const GLFramebufferState* state) {
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(state->framebuffer));
    glViewport(state->viewportX, state->viewportY, state->viewportWidth, state->viewportHeight);
}

// On failure both names come back as 0 while width and height keep the requested size, so test the
// names. The new texture, or none after a failure, is left bound to the active unit.
RenderTarget RenderTargetCreate(int width, int height, int format) {
    GLFramebufferState saved;
    SaveFramebufferState(&saved);
    RenderTarget target{width, height, 0, 0};
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glGenTextures(1, &target.texture);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    // The default minifying filter expects mipmaps, which this texture lacks, and ES 2 samples
    // sizes that are not powers of two only with clamped edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA,
                 format == 2 ? GL_HALF_FLOAT_OES : GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("failed to make complete rtt framebuffer object %x\n", status);
        glDeleteFramebuffers(1, &target.framebuffer);
        glDeleteTextures(1, &target.texture);
        target.framebuffer = 0;
        target.texture = 0;
    }
    RestoreFramebufferState(&saved);
    return target;
}

// Needs a target whose creation succeeded: framebuffer 0 is the default one, and drawing would
// land there.
void RenderTargetBind(const RenderTarget* target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glViewport(0, 0, target->width, target->height);
}

void RenderTargetDestroy(RenderTarget* target) {
    if (target->framebuffer) glDeleteFramebuffers(1, &target->framebuffer);
    if (target->texture) glDeleteTextures(1, &target->texture);
    // Cleared names make a second destroy do nothing.
    target->framebuffer = 0;
    target->texture = 0;
}

namespace {

// The view's scissor rectangle scaled to a target of width x height; false without one.
bool scissorRect(const SphereView* view, int width, int height, int r[4]) {
    int x = view->scissorRectX, y = view->scissorRectY;
    int w = view->scissorRectWidth, h = view->scissorRectHeight;
    // A zero side means "no scissor set", not "draw nothing".
    if (w == 0 || h == 0) return false;
    // An axis of equal size skips the scaling and keeps its exact numbers. Otherwise the origin
    // rounds down and the size up: from 1024 to 512 pixels, x 101 and width 301 become 50 and 151.
    if (width != view->targetResX) {
        const float f = float(width) / float(view->targetResX);
        w = int(std::ceil(float(w) * f));
        x = int(float(x) * f);
    }
    if (height != view->targetResY) {
        // One extra row, so that no gap opens at the inset's edge.
        const float f = float(height) / float(view->targetResY);
        // At half height, 300 rows become ceil(150 + 1) = 151.
        h = int(std::ceil(float(h) * f + 1.0f));
        y = int(float(y) * f);
    }
    r[0] = x, r[1] = y, r[2] = w, r[3] = h;
    return true;
}

}  // namespace

void ApplyScissor(const SphereView* view, int width, int height) {
    int r[4];
    if (!scissorRect(view, width, height, r)) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(r[0], r[1], r[2], r[3]);
}

void ApplyScissorForFramebufferState(const SphereView* view, const GLFramebufferState* state) {
    ApplyScissor(view, state->viewportWidth, state->viewportHeight);
}

void ApplyScissorForRenderTarget(const SphereView* view, const RenderTarget* target) {
    ApplyScissor(view, target->width, target->height);
}

void ViewScissorRect(const SphereView* view, int width, int height, int r[4]) {
    if (!scissorRect(view, width, height, r)) r[0] = 0, r[1] = 0, r[2] = width, r[3] = height;
    // Inside the target: the view's scissor may reach past it (the insets of a frame without
    // bars give a row below and above it), and copies of the rectangle must stay inside.
    const int x0 = std::max(r[0], 0), y0 = std::max(r[1], 0);
    // Works on edges, not sizes, so that cutting one side leaves the other in place: y -1 with
    // height 1082 on a target of 1080 rows gives edges 0 and 1080.
    const int x1 = std::min(r[0] + r[2], width), y1 = std::min(r[1] + r[3], height);
    // A rectangle wholly outside ends with size 0; glScissor rejects negative sizes.
    r[0] = x0, r[1] = y0, r[2] = std::max(x1 - x0, 0), r[3] = std::max(y1 - y0, 0);
}

void ContentScissorRect(const SphereView* view, int width, int height, int r[4]) {
    ViewScissorRect(view, width, height, r);
    int x0 = r[0], y0 = r[1], x1 = r[0] + r[2], y1 = r[1] + r[3];
    // Without a content rectangle of positive size, the view's scissor alone counts.
    if (view->contentRectWidth > 0 && view->contentRectHeight > 0) {
        // Scaled outward: the part drawn on a smaller target covers at least as much.
        const float fx = float(width) / float(view->targetResX);
        const float fy = float(height) / float(view->targetResY);
        x0 = std::max(x0, int(std::floor(float(view->contentRectX) * fx)));
        y0 = std::max(y0, int(std::floor(float(view->contentRectY) * fy)));
        // The far edge is rounded as a whole rather than the width: at half size, x 101 and width
        // 300 give edges floor(50.5) = 50 and ceil(200.5) = 201.
        x1 = std::min(x1, int(std::ceil(float(view->contentRectX + view->contentRectWidth) * fx)));
        y1 = std::min(y1, int(std::ceil(float(view->contentRectY + view->contentRectHeight) * fy)));
    }
    r[0] = x0, r[1] = y0, r[2] = std::max(x1 - x0, 0), r[3] = std::max(y1 - y0, 0);
}

void ApplyContentScissor(const SphereView* view, int width, int height) {
    int r[4];
    ContentScissorRect(view, width, height, r);
    // Only a rectangle that covers the whole target turns the test off; an empty one keeps it on,
    // so nothing is drawn.
    if (r[0] <= 0 && r[1] <= 0 && r[2] >= width && r[3] >= height) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(r[0], r[1], r[2], r[3]);
}

// The result owns just the array of pointers; the caller's strings must live until the shader
// source has been set.
std::unique_ptr<const char* []> PrefixShaderSources(const char* const* sources, int* count,
                                                    int derivatives) {
    const int prefix = derivatives ? 2 : 1;
    auto out = std::make_unique<const char*[]>(size_t(*count + prefix));
    int n = 0;
    // GLSL wants extension directives ahead of any other statement, hence before the precision
    // line.
    if (derivatives) out[n++] = "#extension GL_OES_standard_derivatives : enable\n";
    out[n++] = "precision highp float;\n";
    for (int i = 0; i < *count; ++i) out[n++] = sources[i];
    *count = n;
    return out;
}

int CompileGLShader(GLuint* shader, GLenum type, const char* const* sources, int count) {
    GLuint s = glCreateShader(type);
    if (!s) return 0;
    // Null lengths: each source must end in a zero byte.
    glShaderSource(s, count, sources, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    *shader = s;
    return 1;
}

GLuint BuildGLProgramEx(const char* const* vertexSources, int vertexCount,
                        const char* const* fragmentSources, int fragmentCount,
                        BindAttributesFunc bind, int derivatives) {
    // The counts are by-value copies, raised here to include the prefix lines. The derivatives
    // extension concerns fragment shaders only, so the vertex side passes 0.
    auto vs = PrefixShaderSources(vertexSources, &vertexCount, 0);
    auto fs = PrefixShaderSources(fragmentSources, &fragmentCount, derivatives);
    GLuint vertex = 0, fragment = 0;
    if (!CompileGLShader(&vertex, GL_VERTEX_SHADER, vs.get(), vertexCount)) return 0;
    if (!CompileGLShader(&fragment, GL_FRAGMENT_SHADER, fs.get(), fragmentCount)) {
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute locations take effect at link time; bound later, they would wait for another link.
    if (bind) bind(program);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
        // An attached shader is only marked by glDeleteShader; detaching lets it go at once. After
        // a failed link, deleting the program releases both.
        glDetachShader(program, vertex);
        glDetachShader(program, fragment);
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!linked) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

GLuint BuildGLProgram(const char* const* vertexSources, int vertexCount,
                      const char* const* fragmentSources, int fragmentCount,
                      BindAttributesFunc bind) {
    return BuildGLProgramEx(vertexSources, vertexCount, fragmentSources, fragmentCount, bind, 0);
}

int ExtensionListHas(const char* extensions, const char* name) {
    // A name with a space could match across two neighbouring entries, and an empty one would
    // match anywhere.
    if (!extensions || !name || !*name || std::strchr(name, ' ')) return 0;
    const size_t len = std::strlen(name);
    // Goes on past partial hits: "GL_a" in "GL_ab GL_a" fails at the first place, where 'b'
    // follows, and succeeds at the second.
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[len] == '\0' || at[len] == ' ';
        if (starts && ends) return 1;
    }
    return 0;
}

int HasGLExtension(const char* name) {
    return ExtensionListHas(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

int HasBlendMinMax() {
    // Every writer stores the same answer, so a race between threads is harmless.
    static std::atomic<int> tested{0}, answer{0};
    // Acquire pairs with the release store below: whoever sees `tested` set also sees the answer.
    // The first result stays for the life of the process, so the first call needs a current GL
    // context.
    if (!tested.load(std::memory_order_acquire)) {
        answer.store(HasGLExtension("GL_EXT_blend_minmax"), std::memory_order_relaxed);
        tested.store(1, std::memory_order_release);
    }
    return answer.load(std::memory_order_relaxed);
}
