/*
 * Keeps at most one current animation for each pair of object and property, held in running_ under
 * that pair. Animating and setting both go through stop first, which drops the old animation along
 * with its completion. Lookups go through running, so an entry that has ended, or whose target was
 * destroyed, counts as none.
 */
#include "app/root/RootAnimator.h"

#include <QPropertyAnimation>

namespace app {

QPropertyAnimation* RootAnimator::running(const QObject* target, const char* property) const {
    const QPointer<QPropertyAnimation> animation = running_.value(Key(target, property));
    return animation && animation->state() == QAbstractAnimation::Running ? animation.data()
                                                                          : nullptr;
}

void RootAnimator::stop(const QObject* target, const char* property) {
    const QPointer<QPropertyAnimation> animation = running_.take(Key(target, property));
    if (!animation) return;
    // Cut off before stopping, so that the old completion cannot run; the property stays at the
    // value it had reached.
    animation->disconnect(this);
    animation->stop();
    animation->deleteLater();
}

void RootAnimator::animate(QObject* target, const char* property, const QVariant& value,
                           std::function<void()> done) {
    if (!target) return;
    stop(target, property);
    if (durationMs_ <= 0) {
        target->setProperty(property, value);
        if (done) done();
        return;
    }
    // Owned by its target: it goes with it, and so does its completion.
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(durationMs_);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // With no start value given, the movement begins from the property's value at start, so a
    // replaced slide continues without a jump.
    animation->setEndValue(value);
    const Key key(target, property);
    running_.insert(key, animation);
    connect(animation, &QAbstractAnimation::finished, this,
            [this, key, animation, done = std::move(done)] {
                // The entry goes before the completion runs, so that the completion may animate
                // the same property again.
                if (running_.value(key) == animation) running_.remove(key);
                animation->deleteLater();
                if (done) done();
            });
    animation->start();
}

void RootAnimator::set(QObject* target, const char* property, const QVariant& value) {
    if (!target) return;
    stop(target, property);
    target->setProperty(property, value);
}

void RootAnimator::place(QObject* target, const char* property, const QVariant& value) {
    // The elapsed time is kept: an item 100 ms into a 300 ms slide reaches the new end in the
    // remaining 200 ms.
    if (QPropertyAnimation* animation = running(target, property))
        animation->setEndValue(value);
    else
        set(target, property, value);
}

bool RootAnimator::isAnimating(const QObject* target, const char* property) const {
    return running(target, property) != nullptr;
}

QVariant RootAnimator::finalValue(const QObject* target, const char* property) const {
    if (QPropertyAnimation* animation = running(target, property)) return animation->endValue();
    return target ? target->property(property) : QVariant();
}

void RootAnimator::finishAll() {
    // Completions may start new animations: end what runs until nothing does.
    for (int round = 0; round < 8 && !running_.isEmpty(); ++round) {
        // A copy, because ending an animation runs its completion at once, and that changes
        // running_. What a completion starts waits for the next round; eight rounds bound a chain
        // that keeps restarting itself.
        const QList<QPointer<QPropertyAnimation>> animations = running_.values();
        for (const QPointer<QPropertyAnimation>& animation : animations)
            if (animation && animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->totalDuration());
        for (auto it = running_.begin(); it != running_.end();)
            it = it.value() && it.value()->state() == QAbstractAnimation::Running
                     ? std::next(it)
                     : running_.erase(it);
    }
}

}  // namespace app
