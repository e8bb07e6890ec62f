/*
 * Lets the user type a scene's name and reports the outcome to a delegate. Save and the return key
 * share one path, which stores the typed text and then passes it on; Cancel reports without
 * storing. Neither closes the view here, and with no delegate set the outcome goes no further.
 */
#include "screens/scenes/AddSceneViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace screens {

namespace {
constexpr int kAddSceneWidth = 320;
}

AddSceneViewController::AddSceneViewController(StringLookup strings, QWidget* parent)
    : app::ViewController(parent),
      textField_(new QLineEdit(this)),
      descriptionLabel_(new QLabel(this)),
      cancel_(new QToolButton(this)),
      save_(new QToolButton(this)) {
    // Captures the parameter by reference, so it must not outlive the constructor; a null lookup
    // yields the key itself.
    const auto text = [&strings](const char* key) {
        return strings ? strings(QString::fromLatin1(key)) : QString::fromLatin1(key);
    };
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    column->addWidget(textField_);
    descriptionLabel_->setWordWrap(true);
    descriptionLabel_->setStyleSheet(QStringLiteral("color: white"));
    descriptionLabel_->setText(text("AddSceneDescription"));
    column->addWidget(descriptionLabel_);
    column->addStretch();

    // Plain words in the black bar, as its back button.
    for (QToolButton* button : {cancel_, save_}) button->setAutoRaise(true);
    cancel_->setText(text("Cancel"));
    save_->setText(text("Save"));
    setNavigationItem({text("Add Scene"), cancel_, save_});
    connect(cancel_, &QToolButton::clicked, this, [this] { didCancel(); });
    connect(save_, &QToolButton::clicked, this, [this] { didSave(); });
    connect(textField_, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(); });
}

void AddSceneViewController::setSceneName(const QString& name) {
    sceneName_ = name;
    textField_->setText(name);
}

void AddSceneViewController::showEvent(QShowEvent* event) {
    app::ViewController::showEvent(event);
    // Typing replaces the proposed name.
    textField_->setFocus();
    textField_->selectAll();
}

// The label wraps at 280, the width less both 20 side margins. With a field hint of 24 and a label
// height of 34, the height is 16 + 24 + 10 + 34 + 20 = 104.
QSize AddSceneViewController::preferredContentSize() const {
    const int labelHeight = descriptionLabel_->heightForWidth(kAddSceneWidth - 40);
    return QSize(kAddSceneWidth,
                 16 + textField_->sizeHint().height() + 10 + std::max(20, labelHeight) + 20);
}

void AddSceneViewController::didSave() {
    const QString text = textField_->text();
    // Only a truly empty name is refused, keeping the focus in the field; spaces alone pass, as
    // nothing is trimmed.
    if (text.isEmpty()) return;
    textField_->clearFocus();
    sceneName_ = text;
    if (delegate_) delegate_->addSceneViewControllerDidSaveWithTitle(*this, sceneName_);
}

// The typed text is dropped: sceneName_ keeps the name last set or saved.
void AddSceneViewController::didCancel() {
    textField_->clearFocus();
    if (delegate_) delegate_->addSceneViewControllerDidCancel(*this);
}

bool AddSceneViewController::textFieldShouldReturn() {
    didSave();
    return false;
}

}  // namespace screens
