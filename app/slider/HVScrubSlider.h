#pragma once
// A slider with variable scrubbing speed: a press jumps the thumb to the pressed track
// position (animated), then a drag moves the value, the more finely the farther the pointer
// strays across the slider. Horizontal (minimum at the left) or vertical (minimum at the
// bottom). The time slider and the altitude slider stand on it.
//
// The widget keeps margins along and across around the slider proper, for the scales its
// subclasses draw; "track position" is the distance from the slider proper's start edge
// (left, or bottom) along the track.
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace app {

class HVScrubSlider : public QWidget {
    Q_OBJECT
public:
    enum class Orientation { Horizontal, Vertical };
    // The thumb is a disc of this diameter.
    static constexpr float kThumbWidth = 28.0f;

    HVScrubSlider(Orientation orientation, int alongMargin, int acrossMargin,
                  QWidget* parent = nullptr);

    Orientation orientation() const { return orientation_; }
    // The value as last set; an animated change moves only the drawn thumb gradually.
    float value() const { return value_; }
    void setValue(float value) { setValue(value, false); }
    void setValue(float value, bool animated);
    float minimumValue() const { return minimumValue_; }
    float maximumValue() const { return maximumValue_; }
    void setRange(float minimum, float maximum);

    // The value under track position x.
    virtual float convertTouchXPositionToValue(float x) const;
    // The rule: `halfThumb` is half the thumb's width, `trackWidth` the track's length; a
    // maximum of 0 maps every touch to 0, a track no longer than the thumb to the minimum.
    // `snap`, when given, adjusts the value before it is kept in the range.
    static float valueForTouch(float x, float halfThumb, float trackWidth, float minimum,
                               float maximum, float (*snap)(float) = nullptr);
    // The fraction of the pointer's movement that moves the thumb, by the pointer's distance in
    // points across the slider.
    static float scrubbingSpeedForDistance(float distance);

    // The slider proper in widget coordinates, and its track within the given bounds.
    QRectF sliderBounds() const;
    QRectF trackRectForBounds(const QRectF& bounds) const;
    // The track's length.
    float trackLength() const;
    // The track position of a widget point.
    float trackPositionOf(QPointF point) const;
    float thumbWidth() const { return kThumbWidth; }
    // The thumb's centre for the value drawn now.
    QPointF thumbCentre() const;
    // The track's colours below and above the thumb.
    void setTrackTints(QColor minimum, QColor maximum);
    // Draws the thumb centred at `centre`.
    static void paintThumb(QPainter& painter, QPointF centre);

signals:
    // The user moved the value (press, drag, or what a subclass does on release).
    void valueChanged(float value);
    void touchDown();
    void touchUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void paintTrack(QPainter& painter) const;
    // The drawn value moved (an animation step or a set value).
    virtual void shownValueChanged() { update(); }
    // The pointer was released after a press.
    virtual void touchesEnded() {}
    void setUserValue(float value, bool animated);

private:
    float clampValue(float value) const;

    Orientation orientation_;
    int alongMargin_, acrossMargin_;
    QVariantAnimation thumbAnimation_;
    float value_ = 0.0f, shownValue_ = 0.0f;
    float minimumValue_ = 0.0f, maximumValue_ = 1.0f;
    QColor minimumTint_ = Qt::white, maximumTint_ = QColor(255, 255, 255, 110);
    bool tracking_ = false;
    float lastPosition_ = 0.0f;
};

}  // namespace app
