#pragma once
// The screens by identifier: the registry from which the root controller and the screens make
// the screens they show, under the identifiers the system names ("NGPickerController",
// "favoritesViewController", ...) and, for the root's own children, their class names
// ("LayerViewController", ...). The app fills it at start from the screens library
// (screens::registerScreens); tests fill it with what they need. app/ never names a screen
// class: it asks the storyboard.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "app/presentation/ViewController.h"

namespace app {

class Storyboard {
public:
    using Factory = std::function<std::unique_ptr<ViewController>()>;

    // A later registration under the same identifier replaces the earlier one.
    void registerViewController(const QString& identifier, Factory factory);
    bool hasViewController(const QString& identifier) const;
    // A new screen with its identifier set; null when none is registered under it.
    std::unique_ptr<ViewController> instantiateViewControllerWithIdentifier(
        const QString& identifier) const;
    QStringList identifiers() const;

private:
    std::map<QString, Factory> factories_;
};

}  // namespace app
