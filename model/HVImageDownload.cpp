/*
 * Fetches a picture over HTTP, checks that it decodes, stores it in the caches folder and reports
 * to a delegate. start() settles the path on the caller's thread, fetch() works on the global
 * queue, and finish() passes the outcome to the main queue. The worker only reads the object's
 * url_ and path_ and hands the bytes over as a local value, so preparePath() must not run again
 * while a fetch is under way.
 */
#include "model/HVImageDownload.h"

#include <QImage>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/CocoaErrors.h"
#include "platform/Dispatch.h"
#include "platform/FileDates.h"
#include "platform/Http.h"
#include "platform/Paths.h"

namespace model {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::shared_ptr<HVImageDownload> HVImageDownload::initWithImageDescriptor(
    const std::shared_ptr<ImageDescriptor>& descriptor, std::weak_ptr<HVImageDelegate> delegate) {
    // The constructor is private, which rules out std::make_shared. The shared_ptr must exist
    // before start(), because start() calls shared_from_this().
    std::shared_ptr<HVImageDownload> download(new HVImageDownload());
    download->imageDelegate_ = std::move(delegate);
    if (descriptor) {
        download->area_ = descriptor->area();
        download->imgtype_ = descriptor->imgtype();
        download->name_ = descriptor->name();
        download->url_ = descriptor->URLForNetDownload();
        download->descriptor_ = descriptor;
    }
    return download;
}

std::shared_ptr<HVImageDownload> HVImageDownload::downloadWithImageDescriptor(
    const std::shared_ptr<ImageDescriptor>& descriptor, std::weak_ptr<HVImageDelegate> delegate) {
    auto download = initWithImageDescriptor(descriptor, std::move(delegate));
    download->start();
    return download;
}

// There is no delegate or descriptor on this route, so the outcome shows only in receivedData()
// and in the file.
std::shared_ptr<HVImageDownload> HVImageDownload::initWithDictionary(const QVariantMap& dict,
                                                                     const QString& url) {
    std::shared_ptr<HVImageDownload> download(new HVImageDownload());
    download->area_ = dict.value(picturekeys::kArea).toString();
    download->imgtype_ = dict.value(picturekeys::kType).toString();
    download->name_ = dict.value(picturekeys::kSrc).toString();
    download->url_ = url;
    download->start();
    return download;
}

bool HVImageDownload::preparePath() {
    // Cleared first so that a refused name cannot leave the path of an earlier call behind.
    // start() tells a refusal from a fresh file by the empty path alone, as both return true.
    path_.clear();
    const std::string area = area_.toStdString(), kind = imgtype_.toStdString(),
                      name = name_.toStdString();
    if (!platform::paths::isSafePathComponent(area) ||
        !platform::paths::isSafePathComponent(kind) || !platform::paths::isSafePathComponent(name))
        return true;
    const std::string folder = platform::paths::join(platform::paths::cachesDirectory(),
                                                     root_.toStdString() + "/" + area + "/" + kind);
    std::error_code ec;
    // The error is not examined here: without the folder the file does not exist either, so a
    // fetch follows and its write reports the failure.
    fs::create_directories(folder, ec);
    path_ = folder + "/" + name;
    if (!fs::exists(path_, ec)) return false;
    if (!picturekinds::refreshesFiles(imgtype_)) return true;
    // Only kinds that refresh get this far; for the others being on disk is enough. A file whose
    // date cannot be read counts as stale and is fetched again.
    const QDateTime modified = platform::fileModificationDate(path_);
    return modified.isValid() && modified.secsTo(QDateTime::currentDateTimeUtc()) <
                                     ImageDescriptor::kForecastFileLifetimeSeconds;
}

bool HVImageDownload::writeImageToDisk(const QByteArray& bytes) {
    if (path_.empty()) return false;
    return bool(platform::writeFileAtomically(
        path_, std::string_view(bytes.constData(), size_t(bytes.size()))));
}

void HVImageDownload::start() {
    const bool onDisk = preparePath();
    // Must come before the onDisk test, since a refusal also returns true and would otherwise end
    // without a report.
    if (path_.empty()) {
        finish(platform::Error{platform::kCocoaErrorDomain, kFileWriteInvalidFileNameError,
                               "picture name refused: it would leave the picture folder"},
               {});
        return;
    }
    // A fresh file ends the call without a word to the delegate.
    if (onDisk) return;
    receivedData_.clear();
    // The captured shared_ptr keeps the object alive while the worker runs, even if the caller has
    // dropped its own.
    platform::dispatchGlobal([self = shared_from_this()] {
        QByteArray bytes;
        auto error = self->fetch(bytes);
        self->finish(std::move(error), std::move(bytes));
    });
}

std::optional<platform::Error> HVImageDownload::fetch(QByteArray& bytes) {
    platform::HttpOptions options;
    options.timeoutSeconds = kTimeoutSeconds;
    const platform::HttpResult result = platform::httpGet(url_.toStdString(), options);
    if (!result.ok()) return result.error;
    if (result.response.status >= 400 || result.response.body.empty())
        return platform::Error{
            platform::kURLErrorDomain, platform::URLErrorBadServerResponse,
            "the server answered " + std::to_string(result.response.status) + " without a picture"};
    bytes = QByteArray(result.response.body.data(), qsizetype(result.response.body.size()));
    // Decoding comes before the write so that an error page sent with status 200 cannot replace a
    // good picture. The decoded image is discarded; the file gets the bytes as received.
    if (QImage::fromData(bytes).isNull())
        return platform::Error{platform::kURLErrorDomain, platform::URLErrorCannotDecodeContentData,
                               "the answer is no picture"};
    // The bytes are already handed out at this point, so after a failed write receivedData() holds
    // the picture although an error is reported.
    if (!writeImageToDisk(bytes))
        return platform::Error{platform::kCocoaErrorDomain, platform::kFileWriteUnknownError,
                               "the picture could not be stored"};
    return std::nullopt;
}

void HVImageDownload::finish(std::optional<platform::Error> error, QByteArray bytes) {
    // The lambda is mutable so that the bytes can be moved out of it. receivedData_ is set before
    // the delegate is called, which can therefore read it in its callback.
    platform::dispatchMain(
        [self = shared_from_this(), error = std::move(error), bytes = std::move(bytes)]() mutable {
            self->receivedData_ = std::move(bytes);
            // Only a failure clears the loading flag here; after a success it stays as it was.
            if (error) {
                if (auto descriptor = self->descriptor_.lock())
                    descriptor->setIsLoadingFromNet(false);
            }
            // Both links are weak, so a delegate or descriptor may be gone by now. The stored file
            // remains either way.
            auto delegate = self->imageDelegate_.lock();
            if (!delegate) return;
            if (error)
                delegate->connectionDidFail(*error);
            else
                delegate->connectionDidFinishLoading(*self);
        });
}

}  // namespace model
