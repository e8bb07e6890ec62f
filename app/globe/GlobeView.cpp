#include "app/globe/GlobeView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>

#include "app/gestures/QtGestureEvents.h"
#include "engine/HVEarthController.h"
#include "streaming/poi/QtTextMeasurer.h"

namespace app {

GlobeView::GlobeView(platform::UserDefaults& defaults, QWidget* parent)
    : QOpenGLWidget(parent),
      controller_(defaults),
      labelOverlay_(new HVCityLabelOverlay(this)),
      recognizer_(controller_.gestures(), controller_.gestures()) {
    controller_.setView(this);
    // The labels of whichever engine the view has at the time: it is made with the GL
    // context, and goes with it or with the screen's shutdown.
    labelOverlay_->setObjectName(QStringLiteral("labelOverlay"));
    labelOverlay_->setRendererSource([this]() -> const HVPOIRenderer* {
        GlobeEngine* engine = controller_.earthController();
        return engine ? engine->uiPOIRenderer() : nullptr;
    });
    labelOverlay_->lower();
    controller_.setLabelOverlay(labelOverlay_);
    // Touches come as touches; the mouse events Qt would make of them are not gestures.
    setAttribute(Qt::WA_AcceptTouchEvents);
    inputClock_.start();
    QStyleHints* hints = QGuiApplication::styleHints();
    recognizer_.setDoubleClickInterval(hints->mouseDoubleClickInterval() / 1000.0);
    connect(hints, &QStyleHints::mouseDoubleClickIntervalChanged, this,
            [this](int ms) { recognizer_.setDoubleClickInterval(ms / 1000.0); });
    gestureTimer_.setSingleShot(true);
    connect(&gestureTimer_, &QTimer::timeout, this, [this] { gestureDeadlinePassed(); });
    recognizer_.setPointerProbe([this]() -> std::optional<ViewPoint> {
        // Where the press's pointer went since it came down: the window system's pointer
        // moves ahead of the events that tell it.
        if (!pressCursor_) return std::nullopt;
        const QPointF moved = QPointF(QCursor::pos() - *pressCursor_);
        return ViewPoint{float(pressPosition_.x() + moved.x()),
                         float(pressPosition_.y() + moved.y())};
    });
    timer_.setInterval(1000 / kFramesPerSecond);
    connect(&timer_, &QTimer::timeout, this, &GlobeView::tick);
    // Each globe screen saves its camera when the app goes inactive (minimised, deactivated).
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this, active = true](Qt::ApplicationState state) mutable {
                const bool nowActive = state == Qt::ApplicationActive;
                if (nowActive == active) return;
                active = nowActive;
                if (active)
                    controller_.applicationDidBecomeActive();
                else
                    controller_.applicationWillResignActive();
            });
    // Quitting goes through inactive too.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { controller_.applicationWillResignActive(); });
}

GlobeView::~GlobeView() {
    // The base class destroys the context after this body; its teardown must not call back.
    disconnect(contextTeardown_);
    if (controller_.earthController()) {
        makeCurrent();
        controller_.shutdown();
        doneCurrent();
    }
}

void GlobeView::setTraits(DeviceTraits* traits) {
    if (traits_) disconnect(traits_, nullptr, this, nullptr);
    traits_ = traits;
    if (!traits) return;
    controller_.setInterfaceOrientation(traits->interfaceOrientation());
    connect(traits, &DeviceTraits::didRotateFromInterfaceOrientation, this,
            [this] { controller_.setInterfaceOrientation(traits_->interfaceOrientation()); });
    connect(traits, &DeviceTraits::screenScaleChanged, this,
            [this](float scale) { controller_.setScreenScale(scale); });
}

void GlobeView::initializeGL() {
    // Without an ES context the GL ES calls of the engine would go to the wrong API.
    if (!context()->isOpenGLES()) {
        emit glFailed(QStringLiteral(
            "the window system gave a desktop OpenGL context, but nubiglobe needs OpenGL ES 2.0 "
            "(try QT_XCB_GL_INTEGRATION=xcb_egl)."));
        return;
    }
    const float scale = traits_ ? traits_->screenScale() : float(devicePixelRatioF());
    HVEarthView view;
    view.screenScale = scale;
    view.isTablet = !traits_ || traits_->isTablet();
    view.interfaceOrientation = [traits = traits_] {
        return traits ? traits->interfaceOrientation() : kInterfaceOrientationLandscape;
    };
    view.makeStreamingService = streamingFactory_;
    view.now = engineClock_;
    // The labels are measured in the font the overlay draws them in.
    view.labelTextMeasurer = std::make_shared<streaming::QtTextMeasurer>();
    controller_.setScreenScale(scale);
    if (webCamDirectory_) {
        streaming::WebCamDirectorySettings webCams = *webCamDirectory_;
        webCams.screenScale = scale;
        webCams.isTablet = view.isTablet;
        controller_.webCams().setDirectorySettings(std::move(webCams));
    }
    controller_.viewDidLoad(
        makeGlobeEngine(std::make_unique<HVEarthController>(std::move(view)), scale));
    ready_ = true;
    // The context goes with the widget (or, should Qt make it anew, before the new one comes):
    // the engine's GL objects go first.
    contextTeardown_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                               [this] { contextAboutToBeDestroyed(); });
    timer_.start();
    emit engineCreated();
}

