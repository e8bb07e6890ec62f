/*
 * Draws the bubble and reports left-button drags through three callbacks, each of which may be
 * empty. The labels let the pointer through, so the bubble itself gets every press. Whoever
 * changes the unit label's size must call fitUnitLabelContainer() afterwards.
 */
#include "screens/minipicker/NGPickerView.h"

#include <QMouseEvent>
#include <QPainter>

#include "screens/minipicker/PopEffect.h"

namespace screens {

namespace {

constexpr int kValueTop = 15, kValueHeight = 22;
constexpr int kUnitTop = 38, kUnitHeight = 14, kUnitPadding = 4;
// An alpha of 204 out of 255 leaves the disc 80 per cent opaque.
const QColor kDisc(20, 20, 20, 204);  // the popovers' background
const QColor kRim(255, 255, 255, 220);
const QColor kUnitBox(255, 255, 255, 48);

void whiteText(QLabel* label, int pointSize, bool bold) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

// unitLabel_ takes unitLabelContainer_ as its parent, so the container must stay declared before
// it.
NGPickerView::NGPickerView(QWidget* parent)
    : QWidget(parent),
      pickerLabel_(new QLabel(this)),
      unitLabelContainer_(new QWidget(this)),
      unitLabel_(new QLabel(unitLabelContainer_)),
      effect_(new PopEffect(this)) {
    resize(kDiameter, kDiameter);
    setAttribute(Qt::WA_TranslucentBackground);
    whiteText(pickerLabel_, 13, true);
    pickerLabel_->setGeometry(4, kValueTop, kDiameter - 8, kValueHeight);
    whiteText(unitLabel_, 8, false);
    unitLabelContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    unitLabelContainer_->setAutoFillBackground(true);
    QPalette box = unitLabelContainer_->palette();
    box.setColor(QPalette::Window, kUnitBox);
    unitLabelContainer_->setPalette(box);
    unitLabel_->resize(0, kUnitHeight);
    fitUnitLabelContainer();
    // The widget takes ownership of the effect here.
    setGraphicsEffect(effect_);
}

// A label 20 wide gives a box of 28 at x = 18, centred in the 64 point bubble. An empty unit hides
// the box.
void NGPickerView::fitUnitLabelContainer() {
    const int width = unitLabel_->width() + 2 * kUnitPadding;
    unitLabelContainer_->setGeometry((kDiameter - width) / 2, kUnitTop, width, kUnitHeight);
    unitLabel_->move(kUnitPadding, 0);
    unitLabelContainer_->setVisible(!unitLabel_->text().isEmpty());
}

void NGPickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kRim, 2));
    painter.setBrush(kDisc);
    // Half of the 2 point pen falls outside the ellipse, so an inset of 1 keeps the rim from being
    // clipped.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// The bubble moves under the pointer during a drag, so its own coordinates would shift with it;
// the superview's stay fixed.
QPointF NGPickerView::inSuperview(QPointF inView) const {
    return parentWidget() ? mapTo(parentWidget(), inView) : inView + pos();
}

void NGPickerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (touchBegan) touchBegan(event->position());
}

void NGPickerView::mouseMoveEvent(QMouseEvent* event) {
    // Move events carry no button() of their own, so the held ones are tested.
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (touchMoved) touchMoved(inSuperview(event->position()));
}

void NGPickerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (touchEnded) touchEnded(inSuperview(event->position()));
}

}  // namespace screens
