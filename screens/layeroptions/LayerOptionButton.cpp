#include "screens/layeroptions/LayerOptionButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace screens {

LayerOptionButton::LayerOptionButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    // The model decides the selection: a click only reports the press.
    setAutoExclusive(false);
    for (StyledTitle& styled : titles_) styled.text = title;
    setText(title);
}

void LayerOptionButton::setTitleForState(const StyledTitle& title, State state) {
    titles_[state] = title;
    if (state == Normal) setText(title.text);
    updateGeometry();
    update();
}

LayerOptionButton::State LayerOptionButton::state() const {
    if (isChecked()) return isDown() ? SelectedHighlighted : Selected;
    return isDown() ? Highlighted : Normal;
}

QSize LayerOptionButton::sizeHint() const {
    // Wide enough for the widest of its titles, in the underlined form too.
    QFont font = this->font();
    font.setUnderline(true);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const StyledTitle& title : titles_)
        widest = std::max(widest, metrics.horizontalAdvance(title.text));
    return QSize(std::max(kMinimumWidth, widest + 2 * kTextPadding), 36);
}

void LayerOptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Disabled, its frame fades and its text keeps its colour: a grey would not read on the
    // selected fill over a bright globe.
    painter.setPen(QPen(QColor(255, 255, 255, isEnabled() ? 90 : 40), 1));
    painter.setBrush(isChecked() ? QColor(255, 255, 255, 60) : QColor(255, 255, 255, 12));
    painter.drawRoundedRect(frame, 5, 5);
    const StyledTitle& title = titles_[state()];
    QFont font = this->font();
    font.setUnderline(title.underline);
    painter.setFont(font);
    painter.setPen(title.color);
    painter.drawText(rect().adjusted(kTextPadding, 2, -kTextPadding, -2),
                     Qt::AlignCenter | Qt::TextWordWrap, title.text);
}

void button(LayerOptionButton* button, const QString& text) {
    // Pressed: a light grey, which still reads on the selected fill.
    const QColor grey(200, 200, 200);
    button->setTitleForState({text, Qt::white, false}, LayerOptionButton::Normal);
    button->setTitleForState({text, grey, false}, LayerOptionButton::Highlighted);
    button->setTitleForState({text, Qt::white, true}, LayerOptionButton::Selected);
    button->setTitleForState({text, grey, true}, LayerOptionButton::SelectedHighlighted);
}

}  // namespace screens
