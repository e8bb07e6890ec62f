#pragma once
// One row of the storm list, made from its prototype "aStorm": the storm's name, what kind of
// storm it is, and its wind, gust and motion speed on three lines, white on the popover's dark
// chrome, with a thin line below.
#include <QLabel>
#include <QWidget>

namespace screens {

class StormListCell : public QWidget {
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "aStorm";
    // The width rows are laid out for in a popover.
    static constexpr int kWidth = 320;

    explicit StormListCell(QWidget* parent = nullptr);

    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    QLabel* metricsLabel() const { return metricsLabel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* nameLabel_;
    QLabel* descriptionLabel_;
    QLabel* metricsLabel_;
};

}  // namespace screens
