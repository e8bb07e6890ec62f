/*
 * Ties one map picture's fields to its row in t_data_pics and to its file below the player folder.
 * imageFromDisk drives the file side: it gets the location from filePath, decodes what is there,
 * and turns to loadImageFromNet when the file is missing or a forecast radar has aged. Downloads
 * start only for objects held by a shared_ptr. mutex_ guards the delegate, the attributes and the
 * file flag, the loading flag is atomic, and the other fields have no lock. Row writes share one
 * prepared statement, used under picturedb::dbLock().
 */
#include "model/ImageDescriptor.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <filesystem>

#include "model/HVImageDownload.h"
#include "model/LocationResult.h"
#include "model/PictureDatabase.h"
#include "platform/FileDates.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace model {
namespace {

namespace fs = std::filesystem;

constexpr char kRootFolder[] = "player";
constexpr char kInsertSql[] = "INSERT OR REPLACE into t_data_pics values(?,?,?,?,?,?,?)";

picturedb::CachedStatement& insertStatement() {
    static picturedb::CachedStatement statement(kInsertSql);
    return statement;
}

// Satellite areas are loaded for no country.
bool isSatelliteArea(const QString& area) {
    for (const char* name : {"eu", "na", "sa", "af", "as", "au"})
        if (area == QLatin1String(name)) return true;
    return false;
}

double secondsSince1970(const QDateTime& date) { return double(date.toMSecsSinceEpoch()) / 1000.0; }

// A field of digits only.
std::optional<int> number(const QString& text) {
    // At most nine digits, so the largest value, 999999999, still fits an int and toInt cannot
    // overflow.
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    return text.toInt();
}

// The UTC time of a local date and time at `offsetSeconds` east of UTC; nothing for fields
// that name no date or time.
std::optional<QDateTime> utcFromFields(int year, int month, int day, int hour, int minute,
                                       int second, int offsetSeconds) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offsetSeconds);
}

// The zone "+HHMM", "-HHMM" (or "+HH") as seconds east of UTC.
std::optional<int> zoneOffset(int sign, const QString& zone) {
    // For "0130" with sign -1: hours 1, minutes 30, result -(3600 + 1800) = -5400. With "02" the
    // rest is empty and the minutes count as 0.
    const auto hours = number(zone.left(2));
    const QString rest = zone.mid(2);
    const auto minutes = rest.isEmpty() ? std::optional<int>(0) : number(rest);
    if (zone.size() < 2 || !hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    return sign * (*hours * 3600 + *minutes * 60);
}

}  // namespace

namespace picturekinds {
bool isForecast(const QString& kind) { return kind.startsWith(QLatin1String("prog")); }
bool refreshesFiles(const QString& kind) { return kind == kProgRadar || kind == kProgPrecRadar; }
}  // namespace picturekinds

ImageDescriptor::ImageDescriptor(const QVariantMap& dict) {
    namespace keys = picturekeys;
    name_ = dictionaryStringValue(dict.value(keys::kSrc)).value_or(QString());
    area_ = dictionaryStringValue(dict.value(keys::kArea)).value_or(QString());
    imgtype_ = dictionaryStringValue(dict.value(keys::kType)).value_or(QString());
    baseUrl_ = dictionaryStringValue(dict.value(keys::kBaseUrl)).value_or(QString());
    loadedWith_ = dictionaryIntValue(dict.value(keys::kLoadedWith));
    const auto stamp = dictionaryStringValue(dict.value(keys::kDtg));
    if (stamp) dtg_ = safeParseFullTimestamp(*stamp).value_or(QDateTime());
}

std::string ImageDescriptor::playerDirectory() {
    return platform::paths::join(platform::paths::cachesDirectory(), kRootFolder);
}

