#pragma once
// The keyed-archive forms of the catalogue: the record classes' registration and the
// catalogue caches' dictionary {"insertdtg", "content"}.
#include <QDateTime>
#include <QVariant>
#include <optional>
#include <set>
#include <string>

#include "platform/KeyedArchive.h"
#include "streaming/MapMenuItem.h"

namespace streaming {

// Keys of a catalogue cache's dictionary.
inline constexpr const char* kInsertDtgKey = "insertdtg";
inline constexpr const char* kContentKey = "content";

// Registers the four record classes with the unarchiver (once per process).
void registerMapCatalogueClasses();
// The record classes a catalogue archive may hold.
const std::set<std::string>& mapCatalogueClasses();

// Strings as archived: an empty text is archived as nil, and nil or a value of another kind
// reads back as empty.
void encodeText(platform::KeyedArchiver& coder, const std::string& text, const char* key);
std::string decodeText(platform::KeyedUnarchiver& coder, const char* key);

// A catalogue list as an archivable list and back; entries of other kinds are skipped.
QVariantList menuToVariant(const MapMenu& menu);
MapMenu menuFromVariant(const QVariant& value);

struct ArchivedMenuCache {
    QDateTime insertdtg;
    std::optional<MapMenu> content;
};

// Writes the dictionary {"insertdtg", "content"} atomically.
platform::Status archiveMenuCache(const ArchivedMenuCache& cache, const std::string& path);
// Nothing when the file is missing or is no catalogue cache.
std::optional<ArchivedMenuCache> unarchiveMenuCache(const std::string& path);

}  // namespace streaming
