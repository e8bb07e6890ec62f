#pragma once
// A help overlay laid over its parent screen: a text on a dark veil with a close button. The
// close button fades it out over 0.3 s; then it leaves its parent and is deleted.
#include <QPointer>
#include <QVariantAnimation>

#include "app/presentation/ViewController.h"

class QLabel;
class QToolButton;

namespace screens {

class HelpViewController : public app::ViewController {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 300;

    explicit HelpViewController(QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    QToolButton* closeButton() const { return close_; }

    // Also what Escape runs on the overlay in front (invokable by that name).
    Q_INVOKABLE void closeButtonPressed();
    // The running fade (null when none runs); tests jump to its end.
    QVariantAnimation* fadeAnimation() const { return fade_; }

private:
    QLabel* text_;
    QToolButton* close_;
    QPointer<QVariantAnimation> fade_;
};

}  // namespace screens
