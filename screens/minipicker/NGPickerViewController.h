#pragma once
// The mini picker: a small bubble the user drags over the globe to read the shown layer's
// value at a place. It follows the pointer, keeps the place under the bubble's centre, pops in
// and out, and goes at once when dropped over space. It reads no values itself: every frame
// the globe screen places it over its place and writes the value and unit (pickerUpdate).
//
// The controller owns its view (the bubble); showing it means adding the view to the globe
// view (addToSuperview), after which the controller counts as visible until popOut or a drop
// over space takes it out again. One object serves every showing. Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>

#include "screens/minipicker/NGPickerModel.h"
#include "screens/minipicker/NGPickerView.h"

class QPropertyAnimation;

namespace screens {

class PickerGlobe;

class NGPickerViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPopInMs = 250;
    static constexpr int kPopOutMs = 300;

    explicit NGPickerViewController(QObject* parent = nullptr);
    ~NGPickerViewController() override;

    // Null once a superview deleted it.
    NGPickerView* view() const { return view_; }
    QLabel* pickerLabel() const { return view_ ? view_->pickerLabel() : nullptr; }
    QWidget* unitLabelContainer() const { return view_ ? view_->unitLabelContainer() : nullptr; }
    QLabel* unitLabel() const { return view_ ? view_->unitLabel() : nullptr; }

    // The globe screen, turning view points into places; it outlives the picker's use of it.
    const PickerGlobe* mapViewController() const { return globe_; }
    void setMapViewController(const PickerGlobe* globe);

    app::GeoPoint geoCoordinate() const { return model_.geoCoordinate(); }
    void setGeoCoordinate(app::GeoPoint place) { model_.setGeoCoordinate(place); }
    bool onScreen() const { return model_.onScreen(); }
    void setOnScreen(bool on) { model_.setOnScreen(on); }
    // In a superview.
    bool isVisible() const;
    // Opaque (alpha 1, not fading out) over a visible place.
    bool isOnScreen() const { return model_.isOnScreen(); }

    // The view's opacity (where it is going while popOut runs).
    double alpha() const { return model_.alpha(); }
    void setAlpha(double alpha);
    // A pop runs.
    bool isAnimating() const;

    // Adds the view to `superview` (the globe view), on top.
    void addToSuperview(QWidget* superview);
    // Takes the view out of its superview at once.
    void removeFromParent();

    // Moves the bubble's centre to a superview point and takes the place under it.
    void setPosition(QPointF point);
    // Moves the bubble's centre only (the place stays).
    void setCentre(QPointF point);
    // A new unit text sizes the unit label to fit, one point wider; the same text changes
    // nothing.
    void setUnitLabelText(const QString& text);

    // Opaque at once, then a bounce of the scale through 0.5, 1.1, 0.9 to 1 in 0.25 s.
    void popIn();
    // Fades out in 0.3 s, then leaves the superview and is opaque again for the next showing.
    // Asked again while fading, it keeps the fade it has.
    void popOut();

    // The pointer, as the view passes it on.
    void touchesBegan(QPointF inView);
    void touchesMoved(QPointF inSuperview);
    void touchesEnded(QPointF inSuperview);

    // The running pops (null when none runs), for tests that step them.
    QPropertyAnimation* popInAnimation() const { return popIn_; }
    QPropertyAnimation* popOutAnimation() const { return popOut_; }

private:
    void moveViewTo(QPointF centre);
    void stop(QPropertyAnimation*& animation);

    QPointer<NGPickerView> view_;
    NGPickerModel model_;
    const PickerGlobe* globe_ = nullptr;
    QPropertyAnimation* popIn_ = nullptr;
    QPropertyAnimation* popOut_ = nullptr;
};

}  // namespace screens
