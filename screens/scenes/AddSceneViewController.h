#pragma once
// The name entry of a new scene, shown in a popover under a bar with Cancel and Save: the
// proposed name comes in selected, so typing replaces it; an empty name cannot be saved.
#include <QString>

#include "app/presentation/ViewController.h"
#include "screens/StringLookup.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace screens {

class AddSceneViewController;

class AddSceneViewControllerDelegate {
public:
    virtual ~AddSceneViewControllerDelegate() = default;
    virtual void addSceneViewControllerDidCancel(AddSceneViewController& controller) = 0;
    virtual void addSceneViewControllerDidSaveWithTitle(AddSceneViewController& controller,
                                                        const QString& title) = 0;
};

class AddSceneViewController : public app::ViewController {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "AddSceneViewController";

    explicit AddSceneViewController(StringLookup strings, QWidget* parent = nullptr);

    const QString& sceneName() const { return sceneName_; }
    void setSceneName(const QString& name);
    AddSceneViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(AddSceneViewControllerDelegate* delegate) { delegate_ = delegate; }

    QLineEdit* textField() const { return textField_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }

    // The bar's buttons and the field's return key.
    void didSave();
    void didCancel();
    bool textFieldShouldReturn();

    QSize preferredContentSize() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* textField_;
    QLabel* descriptionLabel_;
    QToolButton* cancel_;
    QToolButton* save_;
    QString sceneName_;
    AddSceneViewControllerDelegate* delegate_ = nullptr;
};

}  // namespace screens
