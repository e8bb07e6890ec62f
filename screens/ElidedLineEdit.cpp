/*
 * Paints a shortened copy of the text when displayedText() differs from the real one, and leaves
 * the painting to QLineEdit otherwise. The stored text is never changed, and textRect() serves
 * both the measuring and the drawing, so the two agree on the width.
 */
#include "screens/ElidedLineEdit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace screens {
namespace {
// The room a line edit keeps between its contents and its text.
constexpr int kTextMarginX = 2, kTextMarginY = 1;
}  // namespace

QRect ElidedLineEdit::textRect() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
        .marginsRemoved(textMargins())
        .adjusted(kTextMarginX, kTextMarginY, -kTextMarginX, -kTextMarginY);
}

QString ElidedLineEdit::displayedText() const {
    // The focused field needs its full text for the cursor, and a password mode must not have its
    // plain text painted here.
    if (hasFocus() || echoMode() != Normal) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

void ElidedLineEdit::paintEvent(QPaintEvent* event) {
    const QString shown = displayedText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

}  // namespace screens
