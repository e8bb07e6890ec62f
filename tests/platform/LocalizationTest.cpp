/*
 * Checks how localised text is read and used: .strings text is parsed into a table of keys and
 * texts, tables are loaded from the .lproj folders of a bundle, placeholders are filled, and a
 * language is picked for a locale. Parsing and loadFile hand back a result whose ok() tells
 * success, while loadTable gives a table directly. Tests that need files build them in their own
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <filesystem>

#include "platform/CocoaErrors.h"
#include "platform/Localization.h"
#include "platform/PropertyList.h"

using namespace platform;

namespace {

const char kStrings[] = R"(/* Units */
"h" = "h";
"hours" = " hours"; // trailing comment
/* multi-line
   comment */ "quote" = "say \"hi\"\\now";
"lines" = "one\ntwo\ttab";
"unicode" = "\U00e9t\u00E9";
"Favorites" = "Favoris";
bare_key = bare.value;
"same";
"The search could not be completed. %@" = "La recherche a \u00e9chou\u00e9. %@";
)";

// Makes the parent folders first, since QFile::open does not create them. The file is closed when
// it goes out of scope, so callers can load the path right after the call.
void writeFile(const QString& path, const QByteArray& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(Localization, StringsFormatIsParsed) {
    auto table = Localization::fromStringsText(QString::fromUtf8(kStrings));
    ASSERT_TRUE(table.ok()) << table.error().description;
    EXPECT_EQ(table->count(), 9);
    EXPECT_EQ(table->localizedString("hours"), " hours");
    // The doubled backslash is decoded as a pair, so the n of "now" behind it must not turn into a
    // line break.
    EXPECT_EQ(table->localizedString("quote"), "say \"hi\"\\now");
    EXPECT_EQ(table->localizedString("lines"), "one\ntwo\ttab");
    EXPECT_EQ(table->localizedString("unicode"), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(table->localizedString("bare_key"), "bare.value");
    EXPECT_EQ(table->localizedString("same"), "same");
    EXPECT_EQ(table->localizedString("Favorites"), "Favoris");
}

TEST(Localization, MissingKeysAnswerTheKeyOrTheGivenValue) {
    auto table = Localization::fromStringsText(QString::fromUtf8(kStrings));
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->localizedString("Search for a City"), "Search for a City");
    EXPECT_EQ(table->localizedString("Search for a City", "Chercher"), "Chercher");
    EXPECT_EQ(Localization().localizedString("OK"), "OK");
    // contains() tells a missing entry from one whose text equals its key, such as "h";
    // localizedString answers the key in both cases.
    EXPECT_FALSE(table->contains("OK"));
}

TEST(Localization, SyntaxErrorsNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\" = \"b\";\n\"c\" = \"d\"\n", "line 3"},  // missing ';' found at the end
        {"\"a\" = \"b;\n", "unterminated string"},
        {"/* open comment", "unterminated comment"},
        {"\"a\" = ;", "line 1"},
        {"\"a\" \"b\";", "missing ';'"},
    };
    for (const auto& [text, expected] : cases) {
        auto table = Localization::fromStringsText(QString::fromUtf8(text));
        ASSERT_FALSE(table.ok()) << text;
        EXPECT_EQ(table.error().code, kPropertyListReadCorruptError);
        EXPECT_NE(table.error().description.find(expected), std::string::npos)
            << text << ": " << table.error().description;
    }
}

TEST(Localization, FilesInUtf16AndPropertyListsAndBundles) {
    QTemporaryDir dir;
    // WriteBom puts the byte order mark in front; nothing else in the file says that it is UTF-16.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    writeFile(dir.filePath("Bundle.bundle/en.lproj/Localizable.strings"),
              utf16.encode(QString::fromUtf8("\"Days\" = \"Days \xe2\x97\x8f\";")));
    auto list = PropertyList::toData(QVariantMap{{"Days", "Tage"}}, PropertyListFormat::Xml);
    ASSERT_TRUE(list.ok());
    writeFile(dir.filePath("Bundle.bundle/de.lproj/Localizable.plist"), *list);

    const std::string bundle = dir.filePath("Bundle.bundle").toStdString();
    EXPECT_EQ(Localization::loadTable(bundle).localizedString("Days"),
              QString::fromUtf8("Days \xe2\x97\x8f"));
    EXPECT_EQ(Localization::loadTable(bundle, "Localizable", "de").localizedString("Days"), "Tage");
    // A table without a file comes back empty rather than as an error, whereas loadFile below
    // reports a missing file.
    EXPECT_EQ(Localization::loadTable(bundle, "Other").count(), 0);

    // The property list is well formed, but its value is a number and not text, so it must be
    // refused as a table.
    writeFile(dir.filePath("numbers.plist"),
              *PropertyList::toData(QVariantMap{{"n", 1}}, PropertyListFormat::Binary));
    EXPECT_FALSE(Localization::loadFile(dir.filePath("numbers.plist").toStdString()).ok());
    EXPECT_FALSE(Localization::loadFile(dir.filePath("none.strings").toStdString()).ok());
}

