/*
 * Projects map markers from longitude and latitude to the screen, decides which of them have room
 * to show, and draws them as textured quads. Callers size the records first and then fill them,
 * since an index outside the records is dropped. Each render call lays the sprites out, moves
 * their fades and sorts the draw order before it issues one quad per sprite that is still visible
 * enough. Records, grid, draw order and GL objects share one state object, and the lookups by
 * index or point read the positions the latest layout left there.
 */
#include "engine/WorldMapPOI.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/GLUtils.h"
#include "engine/SphereView.h"
#include "engine/WorldMapInternal.h"

namespace {

// WorldMapSetPOI fills this by position, so the order of the fields must match its initializer
// list.
struct Sprite {
    float longitude, latitude;      // degrees
    float atlasX, atlasY;           // cell: left edge, bottom edge from the atlas top
    float width, height;            // pixels
    float pivotX, pivotY;           // pixels from the cell's top-left corner
    float fade;                     // 0..1
    float screenX, screenY, depth;  // last drawn frame, pixels from the top-left
    int32_t occludesOthers, isVisible;
};

// Clip-space quad placed by scaleOffset; texture coordinates placed by uvScaleOffset.
const char* kSpriteVertex = R"(
attribute vec2 g_Position;
attribute vec2 g_TexCoord0;
uniform vec4 scaleOffset;
uniform vec4 uvScaleOffset;
varying vec2 v_texCoord;
void main() {
    gl_Position = vec4(g_Position * scaleOffset.xy + scaleOffset.zw, 0.0, 1.0);
    v_texCoord = g_TexCoord0 * uvScaleOffset.xy + uvScaleOffset.zw;
}
)";
const char* kSpriteFragment = R"(
uniform sampler2D texture;
uniform vec4 color;
varying vec2 v_texCoord;
void main() { gl_FragColor = texture2D(texture, v_texCoord) * color; }
)";

// Attribute locations take effect when a program is linked. WorldMapRenderPOIs relies on 0 and 1.
void bindSpriteAttributes(GLuint program) {
    glBindAttribLocation(program, 0, "g_Position");
    glBindAttribLocation(program, 1, "g_TexCoord0");
}

// Acts on the texture bound at the time. Only one mipmap level is uploaded here, so the default
// mipmapped minification filter would leave the texture incomplete, and OpenGL ES 2 needs edge
// clamping for sizes that are not powers of two.
void setTextureParameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The comparisons are strict, so boxes that only touch do not overlap: two 40 pixel wide sprites
// at x 0 and 40 can both stay.
bool boxesOverlap(const Sprite& a, const Sprite& b) {
    return a.screenX < b.screenX + b.width && b.screenX < a.screenX + a.width &&
           a.screenY < b.screenY + b.height && b.screenY < a.screenY + a.height;
}

}  // namespace

struct WorldMapPOIState {
    std::vector<Sprite> sprites;
    GLuint quadBuffer = 0;
    GLuint atlasTexture = 0;
    int32_t atlasWidth = 0, atlasHeight = 0;
    GLuint program = 0;
    GLint scaleOffset = -1, uvScaleOffset = -1, texture = -1, color = -1;
    // Largest sprite size seen, in whole pixels. It only grows until the record count is set to 0,
    // and zero in either one stops the layout.
    int32_t maxWidth = 0, maxHeight = 0;
    // Row by row, the index of the sprite that claimed each cell, or -1. Refilled at every layout.
    std::vector<int32_t> grid;
    int32_t gridWidth = 0, gridHeight = 0;
    // A permutation of the record indices. Layout and drawing use its entries without a range
    // check, so it must be resized together with the records.
    std::vector<int32_t> order;
    int32_t fading = 0;  // a sprite's fade moved in the last layout
};

