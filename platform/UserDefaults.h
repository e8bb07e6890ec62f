#pragma once
// The app's settings: typed values under string keys, kept in a property-list file.
//
// Lookups fall back to the registered defaults. An absent key differs from a stored zero or
// false: objectForKey answers an invalid QVariant and the *IfPresent lookups nothing, while
// the plain lookups answer 0, false or an empty value. Numbers, booleans and numeric strings
// convert into one another as the platform does ("YES"/"true"/non-zero read as true).
//
// The standard instance keeps its file at <documents>/../Preferences/nubiglobe.plist, beside
// the Documents folder as the phone platform keeps Library/Preferences. synchronize() writes
// the file atomically (temporary file, fsync, rename), so a crash mid-write keeps the old one.
// All members are thread-safe.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace platform {

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();
    // <documents>/../Preferences/nubiglobe.plist
    static std::string standardFilePath();

    // Settings kept in `filePath`; a missing or unreadable file starts empty. An unreadable
    // one is kept aside under a time-stamped name and reported (see UnreadableFile.h); when it
    // cannot be kept, synchronize() refuses to write over it.
    explicit UserDefaults(std::string filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& filePath() const;

    // Stored value, else registered default, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    // Setting an invalid QVariant removes the key.
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    float floatForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;  // numbers read as text
    QDateTime dateForKey(const QString& key) const;  // invalid when absent
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    std::optional<bool> boolIfPresent(const QString& key) const;
    std::optional<qint64> integerIfPresent(const QString& key) const;
    std::optional<float> floatIfPresent(const QString& key) const;
    std::optional<double> doubleIfPresent(const QString& key) const;
    std::optional<QString> stringIfPresent(const QString& key) const;

    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setFloat(float value, const QString& key);
    void setDouble(double value, const QString& key);
    void setString(const QString& value, const QString& key);
    void setDate(const QDateTime& value, const QString& key);
    void setData(const QByteArray& value, const QString& key);

    // Fallbacks for absent keys; they are never written to the file.
    void registerDefaults(const QVariantMap& defaults);

    // The stored values (without registered defaults).
    QVariantMap dictionaryRepresentation() const;

    // Writes the file when something changed since the last write (atomically).
    Status synchronize();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace platform
