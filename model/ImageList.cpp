/*
 * Reads pictures from t_data_pics into lists ordered by valid time and saves a list back as one
 * transaction. The factories for a country and for a point send satellite pictures through an area
 * name to queryTableWithArea and other kinds through a country id to queryCountry; both end in
 * appendRows, which adds the rows to images_. A lookup that finds nothing yields an empty list,
 * not a null pointer. The prepared statements and the area rectangles are shared between lists, so
 * they are used only with picturedb::dbLocked() held.
 */
#include "model/ImageList.h"

#include <QDebug>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "model/HVPath.h"
#include "model/PictureDatabase.h"
#include "model/PluviDB.h"
#include "platform/Sqlite.h"
#include "platform/UserDefaults.h"

namespace model {
namespace {

using picturedb::CachedStatement;

constexpr int64_t kMaxPictureCount = 1000;  // a count beyond reason is cut here
constexpr int32_t kAnyPlaceCountry = 49;

struct SatelliteArea {
    const char* name;
    float west, east, south, north;
};
// The order decides where rectangles overlap, because regionForLongitude takes the first match:
// longitude 30, latitude 50 lies in both eu and as and gives eu.
constexpr SatelliteArea kSatelliteAreas[] = {
    {"au", 70, 180, -50, 10},   {"eu", -30, 40, 36, 81},  {"na", -170, -40, 15, 70},
    {"sa", -100, -30, -60, 15}, {"af", -30, 70, -40, 36}, {"as", 20, 180, 0, 70},
};

// The statements and the areas, made on first use; guarded by "DB_Locked".
struct Shared {
    CachedStatement observed{
        "Select * from t_data_pics WHERE loadedWithCountry = ? and type = ? and dtg >= ? "
        "order by dtg desc limit ?"};
    // Ascending, unlike the observed query: the limit then keeps the earliest forecasts, where the
    // descending order above keeps the newest observations. Lists therefore run oldest first for
    // forecasts and newest first for observed pictures.
    CachedStatement forecast{
        "Select * from t_data_pics WHERE loadedWithCountry = ? and type = ? and dtg >= ? "
        "order by dtg asc limit ?"};
    CachedStatement area{
        "SELECT * FROM t_data_pics WHERE area = ? and type = ? and dtg >= ? "
        "order by dtg desc limit ?"};
    CachedStatement region{"Select regionname from t_list_country_to_region where id_country = ?"};
    std::vector<HVPath> satelliteAreas;
};

Shared& shared() {
    static Shared* state = new Shared();  // statements outlive every list, even at exit
    return *state;
}

double now() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

QDateTime dateOf(std::optional<double> seconds) {
    // A stored time millions of years away (a damaged database) is no time: its milliseconds
    // could leave the integers, where the cast is undefined.
    constexpr double kLimit = 1e14;
    // Written as a negated comparison so that NaN is refused too. At the limit, 1e14 seconds make
    // 1e17 milliseconds, well inside the 64-bit range of about 9.2e18.
    if (!seconds || !(std::fabs(*seconds) <= kLimit)) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000.0), QTimeZone::utc());
}

}  // namespace

ImageList::ImageList() : ImageList(platform::UserDefaults::standardUserDefaults()) {}

ImageList::ImageList(platform::UserDefaults& defaults) : defaults_(&defaults) {
    images_.reserve(10);
}

std::unique_ptr<ImageList> ImageList::initWithCountryId(int32_t countryId, const QString& type,
                                                        sqlite3* db) {
    return initWithCountryId(countryId, type, db, platform::UserDefaults::standardUserDefaults());
}

std::unique_ptr<ImageList> ImageList::initWithCountryId(int32_t countryId, const QString& type,
                                                        sqlite3* db,
                                                        platform::UserDefaults& defaults) {
    auto list = std::make_unique<ImageList>(defaults);
    list->setType(type);
    if (type == picturekinds::kSatellit) {
        if (auto area = list->regionForCountryId(countryId, db)) {
            list->setArea(*area);
            list->queryTableWithArea(*area, type, db);
        }
    } else {
        list->queryTableWithCountryId(countryId, type, db);
    }
    return list;
}

std::unique_ptr<ImageList> ImageList::initWithLongitude(double longitude, double latitude,
                                                        const QString& type, sqlite3* db) {
    return initWithLongitude(longitude, latitude, type, db,
                             platform::UserDefaults::standardUserDefaults());
}

