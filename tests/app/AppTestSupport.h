#pragma once
// The widgets application of the app tests: made on first use, on the offscreen platform the
// test environment names (no display, no GL).
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <optional>

namespace apptest {

inline QApplication& widgetsApp() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* application =
        qobject_cast<QApplication*>(QCoreApplication::instance())
            ? qobject_cast<QApplication*>(QCoreApplication::instance())
            : new QApplication(argc, argv);
    return *application;
}

inline QApplication& ensureApplication() { return widgetsApp(); }

// A press and release of the left button at `at` in `widget` (its middle by default), as a
// click of the mouse delivers them.
inline void click(QWidget* widget, std::optional<QPointF> at = std::nullopt) {
    const QPointF point = at.value_or(QRectF(widget->rect()).center());
    QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

}  // namespace apptest
