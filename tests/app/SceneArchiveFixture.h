#pragma once
// Archives written the way older versions and hostile senders write them: a record under any
// class name with whatever keys a test gives, through the platform's keyed archiver.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <map>
#include <string>

#include "platform/KeyedArchive.h"

namespace scenetest {

class ArchivedRecord : public platform::Codable {
public:
    explicit ArchivedRecord(std::string className = "PluviScene") : name_(std::move(className)) {}

    ArchivedRecord& object(const QString& key, QVariant value) {
        objects_[key] = std::move(value);
        return *this;
    }
    ArchivedRecord& integer(const QString& key, qint64 value) {
        integers_[key] = value;
        return *this;
    }

    std::string className() const override { return name_; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        for (const auto& [key, value] : objects_) coder.encodeObject(value, key);
        for (const auto& [key, value] : integers_) coder.encodeInteger(value, key);
    }

private:
    std::string name_;
    std::map<QString, QVariant> objects_;
    std::map<QString, qint64> integers_;
};

inline QVariantMap rectDictionary(double x, double y, double width, double height) {
    return {{"X", x}, {"Y", y}, {"Width", width}, {"Height", height}};
}

// A scene record with a title and a rectangle and the mask under `maskKey`.
inline std::shared_ptr<ArchivedRecord> sceneRecord(const QString& maskKey, qint64 mask) {
    auto record = std::make_shared<ArchivedRecord>();
    record->object("title", QString("Europe"))
        .object("viewRect", rectDictionary(-12.5, 62, 45, -30))
        .integer(maskKey, mask);
    return record;
}

inline QByteArray archive(const QVariant& root) {
    auto data = platform::KeyedArchiver::archivedDataWithRootObject(root);
    return data ? *data : QByteArray();
}
inline QByteArray archive(const platform::CodablePtr& root) {
    return archive(platform::codableVariant(root));
}

}  // namespace scenetest
