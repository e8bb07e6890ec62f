#pragma once
// The search bar over the favourites list: a text field and a Cancel button. Return in the
// field is the search button. Its opacity can be faded (the search screen fades it in and out
// as the search begins and ends).
#include <QLineEdit>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

namespace screens {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarSearchButtonClicked(SearchBar& searchBar) {}
    virtual void searchBarCancelButtonClicked(SearchBar& searchBar) {}
};

class SearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit SearchBar(QWidget* parent = nullptr);

    void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }
    QLineEdit* textField() const { return field_; }
    QToolButton* cancelButton() const { return cancel_; }
    QString text() const { return field_->text(); }
    // Sets the text without telling anybody.
    void setText(const QString& text);
    void setPlaceholder(const QString& placeholder) { field_->setPlaceholderText(placeholder); }
    void setShowsCancelButton(bool shows);
    void setCancelButtonTitle(const QString& title);
    // Takes the keyboard.
    void becomeFirstResponder();

    double alpha() const;
    void setAlpha(double alpha);
    // Fades to `alpha` in `milliseconds`, then runs `done`.
    void animateAlpha(double alpha, int milliseconds, std::function<void()> done = {});

signals:
    // The user changed the text.
    void textEdited(const QString& text);

private:
    SearchBarDelegate* delegate_ = nullptr;
    QLineEdit* field_;
    QToolButton* cancel_;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* fade_;
};

}  // namespace screens
