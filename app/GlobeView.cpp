/*
 * Draws a shaded disc into an OpenGL widget and repaints it on a timer. Initialisation builds the
 * shader program, uploads a four-corner quad and only then starts the timer; painting returns at
 * once until that has succeeded. Each frame scales the quad to the disc's size, and the fragment
 * shader cuts it to a circle. One release method serves failed set-up, context teardown and the
 * destructor, and it needs the context to be current.
 */
#include "app/GlobeView.h"

#include <QOpenGLContext>
#include <algorithm>

namespace app {
namespace {

// v_position stays unscaled, from -1 to 1, so the fragment shader measures the distance from the
// centre in disc radii at any u_scale.
const char* const kVertexShader = R"(
attribute vec2 a_position;
uniform vec2 u_scale;
varying vec2 v_position;
void main() {
    v_position = a_position;
    gl_Position = vec4(a_position * u_scale, 0.0, 1.0);
}
)";

// A sphere lit from the viewer: full colour at the centre, darker towards the rim.
const char* const kFragmentShader = R"(
precision mediump float;
uniform vec3 u_color;
varying vec2 v_position;
void main() {
    float r2 = dot(v_position, v_position);
    if (r2 > 1.0) discard;
    gl_FragColor = vec4(u_color * (0.3 + 0.7 * sqrt(1.0 - r2)), 1.0);
}
)";

// Returns 0 on failure, with the reason filled in and the shader deleted; 0 is never a valid
// shader name.
GLuint compile(GLenum type, const char* source, QString* reason) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *reason = QStringLiteral("a shader does not compile: %1").arg(QString::fromUtf8(log));
    glDeleteShader(shader);
    return 0;
}

float unit(uint8_t channel) { return channel / 255.0f; }

}  // namespace

GlobeView::GlobeView(QWidget* parent) : QOpenGLWidget(parent) {
    // Integer division: 1000 / 30 gives an interval of 33 ms.
    timer_.setInterval(1000 / kFramesPerSecond);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

GlobeView::~GlobeView() {
    // The base class destroys the context after this body; its teardown must not call back.
    disconnect(contextTeardown_);
    // GL deletes act on the current context, so it has to be made current first.
    makeCurrent();
    releaseGl();
    doneCurrent();
}

void GlobeView::initializeGL() {
    // Without an ES context the GL ES calls below would go to the wrong API.
    QString reason;
    if (!context()->isOpenGLES()) {
        reason = QStringLiteral(
            "the window system gave a desktop OpenGL context, but nubiglobe needs OpenGL ES 2.0 "
            "(try QT_XCB_GL_INTEGRATION=xcb_egl).");
    } else if (createGl(&reason)) {
        ready_ = true;
        // The context is destroyed with the widget's window; its objects go with it.
        contextTeardown_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            releaseGl();
            doneCurrent();
        });
        timer_.start();
        return;
    }
    // Frees what createGl left behind, such as the program after a failed link.
    releaseGl();
    emit glFailed(reason);
}

bool GlobeView::createGl(QString* reason) {
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader, reason);
    GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, kFragmentShader, reason) : 0;
    if (!fragment) {
        // A vertex name of 0 is ignored here, so this covers the failure of either shader.
        glDeleteShader(vertex);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    // Takes effect only at the next link, so it must come before it; paintGL relies on location 0.
    glBindAttribLocation(program_, 0, "a_position");
    glLinkProgram(program_);
    // The shaders are still attached, so GL only marks them and frees them with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        *reason = QStringLiteral("the shaders do not link.");
        return false;
    }
    scaleLocation_ = glGetUniformLocation(program_, "u_scale");
    colorLocation_ = glGetUniformLocation(program_, "u_color");

    const GLfloat corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenBuffers(1, &quad_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void GlobeView::releaseGl() {
    ready_ = false;
    timer_.stop();
    if (program_) glDeleteProgram(program_);
    if (quad_) glDeleteBuffers(1, &quad_);
    // Zeroed names make a second call harmless, as when the destructor follows a context teardown.
    program_ = quad_ = 0;
}

void GlobeView::paintGL() {
    if (!ready_) return;
    const qreal ratio = devicePixelRatioF();
    const GLsizei w = GLsizei(width() * ratio), h = GLsizei(height() * ratio);
    if (w <= 0 || h <= 0) return;
    // Qt draws the widget through its own framebuffer, never through 0.
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glViewport(0, 0, w, h);
    glClearColor(unit(kBackgroundColor.r), unit(kBackgroundColor.g), unit(kBackgroundColor.b), 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A round disc whose diameter is 80 % of the shorter side.
    const float radius = 0.4f * float(std::min(w, h));
    glUseProgram(program_);
    // In a 1000 by 500 view the radius is 200, the scales are 0.4 and 0.8, and the disc is 400
    // pixels both ways.
    glUniform2f(scaleLocation_, 2 * radius / float(w), 2 * radius / float(h));
    glUniform3f(colorLocation_, unit(kGlobeColor.r), unit(kGlobeColor.g), unit(kGlobeColor.b));
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ++frames_;
}

}  // namespace app