void GlobeView::resizeEvent(QResizeEvent* event) {
    const QSize before = event->oldSize();
    if (ready_ && before.isValid() && !before.isEmpty())
        controller_.reloadViewForNewSize(float(width()), float(height()), float(before.width()),
                                         float(before.height()));
    labelOverlay_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QOpenGLWidget::resizeEvent(event);
}

bool GlobeView::showsWeather() {
    const GlobeEngine* e = controller_.earthController();
    return e && e->dataServiceConnectionStatus() == kStatusConnected && e->isWorldVisible() &&
           e->isWeatherDataAvailable();
}

void GlobeView::contextAboutToBeDestroyed() {
    disconnect(contextTeardown_);
    ready_ = false;
    timer_.stop();
    makeCurrent();
    controller_.contextWillBeDestroyed();
    doneCurrent();
}

// Every tick runs the update step; the draw step (and Qt's composition of the window) only when
// the engine says the frame may change.
void GlobeView::tick() {
    if (!ready_ || width() <= 0 || height() <= 0) return;
    QElapsedTimer clock;
    clock.start();
    makeCurrent();
    controller_.update();
    const bool draw = drawsEveryTick_ || controller_.needsDraw(float(width()), float(height()));
    doneCurrent();
    lastUpdateMs_ = clock.nsecsElapsed() / 1e6;
    if (draw) update();
}

void GlobeView::paintGL() {
    if (!ready_) return;
    if (width() <= 0 || height() <= 0) return;
    QElapsedTimer clock;
    clock.start();
    // Qt draws the widget through its own framebuffer, never through 0.
    controller_.glkViewDrawInRect(defaultFramebufferObject(), float(width()), float(height()));
    lastFrameMs_ = lastUpdateMs_ + clock.nsecsElapsed() / 1e6;
    // The draw step placed the labels.
    labelOverlay_->labelsMoved();
    ++frames_;
    emit frameDrawn();
}

}  // namespace app

namespace app {

// MARK: input

double GlobeView::inputTime() const { return inputClock_.nsecsElapsed() / 1e9; }

void GlobeView::armGestureTimer() {
    const std::optional<double> deadline = recognizer_.nextDeadline();
    if (!deadline) {
        gestureTimer_.stop();
        return;
    }
    // Rounded up: at the deadline itself the recognizer has something to do.
    const double wait = std::ceil((*deadline - inputTime()) * 1000.0);
    gestureTimer_.start(int(std::max(0.0, wait)));
}

void GlobeView::gestureDeadlinePassed() {
    // A long press waits for the input the loop has not delivered yet (after a long frame the
    // timer comes before the moves that were queued meanwhile): the moves count first.
    if (!deliveringQueuedInput_ && recognizer_.isLongPressDue(inputTime())) {
        const QPointer<GlobeView> self(this);
        deliveringQueuedInput_ = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                        QEventLoop::X11ExcludeTimers);
        if (!self) return;
        deliveringQueuedInput_ = false;
    }
    recognizer_.advanceTo(inputTime());
    armGestureTimer();
}

void GlobeView::handleMouse(QMouseEvent* event) {
    if (const std::optional<PointerEvent> pointer = pointerEventFromQt(*event, inputTime())) {
        if (pointer->type == PointerEvent::Type::Press) {
            pressCursor_ = QCursor::pos();
            pressPosition_ = event->position();
        }
        recognizer_.handlePointerEvent(*pointer);
        armGestureTimer();
        event->accept();
    } else {
        event->ignore();
    }
}

void GlobeView::mousePressEvent(QMouseEvent* event) { handleMouse(event); }
void GlobeView::mouseDoubleClickEvent(QMouseEvent* event) { handleMouse(event); }
void GlobeView::mouseMoveEvent(QMouseEvent* event) { handleMouse(event); }
void GlobeView::mouseReleaseEvent(QMouseEvent* event) { handleMouse(event); }

void GlobeView::wheelEvent(QWheelEvent* event) {
    if (const std::optional<WheelEvent> wheel = wheelEventFromQt(*event, inputTime())) {
        recognizer_.handleWheelEvent(*wheel);
        armGestureTimer();
        event->accept();
    } else {
        event->ignore();
    }
}

bool GlobeView::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            recognizer_.handleTouchEvent(
                touchEventFromQt(*static_cast<QTouchEvent*>(event), inputTime()));
            armGestureTimer();
            event->accept();
            return true;
        default:
            return QOpenGLWidget::event(event);
    }
}

}  // namespace app
