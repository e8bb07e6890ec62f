/*
 * Keeps two maps of factories, one for screens by identifier and one for views by class name, and
 * runs the matching factory on each request. The caller owns every object made, and nothing made
 * is kept here.
 */
#include "app/root/Storyboard.h"

namespace app {

void Storyboard::registerViewController(const QString& identifier, Factory factory) {
    factories_[identifier] = std::move(factory);
}

bool Storyboard::hasViewController(const QString& identifier) const {
    return factories_.count(identifier) != 0;
}

std::unique_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(
    const QString& identifier) const {
    const auto it = factories_.find(identifier);
    // An empty factory counts as registered in hasViewController, yet gives null here, since
    // calling an empty std::function throws.
    if (it == factories_.end() || !it->second) return nullptr;
    std::unique_ptr<ViewController> controller = it->second();
    // Set here, so that factories need not know the identifier they are registered under.
    if (controller) controller->setIdentifier(identifier);
    return controller;
}

QStringList Storyboard::identifiers() const {
    QStringList list;
    for (const auto& [identifier, factory] : factories_) list << identifier;
    return list;
}

void Storyboard::registerView(const QString& className, ViewFactory factory) {
    viewFactories_[className] = std::move(factory);
}

std::unique_ptr<QWidget> Storyboard::instantiateViewWithClassName(const QString& className) const {
    const auto it = viewFactories_.find(className);
    if (it == viewFactories_.end() || !it->second) return nullptr;
    return it->second();
}

}  // namespace app
