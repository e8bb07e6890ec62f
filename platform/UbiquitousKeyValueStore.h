#pragma once
// The cloud key-value store, as a local mirror: string keys and property-list values in a file
// under the app's data folder (beside Documents). Values change in memory; synchronize() writes
// them and takes in what others wrote to the file meanwhile. Another instance over the same
// file (another process, or a test) plays another device: the keys it changed arrive with the
// external-change notification, as changes from the server.
//
// All members are thread-safe. The file is read and rewritten under an advisory lock, so two
// writers never lose each other's keys.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class NotificationCenter;

inline constexpr char kUbiquitousKeyValueStoreDidChangeExternallyNotification[] =
    "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
// User-info keys of the notification: the reason (an integer) and the changed keys (a list of
// texts).
inline constexpr char kUbiquitousKeyValueStoreChangeReasonKey[] =
    "NSUbiquitousKeyValueStoreChangeReasonKey";
inline constexpr char kUbiquitousKeyValueStoreChangedKeysKey[] =
    "NSUbiquitousKeyValueStoreChangedKeysKey";

enum UbiquitousKeyValueStoreChangeReason : int {
    UbiquitousKeyValueStoreServerChange = 0,
    UbiquitousKeyValueStoreInitialSyncChange = 1,
    UbiquitousKeyValueStoreQuotaViolationChange = 2,
    UbiquitousKeyValueStoreAccountChange = 3,
};

class UbiquitousKeyValueStore {
public:
    // The app's mirror at defaultFilePath(), made on first use (made again when the documents
    // folder has moved, as tests do).
    static std::shared_ptr<UbiquitousKeyValueStore> defaultStore();
    // <documents>/../KeyValueStore/nubiglobe.plist
    static std::string defaultFilePath();
    // The identity of the account the default mirror belongs to: its file's path.
    static std::optional<QString> ubiquityIdentityToken();

    // A mirror kept in `filePath`; a missing or unreadable file starts empty. An unreadable
    // file is kept aside under a time-stamped name and reported (see UnreadableFile.h), then
    // replaced by the next synchronize; one that cannot be kept is never written over. Notifications go
    // to `center` (the default centre when null), with this store as their object.
    explicit UbiquitousKeyValueStore(std::string filePath, NotificationCenter* center = nullptr);
    // Writes changes not yet synchronised (without notifying).
    ~UbiquitousKeyValueStore();
    UbiquitousKeyValueStore(const UbiquitousKeyValueStore&) = delete;
    UbiquitousKeyValueStore& operator=(const UbiquitousKeyValueStore&) = delete;

    const std::string& filePath() const;

    // An invalid QVariant when absent.
    QVariant objectForKey(const QString& key) const;
    // Empty when absent or not a list.
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryRepresentation() const;
    // Refuses (with a message) what a property list cannot hold; an invalid value removes.
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Writes the keys changed here since the last call and takes in the keys changed in the
    // file by others since this store last read it (a key changed on both sides keeps this
    // store's value). When keys came in, posts the external-change notification on the calling
    // thread with reason UbiquitousKeyValueStoreServerChange. False when the file could not be
    // written (or is an unreadable one that could not be kept aside); the changes then stay
    // pending.
    bool synchronize();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace platform
