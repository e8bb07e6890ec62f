// Writes the data scripts of the seed database from real public data:
//  - weather-texts.sql: the weather texts of `t_list_mapping` in the app's nine languages,
//    from libgweather's weather-condition names and their translations (gettext catalogues);
//  - country-regions.sql: `t_list_country_to_region`, the satellite area of every country by
//    its calling code (python3-phonenumbers), placed by the position of its first time zone
//    in tzdata's zone.tab, named after iso-codes.
//
//   seedgen --locale DIR --phonenumbers __init__.py --zones zone.tab --iso iso_3166-1.json
//           --out DIR
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: seedgen --locale DIR --phonenumbers FILE --zones FILE --iso FILE "
                 "--out DIR\n");
    return 2;
}

QString sqlText(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// A gettext catalogue (.mo): msgid -> msgstr, without contexts and plural forms.
std::optional<QMap<QString, QString>> readCatalogue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    auto word = [&](qsizetype at, bool big) -> std::optional<quint32> {
        if (at < 0 || at + 4 > data.size()) return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
        return big ? (quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3])
                   : (quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]);
    };
    const auto magic = word(0, false);
    if (!magic || (*magic != 0x950412deu && *magic != 0xde120495u)) return std::nullopt;
    const bool big = *magic == 0xde120495u;
    const auto count = word(8, big), originals = word(12, big), translations = word(16, big);
    if (!count || !originals || !translations) return std::nullopt;
    auto string = [&](quint32 table, quint32 i) -> std::optional<QByteArray> {
        const auto length = word(qsizetype(table) + 8 * qsizetype(i), big);
        const auto offset = word(qsizetype(table) + 8 * qsizetype(i) + 4, big);
        if (!length || !offset || qsizetype(*offset) + qsizetype(*length) > data.size())
            return std::nullopt;
        return data.mid(*offset, *length);
    };
    QMap<QString, QString> entries;
    for (quint32 i = 0; i < *count; ++i) {
        const auto id = string(*originals, i), text = string(*translations, i);
        if (!id || !text) return std::nullopt;
        if (id->contains('\x04') || id->contains('\0') || text->isEmpty()) continue;
        entries.insert(QString::fromUtf8(*id), QString::fromUtf8(*text));
    }
    return entries;
}

struct Language {
    const char* code;
    int mappingId;
};
// The weather service's mapping ids; night adds 1.
constexpr Language kLanguages[] = {{"de", 2900}, {"en", 2910}, {"pl", 2920},
                                   {"nl", 2930}, {"fr", 2940}, {"es", 2950},
                                   {"sv", 2960}, {"it", 2970}, {"ru", 2986}};

// The sky by cloud cover in octas (9: sky obscured).
constexpr const char* kSky[10] = {
    "Clear sky",     "Few clouds",    "Few clouds",    "Scattered clouds", "Scattered clouds",
    "Broken clouds", "Broken clouds", "Broken clouds", "Overcast",         "Fog"};

// Present weather (WMO code table 4677) as the nearest condition name; null where no weather
// is going on at the station now (cloud development, weather only in sight or in the past
// hour): those codes show the sky by cloud cover.
constexpr const char* kWeather[100] = {
    // 00-09: cloud development; smoke, haze, dust, sand
    nullptr, nullptr, nullptr, nullptr, "Smoke", "Haze", "Dust", "Blowing dust", "Dust whirls",
    "Duststorm in the vicinity",
    // 10-19: mist, shallow fog, phenomena in sight, squalls, funnel clouds
    "Mist", "Patches of fog", "Shallow fog", nullptr, nullptr, nullptr, nullptr, "Thunderstorm",
    "Squall", "Funnel cloud",
    // 20-29: weather in the past hour but not now
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // 30-39: dust and sand storms, drifting and blowing snow
    "Duststorm", "Duststorm", "Duststorm", "Heavy duststorm", "Heavy duststorm", "Heavy duststorm",
    "Drifting snow", "Drifting snow", "Blowing snowfall", "Blowing snowfall",
    // 40-49: fog
    "Fog in the vicinity", "Patches of fog", "Fog", "Fog", "Fog", "Fog", "Fog", "Fog",
    "Freezing fog", "Freezing fog",
    // 50-59: drizzle
    "Light drizzle", "Light drizzle", "Moderate drizzle", "Moderate drizzle", "Heavy drizzle",
    "Heavy drizzle", "Freezing drizzle", "Freezing drizzle", "Light rain", "Rain",
    // 60-69: rain
    "Light rain", "Light rain", "Moderate rain", "Moderate rain", "Heavy rain", "Heavy rain",
    "Freezing rain", "Freezing rain", "Little sleet", "Sleet",
    // 70-79: snow and other solid precipitation
    "Light snow", "Light snow", "Moderate snow", "Moderate snow", "Heavy snow", "Heavy snow",
    "Ice crystals", "Snow grains", "Ice crystals", "Sleet",
    // 80-89: showers
    "Rain showers", "Rain showers", "Heavy rain", "Showers of sleet", "Showers of sleet",
    "Snow showers", "Snow showers", "Showers of small hail", "Showers of small hail",
    "Hail showers",
    // 90-99: hail showers, thunderstorms
    "Hail showers", "Light rain", "Rain", "Light snow", "Snow", "Thunderstorm", "Hailstorm",
    "Thunderstorm", "Thunderstorm", "Hailstorm"};

