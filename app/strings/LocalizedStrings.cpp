#include "app/strings/LocalizedStrings.h"

#include "platform/Paths.h"

namespace app {

LocalizedStrings::LocalizedStrings(const std::string& bundleDirectory, const QLocale& locale) {
    const QStringList available = platform::Localization::bundleLocalizations(bundleDirectory);
    if (const std::optional<QString> chosen =
            platform::Localization::preferredLocalization(available, locale)) {
        language_ = *chosen;
        const QString table = QStringLiteral("Localizable");
        // A text the language lacks reads in English, the development language.
        if (language_ != QLatin1String("en") && available.contains(QLatin1String("en")))
            table_ = platform::Localization::loadTable(bundleDirectory, table, "en");
        table_.merge(platform::Localization::loadTable(bundleDirectory, table, language_));
    }
}

const LocalizedStrings& LocalizedStrings::shared() {
    static const LocalizedStrings strings(platform::paths::resourcesDirectory(), QLocale());
    return strings;
}

}  // namespace app
