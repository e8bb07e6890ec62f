/*
 * Makes settings screens from the storyboard by identifier and hands their ownership to the
 * presenter. The quick settings call works as a toggle keyed on that same identifier, so one press
 * opens the panel and the next closes it. When the storyboard yields no screen, both opening paths
 * leave the presenter untouched.
 */
#include "app/root/SettingsPresentation.h"

#include "app/presentation/PopoverGeometry.h"
#include "app/root/QuickSettingsViewControllerDelegate.h"
#include "app/root/Storyboard.h"

namespace app {

bool presentQuickSettings(Presenter& presenter, const Storyboard& storyboard,
                          QuickSettingsViewControllerDelegate* delegate, QRect buttonFrame,
                          const PresentOptions& options, int arrows) {
    const QString identifier = QString::fromLatin1(kQuickSettingsViewController);
    if (presenter.isShowing(identifier)) {
        presenter.dismiss();
        return false;
    }
    std::unique_ptr<ViewController> panel =
        storyboard.instantiateViewControllerWithIdentifier(identifier);
    if (!panel) return false;
    // The delegate is set before presenting. A screen of another class registered under the
    // identifier is still presented, without a delegate.
    if (auto* quick = dynamic_cast<QuickSettingsPanel*>(panel.get())) quick->setDelegate(delegate);
    return presenter.present(std::move(panel), buttonFrame, arrows, options);
}

void dismissQuickSettings(Presenter& presenter) {
    if (presenter.isShowing(QString::fromLatin1(kQuickSettingsViewController))) presenter.dismiss();
}

void presentSettingsRoot(Presenter& presenter, const Storyboard& storyboard) {
    std::unique_ptr<ViewController> root = storyboard.instantiateViewControllerWithIdentifier(
        QString::fromLatin1(kSettingsRootViewController));
    if (!root) return;
    presenter.presentModally(std::move(root));
}

}  // namespace app
