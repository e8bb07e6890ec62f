#pragma once
// Internal to platform: libplist nodes as RAII handles and their conversion to Qt values,
// shared by PropertyList and the keyed archives. Not for use outside platform/.
#include <plist/plist.h>

#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"
#include "platform/Result.h"

namespace platform::plistnode {

struct Deleter {
    void operator()(void* node) const {
        if (node) plist_free(node);
    }
};
using Node = std::unique_ptr<void, Deleter>;

// Parses XML or binary after checking that libplist can take it safely: binary lists whose
// references loop, nest deeper than PropertyList::kMaxDepth or expand (through shared
// references) to more than kMaxNodes nodes are refused, as is XML nested too deeply.
Result<Node> parse(const char* data, size_t length);
Result<QByteArray> serialize(plist_t node, PropertyListFormat format);

Result<QVariant> toVariant(plist_t node, int depth = 0);

// The items of an array in order, found in one walk, to be reached by position (nothing for a
// node that is not an array). libplist 2.2 reaches an item of an array it read from bytes by
// walking from the array's start, so reading the items of one of 40,000 one by one took
// seconds; the index it keeps for an array it built itself grows in small steps, and a
// sanitizer's allocator copies it whole at every step.
std::vector<plist_t> arrayItems(plist_t array);
Result<Node> fromVariant(const QVariant& value, int depth = 0);

// QDateTime <-> plist date node (seconds since 2001-01-01 UTC); nothing for a date outside
// the 32-bit seconds that libplist answers.
Result<Node> dateNode(const QDateTime& date);
std::optional<QDateTime> dateFromNode(plist_t node);
// Seconds since 2001-01-01 UTC as used in archives' NS.time.
double referenceSeconds(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

// A string node's text (UTF-8).
QString stringValue(plist_t node);
qint64 integerValue(plist_t node);

Error readError(const std::string& description);
Error writeError(const std::string& description);

inline constexpr size_t kMaxNodes = size_t(1) << 21;

}  // namespace platform::plistnode
