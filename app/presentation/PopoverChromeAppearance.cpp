/*
 * Keeps one process-wide tint in a function-local static, empty until set, which the getter hands
 * out by value.
 */
#include "app/presentation/PopoverChromeAppearance.h"

namespace app {
namespace {

std::optional<QColor>& tint() {
    static std::optional<QColor> color;
    return color;
}

}  // namespace

std::optional<QColor> PopoverChromeAppearance::tintColor() { return tint(); }

void PopoverChromeAppearance::setTintColor(std::optional<QColor> color) { tint() = color; }

}  // namespace app
