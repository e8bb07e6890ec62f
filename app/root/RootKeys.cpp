#include "app/root/RootKeys.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QWidget>

#include "app/globe/GlobePickers.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"

namespace app {
namespace {

bool isOverlay(const QWidget* widget) {
    return qobject_cast<const PopoverHost*>(widget) || qobject_cast<const NavigationStack*>(widget);
}

// Depth first from the front: a widget's children lie in front of it, and of siblings the one
// raised last (last in the list) lies in front.
QWidget* frontOverlayIn(QWidget& parent) {
    const QObjectList& children = parent.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow() || !child->isVisible()) continue;
        if (QWidget* nested = frontOverlayIn(*child)) return nested;
        if (isOverlay(child)) return child;
    }
    return nullptr;
}

}  // namespace

QWidget* frontOverlay(QWidget& root) { return frontOverlayIn(root); }

bool escapePressed(NubiglobeViewController& root) {
    if (QWidget* front = frontOverlay(root)) {
        if (auto* popover = qobject_cast<PopoverHost*>(front)) {
            // Closed as by a press outside it: its owner forgets it as then.
            popover->dismissPopover();
            emit popover->popoverDidDismissByUser();
            return true;
        }
        if (front == root.presenter().navigationStack()) {
            root.presenter().dismiss();  // as Done does
            return true;
        }
    }
    GlobePickers& pickers = root.mapViewController().pickers();
    if (pickers.isMaxiPickerShownOnPhone()) {
        pickers.dismissMaxiPickerAnimated(true);
        return true;
    }
    if (root.isFullscreen()) {
        root.btnFullscreenWasPressed();
        return true;
    }
    return false;
}

void installRootKeys(NubiglobeViewController& root) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &root);
    QObject::connect(escape, &QShortcut::activated, &root, [&root] { escapePressed(root); });
    // Also from the mirror's window and the app's other windows.
    auto* quit = new QShortcut(kQuitKey, &root);
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

}  // namespace app
