#pragma once
// What the favourites screen tells the screen that opened it (the root screen), and how that
// screen becomes its delegate without naming the screen's class: it asks the screen it made
// from the storyboard ("favoritesViewController") for this interface.
#include "model/LocationResult.h"

namespace app {

class ViewController;

// The identifier the root makes the favourites screen by.
inline constexpr char kFavoritesViewController[] = "favoritesViewController";

class HVFavoritesViewControllerDelegate {
public:
    virtual ~HVFavoritesViewControllerDelegate() = default;
    // The user picked a favourite; it is the app's current location already.
    virtual void favoritesViewController(ViewController& screen,
                                         const model::LocationResult& favorite) = 0;
};

class FavoritesScreen {
public:
    virtual ~FavoritesScreen() = default;
    // The delegate outlives the screen (null: none).
    virtual void setDelegate(HVFavoritesViewControllerDelegate* delegate) = 0;
};

}  // namespace app
