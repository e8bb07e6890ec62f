/*
 * Lays a centred text and a close button over a dark, partly transparent background. Closing
 * starts an animation that drives an opacity effect on the whole overlay; when it finishes, the
 * overlay detaches and schedules its own deletion. Pointers to it must therefore not be kept
 * beyond the fade.
 */
#include "screens/settings/HelpViewController.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/presentation/LightOnDark.h"
#include "app/strings/LocalizedStrings.h"

namespace screens {
namespace {
constexpr int kCloseGlyphSize = 20;
}  // namespace

HelpViewController::HelpViewController(QWidget* parent)
    : app::ViewController(parent), text_(new QLabel(this)), close_(new QToolButton(this)) {
    setAutoFillBackground(true);
    QPalette palette = app::lightOnDarkPalette(this->palette());
    // An alpha of 190 out of 255 lets about a quarter of what lies beneath show through.
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 190));
    setPalette(palette);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    close_->setIcon(app::barGlyphIcon(app::BarGlyph::Close, kCloseGlyphSize));
    close_->setIconSize({kCloseGlyphSize, kCloseGlyphSize});
    close_->setToolTip(app::localizedString("Close"));
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, [this] { closeButtonPressed(); });

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(close_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(text_, 1);
}

void HelpViewController::closeButtonPressed() {
    // A second press during the fade is ignored; it would otherwise replace the effect and start
    // another animation.
    if (fade_) return;
    auto* opacity = new QGraphicsOpacityEffect(this);
    opacity->setOpacity(1.0);
    setGraphicsEffect(opacity);
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // With the effect as context, the connection ends when the effect is destroyed.
    connect(fade, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [this] {
        // Out of its parent at once; deleted once the fade's signal has returned.
        hide();
        setParent(nullptr);
        deleteLater();
    });
    fade_ = fade;
    // The animation deletes itself after stopping, which resets the guarded pointer fade_ to null.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace screens
