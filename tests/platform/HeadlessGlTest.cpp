#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/GlContext.h"

// The headless context is strict GL ES 2.0 and draws into its own framebuffer.
TEST(HeadlessGl, DrawsATriangleAndReadsItBack) {
    testsupport::GlContext gl(64, 64);
    ASSERT_TRUE(gl.ok()) << gl.error();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::strstr(version, "OpenGL ES 2.0"), nullptr) << version;

    const char* vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
    GLuint prog = glCreateProgram();
    for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        ASSERT_TRUE(ok);
        glAttachShader(prog, s);
        glDeleteShader(s);
    }
    glBindAttribLocation(prog, 0, "p");
    glLinkProgram(prog);
    glUseProgram(prog);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A triangle over the top-left half of the screen (in image rows).
    const float tri[] = {-1, -1, -1, 1, 1, 1};
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, tri);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    auto px = gl.readPixels();
    auto at = [&](int x, int y) { return px.data() + (y * gl.width() + x) * 4; };
    // The triangle lies above GL's diagonal: the image's top-left half is red,
    // its bottom-right half keeps the blue clear colour.
    for (auto [x, y] : {std::pair{2, 2}, std::pair{50, 4}, std::pair{4, 50}}) {
        EXPECT_EQ(at(x, y)[0], 255) << x << "," << y;
        EXPECT_EQ(at(x, y)[2], 0) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{60, 60}, std::pair{40, 50}, std::pair{60, 10}}) {
        EXPECT_EQ(at(x, y)[0], 0) << x << "," << y;
        EXPECT_EQ(at(x, y)[2], 255) << x << "," << y;
    }
    glDeleteProgram(prog);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
