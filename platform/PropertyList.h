#pragma once
// Property lists (XML and binary) to and from Qt values, on libplist.
//
// Value mapping: bool <-> boolean; the integer types <-> integer (read back as qint64);
// float and double <-> real; QString <-> string; QByteArray <-> data; QDateTime <-> date
// (seconds since 2001-01-01 UTC; binary keeps milliseconds, XML whole seconds as that format
// writes them; libplist limits dates to 1933..2069, and dates outside are refused when read);
// QVariantList / QStringList <-> array; QVariantMap / QVariantHash <-> dictionary.
// A UID (found in keyed archives) reads as the map {"CF$UID": n} and such a map writes as a UID.
// Anything else (an invalid QVariant, other Qt types, unsigned values above the signed 64-bit
// range, text holding NUL) cannot be written and gives an error. Binary input is checked
// before libplist sees it (reference loops, nesting, shared-reference blow-up, NUL in text).
#include <QByteArray>
#include <QVariant>
#include <string>

#include "platform/Result.h"

namespace platform {

enum class PropertyListFormat { Xml, Binary };

class PropertyList {
public:
    // Reads XML or binary (detected from the bytes). Corrupt, truncated or too deeply
    // nested input gives an error (domain NSCocoaErrorDomain, code 3840).
    static Result<QVariant> fromData(const QByteArray& data);
    static Result<QByteArray> toData(const QVariant& value,
                                     PropertyListFormat format = PropertyListFormat::Binary);

    static Result<QVariant> readFile(const std::string& path);
    // Written atomically (see AtomicFile.h).
    static Status writeFile(const std::string& path, const QVariant& value,
                            PropertyListFormat format = PropertyListFormat::Binary);

    // Seconds between 1970-01-01 and 2001-01-01, the reference date of plist dates.
    static constexpr qint64 kReferenceDateOffset = 978307200;
    // Nesting deeper than this is refused when reading and writing.
    static constexpr int kMaxDepth = 512;
};

}  // namespace platform
