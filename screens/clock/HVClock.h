#pragma once
// A small analog clock with its digital time below, showing the time of a chosen time zone (a
// place's local time). It draws the bundle's face and hand images, the black ones while
// highlighted (a selected table row), and updates itself at the start of every minute of the
// wall clock for as long as it exists: its owner letting it go stops its timer.
#include <QImage>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/root/RootScreens.h"
#include "screens/BundleImages.h"
#include "screens/clock/ClockFace.h"
#include "screens/clock/WallClock.h"

class QVariantAnimation;

namespace screens {

class HVClock : public QWidget, public app::TimeZoneClock {
    Q_OBJECT
public:
    struct Environment {
        WallClock* wallClock = nullptr;  // null: the system's
        ImageLookup images;              // empty: the app bundle's
    };

    // Shows the time of the system's time zone at once.
    explicit HVClock(QWidget* parent = nullptr);
    explicit HVClock(Environment environment, QWidget* parent = nullptr);
    ~HVClock() override;

    const QTimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(const QTimeZone& zone) { setTimeZone(zone, false); }
    // An invalid zone stands for the system's.
    void setTimeZone(const QTimeZone& zone, bool animated) override;
    // Shows the wall clock's time now; animated, the hands turn there in 0.3 s.
    void updateTimeAnimated(bool animated);

    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // What it shows; while the hands turn, where they are going.
    const ClockReading& reading() const { return reading_; }
    // The hands as drawn now, in turns.
    double shownHourTurns() const { return shownHour_; }
    double shownMinuteTurns() const { return shownMinute_; }
    // The hands' turn (stopped when none runs).
    const QVariantAnimation* handAnimation() const { return handAnimation_; }

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void doInit();
    void runBlockEveryMinute(std::function<void()> block);
    void armMinuteTimer();
    void turnHands(double progress);

    WallClock& wallClock_;
    ImageLookup images_;
    QTimeZone timeZone_ = QTimeZone::systemTimeZone();
    ClockReading reading_;
    double shownHour_ = 0, shownMinute_ = 0;
    double startHour_ = 0, startMinute_ = 0;
    bool highlighted_ = false;
    QImage face_[2], bigHand_[2], littleHand_[2];  // [highlighted]
    QVariantAnimation* handAnimation_;
    std::function<void()> minuteBlock_;
    std::unique_ptr<WallTimer> minuteTimer_;
};

}  // namespace screens
