#pragma once
// The quick settings panel's controls: a slider over a float range that reports every move
// of the user's (not the values set in code), and an on/off switch drawn as a sliding knob
// whose track takes the tint colour when on.
#include <QAbstractButton>
#include <QColor>
#include <QSlider>

namespace screens {

class FloatSlider : public QSlider {
    Q_OBJECT
public:
    explicit FloatSlider(QWidget* parent = nullptr);

    float minimumValue() const { return minimum_; }
    float maximumValue() const { return maximum_; }
    void setRange(float minimum, float maximum);
    // The value last set, or where the user left the knob (at the track's resolution).
    float value() const { return value_; }
    // Moves the knob without reporting it (clamped to the range).
    void setValue(float value);

signals:
    // The user moved the knob (a drag reports every step of it).
    void valueChangedByUser(float value);

private:
    static constexpr int kSteps = 1000;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    float value_ = 0.0f;
    bool setting_ = false;
};

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    void setOnTintColor(const QColor& color);
    const QColor& onTintColor() const { return onTint_; }
    QSize sizeHint() const override { return {51, 31}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor onTint_{76, 217, 100};
};

}  // namespace screens
