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

// "ombrelo://?location=<escaped Base64 of the place's dictionary as compact JSON>", or
// "ombrelo:" without a place (or with one that has no dictionary form). The Base64 text breaks
// its lines with CR LF after every 64 characters; the escaping keeps "+", "/" and "=".
QUrl siblingURLForLocation(const model::LocationResult* location);

// The page of the phone or the tablet edition.
QUrl siblingStorePageURL(bool tablet);

// Whether the desktop names a default handler for the URL's scheme (xdg-mime).
bool desktopCanOpenURL(const QUrl& url);

}  // namespace screens
