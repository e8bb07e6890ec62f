#pragma once
// The mini picker's bubble: a round dark disc with a light rim, the value in the middle and
// the unit in a small box below it. It draws and passes the pointer on; its controller
// (NGPickerViewController) holds the rules.
#include <QLabel>
#include <QWidget>
#include <functional>

namespace screens {

class PopEffect;

class NGPickerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 64;

    explicit NGPickerView(QWidget* parent = nullptr);

    QLabel* pickerLabel() const { return pickerLabel_; }
    QWidget* unitLabelContainer() const { return unitLabelContainer_; }
    QLabel* unitLabel() const { return unitLabel_; }
    PopEffect* effect() const { return effect_; }

    // Keeps the unit box around the unit label after the label changed size.
    void fitUnitLabelContainer();

    // The pointer: where it took hold inside the view, then where it moved and was let go in
    // the superview's points.
    std::function<void(QPointF inView)> touchBegan;
    std::function<void(QPointF inSuperview)> touchMoved, touchEnded;

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF inSuperview(QPointF inView) const;

    QLabel* pickerLabel_;
    QWidget* unitLabelContainer_;
    QLabel* unitLabel_;
    PopEffect* effect_;
};

}  // namespace screens
