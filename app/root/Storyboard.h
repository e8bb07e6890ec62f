#pragma once
// The screens by identifier: the registry from which the root controller and the screens make
// the screens they show, under the identifiers the system names ("NGPickerController",
// "favoritesViewController", ...) and, for the root's own children, their class names
// ("LayerViewController", ...). The app fills it at start from the screens library
// (screens::registerScreens); tests fill it with what they need. app/ never names a screen
// class: it asks the storyboard.
//
// Besides screens it makes the few views of its own classes that the root lays out itself
// (its clock, "HVClock"), and it knows the device the screens are made for.
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "app/presentation/ViewController.h"

namespace app {

class DeviceTraits;

class Storyboard {
public:
    using Factory = std::function<std::unique_ptr<ViewController>()>;
    using ViewFactory = std::function<std::unique_ptr<QWidget>()>;

    // A later registration under the same identifier replaces the earlier one.
    void registerViewController(const QString& identifier, Factory factory);
    bool hasViewController(const QString& identifier) const;
    // A new screen with its identifier set; null when none is registered under it.
    std::unique_ptr<ViewController> instantiateViewControllerWithIdentifier(
        const QString& identifier) const;
    QStringList identifiers() const;

    // Views by class name, as screens are made by identifier.
    void registerView(const QString& className, ViewFactory factory);
    // A new view; null when none is registered under the name.
    std::unique_ptr<QWidget> instantiateViewWithClassName(const QString& className) const;

    // The device the screens are laid out for, read by factories when they make one (null: a
    // tablet in landscape). It outlives the storyboard's use.
    DeviceTraits* traits() const { return traits_; }
    void setTraits(DeviceTraits* traits) { traits_ = traits; }

private:
    std::map<QString, Factory> factories_;
    std::map<QString, ViewFactory> viewFactories_;
    DeviceTraits* traits_ = nullptr;
};

}  // namespace app
