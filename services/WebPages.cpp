/*
 * Builds web page addresses from a site, a fixed script path and an encoded query. The site comes
 * from an environment setting or its built-in default, read afresh on each fromSettings() call,
 * and the language code comes from pageLanguage(). pageURL() joins what its caller passes and
 * reads no settings itself, so the caller fetches site and language first; nothing is kept between
 * calls.
 */
#include "services/WebPages.h"

#include <QUrlQuery>

#include "platform/Localization.h"
#include "platform/Paths.h"

namespace services {

namespace {

constexpr char kDefaultProductSite[] = "https://www.ombrelo.example";
constexpr char kDefaultCompanySite[] = "https://www.hv-weather.example";
constexpr char kDefaultSocialAccount[] = "https://social.example/@nubiglobe";

QString setting(const char* name, const char* fallback) {
    QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty()) value = QString::fromLatin1(fallback);
    while (value.endsWith(u'/')) value.chop(1);
    return value;
}

}  // namespace

WebPageSites WebPageSites::fromSettings() {
    return {setting(kWebPagesURLEnvironment, kDefaultProductSite),
            setting(kCompanyPagesURLEnvironment, kDefaultCompanySite),
            QUrl(setting(kSocialPageURLEnvironment, kDefaultSocialAccount))};
}

QUrl pageURL(const QString& site, const QString& section, const QString& language,
             const std::optional<QString>& version) {
    // The site need not have come through setting(), so trailing slashes are cut here too and the
    // joined path never starts with a double slash.
    QString base = site;
    while (base.endsWith(u'/')) base.chop(1);
    QUrl url(base + QLatin1String(kPagesScriptPath));
    QUrlQuery query;
    // Fully encoded: a "+", "&" or "#" in a value stays inside its value.
    auto value = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    query.addQueryItem(QStringLiteral("loadSection"), value(section));
    query.addQueryItem(QStringLiteral("langCode"), value(language));
    // No version leaves the item out; an empty one still adds "version=".
    if (version) query.addQueryItem(QStringLiteral("version"), value(*version));
    url.setQuery(query);
    return url;
}

QString pageLanguage(const QStringList& localizations, const QLocale& locale) {
    if (auto preferred = platform::Localization::preferredLocalization(localizations, locale))
        return *preferred;
    return QString::fromStdString(platform::localeIdentifier(locale));
}

QString pageLanguage() {
    return pageLanguage(
        platform::Localization::bundleLocalizations(platform::paths::resourcesDirectory()),
        QLocale());
}

}  // namespace services
