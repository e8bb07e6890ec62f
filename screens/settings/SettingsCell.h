#pragma once
// A settings row with an icon, a caption and an on/off switch, for settings that are switched
// rather than chosen. No settings screen shows one at present.
#include <QWidget>

class QCheckBox;
class QLabel;

namespace screens {

class SettingsCell : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCell(QWidget* parent = nullptr);

    QLabel* icon() const { return icon_; }
    QLabel* textLabel() const { return textLabel_; }
    QCheckBox* aswitch() const { return aswitch_; }

private:
    QLabel* icon_;
    QLabel* textLabel_;
    QCheckBox* aswitch_;
};

}  // namespace screens
