#pragma once
// A text field that, while it is not being edited, shows a text too long for it shortened at
// its end with an ellipsis (a plain field scrolls to its cursor and cuts the start off without
// a sign). Being edited, it shows and scrolls as any field.
#include <QLineEdit>

namespace screens {

class ElidedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // The text as it shows now.
    QString displayedText() const;
    // Where the text is drawn.
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace screens
