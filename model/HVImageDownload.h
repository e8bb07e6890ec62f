#pragma once
// One download of a map picture into Caches/"player"/area/kind/name. The request runs on the
// global queue; its end is reported on the main queue, where the delegate hears of it after
// the file is in place. A running download keeps itself alive until it has reported.
//
// Only an image is stored: an error status, an empty or cut-off answer, or bytes that do not
// decode fail the download and leave any earlier file as it was. A file is replaced whole.
#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>

#include "model/ImageDescriptor.h"
#include "platform/Error.h"

namespace model {

// The code of a refused picture name (a path that would leave the picture folder).
inline constexpr long kFileWriteInvalidFileNameError = 514;

class HVImageDownload : public std::enable_shared_from_this<HVImageDownload> {
public:
    static constexpr char kRoot[] = "player";
    static constexpr double kTimeoutSeconds = 40;

    // Creates the download of the picture's file and starts it.
    static std::shared_ptr<HVImageDownload> downloadWithImageDescriptor(
        const std::shared_ptr<ImageDescriptor>& descriptor,
        std::weak_ptr<HVImageDelegate> delegate);
    // The download of the picture's file (not started).
    static std::shared_ptr<HVImageDownload> initWithImageDescriptor(
        const std::shared_ptr<ImageDescriptor>& descriptor,
        std::weak_ptr<HVImageDelegate> delegate);
    // The download of "src" in "area" and "type" from `url`, started at once.
    static std::shared_ptr<HVImageDownload> initWithDictionary(const QVariantMap& dict,
                                                               const QString& url);

    // Fetches the file unless preparePath() finds it on disk and fresh.
    void start();
    // Builds `path` and its folder; whether the file is there and fresh (forecast radar
    // files for five minutes, others for ever). A refused name gives an empty path and true:
    // nothing is fetched for it (start() reports the refusal).
    bool preparePath();
    // Replaces the file at `path` with the bytes; whether that worked.
    bool writeImageToDisk(const QByteArray& bytes);

    const QByteArray& receivedData() const { return receivedData_; }
    const QString& root() const { return root_; }
    const QString& area() const { return area_; }
    const QString& imgtype() const { return imgtype_; }
    const QString& name() const { return name_; }
    const QString& url() const { return url_; }
    const std::string& path() const { return path_; }
    std::weak_ptr<HVImageDelegate> imageDelegate() const { return imageDelegate_; }

private:
    HVImageDownload() = default;
    // The worker's part: fetch, check, store. The error when it failed.
    std::optional<platform::Error> fetch(QByteArray& bytes);
    void finish(std::optional<platform::Error> error, QByteArray bytes);

    QByteArray receivedData_;
    QString root_ = kRoot, area_, imgtype_, name_, url_;
    std::string path_;
    std::weak_ptr<HVImageDelegate> imageDelegate_;
    // The picture, whose loading flag a failure clears so that it can be asked for again.
    std::weak_ptr<ImageDescriptor> descriptor_;
};

}  // namespace model
