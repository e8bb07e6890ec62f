#pragma once
// The weather of a location as the store keeps it: the latest observation (WSObs), forecast
// days (WSDay), hours (WSHour) and intervals (WSRange). A record belongs to a location only
// through its uid. Every value is a number in the units of the feed (degrees Celsius, knots,
// hectopascal, millimetres, octas); -9999 marks a value the feed did not give, and an empty
// optional one that was never written (the placeholder observation has no pressure).
//
// The unit-formatted strings are computed on first use and kept with the record until the
// units change ("HVUserDefaultsDidChangeNotification"), the record is reset or it is read
// again from the store. Records handed out by the store's main context are used on the main
// thread, where the notification arrives.
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <array>
#include <cstdint>
#include <optional>

namespace services {

inline constexpr char kHVUserDefaultsDidChangeNotification[] =
    "HVUserDefaultsDidChangeNotification";
inline constexpr double kWeatherMissingValue = -9999;

enum class WeatherEntity { Obs, Day, Hour, Range };

class WeatherStoreContext;

// A value attribute of a record: its name in the feed and in the store, and its member.
template <class Record>
struct WSField {
    const char* name;
    std::optional<double> Record::*member;
};

// What the four records share.
class WSRecord {
public:
    virtual ~WSRecord() = default;

    // The location's id.
    std::optional<int64_t> uid;
    // The valid time (observation time, start of the day, end of the hour, interval time);
    // invalid when unset.
    QDateTime date;
    // When the record was last written.
    QDateTime insertDtg;

    // The row of the record in the store; 0 until it is saved.
    int64_t objectID() const { return objectID_; }

    // Drops the cached strings; the next getter computes them anew.
    virtual void resetCache() {}

protected:
    // Called by every cached getter first: after a unit change the cached strings go.
    void dropStaleCache();

private:
    friend class WeatherStoreContext;
    int64_t objectID_ = 0;
    uint64_t unitsGeneration_ = 0;
};

class WSObs : public WSRecord {
public:
    static constexpr WeatherEntity kEntity = WeatherEntity::Obs;
    // In the order the feed's attributes are read.
    static const std::array<WSField<WSObs>, 11>& fields();

    std::optional<double> tt, td, ff, dd, ppp, ffg, rrr, rrrh, symbol, n, ww;

    QString formattedTt();
    QString formattedRrr();
    QString formattedSimpleWindSpeed();
    void setFormattedTt(std::optional<QString> text) { formattedTt_ = std::move(text); }
    void setFormattedRrr(std::optional<QString> text) { formattedRrr_ = std::move(text); }
    void setFormattedSimpleWindSpeed(std::optional<QString> text) {
        formattedSimpleWindSpeed_ = std::move(text);
    }

    bool daylightSet() const { return daylightSet_; }
    void setDaylightSet(bool set) { daylightSet_ = set; }
    bool isDaylight() const { return isDaylight_; }
    void setIsDaylight(bool daylight) { isDaylight_ = daylight; }

    void resetCache() override;
    // "date" and "insertDtg" as seconds since 1970, then the values; unset ones are left out.
    QVariantMap asDict() const;

private:
    std::optional<QString> formattedTt_, formattedRrr_, formattedSimpleWindSpeed_;
    bool daylightSet_ = false, isDaylight_ = false;
};

class WSDay : public WSRecord {
public:
    static constexpr WeatherEntity kEntity = WeatherEntity::Day;
    static const std::array<WSField<WSDay>, 21>& fields();

    std::optional<double> tx, tn, ww, ww_n, n, n_n, symbol, symbol_n, dd, dd_n, ff, ffg, ffg_n,
        ff_n, sun, rrr, rrr_n, prrr, prrr_n, uvi, uvic;

    QString formattedTx();
    QString formattedTn();
    QString formattedPrrr();
    QString formattedRrr();
    QString formattedSun();
    QString formattedSimpleWindSpeed();
    QString formattedSimpleWindMaxSpeed();
    // Computed on every call.
    QString formattedSunAccessible() const;
    void setFormattedTx(std::optional<QString> text) { formattedTx_ = std::move(text); }
    void setFormattedTn(std::optional<QString> text) { formattedTn_ = std::move(text); }
    void setFormattedPrrr(std::optional<QString> text) { formattedPrrr_ = std::move(text); }
    void setFormattedRrr(std::optional<QString> text) { formattedRrr_ = std::move(text); }
    void setFormattedSun(std::optional<QString> text) { formattedSun_ = std::move(text); }
    void setFormattedSimpleWindSpeed(std::optional<QString> text) {
        formattedSimpleWindSpeed_ = std::move(text);
    }
    void setFormattedSimpleWindMaxSpeed(std::optional<QString> text) {
        formattedSimpleWindMaxSpeed_ = std::move(text);
    }

    // Whether `date` falls on a Saturday or Sunday in UTC, whatever the device's zone.
    bool isWeekend();
    bool weekendSet() const { return weekendSet_; }

    void resetCache() override;
    // "date", "insertDtg" and the day and night values (no sunshine, no UV).
    QVariantMap asDict() const;

private:
    std::optional<QString> formattedTx_, formattedTn_, formattedPrrr_, formattedRrr_, formattedSun_,
        formattedSimpleWindSpeed_, formattedSimpleWindMaxSpeed_;
    bool weekendSet_ = false, isWeekend_ = false;
};

class WSHour : public WSRecord {
public:
    static constexpr WeatherEntity kEntity = WeatherEntity::Hour;
    static const std::array<WSField<WSHour>, 13>& fields();

    // `sun` in minutes; the hour covers the `interval` seconds before its date.
    std::optional<double> tt, td, dd, ff, ffg, prrr, rrr, ppp, symbol, ww, n, interval, sun;

    QString formattedTt();
    QString formattedPrrr();
    QString formattedRrr();
    QString formattedSun();
    QString formattedSimpleWindSpeed();
    QString formattedSunAccessible() const;
    void setFormattedTt(std::optional<QString> text) { formattedTt_ = std::move(text); }
    void setFormattedPrrr(std::optional<QString> text) { formattedPrrr_ = std::move(text); }
    void setFormattedRrr(std::optional<QString> text) { formattedRrr_ = std::move(text); }
    void setFormattedSun(std::optional<QString> text) { formattedSun_ = std::move(text); }
    void setFormattedSimpleWindSpeed(std::optional<QString> text) {
        formattedSimpleWindSpeed_ = std::move(text);
    }

    void resetCache() override;

private:
    std::optional<QString> formattedTt_, formattedPrrr_, formattedRrr_, formattedSun_,
        formattedSimpleWindSpeed_;
};

class WSRange : public WSRecord {
public:
    static constexpr WeatherEntity kEntity = WeatherEntity::Range;
    static const std::array<WSField<WSRange>, 10>& fields();

    std::optional<double> tt, dd, ff, prrr, rrr, symbol, sun, ww, n, interval;

    // "<date> <insertDtg>".
    QString description() const;
};

}  // namespace services