bool writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text.toUtf8()) >= 0;
}

bool writeWeatherTexts(const QString& localeDir, const QString& outPath) {
    QStringList phrases;
    for (const char* p : kSky)
        if (!phrases.contains(p)) phrases << p;
    for (const char* p : kWeather)
        if (p && !phrases.contains(p)) phrases << p;

    QString sql =
        "-- Generated by tools/seedgen from libgweather-4-common (its weather-condition names\n"
        "-- and their translations, GPL-2+). Do not edit: run tools/seedgen/make_seed_sql.sh.\n"
        "CREATE TEMP TABLE seed_phrase (id_map INTEGER, phrase TEXT, text TEXT);\n"
        "INSERT INTO seed_phrase (id_map, phrase, text) VALUES\n";
    QStringList rows;
    for (const Language& language : kLanguages) {
        QMap<QString, QString> catalogue;
        if (QString(language.code) != "en") {
            const auto read =
                readCatalogue(localeDir + "/" + language.code + "/LC_MESSAGES/libgweather-4.0.mo");
            if (!read) {
                std::fprintf(stderr, "seedgen: no catalogue for %s\n", language.code);
                return false;
            }
            catalogue = *read;
        }
        int untranslated = 0;
        for (const QString& phrase : phrases) {
            QString text = catalogue.value(phrase);
            if (text.isEmpty()) {
                text = phrase;
                untranslated += QString(language.code) != "en";
            }
            rows << QString("  (%1, %2, %3)")
                        .arg(language.mappingId)
                        .arg(sqlText(phrase), sqlText(text));
        }
        std::fprintf(stderr, "seedgen: %s: %lld phrases, %d untranslated\n", language.code,
                     qlonglong(phrases.size()), untranslated);
    }
    sql += rows.join(",\n") + ";\n\n";

    // A code table: number -> phrase (NULL where there is none).
    auto codeTable = [&](const char* comment, const char* table, const char* column,
                         const char* const* phraseOf, int count) {
        sql += QString(
                   "-- %1\nCREATE TEMP TABLE %2 (%3 INTEGER PRIMARY KEY, phrase TEXT);\n"
                   "INSERT INTO %2 (%3, phrase) VALUES\n")
                   .arg(comment, table, column);
        QStringList entries;
        for (int code = 0; code < count; ++code)
            entries << QString("  (%1, %2)")
                           .arg(code)
                           .arg(phraseOf[code] ? sqlText(phraseOf[code]) : "NULL");
        sql += entries.join(",\n") + ";\n\n";
    };
    codeTable("Present-weather code -> condition; NULL shows the sky by cloud cover.",
              "seed_weather", "ww", kWeather, 100);
    codeTable("Cloud cover in octas (9: sky obscured) -> sky.", "seed_sky", "n", kSky, 10);

    sql +=
        "-- One row per language, day and night (+1), cloud cover and weather code.\n"
        "INSERT INTO t_list_mapping (id_map, n, ww, text)\n"
        "  SELECT p.id_map + night.bit, s.n, w.ww, p.text\n"
        "  FROM seed_weather w\n"
        "  CROSS JOIN seed_sky s\n"
        "  CROSS JOIN (SELECT 0 AS bit UNION ALL SELECT 1) night\n"
        "  JOIN seed_phrase p ON p.phrase = COALESCE(w.phrase, s.phrase);\n"
        "DROP TABLE seed_phrase;\n"
        "DROP TABLE seed_weather;\n"
        "DROP TABLE seed_sky;\n";
    return writeFile(outPath, sql);
}

// The satellite areas, in the order the picture store tries them: longitude and latitude
// ranges in degrees.
struct Area {
    const char* name;
    double west, east, south, north;
};
constexpr Area kAreas[] = {{"au", 70, 180, -50, 10},  {"eu", -30, 40, 36, 81},
                           {"na", -170, -40, 15, 70}, {"sa", -100, -30, -60, 15},
                           {"af", -30, 70, -40, 36},  {"as", 20, 180, 0, 70}};

