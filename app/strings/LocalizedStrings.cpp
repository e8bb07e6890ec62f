/*
 * Loads the string table of a bundle, once for the whole app in `shared`.
 */
#include "app/strings/LocalizedStrings.h"

#include "platform/Paths.h"

namespace app {

// forLocale gets `&language_`, so `language_` must stay declared before `table_`.
LocalizedStrings::LocalizedStrings(const std::string& bundleDirectory, const QLocale& locale)
    : table_(platform::Localization::forLocale(bundleDirectory, locale, &language_)) {}

const LocalizedStrings& LocalizedStrings::shared() {
    static const LocalizedStrings strings(platform::paths::resourcesDirectory(), QLocale());
    return strings;
}

}  // namespace app
