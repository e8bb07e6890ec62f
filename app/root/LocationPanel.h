#pragma once
// What the root screen's location panel shows of a place: its name, its region, the time zone
// of its clock and the latest observation the weather store holds (asking the store also
// queues a download when the observation is missing or old; the store's merge notification
// then brings the fresh one). Plain functions, apart from the widgets that show the result.
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>

namespace model {
class LocationResult;
}
namespace services {
class WeatherService;
}

namespace app {

struct LocationPanelObservation {
    // The weather symbol's code; nothing when the observation has none.
    std::optional<std::uint32_t> symbol;
    QDateTime date;
    // The temperature in the user's unit.
    QString temperature;
};

struct LocationPanelContent {
    QString name;
    QString region;
    // Invalid for a zone name the system does not know.
    QTimeZone timeZone;
    // Nothing: no observation to show (no store, or a place it cannot answer for).
    std::optional<LocationPanelObservation> observation;
    // The store holds no fresh observation of the place (none, or one written longer ago than
    // the store keeps it fresh): the panel asks again until one comes.
    bool observationDue = false;
};

// How long the panel waits before it asks the store again for an observation still due, after
// `retries` such asks in a row: 5 s, doubling up to 30 s, so that an observation that failed
// comes within a minute of the service's return, asked a few times a minute at most.
double observationRetryDelaySeconds(int retries);

// "Province, Country" when both are given, else the country alone (empty without one).
QString locationRegionText(const std::optional<QString>& provinceName,
                           const std::optional<QString>& countryName);

// The panel for `location` (empty without one), its observation from `weather` when given.
LocationPanelContent locationPanelContent(const model::LocationResult* location,
                                          services::WeatherService* weather);

}  // namespace app