// "+DDMM" / "+DDMMSS" (latitude) or "+DDDMM" / "+DDDMMSS" (longitude) in degrees.
double isoAngle(const QString& text, int degreeDigits) {
    const double sign = text.startsWith(u'-') ? -1.0 : 1.0;
    const QString digits = text.mid(1);
    double value = digits.left(degreeDigits).toDouble();
    value += digits.mid(degreeDigits, 2).toDouble() / 60.0;
    if (digits.size() > degreeDigits + 2)
        value += digits.mid(degreeDigits + 2, 2).toDouble() / 3600.0;
    return sign * value;
}

bool writeCountryRegions(const QString& phonePath, const QString& zonesPath, const QString& isoPath,
                         const QString& outPath) {
    QFile phone(phonePath), zones(zonesPath), iso(isoPath);
    if (!phone.open(QIODevice::ReadOnly) || !zones.open(QIODevice::ReadOnly) ||
        !iso.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "seedgen: cannot read the country sources\n");
        return false;
    }

    // Calling code -> its main country (listed first).
    QMap<int, QString> mainCountry;
    const QString phoneText = QString::fromUtf8(phone.readAll());
    const qsizetype start = phoneText.indexOf("_COUNTRY_CODE_TO_REGION_CODE = {");
    const qsizetype end = phoneText.indexOf(u'}', start);
    if (start < 0 || end < 0) return false;
    static const QRegularExpression entry(R"re(^\s*(\d+):\s*\(\s*"([0-9A-Z]+)")re",
                                          QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(phoneText.mid(start, end - start)); it.hasNext();) {
        const auto m = it.next();
        mainCountry.insert(m.captured(1).toInt(), m.captured(2));
    }

    // Country -> the position of its first zone.
    QMap<QString, std::pair<double, double>> position;  // longitude, latitude
    static const QRegularExpression coordinates(R"(^([+-]\d{4,6})([+-]\d{5,7})$)");
    for (const QString& line : QString::fromUtf8(zones.readAll()).split(u'\n')) {
        if (line.startsWith(u'#')) continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 3 || position.contains(fields[0])) continue;
        const auto m = coordinates.match(fields[1]);
        if (!m.hasMatch()) continue;
        position.insert(fields[0], {isoAngle(m.captured(2), 3), isoAngle(m.captured(1), 2)});
    }

    QMap<QString, QString> names;
    for (const auto& value : QJsonDocument::fromJson(iso.readAll())["3166-1"].toArray()) {
        const QJsonObject country = value.toObject();
        names.insert(country["alpha_2"].toString(), country["name"].toString());
    }

    QStringList rows;
    int skipped = 0;
    for (auto it = mainCountry.cbegin(); it != mainCountry.cend(); ++it) {
        const QString& country = it.value();
        if (!position.contains(country)) {
            ++skipped;  // non-geographic codes and places without a zone of their own
            continue;
        }
        const auto [longitude, latitude] = position.value(country);
        const char* region = nullptr;
        for (const Area& area : kAreas) {
            if (longitude >= area.west && longitude <= area.east && latitude >= area.south &&
                latitude <= area.north) {
                region = area.name;
                break;
            }
        }
        if (!region) {
            ++skipped;
            continue;
        }
        rows << QString("  (%1, '%2')  -- %3 %4")
                    .arg(it.key())
                    .arg(region, country, names.value(country, country));
    }
    std::fprintf(stderr, "seedgen: %lld countries placed, %d skipped\n", qlonglong(rows.size()),
                 skipped);
    // Comments follow the commas so that the list stays valid SQL.
    for (qsizetype i = 0; i + 1 < rows.size(); ++i) rows[i].replace("')  --", "'), --");
    QString sql =
        "-- Generated by tools/seedgen: calling codes from python3-phonenumbers (Apache-2.0),\n"
        "-- each country placed in a satellite area by its first zone in tzdata's zone.tab\n"
        "-- (public domain), names from iso-codes (LGPL-2.1+). Do not edit: run\n"
        "-- tools/seedgen/make_seed_sql.sh.\n"
        "INSERT INTO t_list_country_to_region (id_country, regionname) VALUES\n";
    sql += rows.join("\n") + "\n;\n";
    return writeFile(outPath, sql);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString locale, phone, zones, iso, out;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == "--locale")
            locale = value;
        else if (key == "--phonenumbers")
            phone = value;
        else if (key == "--zones")
            zones = value;
        else if (key == "--iso")
            iso = value;
        else if (key == "--out")
            out = value;
        else
            return usage();
    }
    if (locale.isEmpty() || phone.isEmpty() || zones.isEmpty() || iso.isEmpty() || out.isEmpty())
        return usage();
    if (!writeWeatherTexts(locale, out + "/weather-texts.sql")) return 1;
    if (!writeCountryRegions(phone, zones, iso, out + "/country-regions.sql")) return 1;
    return 0;
}
