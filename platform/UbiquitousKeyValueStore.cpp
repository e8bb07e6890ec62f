#include "platform/UbiquitousKeyValueStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PlistNode.h"
#include "platform/PropertyList.h"
#include "platform/UnreadableFile.h"
#include "platform/UnsavedFile.h"

namespace platform {
namespace {

// Holds an advisory lock on "<file>.lock" while the file is read and rewritten, so that two
// stores (in one process or in two) take turns.
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Which file a path held when it was read: a damaged file kept aside once is known again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace

struct UbiquitousKeyValueStore::Impl {
    std::string path;
    NotificationCenter* center = nullptr;
    std::mutex syncMutex;      // one synchronize at a time
    mutable std::mutex mutex;  // guards what follows
    QVariantMap values;        // what this store answers
    QVariantMap base;          // the file as this store last read or wrote it
    std::set<QString> dirty;   // keys changed here since then
    // The damaged file last met: kept aside (its name may then be written again) or not.
    std::optional<FileIdentity> damagedFile;
    bool damagedFileKept = false;

    enum class Disk { Read, Missing, Damaged };
    // The file's dictionary; empty when it is missing or damaged. A damaged file is kept
    // aside and reported once, however often it is read again.
    Disk readMirror(QVariantMap* values) {
        values->clear();
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return Disk::Missing;
        auto stored = PropertyList::readFile(path);
        if (stored && stored->typeId() == QMetaType::QVariantMap) {
            *values = stored->toMap();
            return Disk::Read;
        }
        const auto identity = identityOf(path);
        if (!identity || identity != damagedFile) {
            damagedFile = identity;
            damagedFileKept = keepUnreadableFileAside(
                                  path, QStringLiteral("The favourites' mirror store"),
                                  stored ? "not a dictionary" : stored.error().description)
                                  .has_value();
        }
        return Disk::Damaged;
    }

    // Writes the pending keys over the file's current contents; the keys that others changed
    // meanwhile (and this store did not) are taken in and returned.
    std::optional<QStringList> exchange() {
        std::error_code ec;
        const auto folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
        FileLock lock(path);
        QVariantMap disk;
        const Disk read = readMirror(&disk);
        if (read == Disk::Damaged && !damagedFileKept) return std::nullopt;  // left as it is

        std::lock_guard guard(mutex);
        // A damaged file says nothing of what others changed: this store's keys are written
        // over it (it is kept aside).
        if (read == Disk::Damaged) disk = base;
        QStringList incoming;
        QSet<QString> keys;
        for (auto it = disk.cbegin(); it != disk.cend(); ++it) keys.insert(it.key());
        for (auto it = base.cbegin(); it != base.cend(); ++it) keys.insert(it.key());
        for (const QString& key : keys) {
            if (disk.value(key) == base.value(key) || dirty.count(key)) continue;
            incoming.append(key);
            if (disk.contains(key)) {
                values.insert(key, disk.value(key));
            } else {
                values.remove(key);
            }
        }
        if (!dirty.empty() || read == Disk::Damaged) {
            for (const QString& key : dirty) {
                if (values.contains(key)) {
                    disk.insert(key, values.value(key));
                } else {
                    disk.remove(key);
                }
            }
            if (auto status = PropertyList::writeFile(path, disk, PropertyListFormat::Binary);
                !status) {
                std::fprintf(stderr, "UbiquitousKeyValueStore: %s\n",
                             status.error().description.c_str());
                reportUnsavedFile(path, status.error().description);
                return std::nullopt;
            }
            reportSavedFile(path);
            dirty.clear();
        }
        base = disk;
        incoming.sort();
        return incoming;
    }
};

std::string UbiquitousKeyValueStore::defaultFilePath() {
    return (std::filesystem::path(paths::applicationDataDirectory()) / "KeyValueStore" /
            "nubiglobe.plist")
        .string();
}

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::defaultStore() {
    static std::mutex mutex;
    static std::shared_ptr<UbiquitousKeyValueStore> store;
    const std::string path = defaultFilePath();
    std::lock_guard lock(mutex);
    if (!store || store->filePath() != path)
        store = std::make_shared<UbiquitousKeyValueStore>(path);
    return store;
}

std::optional<QString> UbiquitousKeyValueStore::ubiquityIdentityToken() {
    return QString::fromStdString(defaultFilePath());
}

UbiquitousKeyValueStore::UbiquitousKeyValueStore(std::string filePath, NotificationCenter* center)
    : d(std::make_unique<Impl>()) {
    d->path = std::move(filePath);
    d->center = center ? center : &NotificationCenter::defaultCenter();
    (void)d->readMirror(&d->base);
    d->values = d->base;
}

UbiquitousKeyValueStore::~UbiquitousKeyValueStore() {
    bool pending;
    {
        std::lock_guard lock(d->mutex);
        pending = !d->dirty.empty();
    }
    if (pending) {
        std::lock_guard sync(d->syncMutex);
        (void)d->exchange();
    }
}

const std::string& UbiquitousKeyValueStore::filePath() const { return d->path; }

QVariant UbiquitousKeyValueStore::objectForKey(const QString& key) const {
    std::lock_guard lock(d->mutex);
    return d->values.value(key);
}

QVariantList UbiquitousKeyValueStore::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    const int type = value.typeId();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList ? value.toList()
                                                                             : QVariantList();
}

QVariantMap UbiquitousKeyValueStore::dictionaryRepresentation() const {
    std::lock_guard lock(d->mutex);
    return d->values;
}

void UbiquitousKeyValueStore::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) return removeObjectForKey(key);
    // Refuse now what the file cannot hold, rather than failing every later write.
    if (auto node = plistnode::fromVariant(value); !node) {
        std::fprintf(stderr, "UbiquitousKeyValueStore: not storing %s: %s\n",
                     key.toUtf8().constData(), node.error().description.c_str());
        return;
    }
    std::lock_guard lock(d->mutex);
    d->values.insert(key, value);
    d->dirty.insert(key);
}

void UbiquitousKeyValueStore::removeObjectForKey(const QString& key) {
    std::lock_guard lock(d->mutex);
    d->values.remove(key);
    d->dirty.insert(key);
}

bool UbiquitousKeyValueStore::synchronize() {
    std::optional<QStringList> incoming;
    {
        std::lock_guard sync(d->syncMutex);
        incoming = d->exchange();
    }
    if (!incoming) return false;
    if (!incoming->isEmpty()) {
        d->center->postNotificationName(
            kUbiquitousKeyValueStoreDidChangeExternallyNotification, this,
            {{kUbiquitousKeyValueStoreChangeReasonKey, int(UbiquitousKeyValueStoreServerChange)},
             {kUbiquitousKeyValueStoreChangedKeysKey, *incoming}});
    }
    return true;
}

}  // namespace platform
