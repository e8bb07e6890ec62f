#pragma once
// The map-picture store: series of weather-map pictures (observed and forecast radar,
// precipitation radar, satellite pictures) of a country or a satellite area. A picture feed
// lists them (PictureParser); each picture is a row of the local database's `t_data_pics`
// (ImageDescriptor, ImageList) and a file under Caches/"player"/area/kind/name, downloaded
// from the server folder the feed names (HVImageDownload) and kept in memory (ImageCache).
//
// Area, kind and file name come from the remote feed: each must be one plain path component,
// so that nothing the feed says can place a file outside the picture folder.
#include <sqlite3.h>

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class UserDefaults;
struct Error;
}  // namespace platform

namespace model {

class HVImageDownload;

// The picture kinds: feed element names and the `type` texts of the rows.
namespace picturekinds {
inline constexpr char kRadar[] = "radar";
inline constexpr char kProgRadar[] = "progradar";
inline constexpr char kPrecRadar[] = "precradar";
inline constexpr char kProgPrecRadar[] = "progprecradar";
inline constexpr char kSatellit[] = "satellit";
// Forecast kinds begin with "prog".
bool isForecast(const QString& kind);
// The two forecast radars, whose files are fetched again once older than five minutes.
bool refreshesFiles(const QString& kind);
}  // namespace picturekinds

// Keys of a picture's dictionary (the feed's attributes plus what the parser adds).
namespace picturekeys {
inline constexpr char kSrc[] = "src";
inline constexpr char kArea[] = "area";
inline constexpr char kDtg[] = "dtg";
inline constexpr char kType[] = "type";
inline constexpr char kBaseUrl[] = "baseUrl";
inline constexpr char kLoadedWith[] = "loadedWith";
}  // namespace picturekeys

// Told about the downloads a picture starts. Both optional.
class HVImageDelegate {
public:
    virtual ~HVImageDelegate() = default;
    virtual void connectionDidFinishLoading(HVImageDownload& connection) {}
    virtual void connectionDidFail(const platform::Error& error) {}
};

class ImageDescriptor : public std::enable_shared_from_this<ImageDescriptor> {
public:
    // Seconds after which a forecast radar file is fetched again.
    static constexpr double kForecastFileLifetimeSeconds = 300;

    ImageDescriptor() = default;
    // "src", "area", "type", "baseUrl", "loadedWith" and "dtg" (a time stamp text).
    explicit ImageDescriptor(const QVariantMap& dict);
    ImageDescriptor(const ImageDescriptor&) = delete;
    ImageDescriptor& operator=(const ImageDescriptor&) = delete;

    // The folder of the pictures: Caches/"player". The housekeeping that cleans old cached
    // files cleans this folder.
    static std::string playerDirectory();

    // An ISO 8601 time stamp with a zone: "2013-04-02T10:00:00+02:00", or with the zone as a
    // sign and four digits right after hours and minutes ("2013-04-02T10:00-0130"; seconds
    // are not read). Anything else gives nothing.
    static std::optional<QDateTime> safeParseFullTimestamp(const QString& text);

    // baseUrl + "/" + name.
    QString URLForNetDownload() const;
    // Caches/"player"/area/kind/name; nothing when a component is not a plain name.
    std::optional<std::string> filePath() const;
    // No while a download is under way or the path is refused; else whether the file is
    // missing.
    bool needsDownload();
    // The picture from its file (starting a download when the file is missing, or fetching
    // a forecast radar again once it is five minutes old while the old one is shown). A file
    // that does not decode is deleted and fetched anew at the next call.
    QImage imageFromDisk();
    // Starts the download of the file unless its path is refused (reported to the delegate).
    void loadImageFromNet();
    // Writes the picture's row (INSERT OR REPLACE) on `db`; satellite areas are stored with
    // country 0. A corrupt database sets "deleteDB" in `defaults`. Answers whether the row
    // was written.
    bool writeToDB(sqlite3* db);
    bool writeToDB(sqlite3* db, platform::UserDefaults& defaults);
    // The order of the valid times: -1, 0 or 1.
    int compareDTG(const ImageDescriptor& other) const;
    // Drops the shared insert statement.
    static void finalizeStatements();

    // Same name, area and valid time.
    bool operator==(const ImageDescriptor& other) const;
    size_t hash() const;
    // Date, kind, area and name separated by single spaces.
    QString description() const;

    const QDateTime& dtg() const { return dtg_; }
    void setDtg(QDateTime v) { dtg_ = std::move(v); }
    const QDateTime& insertdtg() const { return insertdtg_; }
    void setInsertdtg(QDateTime v) { insertdtg_ = std::move(v); }
    const QString& baseUrl() const { return baseUrl_; }
    void setBaseUrl(QString v) { baseUrl_ = std::move(v); }
    const QString& area() const { return area_; }
    void setArea(QString v) { area_ = std::move(v); }
    const QString& imgtype() const { return imgtype_; }
    void setImgtype(QString v) { imgtype_ = std::move(v); }
    const QString& name() const { return name_; }
    void setName(QString v) { name_ = std::move(v); }
    std::optional<int32_t> loadedWith() const { return loadedWith_; }
    void setLoadedWith(std::optional<int32_t> v) { loadedWith_ = v; }
    bool isLoadingFromNet() const { return isLoadingFromNet_; }
    void setIsLoadingFromNet(bool v) { isLoadingFromNet_ = v; }
    std::weak_ptr<HVImageDelegate> delegate() const;
    void setDelegate(std::weak_ptr<HVImageDelegate> delegate);

    // The cached attributes of the picture file.
    struct FileAttributes {
        QDateTime modificationDate;
        int64_t size = 0;
    };
    std::optional<FileAttributes> attributes() const;

private:
    QDateTime dtg_, insertdtg_;
    QString baseUrl_, area_, imgtype_, name_;
    std::optional<int32_t> loadedWith_;
    std::atomic<bool> isLoadingFromNet_{false};
    mutable std::mutex mutex_;  // delegate, attributes, file flag
    std::weak_ptr<HVImageDelegate> delegate_;
    std::optional<FileAttributes> attributes_;
    bool filePresent_ = false;
};

}  // namespace model
