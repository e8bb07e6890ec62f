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

// Makes every item of an array as quick to reach as the first. libplist 2.2 reaches an item of
// an array it read from bytes by walking from the array's start, so reading the items of one of
// 40,000 one by one took seconds; an array it built itself keeps an index past 100 items, and an
// item appended and taken away again makes that index. Call before reading items by position.
void indexArray(plist_t array);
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
