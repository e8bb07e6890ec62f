#pragma once
// The value scale of a legend's colour strip: tick marks, value labels and the unit, in white.
// It reaches 50 points right of the strip (where the unit stands) and 20 points below it.
#include <QFont>
#include <QWidget>

#include "screens/StringLookup.h"
#include "screens/legends/LegendScale.h"

namespace screens {

class HVLegendAnnotations : public QWidget {
    Q_OBJECT
public:
    static constexpr float kMarginRight = 50;

    // `frame` is the strip's rectangle; the view takes it 2 points lower, 50 wider and 20
    // higher. The orientation does not change the layout (kept for the callers' sake).
    HVLegendAnnotations(const QRectF& frame, int interfaceOrientation, LegendUnits units,
                        StringLookup strings, QWidget* parent = nullptr);

    float startValue() const { return startValue_; }
    void setStartValue(float value);
    float endValue() const { return endValue_; }
    void setEndValue(float value);
    int lit() const { return lit_; }
    void setLit(int lit);
    float marginRight() const { return kMarginRight; }

    // For the view's legend type and the user's unit.
    float getDeltaPerTickForUnit(int unit, float min, float max) const;
    QString getFormattedValueAt(float value, int unit) const;

    // The scale for the current size, values and unit.
    LegendScaleLayout scale() const;
    static QFont scaleFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LegendUnits units_;
    StringLookup strings_;
    float startValue_ = 0, endValue_ = 0;
    int lit_ = 0;
};

}  // namespace screens
