#pragma once
// One tile or data-file request between the streaming services and the catalogue service,
// and its result. Shared by pointer between the requester and the store; the store writes
// the result fields on its queue threads and reports on the main thread, so the flags the
// streaming driver polls are atomic.
#include <QDateTime>
#include <QImage>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace streaming {

class NGImageDescriptor {
public:
    // What a load accepts as its file. A file of another kind (an error page, a tile
    // container answering a wind request) is refused before it is stored.
    enum class Content {
        Any,                     // any image, or a valid container for a data file or a tile
        Image,                   // an image: product tiles, image data files
        BackgroundTile,          // an image or a container of 4 to 6 grey planes
        PrecipitationContainer,  // a container of precipitation entries
        CloudSimContainer,       // a container of cloud-simulation entries
    };

    NGImageDescriptor() = default;
    NGImageDescriptor(const NGImageDescriptor&) = delete;
    NGImageDescriptor& operator=(const NGImageDescriptor&) = delete;

    std::int32_t row() const { return row_; }
    void setRow(std::int32_t v) { row_ = v; }
    std::int32_t col() const { return col_; }
    void setCol(std::int32_t v) { col_ = v; }
    std::int32_t zoomLevel() const { return zoomLevel_; }
    void setZoomLevel(std::int32_t v) { zoomLevel_ = v; }
    std::int32_t pressureLevel() const { return pressureLevel_; }
    void setPressureLevel(std::int32_t v) { pressureLevel_ = v; }

    // Product identifier; empty for a background map tile.
    const std::string& parameter() const { return parameter_; }
    void setParameter(std::string v) { parameter_ = std::move(v); }
    // Valid time of the time step; a null date when not set.
    const QDateTime& dtg() const { return dtg_; }
    void setDtg(QDateTime v) { dtg_ = std::move(v); }
    // When the server last wrote the file; a null date when not known.
    const QDateTime& mtime() const { return mtime_; }
    void setMtime(QDateTime v) { mtime_ = std::move(v); }
    // The server's name of a gridded-data file; empty for tiles.
    const std::string& filename() const { return filename_; }
    void setFilename(std::string v) { filename_ = std::move(v); }
    // The file name in the store's cache.
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    const std::string& key() const { return key_; }
    void setKey(std::string v) { key_ = std::move(v); }
    Content content() const { return content_; }
    void setContent(Content v) { content_ = v; }

    // The result. Written by a store or loader thread while the main thread polls, so both are
    // read and written whole under the record's lock; the bytes are shared, never copied.
    QImage image() const;
    void setImage(QImage v);
    bool hasImage() const { return !image().isNull(); }
    std::shared_ptr<const std::vector<std::uint8_t>> imageData() const;
    void setImageData(std::shared_ptr<const std::vector<std::uint8_t>> v);
    void setImageData(std::vector<std::uint8_t> v);
    // Both at once: a poller that sees one sees the other (a 16-bit map is converted from its
    // bytes, not from its image).
    void setResult(QImage image, std::shared_ptr<const std::vector<std::uint8_t>> data);
    bool hasResult() const;

    // The result was read from the cache, not downloaded.
    bool isFromCache() const { return isFromCache_; }
    void setIsFromCache(bool v) { isFromCache_ = v; }

    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool v) { isLoading_ = v; }
    bool needDownload() const { return needDownload_; }
    void setNeedDownload(bool v) { needDownload_ = v; }
    std::int32_t downloadFailedCount() const { return downloadFailedCount_; }
    // A failed download leaves the record idle and due for another download.
    void setDownloadFailedCount(std::int32_t count);

    // The last download got no answer at all (no connection, timeout, cut short), as opposed
    // to an answer that was an error or unusable: the requester tells a vanished service from
    // a missing file by it.
    bool failedWithoutAnswer() const { return failedWithoutAnswer_; }
    void setFailedWithoutAnswer(bool v) { failedWithoutAnswer_ = v; }
    // The HTTP status of the last download's answer; 0 when none came. A 404 for a file the
    // service listed tells that its list is out of date.
    std::int32_t responseStatus() const { return responseStatus_; }
    void setResponseStatus(std::int32_t v) { responseStatus_ = v; }

    // The requester no longer wants the load: a queued load does not start, a running one
    // closes its connection and ends without a result, and neither counts as a failure.
    void cancelLoad() { loadCancelled_ = true; }
    bool isLoadCancelled() const { return loadCancelled_; }
    const std::atomic<bool>& loadCancelledFlag() const { return loadCancelled_; }
    // The load is of a map on screen: while its server stays silent it may be asked again on a
    // fresh connection (see MapService::kAskAgainSeconds).
    void setIsForShownMap(bool v) { forShownMap_ = v; }
    const std::atomic<bool>& forShownMapFlag() const { return forShownMap_; }
    // A byte of the last download's answer has come: it is coming, not hanging.
    bool hasHeardAnswer() const { return answerHeard_; }
    std::atomic<bool>& answerHeardFlag() { return answerHeard_; }

    // Display opacity: a stored value below 0.1 becomes 1.0 on reading; reads at most 1.0.
    float opacity();
    void setOpacity(float v) { opacity_ = v; }

    // Drops the image; when there was one the record also stops loading and needs no download.
    void purgeImage();

    std::string description() const;

private:
    std::int32_t row_ = 0, col_ = 0, zoomLevel_ = 0, pressureLevel_ = 0;
    std::string parameter_, filename_, name_, key_;
    QDateTime dtg_, mtime_;
    Content content_ = Content::Any;
    mutable std::mutex resultMutex_;
    QImage image_;
    std::shared_ptr<const std::vector<std::uint8_t>> imageData_;
    std::atomic<bool> isLoading_{false}, needDownload_{false}, failedWithoutAnswer_{false},
        isFromCache_{false}, loadCancelled_{false}, forShownMap_{false}, answerHeard_{false};
    std::atomic<std::int32_t> downloadFailedCount_{0}, responseStatus_{0};
    std::atomic<float> opacity_{1.0f};
};

// The opacity read rule shared with the catalogue's products.
float readOpacity(std::atomic<float>& stored);

}  // namespace streaming
