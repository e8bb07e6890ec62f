// The weather feed of a location of the main weather service, for every place of the set's
// place list (the places the search feed finds), by location id:
//   /ombrelo/ObsFeed.php?lid=ID       the observation alone
//   /ombrelo/WeatherFeed.php?lid=ID   the observation and the forecast
//   /ombreloPhoneFeed.php?lid=ID      the same forecast (the older clients join the service's
//                                     path and the script name without a separator)
// The app's default location (Berlin, id 18228265, which the place list numbers 4900001) is
// answered as that place. A request without a location id, or with one that is not a number,
// gets 400; an id of no place 404. The answer:
//   <weather lid= name=><lastObs datetime= .../>
//     <forecast><day date= .../>x14 <hour time= .../>... <interval datetime= .../>...</forecast>
//   </weather>
// with times in the place's zone: days and intervals with a colon in the offset
// ("+02:00"), hours without ("+0200"). The observation is valid at the forecast start; the
// 14 days run from the local day of the start; hours come every hour for 48 hours, then every
// 3 hours to 7 days, each covering the `interval` seconds before its time; the intervals are
// the 6-hour spans of 14 days. Hours carry no sunshine: the client works it out.
//
// The values are the sample set's fields at the place (SampleWeather: the real GFS fields at
// the start, the set's synthetic later steps, and the synthetic continuation beyond them).
// Derived, not in the fields: the dew point (from the 850 hPa humidity), gusts (1.5 times the
// wind), the chance of precipitation (from its amount), its type (from the temperatures, by
// the rule of the set's type maps), the present weather and symbol codes,
// and the sunshine and UV index of the days (from the sun's height and the cloud cover).
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/standin/feeds/Feeds.h"
#include "tools/standin/feeds/Markup.h"
#include "tools/standin/feeds/PlaceList.h"
#include "tools/standin/feeds/SampleWeather.h"

