/*
 * Parses localisation tables from .strings text or property lists, picks the bundle language that
 * suits a locale and fills placeholders in texts. Loading by path runs from loadFile to fromData
 * and on to PropertyList or StringsParser, with failures handed back in a Result. loadTable sits
 * above this: it logs a file that fails and tries the next, so its callers get a table, perhaps
 * empty, rather than an error. forLocale joins the language choice with two such tables, and
 * appString keeps one result for the life of the process. format and localeIdentifier work on
 * their arguments alone.
 */
#include "platform/Localization.h"

#include <QStringDecoder>
#include <cstdio>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/CocoaErrors.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace platform {
namespace {

Error stringsError(int line, const char* problem) {
    return Error{kCocoaErrorDomain, kPropertyListReadCorruptError,
                 "Strings table line " + std::to_string(line) + ": " + problem};
}

// Slash and colon count as bare characters, and token() does not look for comments once it has
// begun, so a//b is one token. Only a comment that starts where a token could start is skipped.
bool isBareChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'+' || c == u'/' || c == u':' ||
           c == u'.' || c == u'-';
}

// The "key" = "value"; format: quoted or bare tokens, C comments, backslash escapes.
class StringsParser {
public:
    // Keeps a reference, not a copy: the text must outlive the parser.
    explicit StringsParser(const QString& text) : s_(text) {}

    // Reads one entry per turn until only space and comments are left, so empty text gives an
    // empty table. The first error ends the parse and drops the entries read so far.
    Result<QVariantMap> parse() {
        QVariantMap table;
        while (true) {
            if (!skipSpace()) return error_;
            if (pos_ >= s_.size()) return table;
            auto key = token();
            if (!key) return error_;
            if (!skipSpace()) return error_;
            QString value = *key;  // "key"; alone maps the key to itself
            if (pos_ < s_.size() && s_[pos_] == u'=') {
                ++pos_;
                if (!skipSpace()) return error_;
                auto v = token();
                if (!v) return error_;
                value = *v;
                if (!skipSpace()) return error_;
            }
            if (pos_ >= s_.size() || s_[pos_] != u';') return stringsError(line_, "missing ';'");
            ++pos_;
            // A repeated key replaces the earlier text, so the last entry in the file wins.
            table.insert(*key, value);
        }
    }

private:
    // Stores the error for parse() to return. The false result lets skipSpace return it directly,
    // while token() drops it through the comma operator and returns nullopt.
    bool fail(const char* problem) {
        error_ = stringsError(line_, problem);
        return false;
    }

