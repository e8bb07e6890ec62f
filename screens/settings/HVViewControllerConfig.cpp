/*
 * Keeps screen factories in a map by name and hands out copies of them.
 */
#include "screens/settings/HVViewControllerConfig.h"

namespace screens {

void ViewControllerClassRegistry::registerClass(const QString& name,
                                                ViewControllerFactory factory) {
    factories_[name] = std::move(factory);
}

std::optional<ViewControllerClass> ViewControllerClassRegistry::classNamed(
    const QString& name) const {
    const auto it = factories_.find(name);
    // A name registered with an empty function counts as not registered, so a returned class can
    // be called.
    if (it == factories_.end() || !it->second) return std::nullopt;
    return ViewControllerClass{name, it->second};
}

}  // namespace screens
