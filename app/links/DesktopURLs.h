#pragma once
// What the desktop can open: an address counts as openable when the desktop names a default
// handler for its scheme (xdg-mime), as an installed app answers for its URL scheme.
#include <QUrl>

namespace app {

bool desktopCanOpenURL(const QUrl& url);

}  // namespace app