std::optional<QDateTime> ImageDescriptor::safeParseFullTimestamp(const QString& text) {
    if (text.size() < 3) return std::nullopt;
    // The third character from the end tells the two forms apart: a colon in "+02:00", a digit in
    // "-0130".
    if (text[text.size() - 3] == u':') {
        // A zone with a colon: the whole form with seconds, as "yyyy-MM-dd'T'HH:mm:ssZZZ"
        // reads it once the zone's colon is gone.
        static const QRegularExpression full(QStringLiteral(
            R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})([+-])(\d{2})(\d{2})$)"));
        QString compact = text;
        compact.remove(text.size() - 3, 1);
        const auto m = full.match(compact);
        if (!m.hasMatch()) return std::nullopt;
        const auto offset =
            zoneOffset(m.captured(7) == u"+" ? 1 : -1, m.captured(8) + m.captured(9));
        if (!offset) return std::nullopt;
        return utcFromFields(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                             m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                             *offset);
    }
    const QStringList parts = text.split(u'T');
    if (parts.size() < 2) return std::nullopt;
    const QString& timePart = parts[1];
    int sign = 1;
    // Plus is tried first, then minus. The search covers the part after the T alone, so the
    // hyphens of the date are not taken for a zone sign.
    qsizetype at = timePart.indexOf(u'+');
    if (at < 0) {
        sign = -1;
        at = timePart.indexOf(u'-');
    }
    if (at < 0) return std::nullopt;  // no zone
    const auto offset = zoneOffset(sign, timePart.mid(at + 1));
    // Missing smaller fields get their lowest value, so "2013-04T10+02" is read as 1 April 10:00
    // and gives 08:00 UTC; a field that is there but not all digits refuses the whole stamp.
    const QStringList clock = timePart.left(at).split(u':');
    const auto hour = number(clock.value(0));
    const auto minute = clock.size() > 1 ? number(clock[1]) : std::optional<int>(0);
    const QStringList day = parts[0].split(u'-');
    const auto year = number(day.value(0));
    const auto month = day.size() > 1 ? number(day[1]) : std::optional<int>(1);
    const auto dayOfMonth = day.size() > 2 ? number(day[2]) : std::optional<int>(1);
    if (!offset || !hour || !minute || !year || !month || !dayOfMonth) return std::nullopt;
    return utcFromFields(*year, *month, *dayOfMonth, *hour, *minute, 0, *offset);
}

QString ImageDescriptor::URLForNetDownload() const { return baseUrl_ + u'/' + name_; }

std::optional<std::string> ImageDescriptor::filePath() const {
    const std::string area = area_.toStdString(), kind = imgtype_.toStdString(),
                      name = name_.toStdString();
    if (!platform::paths::isSafePathComponent(area) ||
        !platform::paths::isSafePathComponent(kind) || !platform::paths::isSafePathComponent(name))
        return std::nullopt;
    return playerDirectory() + "/" + area + "/" + kind + "/" + name;
}

bool ImageDescriptor::needsDownload() {
    if (isLoadingFromNet_) return false;
    const auto path = filePath();
    if (!path) return false;
    std::error_code ec;
    return !fs::exists(*path, ec);
}

QImage ImageDescriptor::imageFromDisk() {
    const auto path = filePath();
    if (!path) return {};
    bool present;
    {
        // The lock ends with this block because loadImageFromNet calls delegate(), which takes the
        // same non-recursive mutex; holding it further would deadlock.
        std::lock_guard lock(mutex_);
        std::error_code ec;
        if (!filePresent_ && fs::is_regular_file(*path, ec)) filePresent_ = true;
        present = filePresent_;
    }
    if (!present) {
        if (!isLoadingFromNet_) loadImageFromNet();
        return {};
    }
    FileAttributes attributes;
    {
        std::lock_guard lock(mutex_);
        // Kept from the first reading, so later calls judge the age without asking the file
        // system; a size that cannot be read is stored as 0.
        if (!attributes_) {
            std::error_code ec;
            const auto size = fs::file_size(*path, ec);
            attributes_ =
                FileAttributes{platform::fileModificationDate(*path), ec ? 0 : int64_t(size)};
        }
        attributes = *attributes_;
    }
    // Read before a refresh starts: the old picture is what shows while the new one comes.
    QImage image(QString::fromStdString(*path));
    if (image.isNull()) {
        // Not a picture (or gone): removed and forgotten, so that the next call fetches it.
        std::error_code ec;
        fs::remove(*path, ec);
        std::lock_guard lock(mutex_);
        filePresent_ = false;
        attributes_.reset();
        return image;
    }
    // Age is counted in whole seconds and must exceed the limit: 300 is still fresh, 301 is stale.
    // Without a valid modification date the file does not count as stale.
    const bool stale = picturekinds::refreshesFiles(imgtype_) &&
                       attributes.modificationDate.isValid() &&
                       attributes.modificationDate.secsTo(QDateTime::currentDateTimeUtc()) >
                           kForecastFileLifetimeSeconds;
    if (stale) {
        // One download at a time.
        if (!isLoadingFromNet_) {
            {
                std::lock_guard lock(mutex_);
                // Forgotten so that a later call reads the file's date anew; a date kept for good
                // would leave the picture stale even after a download.
                attributes_.reset();
            }
            loadImageFromNet();
        }
    } else {
        // A decoded file that is not stale ends the loading state, which lets the next expiry get
        // past the check above.
        isLoadingFromNet_ = false;
    }
    return image;
}