TEST(Localization, FormatFillsPlaceholdersInOrder) {
    // "%2$@ %1$@" takes the second argument first, so {"world", "hello"} gives "hello world". "%%"
    // becomes one percent sign and uses no argument. A placeholder without an argument, a lone "%"
    // at the end and %f stay as written.
    const struct {
        const char* format;
        QVariantList arguments;
        const char* expected;
    } cases[] = {
        {"The search could not be completed. %@",
         {"Timeout"},
         "The search could not be completed. Timeout"},
        {"%d of %d", {3, 10}, "3 of 10"},
        {"%@: %d%%", {"Rain", 80}, "Rain: 80%"},
        {"%ld h, %i min, %u s", {qint64(-2), 5, 7}, "-2 h, 5 min, 7 s"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%@ and %@", {"one"}, "one and %@"},
        {"100%", {}, "100%"},
        {"%f stays", {1.5}, "%f stays"},
        {"%@", {2.5}, "2.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Localization::format(c.format, c.arguments), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(Localization, BundleLocalizationsAndThePreferredOne) {
    QTemporaryDir dir;
    for (const char* folder : {"en.lproj", "de.lproj", "pt_BR.lproj", "Base.lproj", "images"})
        std::filesystem::create_directories(dir.filePath(folder).toStdString());
    const QStringList available = Localization::bundleLocalizations(dir.path().toStdString());
    // The names are sorted and lose their suffix. Base.lproj names no language and images is no
    // .lproj folder, so both are left out.
    EXPECT_EQ(available, (QStringList{"de", "en", "pt_BR"}));

    struct Case {
        QLocale locale;
        QStringList available;
        std::optional<QString> expected;
    };
    // German for Austria has no exact match and takes de by language; Portuguese for Portugal
    // takes pt_BR likewise. Japanese falls back to en, although de comes first in the list.
    // Without en the first entry, fr, is taken, and an empty list gives no value.
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Austria), available, "de"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), available, "pt_BR"},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), available, "pt_BR"},
        {QLocale(QLocale::Japanese, QLocale::Japan), available, "en"},
        {QLocale(QLocale::Japanese, QLocale::Japan), {"fr", "it"}, "fr"},
        {QLocale(QLocale::German), {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Localization::preferredLocalization(c.available, c.locale), c.expected)
            << c.locale.name().toStdString();
    EXPECT_TRUE(Localization::bundleLocalizations(dir.filePath("missing").toStdString()).isEmpty());
}

// The language of the app's texts and pages: the bundle's localisation that suits the locale
// best, the locale's name when the bundle has none.
TEST(Localization, BundleLanguageByTheBundleRule) {
    QTemporaryDir dir;
    for (const char* language : {"en", "de"})
        std::filesystem::create_directories(
            dir.filePath(QString(language) + ".lproj").toStdString());
    const QLocale austria(QLocale::German, QLocale::Austria);
    EXPECT_EQ(Localization::bundleLanguage(dir.path().toStdString(), austria), "de");
    EXPECT_EQ(Localization::bundleLanguage(dir.path().toStdString(),
                                           QLocale(QLocale::Japanese, QLocale::Japan)),
              "en");
    // With no folder to match against, the territory stays in the answer: de_AT, not the de found
    // above.
    EXPECT_EQ(Localization::bundleLanguage(dir.filePath("none").toStdString(), austria), "de_AT");
}

// Locale identifiers as the services expect them: language, script where the language is
// written in several, territory.
TEST(Localization, LocaleIdentifiersKeepAScriptThatTellsApart) {
    // Serbian appears in two scripts for one territory, so without the script both would read
    // sr_RS. English and German carry none, and the C locale is just "C".
    struct Case {
        QLocale locale;
        const char* identifier;
    } cases[] = {
        {QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), "zh_Hans_CN"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan), "zh_Hant_TW"},
        {QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia), "sr_Latn_RS"},
        {QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia), "sr_Cyrl_RS"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "en_US"},
        {QLocale(QLocale::German, QLocale::Switzerland), "de_CH"},
        {QLocale("pt_BR"), "pt_BR"},
        {QLocale::c(), "C"},
    };
    for (const Case& c : cases) EXPECT_EQ(localeIdentifier(c.locale), c.identifier) << c.identifier;
}
