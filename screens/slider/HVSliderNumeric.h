#pragma once
// The altitude slider of the layer options: a vertical slider (minimum at the bottom) that
// scrubs with a variable speed as the time slider does, jumps its thumb to a pressed track
// position, and carries a scale of the data's heights in the user's altitude unit beside its
// track, with upright numbers.
//
// The widget is the scale's whole area: the slider proper lies `kAlongMargin` in from the top
// and bottom and `acrossMargin()` in from the sides; the scale fills the widget, so it reaches
// past the track's ends as far as the thumb's centre can go. "Track position" below is the
// distance upwards from the slider proper's bottom edge.
#include <QVariantAnimation>
#include <QWidget>

namespace platform {
class UserDefaults;
}

namespace screens {

class HVSliderNumericAnnotations : public QWidget {
    Q_OBJECT
public:
    explicit HVSliderNumericAnnotations(QWidget* parent = nullptr);

    // Values at the start (bottom) and end (top) of the track, in the display unit.
    float min() const { return min_; }
    void setMin(float value);
    float max() const { return max_; }
    void setMax(float value);
    // The distance from the bottom edge to the first tick (the thumb's centre at the minimum).
    float offset() const { return offset_; }
    void setOffset(float value);
    // The room kept for the numbers at the right edge: the widest number plus 1.
    double labelRoom() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float min_ = 0.0f, max_ = 0.0f, offset_ = 0.0f;
    QFont font_;
};

class HVSliderNumeric : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAlongMargin = 10;
    static constexpr int kAcrossMargin = 15;
    static constexpr float kThumbWidth = 28.0f;

    // The altitude unit is read from `defaults` ("altitude": 0 metres, 1 feet).
    explicit HVSliderNumeric(platform::UserDefaults& defaults, QWidget* parent = nullptr);

    float value() const { return value_; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return minimumValue_; }
    float maximumValue() const { return maximumValue_; }
    void setRange(float minimum, float maximum);

    // Heights in metres of the lowest and highest data level: the scale's range in the user's
    // unit. The slider's own range stays.
    void setMinimum(float minMeters, float maxMeters);

    // The value under a track position.
    float convertTouchXPositionToValue(float x) const;
    // The slider proper, in widget coordinates.
    QRectF sliderBounds() const;
    // The track's length within the slider proper.
    float trackLength() const { return float(sliderBounds().height()); }
    float thumbWidth() const { return kThumbWidth; }
    // The track position of a widget point.
    float trackPositionOf(QPointF point) const;
    HVSliderNumericAnnotations* annotationsView() const { return annotationsView_; }

    QSize sizeHint() const override { return QSize(2 * kAcrossMargin + 50, 220); }

signals:
    // The user moved the value (a press or a drag).
    void valueChanged(float value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void doInit();
    void layoutSubviews();
    void placeThumb();
    void setUserValue(float value, bool animated);
    float clampValue(float value) const;

    platform::UserDefaults& defaults_;
    HVSliderNumericAnnotations* annotationsView_ = nullptr;
    QWidget* thumb_ = nullptr;
    QVariantAnimation thumbAnimation_;
    float value_ = 0.0f, shownValue_ = 0.0f;
    float minimumValue_ = 0.0f, maximumValue_ = 1.0f;
    bool tracking_ = false;
    float lastPosition_ = 0.0f;
};

}  // namespace screens
