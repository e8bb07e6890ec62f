#pragma once
// The altitude slider of the layer options: the scrubbing slider of the time slider, laid out
// vertically (minimum at the bottom), carrying a scale of the data's heights in the user's
// altitude unit beside its track, with upright numbers.
//
// The widget is the scale's whole area: the slider proper lies `kAlongMargin` in from the top
// and bottom and `kAcrossMargin` in from the sides; the scale fills the widget, so it reaches
// past the track's ends.
#include <QWidget>

#include "app/slider/HVScrubSlider.h"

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

class HVSliderNumeric : public app::HVScrubSlider {
    Q_OBJECT
public:
    static constexpr int kAlongMargin = 10;
    static constexpr int kAcrossMargin = 15;

    // The altitude unit is read from `defaults` ("altitude": 0 metres, 1 feet).
    explicit HVSliderNumeric(platform::UserDefaults& defaults, QWidget* parent = nullptr);

    // Heights in metres of the lowest and highest data level: the scale's range in the user's
    // unit. The slider's own range stays.
    void setMinimum(float minMeters, float maxMeters);

    HVSliderNumericAnnotations* annotationsView() const { return annotationsView_; }

    QSize sizeHint() const override { return QSize(2 * kAcrossMargin + 50, 220); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void shownValueChanged() override;

private:
    void doInit();
    void layoutSubviews();

    platform::UserDefaults& defaults_;
    HVSliderNumericAnnotations* annotationsView_ = nullptr;
    // The thumb lies over the scale, which lies over the track.
    QWidget* thumb_ = nullptr;
};

}  // namespace screens