WorldMapPOIState* WorldMapPOIsCreate() {
    auto* s = new WorldMapPOIState;
    const char* vs[] = {kSpriteVertex};
    const char* fs[] = {kSpriteFragment};
    s->program = BuildGLProgram(vs, 1, fs, 1, bindSpriteAttributes);
    // Without a program the state is still returned: the layout goes on working and only the
    // drawing is left out.
    if (s->program) {
        s->scaleOffset = glGetUniformLocation(s->program, "scaleOffset");
        s->uvScaleOffset = glGetUniformLocation(s->program, "uvScaleOffset");
        s->texture = glGetUniformLocation(s->program, "texture");
        s->color = glGetUniformLocation(s->program, "color");
    }
    // A unit square of two triangles; texture v = 1 - y.
    const float quad[6][4] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0},
                              {0, 0, 0, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}};
    glGenBuffers(1, &s->quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, s->quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return s;
}

void WorldMapPOIsDestroy(WorldMapPOIState* s) {
    if (!s) return;
    if (s->quadBuffer) glDeleteBuffers(1, &s->quadBuffer);
    if (s->atlasTexture) glDeleteTextures(1, &s->atlasTexture);
    if (s->program) glDeleteProgram(s->program);
    delete s;
}

int32_t WorldMapHasPOISprites(const _WorldMapGL* wm) {
    const WorldMapPOIState* s = WorldMapGetPOIState(wm);
    return s && s->quadBuffer != 0;
}

void WorldMapSetPOIAtlas(_WorldMapGL* wm, const void* pixels, int32_t width, int32_t height,
                         GLuint texture) {
    ++wm->revision;
    WorldMapPOIState* s = WorldMapGetPOIState(wm);
    if (!s) {
        // Ownership of the texture has already passed to this call, so with no state to keep it,
        // it is deleted here.
        if (texture) glDeleteTextures(1, &texture);
        return;
    }
    // The same texture may be handed in again, for example with a new size; deleting it then would
    // destroy the atlas about to be used.
    if (s->atlasTexture && s->atlasTexture != texture) glDeleteTextures(1, &s->atlasTexture);
    s->atlasTexture = 0;
    s->atlasWidth = width;
    s->atlasHeight = height;
    if (!texture && pixels && width > 0 && height > 0) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        setTextureParameters();
        // The pixel rows follow each other without padding.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    s->atlasTexture = texture;
}

void WorldMapSetNumPOIs(_WorldMapGL* wm, int32_t count) {
    ++wm->revision;
    WorldMapPOIState* s = WorldMapGetPOIState(wm);
    if (!s) return;
    count = std::max(count, 0);
    // An unchanged count keeps the records and the sorted draw order.
    if (size_t(count) == s->sprites.size()) return;
    // Added records are all zero, so they stay hidden until WorldMapSetPOI fills them.
    s->sprites.resize(size_t(count), Sprite{});
    s->order.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) s->order[size_t(i)] = i;
    if (count == 0) s->maxWidth = s->maxHeight = 0;
}

void WorldMapSetPOI(_WorldMapGL* wm, int32_t index, float longitude, float latitude,
                    int32_t isVisible, float atlasX, float atlasY, float width, float height,
                    float pivotX, float pivotY, int32_t occludesOthers, float fade) {
    ++wm->revision;
    WorldMapPOIState* s = WorldMapGetPOIState(wm);
    if (!s || index < 0 || size_t(index) >= s->sprites.size()) return;
    Sprite& p = s->sprites[size_t(index)];
    // The screen position and depth go back to 0 until the next layout. The fade starts at the
    // given value, so passing in what WorldMapGetPOIFade returned continues a running fade.
    p = Sprite{longitude, latitude, atlasX, atlasY, width, height,         pivotX,
               pivotY,    fade,     0.0f,   0.0f,   0.0f,  occludesOthers, isVisible};
    s->maxWidth = std::max(s->maxWidth, int32_t(width));
    s->maxHeight = std::max(s->maxHeight, int32_t(height));
}

float WorldMapGetPOIFade(const _WorldMapGL* wm, int32_t index) {
    const WorldMapPOIState* s = WorldMapGetPOIState(wm);
    if (!s || index < 0 || size_t(index) >= s->sprites.size()) return 0.0f;
    return s->sprites[size_t(index)].fade;
}

