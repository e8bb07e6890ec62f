/*
 * Keeps a list row's content and accessory in one horizontal layout and paints the background
 * image first and the highlight over it, so child widgets show above both.
 */
#include "screens/table/TableViewCell.h"

#include <QHBoxLayout>
#include <QPainter>

namespace screens {

TableViewCell::TableViewCell(QString reuseIdentifier, QWidget* parent)
    : QWidget(parent),
      reuseIdentifier_(std::move(reuseIdentifier)),
      row_(new QHBoxLayout(this)),
      content_(new QHBoxLayout) {
    row_->setContentsMargins(10, 0, 8, 0);
    row_->setSpacing(6);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(6);
    // Stretch 1 against the accessory's 0 gives the spare width to the content.
    row_->addLayout(content_, 1);
}

void TableViewCell::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    update();
}

void TableViewCell::setEditing(bool editing, bool /*animated*/) { editing_ = editing; }

void TableViewCell::setAccessoryView(QWidget* view) {
    if (accessory_ == view) return;
    // Deleting a widget also takes it out of the layout. The check above keeps a view that is set
    // twice from being deleted and then used.
    delete accessory_;
    accessory_ = view;
    if (view) row_->addWidget(view, 0, Qt::AlignVCenter);
}

void TableViewCell::setBackgroundImage(const QImage& image) {
    background_ = image;
    update();
}

void TableViewCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawImage(rect(), background_);
    if (highlighted_) painter.fillRect(rect(), QColor(255, 255, 255, 70));
}

}  // namespace screens
