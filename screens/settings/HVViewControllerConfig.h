#pragma once
// What the settings root needs to make the detail screen of a menu item: the item's key and
// label, the screen's class and its nib. Classes are found by name in a registry that the app
// fills at start-up, in place of a run-time lookup of classes by name: a name nobody
// registered has no class.
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/presentation/ViewController.h"

namespace screens {

struct HVViewControllerConfig;

// Makes a new detail screen for a record (its nib names the layout to use); the caller owns it.
using ViewControllerFactory =
    std::function<std::unique_ptr<app::ViewController>(const HVViewControllerConfig&)>;

// A screen class: its name and how to make one.
struct ViewControllerClass {
    QString name;
    ViewControllerFactory make;
};

class ViewControllerClassRegistry {
public:
    // A later registration under the same name replaces the earlier one.
    void registerClass(const QString& name, ViewControllerFactory factory);
    // The class of that name, or nothing when none was registered.
    std::optional<ViewControllerClass> classNamed(const QString& name) const;

private:
    std::map<QString, ViewControllerFactory> factories_;
};

struct HVViewControllerConfig {
    QString ID;                                   // the item key
    QString title;                                // the item's label, the screen's title
    std::optional<ViewControllerClass> theClass;  // the screen's class
    QString nibname;                              // the layout to make it with
    QString nibBundle;                            // empty: the app bundle

    // A new screen of the record's class; null without a class.
    std::unique_ptr<app::ViewController> makeViewController() const {
        return theClass && theClass->make ? theClass->make(*this) : nullptr;
    }
};

}  // namespace screens
