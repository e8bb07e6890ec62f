/*
 * Builds a bar from a text field, a button and an opacity effect, and passes the user's actions
 * on. Edits leave as a Qt signal, while Return and a click on the button go to the delegate, if
 * one is set. Both ways of changing the opacity share one effect and one animation, so each first
 * stops a fade under way.
 */
#include "screens/search/SearchBar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>

namespace screens {

SearchBar::SearchBar(QWidget* parent)
    : QWidget(parent),
      field_(new QLineEdit(this)),
      cancel_(new QToolButton(this)),
      opacity_(new QGraphicsOpacityEffect(this)),
      fade_(new QPropertyAnimation(opacity_, "opacity", this)) {
    setObjectName(QStringLiteral("searchBar"));
    // A plain QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#searchBar { background: rgb(40, 40, 40); }"
        "QLineEdit { background: white; color: black; border-radius: 6px; padding: 4px 8px;"
        " font-size: 15px; }"
        "QToolButton { color: white; border: none; font-size: 15px; padding: 4px; }"));
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setClearButtonEnabled(true);
    cancel_->setObjectName(QStringLiteral("searchCancelButton"));
    cancel_->setText(QStringLiteral("Cancel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(field_, 1);
    layout->addWidget(cancel_);
    setFixedHeight(kHeight);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);

    connect(field_, &QLineEdit::textEdited, this, &SearchBar::textEdited);
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
    });
    connect(cancel_, &QToolButton::clicked, this, [this] {
        if (delegate_) delegate_->searchBarCancelButtonClicked(*this);
    });
}

void SearchBar::setText(const QString& text) {
    const QSignalBlocker quiet(field_);
    field_->setText(text);
}

void SearchBar::setShowsCancelButton(bool shows) { cancel_->setVisible(shows); }

void SearchBar::setCancelButtonTitle(const QString& title) { cancel_->setText(title); }

void SearchBar::becomeFirstResponder() {
    activateWindow();
    field_->setFocus(Qt::OtherFocusReason);
}

double SearchBar::alpha() const { return opacity_->opacity(); }

void SearchBar::setAlpha(double alpha) {
    // A running fade would overwrite the new opacity at its next step.
    fade_->stop();
    opacity_->setOpacity(alpha);
}

void SearchBar::animateAlpha(double alpha, int milliseconds, std::function<void()> done) {
    fade_->stop();
    // Drops the `done` of an earlier call, or it would run at the end of this fade too: a fade in
    // could end by hiding the bar.
    fade_->disconnect(this);
    fade_->setDuration(milliseconds);
    // Starts from the present opacity: a fade out interrupted at 0.4 turns back from 0.4 without a
    // jump.
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(alpha);
    if (done) connect(fade_, &QPropertyAnimation::finished, this, std::move(done));
    fade_->start();
}

}  // namespace screens
