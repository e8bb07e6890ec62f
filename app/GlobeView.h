#pragma once
// The GL view of the main window: an OpenGL ES 2.0 QOpenGLWidget redrawn by a 30 fps timer.
// Until the globe moves in, it draws a shaded disc in its place.
#include <GLES2/gl2.h>

#include <QOpenGLWidget>
#include <QTimer>
#include <cstdint>

namespace app {

struct Rgb {
    uint8_t r, g, b;
};

class GlobeView : public QOpenGLWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 30;
    static constexpr Rgb kBackgroundColor{8, 16, 40};
    // The disc's colour where it faces the viewer (its centre); it darkens towards the rim.
    static constexpr Rgb kGlobeColor{40, 120, 210};

    explicit GlobeView(QWidget* parent = nullptr);
    ~GlobeView() override;

    // Frames drawn since the view was made.
    int64_t frameCount() const { return frames_; }

signals:
    // GL cannot be used (no OpenGL ES context, or a shader failed); the view stays blank.
    void glFailed(const QString& reason);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    bool createGl(QString* reason);
    void releaseGl();

    QTimer timer_;
    QMetaObject::Connection contextTeardown_;
    GLuint program_ = 0;
    GLuint quad_ = 0;
    GLint scaleLocation_ = -1;
    GLint colorLocation_ = -1;
    bool ready_ = false;
    int64_t frames_ = 0;
};

}  // namespace app
