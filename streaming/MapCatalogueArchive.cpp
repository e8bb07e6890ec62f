/*
 * Turns the catalogue's records into archivable values and back, and stores a whole menu with its
 * date in a file. Saving and loading both register the record classes first, then go through a
 * root dictionary whose two entries are each optional. Reading checks the kind of each value, so
 * an unexpected one is dropped instead of being converted.
 */
#include "streaming/MapCatalogueArchive.h"

#include <mutex>

#include "streaming/BoundingRect.h"
#include "streaming/MapArea.h"
#include "streaming/MapGroupDescriptor.h"
#include "streaming/MapParameterDescriptor.h"

namespace streaming {

void registerMapCatalogueClasses() {
    // The flag lets any caller ask for registration, from any thread, while the work runs a single
    // time.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::registerCodable<MapGroupDescriptor>("MapGroupDescriptor");
        platform::registerCodable<MapParameterDescriptor>("MapParameterDescriptor");
        platform::registerCodable<MapArea>("MapArea");
        platform::registerCodable<BoundingRect>("BoundingRect");
    });
}

// These names must match the ones registered above; a new record class has to be added in both
// places.
const std::set<std::string>& mapCatalogueClasses() {
    static const std::set<std::string> classes = {"MapGroupDescriptor", "MapParameterDescriptor",
                                                  "MapArea", "BoundingRect"};
    return classes;
}

void encodeText(platform::KeyedArchiver& coder, const std::string& text, const char* key) {
    coder.encodeObject(text.empty() ? QVariant() : QVariant(QString::fromStdString(text)), key);
}

std::string decodeText(platform::KeyedUnarchiver& coder, const char* key) {
    const QVariant v = coder.decodeObject(key);
    // The kind is checked first because toString would also turn a number into text: an archived 5
    // reads back as empty, not as "5".
    return v.typeId() == QMetaType::QString ? v.toString().toStdString() : std::string();
}

QVariantList menuToVariant(const MapMenu& menu) {
    QVariantList list;
    for (const auto& item : menu)
        if (item) list.append(platform::codableVariant(item));
    return list;
}

MapMenu menuFromVariant(const QVariant& value) {
    MapMenu menu;
    // A value that is not a list gives an empty menu, since toList then returns no elements.
    for (const QVariant& v : value.toList())
        if (auto item = platform::codableCast<MapMenuItem>(v)) menu.push_back(item);
    return menu;
}

platform::Status archiveMenuCache(const ArchivedMenuCache& cache, const std::string& path) {
    registerMapCatalogueClasses();
    QVariantMap root;
    if (cache.insertdtg.isValid()) root.insert(kInsertDtgKey, cache.insertdtg);
    // A menu that is present but empty is still written, which keeps it distinct from content that
    // was never set.
    if (cache.content) root.insert(kContentKey, menuToVariant(*cache.content));
    return platform::KeyedArchiver::archiveRootObject(root, path);
}

std::optional<ArchivedMenuCache> unarchiveMenuCache(const std::string& path) {
    registerMapCatalogueClasses();
    auto root = platform::KeyedUnarchiver::unarchiveObjectWithFile(path, mapCatalogueClasses());
    // Only a root of the wrong kind rejects the file. A missing or mistyped entry merely leaves
    // its own field unset, so callers must check both the date and the content.
    if (!root || root->typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = root->toMap();
    ArchivedMenuCache cache;
    const QVariant dtg = map.value(kInsertDtgKey);
    if (dtg.typeId() == QMetaType::QDateTime) cache.insertdtg = dtg.toDateTime();
    const QVariant content = map.value(kContentKey);
    if (content.typeId() == QMetaType::QVariantList) cache.content = menuFromVariant(content);
    return cache;
}

}  // namespace streaming
