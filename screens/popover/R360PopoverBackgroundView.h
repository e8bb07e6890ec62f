#pragma once
// The frame the app draws around its popovers: a dark, slightly transparent panel with rounded
// corners, a thin light glow, a dark border, a glossy top row and an arrow pointing at the
// anchor. It draws its 13 piece images once when it is first shown and again only after a
// colour change (all changes of one event-loop turn give one redraw), and lays the pieces out
// on every size, offset or direction change.
#include <QColor>
#include <QWidget>
#include <optional>

#include "screens/popover/PopoverChromeGeometry.h"
#include "screens/popover/PopoverChromePieces.h"

namespace screens {

class R360PopoverBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit R360PopoverBackgroundView(QWidget* parent = nullptr);

    static double arrowHeight() { return PopoverChromeMetrics::kArrowHeight; }
    static double arrowBase() { return PopoverChromeMetrics::kArrowBase; }
    static QMarginsF contentViewInsets();
    double cornerRadius() const { return PopoverChromeMetrics::kCornerRadius; }
    double highlightDepth() const { return PopoverChromeMetrics::kHighlightDepth; }

    // The stored offset clamped clear of the corners for the current size and direction.
    double arrowOffset() const;
    void setArrowOffset(double offset);
    unsigned arrowDirection() const { return arrowDirection_; }
    void setArrowDirection(unsigned direction);

    // Nothing until set; the pieces use the defaults then.
    std::optional<QColor> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<QColor> color);
    std::optional<QColor> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<QColor> color);
    std::optional<QColor> glowColor() const { return glowColor_; }
    void setGlowColor(std::optional<QColor> color);
    // The fill colour every new instance takes (the globe screen makes it black): the class's
    // appearance, app::PopoverChromeAppearance.
    static void setAppearanceTintColor(std::optional<QColor> color);
    // The colours the pieces are drawn in.
    PopoverChromeColors effectiveColors() const;

    // Marks the pieces for redrawing; a shown view redraws them at the event loop's next turn,
    // a hidden one when it is shown.
    void setNeedsImageUpdate();
    void updateImagesIfNeeded();
    bool needsImageUpdate() const { return needsImageUpdate_; }
    // How often the pieces were drawn.
    int imageUpdateCount() const { return imageUpdateCount_; }

    // Where each view stands for the current size, direction and offset, and its image.
    QRectF frameOfView(PopoverChromeView view) const { return frames()[size_t(view)]; }
    PopoverChromeFrames frames() const;
    const QImage& imageOfView(PopoverChromeView view) const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The pieces' frames follow from size, direction and offset: a new layout is a repaint.
    void layoutSubviews() { update(); }

    double arrowOffset_ = 0;
    unsigned arrowDirection_ = 0;
    std::optional<QColor> tintColor_, borderColor_, glowColor_;
    bool needsImageUpdate_ = false;
    bool updateScheduled_ = false;
    int imageUpdateCount_ = 0;
    PopoverChromeImages images_;
};

}  // namespace screens
