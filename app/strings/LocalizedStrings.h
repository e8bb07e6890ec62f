#pragma once
// The screens' texts: every user-visible string is a key, the English text, looked up in the
// app bundle's "Localizable" table (resources/<language>.lproj/Localizable.strings) for the
// first of the bundle's localisations in the user's order. A key that language lacks reads in
// English, and a key no table has reads as itself.
#include <QLocale>
#include <QString>
#include <QVariantList>
#include <string>

#include "platform/Localization.h"

namespace app {

class LocalizedStrings {
public:
    // The table of the bundle folder for the localisation that suits `locale` best (none when
    // the bundle has no localisations).
    LocalizedStrings(const std::string& bundleDirectory, const QLocale& locale);

    // The app bundle's table for the system locale, loaded on first use (main thread).
    static const LocalizedStrings& shared();

    QString localizedString(const QString& key) const { return table_.localizedString(key); }
    // The localisation chosen ("de"), empty when the bundle has none.
    const QString& language() const { return language_; }

private:
    QString language_;
    platform::Localization table_;
};

// A screen string in the user's language.
inline QString localizedString(const char* key) {
    return LocalizedStrings::shared().localizedString(QString::fromUtf8(key));
}
// A screen format ("FPS: %d") in the user's language, filled with `arguments`.
inline QString localizedFormat(const char* key, const QVariantList& arguments) {
    return platform::Localization::format(localizedString(key), arguments);
}

}  // namespace app
