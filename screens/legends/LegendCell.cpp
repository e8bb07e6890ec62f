/*
 * Builds a legend row's widgets from the prototype geometry, where an empty rectangle means the
 * row has no such part. The constructor lays out a title of one line; setTitle() then measures the
 * real title and asks for the geometry again, so the positions have a single source.
 */
#include "screens/legends/LegendCell.h"

#include <QPainter>
#include <algorithm>

#include "screens/legends/LegendRows.h"

namespace screens {

namespace {

QLabel* makeLabel(const QFont& font, const QRectF& frame, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    // heightForWidth(), on which setTitle() relies, needs word wrap to give a height.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 0, 0, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setGeometry(frame.toRect());
    return label;
}

}  // namespace

LegendCell::LegendCell(LegendCellKind kind, double width, QWidget* parent)
    : QWidget(parent), kind_(kind), width_(width) {
    const LegendCellGeometry g = legendCellPrototype(kind, width);
    if (!g.title.isEmpty()) titleLabel_ = makeLabel(titleFont(), g.title, this);
    if (!g.stripView.isEmpty()) {
        stripView_ = new LegendStripView(this);
        stripView_->setGeometry(g.stripView.toRect());
        // In the strip view's own coordinates, not the cell's.
        stripView_->setImageRect(g.strip);
    }
    textLabel_ = makeLabel(textFont(), g.text, this);
}

double LegendCell::setTitle(const QString& title) {
    if (!titleLabel_) return 0;
    titleLabel_->setText(title);
    const LegendCellGeometry one = legendCellPrototype(kind_, width_);
    // Never less than one line. A title needing 36 makes the strip view start at 48 instead of 32
    // and the text of a spectrum row at 98 instead of 82.
    const double height =
        std::max(one.title.height(), double(titleLabel_->heightForWidth(int(one.title.width()))));
    const LegendCellGeometry g = legendCellPrototype(kind_, width_, height);
    titleLabel_->setGeometry(g.title.toRect());
    if (stripView_) stripView_->setGeometry(g.stripView.toRect());
    // Only moved: a height already fitted to the text is kept.
    textLabel_->move(g.text.topLeft().toPoint());
    return height;
}

QFont LegendCell::titleFont() {
    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    return font;
}

QFont LegendCell::textFont() {
    QFont font;
    font.setPixelSize(12);
    return font;
}

void LegendCell::paintEvent(QPaintEvent*) {
    // The table's separator along the bottom of the row.
    QPainter painter(this);
    painter.fillRect(QRectF(15, height() - 1, width() - 15, 1), QColor(255, 255, 255, 50));
}

}  // namespace screens
