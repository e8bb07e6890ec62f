#pragma once
// Keyed archives in the platform's archive layout: a property list dictionary with
// "$archiver" = "NSKeyedArchiver", "$version" = 100000, "$top" (key -> UID) and "$objects"
// (index 0 is "$null"). Strings, numbers and data sit directly in "$objects"; lists, maps and
// dates are NSArray ("NS.objects"), NSDictionary ("NS.keys", "NS.objects") and NSDate
// ("NS.time") entries; records are dictionaries whose "$class" names a class entry
// {"$classname", "$classes"} and whose keys are whatever the record encodes.
//
// A record archives itself by implementing Codable; to be decoded, its class name must be
// registered (registerCodable<T>) and listed among the classes a decode call allows.
// Plain values (QVariantMap, QVariantList, QString, numbers, QDateTime, QByteArray) need
// neither. Archives are untrusted input: cycles, dangling or out-of-range UIDs, wrong types,
// unexpected classes and excessive nesting are refused with an error, never a crash.
#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/CocoaErrors.h"
#include "platform/PropertyList.h"
#include "platform/Result.h"

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

inline constexpr char kKeyedArchiveRootKey[] = "root";

// A record that archives itself under its class name.
class Codable {
public:
    virtual ~Codable() = default;
    virtual std::string className() const = 0;
    // Written as "$classes", most derived first.
    virtual std::vector<std::string> classChain() const { return {className(), "NSObject"}; }
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};
using CodablePtr = std::shared_ptr<Codable>;

}  // namespace platform

Q_DECLARE_METATYPE(platform::CodablePtr)

namespace platform {

// A record as a QVariant, so that it can sit in the lists and maps being archived.
QVariant codableVariant(CodablePtr object);
// The record held by `value` when it is a T, else null.
template <class T>
std::shared_ptr<T> codableCast(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<CodablePtr>()) return nullptr;
    return std::dynamic_pointer_cast<T>(value.value<CodablePtr>());
}

class KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // Each writes `key` of the object being encoded (at first, the archive's "$top").
    // An invalid QVariant encodes nil. Equal strings and the same record are stored once.
    void encodeObject(const QVariant& object, const QString& key);
    void encodeObject(const CodablePtr& object, const QString& key);
    void encodeString(const QString& value, const QString& key);
    void encodeBool(bool value, const QString& key);
    void encodeInt(int value, const QString& key);
    void encodeInteger(qint64 value, const QString& key);
    void encodeFloat(float value, const QString& key);
    void encodeDouble(double value, const QString& key);

    // Makes the archive fail (a record that cannot be archived); the first error wins.
    void failWithError(const Error& error);
    bool failed() const;

    // Ends encoding: the archive, or the first error met (a value that cannot be archived,
    // a record that contains itself).
    Result<QByteArray> encodedData(PropertyListFormat format = PropertyListFormat::Binary);

    static Result<QByteArray> archivedDataWithRootObject(
        const QVariant& root, PropertyListFormat format = PropertyListFormat::Binary);
    static Result<QByteArray> archivedDataWithRootObject(
        const CodablePtr& root, PropertyListFormat format = PropertyListFormat::Binary);
    // Written atomically.
    static Status archiveRootObject(const QVariant& root, const std::string& path,
                                    PropertyListFormat format = PropertyListFormat::Binary);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class KeyedUnarchiver {
public:
    // Builds a record of a registered class from the coder (which is positioned on it).
    using Decoder = std::function<CodablePtr(KeyedUnarchiver&)>;

    // Reads and checks the archive's outer layout; error() tells whether that failed.
    // `allowedClasses` are the record classes this archive may contain; objects nested deeper
    // than `maxDepth` (at most kMaxDepth) are refused.
    explicit KeyedUnarchiver(const QByteArray& data, std::set<std::string> allowedClasses = {},
                             int maxDepth = kMaxDepth);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // The first error met; once set, every decode answers empty values.
    const std::optional<Error>& error() const;
    // Makes decoding fail (a record refusing its archive); the first error wins.
    void failWithError(const Error& error);

    // Keys of the object being decoded (at first, the archive's "$top").
    bool containsValueForKey(const QString& key) const;
    // Invalid QVariant when the key is absent or nil. Records come back as CodablePtr
    // (see codableCast); the same archived object decodes to the same record.
    QVariant decodeObject(const QString& key);
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const QString& key) {
        return codableCast<T>(decodeObject(key));
    }
    // Absent keys give an empty string, false or 0; a value of the wrong kind fails decoding.
    QString decodeString(const QString& key);
    bool decodeBool(const QString& key);
    int decodeInt(const QString& key);
    qint64 decodeInteger(const QString& key);
    float decodeFloat(const QString& key);
    double decodeDouble(const QString& key);
    // Nothing when the key is absent or holds no number; never fails decoding.
    std::optional<qint64> decodeIntegerIfPresent(const QString& key);

    // The object under "$top" "root" (what archivedDataWithRootObject wrote).
    static Result<QVariant> unarchivedObject(const QByteArray& data,
                                             const std::set<std::string>& allowedClasses = {},
                                             int maxDepth = kMaxDepth);
    static Result<QVariant> unarchiveObjectWithFile(
        const std::string& path, const std::set<std::string>& allowedClasses = {});
    template <class T>
    static Result<std::shared_ptr<T>> unarchivedObjectOfClass(
        const QByteArray& data, const std::set<std::string>& allowedClasses,
        int maxDepth = kMaxDepth);

    // Registers how to build a record from its archive. Thread-safe; a later registration
    // of the same name replaces the earlier one.
    static void registerClass(const std::string& className, Decoder decoder);

    // Nesting of archived objects deeper than this is refused.
    static constexpr int kMaxDepth = 256;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Registers T under `className`: decoding default-constructs a T and calls its
// initWithCoder(KeyedUnarchiver&). Call it from the owning module's setup code (a static
// registrar in a static library may be dropped by the linker).
template <class T>
void registerCodable(const std::string& className) {
    KeyedUnarchiver::registerClass(className, [](KeyedUnarchiver& coder) -> CodablePtr {
        auto object = std::make_shared<T>();
        object->initWithCoder(coder);
        return object;
    });
}

Error keyedArchiveError(long code, const std::string& description);

template <class T>
Result<std::shared_ptr<T>> KeyedUnarchiver::unarchivedObjectOfClass(
    const QByteArray& data, const std::set<std::string>& allowedClasses, int maxDepth) {
    auto root = unarchivedObject(data, allowedClasses, maxDepth);
    if (!root) return root.error();
    if (auto object = codableCast<T>(*root)) return object;
    return keyedArchiveError(kCoderReadCorruptError,
                             "The archive's root object is not of the expected class");
}

}  // namespace platform
