/*
 * Turns a widget's events and its screen's signals into calls of `refresh`, which hands the
 * current scale and size to the traits. Events come through an event filter, screen changes
 * through the native window. That window may not exist at construction, so hooking it is tried
 * again on later events.
 */
#include "app/traits/WindowTraitsWatcher.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "app/traits/DeviceTraits.h"

namespace app {

WindowTraitsWatcher::WindowTraitsWatcher(QWidget* widget, DeviceTraits& traits,
                                         std::function<float()> readScale)
    : QObject(widget), widget_(widget), traits_(&traits), readScale_(std::move(readScale)) {
    // Must be set before the `refresh` below, which calls `readScale_` unchecked.
    if (!readScale_)
        readScale_ = [this] { return widget_ ? float(widget_->devicePixelRatioF()) : 1.0f; };
    widget->installEventFilter(this);
    watchWindowHandle();
    refresh();
}

void WindowTraitsWatcher::refresh() {
    if (!widget_ || !traits_) return;
    // Scale first, so that slots run by a rotation already read the new scale.
    traits_->setScreenScale(readScale_());
    traits_->windowDidResize(widget_->size());
}

void WindowTraitsWatcher::watchWindowHandle() {
    if (watchingHandle_ || !widget_) return;
    QWindow* window = widget_->windowHandle();
    if (!window) return;  // made when the widget is first shown
    watchingHandle_ = true;
    connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
        watchScreen(screen);
        refresh();
    });
    watchScreen(window->screen());
}

void WindowTraitsWatcher::watchScreen(QScreen* screen) {
    // Without this, a screen the window has left would go on causing refreshes.
    disconnect(logicalDpi_);
    disconnect(physicalDpi_);
    if (!screen) return;
    logicalDpi_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { refresh(); });
    physicalDpi_ =
        connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { refresh(); });
}

bool WindowTraitsWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::WinIdChange:
                // Does nothing once the handle is hooked, so repeated shows add no second
                // connection.
                watchWindowHandle();
                refresh();
                break;
            case QEvent::Resize:
            case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
            case QEvent::DevicePixelRatioChange:
#endif
                refresh();
                break;
            default:
                break;
        }
    }
    // QObject's own filter returns false, so the widget still handles the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace app
