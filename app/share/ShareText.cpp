/*
 * Joins a short-link site to the page path and the hashtag; the site loses its trailing slashes
 * because the path begins with one.
 */
#include "app/share/ShareText.h"

namespace app {

QString shortLinkSite() {
    QString site = qEnvironmentVariable(kShortLinkURLEnvironment).trimmed();
    if (site.isEmpty()) site = QString::fromLatin1(kDefaultShortLinkSite);
    while (site.endsWith(u'/')) site.chop(1);
    return site;
}

QString shareText(const QString& site) {
    return site + QLatin1String(kSharePagePath) + u' ' + QLatin1String(kShareHashtag);
}

}  // namespace app