    // Skips white space and both kinds of comment, counting newlines for the error messages. A //
    // comment stops before its newline, which the next turn counts. Reaching the end of the text
    // is a success; only an unclosed block comment fails.
    bool skipSpace() {
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_];
            if (c == u'\n') {
                ++line_;
                ++pos_;
            } else if (c.isSpace()) {
                ++pos_;
            } else if (c == u'/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == u'*') {
                const qsizetype end = s_.indexOf(QStringLiteral("*/"), pos_ + 2);
                if (end < 0) return fail("unterminated comment");
                line_ += int(QStringView(s_).mid(pos_, end - pos_).count(u'\n'));
                pos_ = end + 2;
            } else if (c == u'/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == u'/') {
                while (pos_ < s_.size() && s_[pos_] != u'\n') ++pos_;
            } else {
                break;
            }
        }
        return true;
    }

    // Expects pos_ at the first character of the token, so parse() calls skipSpace before it. A
    // quoted token may be empty, a bare one may not.
    std::optional<QString> token() {
        if (pos_ >= s_.size()) return fail("missing text"), std::nullopt;
        if (s_[pos_] != u'"') {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && isBareChar(s_[pos_])) ++pos_;
            if (pos_ == start) return fail("unexpected character"), std::nullopt;
            return s_.mid(start, pos_ - start);
        }
        ++pos_;
        QString out;
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_++];
            if (c == u'"') return out;
            // A quoted text may run over several lines; its newlines are kept in the text and
            // counted here.
            if (c == u'\n') ++line_;
            if (c != u'\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character has nothing to escape, so the string counts
            // as unterminated.
            if (pos_ >= s_.size()) break;
            const QChar e = s_[pos_++];
            switch (e.unicode()) {
                case 'n':
                    out += u'\n';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 'a':
                    out += QChar(7);
                    break;
                case 'b':
                    out += QChar(8);
                    break;
                case 'f':
                    out += QChar(12);
                    break;
                case 'v':
                    out += QChar(11);
                    break;
                case 'U':
                case 'u': {
                    bool ok = false;
                    const ushort code = QStringView(s_).mid(pos_, 4).toUShort(&ok, 16);
                    // Exactly four hex digits are needed; the size check refuses a shorter run at
                    // the end of the text. Each escape adds one UTF-16 unit, \U00e9 giving 0xE9,
                    // so a character beyond 0xFFFF takes two escapes, a surrogate pair.
                    if (!ok || pos_ + 4 > s_.size()) return fail("bad \\U escape"), std::nullopt;
                    out += QChar(code);
                    pos_ += 4;
                    break;
                }
                default:
                    if (e >= u'0' && e <= u'7') {
                        int code = e.unicode() - '0';
                        // Up to two more octal digits follow the first: \101 goes 1, 8, 65 and
                        // gives "A". A fourth digit is ordinary text.
                        for (int i = 0;
                             i < 2 && pos_ < s_.size() && s_[pos_] >= u'0' && s_[pos_] <= u'7'; ++i)
                            code = code * 8 + (s_[pos_++].unicode() - '0');
                        out += QChar(code);
                    } else {
                        out += e;  // \" \\ \' and anything else stand for themselves
                    }
            }
        }
        return fail("unterminated string"), std::nullopt;
    }

    const QString& s_;
    qsizetype pos_ = 0;
    int line_ = 1;
    Error error_;
};

// Without a byte-order mark no encoding is detected and the bytes are read as UTF-8.
QString decodeText(const QByteArray& bytes) {
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

}  // namespace

Localization::Localization(QVariantMap table) : table_(std::move(table)) {}

Result<Localization> Localization::fromStringsText(const QString& text) {
    auto table = StringsParser(text).parse();
    if (!table) return table.error();
    return Localization(std::move(*table));
}

Result<Localization> Localization::loadFile(const std::string& path) {
    auto bytes = readWholeFile(path, size_t(64) << 20);
    if (!bytes) return bytes.error();
    return fromData(QByteArray::fromStdString(*bytes));
}

Result<Localization> Localization::fromData(const QByteArray& data) {
    const QString text = decodeText(data);
    // Trimming lets white space stand before the XML opening. The decoded text serves only this
    // test and the .strings parser; PropertyList gets the raw bytes and does its own decoding.
    const QString head = text.left(256).trimmed();
    if (data.startsWith("bplist") || head.startsWith(u"<?xml") || head.startsWith(u"<plist")) {
        auto list = PropertyList::fromData(data);
        if (!list) return list.error();
        if (list->typeId() != QMetaType::QVariantMap)
            return Error{kCocoaErrorDomain, kPropertyListReadCorruptError,
                         "A localisation table must be a dictionary"};
        QVariantMap table = list->toMap();
        // One value that is not a string rejects the whole table, so the toString() in
        // localizedString finds real text in a table loaded here.
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (it->typeId() != QMetaType::QString)
                return Error{kCocoaErrorDomain, kPropertyListReadCorruptError,
                             "The localisation of " + it.key().toStdString() + " is not text"};
        }
        return Localization(std::move(table));
    }
    return fromStringsText(text);
}