std::unique_ptr<ImageList> ImageList::initWithLongitude(double longitude, double latitude,
                                                        const QString& type, sqlite3* db,
                                                        platform::UserDefaults& defaults) {
    auto list = std::make_unique<ImageList>(defaults);
    list->setType(type);
    if (type == picturekinds::kSatellit) {
        if (auto area = regionForLongitude(longitude, latitude, type)) {
            list->setArea(*area);
            list->queryTableWithArea(*area, type, db);
        }
    } else {
        list->queryTableWithCountryId(list->countryIDForLongitude(longitude, latitude, type), type,
                                      db);
    }
    return list;
}

std::unique_ptr<ImageList> ImageList::initWithArea(const QString& area, const QString& type,
                                                   sqlite3* db) {
    return initWithArea(area, type, db, platform::UserDefaults::standardUserDefaults());
}

std::unique_ptr<ImageList> ImageList::initWithArea(const QString& area, const QString& type,
                                                   sqlite3* db, platform::UserDefaults& defaults) {
    auto list = std::make_unique<ImageList>(defaults);
    list->setType(type);
    list->setArea(area);
    list->queryTableWithArea(area, type, db);
    return list;
}

void ImageList::loadSatAreas() {
    std::lock_guard lock(picturedb::dbLocked());
    auto& areas = shared().satelliteAreas;
    // Filled once; without this return a second call would add the areas again. finalizeStatements
    // empties the vector, after which the next call refills it.
    if (!areas.empty()) return;
    for (const SatelliteArea& a : kSatelliteAreas) {
        // Origin and extent instead of edges: eu becomes x -30, y 36, width 70, height 45.
        HVPath path(a.west, a.south, a.east - a.west, a.north - a.south);
        path.setName(QString::fromLatin1(a.name));
        areas.push_back(std::move(path));
    }
}

std::optional<QString> ImageList::regionForLongitude(double longitude, double latitude,
                                                     const QString&) {
    loadSatAreas();
    std::lock_guard lock(picturedb::dbLocked());
    for (const HVPath& area : shared().satelliteAreas)
        if (area.containsPoint(QPointF(longitude, latitude))) return area.name();
    return std::nullopt;
}

std::optional<int> ImageList::bestRegionForPoint(QPointF, const std::vector<QString>& list) {
    if (list.empty()) return std::nullopt;
    return 0;
}

// The coordinates and the kind are not looked at: each point gives country 49, so for a point the
// pictures other than satellite ones come from that country's rows.
int32_t ImageList::countryIDForLongitude(double, double, const QString&) const {
    return kAnyPlaceCountry;
}

std::optional<QString> ImageList::regionForCountryId(int32_t countryId, sqlite3* db) {
    std::lock_guard lock(picturedb::dbLocked());
    platform::SqliteStatement* query = shared().region.on(db);
    if (!query) return std::nullopt;
    query->bind(1, countryId);
    // Reads to the end, so the last row wins if a country has several. An empty name counts as no
    // region.
    std::optional<QString> region;
    while (query->step() == SQLITE_ROW) region = query->textColumn(0);
    query->reset();
    if (!region || region->isEmpty()) return std::nullopt;
    return region;
}

int64_t ImageList::pictureCount(const char* key) const {
    const auto count = defaults_->integerIfPresent(QString::fromLatin1(key));
    // Zero stays zero and later selects no rows. A negative count must not get through, because
    // SQLite takes a negative LIMIT as no limit; 5000 is cut to 1000.
    if (!count || *count < 0) return kDefaultPictureCount;
    return std::min<int64_t>(*count, kMaxPictureCount);
}

// Column numbers follow the value order of ImageDescriptor's insert. Any step result other than a
// row ends the loop, an error included, and the rows read so far stay. Rows are added to those
// already in the list, so a second query extends it.
void ImageList::appendRows(platform::SqliteStatement& query) {
    while (query.step() == SQLITE_ROW) {
        auto image = std::make_shared<ImageDescriptor>();
        image->setDtg(dateOf(query.doubleColumn(0)));
        image->setArea(query.textColumn(1).value_or(QString()));
        image->setImgtype(query.textColumn(2).value_or(QString()));
        image->setBaseUrl(query.textColumn(3).value_or(QString()));
        image->setName(query.textColumn(4).value_or(QString()));
        image->setLoadedWith(query.int32Column(5));
        image->setInsertdtg(dateOf(query.doubleColumn(6)));
        images_.push_back(std::move(image));
    }
    // Needed before the next bind, as the statement is shared, and it ends the read that an
    // unfinished SELECT would keep open.
    query.reset();
}

