#pragma once
// The place of a row in a sectioned list: its section and its row within that section.
#include <compare>

namespace screens {

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

// Where a row comes to rest when the list scrolls to it.
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

}  // namespace screens
