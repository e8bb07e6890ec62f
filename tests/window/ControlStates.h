#pragma once
// Whether a control reads in each of its states, measured from its pixels as its window shows
// them (the widgets behind it included): at rest, under the pointer, pressed, disabled and
// selected. The states come from the pointer and the mouse, as the user gives them.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "tests/app/AppTestSupport.h"

namespace windowtest {

// Text reads from 4.5:1 against its background; a glyph or an icon from 3:1.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kGlyphContrast = 3.0;
// The fewest pixels of text or glyph a control shows at rest, and the share of them every
// other state keeps.
inline constexpr int kMinimumInk = 8;
inline constexpr int kInkShareKept = 3;  // a third

enum class ControlState { Normal, Hovered, Pressed, Disabled, Selected, SelectedHovered };

inline const char* stateName(ControlState state) {
    switch (state) {
        case ControlState::Normal:
            return "normal";
        case ControlState::Hovered:
            return "hovered";
        case ControlState::Pressed:
            return "pressed";
        case ControlState::Disabled:
            return "disabled";
        case ControlState::Selected:
            return "selected";
        case ControlState::SelectedHovered:
            return "selected and hovered";
    }
    return "?";
}

// What a control's pixels say: the commonest colour inside its edges (its background) and the
// number of pixels that stand out from it by the contrast asked for (its text or glyph).
struct Legibility {
    QColor background;
    int ink = 0;
};

// The control as its window shows it.
inline QImage shownPixels(QWidget* control) {
    QWidget* window = control->window();
    const QRect frame(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->grab(frame).toImage().convertToFormat(QImage::Format_RGB32);
}

inline Legibility legibility(const QImage& image, double contrast) {
    // Inside the edges: the rim of a button's panel is no text.
    const int inset = std::min({3, image.width() / 4, image.height() / 4});
    const QRect inner = image.rect().adjusted(inset, inset, -inset, -inset);
    std::map<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    Legibility result;
    if (counts.empty()) return result;
    const auto commonest =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    result.background = QColor::fromRgb(commonest->first);
    for (const auto& [rgb, count] : counts)
        if (apptest::contrastRatio(QColor::fromRgb(rgb), result.background) >= contrast)
            result.ink += count;
    return result;
}

// Text buttons need the contrast of text; glyphs, icons and other controls that of a glyph.
inline double contrastAsked(const QWidget* control) {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    if (!button || button->text().trimmed().isEmpty()) return kGlyphContrast;
    if (const auto* tool = qobject_cast<const QToolButton*>(control))
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return kGlyphContrast;
    return kTextContrast;
}

// The display's pointer away from the control's window (the screen's far corner), or resting
// on the control; each once the control has heard of it.
inline void pointerAway(QWidget* control) {
    const QRect screen = QApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.bottomRight() - QPoint(1, 1));
    platform::runMainLoopUntil([&] { return !control->underMouse(); }, 5.0);
    QApplication::processEvents();
}

inline void pointerOn(QWidget* control) {
    QCursor::setPos(control->mapToGlobal(control->rect().center()));
    platform::runMainLoopUntil([&] { return control->underMouse(); }, 5.0);
    QApplication::processEvents();
}

inline void sendMouse(QWidget* control, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(control->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(control, &event);
}

// The states a control can show: a slider is not pressed (a press on its groove moves it), and
// only a checkable button is selected.
inline std::vector<ControlState> statesOf(const QWidget* control) {
    std::vector<ControlState> states{ControlState::Normal, ControlState::Hovered};
    if (!qobject_cast<const QSlider*>(control)) states.push_back(ControlState::Pressed);
    states.push_back(ControlState::Disabled);
    if (const auto* button = qobject_cast<const QAbstractButton*>(control);
        button && button->isCheckable()) {
        states.push_back(ControlState::Selected);
        states.push_back(ControlState::SelectedHovered);
    }
    return states;
}

// The control's pixels in `state`, which is taken back afterwards. A press is let go away from
// the control, which clicks nothing.
inline QImage pixelsIn(QWidget* control, ControlState state) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    const bool wasChecked = button && button->isChecked();
    const bool wasEnabled = control->isEnabled();
    const bool hovered = state == ControlState::Hovered || state == ControlState::Pressed ||
                         state == ControlState::Disabled || state == ControlState::SelectedHovered;
    const auto check = [&](bool on) {
        const QSignalBlocker quiet(button);
        button->setChecked(on);
    };
    if (state == ControlState::Selected || state == ControlState::SelectedHovered) check(true);
    control->setEnabled(state != ControlState::Disabled);
    if (hovered)
        pointerOn(control);
    else
        pointerAway(control);
    if (state == ControlState::Pressed)
        sendMouse(control, QEvent::MouseButtonPress, control->rect().center(), Qt::LeftButton);
    QApplication::processEvents();
    const QImage pixels = shownPixels(control);
    if (state == ControlState::Pressed) {
        const QPoint outside(control->width() + 40, control->height() + 40);
        sendMouse(control, QEvent::MouseMove, outside, Qt::LeftButton);
        sendMouse(control, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    }
    control->setEnabled(wasEnabled);
    if (state == ControlState::Selected || state == ControlState::SelectedHovered)
        check(wasChecked);
    pointerAway(control);
    return pixels;
}

// A name to find the control by in a failure.
inline std::string controlName(const QWidget* control) {
    QString name = QString::fromLatin1(control->metaObject()->className());
    if (!control->objectName().isEmpty()) name += " #" + control->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control);
        button && !button->text().isEmpty())
        name += " \"" + button->text() + "\"";
    if (!control->toolTip().isEmpty()) name += " (" + control->toolTip() + ")";
    // Where it lies: the screens it is in.
    for (const QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (!parent->objectName().isEmpty() ||
            QByteArray(parent->metaObject()->className()).contains("::"))
            name += QStringLiteral(" in ") +
                    QString::fromLatin1(parent->metaObject()->className()) +
                    (parent->objectName().isEmpty() ? QString() : " #" + parent->objectName());
    return name.toStdString();
}

// Expects `control` to read in every state it can show; the pixels of a state that does not
// are kept in the test output folder under `tag`.
inline void expectReadableInEveryState(QWidget* control, const QString& tag) {
    const double contrast = contrastAsked(control);
    const Legibility normal = legibility(pixelsIn(control, ControlState::Normal), contrast);
    for (const ControlState state : statesOf(control)) {
        const QImage pixels = pixelsIn(control, state);
        const Legibility seen = legibility(pixels, contrast);
        const int wanted = state == ControlState::Normal
                               ? kMinimumInk
                               : std::max(kMinimumInk, normal.ink / kInkShareKept);
        EXPECT_GE(seen.ink, wanted)
            << controlName(control) << " " << stateName(state) << ": on "
            << seen.background.name().toStdString() << ", " << seen.ink << " pixels stand out by "
            << contrast << ":1 (at rest " << normal.ink << ")";
        if (seen.ink < wanted) {
            QDir().mkpath(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/control-states"));
            pixels.save(QStringLiteral(NUBI_TEST_OUTPUT_DIR "/control-states/%1-%2-%3.png")
                            .arg(tag,
                                 control->objectName().isEmpty()
                                     ? QString::fromLatin1(control->metaObject()->className())
                                     : control->objectName(),
                                 QString::fromLatin1(stateName(state)).replace(' ', '-')));
        }
    }
}

// The controls of `container` the user can reach now: shown, and on top where they lie.
inline std::vector<QWidget*> reachableControls(QWidget* container) {
    std::vector<QWidget*> controls;
    QWidget* window = container->window();
    for (QWidget* widget : container->findChildren<QWidget*>()) {
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QSlider*>(widget)) continue;
        if (!widget->isVisible() || widget->width() < 6 || widget->height() < 6) continue;
        const QPoint centre = widget->mapTo(window, widget->rect().center());
        QWidget* top = window->childAt(centre);
        if (top != widget && !widget->isAncestorOf(top)) continue;
        controls.push_back(widget);
    }
    return controls;
}

}  // namespace windowtest
