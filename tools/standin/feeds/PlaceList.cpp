/*
 * Turns the set's packed place table into records with lookups by uid, by country and city, and by
 * number of inhabitants. load fetches and inflates the file, read parses its lines, and fold
 * prepares the names for comparison. The lookups store positions in `places`, so removing or
 * reordering records after read would make them point at the wrong places.
 */
#include "tools/standin/feeds/PlaceList.h"

#include <algorithm>

#include "platform/NSDataExtension.h"

namespace standin {

// Decomposition splits a letter from its accents, so dropping the nonspacing marks leaves the bare
// letter: "Zürich" gives "zurich". Text to be compared with a stored folded name must go through
// here too.
QString PlaceList::fold(const QString& text) {
    QString folded;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD))
        if (c.category() != QChar::Mark_NonSpacing) folded += c;
    return folded.toCaseFolded();
}

std::shared_ptr<PlaceList> PlaceList::read(const std::string& text) {
    auto list = std::make_shared<PlaceList>();
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string_view> fields;
        for (size_t from = 0;;) {
            // Empty fields are kept, so the columns after them hold their positions.
            const size_t tab = line.find('\t', from);
            fields.push_back(line.substr(
                from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
            if (tab == std::string_view::npos) break;
            from = tab + 1;
        }
        if (fields.size() != 9 && fields.size() != 10) continue;
        const auto uid = wholeNumber<int64_t>(fields[0]);
        const auto city = wholeNumber<int>(fields[1]);
        const auto country = wholeNumber<int>(fields[2]);
        const auto inhabitants = wholeNumber<int64_t>(fields[5]);
        const auto latitude = finiteNumber(fields[6]);
        const auto longitude = finiteNumber(fields[7]);
        // One unreadable number drops the whole line.
        if (!uid || !city || !country || !inhabitants || !latitude || !longitude) continue;
        Place place{*uid,
                    *city,
                    *country,
                    std::string(fields[3]),
                    std::string(fields[4]),
                    std::string(fields[8]),
                    *inhabitants,
                    *latitude,
                    *longitude,
                    fold(QString::fromUtf8(fields[4].data(), qsizetype(fields[4].size()))),
                    QString()};
        if (fields.size() == 10)
            place.foldedEnglish =
                fold(QString::fromUtf8(fields[9].data(), qsizetype(fields[9].size())));
        // The size before push_back is the new record's index. emplace keeps the first record of a
        // repeated key; later ones still enter `places` and byInhabitants.
        list->byUid.emplace(place.uid, list->places.size());
        list->byCountryAndCity.emplace(std::pair(place.country, place.city), list->places.size());
        list->places.push_back(std::move(place));
    }
    list->byInhabitants.resize(list->places.size());
    for (size_t i = 0; i < list->places.size(); ++i) list->byInhabitants[i] = i;
    // Stable, so places with equal inhabitants keep their order in the text.
    std::stable_sort(list->byInhabitants.begin(), list->byInhabitants.end(),
                     [&](size_t a, size_t b) {
                         return list->places[a].inhabitants > list->places[b].inhabitants;
                     });
    return list;
}

std::shared_ptr<const PlaceList> PlaceList::load(const DataSet& data) {
    const auto packed = data.read(kFile);
    if (!packed) return nullptr;
    const auto text = gzipInflate(QByteArray::fromStdString(*packed));
    if (!text) return nullptr;
    return read(text->toStdString());
}

}  // namespace standin
