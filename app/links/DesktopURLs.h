#pragma once
// What the desktop can open: an address counts as openable when the desktop names a default
// handler for its scheme (xdg-mime), as an installed app answers for its URL scheme.
#include <QUrl>
#include <functional>

namespace app {

bool desktopCanOpenURL(const QUrl& url);

// Hands a web address to the desktop's browser through `open` (empty: the desktop's way). When
// none could be opened, it says so to the user, naming the address, and answers false.
bool openURLInBrowser(const QUrl& url, const std::function<bool(const QUrl&)>& open = {});

}  // namespace app
