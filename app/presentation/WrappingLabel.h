#pragma once
// A label whose text wraps between words and, where a word alone is wider than the label,
// inside that word: however narrow the label, its whole text shows (a plain label lets such a
// word run past both sides and cuts it). Its height for a width follows.
#include <QLabel>
#include <memory>
#include <vector>

class QTextLayout;

namespace app {

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    ~WrappingLabel() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height the label would need `width` wide for `text` (in its font and frame).
    int heightForText(const QString& text, int width) const;
    // The least width at which `text` breaks between words only: its widest word (a hyphenated
    // word counts in its parts) and the label's frame.
    int widthForWholeWords(const QString& text) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text's lines as drawn in a label `width` wide, in the label's coordinates (before
    // they are centred in a higher label): the part of the text each shows and its rectangle.
    struct Line {
        QString text;
        QRectF rect;
    };
    std::vector<Line> lines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One laid-out paragraph per line of `text`, in a label `width` wide.
    std::vector<std::unique_ptr<QTextLayout>> layout(const QString& text, int width) const;
    // The room the text has in a label `width` wide, and what the label keeps below it.
    QRect textRect(int width) const;
    int bottomInset() const;
};

}  // namespace app
