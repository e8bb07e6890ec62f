#pragma once
// The display's pointer and keyboard as a user drives them, through the X server (xdotool),
// while this process's event loop turns.
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>

#include "platform/Dispatch.h"

namespace windowtest {

// Runs xdotool to its end (bounded); whether it succeeded. `output` gets what it printed.
inline bool xdotool(const QStringList& arguments, QString* output = nullptr) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(5000)) return false;
    const bool ended =
        platform::runMainLoopUntil([&] { return tool.state() == QProcess::NotRunning; }, 30);
    if (!ended) tool.kill();
    tool.waitForFinished(1000);
    if (output) *output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

inline QPoint centreOf(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

inline bool clickAt(QPoint at) {
    return xdotool(
        {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// Keys pressed in the window `window` (X id) once it has the focus, such as "ctrl+q".
inline bool keyIn(qulonglong window, const QString& keys) {
    return xdotool({"windowfocus", "--sync", QString::number(window)}) && xdotool({"key", keys});
}

}  // namespace windowtest
