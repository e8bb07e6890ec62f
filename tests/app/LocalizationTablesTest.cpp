// Every language the app ships has a text of its own for every key of the English table, and
// each keeps the English text's placeholders in their order: a missing key reads in English
// in the middle of a German screen, and a lost or swapped "%d" / "%@" fills in the wrong value.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "platform/Localization.h"

namespace {

using platform::Localization;

QString bundle() { return QString::fromUtf8(NUBI_SOURCE_DIR) + "/resources"; }

QString tablePath(const QString& language) {
    return bundle() + "/" + language + ".lproj/Localizable.strings";
}

// The keys of a .strings file in file order, their escapes resolved as the loader resolves them.
QStringList keysOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression entry(
        QStringLiteral(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=\s*"(?:[^"\\]|\\.)*"\s*;)re"),
        QRegularExpression::MultilineOption);
    QStringList keys;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        QString key = it.next().captured(1);
        key.replace(QLatin1String("\\n"), QLatin1String("\n"));
        key.replace(QLatin1String("\\\""), QLatin1String("\""));
        key.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        keys << key;
    }
    return keys;
}

// The printf-style placeholders of a text in order ("%d", "%@", "%1$@", "%%" ...).
QStringList placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral(
        R"re(%(?:\d+\$)?[-+#0]*\d*(?:\.\d+)?(?:hh|h|ll|l|q|z)?[@diouxXeEfgGcsSp%])re"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) found << it.next().captured(0);
    return found;
}

QStringList languages() {
    QStringList names = Localization::bundleLocalizations(bundle().toStdString());
    names.removeAll(QStringLiteral("en"));
    return names;
}

TEST(LocalizationTables, TheBundleShipsTheLanguages) {
    EXPECT_EQ(languages(), (QStringList{"de", "es", "fr", "it", "nl", "pl", "ru", "sv"}));
}

TEST(LocalizationTables, EveryLanguageHasEveryEnglishKeyWithItsPlaceholders) {
    const auto english = Localization::loadFile(tablePath("en").toStdString());
    ASSERT_TRUE(english) << english.error().description;
    const QStringList keys = keysOf(tablePath("en"));
    // The key list read here is the loader's own: every key, and no more.
    ASSERT_GT(keys.size(), 100);
    ASSERT_EQ(keys.size(), english->count());
    for (const QString& key : keys) ASSERT_TRUE(english->contains(key)) << key.toStdString();

    for (const QString& language : languages()) {
        SCOPED_TRACE(language.toStdString());
        const auto table = Localization::loadFile(tablePath(language).toStdString());
        ASSERT_TRUE(table) << table.error().description;
        QStringList missing;
        for (const QString& key : keys) {
            if (!table->contains(key)) {
                missing << key;
                continue;
            }
            const QString text = table->localizedString(key);
            const QString englishText = english->localizedString(key);
            EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
            EXPECT_EQ(placeholders(text).join(u' ').toStdString(),
                      placeholders(englishText).join(u' ').toStdString())
                << key.toStdString();
            EXPECT_EQ(text.count(u'\n'), englishText.count(u'\n')) << key.toStdString();
        }
        EXPECT_TRUE(missing.isEmpty())
            << missing.size() << " keys missing, the first: " << missing.value(0).toStdString();
        // No key that English lacks (a misspelt key is a text that never shows).
        EXPECT_EQ(table->count(), keys.size());
    }
}

// The checks above see placeholders and line breaks as the tables hold them.
TEST(LocalizationTables, PlaceholdersAreReadInOrder) {
    EXPECT_EQ(placeholders("Wind: %d %@\nGust: %ld %1$@ 100%% %0.1f"),
              (QStringList{"%d", "%@", "%ld", "%1$@", "%%", "%0.1f"}));
    EXPECT_TRUE(placeholders("Min  ● Max (°C)").isEmpty());
}

}  // namespace