void ImageDescriptor::loadImageFromNet() {
    // The download refers back to its picture, which therefore lives in a shared pointer.
    auto self = weak_from_this().lock();
    // Without an owning shared_ptr, for instance for an object on the stack, nothing is started
    // and the loading flag stays as it was.
    if (!self) return;
    isLoadingFromNet_ = true;
    HVImageDownload::downloadWithImageDescriptor(self, delegate());
}

bool ImageDescriptor::writeToDB(sqlite3* db) {
    return writeToDB(db, platform::UserDefaults::standardUserDefaults());
}

// ImageList::writeToDB gets here with picturedb::dbLocked() already held, so the order is
// dbLocked() first and dbLock() second.
bool ImageDescriptor::writeToDB(sqlite3* db, platform::UserDefaults& defaults) {
    std::lock_guard lock(picturedb::dbLock());
    platform::SqliteStatement* insert = insertStatement().on(db);
    if (!insert) return false;
    // A picture of area "eu" loaded with country 49 is bound with country 0, and so is one without
    // a country. The last value is the time of writing, not the valid time.
    insert->bind(1, dtg_.isValid() ? std::optional<double>(secondsSince1970(dtg_)) : std::nullopt)
        .bind(2, area_)
        .bind(3, imgtype_)
        .bind(4, baseUrl_)
        .bind(5, name_)
        .bind(6, int64_t(isSatelliteArea(area_) ? 0 : loadedWith_.value_or(0)))
        .bind(7, std::optional<double>(secondsSince1970(QDateTime::currentDateTimeUtc())));
    const int result = insert->step();
    // Reset on success and failure alike, since the statement is shared and SQLite refuses new
    // binds on one that has been stepped but not reset.
    insert->reset();
    if (result == SQLITE_DONE) return true;
    // The low byte is SQLite's primary code, so extended forms match as well: SQLITE_CORRUPT_VTAB,
    // 267, gives 267 & 255 = 11, which is SQLITE_CORRUPT.
    if ((result & 0xff) == SQLITE_CORRUPT) picturedb::requestDatabaseReplacement(defaults);
    return false;
}

int ImageDescriptor::compareDTG(const ImageDescriptor& other) const {
    if (dtg_ < other.dtg_) return -1;
    return other.dtg_ < dtg_ ? 1 : 0;
}

// To be called before the connection is closed: sqlite3_close answers SQLITE_BUSY while prepared
// statements remain.
void ImageDescriptor::finalizeStatements() {
    std::lock_guard lock(picturedb::dbLock());
    insertStatement().finalize();
}

bool ImageDescriptor::operator==(const ImageDescriptor& other) const {
    return name_ == other.name_ && area_ == other.area_ && dtg_ == other.dtg_;
}

// Agrees with operator==, since equal pictures have equal names; pictures that differ in area or
// time alone merely collide.
size_t ImageDescriptor::hash() const { return qHash(name_); }

QString ImageDescriptor::description() const {
    const QString date = dtg_.isValid()
                             ? dtg_.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
                             : QStringLiteral("(null)");
    return date + u' ' + imgtype_ + u' ' + area_ + u' ' + name_;
}

std::weak_ptr<HVImageDelegate> ImageDescriptor::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void ImageDescriptor::setDelegate(std::weak_ptr<HVImageDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::optional<ImageDescriptor::FileAttributes> ImageDescriptor::attributes() const {
    std::lock_guard lock(mutex_);
    return attributes_;
}

}  // namespace model