Localization Localization::loadTable(const std::string& bundleDirectory, const QString& table,
                                     const QString& language) {
    namespace fs = std::filesystem;
    const std::string name = table.toStdString();
    // The first file that loads wins and nothing is merged: for "en", en.lproj is tried first,
    // then Base.lproj, then the bundle folder itself through the empty name, each with .strings
    // before .plist.
    for (const std::string& folder :
         {language.toStdString() + ".lproj", std::string("Base.lproj"), std::string()}) {
        for (const char* extension : {".strings", ".plist"}) {
            const fs::path path = fs::path(bundleDirectory) / folder / (name + extension);
            std::error_code ec;
            // The error_code overload makes an absent or unreadable path a plain false instead of
            // an exception.
            if (!fs::is_regular_file(path, ec)) continue;
            auto loaded = loadFile(path.string());
            if (loaded) return std::move(*loaded);
            // A damaged file is reported but does not end the search, so a later folder can still
            // supply the table.
            std::fprintf(stderr, "Localization: %s: %s\n", path.c_str(),
                         loaded.error().description.c_str());
        }
    }
    return Localization();
}

QStringList Localization::bundleLocalizations(const std::string& bundleDirectory) {
    namespace fs = std::filesystem;
    QStringList names;
    std::error_code ec;
    // Errors go to ec rather than being thrown: a folder that cannot be opened gives an empty
    // list, and a failure midway keeps the names found so far.
    for (fs::directory_iterator it(bundleDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        std::error_code typeError;
        if (path.extension() != ".lproj" || !it->is_directory(typeError)) continue;
        const QString name = QString::fromStdString(path.stem().string());
        if (!name.isEmpty() && name != u"Base") names.append(name);
    }
    // Directory order is unspecified; sorting makes the choices in preferredLocalization
    // repeatable, since it takes the first match.
    names.sort();
    return names;
}

std::optional<QString> Localization::preferredLocalization(const QStringList& available,
                                                           const QLocale& locale) {
    if (available.isEmpty()) return std::nullopt;
    // Bundle folders may write pt_BR where Qt writes pt-BR, so tags are compared in lower case
    // with underscores.
    auto normalised = [](QString tag) { return tag.replace(u'-', u'_').toLower(); };
    auto language = [&](const QString& tag) { return normalised(tag).section(u'_', 0, 0); };
    // Both passes run for one wanted language before the next is tried, so the user's order
    // outranks exactness: for de-CH then fr, a bundle with de and fr gives de. The name is
    // returned as the bundle spells it, because it goes on to form a folder name.
    for (const QString& wanted : locale.uiLanguages()) {
        for (const QString& name : available)
            if (normalised(name) == normalised(wanted)) return name;
        for (const QString& name : available)
            if (language(name) == language(wanted)) return name;
    }
    return available.contains(u"en") ? QStringLiteral("en") : available.first();
}

QString Localization::bundleLanguage(const std::string& bundleDirectory, const QLocale& locale) {
    return preferredLocalization(bundleLocalizations(bundleDirectory), locale)
        .value_or(locale.name());
}

Localization Localization::forLocale(const std::string& bundleDirectory, const QLocale& locale,
                                     QString* language) {
    Localization table;
    const QStringList available = bundleLocalizations(bundleDirectory);
    const std::optional<QString> chosen = preferredLocalization(available, locale);
    // Written before the early return, so the caller's string is set, to empty, even when the
    // bundle has no localisations.
    if (language) *language = chosen.value_or(QString());
    if (!chosen) return table;
    const QString name = QStringLiteral("Localizable");
    // A text the language lacks reads in English, the development language.
    if (*chosen != QLatin1String("en") && available.contains(QLatin1String("en")))
        table = loadTable(bundleDirectory, name, QStringLiteral("en"));
    // Merged second so that the chosen language's texts replace the English ones; the other order
    // would leave English wherever both have the key.
    table.merge(loadTable(bundleDirectory, name, *chosen));
    return table;
}

// The table is built once, on the first call, and C++ makes other threads wait for that. A later
// change of locale does not alter it.
QString Localization::appString(const char* key) {
    // Kept past exit: a save that fails while the process ends still words its report.
    static const Localization* const table =
        new Localization(forLocale(paths::resourcesDirectory(), QLocale()));
    return table->localizedString(QString::fromUtf8(key));
}

QString Localization::localizedString(const QString& key, const QString& value) const {
    auto it = table_.constFind(key);
    // Presence decides, not content: a key stored with an empty text answers that empty text, not
    // the default.
    if (it != table_.constEnd()) return it->toString();
    return value.isEmpty() ? key : value;
}

bool Localization::contains(const QString& key) const { return table_.contains(key); }
int Localization::count() const { return int(table_.size()); }

void Localization::merge(const Localization& other) {
    for (auto it = other.table_.cbegin(); it != other.table_.cend(); ++it)
        table_.insert(it.key(), it.value());
}

// Scans once from left to right and appends to a separate string, so a percent sign inside an
// argument is never taken for a placeholder.
QString Localization::format(const QString& format, const QVariantList& arguments) {
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0;  // the next argument taken in order
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        // A percent sign that ends the format has nothing to introduce and is copied.
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // %[n$][l|ll|q|z](@|d|i|u)
        qsizetype j = i + 1;
        // -1 means that no position was written. Positions count from 1 and the list from 0, so
        // %2$@ gives index 1.
        qsizetype index = -1;
        qsizetype digitsEnd = j;
        while (digitsEnd < n && format[digitsEnd].isDigit()) ++digitsEnd;
        // Digits matter only when a $ follows. In %5d the j index stays on the 5, which is no
        // conversion, so the text is kept as written.
        if (digitsEnd > j && digitsEnd < n && format[digitsEnd] == u'$') {
            index = QStringView(format).mid(j, digitsEnd - j).toLongLong() - 1;
            j = digitsEnd + 1;
        }
        while (j < n && (format[j] == u'l' || format[j] == u'q' || format[j] == u'z')) ++j;
        const QChar conversion = j < n ? format[j] : QChar();
        const bool isObject = conversion == u'@';
        const bool isInteger = conversion == u'd' || conversion == u'i' || conversion == u'u';
        if (!isObject && !isInteger) {
            // Only the percent sign is copied here; the characters after it follow as ordinary
            // text on the next turns, and no argument is used up.
            out += c;  // not a placeholder this table knows: keep it as written
            continue;
        }
        // Explicit positions leave `next` alone: with a and b as arguments, "%2$@ %@" gives "b a".
        const qsizetype argument = index >= 0 ? index : next++;
        if (argument < 0 || argument >= arguments.size()) {
            // Copies the whole placeholder, modifiers included: for %ld, j is i + 2 and three
            // characters are kept.
            out += QStringView(format).mid(i, j - i + 1);
        } else if (isObject) {
            out += arguments[argument].toString();
        } else if (conversion == u'u') {
            out += QString::number(arguments[argument].toULongLong());
        } else {
            out += QString::number(arguments[argument].toLongLong());
        }
        // Stops on the conversion character; the loop's own increment steps past it.
        i = j;
    }
    return out;
}

std::string localeIdentifier(const QLocale& locale) {
    const QLocale::Language language = locale.language();
    // These have no language code to build from, so Qt's name is used unchanged.
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return locale.name().toStdString();
    // Qt's own name drops the script. It tells "zh_Hans" from "zh_Hant" where a language is
    // usually written in another script in some territory (rare scripts such as English in
    // Deseret do not count).
    bool severalScripts = false;
    for (const QLocale& other :
         QLocale::matchingLocales(language, QLocale::AnyScript, QLocale::AnyTerritory)) {
        // Building a locale from language and territory alone yields the script usual there. For
        // zh_Hans_CN, Taiwan gives Hant, which differs, so the script is written; for de_CH the
        // usual scripts are all Latin and it is left out.
        if (QLocale(language, other.territory()).script() != locale.script()) {
            severalScripts = true;
            break;
        }
    }
    QString identifier = QLocale::languageToCode(language);
    if (severalScripts && locale.script() != QLocale::AnyScript)
        identifier += '_' + QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        identifier += '_' + QLocale::territoryToCode(locale.territory());
    return identifier.toStdString();
}

}  // namespace platform
