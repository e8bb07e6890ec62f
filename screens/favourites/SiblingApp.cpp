/*
 * Forwards place links and handler checks to the app's link code; only the store address is put
 * together here.
 */
#include "screens/favourites/SiblingApp.h"

#include "app/links/DesktopURLs.h"
#include "app/links/IncomingLinks.h"

namespace screens {
QUrl siblingURLForLocation(const model::LocationResult* location) {
    return app::siblingAppURL(location);
}

QUrl siblingStorePageURL(bool tablet) {
    QString base = qEnvironmentVariable(kSiblingStoreEnvironment);
    // A variable set to nothing counts as unset. Trailing slashes then go, so "host/store//" gives
    // "host/store/ombrelo-phone".
    if (base.isEmpty()) base = QString::fromLatin1(kDefaultSiblingStore);
    while (base.endsWith(u'/')) base.chop(1);
    return QUrl(base +
                (tablet ? QStringLiteral("/ombrelo-tablet") : QStringLiteral("/ombrelo-phone")));
}

bool desktopCanOpenURL(const QUrl& url) { return app::desktopCanOpenURL(url); }

}  // namespace screens
