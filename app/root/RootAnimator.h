#pragma once
// The root screen's animations: each moves one property of one object (a frame, an opacity) to
// a value over the same duration and then runs its completion. Like the frames of the screen
// they move, an animated property already answers its end value (`finalValue`), so a layout
// made while items slide measures where they will be. A new animation or setting of the same
// property replaces a running one, whose completion then never runs: a panel shown again
// while it slid out is not hidden by the slide's end.
//
// A duration of 0 sets every value at once and runs the completion at once (tests).
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QPropertyAnimation;

namespace app {

class RootAnimator : public QObject {
    Q_OBJECT
public:
    // Every animation of the root screen.
    static constexpr int kDurationMs = 300;

    explicit RootAnimator(QObject* parent = nullptr) : QObject(parent) {}

    int duration() const { return durationMs_; }
    void setDuration(int ms) { durationMs_ = ms; }

    // Moves `property` of `target` to `value`, then calls `done` (unless replaced first).
    void animate(QObject* target, const char* property, const QVariant& value,
                 std::function<void()> done = {});
    // Sets `property` at once, replacing a running animation of it.
    void set(QObject* target, const char* property, const QVariant& value);
    // Moves a running animation's end to `value`; sets it at once when none runs. For items
    // whose place follows the view's size while they may be moving.
    void place(QObject* target, const char* property, const QVariant& value);

    bool isAnimating(const QObject* target, const char* property) const;
    // Where the property ends: a running animation's end value, else its value now.
    QVariant finalValue(const QObject* target, const char* property) const;

    // Ends every running animation at its end value, with its completion.
    void finishAll();

private:
    using Key = QPair<const QObject*, QByteArray>;
    QPropertyAnimation* running(const QObject* target, const char* property) const;
    void stop(const QObject* target, const char* property);

    int durationMs_ = kDurationMs;
    QHash<Key, QPointer<QPropertyAnimation>> running_;
};

}  // namespace app
