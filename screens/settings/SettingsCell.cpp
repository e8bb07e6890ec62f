/*
 * Sets out the icon, the caption and the switch in one row; the caption takes the spare width,
 * which keeps the switch at the right edge.
 */
#include "screens/settings/SettingsCell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace screens {

SettingsCell::SettingsCell(QWidget* parent)
    : QWidget(parent),
      icon_(new QLabel(this)),
      textLabel_(new QLabel(this)),
      aswitch_(new QCheckBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(icon_);
    row->addWidget(textLabel_, 1);
    row->addWidget(aswitch_);
}

}  // namespace screens
