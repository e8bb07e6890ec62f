/*
 * Runs the bubble's life: it is added to a superview, popped in, dragged or moved, then popped out
 * or dropped. The model holds centre, place and target opacity, and each change is copied to the
 * view. At most one animation of each kind is kept, and its pointer being set means it runs. The
 * view can be deleted along with its superview, hence the checks on view_.
 */
#include "screens/minipicker/NGPickerViewController.h"

#include <QPropertyAnimation>
#include <cmath>
#include <utility>

#include "screens/minipicker/PopEffect.h"

namespace screens {

NGPickerViewController::NGPickerViewController(QObject* parent)
    : QObject(parent), view_(new NGPickerView) {
    view_->hide();
    view_->touchBegan = [this](QPointF p) { touchesBegan(p); };
    view_->touchMoved = [this](QPointF p) { touchesMoved(p); };
    view_->touchEnded = [this](QPointF p) { touchesEnded(p); };
    model_.setGeoCoordinate({0.0f, 0.0f});
}

NGPickerViewController::~NGPickerViewController() {
    // The animations go first, as they act on the effect that the view owns.
    stop(popIn_);
    stop(popOut_);
    delete view_.data();  // unless a superview took it with it
}

void NGPickerViewController::setMapViewController(const PickerGlobe* globe) {
    globe_ = globe;
    model_.setGlobe(globe);
}

// Tells whether the bubble sits in a superview; it stays true during the pop out, until
// removeFromParent().
bool NGPickerViewController::isVisible() const { return view_ && view_->parentWidget(); }

bool NGPickerViewController::isAnimating() const { return popIn_ || popOut_; }

void NGPickerViewController::setAlpha(double alpha) {
    model_.setAlpha(alpha);
    if (view_) view_->effect()->setOpacity(alpha);
}

void NGPickerViewController::addToSuperview(QWidget* superview) {
    if (!view_ || !superview) return;
    // setParent() hides the widget, so show() is needed after it.
    view_->setParent(superview);
    view_->raise();
    view_->show();
}

// Hides and detaches the view without deleting it, so it can be added again, and so a drop can
// call this from within the view's own mouse handler.
void NGPickerViewController::removeFromParent() {
    // Pops end with the showing, as a layer's animations end when it leaves its superlayer.
    stop(popIn_);
    stop(popOut_);
    if (!view_) return;
    view_->effect()->setScale(1.0);
    view_->effect()->setOpacity(model_.alpha());
    view_->hide();
    view_->setParent(nullptr);
}

// For a 64 point bubble the centre (122, 112) puts the corner at (90, 80). Only the widget is
// rounded to whole points; the model keeps the exact centre.
void NGPickerViewController::moveViewTo(QPointF centre) {
    if (!view_) return;
    const QPointF topLeft = centre - QPointF(view_->width() / 2.0, view_->height() / 2.0);
    view_->move(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
}

void NGPickerViewController::setPosition(QPointF point) {
    model_.setPosition(point);
    moveViewTo(point);
}

// Leaves the place alone, unlike setPosition(), which would look it up again from the new centre.
void NGPickerViewController::setCentre(QPointF point) {
    model_.setCentre(point);
    moveViewTo(point);
}

void NGPickerViewController::setUnitLabelText(const QString& text) {
    QLabel* label = unitLabel();
    if (!label || label->text() == text) return;
    label->setText(text);
    label->adjustSize();
    // A fitted width of 20 becomes 21, and the box around it 29.
    label->resize(label->width() + 1, label->height());
    view_->fitUnitLabelContainer();
}

void NGPickerViewController::stop(QPropertyAnimation*& animation) {
    if (!animation) return;
    // The pointer is cleared before stopping, so a finished handler no longer recognises the
    // animation as current. deleteLater() is needed because this may run inside that animation's
    // own signal.
    QPropertyAnimation* running = std::exchange(animation, nullptr);
    running->stop();
    running->deleteLater();
}

void NGPickerViewController::popIn() {
    if (!view_) return;
    // The fade must stop before the opacity is set, or its next step would overwrite it.
    stop(popOut_);  // showing again wins over going
    setAlpha(1.0);
    stop(popIn_);  // a new pop replaces the one running
    popIn_ = new QPropertyAnimation(view_->effect(), "scale", this);
    popIn_->setDuration(kPopInMs);
    // The scale goes from 0.5 past full size to 1.1, back to 0.9 and settles at 1, a third of the
    // time each.
    popIn_->setKeyValueAt(0.0, 0.5);
    popIn_->setKeyValueAt(1.0 / 3, 1.1);
    popIn_->setKeyValueAt(2.0 / 3, 0.9);
    popIn_->setKeyValueAt(1.0, 1.0);
    connect(popIn_, &QAbstractAnimation::finished, this, [this, pop = popIn_] {
        if (popIn_ == pop) stop(popIn_);
    });
    popIn_->start();
}

void NGPickerViewController::popOut() {
    if (!view_ || popOut_) return;
    const double from = view_->effect()->opacity();
    // Only the model drops to 0 now, so isOnScreen() turns false at once while the effect fades
    // from its present opacity.
    model_.setAlpha(0.0);
    popOut_ = new QPropertyAnimation(view_->effect(), "opacity", this);
    popOut_->setDuration(kPopOutMs);
    popOut_->setStartValue(from);
    popOut_->setEndValue(0.0);
    connect(popOut_, &QAbstractAnimation::finished, this, [this, pop = popOut_] {
        if (popOut_ != pop) return;
        // Removal copies the model's 0 to the effect, so the opacity is restored after it, ready
        // for the next showing.
        removeFromParent();
        setAlpha(1.0);
    });
    popOut_->start();
}

void NGPickerViewController::touchesBegan(QPointF inView) { model_.touchesBegan(inView); }

void NGPickerViewController::touchesMoved(QPointF inSuperview) {
    if (!view_) return;
    model_.touchesMoved(inSuperview, view_->size());
    moveViewTo(model_.centre());
}

void NGPickerViewController::touchesEnded(QPointF inSuperview) {
    if (!view_) return;
    const bool dropped = model_.touchesEnded(inSuperview, view_->size());
    moveViewTo(model_.centre());
    // A drop off the globe removes the bubble at once, with no fade.
    if (dropped) removeFromParent();
}

}  // namespace screens