int32_t WorldMapGetNumPOIs(const _WorldMapGL* wm) {
    const WorldMapPOIState* s = WorldMapGetPOIState(wm);
    return s ? int32_t(s->sprites.size()) : 0;
}

int32_t WorldMapGetPOIScreenPosition(const _WorldMapGL* wm, int32_t index, float* x, float* y,
                                     float* depth) {
    const WorldMapPOIState* s = WorldMapGetPOIState(wm);
    if (!s || index < 0 || size_t(index) >= s->sprites.size()) return 0;
    const Sprite& p = s->sprites[size_t(index)];
    if (x) *x = p.screenX;
    if (y) *y = p.screenY;
    if (depth) *depth = p.depth;
    return 1;
}

int32_t WorldMapFindPOIAtPoint(const _WorldMapGL* wm, float x, float y) {
    const WorldMapPOIState* s = WorldMapGetPOIState(wm);
    if (!s) return -1;
    // Goes by record index, not by draw order, so where boxes overlap the lowest index wins. With
    // screenX 100, pivotX 20 and width 40, the box spans x 80 to 120, both ends excluded.
    for (size_t i = 0; i < s->sprites.size(); ++i) {
        const Sprite& p = s->sprites[i];
        const float left = p.screenX - p.pivotX, top = p.screenY - p.pivotY;
        if (left < x && x < left + p.width && top < y && y < top + p.height) return int32_t(i);
    }
    return -1;
}

