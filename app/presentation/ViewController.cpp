/*
 * Stores a screen's navigation item, then signals that it changed.
 */
#include "app/presentation/ViewController.h"

namespace app {

void ViewController::setNavigationItem(NavigationItem item) {
    navigationItem_ = std::move(item);
    emit navigationItemChanged();
}

}  // namespace app
