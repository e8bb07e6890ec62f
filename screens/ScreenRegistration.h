#pragma once
// The screens of this library under the identifiers the app makes them by. The app calls
// this once at start, before it makes its root screen.
namespace app {
class Storyboard;
}

namespace screens {

void registerScreens(app::Storyboard& storyboard);

}  // namespace screens
