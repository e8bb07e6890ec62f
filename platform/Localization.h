#pragma once
// A localisation table: key to text. Loaded from a "Localizable.strings" file
// ("key" = "value"; with /* */ and // comments and backslash escapes, UTF-8 or UTF-16 with
// a byte-order mark) or from a property-list dictionary. A missing key answers the given
// default value or, without one, the key itself.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace platform {

class Localization {
public:
    Localization() = default;
    explicit Localization(QVariantMap table);

    // A .strings file or a property list (chosen by content).
    static Result<Localization> loadFile(const std::string& path);
    // The same from a file's bytes.
    static Result<Localization> fromData(const QByteArray& data);
    static Result<Localization> fromStringsText(const QString& text);

    // The table "<table>.strings" (or .plist) in `bundleDirectory`, its "<language>.lproj"
    // subfolders tried first; an empty table when there is none.
    static Localization loadTable(const std::string& bundleDirectory,
                                  const QString& table = QStringLiteral("Localizable"),
                                  const QString& language = QStringLiteral("en"));

    // The localisations a bundle folder holds: the names of its "<name>.lproj" subfolders,
    // sorted, "Base" left out.
    static QStringList bundleLocalizations(const std::string& bundleDirectory);
    // The localisation of `available` that suits the locale's preferred languages best: the
    // first preferred language found exactly, else by its language alone; failing all, "en"
    // when available, else the first. Nothing when `available` is empty.
    static std::optional<QString> preferredLocalization(const QStringList& available,
                                                        const QLocale& locale);

    // The language of the app's texts and web pages by the bundle rule: the localisation of
    // `bundleDirectory` that suits the locale best; the locale's name when the folder has none.
    static QString bundleLanguage(const std::string& bundleDirectory, const QLocale& locale);

    // The "Localizable" table of `bundleDirectory` for the localisation that suits `locale`
    // best, English (the development language) filling the keys it lacks; `language` gets the
    // localisation chosen, empty when the bundle has none.
    static Localization forLocale(const std::string& bundleDirectory, const QLocale& locale,
                                  QString* language = nullptr);
    // The app bundle's text for `key` in the system locale's language (the table the screens
    // read), loaded on first use; for the messages of the layers below the screens. Any
    // thread, also while the process ends.
    static QString appString(const char* key);

    // `key`'s text; when missing, `value` if it is not empty, else the key.
    QString localizedString(const QString& key, const QString& value = QString()) const;
    bool contains(const QString& key) const;
    int count() const;
    // Later entries replace earlier ones.
    void merge(const Localization& other);

    // Fills "%@" (any value as text) and "%d" / "%i" / "%ld" / "%u" / "%lu" (integers) in
    // order, and "%%" as "%". Missing arguments leave the placeholder as it stands.
    static QString format(const QString& format, const QVariantList& arguments);

private:
    QVariantMap table_;
};

// The identifier of a locale as the services take it: language, the script where the
// language is written in more than one ("zh_Hans_CN", "sr_Latn_RS"), territory ("de_CH").
std::string localeIdentifier(const QLocale& locale);

}  // namespace platform
