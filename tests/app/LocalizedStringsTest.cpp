#include <gtest/gtest.h>

#include <QLocale>

#include "app/strings/LocalizedStrings.h"

namespace {

using app::LocalizedStrings;

std::string bundle() { return std::string(NUBI_SOURCE_DIR) + "/resources"; }

// The app bundle's own tables, by the user's language.
TEST(LocalizedStrings, ScreenTextsInTheUsersLanguage) {
    struct Case {
        QLocale locale;
        const char* language;
        const char* done;
        const char* traffic;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Switzerland), "de", "Fertig", "Datenverkehr: %d KB"},
        {QLocale(QLocale::French, QLocale::France), "fr", "Terminé", "Trafic : %d Ko"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "sv", "Klar", "Trafik: %d kB"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "en", "Done", "Traffic: %d KB"},
    };
    for (const Case& c : cases) {
        const LocalizedStrings strings(bundle(), c.locale);
        EXPECT_EQ(strings.language(), c.language);
        EXPECT_EQ(strings.localizedString("Done"), QString::fromUtf8(c.done)) << c.language;
        EXPECT_EQ(strings.localizedString("Traffic: %d KB"), QString::fromUtf8(c.traffic));
        // A key without a text is its own text.
        EXPECT_EQ(strings.localizedString("No such text"), "No such text");
    }
    const LocalizedStrings german(bundle(), QLocale(QLocale::German));
    EXPECT_EQ(platform::Localization::format(german.localizedString("FPS: %d"), {25}), "FPS: 25");
}

TEST(LocalizedStrings, ABundleWithoutTablesGivesTheKeys) {
    const LocalizedStrings strings(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures",
                                   QLocale(QLocale::German));
    EXPECT_TRUE(strings.language().isEmpty());
    EXPECT_EQ(strings.localizedString("Done"), "Done");
}

}  // namespace