namespace {

// Projects every sprite, hides the crowded and the hidden ones on a grid of cells half the
// largest sprite, fades them and sorts the draw order by screen y.
void layOutSprites(WorldMapPOIState* s, float step, const SphereView* v) {
    if (s->maxWidth == 0 || s->maxHeight == 0) return;
    // Cells are half the largest sprite wide: a target 800 pixels wide with a largest width of 40
    // gives 40 columns of 20 pixels.
    const int32_t gw = int32_t(std::ceil(2.0f * float(v->targetResX) / float(s->maxWidth)));
    const int32_t gh = int32_t(std::ceil(2.0f * float(v->targetResY) / float(s->maxHeight)));
    if (gw != s->gridWidth || gh != s->gridHeight) {
        s->gridWidth = std::max(gw, 0);
        s->gridHeight = std::max(gh, 0);
        s->grid.resize(size_t(s->gridWidth) * size_t(s->gridHeight));
    }
    std::fill(s->grid.begin(), s->grid.end(), -1);

    for (size_t i = 0; i < s->sprites.size(); ++i) {
        Sprite& p = s->sprites[i];
        SphereViewGeoToScreen(v, p.longitude * kEnginePi / 180.0f, p.latitude * kEnginePi / 180.0f,
                              &p.screenX, &p.screenY, &p.depth);
        bool hidden = p.depth <= 0.0f || !p.isVisible;
        // The cast truncates toward zero, so with 20 pixel cells an anchor at x -10 still falls in
        // column 0, while one at -20 gives -1 and is hidden.
        const int32_t cx = int32_t(p.screenX * 2.0f / float(s->maxWidth));
        const int32_t cy = int32_t(p.screenY * 2.0f / float(s->maxHeight));
        if (cx < 0 || cy < 0 || cx >= s->gridWidth || cy >= s->gridHeight) hidden = true;
        if (!hidden) {
            const int32_t own = s->grid[size_t(cy) * size_t(s->gridWidth) + size_t(cx)];
            // A claimed cell hides the sprite without a box test; in the neighbouring cells the
            // boxes must overlap. Lower indices are placed first and so take precedence.
            hidden = own != -1;
            for (int32_t y = std::max(cy - 1, 0);
                 !hidden && y <= std::min(cy + 1, s->gridHeight - 1); ++y)
                for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, s->gridWidth - 1);
                     ++x) {
                    const int32_t other = s->grid[size_t(y) * size_t(s->gridWidth) + size_t(x)];
                    if (other != -1 && boxesOverlap(p, s->sprites[size_t(other)])) {
                        hidden = true;
                        break;
                    }
                }
        }
        // Only a shown sprite claims a cell, so one that is fading out no longer holds others
        // back.
        if (!hidden && p.occludesOthers)
            s->grid[size_t(cy) * size_t(s->gridWidth) + size_t(cx)] = int32_t(i);
        // The fade moves by the step and stops at 0 or 1: from 0.9 a step of 0.25 ends at 1. A
        // full fade takes steps adding up to 1.
        const float fade = hidden ? std::max(0.0f, p.fade - step) : std::min(1.0f, p.fade + step);
        if (fade != p.fade) s->fading = 1;
        p.fade = fade;
    }

    // Lower sprites are drawn over higher ones. The order of the last frame is nearly sorted.
    std::vector<int32_t>& order = s->order;
    // A bubble sort that ends after the first pass without a swap, so a sorted order costs one
    // pass. Equal heights are not swapped, which keeps overlapping sprites from flickering.
    for (size_t n = order.size(); n > 1; --n) {
        bool swapped = false;
        for (size_t k = 1; k < n; ++k) {
            if (s->sprites[size_t(order[k - 1])].screenY > s->sprites[size_t(order[k])].screenY) {
                std::swap(order[k - 1], order[k]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

}  // namespace

void WorldMapRenderPOIs(_WorldMapGL* wm, float deltaTime, const SphereView* v, float opacity) {
    WorldMapPOIState* s = WorldMapGetPOIState(wm);
    // Below this opacity the layout is skipped too, so fades and screen positions stand still.
    if (!s || opacity < 0.02f) return;
    s->fading = 0;
    // The absolute value lets fades go forward when time runs backward.
    layOutSprites(s, std::fabs(deltaTime), v);
    // A moving fade changes the picture without any setter being called, so it must raise the
    // revision itself.
    if (s->fading) ++wm->revision;
    if (!s->program || !s->atlasTexture || s->sprites.empty() || s->atlasWidth <= 0 ||
        s->atlasHeight <= 0 || v->targetResX <= 0 || v->targetResY <= 0)
        return;

    glUseProgram(s->program);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s->atlasTexture);
    // Set at each draw because a texture handed in by the caller may carry other parameters.
    setTextureParameters();
    glBindBuffer(GL_ARRAY_BUFFER, s->quadBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glUniform1i(s->texture, 0);

    const float rx = float(v->targetResX), ry = float(v->targetResY);
    const float aw = float(s->atlasWidth), ah = float(s->atlasHeight);
    for (int32_t index : s->order) {
        const Sprite& p = s->sprites[size_t(index)];
        // Sprites fade out toward the globe's edge.
        const float alpha = opacity * p.fade * std::clamp(10.0f * p.depth, 0.0f, 1.0f);
        // Depth 0.05 halves the alpha and 0.1 or more leaves it whole; a sprite at depth 0 or
        // below vanishes at once, whatever its fade.
        if (alpha < 0.02f) continue;
        glUniform4f(s->color, 1.0f, 1.0f, 1.0f, alpha);
        // Maps the unit square to clip space, with y turned upward. At 800 by 600, a 40 by 30
        // sprite at (400, 300) with pivot (20, 30) gets scale 0.1 in both axes and offset (-0.05,
        // 0), so its bottom centre sits mid-screen.
        glUniform4f(s->scaleOffset, 2.0f * p.width / rx, 2.0f * p.height / ry,
                    2.0f * (p.screenX - p.pivotX) / rx - 1.0f,
                    1.0f - 2.0f * (p.height + p.screenY - p.pivotY) / ry);
        // atlasY is the cell's bottom edge, so the height is subtracted to start at its top row.
        glUniform4f(s->uvScaleOffset, p.width / aw, p.height / ah, p.atlasX / aw,
                    (p.atlasY - p.height) / ah);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }

    glDisable(GL_BLEND);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
