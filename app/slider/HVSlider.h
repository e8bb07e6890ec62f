#pragma once
// The time slider under the globe: a value from 0 to 1 between the first and the last time of
// the loaded data (or, in the climate view, the month), with the date scale drawn behind its
// track. It drags with a variable scrubbing speed (HVScrubSlider): the farther the pointer
// moves above or below the slider, the finer the value follows it.
//
// The widget keeps a margin of 10 points left and right, and 1 point above and below, around
// the slider proper; the date scale fills the whole widget, so it reaches past the track's
// ends. "Slider coordinates" below are the slider proper's.
#include <QWidget>
#include <optional>

#include "app/slider/HVScrubSlider.h"
#include "app/slider/SliderScale.h"

namespace app {

class HVSliderAnnotations : public QWidget {
    Q_OBJECT
public:
    // Dates closer than this to the stored one leave the scale as it is.
    static constexpr double kRedrawToleranceSeconds = 60.0;

    explicit HVSliderAnnotations(QWidget* parent = nullptr);

    // Dates are seconds since 1970. Each setter stores the date and asks for a redraw only when
    // no date was stored or the new one is more than 60 s away from it; otherwise it keeps the
    // stored date.
    void setStartDate(double date);
    void setEndDate(double date);
    std::optional<double> startDate() const { return startDate_; }
    std::optional<double> endDate() const { return endDate_; }

    // The inset of the track's ends from the left and right edges.
    float offset() const { return offset_; }
    void setOffset(float offset);
    float xstartForecast() const { return xstartForecast_; }
    void setXstartForecast(float x) { xstartForecast_ = x; }

    void setFormats(const SliderScaleFormats& formats);
    // The scale for the current size and dates (empty until both dates are set).
    SliderScale scale() const;
    // Redraws asked for by the date setters (for tests of the tolerance).
    int redrawRequests() const { return redrawRequests_; }
    // The height of a label of the scale.
    double labelHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool storeDate(std::optional<double>& stored, double date);

    std::optional<double> startDate_, endDate_;
    float offset_ = 0.0f;
    float xstartForecast_ = 1.0f;
    SliderScaleFormats formats_;
    QFont font_;
    int redrawRequests_ = 0;
};

class HVSlider : public HVScrubSlider {
    Q_OBJECT
public:
    static constexpr int kMarginX = 10;
    static constexpr int kMarginY = 1;

    explicit HVSlider(QWidget* parent = nullptr);

    // The date range of the scale, seconds since 1970.
    void setStartDate(double start, double end);

    // Snap the value to twelfths of the range (the months of the climate view).
    bool jumpToNearestMonth() const { return jumpToNearestMonth_; }
    void setJumpToNearestMonth(bool on) { jumpToNearestMonth_ = on; }

    // The value under x in slider coordinates.
    float convertTouchXPositionToValue(float x) const override;
    // The rule itself: `halfThumb` is half the thumb's width, `trackWidth` the track's.
    static float valueForTouch(float x, float halfThumb, float trackWidth, float minimum,
                               float maximum, bool jumpToNearestMonth);
    // Months of the climate view: v rounded to the nearest of 0, 1/11, ..., 1.
    static float nearestMonth(float value);

    HVSliderAnnotations* annotationsView() const { return annotationsView_; }

    // High enough for the scale's day names above the thumb and its times below it, with a
    // point to spare either side: the thumb covers no label wherever it is.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void touchesEnded() override;

private:
    void doInit();
    void layoutSubviews();

    HVSliderAnnotations* annotationsView_ = nullptr;
    bool jumpToNearestMonth_ = false;
};

}  // namespace app
