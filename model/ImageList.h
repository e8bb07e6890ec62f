#pragma once
// A time-ordered list of map pictures of one kind, read from the local database for a
// country, a place or a satellite area, and written back to it as a whole.
//
// How many pictures a list holds comes from the settings: "numImg" observed pictures per
// interval (2 when the setting is absent) and "numProgImg" forecast pictures per interval
// (also 2 when absent).
#include <sqlite3.h>

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/ImageDescriptor.h"

namespace platform {
class SqliteStatement;
class UserDefaults;
}  // namespace platform

namespace model {

inline constexpr char kNumImgKey[] = "numImg";
inline constexpr char kNumProgImgKey[] = "numProgImg";

class ImageList {
public:
    static constexpr int64_t kDefaultPictureCount = 2;
    static constexpr double kObservedSpanSeconds = 432000;  // five days
    static constexpr double kForecastLeadSeconds = 1800;    // forecasts from 30 minutes ago

    using Images = std::vector<std::shared_ptr<ImageDescriptor>>;

    // An empty list on the standard settings (or on `defaults`).
    ImageList();
    explicit ImageList(platform::UserDefaults& defaults);

    // The pictures of a country: satellite pictures of the country's area, else the
    // country's own rows.
    static std::unique_ptr<ImageList> initWithCountryId(int32_t countryId, const QString& type,
                                                        sqlite3* db);
    // The pictures of a place: satellite pictures of the area that contains it, else those
    // of its country.
    static std::unique_ptr<ImageList> initWithLongitude(double longitude, double latitude,
                                                        const QString& type, sqlite3* db);
    static std::unique_ptr<ImageList> initWithArea(const QString& area, const QString& type,
                                                   sqlite3* db);
    // The same on other settings.
    static std::unique_ptr<ImageList> initWithCountryId(int32_t countryId, const QString& type,
                                                        sqlite3* db,
                                                        platform::UserDefaults& defaults);
    static std::unique_ptr<ImageList> initWithLongitude(double longitude, double latitude,
                                                        const QString& type, sqlite3* db,
                                                        platform::UserDefaults& defaults);
    static std::unique_ptr<ImageList> initWithArea(const QString& area, const QString& type,
                                                   sqlite3* db, platform::UserDefaults& defaults);

    // The first satellite area ("au", "eu", "na", "sa", "af", "as", in that order) whose
    // rectangle holds the point, edges included.
    static std::optional<QString> regionForLongitude(double longitude, double latitude,
                                                     const QString& type);
    // Builds the six satellite areas once.
    static void loadSatAreas();
    // 0 for a list that is not empty (no choice is made among the areas).
    static std::optional<int> bestRegionForPoint(QPointF point, const std::vector<QString>& list);
    // The country of a place: always 49 (no country lookup exists).
    int32_t countryIDForLongitude(double longitude, double latitude, const QString& type) const;
    // The satellite area of a country from `t_list_country_to_region`.
    std::optional<QString> regionForCountryId(int32_t countryId, sqlite3* db);

    // Fill the list from `t_data_pics`, each under "DB_Locked".
    void queryTableWithCountryId(int32_t countryId, const QString& type, sqlite3* db);
    void queryTableWithCountryId(int32_t countryId, const QString& type, sqlite3* db,
                                 bool forecast);
    void queryTableWithArea(const QString& area, const QString& type, sqlite3* db);

    // Writes every picture's row in one transaction on the shared database (or on `db`).
    // A row that fails rolls the whole list back and answers NO, as does a failed commit;
    // a corrupt database also asks for a fresh copy at the next start.
    bool writeToDB();
    bool writeToDB(sqlite3* db);

    bool containsDTG(const QDateTime& date) const;
    // Drops the shared statements and the satellite areas.
    static void finalizeStatements();
    QString description() const;

    platform::UserDefaults& defaults() const { return *defaults_; }
    int32_t progImageInterval() const { return progImageInterval_; }
    void setProgImageInterval(int32_t v) { progImageInterval_ = v; }
    int32_t imageInterval() const { return imageInterval_; }
    void setImageInterval(int32_t v) { imageInterval_ = v; }
    const Images& images() const { return images_; }
    Images& images() { return images_; }
    const QString& area() const { return area_; }
    void setArea(QString v) { area_ = std::move(v); }
    const QString& type() const { return type_; }
    void setType(QString v) { type_ = std::move(v); }

private:
    // The setting's count, or the default when it is absent or negative.
    int64_t pictureCount(const char* key) const;
    void queryCountry(int32_t countryId, const QString& type, sqlite3* db, bool forecast);
    // Runs a query whose parameters are bound, appending its rows.
    void appendRows(platform::SqliteStatement& query);

    platform::UserDefaults* defaults_;
    int32_t progImageInterval_ = 2;
    int32_t imageInterval_ = 5;
    Images images_;
    QString area_, type_;
};

}  // namespace model
