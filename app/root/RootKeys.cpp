#include "app/root/RootKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

#include "app/globe/GlobePickers.h"
#include "app/globe/MapViewController.h"
#include "app/presentation/NavigationStack.h"
#include "app/presentation/PopoverHost.h"
#include "app/presentation/Presenter.h"
#include "app/root/NubiglobeViewController.h"
#include "app/root/SettingsBar.h"

namespace app {
namespace {

// An overlay screen laid over the root with a close button of its own (the help) answers this.
constexpr char kCloseButtonPressed[] = "closeButtonPressed()";

bool closesByItsButton(const QWidget* widget) {
    return widget->metaObject()->indexOfMethod(kCloseButtonPressed) >= 0;
}

bool isOverlay(const QWidget* widget) {
    return qobject_cast<const PopoverHost*>(widget) ||
           qobject_cast<const NavigationStack*>(widget) || closesByItsButton(widget);
}

// Depth first from the front: a widget's children lie in front of it, and of siblings the one
// raised last (last in the list) lies in front.
QWidget* frontOverlayIn(QWidget& parent) {
    const QObjectList& children = parent.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow() || !child->isVisible()) continue;
        if (QWidget* nested = frontOverlayIn(*child)) {
            // A navigation stack inside a popover (the tablet's point panel, a pushed screen)
            // is that popover's content: the popover is what lies in front.
            if (qobject_cast<const PopoverHost*>(child) && qobject_cast<NavigationStack*>(nested))
                return child;
            return nested;
        }
        if (isOverlay(child)) return child;
    }
    return nullptr;
}

// Escape in the root's window, seen before the widget with the focus: a web page takes every
// key it is given, and a shortcut would never hear it there.
class EscapeFilter : public QObject {
public:
    explicit EscapeFilter(NubiglobeViewController& root) : QObject(&root), root_(root) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &root_) return false;
        return escapePressed(root_);
    }

private:
    NubiglobeViewController& root_;
};

// Ctrl+Q that no shortcut took: Qt fires no shortcut in a modal dialog or in the window it
// blocks (an alert or a question lies in front, and the quit must not wait for an answer), nor
// while none of the app's windows is active (without a window manager nothing gives a window
// the focus until it is clicked, and the keys go to the window under the pointer).
class QuitKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (QKeySequence(key->keyCombination()) != kQuitKey) return false;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return true;
    }
};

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
        if (closesByItsButton(front)) {
            QMetaObject::invokeMethod(front, "closeButtonPressed");
            return true;
        }
    }
    GlobePickers& pickers = root.mapViewController().pickers();
    if (pickers.isMaxiPickerShownOnPhone()) {
        pickers.dismissMaxiPickerAnimated(true);
        return true;
    }
    // The mini picker, wherever it is (behind the globe too), goes as by its tool bar button.
    if (GlobeMiniPicker* picker = pickers.pickerController(); picker && picker->isPickerVisible()) {
        picker->popOut();
        if (SettingsBarPanel* bar = root.settingsBar()) bar->setPickerItemSelected(false);
        return true;
    }
    if (root.isFullscreen()) {
        root.btnFullscreenWasPressed();
        return true;
    }
    return false;
}

void installRootKeys(NubiglobeViewController& root) {
    qApp->installEventFilter(new EscapeFilter(root));
    qApp->installEventFilter(new QuitKeyFilter(&root));
    // Also from the mirror's window and the app's other windows.
    auto* quit = new QShortcut(kQuitKey, &root);
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

}  // namespace app
