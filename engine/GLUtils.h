#pragma once
// Small GL helpers shared by the engines: framebuffer state, offscreen render targets, the
// frame's scissor rectangle, program building and extension tests. GL thread only.
#include <GLES2/gl2.h>

#include <memory>

struct SphereView;

struct GLFramebufferState {
    int framebuffer;
    int viewportX, viewportY, viewportWidth, viewportHeight;
};

// Names 0 mean "not created".
struct RenderTarget {
    int width, height;
    GLuint framebuffer;
    GLuint texture;
};

void SaveFramebufferState(GLFramebufferState* state);
void RestoreFramebufferState(const GLFramebufferState* state);

// format 2: half-float texels; anything else: 8-bit texels.
RenderTarget RenderTargetCreate(int width, int height, int format);
void RenderTargetBind(const RenderTarget* target);
void RenderTargetDestroy(RenderTarget* target);

void ApplyScissor(const SphereView* view, int width, int height);
void ApplyScissorForFramebufferState(const SphereView* view, const GLFramebufferState* state);
void ApplyScissorForRenderTarget(const SphereView* view, const RenderTarget* target);
// The view's scissor (or the whole target) scaled to a target of width x height and cut to
// it. As glScissor takes it; width or height may be 0.
void ViewScissorRect(const SphereView* view, int width, int height, int rect[4]);
// The same cut to the view's content rectangle: what the weather layers draw never reaches past
// it, and the software rasteriser's work shrinks with it.
void ContentScissorRect(const SphereView* view, int width, int height, int rect[4]);
void ApplyContentScissor(const SphereView* view, int width, int height);

// Called after both shaders are attached and before linking: bind attribute names here.
using BindAttributesFunc = void (*)(GLuint program);

GLuint BuildGLProgram(const char* const* vertexSources, int vertexCount,
                      const char* const* fragmentSources, int fragmentCount,
                      BindAttributesFunc bind);
// `derivatives` enables the standard-derivatives extension in the fragment shader.
GLuint BuildGLProgramEx(const char* const* vertexSources, int vertexCount,
                        const char* const* fragmentSources, int fragmentCount,
                        BindAttributesFunc bind, int derivatives);
int CompileGLShader(GLuint* shader, GLenum type, const char* const* sources, int count);
// The sources behind the precision line (and the extension line when asked); `count` grows.
std::unique_ptr<const char*[]> PrefixShaderSources(const char* const* sources, int* count,
                                                   int derivatives);

int HasGLExtension(const char* name);
// Whole-word test of `name` in a space-separated extension list.
int ExtensionListHas(const char* extensions, const char* name);
int HasBlendMinMax();
