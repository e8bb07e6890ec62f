#pragma once
// The spinner of a screen that paints it itself: twelve white spokes, the brightest one going
// round once a second while it animates, nothing while stopped. It ticks only while animating
// and shown, and asks for a repaint at each step.
#include <QObject>
#include <QPointF>
#include <QTimer>

class QPainter;

namespace screens {

class ActivityIndicator : public QObject {
    Q_OBJECT
public:
    static constexpr double kSize = 37;  // points across

    explicit ActivityIndicator(QObject* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Whether its view shows; a hidden spinner does not tick.
    void setShown(bool shown);

    // Draws it about `centre` with the painter's opacity (nothing while stopped).
    void paint(QPainter& painter, QPointF centre) const;

signals:
    void needsDisplay();

private:
    void updateTicking();

    QTimer tick_;
    int step_ = 0;
    bool animating_ = false;
    bool shown_ = false;
};

}  // namespace screens