namespace standin {

namespace {

constexpr double kKnotsPerMetreSecond = 1.943844;
constexpr double kGustFactor = 1.5;
constexpr int kDays = 14;
constexpr int kHourlyHours = 48;
constexpr int kThreeHourlyUntil = 168;
constexpr int kIntervalHours = 6;
// The app's default location and the place list's id of that place.
constexpr int64_t kDefaultLocationUid = 18228265;
constexpr int64_t kDefaultLocationPlace = 4900001;

// The weather of the hour before `time` at a place.
struct Hour {
    double tt, td, ff, dd, ffg, ppp, rrr, thunder;
    int n, type;
    bool daylight;
    double sunHeight;  // sine of the sun's elevation at the middle of the hour
};

double sineOfSunHeight(const QDateTime& time, double latitude, double longitude) {
    const QDateTime utc = time.toUTC();
    const double day = utc.date().dayOfYear();
    const double declination = 23.44 * M_PI / 180 * std::sin(2 * M_PI * (284 + day) / 365);
    const double solarHours = utc.time().msecsSinceStartOfDay() / 3.6e6 + longitude / 15;
    const double hourAngle = (solarHours - 12) * 15 * M_PI / 180;
    const double phi = latitude * M_PI / 180;
    return std::sin(phi) * std::sin(declination) +
           std::cos(phi) * std::cos(declination) * std::cos(hourAngle);
}

// Dew point by the Magnus formula.
double dewPoint(double celsius, double humidity) {
    const double rh = std::clamp(humidity, 0.05, 1.0);
    const double gamma = std::log(rh) + 17.62 * celsius / (243.12 + celsius);
    return 243.12 * gamma / (17.62 - gamma);
}

Hour hourAt(const SampleWeather& weather, const PlaceList::Place& place, const QDateTime& start,
            const QDateTime& end) {
    const double hours = start.secsTo(end) / 3600.0;
    const SampleWeather::Values v = weather.at(place.latitude, place.longitude, hours);
    Hour h;
    h.tt = v.temperature;
    h.td = std::min(dewPoint(v.temperature, v.humidity), v.temperature);
    const double speed = std::hypot(v.u, v.v) * kKnotsPerMetreSecond;
    h.ff = std::round(speed);
    h.dd =
        h.ff < 1
            ? 0
            : std::fmod(std::round((270 - std::atan2(v.v, v.u) * 180 / M_PI) / 10) * 10 + 720, 360);
    h.ffg = std::round(speed * kGustFactor);
    h.ppp = v.pressure;
    h.rrr = v.precipitation / 3;  // the set's amounts are over 3 hours
    h.thunder = v.thunder;
    const double cover = 1 - (1 - v.low) * (1 - v.middle) * (1 - v.high);
    h.n = int(std::lround(std::clamp(cover, 0.0, 1.0) * 8));
    h.type = v.precipitationType;
    h.sunHeight = sineOfSunHeight(end.addSecs(-1800), place.latitude, place.longitude);
    h.daylight = h.sunHeight > 0;
    return h;
}

// Hourly weather of the span (start, end], one entry per hour ending in it.
std::vector<Hour> hoursOf(const SampleWeather& weather, const PlaceList::Place& place,
                          const QDateTime& forecastStart, const QDateTime& from,
                          const QDateTime& to) {
    std::vector<Hour> hours;
    for (QDateTime t = from.addSecs(3600); t <= to; t = t.addSecs(3600))
        hours.push_back(hourAt(weather, place, forecastStart, t));
    return hours;
}

// WMO present weather: the heaviest of the span.
int presentWeather(double millimetresPerHour, int type, double thunder, int n) {
    if (millimetresPerHour >= 0.1) {
        if (thunder > 0.5) return 95;
        if (type == 2) return millimetresPerHour < 0.5 ? 71 : millimetresPerHour < 2 ? 73 : 75;
        if (type == 1) return millimetresPerHour < 1 ? 66 : 67;
        return millimetresPerHour < 0.5 ? 61 : millimetresPerHour < 4 ? 63 : 65;
    }
    return n <= 1 ? 0 : n <= 4 ? 1 : n <= 6 ? 2 : 3;
}

// The symbol code: day or night, the cloud digit (9 for none), the precipitation image (rain,
// mixed or snow, class 1 to 5) with lightning in its last two digits.
int symbolCode(bool day, int n, double millimetresPerHour, int type, double thunder) {
    const bool wet = millimetresPerHour >= 0.1;
    int cloud = n <= 1 ? 9 : n <= 4 ? 1 : n <= 6 ? 2 : 3;
    if (wet && cloud == 9) cloud = 1;
    int precipitation = 0;
    if (wet) {
        const int c = millimetresPerHour < 0.5 ? 1
                      : millimetresPerHour < 1 ? 2
                      : millimetresPerHour < 2 ? 3
                      : millimetresPerHour < 4 ? 4
                                               : 5;
        const int last = thunder > 0.5 ? 2 : 9;
        const int image = type == 2   ? 9000 + c * 100 + 90 + last
                          : type == 1 ? c * 1100 + 90 + last
                                      : c * 1000 + 990 + last;
        precipitation = image * 10;
    }
    return (day ? 1 : 2) * 1000000 + cloud * 100000 + precipitation;
}

int chanceOf(double millimetres) {
    return int(std::lround(std::min(100.0, 100 * (1 - std::exp(-4 * millimetres))) / 10) * 10);
}

// What a span of hours amounts to.
struct Summary {
    double ttMean = 0, ttMax = -1e9, ttMin = 1e9, ff = 0, dd = 0, ffg = 0, rrr = 0, maxRate = 0,
           thunder = 0, sunHours = 0, sunHeight = -1;
    int n = 0, type = 0;
};

Summary summarise(const std::vector<Hour>& hours) {
    Summary s;
    if (hours.empty()) return s;
    double u = 0, v = 0, cover = 0;
    for (const Hour& h : hours) {
        s.ttMean += h.tt / hours.size();
        s.ttMax = std::max(s.ttMax, h.tt);
        s.ttMin = std::min(s.ttMin, h.tt);
        u += h.ff * std::sin(h.dd * M_PI / 180);
        v += h.ff * std::cos(h.dd * M_PI / 180);
        s.ffg = std::max(s.ffg, h.ffg);
        s.rrr += h.rrr;
        if (h.rrr >= s.maxRate) s.type = h.type;
        s.maxRate = std::max(s.maxRate, h.rrr);
        s.thunder = std::max(s.thunder, h.thunder);
        cover += h.n;
        if (h.daylight) s.sunHours += std::clamp(1 - h.n / 8.0, 0.0, 1.0);
        s.sunHeight = std::max(s.sunHeight, h.sunHeight);
    }
    u /= hours.size();
    v /= hours.size();
    s.ff = std::round(std::hypot(u, v));
    s.dd = s.ff < 1 ? 0 : std::fmod(std::round(std::atan2(u, v) * 180 / M_PI / 10) * 10 + 360, 360);
    s.n = int(std::lround(cover / hours.size()));
    return s;
}

std::string number(double value, int decimals = 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string attr(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + value + "\"";
}

// Local time with the zone's offset, "+02:00" or "+0200".
std::string localTime(const QDateTime& utc, const QTimeZone& zone, bool colon) {
    const int offset = zone.offsetFromUtc(utc);
    const QDateTime local = utc.toOffsetFromUtc(offset);
    const int minutes = std::abs(offset) / 60;
    char zoneText[8];
    std::snprintf(zoneText, sizeof zoneText, colon ? "%c%02d:%02d" : "%c%02d%02d",
                  offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + zoneText;
}

class FeedWriter {
public:
    FeedWriter(const SampleWeather& weather, const PlaceList::Place& place, QDateTime start)
        : weather_(weather),
          place_(place),
          start_(std::move(start)),
          zone_(QByteArray::fromStdString(place.timezone)) {
        if (!zone_.isValid()) zone_ = QTimeZone::utc();
    }

    std::string observation() const {
        const Hour now = hourAt(weather_, place_, start_, start_);
        const auto past = hoursOf(weather_, place_, start_, start_.addSecs(-3 * 3600), start_);
        double lastThree = 0;
        for (const Hour& h : past) lastThree += h.rrr;
        return "  <lastObs" + attr("datetime", localTime(start_, zone_, true)) +
               attr("tt", number(now.tt)) + attr("td", number(now.td)) +
               attr("ff", number(now.ff, 0)) + attr("dd", number(now.dd, 0)) +
               attr("ppp", number(now.ppp)) + attr("ffg", number(now.ffg, 0)) +
               attr("rrr", number(now.rrr)) + attr("rrrh", number(lastThree)) +
               attr("symbol", std::to_string(symbolCode(now.daylight, now.n, now.rrr, now.type,
                                                        now.thunder))) +
               attr("n", std::to_string(now.n)) +
               attr("ww", std::to_string(presentWeather(now.rrr, now.type, now.thunder, now.n))) +
               "/>\n";
    }

    std::string forecast() const {
        std::string body = "  <forecast>\n";
        const QDate today = start_.toTimeZone(zone_).date();
        for (int d = 0; d < kDays; ++d) body += day(today.addDays(d));
        for (int k = 1; k <= kThreeHourlyUntil; k += k < kHourlyHours ? 1 : 3)
            body += hour(start_.addSecs(qint64(k) * 3600), k <= kHourlyHours ? 1 : 3);
        for (int j = 1; j <= kDays * 24 / kIntervalHours; ++j)
            body += interval(start_.addSecs(qint64(j) * kIntervalHours * 3600));
        return body + "  </forecast>\n";
    }

private:
    QDateTime localMidnight(const QDate& date) const {
        return QDateTime(date, QTime(0, 0), zone_).toUTC();
    }

    std::string day(const QDate& date) const {
        const QDateTime midnight = localMidnight(date);
        const QDateTime morning = midnight.addSecs(6 * 3600), evening = midnight.addSecs(18 * 3600);
        const Summary all =
            summarise(hoursOf(weather_, place_, start_, midnight, localMidnight(date.addDays(1))));
        const Summary light = summarise(hoursOf(weather_, place_, start_, morning, evening));
        const Summary dark =
            summarise(hoursOf(weather_, place_, start_, evening, morning.addDays(1)));
        // UV index: clear-sky strength of the highest sun, dimmed by clouds.
        const double uvi = std::round(std::max(
            0.0, 12.5 * std::pow(std::max(0.0, all.sunHeight), 2.5) * (1 - 0.6 * light.n / 8.0)));
        const int uvic = uvi < 3 ? 1 : uvi < 6 ? 2 : uvi < 8 ? 3 : uvi < 11 ? 4 : 5;
        const auto rate = [](const Summary& s) { return s.maxRate; };
        return "    <day" + attr("date", localTime(midnight, zone_, true)) +
               attr("tx", number(all.ttMax)) + attr("tn", number(all.ttMin)) +
               attr("ww", std::to_string(
                              presentWeather(rate(light), light.type, light.thunder, light.n))) +
               attr("ww_n",
                    std::to_string(presentWeather(rate(dark), dark.type, dark.thunder, dark.n))) +
               attr("n", std::to_string(light.n)) + attr("n_n", std::to_string(dark.n)) +
               attr("symbol", std::to_string(symbolCode(true, light.n, rate(light), light.type,
                                                        light.thunder))) +
               attr("symbol_n", std::to_string(symbolCode(false, dark.n, rate(dark), dark.type,
                                                          dark.thunder))) +
               attr("dd", number(light.dd, 0)) + attr("dd_n", number(dark.dd, 0)) +
               attr("ff", number(light.ff, 0)) + attr("ffg", number(light.ffg, 0)) +
               attr("ffg_n", number(dark.ffg, 0)) + attr("ff_n", number(dark.ff, 0)) +
               attr("sun", number(all.sunHours)) + attr("rrr", number(light.rrr)) +
               attr("rrr_n", number(dark.rrr)) + attr("prrr", std::to_string(chanceOf(light.rrr))) +
               attr("prrr_n", std::to_string(chanceOf(dark.rrr))) + attr("uvi", number(uvi, 0)) +
               attr("uvic", std::to_string(uvic)) + "/>\n";
    }

    std::string hour(const QDateTime& end, int hours) const {
        const auto span =
            hoursOf(weather_, place_, start_, end.addSecs(-qint64(hours) * 3600), end);
        const Summary s = summarise(span);
        const Hour& last = span.back();
        return "    <hour" + attr("time", localTime(end, zone_, false)) +
               attr("tt", number(last.tt)) + attr("td", number(last.td)) +
               attr("dd", number(last.dd, 0)) + attr("ff", number(last.ff, 0)) +
               attr("ffg", number(s.ffg, 0)) + attr("prrr", std::to_string(chanceOf(s.rrr))) +
               attr("rrr", number(s.rrr)) + attr("ppp", number(last.ppp)) +
               attr("symbol", std::to_string(symbolCode(span[span.size() / 2].daylight, s.n,
                                                        s.maxRate, s.type, s.thunder))) +
               attr("ww", std::to_string(presentWeather(s.maxRate, s.type, s.thunder, s.n))) +
               attr("n", std::to_string(s.n)) + attr("interval", std::to_string(hours * 3600)) +
               "/>\n";
    }

    std::string interval(const QDateTime& end) const {
        const auto span =
            hoursOf(weather_, place_, start_, end.addSecs(-kIntervalHours * 3600), end);
        const Summary s = summarise(span);
        return "    <interval" + attr("datetime", localTime(end, zone_, true)) +
               attr("tt", number(s.ttMean)) + attr("dd", number(s.dd, 0)) +
               attr("ff", number(s.ff, 0)) + attr("prrr", std::to_string(chanceOf(s.rrr))) +
               attr("rrr", number(s.rrr)) +
               attr("symbol", std::to_string(symbolCode(span[span.size() / 2].daylight, s.n,
                                                        s.maxRate, s.type, s.thunder))) +
               attr("sun", number(s.sunHours * 60, 0)) +
               attr("ww", std::to_string(presentWeather(s.maxRate, s.type, s.thunder, s.n))) +
               attr("n", std::to_string(s.n)) +
               attr("interval", std::to_string(kIntervalHours * 3600)) + "/>\n";
    }

    const SampleWeather& weather_;
    const PlaceList::Place& place_;
    QDateTime start_;
    QTimeZone zone_;
};

}  // namespace

void addWeatherFeed(StandinServer& server) {
    struct Cache {
        std::once_flag once;
        std::shared_ptr<const PlaceList> places;
        std::shared_ptr<const SampleWeather> weather;
    };
    auto cache = std::make_shared<Cache>();
    const auto handler = [&server, cache](bool withForecast) {
        return [&server, cache, withForecast](const StandinRequest& request) {
            std::call_once(cache->once, [&] {
                cache->places = PlaceList::load(server.data());
                cache->weather = SampleWeather::load(server.data());
            });
            if (!cache->places) return StandinReply::notFound(PlaceList::kFile);
            if (!cache->weather) return StandinReply::notFound("the sample set's weather fields");
            const auto lid = request.param("lid");
            const auto uid = lid ? wholeNumber<int64_t>(*lid) : std::nullopt;
            if (!uid) return StandinReply::text(400, "lid is a location id");
            const PlaceList::Place* place =
                cache->places->find(*uid == kDefaultLocationUid ? kDefaultLocationPlace : *uid);
            if (!place) return StandinReply::notFound("location " + *lid);

            const FeedWriter writer(*cache->weather, *place, server.data().forecastStart());
            std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<weather" +
                               attr("lid", std::to_string(place->uid)) +
                               attr("name", escapeMarkup(place->name)) + ">\n" +
                               writer.observation();
            if (withForecast) body += writer.forecast();
            StandinReply reply;
            reply.body = body + "</weather>\n";
            reply.contentType = "text/xml; charset=utf-8";
            return reply;
        };
    };
    server.route("/ombrelo/ObsFeed.php", handler(false));
    server.route("/ombrelo/WeatherFeed.php", handler(true));
    server.route("/ombreloPhoneFeed.php", handler(true));
}

}  // namespace standin