void ImageList::queryTableWithCountryId(int32_t countryId, const QString& type, sqlite3* db) {
    queryCountry(countryId, type, db, picturekinds::isForecast(type));
}

// The flag can switch the forecast query on but not off: with false the kind decides, so
// "progradar" still runs as a forecast.
void ImageList::queryTableWithCountryId(int32_t countryId, const QString& type, sqlite3* db,
                                        bool forecast) {
    if (forecast)
        queryCountry(countryId, type, db, true);
    else
        queryTableWithCountryId(countryId, type, db);
}

void ImageList::queryCountry(int32_t countryId, const QString& type, sqlite3* db, bool forecast) {
    std::lock_guard lock(picturedb::dbLocked());
    // The list's kind is what is asked for; a list made empty takes the kind it is asked.
    if (type_.isEmpty()) type_ = type;
    platform::SqliteStatement* query = (forecast ? shared().forecast : shared().observed).on(db);
    if (!query) return;
    const double since = now() - (forecast ? kForecastLeadSeconds : kObservedSpanSeconds);
    // The setting is multiplied by the list's interval: a count of 12 at an interval of 3 allows
    // 36 rows.
    const int64_t limit = forecast ? pictureCount(kNumProgImgKey) * progImageInterval_
                                   : pictureCount(kNumImgKey) * imageInterval_;
    query->bind(1, countryId).bind(2, type_).bind(3, std::optional<double>(since)).bind(4, limit);
    appendRows(*query);
}

// Takes the kind from the parameter and leaves type_ alone, where queryCountry binds type_. The
// factor is a fixed 5: a setting of 20 gives at most 100 rows.
void ImageList::queryTableWithArea(const QString& area, const QString& type, sqlite3* db) {
    std::lock_guard lock(picturedb::dbLocked());
    platform::SqliteStatement* query = shared().area.on(db);
    if (!query) return;
    query->bind(1, area)
        .bind(2, type)
        .bind(3, std::optional<double>(now() - kObservedSpanSeconds))
        .bind(4, pictureCount(kNumImgKey) * 5);
    appendRows(*query);
}

bool ImageList::writeToDB() { return writeToDB(PluviDB::sharedManager().dbConnection()); }

bool ImageList::writeToDB(sqlite3* db) {
    std::lock_guard lock(picturedb::dbLocked());
    if (!db || platform::sqliteExecute(db, "BEGIN") != SQLITE_OK) return false;
    // An empty list commits an empty transaction and answers true; a null entry counts as a failed
    // write and undoes the rest.
    for (const auto& image : images_) {
        if (image && image->writeToDB(db, *defaults_)) continue;
        // The list is saved whole or not at all.
        platform::sqliteExecute(db, "ROLLBACK");
        return false;
    }
    const int result = platform::sqliteExecute(db, "COMMIT");
    if (result == SQLITE_OK) return true;
    if ((result & 0xff) == SQLITE_CORRUPT) picturedb::requestDatabaseReplacement(*defaults_);
    // A COMMIT that fails, for example with SQLITE_BUSY, can leave the transaction open, and the
    // next BEGIN on the connection would then fail.
    platform::sqliteExecute(db, "ROLLBACK");
    return false;
}

bool ImageList::containsDTG(const QDateTime& date) const {
    // QDateTime compares instants, so 10:00 at +02:00 equals 08:00 UTC.
    return std::any_of(images_.begin(), images_.end(),
                       [&date](const auto& image) { return image && image->dtg() == date; });
}

// Covers the four query statements; the insert statement is released by
// ImageDescriptor::finalizeStatements, and both belong before the closing of the connection.
void ImageList::finalizeStatements() {
    std::lock_guard lock(picturedb::dbLocked());
    Shared& s = shared();
    for (CachedStatement* statement : {&s.observed, &s.forecast, &s.area, &s.region})
        statement->finalize();
    s.satelliteAreas.clear();
}

QString ImageList::description() const {
    QStringList lines;
    for (const auto& image : images_)
        if (image) lines << image->description();
    return u'(' + lines.join(QStringLiteral(",\n")) + u')';
}

}  // namespace model
