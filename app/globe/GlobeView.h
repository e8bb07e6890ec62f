#pragma once
// The GL view of the globe screen: an OpenGL ES 2.0 QOpenGLWidget redrawn by a 30 fps timer.
// It makes the engine once its context exists and forwards every frame (the update step, then
// the draw step into its own framebuffer), the application's state changes and the device
// traits (orientation, screen scale) to the screen's MapViewController, which holds the rules.
//
// Moving the view into another window keeps its context (the app shares GL contexts, see
// configureOpenGL), so the engine, its layers and its streamed data stay. Should the context
// still be made anew, the engine is, too, and the screen gives it its camera and layers back.
#include <GLES2/gl2.h>

#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/globe/MapViewController.h"
#include "app/traits/DeviceTraits.h"
#include "engine/WorldMapStreaming.h"

namespace platform {
class UserDefaults;
}

namespace app {

class GlobeView : public QOpenGLWidget {
    Q_OBJECT
public:
    static constexpr int kFramesPerSecond = 30;
    // Makes the streaming driver once the context is current (its upload context shares it).
    using StreamingFactory = std::function<std::unique_ptr<WorldMapStreaming>()>;

    explicit GlobeView(platform::UserDefaults& defaults, QWidget* parent = nullptr);
    ~GlobeView() override;

    // Before the view is first shown: where the weather data come from (none without one).
    void setStreamingFactory(StreamingFactory factory) { streamingFactory_ = std::move(factory); }
    // Before the view is first shown: the device's idiom, orientation and scale, followed from
    // then on (null: a tablet in landscape at the view's own scale).
    void setTraits(DeviceTraits* traits);

    MapViewController& mapViewController() { return controller_; }
    // The engine is connected and shows the world with all the weather of the frame.
    bool showsWeather();
    // Update and draw step of the last frame.
    double lastFrameMilliseconds() const { return lastFrameMs_; }
    // Frames drawn since the view was made.
    int64_t frameCount() const { return frames_; }

signals:
    // GL cannot be used (no OpenGL ES context); the view stays blank.
    void glFailed(const QString& reason);
    // The engine exists (its context is current): its switches can be set. Again after the
    // context was made anew.
    void engineCreated();
    // After each frame's draw step.
    void frameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;
    // Keeps the view's centre where it was.
    void resizeEvent(QResizeEvent* event) override;

private:
    void contextAboutToBeDestroyed();

    MapViewController controller_;
    StreamingFactory streamingFactory_;
    QPointer<DeviceTraits> traits_;
    QTimer timer_;
    QMetaObject::Connection contextTeardown_;
    bool ready_ = false;
    int64_t frames_ = 0;
    double lastFrameMs_ = 0.0;
};

}  // namespace app
