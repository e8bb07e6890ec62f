#include "screens/storms/StormListCell.h"

#include <QPainter>
#include <QVBoxLayout>

namespace screens {
namespace {

QLabel* makeLabel(int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    // Inside the table the text role would be the view's (Text), not a label's own.
    label->setForegroundRole(QPalette::WindowText);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

StormListCell::StormListCell(QWidget* parent) : QWidget(parent) {
    nameLabel_ = makeLabel(17, true, this);
    descriptionLabel_ = makeLabel(14, false, this);
    metricsLabel_ = makeLabel(12, false, this);
    metricsLabel_->setWordWrap(true);  // the no-storms sentence
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    layout->addWidget(nameLabel_);
    layout->addWidget(descriptionLabel_);
    layout->addWidget(metricsLabel_);
    // The row keeps the height of a full row whatever it shows, as its prototype does.
    metricsLabel_->setText(QStringLiteral("\n\n"));
    descriptionLabel_->setText(QStringLiteral(" "));
    nameLabel_->setText(QStringLiteral(" "));
    setFixedHeight(layout->sizeHint().height());
    nameLabel_->clear();
    descriptionLabel_->clear();
    metricsLabel_->clear();
}

void StormListCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(255, 255, 255, 60));
    painter.drawLine(12, height() - 1, width(), height() - 1);
}

}  // namespace screens
