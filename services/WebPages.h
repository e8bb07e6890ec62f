#pragma once
// The maker's web pages: the page script "/fileadmin/ombrelo/pages.php" on the sibling
// product's site (news, FAQ, what's new, the product page) and on the maker's company site
// (privacy, terms), the product's social account page, and the language they are asked in.
//
// The sites are settings that carry their scheme, so the pages may be asked for over https:
// $NUBI_WEB_PAGES_URL, $NUBI_COMPANY_PAGES_URL and $NUBI_SOCIAL_PAGE_URL, else built-in ones.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace services {

inline constexpr char kWebPagesURLEnvironment[] = "NUBI_WEB_PAGES_URL";
inline constexpr char kCompanyPagesURLEnvironment[] = "NUBI_COMPANY_PAGES_URL";
inline constexpr char kSocialPageURLEnvironment[] = "NUBI_SOCIAL_PAGE_URL";
inline constexpr char kPagesScriptPath[] = "/fileadmin/ombrelo/pages.php";

struct WebPageSites {
    QString product;        // the sibling product's site: scheme, host and port
    QString company;        // the maker's company site
    QUrl socialAccountURL;  // the product's account on the social network

    // The settings, each falling back to its built-in value when unset or empty.
    static WebPageSites fromSettings();
};

// "<site>/fileadmin/ombrelo/pages.php?loadSection=..&langCode=..[&version=..]", the values
// escaped as query values.
QUrl pageURL(const QString& site, const QString& section, const QString& language,
             const std::optional<QString>& version = std::nullopt);

// The language of every web page and of the push-token record: the first of the bundle's
// localisations in the order of the user's preferred languages, or the locale's identifier
// ("de_CH") when the bundle has none.
QString pageLanguage(const QStringList& localizations, const QLocale& locale);
// The same for the app bundle and the current locale.
QString pageLanguage();

}  // namespace services
