#pragma once
// The GL view of the globe screen: an OpenGL ES 2.0 QOpenGLWidget redrawn by a 30 fps timer.
// It makes the engine once its context exists and forwards every frame (the update step, then
// the draw step into its own framebuffer, skipped while the engine says nothing on screen can
// change), the application's state changes and the device
// traits (orientation, screen scale) to the screen's MapViewController, which holds the rules.
// Its mouse, wheel and touch events go through the gesture recognizer to the screen's gesture
// rules, timed by the view's own monotonic clock; a single-shot timer lets the recognizer's
// deadlines (a single tap's wait, a long press) pass between events.
//
// Moving the view into another window keeps its context (the app shares GL contexts, see
// configureOpenGL), so the engine, its layers and its streamed data stay. Should the context
// still be made anew, the engine is, too, and the screen gives it its camera and layers back.
#include <GLES2/gl2.h>

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/gestures/GlobeGestureRecognizer.h"
#include "app/globe/HVCityLabelOverlay.h"
#include "app/globe/MapViewController.h"
#include "app/traits/DeviceTraits.h"
#include "engine/WorldMapStreaming.h"
#include "streaming/webcams/WebCamRequest.h"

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
    // Before the view is first shown: where the webcam directory is (none: no webcams). The
    // view adds its idiom and screen scale.
    void setWebCamDirectory(std::optional<streaming::WebCamDirectorySettings> settings) {
        webCamDirectory_ = std::move(settings);
    }
    // Before the view is first shown: the engine's clock in seconds since 1970, which gives
    // the shown date until weather arrives (null: the system's).
    void setEngineClock(std::function<double()> now) { engineClock_ = std::move(now); }
    // Before the view is first shown: the device's idiom, orientation and scale, followed from
    // then on (null: a tablet in landscape at the view's own scale).
    void setTraits(DeviceTraits* traits);

    MapViewController& mapViewController() { return controller_; }
    // The favourite labels over the globe, below the view's other children.
    HVCityLabelOverlay* labelOverlay() const { return labelOverlay_; }
    // The engine is connected and shows the world with all the weather of the frame.
    bool showsWeather();
    // Update and draw step of the last frame.
    double lastFrameMilliseconds() const { return lastFrameMs_; }
    // Frames drawn since the view was made.
    int64_t frameCount() const { return frames_; }
    // Every tick draws, also when nothing on screen can change and behind a modal screen: a
    // benchmark measures what a frame costs, and a still globe would otherwise draw almost none.
    void setDrawsEveryTick(bool on) { drawsEveryTick_ = on; }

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
    // The timer's frame: the update step, and a draw only when the engine needs one.
    void tick();
    // Keeps the view's centre where it was.
    void resizeEvent(QResizeEvent* event) override;
    // Input for the gestures.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void contextAboutToBeDestroyed();
    // Seconds on the view's input clock.
    double inputTime() const;
    void handleMouse(QMouseEvent* event);
    // Sets the gesture timer to the recognizer's next deadline.
    void armGestureTimer();
    // The gesture timer: what waited until now happens.
    void gestureDeadlinePassed();

    MapViewController controller_;
    HVCityLabelOverlay* labelOverlay_;
    GlobeGestureRecognizer recognizer_;
    QElapsedTimer inputClock_;
    QTimer gestureTimer_;
    // The window system's pointer and the view point when the mouse came down.
    std::optional<QPoint> pressCursor_;
    QPointF pressPosition_;
    bool deliveringQueuedInput_ = false;
    StreamingFactory streamingFactory_;
    std::optional<streaming::WebCamDirectorySettings> webCamDirectory_;
    std::function<double()> engineClock_;
    QPointer<DeviceTraits> traits_;
    QTimer timer_;
    QMetaObject::Connection contextTeardown_;
    bool ready_ = false;
    bool drawsEveryTick_ = false;
    int64_t frames_ = 0;
    double lastFrameMs_ = 0.0;
    double lastUpdateMs_ = 0.0;
};

}  // namespace app
