#pragma once
// The sibling weather app: its links, and its store page when it is not installed. It counts
// as installed when the desktop has a handler for its URL scheme.
#include <QUrl>

#include "model/LocationResult.h"

namespace screens {

// Answered by the sibling app when it is installed.
inline constexpr char kSiblingCapabilityURL[] = "ombrelo:nubiglobe";
// The store's page of the sibling app: "<base>/ombrelo-phone" or "<base>/ombrelo-tablet".
inline constexpr char kSiblingStoreEnvironment[] = "NUBI_SIBLING_STORE_URL";
inline constexpr char kDefaultSiblingStore[] = "https://www.ombrelo.example/store";

// The sibling app's link for a place (app::siblingAppURL).
QUrl siblingURLForLocation(const model::LocationResult* location);

// The page of the phone or the tablet edition.
QUrl siblingStorePageURL(bool tablet);

// Whether the desktop names a default handler for the URL's scheme (xdg-mime).
bool desktopCanOpenURL(const QUrl& url);

}  // namespace screens
