#include "app/strings/LocalizedStrings.h"

#include "platform/Paths.h"

namespace app {

LocalizedStrings::LocalizedStrings(const std::string& bundleDirectory, const QLocale& locale) {
    const QStringList available = platform::Localization::bundleLocalizations(bundleDirectory);
    if (const std::optional<QString> chosen =
            platform::Localization::preferredLocalization(available, locale)) {
        language_ = *chosen;
        table_ = platform::Localization::loadTable(bundleDirectory, QStringLiteral("Localizable"),
                                                   language_);
    }
}

const LocalizedStrings& LocalizedStrings::shared() {
    static const LocalizedStrings strings(platform::paths::resourcesDirectory(), QLocale());
    return strings;
}

}  // namespace app
