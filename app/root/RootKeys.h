#pragma once
// The root window's keys, the desktop's conventions: Escape closes what lies in front (the
// front popover, the modal screen or sheet, the help, a phone's point panel, the mini
// picker) and, with nothing in front, leaves full-screen mode; Ctrl+Q quits the app (saving
// as every quit does), also while an alert or a question waits for an answer and while no
// window of the app has the focus.
#include <QKeySequence>

class QWidget;

namespace app {

class NubiglobeViewController;

// The quit key.
inline const QKeySequence kQuitKey{Qt::CTRL | Qt::Key_Q};

// The visible popover, modal screen or overlay screen with a close button of its own (an
// invokable closeButtonPressed(), as the help has) that lies in front of the others over
// `root` (a popover opened from a screen lies in front of it), or null.
QWidget* frontOverlay(QWidget& root);
// Escape: closes the front overlay as its user would (a popover as by a press outside it, a
// modal screen as by Done, an overlay by its close button), else the phone's point panel, else
// the mini picker, else leaves full-screen mode.
// Answers whether it did anything.
bool escapePressed(NubiglobeViewController& root);
// Gives the root window its keys.
void installRootKeys(NubiglobeViewController& root);

}  // namespace app
