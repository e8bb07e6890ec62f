#pragma once
// A row of momentary buttons side by side, each with an icon, that reports the pressed one:
// the back/forward control of the web page viewer.
#include <QIcon>
#include <QList>
#include <QWidget>

class QToolButton;

namespace screens {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QList<QIcon>& icons, QWidget* parent = nullptr);

    int numberOfSegments() const { return int(buttons_.size()); }
    void setEnabledForSegment(bool enabled, int segment);
    bool isEnabledForSegment(int segment) const;
    // Presses a segment as the user would (nothing when it is disabled).
    void press(int segment);

signals:
    // A segment was pressed.
    void valueChanged(int segment);

private:
    QList<QToolButton*> buttons_;
};

}  // namespace screens
