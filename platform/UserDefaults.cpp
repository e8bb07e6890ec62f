#include "platform/UserDefaults.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/AtomicFile.h"
#include "platform/CocoaErrors.h"
#include "platform/Paths.h"
#include "platform/PlistNode.h"
#include "platform/PropertyList.h"
#include "platform/UnreadableFile.h"
#include "platform/UnsavedFile.h"

namespace platform {
namespace {

bool isInteger(int type) {
    switch (type) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

bool isReal(int type) { return type == QMetaType::Double || type == QMetaType::Float; }

std::optional<double> toDouble(const QVariant& v) {
    const int type = v.typeId();
    if (type == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
    if (isInteger(type) || isReal(type)) return v.toDouble();
    if (type == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

std::optional<qint64> toInteger(const QVariant& v) {
    const int type = v.typeId();
    if (type == QMetaType::ULongLong || type == QMetaType::ULong) return qint64(v.toULongLong());
    if (isInteger(type)) return v.toLongLong();
    if (type == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    auto d = toDouble(v);
    // Out-of-range reals have no integer value (the cast would be undefined).
    if (!d || !std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0)
        return std::nullopt;
    return qint64(*d);
}

std::optional<bool> toBool(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(u"YES", Qt::CaseInsensitive) == 0 ||
            s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        auto n = toInteger(v);
        return n && *n != 0;
    }
    auto d = toDouble(v);
    if (!d) return std::nullopt;
    return *d != 0;
}

std::optional<QString> toText(const QVariant& v) {
    const int type = v.typeId();
    if (type == QMetaType::QString) return v.toString();
    if (type == QMetaType::Bool) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isInteger(type)) return v.toString();
    if (isReal(type)) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

}  // namespace

struct UserDefaults::Impl {
    std::string path;
    mutable std::mutex mutex;  // guards the maps and the change count
    std::mutex writeMutex;     // one file write at a time, newest snapshot last
    QVariantMap values;
    QVariantMap defaults;
    quint64 changes = 0;
    quint64 savedChanges = 0;
    // An unreadable file that could not be kept aside: it is never saved over.
    bool keepsUnreadableFile = false;

    QVariant lookup(const QString& key) const {
        std::lock_guard lock(mutex);
        auto it = values.constFind(key);
        if (it != values.constEnd()) return *it;
        return defaults.value(key);
    }
};

std::string UserDefaults::standardFilePath() {
    return (std::filesystem::path(paths::applicationDataDirectory()) / "Preferences" /
            "nubiglobe.plist")
        .string();
}

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults instance(standardFilePath());
    return instance;
}

UserDefaults::UserDefaults(std::string filePath) : d(std::make_unique<Impl>()) {
    d->path = std::move(filePath);
    std::error_code ec;
    if (!std::filesystem::exists(d->path, ec)) return;
    auto stored = PropertyList::readFile(d->path);
    if (stored && stored->typeId() == QMetaType::QVariantMap) {
        d->values = stored->toMap();
    } else {
        // Start empty; the file, which holds the saved scenes too, goes aside before a save
        // replaces it.
        d->keepsUnreadableFile = !keepUnreadableFileAside(
            d->path, QStringLiteral("The settings file"),
            stored ? "not a dictionary" : stored.error().description);
    }
}

UserDefaults::~UserDefaults() {
    bool pending;
    {
        std::lock_guard lock(d->mutex);
        pending = d->changes != d->savedChanges;
    }
    if (pending) {
        if (auto status = synchronize(); !status)
            std::fprintf(stderr, "UserDefaults: %s\n", status.error().description.c_str());
    }
}

const std::string& UserDefaults::filePath() const { return d->path; }

QVariant UserDefaults::objectForKey(const QString& key) const { return d->lookup(key); }

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) return removeObjectForKey(key);
    // Refuse what the file cannot hold now rather than failing every later write.
    if (auto node = plistnode::fromVariant(value); !node) {
        std::fprintf(stderr, "UserDefaults: not storing %s: %s\n", key.toUtf8().constData(),
                     node.error().description.c_str());
        return;
    }
    std::lock_guard lock(d->mutex);
    d->values.insert(key, value);
    ++d->changes;
}

void UserDefaults::removeObjectForKey(const QString& key) {
    std::lock_guard lock(d->mutex);
    if (d->values.remove(key) > 0) ++d->changes;
}

bool UserDefaults::boolForKey(const QString& key) const {
    return boolIfPresent(key).value_or(false);
}
qint64 UserDefaults::integerForKey(const QString& key) const {
    return integerIfPresent(key).value_or(0);
}
float UserDefaults::floatForKey(const QString& key) const {
    return floatIfPresent(key).value_or(0);
}
double UserDefaults::doubleForKey(const QString& key) const {
    return doubleIfPresent(key).value_or(0);
}
QString UserDefaults::stringForKey(const QString& key) const {
    return stringIfPresent(key).value_or(QString());
}

QDateTime UserDefaults::dateForKey(const QString& key) const {
    const QVariant v = d->lookup(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}
QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant v = d->lookup(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}
QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant v = d->lookup(key);
    const int type = v.typeId();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList ? v.toList()
                                                                             : QVariantList();
}
QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant v = d->lookup(key);
    const int type = v.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash ? v.toMap()
                                                                             : QVariantMap();
}

std::optional<bool> UserDefaults::boolIfPresent(const QString& key) const {
    return toBool(d->lookup(key));
}
std::optional<qint64> UserDefaults::integerIfPresent(const QString& key) const {
    return toInteger(d->lookup(key));
}
std::optional<float> UserDefaults::floatIfPresent(const QString& key) const {
    auto v = toDouble(d->lookup(key));
    return v ? std::optional<float>(float(*v)) : std::nullopt;
}
std::optional<double> UserDefaults::doubleIfPresent(const QString& key) const {
    return toDouble(d->lookup(key));
}
std::optional<QString> UserDefaults::stringIfPresent(const QString& key) const {
    return toText(d->lookup(key));
}

void UserDefaults::setBool(bool value, const QString& key) { setObject(QVariant(value), key); }
void UserDefaults::setInteger(qint64 value, const QString& key) { setObject(QVariant(value), key); }
void UserDefaults::setFloat(float value, const QString& key) {
    setObject(QVariant(double(value)), key);
}
void UserDefaults::setDouble(double value, const QString& key) { setObject(QVariant(value), key); }
void UserDefaults::setString(const QString& value, const QString& key) {
    setObject(QVariant(value), key);
}
void UserDefaults::setDate(const QDateTime& value, const QString& key) {
    setObject(value.isValid() ? QVariant(value) : QVariant(), key);
}
void UserDefaults::setData(const QByteArray& value, const QString& key) {
    setObject(QVariant(value), key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(d->mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        d->defaults.insert(it.key(), it.value());
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(d->mutex);
    return d->values;
}

Status UserDefaults::synchronize() {
    std::lock_guard writeLock(d->writeMutex);
    QVariantMap snapshot;
    quint64 changes;
    {
        std::lock_guard lock(d->mutex);
        if (d->changes == d->savedChanges) return {};
        // Refused, as the unreadable file's report told the user.
        if (d->keepsUnreadableFile)
            return Error{kCocoaErrorDomain, kFileWriteNoPermissionError,
                         "The unreadable settings file \"" + d->path +
                             "\" could not be kept aside; it is not saved over"};
        snapshot = d->values;
        changes = d->changes;
    }
    std::error_code ec;
    const auto folder = std::filesystem::path(d->path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    Status status = PropertyList::writeFile(d->path, snapshot, PropertyListFormat::Binary);
    if (status) {
        {
            std::lock_guard lock(d->mutex);
            d->savedChanges = changes;
        }
        reportSavedFile(d->path);
    } else {
        reportUnsavedFile(d->path, status.error().description);
    }
    return status;
}

}  // namespace platform
