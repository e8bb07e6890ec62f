#pragma once
// What a share says beside its picture: a short link to the app's sharing page and the app's
// hashtag, "<short-link site>/share-nubiglobe #Nubiglobe". The short-link site (scheme and
// host) is the setting $NUBI_SHORT_LINK_URL, else the built-in one.
#include <QString>

namespace app {

inline constexpr char kShortLinkURLEnvironment[] = "NUBI_SHORT_LINK_URL";
inline constexpr char kDefaultShortLinkSite[] = "https://nubi.example";
inline constexpr char kSharePagePath[] = "/share-nubiglobe";
inline constexpr char kShareHashtag[] = "#Nubiglobe";

// The setting, without trailing slashes; the built-in site when unset or blank.
QString shortLinkSite();
QString shareText(const QString& shortLinkSite);

}  // namespace app
