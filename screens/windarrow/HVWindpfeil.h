#pragma once
// The wind arrow: a round plate, a pointer turned to the wind's direction and the wind speed,
// as the point weather panel shows it. The panel feeds it on every frame (setNumSpeed,
// setWindSpeed, setDirection); a direction equal to the one shown changes nothing, so the
// steady feed costs no drawing.
//
// Made with its subviews (plate, pointer, speed and gust labels, each filling the view) or
// bare, for an owner that hands it its own subviews through the setters. With
// autoCreateLabels on, missing subviews are made on first use; nothing in the app switches it
// on. User interaction is off, so the double tap that hides the pointer never reaches it in
// the panel.
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "screens/BundleImages.h"
#include "screens/StringLookup.h"
#include "screens/windarrow/RotatedImageView.h"

class QSequentialAnimationGroup;

namespace platform {
class UserDefaults;
}

namespace screens {

// Posted (coalesced, as soon as possible) when a double tap hid or showed the pointer.
inline constexpr char kHVArrowSettingChanged[] = "HVArrowSettingChanged";
// The symbol set's images of the plate and the pointer ("<name>.png").
inline constexpr char kWindLabelSquareImage[] = "WindLabelSquare";
inline constexpr char kWindPfeilSquareImage[] = "WindPfeilSquare";

class HVWindpfeil : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        StringLookup strings;                              // empty: the app's table
        ImageLookup images;                                // empty: the weather-symbol set's
        const platform::UserDefaults* defaults = nullptr;  // null: the standard ones
        std::function<bool()> screenReaderRunning;         // empty: the platform's answer
    };
    enum class Subviews {
        Made,       // plate, pointer and both speed labels, filling the view
        FromOwner,  // none: the owner sets them
    };

    // Made, with the app's texts, images and defaults.
    explicit HVWindpfeil(QWidget* parent = nullptr);
    explicit HVWindpfeil(Environment environment, Subviews subviews = Subviews::Made,
                         QWidget* parent = nullptr);
    ~HVWindpfeil() override;

    bool autoCreateLabels() const { return autoCreateLabels_; }
    void setAutoCreateLabels(bool on) { autoCreateLabels_ = on; }

    // Degrees the wind comes from; nothing before the first.
    std::optional<double> direction() const { return direction_; }
    void setDirection(double direction) { setDirection(direction, false); }
    // Animated, the pointer swings about the new direction for a while before it settles.
    void setDirection(double direction, bool animated);

    std::optional<double> numSpeed() const { return numSpeed_; }
    void setNumSpeed(double speed) { numSpeed_ = speed; }
    std::optional<double> numSpeedMax() const { return numSpeedMax_; }
    void setNumSpeedMax(double speed) { numSpeedMax_ = speed; }
    // The shown speed text; numSpeed becomes its leading integer.
    const QString& windSpeed() const { return windSpeed_; }
    void setWindSpeed(const QString& text);
    // The gust: the same for the gust labels (the app shows none).
    const QString& windSpeedMax() const { return windSpeedMax_; }
    void setWindSpeedMax(const QString& text);

    // Shows plate, pointer and speed, hides the label view; with a screen reader running the
    // pointer is described.
    void refreshArrow();
    // Hides the plate and the pointer, or shows them again, and says so.
    void doubleTap();

    // Subviews, null where there is none. Setting one of the first four replaces the one there
    // in its place in the stacking order (the old one is deleted); the owner's views become
    // children of the arrow.
    RotatedImageView* windPfeil() const { return windPfeil_; }
    void setWindPfeil(RotatedImageView* view);
    RotatedImageView* windBg() const { return windBg_; }
    void setWindBg(RotatedImageView* view);
    QLabel* windSpeedLabel() const { return windSpeedLabel_; }
    void setWindSpeedLabel(QLabel* label);
    QLabel* windSpeedMaxLabel() const { return windSpeedMaxLabel_; }
    void setWindSpeedMaxLabel(QLabel* label);
    QLabel* windSpeedUnitsLabel() const { return windSpeedUnitsLabel_; }
    void setWindSpeedUnitsLabel(QLabel* label);
    QLabel* windSpeedMaxDescLabel() const { return windSpeedMaxDescLabel_; }
    void setWindSpeedMaxDescLabel(QLabel* label);
    QLabel* windSpeedMaxUnitsLabel() const { return windSpeedMaxUnitsLabel_; }
    void setWindSpeedMaxUnitsLabel(QLabel* label);
    QLabel* labelView() const { return labelView_; }
    void setLabelView(QLabel* label);

    // The running swing (null when none runs).
    QSequentialAnimationGroup* swing() const { return swing_; }

    QSize sizeHint() const override { return {64, 64}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Where a subview the arrow made goes when the view changes size.
    enum class Placement { Bounds, Square, SpeedLabel };

    void doInit();
    template <typename View>
    View* adopt(View* view);
    template <typename View>
    void replace(QPointer<View>& slot, View* view);
    void place(QWidget* view, Placement placement);
    void layOutMade();
    void fitSpeedText(QLabel* label);
    RotatedImageView* makeImageView(const char* imageName, Placement placement);
    QLabel* makeLabel(Placement placement);
    void makeMissingSubviews();
    void makeSpeedLabel();
    // Shows a speed text and its unit; answers the text's number.
    int showSpeed(const QString& text, QLabel* label, QLabel* unitsLabel);
    void rotate(double direction, bool animated);
    void stopSwing();
    int windUnit() const;

    Environment environment_;
    bool autoCreateLabels_ = false;
    std::optional<double> direction_;
    std::optional<double> numSpeed_, numSpeedMax_;
    QString windSpeed_, windSpeedMax_;
    QPointer<RotatedImageView> windPfeil_, windBg_;
    QPointer<QLabel> windSpeedLabel_, windSpeedUnitsLabel_, windSpeedMaxDescLabel_,
        windSpeedMaxLabel_, windSpeedMaxUnitsLabel_, labelView_;
    std::vector<std::pair<QPointer<QWidget>, Placement>> made_;
    QSequentialAnimationGroup* swing_ = nullptr;
    double swingTarget_ = 0;
};

}  // namespace screens
