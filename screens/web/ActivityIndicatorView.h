#pragma once
// A spinner: twelve spokes, the brightest one turning while it animates. It draws nothing
// while stopped and hidden when stopped (as the platform's indicator does by default).
#include <QBasicTimer>
#include <QWidget>

namespace screens {

class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicatorView(QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    QSize sizeHint() const override { return {37, 37}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    QBasicTimer timer_;
    bool animating_ = false;
    int step_ = 0;
};

}  // namespace screens
