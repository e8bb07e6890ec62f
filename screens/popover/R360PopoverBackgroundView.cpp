/*
 * Paints the popover frame as a set of images stretched into computed frames. A colour change
 * marks the images stale; they are redrawn from the event loop when the view is visible, or from
 * showEvent when it is not. A new offset or direction asks for a repaint alone, because paintEvent
 * works the frames out afresh.
 */
#include "screens/popover/R360PopoverBackgroundView.h"

#include <QPainter>

#include "app/presentation/PopoverChromeAppearance.h"

namespace screens {

namespace {

// Multiplies the colours' own alpha: the default glow of 0.2 ends up at 0.19.
constexpr qreal kPieceAlpha = 0.95;

}  // namespace

R360PopoverBackgroundView::R360PopoverBackgroundView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Read once, so a later change of the appearance does not reach a view that exists already.
    tintColor_ = app::PopoverChromeAppearance::tintColor();
    setNeedsImageUpdate();
}

QMarginsF R360PopoverBackgroundView::contentViewInsets() {
    const double i = PopoverChromeMetrics::kContentInset;
    return QMarginsF(i, i, i, i);
}

// Clamped on reading while the raw offset is kept. An upward arrow at offset 200 stands at 131 in
// a view 320 wide and at 200 once the view is 500 wide, and offset and direction can be set in
// either order.
double R360PopoverBackgroundView::arrowOffset() const {
    return clampedArrowOffset(arrowOffset_, arrowDirection_, QSizeF(size()));
}

void R360PopoverBackgroundView::setArrowOffset(double offset) {
    arrowOffset_ = offset;
    layoutSubviews();
}

void R360PopoverBackgroundView::setArrowDirection(unsigned direction) {
    arrowDirection_ = direction;
    layoutSubviews();
}

void R360PopoverBackgroundView::setTintColor(std::optional<QColor> color) {
    tintColor_ = color;
    setNeedsImageUpdate();
}

void R360PopoverBackgroundView::setBorderColor(std::optional<QColor> color) {
    borderColor_ = color;
    setNeedsImageUpdate();
}

void R360PopoverBackgroundView::setGlowColor(std::optional<QColor> color) {
    glowColor_ = color;
    setNeedsImageUpdate();
}

void R360PopoverBackgroundView::setAppearanceTintColor(std::optional<QColor> color) {
    app::PopoverChromeAppearance::setTintColor(color);
}

PopoverChromeColors R360PopoverBackgroundView::effectiveColors() const {
    return {tintColor_.value_or(QColor::fromRgbF(0, 0.06f, 0.18f, 1)),
            borderColor_.value_or(QColor::fromRgbF(0, 0, 0, 1)),
            glowColor_.value_or(QColor::fromRgbF(1, 1, 1, 0.2f))};
}

// The second flag makes several colour changes in a row share one queued call.
void R360PopoverBackgroundView::setNeedsImageUpdate() {
    needsImageUpdate_ = true;
    if (!isVisible() || updateScheduled_) return;
    updateScheduled_ = true;
    // Queued on this object: dropped with it when the view goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so that a later change can queue again. If a direct call has
            // drawn in the meantime, the next line does nothing.
            updateScheduled_ = false;
            updateImagesIfNeeded();
        },
        Qt::QueuedConnection);
}

void R360PopoverBackgroundView::updateImagesIfNeeded() {
    if (!needsImageUpdate_) return;
    needsImageUpdate_ = false;
    images_ = drawPopoverChromePieces(effectiveColors(), devicePixelRatioF());
    ++imageUpdateCount_;
    update();
}

// The image is null until the first drawing. The reference points into images_, whose content the
// next redraw replaces.
const QImage& R360PopoverBackgroundView::imageOfView(PopoverChromeView view) const {
    return images_[size_t(pieceForView(view))];
}

void R360PopoverBackgroundView::showEvent(QShowEvent*) {
    if (needsImageUpdate_) updateImagesIfNeeded();
}

PopoverChromeFrames R360PopoverBackgroundView::frames() const {
    return popoverChromeFrames(QSizeF(size()), arrowDirection_, arrowOffset());
}

void R360PopoverBackgroundView::paintEvent(QPaintEvent*) {
    if (imageUpdateCount_ == 0) return;
    QPainter painter(this);
    painter.setOpacity(kPieceAlpha);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const PopoverChromeFrames frames = this->frames();
    for (int i = 0; i < kPopoverChromeViewCount; ++i) {
        const QRectF& frame = frames[size_t(i)];
        const QImage& image = imageOfView(PopoverChromeView(i));
        // Passes over the three absent arrows, whose frames are empty.
        if (frame.isEmpty() || image.isNull()) continue;
        painter.drawImage(frame, image);
    }
}

}  // namespace screens
