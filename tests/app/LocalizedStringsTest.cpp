/*
 * Checks which text a screen gets for a key, given a resource directory and a locale. Each test
 * builds LocalizedStrings from those two and looks keys up, expecting the chosen language's text
 * first, then the English one, then the key itself. The first two tests read the app's real
 * tables, so changing a translation quoted here means changing the test too. The last two use a
 * temporary bundle and a directory from which no language is chosen.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "app/strings/LocalizedStrings.h"

namespace {

using app::LocalizedStrings;

std::string resourcesDir() { return std::string(NUBI_SOURCE_DIR) + "/resources"; }

// The app bundle's own tables, by the user's language.
TEST(LocalizedStrings, ScreenTextsInTheUsersLanguage) {
    // The Japanese row covers a language outside the shipped ones: the language chosen is then
    // "en", not "ja" or empty.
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
        const LocalizedStrings strings(resourcesDir(), c.locale);
        EXPECT_EQ(strings.language(), c.language);
        EXPECT_EQ(strings.localizedString("Done"), QString::fromUtf8(c.done)) << c.language;
        EXPECT_EQ(strings.localizedString("Traffic: %d KB"), QString::fromUtf8(c.traffic));
        // A key without a text is its own text.
        EXPECT_EQ(strings.localizedString("No such text"), "No such text");
    }
    // The placeholder survives the lookup and is filled in afterwards: "FPS: %d" with 25 gives
    // "FPS: 25".
    const LocalizedStrings german(resourcesDir(), QLocale(QLocale::German));
    EXPECT_EQ(platform::Localization::format(german.localizedString("FPS: %d"), {25}), "FPS: 25");
}

// The scene strip's "Edit" reads in every shipped language.
TEST(LocalizedStrings, TheSceneStripsEditInEveryLanguage) {
    const struct {
        QLocale::Language language;
        const char* edit;
    } cases[] = {{QLocale::English, "Edit"},     {QLocale::German, "Bearbeiten"},
                 {QLocale::Spanish, "Editar"},   {QLocale::French, "Modifier"},
                 {QLocale::Italian, "Modifica"}, {QLocale::Dutch, "Wijzig"},
                 {QLocale::Polish, "Edytuj"},    {QLocale::Russian, "Изменить"},
                 {QLocale::Swedish, "Redigera"}};
    for (const auto& c : cases) {
        const LocalizedStrings strings(resourcesDir(), QLocale(c.language));
        EXPECT_EQ(strings.localizedString("Edit"), QString::fromUtf8(c.edit)) << c.edit;
    }
    // Every language's table has a "Edit" of its own.
    for (const QString& table : QDir(QString::fromStdString(resourcesDir()))
                                    .entryList({"*.lproj"}, QDir::Dirs, QDir::Name)) {
        // The file's bytes are searched directly because a lookup would fall back to English and
        // hide a missing entry. The match needs the key at the start of a line, after a line
        // break, with one space on either side of the equals sign.
        QFile file(QString::fromStdString(resourcesDir()) + "/" + table + "/Localizable.strings");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << table.toStdString();
        EXPECT_TRUE(file.readAll().contains("\n\"Edit\" = ")) << table.toStdString();
    }
}

// A text the chosen language lacks reads in English rather than as its key.
TEST(LocalizedStrings, TextsALanguageLacksReadInEnglish) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An ASSERT that fails in here leaves only the lambda, not the test. The file closes on
    // return, so its text is on disk before the tables are loaded.
    auto write = [&](const QString& language, const QByteArray& text) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(language + ".lproj"));
        QFile file(dir.filePath(language + ".lproj/Localizable.strings"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The English text for "WindInfo" differs from its key, so falling back to English can be told
    // from falling back to the key.
    write("en", "\"Done\" = \"Done\";\n\"WindInfo\" = \"Wind speed\";\n");
    write("de", "\"Done\" = \"Fertig\";\n");
    const LocalizedStrings german(dir.path().toStdString(), QLocale(QLocale::German));
    EXPECT_EQ(german.localizedString("Done"), "Fertig");
    EXPECT_EQ(german.localizedString("WindInfo"), "Wind speed");
    EXPECT_EQ(german.localizedString("Other"), "Other");
}

TEST(LocalizedStrings, ABundleWithoutTablesGivesTheKeys) {
    const LocalizedStrings strings(std::string(NUBI_SOURCE_DIR) + "/tests/fixtures",
                                   QLocale(QLocale::German));
    // With no table to choose, the language stays empty even though German was asked for.
    EXPECT_TRUE(strings.language().isEmpty());
    EXPECT_EQ(strings.localizedString("Done"), "Done");
}

}  // namespace
