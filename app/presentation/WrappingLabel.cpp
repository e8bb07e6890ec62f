/*
 * Lays out, measures and paints a label's text by itself, so that words too wide for the label
 * break inside. Measuring, listing lines and painting share layout(), which places each
 * paragraph's lines within textRect(); the height asked for therefore matches what is drawn.
 * Nothing is cached: each call lays the text out anew from the current font, margins and
 * alignment.
 */
#include "app/presentation/WrappingLabel.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace app {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    // Its lines are laid out as plain text: so is its size measured.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Layouts ask heightForWidth() of a widget whose size policy says so.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappingLabel::~WrappingLabel() = default;

int WrappingLabel::bottomInset() const {
    return contentsMargins().bottom() + frameWidth() + margin();
}

// With side margins of 10, a frame of 1 and a margin of 4, a width of 200 gives text from x = 15,
// 170 wide. The width stays at least 1 in a label narrower than its frame, and the height is just
// a large bound.
QRect WrappingLabel::textRect(int width) const {
    const QMargins frame = contentsMargins();
    const int inset = frameWidth() + margin();
    return QRect(frame.left() + inset, frame.top() + inset,
                 std::max(1, width - frame.left() - frame.right() - 2 * inset), 1 << 20);
}

std::vector<std::unique_ptr<QTextLayout>> WrappingLabel::layout(const QString& text,
                                                                int width) const {
    const QRect room = textRect(width);
    // Horizontal alignment is left to the text layout; the vertical part is applied in
    // paintEvent().
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    double y = room.top();
    // The split keeps empty parts, so two newlines in a row give an empty paragraph between. y
    // runs on across paragraphs, stacking them.
    for (const QString& paragraph : text.split(u'\n')) {
        auto laid = std::make_unique<QTextLayout>(paragraph, font());
        laid->setTextOption(option);
        laid->beginLayout();
        for (QTextLine line = laid->createLine(); line.isValid(); line = laid->createLine()) {
            // The width comes first: it decides which text the line takes, and so its height.
            line.setLineWidth(room.width());
            line.setPosition(QPointF(room.left(), y));
            y += line.height();
        }
        laid->endLayout();
        paragraphs.push_back(std::move(laid));
    }
    return paragraphs;
}

std::vector<WrappingLabel::Line> WrappingLabel::lines(int width) const {
    std::vector<Line> result;
    for (const auto& paragraph : layout(text(), width))
        for (int i = 0; i < paragraph->lineCount(); ++i) {
            const QTextLine line = paragraph->lineAt(i);
            result.push_back({paragraph->text().mid(line.textStart(), line.textLength()),
                              line.naturalTextRect()});
        }
    return result;
}

int WrappingLabel::heightForWidth(int width) const { return heightForText(text(), width); }

int WrappingLabel::heightForText(const QString& text, int width) const {
    double bottom = textRect(width).top();
    for (const auto& paragraph : layout(text, width))
        if (paragraph->lineCount() > 0)
            bottom =
                std::max(bottom, paragraph->lineAt(paragraph->lineCount() - 1).rect().bottom());
    return int(std::ceil(bottom)) + bottomInset();
}

int WrappingLabel::widthForWholeWords(const QString& text) const {
    // Laid out one word to a line: a line then is as wide as the word it holds.
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    double widest = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout laid(paragraph, font());
        laid.setTextOption(option);
        laid.beginLayout();
        for (QTextLine line = laid.createLine(); line.isValid(); line = laid.createLine()) {
            // No room at all forces a break at each chance, while WordWrap forbids one inside a
            // word.
            line.setLineWidth(0);
            widest = std::max(widest, line.naturalTextWidth());
        }
        laid.endLayout();
    }
    const QMargins frame = contentsMargins();
    return int(std::ceil(widest)) + frame.left() + frame.right() + 2 * (frameWidth() + margin());
}

QSize WrappingLabel::sizeHint() const {
    const QSize plain = QLabel::sizeHint();
    // Before the label has a real width, the plain label's hint stands in for it.
    return QSize(plain.width(), heightForWidth(width() > 1 ? width() : plain.width()));
}

// A minimum width of 0 lets a layout narrow the label freely; the height follows its current
// width.
QSize WrappingLabel::minimumSizeHint() const { return QSize(0, heightForWidth(width())); }

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    const auto paragraphs = layout(text(), width());
    // In a label higher than its lines they stand in the middle, as in a plain label.
    const int used = heightForWidth(width());
    // A label 100 high with 60 used moves its lines down by 20; one too low keeps them at the top.
    const double down = (alignment() & Qt::AlignVCenter) ? std::max(0, (height() - used) / 2) : 0;
    for (const auto& paragraph : paragraphs) paragraph->draw(&painter, QPointF(0, down));
}

}  // namespace app
