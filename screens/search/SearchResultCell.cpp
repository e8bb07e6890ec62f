/*
 * Builds a row with a bold title above a smaller detail line in the base cell's content layout,
 * and forwards highlight changes to the accessory when that is an HVButton.
 */
#include "screens/search/SearchResultCell.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "screens/search/HVButton.h"

namespace screens {

SearchResultCell::SearchResultCell(QWidget* parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent),
      textLabel_(new QLabel(this)),
      detailTextLabel_(new QLabel(this)) {
    textLabel_->setObjectName(QStringLiteral("textLabel"));
    detailTextLabel_->setObjectName(QStringLiteral("detailTextLabel"));
    QFont title = textLabel_->font();
    title.setPixelSize(16);
    title.setBold(true);
    textLabel_->setFont(title);
    QFont detail = detailTextLabel_->font();
    detail.setPixelSize(12);
    detailTextLabel_->setFont(detail);
    auto* labels = new QVBoxLayout;
    labels->setContentsMargins(0, 4, 0, 4);
    labels->setSpacing(1);
    labels->addWidget(textLabel_);
    labels->addWidget(detailTextLabel_);
    // The stretch of 1 gives the labels the row's spare width.
    contentLayout()->addLayout(labels, 1);
}

void SearchResultCell::setHighlighted(bool highlighted) {
    TableViewCell::setHighlighted(highlighted);
    // The cast yields null for a missing accessory or another widget type, which is then left
    // alone.
    if (auto* button = qobject_cast<HVButton*>(accessoryView()))
        button->setHighlighted(highlighted);
}

}  // namespace screens
