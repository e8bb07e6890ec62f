#pragma once
// A toggle button of the layer options: its selection is its checked state, and it shows one
// title per state (normal, highlighted while pressed, selected, selected and highlighted).
#include <QAbstractButton>
#include <QColor>
#include <array>

namespace screens {

struct StyledTitle {
    QString text;
    QColor color = Qt::white;
    bool underline = false;
    bool operator==(const StyledTitle&) const = default;
};

class LayerOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum State { Normal, Highlighted, Selected, SelectedHighlighted };

    // A plain white title in every state.
    explicit LayerOptionButton(const QString& title, QWidget* parent = nullptr);

    const StyledTitle& titleForState(State state) const { return titles_[state]; }
    void setTitleForState(const StyledTitle& title, State state);
    // The state shown now.
    State state() const;

    // At least its usual width, and wide enough for its titles with their padding.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static constexpr int kMinimumWidth = 96, kTextPadding = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<StyledTitle, 4> titles_;
};

// The four titles of `text`, centred and word-wrapped: white, grey while pressed, underlined
// while selected.
void button(LayerOptionButton* button, const QString& text);

}  // namespace screens
